#include "DeviceProfileUI.h"

#include <shlwapi.h>
#include <windows.h>

#include "BasicProfiledata.h"
#include "DebugLog.h"
#include "FileCopy.h"
#include "FileStamp.h"
#include "JsonValueAccess.h"
#include "ProfileListFile.h"
#include "ProfileNameRules.h"
#include "StringHelpers.h"

using DuiLib::CComboUI;
using DuiLib::CControlUI;
using DuiLib::CDuiString;
using DuiLib::CEditUI;
using DuiLib::CListLabelElementUI;
using DuiLib::COptionUI;

namespace {

// Names of the operation-tab options, in the order of TabSlot.
const LPCTSTR kTabNames[] = {L"cursor_Op_tab", L"macro_Op_tab",      L"system_Op_tab",
                             L"key_Op_tab",    L"deng_Op_tab",       L"7241_voice_Op_tab",
                             L"magic_Op_tab",  L"About_Op_tab",      L"Virtual7.1_Op_tab"};

const int kItemHeight = 30;
const int kHeadsetType = 7;

Json::Value AsObject(Json::Value doc) {
  return doc.isObject() ? doc : Json::Value(Json::objectValue);
}

}  // namespace

CDeviceProfileUI::CDeviceProfileUI() = default;
CDeviceProfileUI::~CDeviceProfileUI() = default;

CControlUI* CDeviceProfileUI::CreateControl() { return new CDeviceProfileUI(); }

void CDeviceProfileUI::SetDeviceType(int deviceType) { m_deviceType = deviceType; }

void CDeviceProfileUI::SetProfilePaths(const CDuiString& profileFolder, const CDuiString& templatePath) {
  m_profileFolder = profileFolder;
  m_templatePath = templatePath;
}

// --- child controls -------------------------------------------------------------------------------

CControlUI* CDeviceProfileUI::FindChild(LPCTSTR name) {
  DuiLib::CPaintManagerUI* manager = GetManager();
  return manager != nullptr ? manager->FindSubControlByName(this, name) : nullptr;
}

CComboUI* CDeviceProfileUI::Combo() {
  if (m_combo == nullptr) m_combo = dynamic_cast<CComboUI*>(FindChild(L"device_profile_combo"));
  return m_combo;
}

CEditUI* CDeviceProfileUI::NameEdit() {
  if (m_nameEdit == nullptr) m_nameEdit = dynamic_cast<CEditUI*>(FindChild(L"device_profile_name_edit"));
  return m_nameEdit;
}

CControlUI* CDeviceProfileUI::ProfileMenu() {
  if (m_profileMenu == nullptr) m_profileMenu = FindChild(L"profile_menu_layout");
  return m_profileMenu;
}

COptionUI* CDeviceProfileUI::Tab(TabSlot slot) {
  if (m_tabs[slot] == nullptr) m_tabs[slot] = dynamic_cast<COptionUI*>(FindChild(kTabNames[slot]));
  return m_tabs[slot];
}

int CDeviceProfileUI::GetCurSel() {
  CComboUI* combo = Combo();
  return combo != nullptr ? combo->GetCurSel() : -1;
}

CDuiString CDeviceProfileUI::GetNameEditText() {
  CEditUI* edit = NameEdit();
  return edit != nullptr ? edit->GetText() : CDuiString();
}

void CDeviceProfileUI::SetNameEditText(const CDuiString& text) {
  if (CEditUI* edit = NameEdit()) edit->SetText(text);
}

void CDeviceProfileUI::ShowProfileMenu(bool show) {
  if (CControlUI* menu = ProfileMenu()) menu->SetVisible(show);
}

bool CDeviceProfileUI::IsProfileMenuVisible() {
  CControlUI* menu = ProfileMenu();
  return menu != nullptr && menu->IsVisible();
}

CDuiString CDeviceProfileUI::GetCurrentProfileUUID() const { return m_currentProfileUuid; }

std::vector<CDuiString> CDeviceProfileUI::ItemNames(CComboUI* combo) const {
  std::vector<CDuiString> names;
  for (int i = 0, n = combo->GetCount(); i < n; ++i) names.push_back(ItemText(combo, i));
  return names;
}

CDuiString CDeviceProfileUI::ItemText(CComboUI* combo, int index) const {
  CControlUI* item = combo->GetItemAt(index);
  return item != nullptr ? item->GetText() : CDuiString();
}

