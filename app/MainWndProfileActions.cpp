// CMainWnd: the profile actions on the current page (restore defaults, new, delete, copy, rename, import,
// export, apply and reset a profile), the profile menu and the operation tabs. The profile control does the
// file work; these actions ask the user first, choose the files, and make the page and the device follow.
#include <json/json.h>
#include <shlwapi.h>

#include <algorithm>
#include <optional>
#include <string>

#include "AppGlobals.h"
#include "DebugLog.h"
#include "DeviceProfileUI.h"
#include "JsonFile.h"
#include "KeySetControlUI.h"
#include "MainWnd.h"
#include "MoraventUSBDevice.h"
#include "MsgWnd.h"
#include "ProfileImport.h"

using namespace DuiLib;

namespace {

constexpr LPCWSTR kProfileFilterText = L"Profile Files(*.json)";
constexpr LPCWSTR kProfileFilterPattern = L"*.json;";
constexpr LPCWSTR kNumberToken = L"%d";

CDeviceProfileUI* ProfileControlOf(CMoraventUSBDevice* page, CPaintManagerUI& manager) {
  if (page == nullptr) return nullptr;
  return dynamic_cast<CDeviceProfileUI*>(manager.FindSubControlByName(page, L"DeviceProfileItem"));
}

bool IsKeyPage(const CMoraventUSBDevice* page) {
  return page != nullptr && (page->GetDeviceType() == DeviceTypeKeyboard || page->GetDeviceType() == DeviceTypeMouse);
}

// The message that tells the user what to do about a refused import.
LPCWSTR ImportRefusalKey(ProfileImportRefusal reason) {
  switch (reason) {
    case ProfileImportRefusal::NoLeftButton: return L"message_text_import_no_left_click";
    case ProfileImportRefusal::NotAProfile: return L"message_text_import_not_profile";
    default: return L"message_text_import_refused";
  }
}

// A language text with its number token replaced: the text is shown as text, never used as a format.
std::wstring WithNumber(std::wstring text, long number) {
  const std::wstring digits = std::to_wstring(number);
  const size_t at = text.find(kNumberToken);
  if (at != std::wstring::npos)
    text.replace(at, std::wcslen(kNumberToken), digits);
  else
    text += L" " + digits;
  return text;
}

// The user asked for the file: its failure is told at every try, whatever failed before. What the bound
// of a profile file kept back is told by the caller, with the bound.
void TellOfProfileFileResult(HWND owner, int dpi, CDeviceProfileUI::FileResult result, LPCWSTR failureKey) {
  using enum CDeviceProfileUI::FileResult;
  if (result == NotWritten) ShowMessageBox(owner, L"", failureKey, dpi, 1, 0);
  if (result == SourceUnreadable) ShowMessageBox(owner, L"", L"message_text_profile_unreadable", dpi, 1, 0);
  if (result == SourceGone) ShowMessageBox(owner, L"", L"message_text_profile_file_gone", dpi, 1, 0);
}

void UploadSettingsBlock(CMoraventUSBDevice* page) { page->WriteChange(CMoraventUSBDevice::ShareBlock); }

}  // namespace

CDuiString CMainWnd::ResolveLanguageText(LPCTSTR key) {
  CControlUI* probe = m_pm.FindControl(L"str_test");
  if (probe == nullptr || key == nullptr) return CDuiString(key != nullptr ? key : L"");
  probe->SetText(key);
  return probe->GetText();
}

bool CMainWnd::ReportMacroOutcome(int outcome) {
  if (outcome == 0) return true;
  if (outcome < 0) {
    DebugLog(L"the macros were not written to the device");
    // A device that did not take them is told of once by its page, and takes the macros when it answers.
    CMoraventUSBDevice* page = GetCurrentDevice();
    if (page != nullptr && (page->GetCommandChannel().IsSilent() || page->IsBehindScreen())) return false;
    ShowMessageBox(m_hWnd, L"", L"message_text_7", m_Dpi, 1, 0);
    return false;
  }
  DebugLog(L"the macros exceed the device's macro space by " + std::to_wstring(outcome));
  const std::wstring text = WithNumber(ResolveLanguageText(L"message_text_16").GetData(), outcome);
  ShowMessageBox(m_hWnd, L"", text.c_str(), m_Dpi, 0, 0);
  return false;
}

void CMainWnd::RestoreDeviceDefaults() {
  if (ShowMessageBox(m_hWnd, L"", L"message_text_22", m_Dpi, 1, 1) != 1) return;
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (page == nullptr) return;
  page->LoadDefaultProfile();
  // Another page on this profile: its device gets the defaults too.
  ShareProfileChange(page, true);
  page->WriteChange(CMoraventUSBDevice::ShareKeys | CMoraventUSBDevice::ShareBlock);
  ReportKeyTableOutcome(page);
}

void CMainWnd::NewProfile() {
  if (ShowMessageBox(m_hWnd, L"", L"message_text_27", m_Dpi, 1, 1) != 1) return;
  if (CDeviceProfileUI* profiles = ProfileControlOf(GetCurrentDevice(), m_pm))
    TellOfProfileFileResult(m_hWnd, m_Dpi, profiles->NewProfile(), L"message_text_profile_not_added");
}

