// The keyboard page: construction, page build, connect and key maps, profile glue, light settings, name
// lists, control refresh, macro list changes, the function mode, the power poll, the link check and the
// device events. The settings block and the settings controls are in KeyboardDeviceSettings.cpp, the key
// tables and the macro upload in KeyboardDeviceUploads.cpp.
#include "MoraventKeyboardDevice.h"

#include <utility>
#include <cstring>
#include <string>

#include "DebugLog.h"
#include "DeviceKeyButtonUI.h"
#include "DeviceProfileRecord.h"
#include "DeviceProfileUI.h"
#include "FactoryKeyTables.h"
#include "KeySetControlUI.h"
#include "LightModeValues.h"
#include "MacroListFile.h"
#include "StringHelpers.h"

using namespace DuiLib;

namespace {

constexpr DWORD kWhite = 0xFFFFFF;


void ShowWhite(CDeviceKeyButtonUI* button) { button->SetLightColor(kWhite, 255, 1); }

}  // namespace

CMoraventKeyboardDevice::CMoraventKeyboardDevice() {
  SetDeviceType(DeviceTypeKeyboard, 0);
  ReadsDeviceAtConnect();
  ConfigureListener(ListenerSlot::First, 1, &kKeyboardListener);
  ConfigureListener(ListenerSlot::Second, 9, &kKeyboardReceiverListener);
  auto engine = std::make_unique<KeyboardLightEngine>();
  m_keyboardLightEngine = engine.get();
  UseLightEngine(std::move(engine), LightOutput::KeyboardStream);
}

CMoraventKeyboardDevice::~CMoraventKeyboardDevice() {
  StopPageThreads();
  if (m_pManager != nullptr) m_pManager->RemoveNotifier(this);
}

LPCTSTR CMoraventKeyboardDevice::GetClass() const { return L"MoraventKeyboardDevice"; }

// ---- Page build -----------------------------------------------------------------------------------

void CMoraventKeyboardDevice::InitPage() {
  // The page hears its own controls' notifications besides the main window.
  if (m_pManager != nullptr) m_pManager->AddNotifier(this);
  BuildPage();
}

void CMoraventKeyboardDevice::BuildPage() {
  m_profile.SetDefaultProfilePath(GetDefaultProfilePath());
  m_profile.SetKeyFunctionOffer(CKeySetControlUI::FunctionOffer(GetDeviceType()));
  if (ClearWithoutLayout()) return;
  CControlUI* found = FindPageControl(L"keyboard_device_key_light");
  auto* panel = found != nullptr ? static_cast<CContainerUI*>(found->GetInterface(DUI_CTR_CONTAINER)) : nullptr;
  if (panel == nullptr) {
    DebugLog(L"keyboard page: the layout has no \"keyboard_device_key_light\"; no panel is set up");
    return;
  }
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
  if (m_selectPanel == nullptr) m_selectPanel = found;

  if (auto* profiles = dynamic_cast<CDeviceProfileUI*>(FindPageControl(L"DeviceProfileItem"))) {
    m_profileControl = profiles;
    profiles->SetDeviceType(GetDeviceType());
    profiles->SetProfilePaths(GetDeviceDataFolder(), GetDefaultProfilePath());
    profiles->LoadProfileList();
    profiles->SelectOperationTab(1);
    SetProfileName(profiles->GetCurrentProfileUUID());
  }
  SetUpLightPanel();
  m_macroPanel = FindPageControl(L"MacroControlItem");
  SetUpMacroPanel(m_macroPanel);
  m_keySetPanel = FindPageControl(L"KeySetControlItem");
  SetUpKeySetControl();
}

// ---- Connect --------------------------------------------------------------------------------------

bool CMoraventKeyboardDevice::ConnectSequence() {
  ConnectReads reads;
  reads.open = m_commandChannel.IsOpen();
  reads.tablesAsked = true;
  if (reads.open) reads.tables = ReadKeyTables(m_commandChannel, true);
  return TakeConnectTables(reads);
}

