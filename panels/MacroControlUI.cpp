// CMacroControlUI: the macro list, "macro.config", the ".mac" files, import and export, and the rule that
// shows an event as an action row. Editing rows is in MacroActionEditing.cpp, recording in MacroRecording.cpp.
#include "MacroControlUI.h"

#include <shlwapi.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "ControlLookup.h"
#include "DebugLog.h"
#include "EditNumber.h"
#include "FileCopy.h"
#include "JsonValueAccess.h"
#include "KeyTables.h"
#include "MacroEvents.h"
#include "MacroListFile.h"
#include "StringHelpers.h"
#include "StyledJsonWriter.h"

using namespace DuiLib;

namespace {

void Log(const std::wstring& line) { DebugLog(L"macro panel: " + line); }

CDuiString Wide(const std::string& utf8) { return Utf8ToDuiString(utf8); }

// The macros' list file as read for a change: a damaged one lies aside by now, and the change starts
// from an empty list.
Json::Value ReadListForChange(const CDuiString& path) {
  Json::Value doc = MacroListFile::ReadListDocument(path);
  return doc.isObject() ? doc : Json::Value(Json::objectValue);
}

}  // namespace

CControlUI* CMacroControlUI::CreateControl() { return new CMacroControlUI(); }

CMacroControlUI::~CMacroControlUI() {
  if (m_pManager != nullptr) m_pManager->KillTimer(this, TIMER_MACRO_SCROLL);
}

CControlUI* CMacroControlUI::Child(CControlUI*& cache, LPCTSTR name) {
  if (cache == nullptr) cache = FindControlByName(this, name);
  return cache;
}

CListUI* CMacroControlUI::NameList() {
  CControlUI* c = Child(m_nameList, L"macro_name_list");
  return c != nullptr ? static_cast<CListUI*>(c->GetInterface(DUI_CTR_LIST)) : nullptr;
}

CListUI* CMacroControlUI::ActionList() {
  CControlUI* c = Child(m_actionList, L"macro_action_list");
  return c != nullptr ? static_cast<CListUI*>(c->GetInterface(DUI_CTR_LIST)) : nullptr;
}

CControlUI* CMacroControlUI::NameEdit() { return Child(m_nameEdit, L"macro_edit_macroname"); }

void CMacroControlUI::SetNameEditText(LPCTSTR text) {
  if (CControlUI* edit = NameEdit()) edit->SetText(text);
}

void CMacroControlUI::EnableMacroControls(bool enable) {
  for (LPCTSTR name : {L"macro_action_layout", L"mouse_move_layout", L"macro_btn_export", L"macro_btn_name_sub",
                       L"macro_btn_name_edit"})
    if (CControlUI* c = FindControlByName(this, name)) c->SetEnabled(enable);
}

CDuiString CMacroControlUI::MacroFilePath(const CDuiString& guid) const {
  if (guid.IsEmpty() || !IsBareFileName(guid)) return CDuiString();
  return m_MacroFolder + guid + L".mac";
}

// ---- The macro list ---------------------------------------------------------------------------------

void CMacroControlUI::AppendNameRow(const CDuiString& name, const CDuiString& guid) {
  CListUI* list = NameList();
  if (list == nullptr) return;
  auto* row = new CListTextElementUI;
  row->SetResourceText(false);  // the user's own name, not a language key
  row->SetFixedHeight(kRowHeight);
  list->Add(row);
  row->SetText(name);
  row->SetUserData(guid);
}

void CMacroControlUI::LoadMacroList() {
  if (m_MacroFolder.IsEmpty()) return;
  const Json::Value list = MacroListFile::ReadListDocument(MacroConfigPath());
  const Json::Value& macros = JsonGet(list, "MacroInfo");
  for (Json::ArrayIndex i = 0; i < JsonArraySize(macros); ++i) {
    const Json::Value& macro = JsonGet(macros, i);
    const CDuiString name = Wide(JsonText(JsonGet(macro, "MacroName")));
    AppendNameRow(name, Wide(JsonText(JsonGet(macro, "Guid"))));
    m_MacroNames.push_back(name);
  }
}