void CMainWnd::DeleteProfile() {
  // A question the window cannot act on is not asked.
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (ProfileControlOf(page, m_pm) == nullptr) {
    DebugLog(L"profile delete: no device page on screen");
    return;
  }
  if (ShowMessageBox(m_hWnd, L"", L"message_text_29", m_Dpi, 1, 1) != 1) return;
  // The page asked, whatever left while the question was open: the delete is done on the files as it shows
  // them, and its device, when it is away, takes the list's profile at its next connect.
  CDeviceProfileUI* profiles = ProfileControlOf(page, m_pm);
  if (profiles == nullptr) return;
  profiles->DeleteProfile();
  // Without its device the page takes no pick of its combo: it follows the list now, so that nothing of it
  // names the deleted profile.
  if (GetCurrentDevice() != page) page->TakeStoredProfile();
}

void CMainWnd::CopyProfile() {
  if (ShowMessageBox(m_hWnd, L"", L"message_text_26", m_Dpi, 1, 1) != 1) return;
  CDeviceProfileUI* profiles = ProfileControlOf(GetCurrentDevice(), m_pm);
  if (profiles == nullptr) return;
  const CDeviceProfileUI::FileResult result = profiles->CopyProfile();
  if (result == CDeviceProfileUI::FileResult::TooLarge) TellOfProfileBound(L"message_text_profile_too_large");
  TellOfProfileFileResult(m_hWnd, m_Dpi, result, L"message_text_profile_not_added");
}

void CMainWnd::RenameProfile() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  CDeviceProfileUI* profiles = ProfileControlOf(page, m_pm);
  if (profiles == nullptr) return;
  const CDuiString name = profiles->GetNameEditText();
  if (name.IsEmpty()) return;
  const int result = profiles->RenameProfile(name);
  if (result == 0) ShowMessageBox(nullptr, L"", L"message_text_5", m_Dpi, 1, 0);
  else if (result == 2) ShowMessageBox(nullptr, L"", L"message_text_25", m_Dpi, 1, 0);
  else if (result == CDeviceProfileUI::kRenameTooLarge) TellOfProfileBound(L"message_text_profile_too_large");
  else if (result == CDeviceProfileUI::kRenameNotWritten) ShowMessageBox(m_hWnd, L"", L"message_text_save_failed", m_Dpi, 1, 0);
  else if (result == CDeviceProfileUI::kRenamedFileUnread) {
    // The file was gone or damaged: the page's profile is the user's, written under the new name (a save
    // that fails is told as every failed save is). A page still on another profile (a pick not applied
    // yet) holds nothing of this one, which is made from the template when it is applied.
    const CDuiString path = profiles->GetSelectedProfilePath();
    if (!path.IsEmpty() && page->GetProfileName().CompareNoCase(path) == 0)
      page->SaveProfile();
    else
      DebugLog(std::wstring(L"profile renamed, its file gone and no page holding it: ") + path.GetData());
  }
}

void CMainWnd::ImportProfile() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  CDeviceProfileUI* profiles = ProfileControlOf(page, m_pm);
  if (profiles == nullptr || profiles->GetCurSel() < 0) return;
  CDuiString path;
  if (!ShowOpenFileDialog(kProfileFilterText, kProfileFilterPattern, m_hWnd, path) || path.IsEmpty()) return;
  // The file is read with the bound of any file the program reads: what counts is the profile it makes,
  // which the profile list measures as it writes it (a stored profile is read with the bound of the
  // user's files, and the import drops what the device's profile does not hold).
  bool tooLarge = false;
  Json::Value imported = CJsonFile::ReadJsonFile(path, CJsonFile::kMaxFileSize, &tooLarge);
  if (tooLarge) {
    DebugLog(std::wstring(L"profile not imported: ") + path.GetData() + L": larger than any file the program reads");
    TellOfProfileBound(L"message_text_import_too_large");
    return;
  }
  ProfileImportProblem problem;
  // Nothing of the file reaches a profile, or later the device, unless it is a profile of this device's
  // shape with its values in range.
  // A mouse profile without a left click, like one of another device, would leave the user without it.
  const bool mouse = page->GetDeviceType() == DeviceTypeMouse;
  if (!FitImportedProfile(imported, CJsonFile::ReadJsonFile(profiles->GetTemplatePath()), &problem, mouse,
                          CKeySetControlUI::FunctionOffer(page->GetDeviceType()))) {
    DebugLog(std::wstring(L"profile not imported: ") + path.GetData() + L": " +
             std::wstring(problem.detail.begin(), problem.detail.end()));
    ShowMessageBox(m_hWnd, L"", ImportRefusalKey(problem.reason), m_Dpi, 1, 0);
    return;
  }
  const CDeviceProfileUI::FileResult result = profiles->ImportProfileDocument(path, std::move(imported));
  if (result == CDeviceProfileUI::FileResult::TooLarge) {
    DebugLog(std::wstring(L"profile not imported: ") + path.GetData() + L": its profile would be larger than " +
             std::to_wstring(CJsonFile::kMaxUserFileSize) + L" bytes");
    TellOfProfileBound(L"message_text_import_too_large");
  }
  TellOfProfileFileResult(m_hWnd, m_Dpi, result, L"message_text_profile_not_added");
}

