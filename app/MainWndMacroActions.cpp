// CMainWnd: the macro actions on the current keyboard or mouse page's macro panel: recording with the
// hooks, the macro list and its files, action list editing, the macro action menu, and the renumbering
// of the macro references in every profile's key assignments when a macro goes.
#include <windows.h>

#include <string>
#include <vector>

#include "BasicProfiledata.h"
#include "DebugLog.h"
#include "DeviceProfileUI.h"
#include "DeviceType.h"
#include "FileCopy.h"
#include "JsonFile.h"
#include "JsonValueAccess.h"
#include "KeySetControlUI.h"
#include "MacroControlUI.h"
#include "MainWnd.h"
#include "MoraventKeyboardDevice.h"
#include "MoraventMouseDevice.h"
#include "MsgWnd.h"
#include "ProfileListFile.h"

using namespace DuiLib;

namespace {

// The key panel's macro list follows the macro list; a page without the panel has nothing to follow.
CKeySetControlUI* KeyPanelOf(CMoraventUSBDevice* page) { return page != nullptr ? page->GetKeySetControl() : nullptr; }

constexpr LPCWSTR kMacroFilterText = L"Macro Files(*.mac)";
constexpr LPCWSTR kMacroFilterPattern = L"*.mac;";

bool SameName(LPCWSTR a, LPCWSTR b) { return a != nullptr && b != nullptr && _wcsicmp(a, b) == 0; }

bool IsMacroFunction(const KeyFunction& function) {
  return function.Type == KeyTypeMacro || function.Type == KeyTypeMacroRepeat;
}

// Keys calling the removed macro get their default function back, keys calling a later one follow it
// down by one. True when a key changed.
bool RenumberMacroKeys(std::vector<KeyAssignment>& keys, int removed) {
  bool changed = false;
  for (KeyAssignment& key : keys) {
    if (!IsMacroFunction(key.Current)) continue;
    if (key.Current.P1 == removed) {
      key.Current = key.Default;
      changed = true;
    } else if (key.Current.P1 > removed) {
      --key.Current.P1;
      changed = true;
    }
  }
  return changed;
}

// A profile file a macro delete rewrote, and the copy of its bytes as they were.
struct RenumberedFile {
  CDuiString path;
  CDuiString copy;
};

// Renumbers the macro keys of the profile file for the macro removed and writes it when any changed, its
// bytes copied aside first for the way back; false when it could not be written (the file is then as it
// was). The profile object's second document reads it as every profile is read (a damaged file is repaired
// first).
bool RenumberProfileFile(CBasicProfiledata& profile, const CDuiString& path, int removed,
                         std::vector<RenumberedFile>& rewritten) {
  profile.LoadOtherProfile(path);
  std::vector<KeyAssignment> keys = profile.GetOtherProfileKeyList();
  if (!RenumberMacroKeys(keys, removed)) return true;
  Json::Value file = CBasicProfiledata::ReadProfileFile(path);
  if (!file.isObject()) return true;  // gone meanwhile: no list names it, nothing calls the macros
  const RenumberedFile before{path, path + L".undo"};
  profile.SetOtherProfileKeyList(keys);
  JsonElement(JsonMember(file, "Device"), static_cast<Json::ArrayIndex>(profile.GetDeviceIndex())) =
      profile.GetOtherProfileDocument();
  // The caller tells of a failure: the user asked for the delete.
  if (!CopyFileReplacing(path, before.copy) ||
      CJsonFile::WriteJsonFile(path, file, CJsonFile::FailureNotice::Caller) != 0) {
    DebugLog(std::wstring(L"macro delete: a profile could not be rewritten: ") + path.GetData());
    DeleteFileW(before.copy);
    return false;
  }
  rewritten.push_back(before);
  return true;
}

// The name the profile list gives the profile file, for a notice; its file name when none does.
CDuiString ProfileNameOf(const CDuiString& path) {
  CDuiString name;
  return CProfileListFile::ListedName(path, name) ? name : CJsonFile::GetBaseName(path);
}

bool UsesMacro(const std::vector<KeyAssignment>& keys, int index) {
  for (const KeyAssignment& key : keys)
    if (IsMacroFunction(key.Current) && key.Current.P1 == index) return true;
  return false;
}

// The keyboard's and the mouse's forms of the key-list operations.
struct KeyPage {
  CMoraventKeyboardDevice* keyboard = nullptr;
  CMoraventMouseDevice* mouse = nullptr;

