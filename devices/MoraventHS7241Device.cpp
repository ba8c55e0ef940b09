// The headset page: construction, page build, profile, light state and frames, the settings block and
// the power poll. The audio start-up is in HeadsetAudioState.cpp, the user's audio operations in
// HeadsetAudioSettings.cpp.
#include "MoraventHS7241Device.h"


#include <algorithm>
#include <cwchar>
#include <string>

#include "DebugLog.h"
#include "DeviceKeyButtonUI.h"
#include "DeviceProfileUI.h"
#include "MagicControlUI.h"
#include "MpDevicePowerUI.h"
#include "StringHelpers.h"
#include "Voice7241ControlUI.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

constexpr DWORD kWhite = 0xFFFFFF;
constexpr int kHeadsetInterfaceType = DeviceTypeHeadset;

std::wstring ResultText(HidCommandResult result) { return std::to_wstring(static_cast<int>(result)); }

}  // namespace

CMoraventHS7241Device::CMoraventHS7241Device() : m_bandList(CHs7241Profiledata::kBandCount, 0) {
  SetDeviceType(DeviceTypeHeadset, 0);
  ConfigureListener(ListenerSlot::First, kHeadsetInterfaceType, &kHeadsetListener);
  auto engine = std::make_unique<PadLightEngine>(LightDeviceKind::Headset);
  m_padLightEngine = engine.get();
  UseLightEngine(std::move(engine), LightOutput::HeadsetReports);
}

CMoraventHS7241Device::~CMoraventHS7241Device() {
  StopPageThreads();
  if (m_audioNotification != nullptr) UnregisterDeviceNotification(m_audioNotification);
  m_voicePanel = nullptr;
  m_magicPanel = nullptr;
}

CControlUI* CMoraventHS7241Device::CreateControl() { return new CMoraventHS7241Device(); }

LPCTSTR CMoraventHS7241Device::GetClass() const { return L"MoraventHS7241Device"; }

// ---- Page build -----------------------------------------------------------------------------------

void CMoraventHS7241Device::InitPage() {
  BuildPage();
  InitAudio();
}

void CMoraventHS7241Device::BuildPage() {
  m_profile.SetDefaultProfilePath(GetDefaultProfilePath());
  if (ClearWithoutLayout()) return;

  // Without the light container the page has no light buttons; its panels are found all the same.
  CControlUI* lights = FindPageControl(L"hs7241_device_key_light");
  auto* container = lights ? static_cast<CContainerUI*>(lights->GetInterface(DUI_CTR_CONTAINER)) : nullptr;
  if (container == nullptr) DebugLog(L"headset page: no \"hs7241_device_key_light\" in the layout");
  for (int i = 0; container != nullptr && i < container->GetCount(); ++i) {
    CControlUI* child = container->GetItemAt(i);
    if (child == nullptr || wcscmp(child->GetClass(), L"DeviceKeyButton") != 0) continue;
    auto* button = dynamic_cast<CDeviceKeyButtonUI*>(child);
    CDuiString prefix;
    int n = -1;
    if (button == nullptr || !SplitIndexedName(button->GetName(), prefix, n) || n < 0) continue;
    const auto at = static_cast<size_t>(n);
    if (prefix.CompareNoCase(L"key_") == 0) {
      if (at < m_keyButtons.size()) m_keyButtons[at] = button;
    } else if (prefix.CompareNoCase(L"light_") == 0 && at < m_lightButtons.size()) {
      m_lightButtons[at] = button;
      button->SetLightColor(kWhite, 255, 1);
    }
  }
  if (m_selectPanel == nullptr) m_selectPanel = container;

  if (auto* profiles = dynamic_cast<CDeviceProfileUI*>(FindPageControl(L"DeviceProfileItem"))) {
    m_profileControl = profiles;
    profiles->SetDeviceType(DeviceTypeHeadset);
    profiles->SetProfilePaths(GetDeviceDataFolder(), GetDefaultProfilePath());
    profiles->LoadProfileList();
    profiles->SelectOperationTab(1);
    SetProfileName(profiles->GetCurrentProfileUUID());
  }
  SetUpLightPanel();
  if (auto* magic = dynamic_cast<CMagicControlUI*>(FindPageControl(L"MagicControlItem"))) {
    m_magicPanel = magic;
    magic->SetDeviceType(DeviceTypeHeadset);
  }
  if (auto* voice = dynamic_cast<CVoice7241ControlUI*>(FindPageControl(L"Voice7241ControlItem"))) {
    m_voicePanel = voice;
    voice->SetDeviceType(DeviceTypeHeadset);
  }
}