int CDeviceProfileUI::AddItem(CComboUI* combo, const CDuiString& name, const CDuiString& uuid) {
  auto* item = new CListLabelElementUI();
  // A profile name is the user's text, not a language key of the skin: shown and compared as it stands.
  item->SetResourceText(false);
  item->SetFixedHeight(kItemHeight);
  item->SetText(name);
  item->SetUserData(name);
  combo->Add(item);
  m_shownUuids.resize(static_cast<size_t>(combo->GetCount() - 1));
  m_shownUuids.push_back(uuid);
  return combo->GetCount() - 1;
}

void CDeviceProfileUI::ShowEntries(CComboUI* combo) {
  combo->RemoveAll();
  m_shownUuids.clear();
  for (int i = 0, n = CProfileListFile::EntryCount(m_listDoc); i < n; ++i)
    AddItem(combo, CProfileListFile::EntryName(m_listDoc, i), CProfileListFile::EntryUuid(m_listDoc, i));
}

int CDeviceProfileUI::ShownIndexOf(const CDuiString& uuid) const {
  if (uuid.IsEmpty()) return -1;
  for (size_t i = 0; i < m_shownUuids.size(); ++i)
    if (m_shownUuids[i].CompareNoCase(uuid) == 0) return static_cast<int>(i);
  return -1;
}

// --- files ----------------------------------------------------------------------------------------

CDuiString CDeviceProfileUI::ListPath() const { return CProfileListFile::ListPath(m_profileFolder); }

CDuiString CDeviceProfileUI::ProfilePath(const CDuiString& uuid) const {
  return CProfileListFile::ProfilePath(m_profileFolder, uuid);
}

void CDeviceProfileUI::ReadList() {
  Json::Value read;
  // A list that vanished or was damaged since (the damaged one is kept aside), or that has no entry,
  // gives way to the list as last read or written, which the combo still shows: writing it back loses no
  // entry.
  if (CProfileListFile::Read(m_jsonFile, ListPath(), read) == CProfileListFile::ReadResult::Usable &&
      CProfileListFile::EntryCount(read) > 0)
    m_listDoc = std::move(read);
}

int CDeviceProfileUI::WriteList(CJsonFile::FailureNotice notice) {
  CProfileListFile::KeepConsistent(m_listDoc);
  // The combo shows the file as written only when nobody else wrote it since it was last followed: a
  // write over another page's list is followed again at the next look.
  const bool inStep = m_listStamp.Matches(FileStamp::Of(ListPath()));
  const int result = m_jsonFile.WriteJsonFile(ListPath(), m_listDoc, notice);
  m_listStamp = inStep && result == 0 ? FileStamp::Of(ListPath()) : FileStamp();
  return result;
}

std::string CDeviceProfileUI::NewUuid() const {
  return CProfileListFile::FreeUuid(m_listDoc, m_profileFolder, m_jsonFile.MakeTimeStampId());
}

int CDeviceProfileUI::WriteProfile(Json::Value doc, const CDuiString& name, const std::string& uuid,
                                   CJsonFile::FailureNotice notice) {
  doc = AsObject(std::move(doc));
  doc["profilename"] = WideToUtf8(name);
  doc["profileUUID"] = uuid;
  return m_jsonFile.WriteJsonFile(ProfilePath(Utf8ToDuiString(uuid)), doc, notice);
}

CDeviceProfileUI::FileResult CDeviceProfileUI::AddProfile(CComboUI* combo, Json::Value doc, const CDuiString& name,
                                                          bool storeAsSelected) {
  const std::string uuid = NewUuid();
  const CDuiString profilePath = ProfilePath(Utf8ToDuiString(uuid));
  constexpr CJsonFile::FailureNotice kToldByCaller = CJsonFile::FailureNotice::Caller;
  // Measured as it is written, under its own name and UUID: its reader takes no more.
  doc = AsObject(std::move(doc));
  doc["profilename"] = WideToUtf8(name);
  doc["profileUUID"] = uuid;
  if (!CJsonFile::FitsUserFile(doc)) {
    DebugLog(std::wstring(L"profile list: the new profile's file would be larger than a profile file may be: ") +
             profilePath.GetData());
    return FileResult::TooLarge;
  }
  if (WriteProfile(std::move(doc), name, uuid, kToldByCaller) != 0) {
    DebugLog(std::wstring(L"profile list: the new profile's file could not be written: ") + profilePath.GetData());
    return FileResult::NotWritten;
  }
  const Json::Value listBefore = m_listDoc;
  const int index = combo->GetCount();
  CProfileListFile::SetEntry(m_listDoc, index, name, uuid);
  if (storeAsSelected) CProfileListFile::SetSelection(m_listDoc, index);
  if (WriteList(kToldByCaller) != 0) {
    // No entry names the file: it goes again, and the list stays as the combo shows it.
    m_listDoc = listBefore;
    DeleteFileW(profilePath);
    DebugLog(L"profile list: the list could not be written; the new profile is not added");
    return FileResult::NotWritten;
  }
  AddItem(combo, name, Utf8ToDuiString(uuid));
  return FileResult::Written;
}