  explicit KeyPage(CMoraventUSBDevice* page) {
    keyboard = dynamic_cast<CMoraventKeyboardDevice*>(page);
    mouse = dynamic_cast<CMoraventMouseDevice*>(page);
  }
  bool Valid() const { return keyboard != nullptr || mouse != nullptr; }
  CBasicProfiledata& Profile() {
    if (keyboard != nullptr) return keyboard->Profile();
    return mouse->Profile();
  }
  std::vector<KeyAssignment> GetKeyList() const {
    return keyboard != nullptr ? keyboard->GetKeyList() : mouse->GetKeyList();
  }
  void SetKeyList(std::vector<KeyAssignment> keys) {
    if (keyboard != nullptr) keyboard->SetKeyList(std::move(keys));
    else mouse->SetKeyList(std::move(keys));
  }
  void RefreshKeyTooltips() {
    if (keyboard != nullptr) keyboard->RefreshKeyTooltips();
    else mouse->RefreshKeyTooltips();
  }
};

}  // namespace

void CMainWnd::FollowMacroListOf(CMoraventUSBDevice* page) {
  CMacroControlUI* panel = MacroPanelOf(page);
  if (panel == nullptr || !panel->FollowMacroList()) return;
  page->LoadNameLists();
  if (CKeySetControlUI* keyPanel = KeyPanelOf(page)) keyPanel->SetMacroNames(panel->GetMacroNames());
  KeyPage keys(page);
  if (keys.Valid()) keys.RefreshKeyTooltips();
}

// ---- Recording -------------------------------------------------------------------------------------

void CMainWnd::OnRecordButton() {
  CMacroControlUI* panel = CurrentMacroPanel();
  StartMacroRecording(panel != nullptr && panel->IsFixedDelayMode() ? MACRO_DELAY_CONSTANT : MACRO_DELAY_RECORD, 4);
}

void CMainWnd::StartMacroRecording(int delayMode, int hookMode) {
  if (m_KeyCapture) OnKeyCaptureHook(0);  // one session holds the hook at a time
  if (m_MacroRecording) return;           // the recording that runs keeps its page and its panel
  m_RecordingPage = GetCurrentDevice();
  FollowMacroListOf(m_RecordingPage);  // the recording goes into the macro as the list now holds it
  if (CMacroControlUI* panel = MacroPanelOf(m_RecordingPage)) panel->StartRecording(delayMode, 4);
  SetMacroHook(hookMode, true, 1, 1);
}

void CMainWnd::SetMacroHook(int hookMode, bool on, int lowLevel, int library) {
  if (on) {
    m_MacroRecording = m_Hook.SetHook(hookMode, m_hWnd, lowLevel, library) == 1;
    if (!m_MacroRecording) {
      DebugLog(L"macro recording: the keyboard hook could not be installed");
      if (CMacroControlUI* panel = MacroPanelOf(m_RecordingPage)) panel->StopRecording();
      m_RecordingPage = nullptr;
    }
  } else if (m_MacroRecording) {
    m_MacroRecording = false;
    m_Hook.Unhook();
  }
  // The device list and the profiles stay where they are while a recording runs.
  EnableDeviceControls(true, !m_MacroRecording);
}

// ---- Macro list and files ------------------------------------------------------------------------

void CMainWnd::AddMacro() {
  // The page asked for: the device may leave the list while the question is open.
  CMoraventUSBDevice* page = GetCurrentDevice();
  FollowMacroListOf(page);
  CMacroControlUI* panel = MacroPanelOf(page);
  if (panel == nullptr) return;
  if (ShowMessageBox(m_hWnd, L"", L"message_text_28", m_Dpi, 1, 1) != 1) return;
  const CDuiString name = panel->AddNewMacro();
  if (name.IsEmpty()) {
    TellOfMacroNotAdded(panel, L"message_text_macro_not_added");
    return;
  }
  if (CKeySetControlUI* keyPanel = KeyPanelOf(page)) keyPanel->AddMacroName(name);
  page->LoadNameLists();
}

