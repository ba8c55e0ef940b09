// The mouse page: construction, page build, connect, profile glue, control refresh, power poll and the
// device events. The settings block and the settings controls are in MouseDeviceSettings.cpp, the key
// table, macro and recoil uploads in MouseDeviceUploads.cpp.
#include "MoraventMouseDevice.h"

#include <utility>
#include <cstring>
#include <string>

#include "DebugLog.h"
#include "DeviceKeyButtonUI.h"
#include "DeviceProfileRecord.h"
#include "DeviceProfileUI.h"
#include "JsonValueAccess.h"
#include "KeySetControlUI.h"
#include "LightModeValues.h"
#include "ShootControlUI.h"
#include "StringHelpers.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

constexpr DWORD kWhite = 0xFFFFFF;

void ShowWhite(CDeviceKeyButtonUI* button) { button->SetLightColor(kWhite, 255, 1); }

}  // namespace

CMoraventMouseDevice::CMoraventMouseDevice() {
  SetDeviceType(DeviceTypeMouse, 0);
  ReadsDeviceAtConnect();
  ConfigureListener(ListenerSlot::First, 2, &kMouseListener);
  ConfigureListener(ListenerSlot::Second, 6, &kMouseReceiverListener);
  auto engine = std::make_unique<MouseLightEngine>();
  m_mouseLightEngine = engine.get();
  UseLightEngine(std::move(engine), LightOutput::Buttons);
  // One running marker for the running light from the start.
  m_mouseLightEngine->StartRunningMarker();
}

CMoraventMouseDevice::~CMoraventMouseDevice() {
  StopPageThreads();
  m_secondLightButtons.clear();
}

void CMoraventMouseDevice::InitPage() { BuildPage(); }

void CMoraventMouseDevice::ScanSelectPanel(CContainerUI* panel) {
  for (int i = 0; i < panel->GetCount(); ++i) {
    CControlUI* child = panel->GetItemAt(i);
    if (child == nullptr || wcscmp(child->GetClass(), L"DeviceKeyButton") != 0) continue;
    auto* button = dynamic_cast<CDeviceKeyButtonUI*>(child);
    if (button == nullptr) continue;
    CDuiString prefix;
    int n = -1;
    if (SplitIndexedName(button->GetName(), prefix, n) && n >= 0) {
      const size_t at = static_cast<size_t>(n);
      if (prefix.CompareNoCase(L"key_") == 0) {
        if (at < m_keyButtons.size()) m_keyButtons[at] = button;
      } else if (prefix.CompareNoCase(L"light_") == 0) {
        if (at < m_lightButtons.size()) {
          m_lightButtons[at] = button;
          ShowWhite(button);
        }
      } else if (prefix.CompareNoCase(L"light_0_") == 0) {
        if (at < m_secondLightButtons.size())
          m_secondLightButtons[at] = button;
        else
          m_secondLightButtons.push_back(button);
        ShowWhite(button);
        if (m_secondLightPanel == nullptr) m_secondLightPanel = panel;
      }
    }
    prefix.Empty();
    n = -1;
    if (SplitIndexedName(button->GetUserData(), prefix, n) && n >= 0 && prefix.CompareNoCase(L"light_") == 0 &&
        static_cast<size_t>(n) < m_lightButtons.size()) {
      m_lightButtons[static_cast<size_t>(n)] = button;
      ShowWhite(button);
    }
    if (button->GetToolTip().CompareNoCase(L"logo") == 0) m_logoButton = button;
  }
  if (m_selectPanel == nullptr) m_selectPanel = panel;
}

void CMoraventMouseDevice::ShowRecoilTab(CDeviceProfileUI* profiles) {
  // The recoil editor is the key function page of mode 7, the mode of the profile control's
  // "magic_Op_tab": on a mouse that tab is the way to it, under a name of its own.
  CPaintManagerUI* manager = GetManager();
  CControlUI* tab = manager != nullptr ? manager->FindSubControlByName(profiles, L"magic_Op_tab") : nullptr;
  if (tab == nullptr || FindPageControl(L"ShootControlItem") == nullptr) return;
  tab->SetText(L"recoil_tab_text");
  tab->SetVisible(true);
}