// --- loading and selection ------------------------------------------------------------------------

void CDeviceProfileUI::LoadProfileList() {
  Json::Value read;
  if (CProfileListFile::Read(m_jsonFile, ListPath(), read) == CProfileListFile::ReadResult::Usable)
    m_listDoc = std::move(read);
  else
    m_listDoc = Json::Value(Json::objectValue);

  // A list that names no profile of the folder (empty, or its files gone) leaves the profiles there out of
  // it: it is made again from them, and written.
  if (CProfileListFile::NamesNoProfile(m_listDoc, m_profileFolder)) {
    Json::Value rebuilt = m_listDoc;
    if (CProfileListFile::RebuildFromFolder(rebuilt, m_profileFolder) > 0) {
      m_listDoc = std::move(rebuilt);
      WriteList();
    }
  }
  if (CProfileListFile::EntryCount(m_listDoc) == 0) {
    // First start (or nothing usable): one profile made from the template. Other root members of a
    // list that was read stay as they were.
    m_listDoc["profilelist"] = Json::Value(Json::arrayValue);
    std::string uuid = NewUuid();
    CDuiString name = L"Profile1";
    CProfileListFile::SetEntry(m_listDoc, 0, name, uuid);
    CProfileListFile::SetSelection(m_listDoc, 0);
    WriteList();
    WriteProfile(m_jsonFile.ReadJsonFile(m_templatePath), name, uuid);
  }

  CComboUI* combo = Combo();
  if (combo == nullptr) return;
  // Loading again shows the list afresh instead of adding it a second time.
  ShowEntries(combo);
  SelectShownProfile(CProfileListFile::StoredSelection(m_listDoc), false);
  ApplyTabVisibility();
}

void CDeviceProfileUI::SelectProfile(int index, bool notify) {
  CComboUI* combo = Combo();
  if (combo == nullptr || combo->GetCount() == 0) return;
  // The index is the one of the combo as it was shown: the profile it named is selected where it now is.
  const CDuiString chosen =
      index >= 0 && static_cast<size_t>(index) < m_shownUuids.size() ? m_shownUuids[index] : CDuiString();
  if (FollowListFile() && ShownIndexOf(chosen) < 0) return;  // gone: the list's own choice stands
  const int now = ShownIndexOf(chosen);
  SelectShownProfile(now >= 0 ? now : index, notify);
}

void CDeviceProfileUI::SelectShownProfile(int index, bool notify) {
  CComboUI* combo = Combo();
  if (combo == nullptr || combo->GetCount() == 0) return;
  if (index < 0 || index >= combo->GetCount()) index = 0;
  combo->SelectItem1(index, true, notify);
  SetNameEditText(ItemText(combo, index));
  ReadList();
  CProfileListFile::SetSelection(m_listDoc, index);
  m_currentProfileUuid = CProfileListFile::EntryUuid(m_listDoc, index);
  WriteList();
}