void CMainWnd::DeleteMacro() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  CMacroControlUI* panel = CurrentMacroPanel();
  KeyPage keys(page);
  if (panel == nullptr || !keys.Valid()) return;
  // The macro goes from the list as the file holds it: the keys are renumbered from its place there.
  FollowMacroListOf(page);
  if (ShowMessageBox(m_hWnd, L"", L"message_text_4", m_Dpi, 1, 1) != 1) return;
  FollowMacroListOf(page);
  const int removed = panel->GetSelectedMacroIndex();
  if (removed < 0) return;
  // Both questions come before any profile is rewritten: a cancel changes nothing.
  std::vector<KeyAssignment> current = keys.GetKeyList();
  if (UsesMacro(current, removed) && ShowMessageBox(m_hWnd, L"", L"message_text_2", m_Dpi, 1, 1) != 1) return;

  // A macro key calls its macro by its place in the list, in every profile of the folder: the list loses
  // the macro only once every profile file whose keys call it or a later one holds them renumbered. When
  // one of those files, or the list, cannot be written, none is changed: the ones written go back.
  std::vector<RenumberedFile> rewritten;
  std::vector<CDuiString> notWritten;
  if (auto* profiles = dynamic_cast<CDeviceProfileUI*>(m_pm.FindSubControlByName(page, L"DeviceProfileItem"))) {
    const int count = profiles->ReloadProfileList();
    // The page's own profile too: its file is written here before the list, its keys on the page below.
    for (int j = 0; j < count && notWritten.empty(); ++j) {
      const CDuiString path = profiles->GetProfileFilePath(j);
      if (!path.IsEmpty() && !RenumberProfileFile(keys.Profile(), path, removed, rewritten))
        notWritten.push_back(ProfileNameOf(path));
    }
  }
  CMacroControlUI::MacroChange change = CMacroControlUI::MacroChange::Skipped;
  const int deleted = notWritten.empty() ? panel->DeleteMacro(&change) : -1;
  if (deleted < 0) {
    if (change == CMacroControlUI::MacroChange::NotWritten) notWritten.push_back(L"macro.config");
    std::vector<CDuiString> notRestored;
    for (auto file = rewritten.rbegin(); file != rewritten.rend(); ++file) {
      if (CopyFileReplacing(file->copy, file->path)) {
        DeleteFileW(file->copy);
        continue;
      }
      // The copy keeps the bytes the user had.
      DebugLog(std::wstring(L"macro delete: a profile could not be put back as it was; it is kept as ") +
               file->copy.GetData());
      notRestored.push_back(ProfileNameOf(file->path));
    }
    if (notWritten.empty()) return;  // the macro went elsewhere meanwhile: the profiles are as they were
    DebugLog(L"macro not deleted: a file it changes could not be written");
    // Told at every try, with the files that stopped it (or that now call other macros).
    std::wstring text = ResolveLanguageText(notRestored.empty() ? L"message_text_macro_not_deleted"
                                                                : L"message_text_macro_delete_undone_in_part")
                            .GetData();
    for (const CDuiString& name : notRestored.empty() ? notWritten : notRestored) text += L"\n" + std::wstring(name.GetData());
    ShowMessageBox(m_hWnd, L"", text.c_str(), m_Dpi, 0, 0);
    return;
  }
  // A device that shows one of these profiles on its page holds the keys as they were: it is written too.
  for (const RenumberedFile& file : rewritten) {
    DeleteFileW(file.copy);
    ShareProfileFile(file.path, CMoraventMouseDevice::ShareBlock | CMoraventMouseDevice::ShareKeys, page);
  }
  const bool currentChanged = RenumberMacroKeys(current, removed);
  if (currentChanged) {
    // The page's own profile holds the renumbered keys (the device gets them below).
    keys.SetKeyList(current);
    page->SaveProfile();
  }
  if (CKeySetControlUI* keyPanel = KeyPanelOf(page)) keyPanel->RemoveMacroName(deleted);
  page->LoadNameLists();
  if (currentChanged) {
    keys.RefreshKeyTooltips();
    UploadKeyAssignments();
  }
}

void CMainWnd::TellOfMacroNotAdded(CMacroControlUI* panel, LPCWSTR failureKey) {
  // The user asked for the macro: each failure is told, whatever was told before.
  const bool full = panel->GetMacroCount() >= CMacroControlUI::kMaxMacros;
  ShowMessageBox(m_hWnd, L"", full ? L"message_text_macro_list_full" : failureKey, m_Dpi, 1, 0);
}

void CMainWnd::RenameMacro() {
  CMacroControlUI* panel = CurrentMacroPanel();
  if (panel == nullptr) return;
  FollowMacroListOf(GetCurrentDevice());  // the typed name stays in the edit
  int index = -1;
  const CDuiString name = panel->RenameMacro(index);
  if (index < 0) return;
  if (name.IsEmpty()) {
    ShowMessageBox(nullptr, L"", L"message_text_5", m_Dpi, 1, 0);
    return;
  }
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (CKeySetControlUI* keyPanel = KeyPanelOf(page)) keyPanel->RenameMacroName(index, name);
  page->LoadNameLists();
  KeyPage keys(page);
  if (keys.Valid()) keys.RefreshKeyTooltips();
}