void CMoraventMouseDevice::BuildPage() {
  m_profile.SetDefaultProfilePath(GetDefaultProfilePath());
  m_profile.SetKeyFunctionOffer(CKeySetControlUI::FunctionOffer(GetDeviceType()));
  m_profile.SetNeedsLeftButton(true);
  if (ClearWithoutLayout()) return;
  CControlUI* settings = FindPageControl(L"mouse_device_seting_layout");
  auto* layout = settings ? static_cast<CContainerUI*>(settings->GetInterface(DUI_CTR_CONTAINER)) : nullptr;
  if (layout == nullptr) return;
  for (int i = 0; i < layout->GetCount(); ++i) {
    CControlUI* child = layout->GetItemAt(i);
    if (child == nullptr || wcscmp(child->GetClass(), L"SelectPanel") != 0) continue;
    if (auto* panel = static_cast<CContainerUI*>(child->GetInterface(DUI_CTR_CONTAINER))) ScanSelectPanel(panel);
  }
  if (m_selectPanel == nullptr) return;

  if (auto* profiles = dynamic_cast<CDeviceProfileUI*>(FindPageControl(L"DeviceProfileItem"))) {
    m_profileControl = profiles;
    profiles->SetDeviceType(GetDeviceType());
    profiles->SetProfilePaths(GetDeviceDataFolder(), GetDefaultProfilePath());
    profiles->LoadProfileList();
    ShowRecoilTab(profiles);
    profiles->SelectOperationTab(2);
    ShowFunctionMode(2);
    SetProfileName(profiles->GetCurrentProfileUUID());
  }
  SetUpLightPanel();
  SetUpMacroPanel(FindPageControl(L"MacroControlItem"));
  SetUpKeySetControl();
  if (auto* shoot = dynamic_cast<CShootControlUI*>(FindPageControl(L"ShootControlItem"))) {
    shoot->SetShootDataFolder(GetDeviceDataFolder());
    shoot->SetDefaultShootDataFolder(GetDefaultDataFolder());
    shoot->InitShootPanel();
    shoot->SelectGun(0);
    shoot->SelectBullet(0);
  }
  m_pollingOption4 = FindPageControl(L"polling_rate_option_4");
  m_pollingOption5 = FindPageControl(L"polling_rate_option_5");
  SelectSettingsTab(0);
}

// ---- Connect ------------------------------------------------------------------------------------

void CMoraventMouseDevice::SendFirmwareNotices() {
  // Posted, not sent: the connect finishes before the main window opens its question.
  auto notify = [this](USHORT productId, USHORT version) {
    DebugLog(L"mouse firmware " + std::to_wstring(version) + L" of product " + std::to_wstring(productId) +
             L" is older than the current one");
    HWND main = GetMainWindow();
    if (main != nullptr) PostMessageW(main, WM_FIRMWARE_VERSION, productId, version);
  };
  const HIDD_ATTRIBUTES& cable = m_commandChannel.CableDevice().GetAttributes();
  if (cable.VendorID == kVendorId && cable.ProductID == kCableProductId && cable.VersionNumber < kCableFirmwareMin &&
      !m_firmwarePromptSent) {
    m_firmwarePromptSent = true;
    notify(cable.ProductID, cable.VersionNumber);
  }
  if (!m_commandChannel.IsReceiverLink()) return;
  const HIDD_ATTRIBUTES& receiver = m_commandChannel.ReceiverDevice().GetAttributes();
  if (receiver.VendorID != kVendorId) return;
  if (receiver.ProductID == kReceiverProductId) {
    if (receiver.VersionNumber < kReceiverFirmwareMin) notify(receiver.ProductID, receiver.VersionNumber);
  } else if (receiver.ProductID == kSecondReceiverProductId && receiver.VersionNumber < kSecondReceiverFirmwareMin) {
    notify(receiver.ProductID, receiver.VersionNumber);
  }
}

bool CMoraventMouseDevice::ConnectSequence() {
  SendFirmwareNotices();
  ConnectReads reads;
  ReadConnectTables(m_commandChannel, reads);
  return TakeConnectTables(reads);
}