void CMainWnd::TellOfProfileBound(LPCWSTR key) {
  constexpr long kMegabyte = 1024L * 1024;
  const std::wstring text = WithNumber(ResolveLanguageText(key).GetData(), CJsonFile::kMaxUserFileSize / kMegabyte);
  ShowMessageBox(m_hWnd, L"", text.c_str(), m_Dpi, 0, 0);
}

void CMainWnd::ExportProfile() {
  CDeviceProfileUI* profiles = ProfileControlOf(GetCurrentDevice(), m_pm);
  if (profiles == nullptr || profiles->GetCurSel() < 0) return;
  CDuiString path;
  if (!ShowSaveFileDialog(kProfileFilterText, kProfileFilterPattern, m_hWnd, path) || path.IsEmpty()) return;
  TellOfProfileFileResult(m_hWnd, m_Dpi, profiles->ExportProfile(path), L"message_text_export_failed");
}

void CMainWnd::ApplySelectedProfile() {
  CMoraventUSBDevice* page = m_ProfileApplyArmed ? m_ProfileApplyPage : GetCurrentDevice();
  m_ProfileApplyArmed = false;
  m_ProfileApplyPage = nullptr;
  const std::vector<CMoraventUSBDevice*> pages = AllPages();
  if (std::find(pages.begin(), pages.end(), page) == pages.end()) {
    DebugLog(L"profile apply: the page of the pick is gone");
    return;
  }
  ApplySelectedProfileTo(page);
}

void CMainWnd::ApplySelectedProfileTo(CMoraventUSBDevice* page) {
  CDeviceProfileUI* profiles = ProfileControlOf(page, m_pm);
  if (profiles == nullptr) return;
  profiles->SelectProfile(profiles->GetCurSel(), false);
  page->SetProfileName(profiles->GetCurrentProfileUUID());
  page->ReloadProfile();
  page->OnMacroListChanged();
  page->RefreshControls();
  // The device's exchange thread writes it: macros that do not fit the space it reports are told by how
  // much once it is back (the settings block is written, the device stays behind the screen), and a key
  // table whose macros do not fit is not sent.
  page->WriteChange(CMoraventUSBDevice::ShareBlock | CMoraventUSBDevice::ShareKeys);
  ReportKeyTableOutcome(page);
}

void CMainWnd::DeleteColorOptionFile() {
  const CDuiString path = GetUserDataDir() + L"color_option_info" + L".config";
  if (!PathFileExistsW(path)) return;
  if (!DeleteFileW(path)) DebugLog(std::wstring(L"the colour option file could not be deleted: ") + path.GetData());
}

void CMainWnd::ResetProfile() {
  // Nothing is deleted before the user said yes.
  if (ShowMessageBox(m_hWnd, L"", L"message_text_22", m_Dpi, 1, 1) != 1) return;
  DeleteColorOptionFile();
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (CDeviceProfileUI* profiles = ProfileControlOf(page, m_pm)) {
    profiles->ResetProfile();
    page->ReloadProfile();
    page->RefreshControls();
    // Another page on this profile: its device is reset too.
    ShareProfileChange(page, true);
    UploadSettingsBlock(page);
    ResetAudioFile();
    if (IsKeyPage(page)) {
      CKeySetControlUI* panel = page->GetKeySetControl();
      const bool keyboard = page->GetDeviceType() == DeviceTypeKeyboard;
      if (keyboard && panel != nullptr) panel->ShowKeySetLayout(false);
      // Macros without room leave the key table and the editor's changed state as they are.
      if (!ReportMacroOutcome(page->KnownMacroExcess(page->GetMacroRefs()))) return;
      page->WriteChange(CMoraventUSBDevice::ShareKeys | (keyboard ? CMoraventUSBDevice::ShareColors : 0u));
      ReportKeyTableOutcome(page);
      if (!keyboard && panel != nullptr) {
        panel->ShowKeySetLayout(false);
        panel->ResetFunctionPages();
      }
      page->ClearKeyButtonStates();
    }
  }
  EnableDeviceControls(false, true);
}

void CMainWnd::SelectOperationTab(int tab) {
  // Every tab, the page's own ones too, moves the window's tabs: they never keep a panel that is gone.
  ShowOperationTab(tab);
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (page == nullptr) return;
  page->ShowFunctionMode(tab);
  if (CDeviceProfileUI* profiles = ProfileControlOf(page, m_pm)) profiles->SelectOperationTab(tab);
}

void CMainWnd::ToggleProfileMenu() {
  if (CDeviceProfileUI* profiles = ProfileControlOf(GetCurrentDevice(), m_pm))
    profiles->ShowProfileMenu(!profiles->IsProfileMenuVisible());
}