bool CMacroControlUI::FollowMacroList() {
  CListUI* list = NameList();
  if (list == nullptr || m_MacroFolder.IsEmpty()) return false;
  const FileStamp stamp = FileStamp::Of(MacroConfigPath());
  if (stamp.Matches(m_ListStamp)) {
    FollowSelectedRows();
    return false;
  }
  const Json::Value doc = MacroListFile::ReadListDocument(MacroConfigPath());
  // A list removed (or damaged and set aside) meanwhile: the rows as shown stay, and the next write
  // makes the list from them.
  if (!doc.isObject()) return false;
  m_ListStamp = stamp;
  const bool changed = FollowListDocument(doc);
  if (!changed) FollowSelectedRows();
  return changed;
}

bool CMacroControlUI::FollowSelectedRows() {
  const int s = GetSelectedMacroIndex();
  if (s < 0) return false;
  const CDuiString guid = GetMacroGuid(s);
  const CDuiString path = guid.IsEmpty() ? CDuiString() : MacroFilePath(guid);
  if (path.IsEmpty()) return false;
  const FileStamp stamp = FileStamp::Of(path);
  if (guid == m_RowsGuid && stamp.Matches(m_RowsStamp)) return false;
  // Rows of another macro, or of a file written elsewhere since: shown as the file holds them.
  if (guid == m_RowsGuid) Log(L"the macro shown was written elsewhere; its actions are shown as they now are");
  LoadMacroFile(path);
  return true;
}

bool CMacroControlUI::FollowListDocument(const Json::Value& doc) {
  CListUI* list = NameList();
  const Json::Value& macros = JsonGet(doc, "MacroInfo");
  const Json::ArrayIndex n = JsonArraySize(macros);
  bool same = static_cast<Json::ArrayIndex>(list->GetCount()) == n;
  for (Json::ArrayIndex i = 0; same && i < n; ++i) {
    CControlUI* row = list->GetItemAt(static_cast<int>(i));
    same = row->GetText() == Wide(JsonText(JsonGet(JsonGet(macros, i), "MacroName"))) &&
           row->GetUserData() == Wide(JsonText(JsonGet(JsonGet(macros, i), "Guid")));
  }
  if (same) return false;
  const int selected = GetSelectedMacroIndex();
  const CDuiString selectedGuid = selected >= 0 ? GetMacroGuid(selected) : CDuiString();
  // A name the user is typing stays in the edit; one that only shows the row follows the row.
  const bool editShowsRow = selected >= 0 && NameEdit() != nullptr &&
                            NameEdit()->GetText() == list->GetItemAt(selected)->GetText();
  list->RemoveAll();
  m_MacroNames.clear();
  int keep = -1;
  for (Json::ArrayIndex i = 0; i < n; ++i) {
    const Json::Value& macro = JsonGet(macros, i);
    const CDuiString name = Wide(JsonText(JsonGet(macro, "MacroName")));
    const CDuiString guid = Wide(JsonText(JsonGet(macro, "Guid")));
    AppendNameRow(name, guid);
    m_MacroNames.push_back(name);
    if (keep < 0 && !selectedGuid.IsEmpty() && guid == selectedGuid) keep = static_cast<int>(i);
  }
  Log(L"\"macro.config\" was changed elsewhere; the list is shown as it now is");
  if (keep >= 0) {
    list->SelectItem(keep, false, false);
    if (editShowsRow) SetNameEditText(list->GetItemAt(keep)->GetText());
    return true;
  }
  // The macro shown here was removed elsewhere: its rows go with it.
  if (CListUI* actions = ActionList()) actions->RemoveAll();
  if (list->GetCount() > 0) {
    list->SelectItem(0, false, false);
    OnMacroSelected();
  } else {
    EnableMacroControls(false);
    SetNameEditText(L"");
  }
  return true;
}

int CMacroControlUI::ListedIndexOf(const CDuiString& guid) {
  return IndexIn(JsonGet(MacroListFile::ReadListDocument(MacroConfigPath()), "MacroInfo"), guid, -1);
}

int CMacroControlUI::IndexIn(const Json::Value& macros, const CDuiString& guid, int row) {
  if (guid.IsEmpty()) return -1;
  auto names = [&](Json::ArrayIndex i) { return Wide(JsonText(JsonGet(JsonGet(macros, i), "Guid"))) == guid; };
  // The row's own entry where the file holds it there (a list whose Guids could not be made unique yet).
  if (row >= 0 && static_cast<Json::ArrayIndex>(row) < JsonArraySize(macros) && names(static_cast<Json::ArrayIndex>(row)))
    return row;
  for (Json::ArrayIndex i = 0; i < JsonArraySize(macros); ++i)
    if (names(i)) return static_cast<int>(i);
  return -1;
}