void CMoraventMouseDevice::ReadConnectTables(CHidCommandChannel& channel, ConnectReads& reads) {
  reads.tablesAsked = true;
  if (!channel.IsOpen()) return;
  if (channel.IsReceiverLink() && !channel.QueryLinkOnline()) {
    reads.reach = HID_CMD_NOT_REACHABLE;
    return;
  }
  reads.reach = HID_CMD_OK;
  reads.tables = ReadKeyTables(channel, false);
}

bool CMoraventMouseDevice::TakeConnectTables(const ConnectReads& reads) {
  m_keyTableRead = false;
  if (reads.reach != HID_CMD_OK) {
    if (reads.reach == HID_CMD_NOT_REACHABLE) NoteConnectRead(reads.reach);
    return false;
  }
  const KeyTableReads& tables = reads.tables;
  if (!TakeConnectInfo(tables, L"mouse")) return false;
  if (tables.tooManyKeys) {
    DebugLog(L"mouse connect: the device reports " + std::to_wstring(m_deviceInfo.KeyCount()) +
             L" keys, more than a key table holds; no key table is read");
    return false;
  }
  if (tables.keyTable != HID_CMD_OK) {
    DebugLog(L"mouse connect: the key table could not be read (" + std::to_wstring(tables.keyTable) + L")");
    NoteConnectRead(tables.keyTable);
    return false;
  }
  std::memcpy(m_keyTableCopy, tables.keyTableBytes.data(), sizeof(m_keyTableCopy));
  m_keyTableRead = true;
  m_keyTableKeys = m_deviceInfo.KeyCount();
  m_owner.ReadKeys(tables.keyTableBytes.data(), static_cast<size_t>(m_keyTableKeys) * 3);

  BuildKeySlotMap();
  for (int i = 0; i < kDpiStageCount; ++i) {
    auto* slider = dynamic_cast<CProgressUI*>(FindNumbered(L"DPI_slider_", i));
    if (slider == nullptr) continue;
    slider->SetMinValue(kDpiMin);
    slider->SetMaxValue(kDpiMax);
  }
  return true;
}

void CMoraventMouseDevice::OnDeviceConnected() {
  // The page's profile removed on another page while the device was away: the page takes the list's
  // profile as it is, and the device is written with it; what the device holds goes nowhere.
  if (FollowProfileList()) KeepProfileForNextConnect();
  BeginConnect();
  ForgetConnectReads();
  ReloadProfile();
  // The reads on the exchange thread; what they find is taken when they are back.
  HandConnectReadsOver();
  StartLightThread();
}

void CMoraventMouseDevice::ForgetConnectReads() {
  m_keyTableRead = false;
  m_blockRead = false;
}

CExchangeWorker::Exchange CMoraventMouseDevice::ConnectReadsJob() {
  auto reads = std::make_shared<ConnectReads>();
  // What the merge needs: the block, and the tables when this connection does not know them as they are.
  reads->tablesAsked = !m_keyTableRead || m_keyTableKeys != m_deviceInfo.KeyCount() || !m_owner.KnowsKeys();
  m_connectReads = reads;
  CHidCommandChannel& channel = m_commandChannel;
  const BYTE knownProfile = m_currentProfile;
  return [&channel, reads, knownProfile] {
    if (reads->tablesAsked) ReadConnectTables(channel, *reads);
    // The settings block is read whatever the tables gave: its settings stand apart from the keys.
    reads->block = ReadBlock(channel, knownProfile);
  };
}

bool CMoraventMouseDevice::StartConnectReads() { return StartOwnerReads(ConnectReadsJob()); }

bool CMoraventMouseDevice::TakeConnectReads(bool keepProfile) {
  const std::shared_ptr<ConnectReads> reads = std::move(m_connectReads);
  if (reads == nullptr) return false;
  bool readsDone = true;
  if (reads->tablesAsked) {
    SendFirmwareNotices();
    readsDone = TakeConnectTables(*reads);
  }
  // The block as the device holds it now, merged as at any connect (its keys too when they were read).
  const bool blockRead = TakeBlockCopy(reads->block);
  if (blockRead) ReconcileWithDevice(keepProfile);
  readsDone = readsDone && blockRead;
  RefreshControls();
  PersistDeviceRecord();
  return readsDone;
}