bool CMoraventKeyboardDevice::TakeConnectTables(const ConnectReads& reads) {
  // Bytes kept from the device count only once they were read again on this connection.
  m_keyTableRead = false;
  m_positionTableRead = false;
  m_blockRead = false;
  ForgetLedPositions();
  if (!reads.open) return false;
  const KeyTableReads& tables = reads.tables;
  if (!TakeConnectInfo(tables, L"keyboard")) return false;
  const int keys = m_deviceInfo.KeyCount();
  if (tables.tooManyKeys) {
    DebugLog(L"keyboard connect: the device reports " + std::to_wstring(keys) +
             L" keys, more than a key table holds; no key table is read");
  } else if (tables.keyTable != HID_CMD_OK) {
    DebugLog(L"keyboard connect: the key table could not be read (" + std::to_wstring(tables.keyTable) + L")");
    NoteConnectRead(tables.keyTable);
  } else {
    std::memcpy(m_keyTableCopy, tables.keyTableBytes.data(), sizeof(m_keyTableCopy));
    m_keyTableRead = true;
    m_keyTableKeys = keys;
    m_owner.ReadKeys(tables.keyTableBytes.data(), static_cast<size_t>(keys) * 3);
    if (tables.positions == HID_CMD_OK) {
      std::memcpy(m_positionTableCopy, tables.positionBytes.data(), sizeof(m_positionTableCopy));
      m_positionTableRead = true;
    } else {
      DebugLog(L"keyboard connect: the position table could not be read (" + std::to_wstring(tables.positions) + L")");
      NoteConnectRead(tables.positions);
    }
  }
  if (m_keyTableRead) BuildKeySlotMap();
  return m_positionTableRead;
}

void CMoraventKeyboardDevice::BuildKeySlotMap() {
  const int keys = m_keyTableRead ? m_keyTableKeys : 0;
  // Each key sits in its own slot, whatever the device holds there; the light positions follow the slots.
  const std::vector<KeyAssignment> stored = StoredKeyList();
  key_slots::BuildFactorySlotMap(keys, KeyboardPositionCount, m_keySlotMap);
  m_untiedKeys.Check(L"keyboard", key_slots::UntiedKeys(m_keySlotMap, keys, stored.size()));
  LedPositionMap positions;
  KeySlotMap::Table slots;
  for (int j = 0; j < kKeys; ++j) {
    const int slot = m_keySlotMap[j];
    const bool hasSlot = slot >= 0 && slot < keys;
    slots[static_cast<size_t>(j)] = hasSlot ? static_cast<uint8_t>(slot) : KeySlotMap::kNoSlot;
    // A slot below the key count has its byte in the position table; without a good read there is none.
    positions[static_cast<size_t>(j)] = m_positionTableRead && hasSlot ? m_positionTableCopy[slot] : kNoPosition;
  }
  // The listener thread looks slots up while this runs: it sees the old table or the new one, whole.
  SetLedPositionsOf(positions, m_positionTableRead, m_commandChannel.GetConnectionCount());
  m_keyboardLightEngine->KeySlots().Publish(slots);
}

std::vector<KeyAssignment> CMoraventKeyboardDevice::StoredKeyList() {
  SetProfilePaths();
  m_profile.LoadProfile(m_profile.GetProfilePath());
  return m_profile.GetKeyList();
}

BYTE CMoraventKeyboardDevice::GetLedPosition(int key) const {
  return key >= 0 && key < kKeys ? GetLedPositions()[static_cast<size_t>(key)] : kNoPosition;
}

void CMoraventKeyboardDevice::OnDeviceConnected() {
  // The colour groups an earlier connection or run could not write come from the record with it.
  BeginConnect();
  ForgetConnectReads();
  // The profile shown as the files hold it; nothing of it is written before the device is merged with it.
  ReloadProfile();
  // The reads on the exchange thread; the stream waits for this connection's LED positions.
  HandConnectReadsOver();
  StartLightThread();
}

void CMoraventKeyboardDevice::ForgetConnectReads() {
  m_keyTableRead = false;
  m_positionTableRead = false;
  m_blockRead = false;
  ForgetLedPositions();
}

void CMoraventKeyboardDevice::ForgetLedPositions() {
  // The map stays for the key events; the stream waits for this connection's positions.
  SetLedPositionsOf(GetLedPositions(), false, m_commandChannel.GetConnectionCount());
}