int CMacroControlUI::GetMacroCount() {
  CListUI* list = NameList();
  return list != nullptr ? list->GetCount() : 0;
}

int CMacroControlUI::GetSelectedMacroIndex() {
  CListUI* list = NameList();
  return list != nullptr && list->GetCount() > 0 ? list->GetCurSel() : -1;
}

CDuiString CMacroControlUI::GetMacroGuid(int index) {
  CListUI* list = NameList();
  CControlUI* row = list != nullptr ? list->GetItemAt(index) : nullptr;
  return row != nullptr ? row->GetUserData() : CDuiString();
}

bool CMacroControlUI::NameTaken(const CDuiString& name) {
  CListUI* list = NameList();
  for (int i = 0; list != nullptr && i < list->GetCount(); ++i)
    if (list->GetItemAt(i)->GetText().CompareNoCase(name) == 0) return true;
  return false;
}

CDuiString CMacroControlUI::NewGuid() {
  // Two macros added within one millisecond would share a time stamp, and so a file.
  const CDuiString stamp = Wide(CJsonFile::MakeTimeStampId());
  CDuiString guid = stamp;
  CListUI* list = NameList();
  for (int k = 1;; ++k) {
    bool used = PathFileExistsW(MacroFilePath(guid)) != FALSE;
    for (int i = 0; !used && list != nullptr && i < list->GetCount(); ++i)
      used = list->GetItemAt(i)->GetUserData() == guid;
    if (!used) return guid;
    guid = stamp + L"_" + std::to_wstring(k).c_str();
  }
}

void CMacroControlUI::OnMacroSelected() {
  const int s = GetSelectedMacroIndex();
  if (s == -1) {
    SetNameEditText(L" ");
    if (CListUI* actions = ActionList()) actions->RemoveAll();
    return;
  }
  const CDuiString guid = GetMacroGuid(s);
  if (guid.IsEmpty()) return;
  EnableMacroControls(true);
  const CDuiString path = MacroFilePath(guid);
  if (path.IsEmpty()) {
    Log(L"the macro's Guid \"" + std::wstring(guid.GetData()) + L"\" names no plain file; its actions are not read");
    if (CListUI* actions = ActionList()) actions->RemoveAll();
  } else {
    LoadMacroFile(path);
  }
  // The row shows the list as last followed: its name is the macro's, whatever row the file gives it.
  SetNameEditText(NameList()->GetItemAt(s)->GetText());
}

Json::Value CMacroControlUI::ListForChange() {
  Json::Value doc = ReadListForChange(MacroConfigPath());
  // The list as the file holds it (the rows have just followed it): a macro another page added is not
  // written over. A list that does not read is made again from the rows shown.
  CListUI* list = NameList();
  Json::Value& macros = JsonMember(doc, "MacroInfo");
  if (list != nullptr && (!macros.isArray() || macros.size() != static_cast<Json::ArrayIndex>(list->GetCount()))) {
    macros = Json::Value(Json::arrayValue);
    for (int i = 0; i < list->GetCount(); ++i) {
      Json::Value& shown = macros.append(Json::Value(Json::objectValue));
      shown["MacroName"] = WideToUtf8(list->GetItemAt(i)->GetText());
      shown["Guid"] = WideToUtf8(list->GetItemAt(i)->GetUserData());
    }
  }
  return doc;
}

CDuiString CMacroControlUI::AddMacroNamed(const CDuiString& name, const CDuiString& guid) {
  CListUI* list = NameList();
  if (list == nullptr) return CDuiString();
  Json::Value doc = ListForChange();
  Json::Value& macros = JsonMember(doc, "MacroInfo");
  if (macros.size() >= static_cast<Json::ArrayIndex>(kMaxMacros)) return CDuiString();
  Json::Value& entry = macros.append(Json::Value(Json::objectValue));
  entry["MacroName"] = WideToUtf8(name);
  entry["Guid"] = WideToUtf8(guid);
  // The user asked for the macro: the main window tells of its failure at every try.
  if (m_JsonFile.WriteJsonFile(MacroConfigPath(), doc, CJsonFile::FailureNotice::Caller) != 0) {
    Log(L"\"macro.config\" could not be written; the macro was not added");
    return CDuiString();
  }
  AppendNameRow(name, guid);
  m_MacroNames.push_back(name);
  list->SelectItem(list->GetCount() - 1, false);
  return name;
}