DeviceValues CMoraventMouseDevice::ProfileOver(const DeviceValues& device) {
  DeviceValues profile = device;
  if (device.block.size() == MouseSettingsBlock::kSize) {
    MouseSettingsBlock over;
    std::memcpy(over.bytes, device.block.data(), MouseSettingsBlock::kSize);
    const MouseSettingsBlock block = ProfileBlockOver(over, over.bytes[MouseSettingsBlock::kProfileByte]);
    profile.block.assign(block.bytes, block.bytes + MouseSettingsBlock::kSize);
  }
  const int keys = static_cast<int>(device.keys.size() / 3);
  if (keys > 0 && keys <= key_slots::kMaxKeys)
    profile.keys = key_slots::BuildTable(device.keys.data(), keys, m_keySlotMap, GetKeyList(), MacroCount());
  return profile;
}

void CMoraventMouseDevice::TakeDeviceValues(const DeviceValues& device, const ValueMerge& merge) {
  if (!merge.takenMembers.empty() && device.block.size() == MouseSettingsBlock::kSize) {
    MouseSettingsBlock held;
    std::memcpy(held.bytes, device.block.data(), MouseSettingsBlock::kSize);
    MouseSettingsBlock::ProfileValues values{m_profile.GetLightInfo(), m_profile.GetSystemStages(),
                                             m_profile.GetDpiStages(), m_profile.GetStageActive()};
    for (size_t member : merge.takenMembers)
      held.TakeMember(MouseSettingsBlock::kMembers[member], m_defaultLightValues, values);
    m_profile.SetLightInfo(values.light);
    m_profile.SetSystemStages(values.system);
    m_profile.SetDpiStages(values.stages);
    m_profile.SetStageActive(values.activeStage);
  }
  TakeDeviceKeys(device.keys, merge.takenSlots);
  SaveProfile();
  // The page's records and light follow the profile; the other mice on it are owed the change.
  TakeProfileRecords();
  OweTakenValues((merge.takenMembers.empty() ? 0u : ShareBlock) | (merge.takenSlots.empty() ? 0u : ShareKeys));
}

// ---- Lights ----------------------------------------------------------------------------------------

bool CMoraventMouseDevice::PushLedFrame() {
  const bool changed = TakeFrameChange();
  // The second picture follows the frame whatever the host light control says.
  for (size_t n = 0; n < m_secondLightButtons.size(); ++n)
    PaintLightButton(m_secondLightButtons[n], GetLedColor(static_cast<int>(n)));
  if (changed && m_secondLightPanel != nullptr && IsWindowActive()) m_secondLightPanel->Invalidate();
  if (m_logoButton != nullptr && m_logoButton->IsVisible() && m_logoLedIndex != -1)
    PaintLightButton(m_logoButton, GetLedColor(m_logoLedIndex));
  ShowLedFrame();
  return changed;
}

void CMoraventMouseDevice::TriggerReactiveLeds() { m_mouseLightEngine->TriggerReactiveLeds(); }

void CMoraventMouseDevice::OnSyncRequest() {
  // The device's own values read off the window's thread and merged with the profile: what it alone
  // changed is the profile's. Before its connect has read it, the connect does.
  m_commandChannel.SetSyncLighting(false);
  if (IsConnectFinished()) OnDeviceChanged();
  RefreshControls();
}

int CMoraventMouseDevice::IsLinkOnline() { return QueryReceiverLinkOnline(); }

CMoraventUSBDevice::PowerReading CMoraventMouseDevice::ReadPowerReading() { return ReadDevicePowerStatus(); }

// ---- Profile ------------------------------------------------------------------------------------

void CMoraventMouseDevice::SetProfilePaths() { PointProfileAt(m_profile, L"mouse"); }

CMoraventUSBDevice::CDuiString CMoraventMouseDevice::GetProfileName() { return m_profile.GetProfilePath(); }