CExchangeWorker::Exchange CMoraventKeyboardDevice::ConnectReadsJob() {
  auto reads = std::make_shared<ConnectReads>();
  reads->open = true;
  // What the merge needs: the block, and the tables when this connection has not read them.
  reads->tablesAsked =
      !m_keyTableRead || !m_positionTableRead || m_keyTableKeys != m_deviceInfo.KeyCount() || !m_owner.KnowsKeys();
  m_connectReads = reads;
  CHidCommandChannel& channel = m_commandChannel;
  const BYTE knownProfile = m_lightState.profile.load();
  // What the custom-colour mode needs of the device: its group's bank, read with the block when the block
  // is in that mode (a mode the host drives keeps the page's).
  const BYTE pageMode = LockedLightParams().LightMode;
  const std::vector<int> modeValues = m_defaultLightValues;
  const int keyCount = m_deviceInfo.KeyCount();
  return [&channel, reads, knownProfile, pageMode, modeValues, keyCount] {
    int keys = keyCount;
    if (reads->tablesAsked) {
      reads->open = channel.IsOpen();
      if (!reads->open) return;
      reads->tables = ReadKeyTables(channel, true);
      // The block is read whatever the tables gave: its settings stand apart from the keys.
      if (reads->tables.info == HID_CMD_OK) keys = reads->tables.infoBlock.KeyCount();
    }
    reads->block = ReadBlock(channel, knownProfile);
    if (reads->block.result != HID_CMD_OK) return;
    const KeyboardSettingsBlock block = KeyboardSettingsBlock::FromDevice(reads->block.raw, reads->block.profile, modeValues);
    BYTE mode = block.bytes[KeyboardSettingsBlock::kLightMode];
    if (mode == KeyboardSettingsBlock::kHostDrivenMode) mode = pageMode;
    const int group = block.bytes[KeyboardSettingsBlock::kCustomGroup];
    // Without this connection's LED positions the bank's bytes belong to no key.
    const bool positions = !reads->tablesAsked || reads->tables.positions == HID_CMD_OK;
    if (mode == kCustomColorMode && IsCustomLightGroupValid(group) && positions)
      reads->bank = ReadColorBank(channel, group, keys);
  };
}

bool CMoraventKeyboardDevice::StartConnectReads() { return StartOwnerReads(ConnectReadsJob()); }

bool CMoraventKeyboardDevice::TakeConnectReads(bool keepProfile) {
  const std::shared_ptr<ConnectReads> reads = std::move(m_connectReads);
  if (reads == nullptr) return false;
  bool readsDone = !reads->tablesAsked || TakeConnectTables(*reads);
  // The block as the keyboard holds it now, merged as at any connect (a read into the profile takes its
  // custom colours too, now that their positions are known, from the bank read with the block).
  const bool blockRead = TakeBlockCopy(reads->block);
  if (blockRead) {
    m_connectBank = &reads->bank;
    ReconcileWithDevice(keepProfile);
    m_connectBank = nullptr;
  }
  readsDone = readsDone && blockRead;
  RefreshControls();
  PersistDeviceRecord();
  return readsDone;
}

DeviceValues CMoraventKeyboardDevice::ProfileOver(const DeviceValues& device) {
  DeviceValues profile = device;
  if (device.block.size() == KeyboardSettingsBlock::kSize) {
    KeyboardSettingsBlock block;
    std::memcpy(block.bytes, device.block.data(), KeyboardSettingsBlock::kSize);
    block.PutSystemStages(m_profile.GetSystemStages());
    block.PutLight(m_profile.GetLightInfo(), m_defaultLightValues);
    profile.block.assign(block.bytes, block.bytes + KeyboardSettingsBlock::kSize);
  }
  const int keys = static_cast<int>(device.keys.size() / 3);
  if (keys > 0 && keys <= key_slots::kMaxKeys)
    profile.keys = key_slots::BuildTable(device.keys.data(), keys, m_keySlotMap, UploadedKeys(GetKeyList()), TableMacroCount());
  return profile;
}

void CMoraventKeyboardDevice::TakeDeviceValues(const DeviceValues& device, const ValueMerge& merge) {
  const BYTE previousMode = m_lightState.mode.load();
  const int previousGroup = m_profile.GetCustomLightModeGroupIndex();
  if (!merge.takenMembers.empty() && device.block.size() == KeyboardSettingsBlock::kSize) {
    KeyboardSettingsBlock held;
    std::memcpy(held.bytes, device.block.data(), KeyboardSettingsBlock::kSize);
    KeyboardSettingsBlock::ProfileValues values{m_profile.GetLightInfo(), m_profile.GetSystemStages()};
    for (size_t member : merge.takenMembers)
      held.TakeMember(KeyboardSettingsBlock::kMembers[member], m_defaultLightValues, values);
    m_profile.SetLightInfo(values.light);
    m_profile.SetSystemStages(values.system);
    m_profile.SetCustomLightModeGroupIndex(values.light.CustomGroup);
    // A custom-colour mode or group the keyboard took by itself shows its own colours: its bank is read
    // before the page sets the mode up from the profile.
    if (values.light.LightMode == kCustomColorMode &&
        (previousMode != kCustomColorMode || previousGroup != values.light.CustomGroup)) {
      StoreLightParams(values.light);
      if (m_connectBank != nullptr)
        TakeCustomLightColors(*m_connectBank, false);  // read with the block, off the window's thread
      else
        ReadCustomLightColors();
    }
  }
  TakeDeviceKeys(device.keys, merge.takenSlots);
  SaveProfile();
  TakeProfileRecords();
  OweTakenValues((merge.takenMembers.empty() ? 0u : ShareBlock) | (merge.takenSlots.empty() ? 0u : ShareKeys));
}