CDuiString CMacroControlUI::AddNewMacro() {
  FollowMacroList();
  CListUI* list = NameList();
  if (list == nullptr || list->GetCount() >= kMaxMacros) return CDuiString();
  if (auto* ex = static_cast<CListExUI*>(list->GetInterface(DUI_CTR_LISTEX))) ex->InitListCtrl();
  CDuiString name;
  for (int k = 1;; ++k) {
    name = (L"macro_" + std::to_wstring(k)).c_str();
    if (!NameTaken(name)) break;
  }
  return AddMacroNamed(name, NewGuid());
}

CDuiString CMacroControlUI::ImportName() {
  FollowMacroList();
  CListUI* list = NameList();
  if (list == nullptr || list->GetCount() >= kMaxMacros) return CDuiString();
  if (auto* ex = static_cast<CListExUI*>(list->GetInterface(DUI_CTR_LISTEX))) ex->InitListCtrl();
  CDuiString name = CJsonFile::GetBaseName(m_ImportPath);
  for (int k = 1; NameTaken(name); ++k) name += (L"_" + std::to_wstring(k)).c_str();
  return name;
}

CDuiString CMacroControlUI::AddNamedMacro() {
  const CDuiString name = ImportName();
  return name.IsEmpty() ? name : AddMacroNamed(name, NewGuid());
}

CDuiString CMacroControlUI::RenameMacro(int& index) {
  index = -1;
  CControlUI* edit = NameEdit();
  // The typed name is taken before the list is followed, which may show the name edit afresh.
  const CDuiString name = edit != nullptr ? edit->GetText() : CDuiString();
  const CDuiString shownGuid = GetSelectedMacroIndex() >= 0 ? GetMacroGuid(GetSelectedMacroIndex()) : CDuiString();
  if (FollowMacroList() && (shownGuid.IsEmpty() || ListedIndexOf(shownGuid) < 0)) {
    Log(L"the macro to rename was removed elsewhere; nothing was renamed");
    return CDuiString();
  }
  const int s = GetSelectedMacroIndex();
  if (s == -1) return CDuiString();
  if (IsBlankString(name)) return L"IsEmpty";
  index = s;
  if (NameTaken(name)) return CDuiString();
  Json::Value doc = ReadListForChange(MacroConfigPath());
  // The entry of the macro's Guid, wherever the file holds it.
  const int listed = ListedIndexOf(GetMacroGuid(s));
  if (listed < 0) {
    Log(L"the macro to rename is not in \"macro.config\"; nothing was renamed");
    index = -1;
    return CDuiString();
  }
  JsonMember(JsonElement(JsonMember(doc, "MacroInfo"), static_cast<Json::ArrayIndex>(listed)), "MacroName") =
      WideToUtf8(name);
  if (m_JsonFile.WriteJsonFile(MacroConfigPath(), doc) != 0) {
    Log(L"\"macro.config\" could not be written; the macro keeps its name");
    index = -1;
    return CDuiString();
  }
  NameList()->GetItemAt(s)->SetText(name);
  if (static_cast<size_t>(s) < m_MacroNames.size()) m_MacroNames[static_cast<size_t>(s)] = name;
  SetNameEditText(name);
  return name;
}