bool CDeviceProfileUI::FollowListFile() {
  CComboUI* combo = Combo();
  if (combo == nullptr) return false;
  // What the combo shows is on disk: a list that is not there is written again as the combo shows it,
  // before any profile file of it is written.
  if (combo->GetCount() > 0 && !PathFileExistsW(ListPath())) {
    DebugLog(L"profile list: the list file is not there; it is written again as shown");
    m_listStamp = FileStamp();
    WriteList();
    return false;
  }
  // Unchanged since it was last followed or written here: the combo shows it.
  const FileStamp stamp = FileStamp::Of(ListPath());
  if (stamp.Matches(m_listStamp)) return false;
  Json::Value read;
  // A list that vanished or was damaged gives way to the list as last read or written, which the
  // combo still shows.
  if (CProfileListFile::Read(m_jsonFile, ListPath(), read) != CProfileListFile::ReadResult::Usable) return false;
  m_listStamp = stamp;
  if (CProfileListFile::NamesNoProfile(read, m_profileFolder)) {
    // Written so (emptied, or its files removed) it would leave the folder's profiles out of every later
    // start: it is made again from the profile files there. With none there, a list of entries is taken as
    // it stands (their pages write their files anew), and one without any is written again as shown.
    Json::Value rebuilt = read;
    if (CProfileListFile::RebuildFromFolder(rebuilt, m_profileFolder) > 0) {
      m_listDoc = std::move(rebuilt);
      WriteList();
    } else if (CProfileListFile::EntryCount(read) > 0) {
      m_listDoc = std::move(read);
    } else {
      DebugLog(L"profile list: it names no profile and the folder holds none; it is written again as shown");
      WriteList();
      return false;
    }
  } else {
    m_listDoc = std::move(read);
  }
  const int count = CProfileListFile::EntryCount(m_listDoc);
  bool same = count == combo->GetCount() && static_cast<size_t>(count) == m_shownUuids.size();
  for (int i = 0; i < count && same; ++i)
    same = CProfileListFile::EntryUuid(m_listDoc, i) == m_shownUuids[i] &&
           CProfileListFile::EntryName(m_listDoc, i) == ItemText(combo, i);
  if (same) return false;
  ShowEntries(combo);
  const int current = ShownIndexOf(m_currentProfileUuid);
  if (current >= 0) {
    combo->SelectItem1(current, true, false);
    SetNameEditText(ItemText(combo, current));
    return false;
  }
  DebugLog(L"profile list: the profile shown here was removed elsewhere; the list is shown as it now is");
  SelectShownProfile(CProfileListFile::StoredSelection(m_listDoc), true);
  return true;
}

int CDeviceProfileUI::ReloadProfileList() {
  CProfileListFile::Read(m_jsonFile, ListPath(), m_reloadedListDoc);
  return CProfileListFile::EntryCount(m_reloadedListDoc);
}

CDuiString CDeviceProfileUI::GetProfileFilePath(int index) const {
  return ProfilePath(CProfileListFile::EntryUuid(m_reloadedListDoc, index));
}

// --- operation tabs -------------------------------------------------------------------------------

void CDeviceProfileUI::ApplyTabVisibility() {
  auto hide = [this](std::initializer_list<TabSlot> slots) {
    for (TabSlot slot : slots)
      if (COptionUI* tab = Tab(slot)) tab->SetVisible(false);
  };
  switch (m_deviceType) {
    case 1: hide({kCursorTab}); break;
    case 3:
    case 5: hide({kCursorTab, kMacroTab, kSystemTab, kKeyTab}); break;
    case 4: hide({kCursorTab, kMacroTab, kKeyTab}); break;
    case kHeadsetType:
      hide({kCursorTab, kMacroTab, kSystemTab, kKeyTab});
      for (TabSlot slot : {kVoiceTab, kMagicTab, kVirtualTab})
        if (COptionUI* tab = Tab(slot)) tab->SetVisible(true);
      break;
    default: break;
  }
}

void CDeviceProfileUI::SelectOperationTab(int tabIndex) {
  for (int slot = 0; slot < kTabCount; ++slot)
    if (Tab(static_cast<TabSlot>(slot)) == nullptr) return;
  int selected = -1;
  switch (tabIndex) {
    case 1: selected = kLightTab; break;
    case 2: selected = kKeyTab; break;
    case 3: selected = kMacroTab; break;
    case 4: selected = kSystemTab; break;
    case 5: selected = kCursorTab; break;
    case 6: selected = kVoiceTab; break;
    case 7: selected = kMagicTab; break;
    case 9: selected = kAboutTab; break;
    case 10: selected = kVirtualTab; break;
    default: break;
  }
  // A tab this control does not hold (the page's performance tab) leaves the virtual 7.1 tab alone.
  for (int slot = 0; slot < kTabCount; ++slot) {
    if (slot == selected || (selected < 0 && slot == kVirtualTab)) continue;
    m_tabs[slot]->Selected(false, false);
  }
  if (selected >= 0) m_tabs[selected]->Selected(true, false);
}

// --- operations -----------------------------------------------------------------------------------