void CMoraventKeyboardDevice::OnSyncRequest() {
  // A profile-list sync request is this page's and is answered once.
  if (TakeProfileSyncRequest()) {
    if (m_profileControl != nullptr) {
      m_profileControl->ResetProfile();
    }
    ReloadProfile();
    ClearKeyButtonStates();
  }
  // The keyboard's own values read off the window's thread and merged with the profile: what it alone
  // changed is the profile's. Before its connect has read it, the connect does.
  m_commandChannel.SetSyncLighting(false);
  if (IsConnectFinished()) OnDeviceChanged();
  RefreshControls();
}

int CMoraventKeyboardDevice::IsLinkOnline() { return QueryReceiverLinkOnline(); }

CMoraventUSBDevice::PowerReading CMoraventKeyboardDevice::ReadPowerReading() { return ReadDevicePowerStatus(); }

// ---- Profile --------------------------------------------------------------------------------------

void CMoraventKeyboardDevice::SetProfilePaths() { PointProfileAt(m_profile, L"keyboard"); }

CMoraventUSBDevice::CDuiString CMoraventKeyboardDevice::GetProfileName() { return m_profile.GetProfilePath(); }

void CMoraventKeyboardDevice::SaveProfile() { SaveProfileData(m_profile, L"keyboard"); }

void CMoraventKeyboardDevice::SetProfileIndex(int index) {
  CMoraventUSBDevice::SetProfileIndex(index);
  m_profile.SetDeviceIndex(0);
}

int CMoraventKeyboardDevice::ReloadProfile() {
  SetProfilePaths();
  m_profile.LoadProfile(m_profile.GetProfilePath());
  TakeProfileRecords();
  return 1;
}

void CMoraventKeyboardDevice::TakeProfileRecords() {
  StoreKeyList(m_profile.GetKeyList());
  ApplyLightSettings();
  m_systemStages = m_profile.GetSystemStages();
}

void CMoraventKeyboardDevice::LoadDefaultProfile() {
  // The template's entry goes into the current profile's file.
  SetProfilePaths();
  m_profile.LoadProfile(GetDefaultProfilePath());
  StoreKeyList(m_profile.GetKeyList());
  ApplyLightSettings();
  m_systemStages = m_profile.GetSystemStages();
  SaveProfile();
  RefreshControls();
}

std::vector<KeyAssignment> CMoraventKeyboardDevice::GetKeyList() const { return KeyListOf(m_keyList); }

void CMoraventKeyboardDevice::SetKeyList(std::vector<KeyAssignment> keys) {
  StoreKeyList(keys);
  m_profile.SetKeyList(keys);
}

// ---- Light settings -------------------------------------------------------------------------------

void CMoraventKeyboardDevice::SetUpLightMode(BYTE previousMode, BYTE mode, bool fromDevice, const ColorBankRead* bankRead) {
  if (!m_keyboardLightEngine->EnterLightMode(previousMode, mode)) return;
  if (!fromDevice)
    ShowCustomLightGroup();
  else if (bankRead != nullptr)
    TakeCustomLightColors(*bankRead, false);  // the bank as the device holds it: nothing to send back
  else
    ReadCustomLightColors();
}

int CMoraventKeyboardDevice::ApplyLightSettings() {
  const BYTE previousMode = m_lightState.mode.load();
  LightParams params = m_profile.GetLightInfo();
  // The mode list holds the built-in modes only; the profile follows, so that its next save keeps it.
  if (TakeListedLightMode(L"keyboard", params.LightMode, m_defaultLightNames.size())) m_profile.SetLightInfo(params);
  StoreLightParams(params);
  m_audioLight = m_profile.GetAudioLightInfo();
  m_keyboardLightEngine->SetAudioLightParams(m_audioLight);
  m_lightState.mode.store(params.LightMode);
  m_lightState.brightness.store(params.Brightness);
  m_lightState.speed.store(params.Speed);
  m_lightState.colorful.store(params.MultiColor);
  m_lightState.red.store(params.Red);
  m_lightState.green.store(params.Green);
  m_lightState.blue.store(params.Blue);
  m_lightState.customGroup.store(params.CustomGroup);
  // The profile's direction and sub-mode too: a connect that reads nothing into the profile shows them.
  m_lightState.direction.store(params.Direction);
  m_lightState.subMode.store(params.SubMode);
  PublishLightState(params.LightMode, LockedLightParams().Speed);
  SetUpLightMode(previousMode, params.LightMode, false);
  // The per-key list before the configuration file is read, the timed effect list after.
  std::vector<LightListRecord> perKey = m_profile.GetLightList();
  m_profile.LoadConfig(m_profile.GetConfigPath());
  TakeLightLists(std::move(perKey), m_profile.GetLightEffectList());
  return 1;
}