int CMacroControlUI::DeleteMacro(MacroChange* result) {
  if (result != nullptr) *result = MacroChange::Skipped;
  CListUI* list = NameList();
  const CDuiString shownGuid = GetSelectedMacroIndex() >= 0 ? GetMacroGuid(GetSelectedMacroIndex()) : CDuiString();
  if (FollowMacroList() && (shownGuid.IsEmpty() || ListedIndexOf(shownGuid) < 0)) {
    Log(L"the macro to delete was removed elsewhere");
    return -1;
  }
  const int s = GetSelectedMacroIndex();
  if (list == nullptr || s == -1) return -1;
  const CDuiString guid = GetMacroGuid(s);

  // The list file first: while it cannot be written the macro stays whole.
  Json::Value doc = ListForChange();
  Json::Value& macros = JsonMember(doc, "MacroInfo");
  const int listed = IndexIn(macros, guid, s);
  if (listed >= 0) macros.removeIndex(static_cast<Json::ArrayIndex>(listed), nullptr);
  // The user asked for it: the main window tells of the failure, every time.
  if (m_JsonFile.WriteJsonFile(MacroConfigPath(), doc, CJsonFile::FailureNotice::Caller) != 0) {
    Log(L"\"macro.config\" could not be written; the macro was not deleted");
    if (result != nullptr) *result = MacroChange::NotWritten;
    return -1;
  }
  // A file another macro still names (a list whose Guids could not be made unique) keeps its actions.
  const CDuiString path = MacroFilePath(guid);
  bool shared = false;
  for (Json::ArrayIndex i = 0; i < JsonArraySize(macros); ++i)
    shared = shared || Wide(JsonText(JsonGet(JsonGet(macros, i), "Guid"))).CompareNoCase(guid) == 0;
  if (shared)
    Log(L"the macro's file is another macro's too; it is kept");
  else if (!path.IsEmpty() && PathFileExistsW(path) && !DeleteFileW(path))
    Log(L"the macro's file \"" + std::wstring(path.GetData()) + L"\" could not be deleted");

  list->RemoveAt(s);
  if (static_cast<size_t>(s) < m_MacroNames.size()) m_MacroNames.erase(m_MacroNames.begin() + s);
  if (CListUI* actions = ActionList()) actions->RemoveAll();
  list->SelectItem(0, false);
  SetNameEditText(Wide(JsonText(JsonGet(JsonGet(macros, 0u), "MacroName"))));
  if (list->GetCount() == 0) {
    EnableMacroControls(false);
    SetNameEditText(L"");
  }
  if (result != nullptr) *result = MacroChange::Done;
  return s;
}

// ---- Import and export ------------------------------------------------------------------------------

bool CMacroControlUI::ExportMacro(const CDuiString& path) {
  const int s = GetSelectedMacroIndex();
  if (path.IsEmpty() || s == -1) return false;
  const CDuiString source = MacroFilePath(GetMacroGuid(s));
  if (source.IsEmpty()) {
    Log(L"the selected macro names no plain file; nothing was exported");
    return false;
  }
  if (!PathFileExistsW(source)) {
    Log(L"the selected macro has no file yet (it was never saved); nothing was exported");
    return false;
  }
  return CopyFileReplacing(source, path);
}

CDuiString CMacroControlUI::ImportMacro(const CDuiString& path, MacroChange* result) {
  auto outcome = [&](MacroChange r) {
    if (result != nullptr) *result = r;
    return CDuiString();
  };
  outcome(MacroChange::Skipped);
  if (path.IsEmpty()) return CDuiString();
  // Read as the folder's own macro files are, and added only when it reads: what the list then shows is
  // what the file holds, after a restart too.
  Json::Value events;
  if (!ReadImportedEvents(path, events)) return outcome(MacroChange::Unreadable);
  m_ImportPath = path;
  const CDuiString name = ImportName();
  if (name.IsEmpty()) return outcome(MacroChange::ListFull);
  // The macro's file before the list that names it: the list never names a file that is not there.
  const CDuiString guid = NewGuid();
  Json::Value doc(Json::objectValue);
  doc["MacroName"] = WideToUtf8(name);
  doc["Guid"] = WideToUtf8(guid);
  doc["Events"] = std::move(events);
  doc["Version"] = kMacroFileVersion;
  const CDuiString file = MacroFilePath(guid);
  if (m_JsonFile.WriteJsonFile(file, doc, CJsonFile::FailureNotice::Caller) != 0) {
    Log(L"the imported macro's file could not be written; nothing was imported");
    return outcome(MacroChange::NotWritten);
  }
  if (AddMacroNamed(name, guid).IsEmpty()) {
    DeleteFileW(file);
    return outcome(GetMacroCount() >= kMaxMacros ? MacroChange::ListFull : MacroChange::NotWritten);
  }
  OnMacroSelected();
  if (result != nullptr) *result = MacroChange::Done;
  return name;
}

