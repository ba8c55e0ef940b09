#include "MoraventMousePadDevice.h"

#include <cwchar>
#include <string>

#include "DebugLog.h"
#include "DeviceKeyButtonUI.h"
#include "DeviceProfileUI.h"
#include "StringHelpers.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

constexpr DWORD kWhite = 0xFFFFFF;
constexpr wchar_t kLightPanelName[] = L"mousepad_device_key_light";

void ShowWhite(CDeviceKeyButtonUI* button) { button->SetLightColor(kWhite, 255, 1); }

std::wstring ResultText(int result) { return std::to_wstring(result); }

}  // namespace

CControlUI* CMoraventMousePadDevice::CreateControl() { return new CMoraventMousePadDevice(); }

CMoraventMousePadDevice::CMoraventMousePadDevice() {
  SetDeviceType(DeviceTypeMousePad, 0);
  ConfigureListener(ListenerSlot::First, DeviceTypeMousePad, &kMousePadListener);
  UseLightEngine(std::make_unique<PadLightEngine>(LightDeviceKind::MousePad), LightOutput::Buttons);
}

CMoraventMousePadDevice::~CMoraventMousePadDevice() { StopPageThreads(); }

LPCTSTR CMoraventMousePadDevice::GetClass() const { return L"MoraventMousePadDevice"; }

// ---- Page ----------------------------------------------------------------------------------------

void CMoraventMousePadDevice::InitPage() { BuildPage(); }

void CMoraventMousePadDevice::BuildPage() {
  m_profile.SetDefaultProfilePath(GetDefaultProfilePath());
  if (ClearWithoutLayout()) return;
  CControlUI* found = FindPageControl(kLightPanelName);
  auto* panel = found != nullptr ? static_cast<CContainerUI*>(found->GetInterface(DUI_CTR_CONTAINER)) : nullptr;
  if (panel == nullptr) {
    DebugLog(L"mouse pad page: the layout has no \"mousepad_device_key_light\"; no profile list or light panel");
    return;
  }
  for (int i = 0; i < panel->GetCount(); ++i) {
    CControlUI* child = panel->GetItemAt(i);
    if (child == nullptr || wcscmp(child->GetClass(), L"DeviceKeyButton") != 0) continue;
    auto* button = static_cast<CDeviceKeyButtonUI*>(child);
    CDuiString prefix;
    int n = -1;
    if (SplitIndexedName(button->GetName(), prefix, n) && n >= 0) {
      const auto at = static_cast<size_t>(n);
      if (prefix.CompareNoCase(L"key_") == 0 && at < m_keyButtons.size()) {
        m_keyButtons[at] = button;
      } else if (prefix.CompareNoCase(L"light_") == 0 && at < m_lightButtons.size()) {
        m_lightButtons[at] = button;
        ShowWhite(button);
      }
    }
    prefix.Empty();
    n = -1;
    if (SplitIndexedName(button->GetUserData(), prefix, n) && n >= 0 && prefix.CompareNoCase(L"light_") == 0 &&
        static_cast<size_t>(n) < m_lightButtons.size()) {
      m_lightButtons[static_cast<size_t>(n)] = button;
      ShowWhite(button);
    }
  }
  if (m_selectPanel == nullptr) m_selectPanel = panel;

  if (auto* profiles = dynamic_cast<CDeviceProfileUI*>(FindPageControl(L"DeviceProfileItem"))) {
    m_profileControl = profiles;
    profiles->SetDeviceType(DeviceTypeMousePad);
    profiles->SetProfilePaths(GetDeviceDataFolder(), GetDefaultProfilePath());
    profiles->LoadProfileList();
    profiles->SelectOperationTab(1);
    SetProfileName(profiles->GetCurrentProfileUUID());
  }
  SetUpLightPanel();
}

void CMoraventMousePadDevice::LoadNameLists() { ReadNameListFiles(L"ovrin_macro.config"); }

void CMoraventMousePadDevice::RefreshControls() {
  LoadNameLists();
  ShowLightSettings();
}

// ---- Connect and sync ----------------------------------------------------------------------------

bool CMoraventMousePadDevice::ConnectSequence() {
  CHidCommandChannel& channel = m_commandChannel;
  if (!channel.IsOpen()) return false;
  channel.BeginSession();
  const HidCommandResult result = ReadDeviceInfo();
  channel.EndSession();
  if (result != HID_CMD_OK) DebugLog(L"mouse pad connect: no device information (" + ResultText(result) + L")");
  return result == HID_CMD_OK;
}