void CMoraventMouseDevice::SaveProfile() { SaveProfileData(m_profile, L"mouse"); }

void CMoraventMouseDevice::SetProfileIndex(int index) {
  CMoraventUSBDevice::SetProfileIndex(index);
  m_profile.SetDeviceIndex(0);
}

std::vector<KeyAssignment> CMoraventMouseDevice::GetKeyList() const { return KeyListOf(m_keyList); }

void CMoraventMouseDevice::SetKeyList(std::vector<KeyAssignment> keys) {
  StoreKeyList(keys);
  m_profile.SetKeyList(keys);
}

int CMoraventMouseDevice::ReloadProfile() {
  SetProfilePaths();
  m_profile.LoadProfile(m_profile.GetProfilePath());
  TakeProfileRecords();
  return 1;
}

void CMoraventMouseDevice::TakeProfileRecords() {
  std::vector<KeyAssignment> keys = m_profile.GetKeyList();
  StoreKeyList(keys);
  for (size_t i = 0; i < m_keyButtons.size() && i < keys.size(); ++i) {
    CDeviceKeyButtonUI* button = m_keyButtons[i];
    if (button == nullptr) continue;
    button->SetKeySetImageHidden(keys[i].Default.IsSameFunction(keys[i].Current));
    button->SetChanged(false);
  }
  ApplyLightSettings();
  m_dpiStages = m_profile.GetDpiStages();
  m_systemStages = m_profile.GetSystemStages();
}

void CMoraventMouseDevice::LoadDefaultProfile() {
  m_profile.LoadProfile(GetDefaultProfilePath());
  StoreKeyList(m_profile.GetKeyList());
  ApplyLightSettings();
  m_dpiStages = m_profile.GetDpiStages();
  m_systemStages = m_profile.GetSystemStages();
  SaveProfile();
  RefreshControls();
}

int CMoraventMouseDevice::ApplyLightSettings() {
  LightParams profileParams = m_profile.GetLightInfo();
  // The profile follows the modes the page lists, so that its next save keeps the mode.
  if (TakeListedLightMode(L"mouse", profileParams.LightMode, ListedLightModes()))
    m_profile.SetLightInfo(profileParams);
  StoreLightParams(profileParams);
  // The stored copy has brightness and speed within their tables.
  const LightParams params = LockedLightParams();
  const BYTE previousMode = m_lightMode.load();
  m_lightMode.store(params.LightMode);
  m_brightness.store(params.Brightness);
  m_speed.store(params.Speed);
  m_colorful.store(params.MultiColor);
  m_red.store(params.Red);
  m_green.store(params.Green);
  m_blue.store(params.Blue);
  PublishLightState(params.LightMode, params.Speed);
  // A new mode starts the running light afresh with one marker at LED 0.
  if (params.LightMode != previousMode) m_mouseLightEngine->StartRunningMarker();
  // The per-key list before the configuration file is read, the timed effect list after, as they stand.
  std::vector<LightListRecord> perKey = m_profile.GetLightList();
  m_profile.LoadConfig(m_profile.GetConfigPath());
  TakeLightLists(std::move(perKey), m_profile.GetLightEffectList());
  return 1;
}

size_t CMoraventMouseDevice::ListedLightModes() const {
  return m_defaultLightNames.empty() ? 0 : MouseSettingsBlock::kBuiltInLightModes + m_userLightNames.size();
}

void CMoraventMouseDevice::LoadNameLists() {
  // The macro names go first: a missing macro list leaves none.
  m_macroNames.clear();
  ReadNameListFiles(L"macro.config");
  m_profile.SetListedLightModes(static_cast<int>(ListedLightModes()));
}

void CMoraventMouseDevice::OnMacroListChanged() {
  LoadNameLists();
  const size_t macros = m_macroNames.size();
  std::vector<KeyAssignment> keys = GetKeyList();
  bool changed = false;
  for (KeyAssignment& key : keys) {
    if (key_slots::IsMacroType(key.Current.Type) && key.Current.P1 >= macros) {
      key.Current = key.Default;
      changed = true;
    }
  }
  if (!changed) return;
  SetKeyList(keys);
  RefreshKeyTooltips();
}