// ---- Profile --------------------------------------------------------------------------------------

void CMoraventHS7241Device::SetProfilePaths() { PointProfileAt(m_profile, L"headset"); }

CMoraventUSBDevice::CDuiString CMoraventHS7241Device::GetProfileName() { return m_profile.GetProfilePath(); }

void CMoraventHS7241Device::SaveProfile() { SaveProfileData(m_profile, L"headset"); }

void CMoraventHS7241Device::SetProfileIndex(int index) {
  CMoraventUSBDevice::SetProfileIndex(index);
  m_profile.SetDeviceIndex(0);
}

void CMoraventHS7241Device::SetLightParams(DWORD w0, DWORD w1, DWORD w2, DWORD w3) {
  CMoraventUSBDevice::SetLightParams(w0, w1, w2, w3);
  m_profile.SetLightInfo(LockedLightParams());
}

LightParams CMoraventHS7241Device::GetLightParams() { return LockedLightParams(); }

int CMoraventHS7241Device::SelectedCustomEqIndex() const {
  const int index = m_systemSetStages.CustomEqSeletIndex;
  return index >= 0 && index < static_cast<int>(m_customEqNames.size()) && index < CHs7241Profiledata::kMaxCustomEqs
             ? index
             : -1;
}

int CMoraventHS7241Device::ReloadProfile() {
  SetProfilePaths();
  m_profile.LoadProfile(m_profile.GetProfilePath());
  TakeProfileRecords();
  return 1;
}

void CMoraventHS7241Device::TakeProfileRecords() {
  ApplyLightSettings();
  m_systemSetStages = m_profile.GetSystemSetStages();
  m_customEqNames = m_profile.GetCustomEQNameInfo();
  if (m_systemSetStages.EqType == CHs7241Profiledata::kCustomEqType) {
    // An index that names no custom equaliser of the profile leaves the bands flat.
    const int index = SelectedCustomEqIndex();
    if (index < 0) DebugLog(L"headset profile: custom equaliser " + std::to_wstring(m_systemSetStages.CustomEqSeletIndex) +
                            L" does not exist");
    m_bandList = index >= 0 ? m_profile.GetCustomEQHzValueInfo(index) : std::vector<int>();
  } else {
    m_bandList = m_profile.GetEQHzValueInfo(m_systemSetStages.EqType);
  }
  m_bandList.resize(CHs7241Profiledata::kBandCount, 0);
}

void CMoraventHS7241Device::LoadDefaultProfile() {
  m_profile.LoadProfile(GetDefaultProfilePath());
  ApplyLightSettings();
  SaveProfile();
  RefreshControls();
}

void CMoraventHS7241Device::LoadNameLists() {
  // A missing macro list leaves no macro names.
  m_macroNames.clear();
  ReadNameListFiles(L"ovrin_macro.config");
}

void CMoraventHS7241Device::ShowBands() {
  if (m_voicePanel == nullptr) return;
  for (int i = 0; i < CHs7241Profiledata::kBandCount; ++i)
    m_voicePanel->SetEqBandValue(i, m_bandList[static_cast<size_t>(i)]);
}

void CMoraventHS7241Device::RefreshControls() {
  LoadNameLists();
  ShowLightSettings();
  if (m_magicPanel != nullptr) {
    m_magicPanel->SetMagicEnabled(m_systemSetStages.MagicEnable != 0);
    m_magicPanel->SelectMagicMode(m_systemSetStages.MagicType);
  }
  if (m_voicePanel != nullptr) {
    CVoice7241ControlUI& voice = *m_voicePanel;
    voice.SetMicInEnabled(m_systemSetStages.MicInSelect != 0);
    voice.SetMicInLevel(m_systemSetStages.MicInValue);
    voice.SetMicMonitorEnabled(m_systemSetStages.MicMoniterSelect != 0);
    voice.SetMicMonitorLevel(m_systemSetStages.MicMoniterValue);
    voice.SelectEqType(m_systemSetStages.EqType);
    voice.ClearCustomEqs();
    for (const CDuiString& name : m_customEqNames) voice.AddCustomEq(name);
    voice.SelectCustomEq(SelectedCustomEqIndex());
    voice.EnableCustomEq(m_systemSetStages.EqType == CHs7241Profiledata::kCustomEqType);
    ShowBands();
  }
}

