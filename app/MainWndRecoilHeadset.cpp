// CMainWnd: the actions of the recoil editor on a mouse page and of the headset page's audio and voice
// panels. Each is thin: the current page, its type, then one call of the page or its recoil panel, which
// does the work. The file dialogs of the import and export actions are here as well.
#include <commdlg.h>

#include <string>
#include <vector>

#include "DebugLog.h"
#include "MainWnd.h"
#include "MoraventHS7241Device.h"
#include "MoraventMouseDevice.h"
#include "MsgWnd.h"
#include "ShootControlUI.h"

using namespace DuiLib;

namespace {

constexpr LPCWSTR kShootFilterText = L"Shoot Files(*.shoot)";
constexpr LPCWSTR kShootFilterPattern = L"*.shoot;";
constexpr DWORD kFileNameChars = 26261;

// The filter as the common dialog takes it: text, pattern, each ended by a zero, then one more zero.
std::wstring DialogFilter(LPCWSTR text, LPCWSTR pattern) {
  std::wstring filter = text != nullptr ? text : L"";
  filter.push_back(L'\0');
  filter += pattern != nullptr ? pattern : L"";
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  return filter;
}

// The extension of the filter's pattern ("*.json;" gives "json"), appended to a name typed without one;
// empty for a pattern of any extension.
std::wstring DefaultExtension(LPCWSTR pattern) {
  std::wstring p = pattern != nullptr ? pattern : L"";
  if (p.rfind(L"*.", 0) != 0) return L"";
  p = p.substr(2, p.find(L';') == std::wstring::npos ? std::wstring::npos : p.find(L';') - 2);
  return p.find_first_of(L"*?.") == std::wstring::npos ? p : L"";
}

bool RunFileDialog(bool save, LPCWSTR text, LPCWSTR pattern, HWND owner, CDuiString& path) {
  const std::wstring extension = DefaultExtension(pattern);
  const std::wstring filter = DialogFilter(text, pattern);
  std::vector<wchar_t> file(kFileNameChars + 1, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = kFileNameChars;
  ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST | OFN_READONLY);
  const BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!chosen) return false;
  file[kFileNameChars] = L'\0';
  path = file.data();
  return true;
}

}  // namespace

bool CMainWnd::ShowOpenFileDialog(LPCWSTR filterText, LPCWSTR filterPattern, HWND owner, CDuiString& path) {
  return RunFileDialog(false, filterText, filterPattern, owner, path);
}

bool CMainWnd::ShowSaveFileDialog(LPCWSTR filterText, LPCWSTR filterPattern, HWND owner, CDuiString& path) {
  return RunFileDialog(true, filterText, filterPattern, owner, path);
}

int CMainWnd::AddInterfaceRow(const HidInterfaceRecord& row) {
  m_HidInterfaces.push_back(row);
  return static_cast<int>(m_HidInterfaces.size()) - 1;
}

// ---- Recoil (a mouse page's recoil editor) -----------------------------------------------------------

namespace {

CShootControlUI* RecoilPanelOf(CMoraventUSBDevice* page, CPaintManagerUI& manager) {
  if (page == nullptr || page->GetDeviceType() != DeviceTypeMouse) return nullptr;
  auto* panel = dynamic_cast<CShootControlUI*>(manager.FindSubControlByName(page, L"ShootControlItem"));
  if (panel == nullptr) DebugLog(L"the mouse page has no recoil editor");
  return panel;
}

CMoraventHS7241Device* HeadsetOf(CMoraventUSBDevice* page) {
  if (page == nullptr || page->GetDeviceType() != DeviceTypeHeadset) return nullptr;
  return dynamic_cast<CMoraventHS7241Device*>(page);
}

}  // namespace

void CMainWnd::OnGunSelect(int gun) {
  if (CShootControlUI* panel = RecoilPanelOf(GetCurrentDevice(), m_pm)) {
    panel->SelectGun(gun);
    panel->ShowCurrentBullet();
  }
}

void CMainWnd::OnBulletSelect(int bullet) {
  if (CShootControlUI* panel = RecoilPanelOf(GetCurrentDevice(), m_pm)) panel->SelectBullet(bullet);
}

void CMainWnd::StepBullet(int next) {
  CShootControlUI* panel = RecoilPanelOf(GetCurrentDevice(), m_pm);
  if (panel == nullptr) return;
  if (next != 0)
    panel->SelectNextBullet();
  else
    panel->SelectPrevBullet();
}