CDeviceProfileUI::FileResult CDeviceProfileUI::NewProfile() {
  CComboUI* combo = Combo();
  if (combo == nullptr) return FileResult::Skipped;
  FollowListFile();  // a new profile does not depend on the one shown
  if (combo->GetCount() >= ProfileNameRules::kMaxProfiles) return FileResult::Skipped;
  // The next load selects the new profile; the combo's selection stays as it is.
  return AddProfile(combo, m_jsonFile.ReadJsonFile(m_templatePath), ProfileNameRules::NewProfileName(ItemNames(combo)),
                    true);
}

void CDeviceProfileUI::DeleteProfile() {
  CComboUI* combo = Combo();
  if (combo == nullptr || FollowListFile()) return;
  int selected = combo->GetCurSel();
  if (selected < 0 || combo->GetCount() <= 1) return;
  int keep = selected > 0 ? selected - 1 : 0;
  CDuiString uuid = CProfileListFile::EntryUuid(m_listDoc, selected);
  CProfileListFile::RemoveEntry(m_listDoc, selected);
  // The file goes only when it is this entry's alone: an entry without a UUID names none (the
  // folder's ".Json" is nobody's), and a list edited by hand may name one file twice.
  bool shared = false;
  for (int i = 0, n = CProfileListFile::EntryCount(m_listDoc); i < n && !shared; ++i)
    shared = CProfileListFile::EntryUuid(m_listDoc, i).CompareNoCase(uuid) == 0;
  if (!uuid.IsEmpty() && !shared) DeleteFileW(ProfilePath(uuid));
  CProfileListFile::SetSelection(m_listDoc, keep);
  WriteList();
  combo->RemoveAt(selected);
  if (static_cast<size_t>(selected) < m_shownUuids.size()) m_shownUuids.erase(m_shownUuids.begin() + selected);
  // The neighbour becomes the current profile, and the notification lets the page follow it, so
  // that no later save of the page writes the deleted profile's file again.
  SelectProfile(keep, true);
}

CDeviceProfileUI::FileResult CDeviceProfileUI::CopyProfile() {
  CComboUI* combo = Combo();
  if (combo == nullptr || FollowListFile() || combo->GetCount() >= ProfileNameRules::kMaxProfiles)
    return FileResult::Skipped;
  int selected = combo->GetCurSel();
  if (selected < 0) return FileResult::Skipped;
  CDuiString name = ProfileNameRules::CopyProfileName(ItemNames(combo), ItemText(combo, selected));
  CDuiString sourceUuid = CProfileListFile::EntryUuid(m_listDoc, selected);
  // A copy of nothing would be a profile of defaults under the source's name.
  const CDuiString sourcePath = ProfilePath(sourceUuid);
  if (!PathFileExistsW(sourcePath)) return FileResult::SourceGone;
  Json::Value source = CBasicProfiledata::ReadProfileFile(sourcePath);
  if (!source.isObject()) return FileResult::SourceUnreadable;
  return AddProfile(combo, std::move(source), name, false);
}

CDeviceProfileUI::FileResult CDeviceProfileUI::ImportProfile(const CDuiString& path) {
  return ImportProfileDocument(path, m_jsonFile.ReadJsonFile(path, CJsonFile::kMaxFileSize, nullptr));
}

CDeviceProfileUI::FileResult CDeviceProfileUI::ImportProfileDocument(const CDuiString& path, Json::Value imported) {
  CComboUI* combo = Combo();
  if (combo == nullptr) return FileResult::Skipped;
  FollowListFile();  // nor does an imported one
  if (combo->GetCount() >= ProfileNameRules::kMaxProfiles) return FileResult::Skipped;
  CDuiString name = ProfileNameRules::ImportProfileName(ItemNames(combo), m_jsonFile.GetBaseName(path));
  return AddProfile(combo, std::move(imported), name, false);
}

CDeviceProfileUI::FileResult CDeviceProfileUI::ExportProfile(const CDuiString& path) {
  CComboUI* combo = Combo();
  if (combo == nullptr || FollowListFile()) return FileResult::Skipped;
  int selected = combo->GetCurSel();
  if (selected < 0) return FileResult::Skipped;
  CDuiString uuid = CProfileListFile::EntryUuid(m_listDoc, selected);
  // An export of nothing would be a file that no import takes.
  const CDuiString profilePath = ProfilePath(uuid);
  if (!PathFileExistsW(profilePath)) return FileResult::SourceGone;
  const Json::Value profile = CBasicProfiledata::ReadProfileFile(profilePath);
  if (!profile.isObject()) return FileResult::SourceUnreadable;
  // The user asked for this file: its failure is told every time, by the caller. An import reads it with
  // the bound of any file the program reads, and fits it to the bound of a profile.
  if (m_jsonFile.WriteJsonFile(path, profile, CJsonFile::FailureNotice::Caller, CJsonFile::kMaxFileSize) != 0) {
    DebugLog(std::wstring(L"profile list: the profile could not be exported to ") + path.GetData());
    return FileResult::NotWritten;
  }
  return FileResult::Written;
}