void CMoraventHS7241Device::StoreAndSave() {
  m_profile.SetSystemSetStages(m_systemSetStages);
  SaveProfile();
}

// ---- Light --------------------------------------------------------------------------------------

void CMoraventHS7241Device::MirrorLightState() {
  PublishLightState(m_lightState.LightMode(), m_lightState.Speed());
}

int CMoraventHS7241Device::ApplyLightSettings() {
  const LightParams params = m_profile.GetLightInfo();
  const bool modeChanged = !m_lightApplied || params.LightMode != LockedLightParams().LightMode;
  m_lightApplied = true;
  StoreLightParams(params);
  m_lightState.SetLight(LockedLightParams());
  MirrorLightState();
  // The running light and the fade follow one marker; a new mode starts it afresh at LED 0, as on the pad.
  if (modeChanged) m_padLightEngine->StartRunningMarker();
  std::vector<LightListRecord> perKey = m_profile.GetLightList();
  m_profile.LoadConfig(m_profile.GetConfigPath());
  TakeLightLists(std::move(perKey), m_profile.GetLightEffectList());
  return 1;
}

// ---- Connect, sync and the settings block ----------------------------------------------------------

void CMoraventHS7241Device::OnDeviceConnected() {
  // A new connection: the bytes the device keeps are read again before an upload writes them.
  m_keptBytesRead = false;
  ReloadProfile();
  ReadAudioState(0);
  RefreshControls();
  StartLightThread();
}

void CMoraventHS7241Device::OnSyncRequest() {
  int profile = 0;
  ReadProfileSettings(&profile, 10);
  if (HWND main = GetMainWindow()) SendMessageW(main, WM_DEVICE_PROFILE_INDEX, static_cast<WPARAM>(profile), 0);
}

int CMoraventHS7241Device::ReadProfileSettings(int* currentProfile, int) {
  int read = 0;
  if (!m_commandChannel.IsOpen()) {
    DebugLog(L"headset settings not read: the device is not connected");
  } else {
    // A read that fails keeps the light state, so that an upload never writes what was not read.
    const HidCommandResult result = m_lightState.Read(m_commandChannel, m_defaultLightValues);
    if (result == HID_CMD_OK) {
      m_keptBytesRead = true;
      MirrorLightState();
      read = 1;
    } else {
      DebugLog(L"headset settings not read (" + ResultText(result) + L")");
    }
  }
  if (currentProfile != nullptr) *currentProfile = m_lightState.Profile();
  return read;
}

int CMoraventHS7241Device::UploadProfileBlock(int profile, DWORD, DWORD, DWORD, DWORD) {
  if (!m_commandChannel.IsOpen()) {
    DebugLog(L"headset settings not uploaded: the device is not connected");
    return 0;
  }
  if (!m_keptBytesRead) {
    // The block carries bytes of the device's own: they come from the device before the first upload.
    const HidCommandResult result = m_lightState.ReadKeptBytes(m_commandChannel, profile);
    if (result != HID_CMD_OK) {
      DebugLog(L"headset settings not uploaded: the block of profile " + std::to_wstring(profile) +
               L" could not be read first (" + ResultText(result) + L")");
      return 0;
    }
    m_keptBytesRead = true;
  }
  const HidCommandResult result = m_lightState.Write(m_commandChannel, profile, m_defaultLightValues);
  if (result != HID_CMD_OK) {
    DebugLog(L"headset settings of profile " + std::to_wstring(profile) + L" not uploaded (" + ResultText(result) + L")");
    return result;
  }
  return 1;
}

ScreenWrite CMoraventHS7241Device::PlanScreenWrite(unsigned, const ScreenWrite*) {
  ScreenWrite write;
  const std::array<BYTE, HeadsetSettingsBlock::kSize> bytes = m_lightState.ToDevice(m_defaultLightValues);
  write.Add(L"settings block", {bytes.begin(), bytes.end()},
            m_lightState.Upload(m_commandChannel, 0, m_defaultLightValues, !m_keptBytesRead));
  return write;
}

// The headset is polled as the other pages are (its main window never pauses it).
CMoraventUSBDevice::PowerReading CMoraventHS7241Device::ReadPowerReading() { return ReadDevicePowerStatus(); }