void CMoraventKeyboardDevice::SetLightParams(DWORD w0, DWORD w1, DWORD w2, DWORD w3) {
  CMoraventUSBDevice::SetLightParams(w0, w1, w2, w3);
  m_profile.SetLightInfo(LockedLightParams());
}

LightParams CMoraventKeyboardDevice::GetLightParams() { return LockedLightParams(); }

void CMoraventKeyboardDevice::SetAudioLightInfo(DWORD w0, DWORD w1, BYTE colorTypeFlag) {
  CMoraventUSBDevice::SetAudioLightInfo(w0, w1, colorTypeFlag);
  m_profile.SetAudioLightInfo(m_audioLight);
}

AudioLightParams CMoraventKeyboardDevice::GetAudioLightInfo(bool takeSwatchColor) {
  return CMoraventUSBDevice::GetAudioLightInfo(takeSwatchColor);
}

// ---- Name lists, refresh, macro list changes ------------------------------------------------------

void CMoraventKeyboardDevice::LoadNameLists() {
  // The macro names go first: a missing macro list leaves none.
  m_macroNames.clear();
  ReadNameListFiles(L"macro.config");
  m_profile.SetListedLightModes(static_cast<int>(m_defaultLightNames.size()));
}

void CMoraventKeyboardDevice::RefreshControls() {
  LoadNameLists();
  RefreshKeyTooltips();
  ShowLightSettings();
  ShowAudioLightSettings();
  // Shown as the profile holds it: what a read took within its bounds is written by the next save.
  TakeCustomLightGroup(LockedLightParams().CustomGroup);
  SetWinLockOption(m_systemStages.WinFlag != 0);
  SetWFlagOption(m_systemStages.WFlag != 0);
  Set6FlagOption(m_systemStages.Key6Flag != 0);
  SetRepeatRate(m_systemStages.Repeat);
  SetRepeatDelayOption(m_systemStages.RepeatDelay);
  ClearRepeatInput();
  SetRepeatInputTip();
  SetPollingRateOption(m_systemStages.PollingRate);
}

void CMoraventKeyboardDevice::OnMacroListChanged() {
  LoadNameLists();
  // Only a macro list that was read says which macros exist: without one no key loses its macro.
  const MacroListFile macros = MacroListFile::Read(GetDeviceDataFolder());
  bool changed = false;
  if (macros.IsRead()) {
    const int count = macros.Count();
    std::vector<KeyAssignment> keys = GetKeyList();
    for (KeyAssignment& key : keys) {
      if (key_slots::IsMacroType(key.Current.Type) && key.Current.P1 >= count) {
        key.Current = key.Default;
        changed = true;
      }
    }
    if (changed) SetKeyList(keys);
  }
  LoadNameLists();
  if (changed) RefreshKeyTooltips();
}

void CMoraventKeyboardDevice::ShowFunctionMode(int mode) {
  CMoraventUSBDevice::ShowFunctionMode(mode);
  if (mode != 1 && mode != 2) return;
  if (static_cast<size_t>(kFunctionKey) >= m_keyButtons.size()) return;
  if (CDeviceKeyButtonUI* button = m_keyButtons[kFunctionKey]) button->SetEnabled(mode == 1);
}

// ---- Device events --------------------------------------------------------------------------------

void CMoraventKeyboardDevice::OnDeviceEvent(USHORT code) {
  if (!m_commandChannel.IsOpen()) return;
  const BYTE high = static_cast<BYTE>(code >> 8);
  const BYTE low = static_cast<BYTE>(code & 0xFF);
  if (high != 0x10 && high != 0x11) return;
  m_lightState.profile.store(low & 0x0F);
  // The second index goes back to the device with the next upload.
  if (high == 0x11) m_blockCopy.bytes[KeyboardSettingsBlock::kSecondIndex] = static_cast<BYTE>((low & 0xF0) >> 4);
  RefreshControls();
}