void CMainWnd::OnMacroSelected() {
  FollowMacroListOf(GetCurrentDevice());
  if (CMacroControlUI* panel = CurrentMacroPanel()) panel->OnMacroSelected();
}

void CMainWnd::SaveCurrentMacro() { SaveMacroOf(CurrentMacroPanel()); }

void CMainWnd::SaveMacroOf(CMacroControlUI* panel) {
  if (panel != nullptr && panel->GetSelectedMacroIndex() >= 0 && !panel->SaveCurrentMacro())
    DebugLog(L"the macro file could not be written");
}

void CMainWnd::ReloadCurrentMacro() {
  if (CMacroControlUI* panel = CurrentMacroPanel()) panel->ReloadCurrentMacro();
}

void CMainWnd::ImportMacro() {
  // The page asked for: the device may leave the list while the file dialog is open.
  CMoraventUSBDevice* page = GetCurrentDevice();
  FollowMacroListOf(page);
  CMacroControlUI* panel = MacroPanelOf(page);
  if (panel == nullptr) return;
  CDuiString path;
  if (!ShowOpenFileDialog(kMacroFilterText, kMacroFilterPattern, m_hWnd, path) || path.IsEmpty()) return;
  CMacroControlUI::MacroChange change = CMacroControlUI::MacroChange::Skipped;
  const CDuiString name = panel->ImportMacro(path, &change);
  if (name.IsEmpty()) {
    DebugLog(std::wstring(L"macro not imported: ") + path.GetData());
    // A file that does not read adds nothing, and is told as such at every try.
    if (change == CMacroControlUI::MacroChange::Unreadable)
      ShowMessageBox(m_hWnd, L"", L"message_text_macro_file_unreadable", m_Dpi, 1, 0);
    else
      TellOfMacroNotAdded(panel, L"message_text_macro_not_imported");
    return;
  }
  if (CKeySetControlUI* keyPanel = KeyPanelOf(page)) keyPanel->AddMacroName(name);
  page->LoadNameLists();
}

void CMainWnd::ExportMacro() {
  FollowMacroListOf(GetCurrentDevice());
  CMacroControlUI* panel = CurrentMacroPanel();
  if (panel == nullptr || panel->GetSelectedMacroIndex() < 0) return;
  CDuiString path;
  if (!ShowSaveFileDialog(kMacroFilterText, kMacroFilterPattern, m_hWnd, path) || path.IsEmpty()) return;
  if (!panel->ExportMacro(path)) {
    DebugLog(std::wstring(L"macro not exported: ") + path.GetData());
    // The user asked for the file: its failure is told at every try.
    ShowMessageBox(m_hWnd, L"", L"macro_export_failed_text", m_Dpi, 1, 0);
  }
}

// ---- Action list editing -------------------------------------------------------------------------

namespace {

template <class Edit>
void EditActions(CMacroControlUI* panel, Edit edit) {
  if (panel == nullptr) return;
  // The rows another page saved meanwhile are the ones edited.
  panel->FollowSelectedRows();
  edit(*panel);
}

}  // namespace