bool CMacroControlUI::ReadImportedEvents(const CDuiString& path, Json::Value& events) {
  const std::wstring shown = path.GetData();
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    Log(L"the macro file to import \"" + shown + L"\" is not there");
    return false;
  }
  // The file the user picked stays as it is, whatever it holds.
  bool tooLarge = false;
  const Json::Value doc = CJsonFile::ReadJsonFile(path, CJsonFile::kMaxUserFileSize, &tooLarge);
  const Json::Value& read = JsonGet(doc, "Events");
  if (tooLarge || !read.isArray()) {
    Log(L"the macro file to import \"" + shown + L"\" " +
        (tooLarge ? L"is larger than a macro file can be" : L"is no macro file") + L"; nothing was imported");
    return false;
  }
  events = Json::Value(Json::arrayValue);
  const Json::ArrayIndex kept = std::min<Json::ArrayIndex>(read.size(), MacroListFile::kMaxEventsPerMacro);
  if (kept < read.size())
    Log(L"the imported macro holds more events than a device takes; the first " + std::to_wstring(kept) + L" are kept");
  // Only what a macro file holds, each event within its bounds.
  for (Json::ArrayIndex i = 0; i < kept; ++i) events.append(MacroEventValues::Of(read[i]).ToJson());
  return true;
}

// ---- Macro files ------------------------------------------------------------------------------------

void CMacroControlUI::LoadMacroFile(const CDuiString& path) {
  CListUI* actions = ActionList();
  if (actions == nullptr) return;
  actions->RemoveAll();
  // Taken before the read: a write that comes between is seen at the next look.
  m_RowsGuid = CJsonFile::GetBaseName(path);
  m_RowsStamp = FileStamp::Of(path);
  const Json::Value file = MacroListFile::ReadMacroDocument(path);
  if (file.isNull()) return;
  const Json::Value& events = JsonGet(file, "Events");
  for (Json::ArrayIndex i = 0; i < JsonArraySize(events); ++i) ShowEvent(InsertActionRow(-1), JsonGet(events, i));
}

bool CMacroControlUI::SaveCurrentMacro() {
  const int s = GetSelectedMacroIndex();
  if (s == -1) return false;
  const CDuiString guid = GetMacroGuid(s);
  if (guid.IsEmpty()) return false;
  // A macro removed on another page of the folder is not written again as a file no list names.
  if (ListedIndexOf(guid) < 0) {
    Log(L"the macro \"" + std::wstring(guid.GetData()) + L"\" is no longer listed; it was not saved");
    return false;
  }
  const CDuiString path = MacroFilePath(guid);
  if (path.IsEmpty()) {
    Log(L"the macro's Guid \"" + std::wstring(guid.GetData()) + L"\" names no plain file; it was not saved");
    return false;
  }
  return SaveMacroFile(path);
}

bool CMacroControlUI::SaveMacroFile(const CDuiString& path) {
  const int s = GetSelectedMacroIndex();
  if (s == -1) return false;
  const CDuiString guid = GetMacroGuid(s);
  if (guid.IsEmpty()) return false;
  Json::Value doc(Json::objectValue);
  doc["MacroName"] = WideToUtf8(NameList()->GetItemAt(s)->GetText());
  doc["Guid"] = WideToUtf8(guid);
  Json::Value& events = doc["Events"] = Json::Value(Json::arrayValue);
  CListUI* actions = ActionList();
  for (int i = 0; actions != nullptr && i < actions->GetCount(); ++i) {
    const ActionRow row = PartsOf(actions->GetItemAt(i));
    if (row.row == nullptr) continue;
    // The edit shows the delay saved (an emptied one 0, one past the range its bound).
    const std::string delayText = std::to_string(row.delay != nullptr ? TakeEditNumber(row.delay, 0, kMaxDelay) : 0);
    // A row whose event does not read is left out; the rows after it are still saved.
    Json::Value event;
    if (!macro_events::ParseEvent(row.row->GetUserData(), event)) {
      Log(L"action row " + std::to_wstring(i) + L" holds no event; it is not saved");
      continue;
    }
    event["Delay"] = delayText;
    event = MacroEventValues::Of(event).WrittenOver(event);
    events.append(event);
    row.row->SetUserData(Wide(StyledJsonWriter::Write(event)));
  }
  doc["Version"] = kMacroFileVersion;
  if (m_JsonFile.WriteJsonFile(path, doc) != 0) {
    Log(L"the macro file \"" + std::wstring(path.GetData()) + L"\" could not be written");
    return false;
  }
  // The rows are the file now (an export writes elsewhere).
  if (path == MacroFilePath(guid)) {
    m_RowsGuid = guid;
    m_RowsStamp = FileStamp::Of(path);
  }
  return true;
}

// ---- Action rows ------------------------------------------------------------------------------------