void CDeviceProfileUI::ResetProfile() {
  CComboUI* combo = Combo();
  if (combo == nullptr || FollowListFile()) return;
  int selected = combo->GetCurSel();
  if (selected < 0) return;
  CDuiString uuid = CProfileListFile::EntryUuid(m_listDoc, selected);
  CDuiString name = CProfileListFile::EntryName(m_listDoc, selected);
  Json::Value profile = AsObject(m_jsonFile.ReadJsonFile(m_templatePath));
  if (m_deviceType == kHeadsetType) {
    // The user's custom equaliser presets survive the reset.
    Json::Value current = CBasicProfiledata::ReadProfileFile(ProfilePath(uuid));
    const Json::Value& currentEntry = JsonGet(JsonGet(current, "Device"), 0u);
    Json::Value& entry = JsonElement(JsonMember(profile, "Device"), 0u);
    for (const char* key : {"CustomEQNameInfo", "CustomEQHzValueInfo"})
      JsonMember(entry, key) = JsonGet(currentEntry, key);
  }
  WriteProfile(std::move(profile), name, WideToUtf8(uuid));
}

int CDeviceProfileUI::RenameProfile(const CDuiString& name) {
  CComboUI* combo = Combo();
  if (combo == nullptr) return 0;
  // The profile to rename was removed on another page meanwhile: the list as it now is is shown instead.
  if (FollowListFile()) return kRenameProfileGone;
  int selected = combo->GetCurSel();
  if (selected < 0) return 0;
  if (IsBlankString(name)) return 2;
  if (ProfileNameRules::IsNameTaken(ItemNames(combo), name, selected)) return 0;
  const CDuiString profilePath = ProfilePath(CProfileListFile::EntryUuid(m_listDoc, selected));
  // A file that is gone or damaged (now aside) holds nothing to rename: what the user has of the profile
  // is what its page holds, which the page writes under the list's new name. So is one whose members the
  // page could not take whole (of another form than a profile's): renamed, it would give a later start
  // the template's in their place.
  Json::Value profile = CBasicProfiledata::ReadProfileFile(profilePath);
  if (profile.isObject()) {
    const std::wstring damage = CBasicProfiledata::WholeProfileDamage(profile, m_templatePath);
    if (!damage.empty() && SetDamagedFileAside(profilePath, damage.c_str())) profile = Json::Value();
  }
  const bool profileRead = profile.isObject();
  profile = AsObject(std::move(profile));
  profile["profilename"] = WideToUtf8(name);
  // A longer name may take a profile at its bound past what its reader takes: nothing is renamed then.
  if (!CJsonFile::FitsUserFile(profile)) {
    DebugLog(std::wstring(L"profile list: under the new name the profile file would be larger than a profile file may be: ") +
             profilePath.GetData());
    return kRenameTooLarge;
  }
  // The file first: a name its file did not take is no rename, and the list keeps the name the file has.
  if (profileRead && m_jsonFile.WriteJsonFile(profilePath, profile, CJsonFile::FailureNotice::Caller) != 0) {
    DebugLog(std::wstring(L"profile list: the profile file could not be written under the new name; nothing is renamed: ") +
             profilePath.GetData());
    return kRenameNotWritten;
  }

  CControlUI* item = combo->GetItemAt(selected);
  item->SetText(name);
  item->SetUserData(name);
  SetNameEditText(name);
  combo->NeedUpdate();

  CProfileListFile::SetEntryName(m_listDoc, selected, name);
  WriteList();
  if (!profileRead) {
    DebugLog(std::wstring(L"profile list: the renamed profile's file is gone or unreadable; its page writes it: ") +
             profilePath.GetData());
    return kRenamedFileUnread;
  }
  return 1;
}

CDuiString CDeviceProfileUI::GetSelectedProfilePath() {
  const int selected = GetCurSel();
  if (selected < 0 || selected >= CProfileListFile::EntryCount(m_listDoc)) return CDuiString();
  return ProfilePath(CProfileListFile::EntryUuid(m_listDoc, selected));
}