void CMainWnd::MoveMacroActionUp() {
  EditActions(CurrentMacroPanel(), [](CMacroControlUI& p) { p.MoveActionUp(); });
  SaveCurrentMacro();
}
void CMainWnd::MoveMacroActionDown() {
  EditActions(CurrentMacroPanel(), [](CMacroControlUI& p) { p.MoveActionDown(); });
  SaveCurrentMacro();
}
void CMainWnd::MoveMacroActionToTop() {
  EditActions(CurrentMacroPanel(), [](CMacroControlUI& p) { p.MoveActionToTop(); });
  SaveCurrentMacro();
}
void CMainWnd::MoveMacroActionToBottom() {
  EditActions(CurrentMacroPanel(), [](CMacroControlUI& p) { p.MoveActionToBottom(); });
  SaveCurrentMacro();
}
void CMainWnd::DeleteMacroAction() {
  EditActions(CurrentMacroPanel(), [](CMacroControlUI& p) { p.DeleteSelectedAction(); });
  SaveCurrentMacro();
}
void CMainWnd::ClearMacroActions() {
  EditActions(CurrentMacroPanel(), [](CMacroControlUI& p) { p.ClearActions(); });
  SaveCurrentMacro();
}
void CMainWnd::AddMacroMoveX(int left) {
  EditActions(CurrentMacroPanel(), [left](CMacroControlUI& p) { p.AddMouseMoveX(left != 0); });
}
void CMainWnd::AddMacroMoveY(int up) {
  EditActions(CurrentMacroPanel(), [up](CMacroControlUI& p) { p.AddMouseMoveY(up != 0); });
}
void CMainWnd::AddMacroLeftDown() {
  EditActions(CurrentMacroPanel(), [](CMacroControlUI& p) { p.AddLeftDownAction(); });
}
void CMainWnd::AddMacroLeftUp() {
  EditActions(CurrentMacroPanel(), [](CMacroControlUI& p) { p.AddLeftUpAction(); });
}
void CMainWnd::AddMacroRightDown() {
  EditActions(CurrentMacroPanel(), [](CMacroControlUI& p) { p.AddRightDownAction(); });
}
void CMainWnd::AddMacroRightUp() {
  EditActions(CurrentMacroPanel(), [](CMacroControlUI& p) { p.AddRightUpAction(); });
}
void CMainWnd::AddMacroMiddleDown() {
  EditActions(CurrentMacroPanel(), [](CMacroControlUI& p) { p.AddMiddleDownAction(); });
}
void CMainWnd::AddMacroMiddleUp() {
  EditActions(CurrentMacroPanel(), [](CMacroControlUI& p) { p.AddMiddleUpAction(); });
}
void CMainWnd::AddMacroForwardDown() {
  EditActions(CurrentMacroPanel(), [](CMacroControlUI& p) { p.AddForwardDownAction(); });
}
void CMainWnd::AddMacroForwardUp() {
  EditActions(CurrentMacroPanel(), [](CMacroControlUI& p) { p.AddForwardUpAction(); });
}
void CMainWnd::AddMacroBackDown() {
  EditActions(CurrentMacroPanel(), [](CMacroControlUI& p) { p.AddBackDownAction(); });
}
void CMainWnd::AddMacroBackUp() {
  EditActions(CurrentMacroPanel(), [](CMacroControlUI& p) { p.AddBackUpAction(); });
}

// ---- The macro action menu -----------------------------------------------------------------------

void CMainWnd::RunMacroMenuCommand(LPCWSTR item) {
  if (item == nullptr || CurrentMacroPanel() == nullptr) return;
  CMacroControlUI* panel = CurrentMacroPanel();
  struct Recording {
    LPCWSTR item;
    int delayMode;  // 0: measured, or fixed when the panel's fixed-delay option is on
    int hookMode;
  };
  static const Recording recordings[] = {
      {L"redio_previous_record_time", 0, 8},  {L"redio_previous_constant_time", MACRO_DELAY_CONSTANT, 8},
      {L"redio_previous_ignore_time", MACRO_DELAY_IGNORE, 8}, {L"redio_later_record_time", 0, 0x10},
      {L"redio_later_constant_time", MACRO_DELAY_CONSTANT, 0x10}, {L"redio_later_ignore_time", MACRO_DELAY_IGNORE, 0x10},
      {L"macro_action_edit", MACRO_DELAY_IGNORE, 0x20},
  };
  for (const Recording& r : recordings) {
    if (!SameName(item, r.item)) continue;
    int delayMode = r.delayMode;
    if (delayMode == 0) delayMode = panel->IsFixedDelayMode() ? MACRO_DELAY_CONSTANT : MACRO_DELAY_RECORD;
    StartMacroRecording(delayMode, r.hookMode);
    return;
  }
  using Insert = void (*)(CMainWnd&);
  struct Button {
    LPCWSTR prefix;
    Insert down;
    Insert up;
  };
  static const Button buttons[] = {
      {L"left", [](CMainWnd& w) { w.AddMacroLeftDown(); }, [](CMainWnd& w) { w.AddMacroLeftUp(); }},
      {L"middle", [](CMainWnd& w) { w.AddMacroMiddleDown(); }, [](CMainWnd& w) { w.AddMacroMiddleUp(); }},
      {L"right", [](CMainWnd& w) { w.AddMacroRightDown(); }, [](CMainWnd& w) { w.AddMacroRightUp(); }},
      {L"forward", [](CMainWnd& w) { w.AddMacroForwardDown(); }, [](CMainWnd& w) { w.AddMacroForwardUp(); }},
      {L"back", [](CMainWnd& w) { w.AddMacroBackDown(); }, [](CMainWnd& w) { w.AddMacroBackUp(); }},
  };
  for (const Button& b : buttons) {
    const std::wstring prefix = b.prefix;
    const bool down = SameName(item, (prefix + L"_down").c_str());
    const bool up = SameName(item, (prefix + L"_up").c_str());
    const bool click = SameName(item, (prefix + L"_click").c_str());
    if (!down && !up && !click) continue;
    if (down || click) b.down(*this);
    if (up || click) b.up(*this);
    SaveCurrentMacro();
    return;
  }
}