CMacroControlUI::ActionRow CMacroControlUI::InsertActionRow(int index) {
  ActionRow parts;
  CListUI* list = ActionList();
  if (list == nullptr) return parts;
  auto* row = new CListContainerElementUI;
  row->SetName(L"macro_action");
  row->SetFixedHeight(kRowHeight);
  row->SetChildVAlign(DT_VCENTER);
  auto* name = new CLabelUI;
  auto* action = new CLabelUI;
  auto* delay = new CEditUI;
  row->Add(name);
  row->Add(action);
  row->Add(delay);
  if (index < 0 || index > list->GetCount()) index = list->GetCount();
  list->AddAt(row, index);
  delay->SetName(L"macro_delay");
  delay->SetAttribute(L"style", L"macro_label_text_style");
  delay->SetBkColor(0x00444444);
  delay->SetFixedHeight(25);
  delay->SetMaxChar(6);
  delay->SetNumberOnly(true);
  delay->SetMaxValue(kMaxDelay);
  delay->SetMinValue(0);
  parts.row = row;
  parts.name = name;
  parts.action = action;
  parts.delay = delay;
  return parts;
}

CMacroControlUI::ActionRow CMacroControlUI::PartsOf(CControlUI* control) {
  ActionRow parts;
  auto* row = control != nullptr ? static_cast<CListContainerElementUI*>(control->GetInterface(DUI_CTR_LISTCONTAINERELEMENT))
                                 : nullptr;
  if (row == nullptr || row->GetCount() < 3) return parts;
  parts.row = row;
  parts.name = static_cast<CLabelUI*>(row->GetItemAt(0)->GetInterface(DUI_CTR_LABEL));
  parts.action = static_cast<CLabelUI*>(row->GetItemAt(1)->GetInterface(DUI_CTR_LABEL));
  parts.delay = static_cast<CEditUI*>(row->GetItemAt(2)->GetInterface(DUI_CTR_EDIT));
  return parts;
}

void CMacroControlUI::ShowEvent(const ActionRow& row, const Json::Value& event) {
  if (row.row == nullptr) return;
  // Shown as the device is sent it, and kept so for the next save.
  const MacroEventValues values = MacroEventValues::Of(event);
  const int type = values.type;
  row.action->SetAttribute(L"style", values.down ? L"macro_label_down_style" : L"macro_label_up_style");
  if (type == 10 || type == 9 || type == 1 || type == 4 || type == 5 || type == 2 || type == 3) {
    const bool key = type == 10 || type == 9;
    row.name->SetAttribute(L"style", key ? L"macro_label_keyboard_style" : L"macro_label_mouse_style");
    if (LPCWSTR name = macro_events::EventNameKey(type, values.button, values.down)) row.name->SetText(name);
    if (type == 4 || type == 5 || type == 2 || type == 3) row.action->SetAttribute(L"style", L"macro_label_text_style");
    if (type == 2 || type == 3) row.action->SetText(L"");
    if (type == 4 || type == 5) row.action->SetText(std::to_wstring(values.button).c_str());
  }
  row.delay->SetText(std::to_wstring(values.delay).c_str());
  row.row->SetUserData(Wide(StyledJsonWriter::Write(values.WrittenOver(event))));
}

int CMacroControlUI::GetActionCount() {
  CListUI* list = ActionList();
  return list != nullptr ? list->GetCount() : 0;
}

Json::Value CMacroControlUI::GetActionEvent(int index) {
  CListUI* list = ActionList();
  CControlUI* row = list != nullptr ? list->GetItemAt(index) : nullptr;
  Json::Value event;
  if (row == nullptr || !macro_events::ParseEvent(row->GetUserData(), event)) return Json::Value();
  return event;
}

CDuiString CMacroControlUI::GetActionDelayText(int index) {
  CListUI* list = ActionList();
  const ActionRow row = PartsOf(list != nullptr ? list->GetItemAt(index) : nullptr);
  return row.delay != nullptr ? row.delay->GetText() : CDuiString();
}

void CMacroControlUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_TIMER && event.wParam == TIMER_MACRO_SCROLL) {
    if (m_pManager != nullptr) m_pManager->KillTimer(this, TIMER_MACRO_SCROLL);
    if (CListUI* list = ActionList()) list->EnsureVisible(list->GetCurSel());
  }
  CHorizontalLayoutUI::DoEvent(event);
}