void CMoraventMouseDevice::ShowFunctionMode(int mode) {
  CMoraventUSBDevice::ShowFunctionMode(mode);
  if (CControlUI* hint = Kept(m_hintControl, L"device_tishi_info")) hint->SetVisible(false);
}

void CMoraventMouseDevice::RefreshControls() {
  LoadNameLists();
  RefreshKeyTooltips();
  ShowLightSettings();
  for (int i = 0; i < kDpiStageCount && static_cast<size_t>(i) < m_dpiStages.size(); ++i) {
    const DpiStageRecord& stage = m_dpiStages[static_cast<size_t>(i)];
    EnableDpiStage(i, stage.StageActive != 0);
    SetDpiStageValue(i, stage.StageDPIX);
    SetDpiStageColor(i, 0xFF000000 | static_cast<DWORD>(stage.StageColorR) << 16 |
                            static_cast<DWORD>(stage.StageColorG) << 8 | stage.StageColorB);
  }
  SetPollingRateOption(m_systemStages.StageActive);
  const bool highSpeed = m_commandChannel.IsReceiverLink() &&
                         m_commandChannel.ReceiverDevice().GetAttributes().ProductID == kSecondReceiverProductId;
  if (m_pollingOption4 != nullptr) m_pollingOption4->SetVisible(highSpeed);
  if (m_pollingOption5 != nullptr) m_pollingOption5->SetVisible(highSpeed);
  SetLinearCalibrationOption(m_systemStages.LinearCalibration);
  SetKeyDelayIndex(m_systemStages.KeyDelay);
  SetDormancyIndex(m_systemStages.DormancyTime);
  SetAntiShakeIndex(m_systemStages.AntiShake);
  SetDeepSleepOption(m_systemStages.DeepSleepOff);
  SetSilentAltitudeOption(m_systemStages.SilentAltitudeItem);
  SetMotionSyncOption(m_systemStages.MotionSync);
  SetSensorLiftOption(m_systemStages.SensorLif);
}

// ---- Device events ------------------------------------------------------------------------------

void CMoraventMouseDevice::OnDeviceEvent(USHORT code) {
  if (!m_commandChannel.IsOpen()) return;
  const BYTE high = static_cast<BYTE>(code >> 8);
  const BYTE low = static_cast<BYTE>(code & 0xFF);
  if (high != 0x10 && high != 0x11) return;
  const bool sameProfile = m_currentProfile == (low & 0x0F);
  m_currentProfile = low & 0x0F;
  if (high == 0x11) {
    const BYTE stage = static_cast<BYTE>((low & 0xF0) >> 4);
    m_blockCopy.PutActiveStage(stage);
    // The stage the user chose on the mouse is the profile's active stage from now on, shown at once from
    // the event's own bytes, so that the controls show it and no write switches the mouse back; unless the
    // screen changed the stage since the mouse and the profile last agreed, when the merge keeps the
    // screen's.
    const std::optional<BYTE> agreed = m_owner.AgreedBlockByte(MouseSettingsBlock::kActiveStage);
    const bool screenChanged = agreed && *agreed != m_profile.GetStageActive();
    if (stage >= kDpiStageCount) {
      DebugLog(L"mouse event names DPI stage " + std::to_wstring(stage) + L", which the mouse does not have");
    } else if (m_profile.GetStageActive() != stage && !(sameProfile && IsConnectFinished() && screenChanged)) {
      m_profile.SetStageActive(stage);
      if (sameProfile && IsConnectFinished()) {
        // Saved, and owed to the other mice on the profile, as every value the mouse changed by itself.
        SaveProfileMembers({"DPIStages"});
        OweTakenValues(ShareBlock);
        m_owner.AgreeOnBlockByte(MouseSettingsBlock::kActiveStage, stage);
      }
    }
    RefreshControls();
    // In the profile it runs the mouse may have changed more with it: its block is read (after a write
    // that is out) and merged with the profile, which takes what only the mouse changed. Off the window's
    // thread.
    if (sameProfile && IsConnectFinished()) m_owner.OnStagePressed();
    return;
  }
  RefreshControls();
}