void CMoraventMousePadDevice::OnDeviceConnected() {
  ConnectSequence();
  ReloadProfile();
  RefreshControls();
  StartLightThread();
}

int CMoraventMousePadDevice::ReadProfileSettings() {
  m_commandChannel.SetSyncLighting(false);
  if (!m_commandChannel.IsOpen()) return m_settingsBlock.Profile();
  const HidCommandResult result = m_settingsBlock.Read(m_commandChannel, m_defaultLightValues);
  if (result != HID_CMD_OK) {
    // The block the page had stays: a failed read must not become what the next upload writes.
    DebugLog(L"mouse pad settings not read (" + ResultText(result) + L"); the page keeps its block");
  } else {
    MirrorLightState();
  }
  return m_settingsBlock.Profile();
}

void CMoraventMousePadDevice::OnSyncRequest() {
  const int profile = ReadProfileSettings();
  if (HWND main = GetMainWindow()) SendMessageW(main, WM_DEVICE_PROFILE_INDEX, static_cast<WPARAM>(profile), 0);
}

int CMoraventMousePadDevice::UploadProfileBlock(int profile, DWORD, DWORD, DWORD, DWORD) {
  const HidCommandResult result = m_settingsBlock.Write(m_commandChannel, profile, m_defaultLightValues);
  if (result != HID_CMD_OK) DebugLog(L"mouse pad settings block not written (" + ResultText(result) + L")");
  return result;
}

ScreenWrite CMoraventMousePadDevice::PlanScreenWrite(unsigned, const ScreenWrite*) {
  ScreenWrite write;
  const std::array<BYTE, MousePadSettingsBlock::kSize> bytes = m_settingsBlock.ToDevice(m_defaultLightValues);
  write.Add(L"settings block", {bytes.begin(), bytes.end()},
            m_settingsBlock.Upload(m_commandChannel, 0, m_defaultLightValues, false));
  return write;
}

// The pad's block tells the phone lying on it; on the cable the base's poll reads it without a link query.
CMoraventUSBDevice::PowerReading CMoraventMousePadDevice::ReadPowerReading() { return ReadDevicePowerStatus(); }

// ---- Profile -------------------------------------------------------------------------------------

void CMoraventMousePadDevice::SetProfilePaths() { PointProfileAt(m_profile, L"mouse pad"); }

int CMoraventMousePadDevice::ReloadProfile() {
  SetProfilePaths();
  m_profile.LoadProfile(m_profile.GetProfilePath());
  TakeProfileRecords();
  return 1;
}

void CMoraventMousePadDevice::TakeProfileRecords() { ApplyLightSettings(); }

int CMoraventMousePadDevice::ApplyLightSettings() {
  const LightParams params = m_profile.GetLightInfo();
  const bool modeChanged = !m_lightApplied || params.LightMode != LockedLightParams().LightMode;
  m_lightApplied = true;
  StoreLightParams(params);
  m_settingsBlock.SetLight(LockedLightParams());
  MirrorLightState();
  // The running light and the fade follow one marker; a new mode starts it afresh at LED 0.
  if (modeChanged) GetLightEngine().StartRunningMarker();
  std::vector<LightListRecord> perKey = m_profile.GetLightList();
  m_profile.LoadConfig(m_profile.GetConfigPath());
  TakeLightLists(std::move(perKey), m_profile.GetLightEffectList());
  return 1;
}

void CMoraventMousePadDevice::LoadDefaultProfile() {
  m_profile.LoadProfile(GetDefaultProfilePath());
  ApplyLightSettings();
  SaveProfile();
  RefreshControls();
}

CMoraventUSBDevice::CDuiString CMoraventMousePadDevice::GetProfileName() { return m_profile.GetProfilePath(); }

void CMoraventMousePadDevice::SaveProfile() { SaveProfileData(m_profile, L"mouse pad"); }

void CMoraventMousePadDevice::SetProfileIndex(int index) {
  CMoraventUSBDevice::SetProfileIndex(index);
  m_profile.SetDeviceIndex(0);
}

void CMoraventMousePadDevice::SetLightParams(DWORD w0, DWORD w1, DWORD w2, DWORD w3) {
  CMoraventUSBDevice::SetLightParams(w0, w1, w2, w3);
  m_profile.SetLightInfo(LockedLightParams());
}

LightParams CMoraventMousePadDevice::GetLightParams() { return LockedLightParams(); }

// ---- Lights --------------------------------------------------------------------------------------

void CMoraventMousePadDevice::MirrorLightState() {
  PublishLightState(m_settingsBlock.LightMode(), m_settingsBlock.Speed());
}