void CMainWnd::SaveBulletEdit() {
  if (CShootControlUI* panel = RecoilPanelOf(GetCurrentDevice(), m_pm))
    if (!panel->SaveCurrentBullet()) DebugLog(L"the bullet was not written into its gun's file");
}

void CMainWnd::OnBulletXCheck() {
  if (CShootControlUI* panel = RecoilPanelOf(GetCurrentDevice(), m_pm)) panel->UpdateXDirectionText();
}

void CMainWnd::OnBulletYCheck() {
  if (CShootControlUI* panel = RecoilPanelOf(GetCurrentDevice(), m_pm)) panel->UpdateYDirectionText();
}

void CMainWnd::UploadShootData() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (page == nullptr || page->GetDeviceType() != DeviceTypeMouse) return;
  // The recoil data go to the device from its page's exchange thread.
  page->WriteChange(CMoraventUSBDevice::ShareShootData);
  ShareShootData(page);
}

void CMainWnd::ResetShootGun() {
  if (CShootControlUI* panel = RecoilPanelOf(GetCurrentDevice(), m_pm))
    if (!panel->ResetCurrentGun()) DebugLog(L"the gun's file was not reset");
}

void CMainWnd::ImportShootData() {
  CShootControlUI* panel = RecoilPanelOf(GetCurrentDevice(), m_pm);
  if (panel == nullptr) return;
  CDuiString path;
  if (!ShowOpenFileDialog(kShootFilterText, kShootFilterPattern, m_hWnd, path) || path.IsEmpty()) return;
  if (!panel->ImportShootData(path)) DebugLog(std::wstring(L"recoil file not imported: ") + path.GetData());
}

void CMainWnd::ExportShootData() {
  CShootControlUI* panel = RecoilPanelOf(GetCurrentDevice(), m_pm);
  if (panel == nullptr) return;
  CDuiString path;
  if (!ShowSaveFileDialog(kShootFilterText, kShootFilterPattern, m_hWnd, path) || path.IsEmpty()) return;
  if (!panel->ExportShootData(path)) {
    DebugLog(std::wstring(L"recoil file not exported: ") + path.GetData());
    // The user asked for the file: its failure is told at every try.
    ShowMessageBox(m_hWnd, L"", L"shoot_export_failed_text", m_Dpi, 1, 0);
  }
}

// ---- Headset -------------------------------------------------------------------------------------------

void CMainWnd::ToggleMagicVoice() {
  if (CMoraventHS7241Device* headset = HeadsetOf(GetCurrentDevice())) headset->ToggleMagicVoice();
}

void CMainWnd::OnMagicVoiceSelect(int voice) {
  if (CMoraventHS7241Device* headset = HeadsetOf(GetCurrentDevice())) headset->SelectMagicVoice(voice);
}

void CMainWnd::ToggleMicInMute() {
  if (CMoraventHS7241Device* headset = HeadsetOf(GetCurrentDevice())) headset->ToggleMicInMute();
}

void CMainWnd::OnMicInVolume() {
  if (CMoraventHS7241Device* headset = HeadsetOf(GetCurrentDevice())) headset->SetMicInVolume();
}

void CMainWnd::ToggleMicMonitorMute() {
  if (CMoraventHS7241Device* headset = HeadsetOf(GetCurrentDevice())) headset->ToggleMicMonitorMute();
}

void CMainWnd::OnMicMonitorVolume() {
  if (CMoraventHS7241Device* headset = HeadsetOf(GetCurrentDevice())) headset->SetMicMonitorVolume();
}

void CMainWnd::OnEqBandChanged(int band) {
  if (CMoraventHS7241Device* headset = HeadsetOf(GetCurrentDevice())) headset->SetEqBand(band);
}

void CMainWnd::OnEqPresetSelect(int preset) {
  if (CMoraventHS7241Device* headset = HeadsetOf(GetCurrentDevice())) headset->SelectEqPreset(preset);
}

void CMainWnd::OnCustomEqSelect() {
  if (CMoraventHS7241Device* headset = HeadsetOf(GetCurrentDevice())) headset->ApplyCustomEq();
}

void CMainWnd::SaveCustomEq() {
  CMoraventHS7241Device* headset = HeadsetOf(GetCurrentDevice());
  if (headset == nullptr) return;
  // Only a name that exists already is told; a full list or no selection says nothing.
  if (headset->SaveCustomEq() == 0) ShowMessageBox(nullptr, L"", L"message_text_5", m_Dpi, 1, 0);
}

void CMainWnd::DeleteCustomEq() {
  if (CMoraventHS7241Device* headset = HeadsetOf(GetCurrentDevice())) headset->DeleteCustomEq();
}
