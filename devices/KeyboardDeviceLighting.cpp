// The keyboard page's own lighting: key events and music input handed to its engine, and the custom
// per-key colours of mode 20 between the light panel, the frame, the profile and the device's colour
// banks. Everything here runs on the user-interface thread except OnDeviceKeyEvent (listener thread).
#include <algorithm>
#include <string>

#include "DebugLog.h"
#include "DeviceProfileRecord.h"
#include "LightControlUI.h"
#include "MoraventKeyboardDevice.h"

namespace {

// A failed bank write holds the next transfer back this long.
constexpr DWORD kBankFailurePauseMs = 200;

}  // namespace

void CMoraventKeyboardDevice::OnDeviceKeyEvent(int slot, int kind) { m_keyboardLightEngine->OnDeviceKeyEvent(slot, kind); }

void CMoraventKeyboardDevice::OnMusicSpectrum(const int32_t* values, int count) {
  if (values == nullptr || count <= 0) return;
  m_keyboardLightEngine->OnMusicSpectrum(values, static_cast<size_t>(count));
}

void CMoraventKeyboardDevice::OnMusicBands(const int32_t* values, int count) {
  if (values == nullptr || count <= 0) return;
  m_keyboardLightEngine->OnMusicBands(values, static_cast<size_t>(count));
}

// ---- Custom per-key colours ------------------------------------------------------------------------

int CMoraventKeyboardDevice::CustomBank(const wchar_t* what) {
  const int group = LockedLightParams().CustomGroup;
  if (IsCustomLightGroupValid(group)) return group;
  DebugLog(std::wstring(L"keyboard ") + what + L": custom group " + std::to_wstring(group) + L" has no colour bank");
  return -1;
}

HidCommandResult CMoraventKeyboardDevice::WriteColorBank(ColorBankForm form, const wchar_t* what) {
  return WriteColorBank(GetLedFrame(), form, what);
}

HidCommandResult CMoraventKeyboardDevice::WriteColorBank(const LedFrame& colors, ColorBankForm form, const wchar_t* what) {
  const int bank = CustomBank(what);
  if (bank < 0) return HID_CMD_NO_REPLY;
  return WriteColorBankOf(bank, colors, form, what);
}

HidCommandResult CMoraventKeyboardDevice::WriteColorBankOf(int bank, const LedFrame& colors, ColorBankForm form,
                                                           const wchar_t* what) {
  // Until a write of it passes, the bank is brought along by the next whole upload of the colours. A
  // keyboard not connected has its banks read at its connect instead.
  if (m_commandChannel.IsOpen()) m_unwrittenBanks.insert(bank);
  // A bank built without the device's LED positions would hold no colour at all and erase the device's.
  if (!m_positionTableRead) {
    DebugLog(std::wstring(L"keyboard ") + what + L": colour bank " + std::to_wstring(bank) +
             L" not written: no LED positions of this device were read on this connection");
    // No miss of the device's while its connect is to come: the connect writes the group it shows, and
    // brings the others that wait here.
    if (!IsConnectToCome()) NoteRefusedBeforeConnectFinished();
    PersistColorMarks();
    return HID_CMD_NO_REPLY;
  }
  const ColorBankImage image = BuildColorBankImage(colors, GetLedPositions(), form);
  const HidCommandResult result =
      m_commandChannel.WriteProfileColors(image.data(), ColorBankLength(m_deviceInfo.KeyCount()), bank, kColorBankSize);
  NoteUploadResult(result);
  if (result == HID_CMD_OK) {
    m_unwrittenBanks.erase(bank);
  } else {
    DebugLog(std::wstring(L"keyboard ") + what + L": colour bank " + std::to_wstring(bank) + L" not written (" +
             std::to_wstring(result) + L")");
  }
  PersistColorMarks();
  return result;
}

void CMoraventKeyboardDevice::PersistColorMarks() {
  if (m_profileName.IsEmpty()) return;
  // What an earlier run left there is the page's too before anything is written over it.
  if (m_colorMarksProfile != m_profileName.GetData()) TakeColorMarksFromRecord();
  if (m_unwrittenBanks == m_recordedBanks) return;
  if (DeviceProfileRecord(GetDeviceDataFolder()).SetUnwrittenColors(DeviceKey(), m_profileName, m_unwrittenBanks))
    m_recordedBanks = m_unwrittenBanks;
}

void CMoraventKeyboardDevice::TakeColorMarksFromRecord() {
  if (m_profileName.IsEmpty()) return;
  const DeviceProfileRecord::ColorGroups marks =
      DeviceProfileRecord(GetDeviceDataFolder()).UnwrittenColors(DeviceKey(), m_profileName);
  m_colorMarksProfile = m_profileName.GetData();
  m_recordedBanks = marks.groups;
  m_unwrittenBanks.insert(marks.groups.begin(), marks.groups.end());
  // Which groups an earlier version left unwritten it never kept: the catch-up writes all of them.
  if (marks.every) m_everyBankUnwritten = true;
}

void CMoraventKeyboardDevice::LoadGroupColors(int group, LedFrame& bank) {
  const std::vector<KeyColor> colors = m_profile.GetLightColorInfo(group, GetLedCount());
  ::LoadCustomLightColors(bank, colors);
  if (group == LockedLightParams().CustomGroup && LockedLightParams().LightMode == kCustomColorMode)
    ::LoadCustomLightColors(GetLedFrame(), colors);
}

ColorBankImage CMoraventKeyboardDevice::GroupBankImage(int group) {
  // The bank is built from a frame of its own: outside the custom mode the light thread steps the shown one.
  LedFrame bank(GetLedFrame().Size());
  LoadGroupColors(group, bank);
  return BuildColorBankImage(bank, GetLedPositions(), ColorBankForm::ScaledByAlpha);
}

HidCommandResult CMoraventKeyboardDevice::UploadGroupColors(int group, const wchar_t* what) {
  LedFrame bank(GetLedFrame().Size());
  LoadGroupColors(group, bank);
  return WriteColorBankOf(group, bank, ColorBankForm::ScaledByAlpha, what);
}

void CMoraventKeyboardDevice::SendCustomLightFrame() {
  if (LockedLightParams().LightMode != kCustomColorMode) return;
  if (WriteColorBank(ColorBankForm::Raw, L"custom colours") != HID_CMD_OK) Sleep(kBankFailurePauseMs);
}

void CMoraventKeyboardDevice::StoreCustomColorsInProfile() {
  CLightControlUI* panel = GetLightControl();
  const int group = panel != nullptr ? panel->GetCustomMode() : -1;
  if (group == -1) return;
  m_profile.SetLightColorInfo(CustomLightColorsOf(GetLedFrame()), group);
  SaveLightSettings();
}

void CMoraventKeyboardDevice::SetCustomLightGroup(int group) {
  if (TakeCustomLightGroup(group)) SaveLightSettings();
}

bool CMoraventKeyboardDevice::TakeCustomLightGroup(int group) {
  if (!IsCustomLightGroupValid(group)) {
    DebugLog(L"keyboard custom group refused: " + std::to_wstring(group));
    return false;
  }
  if (CLightControlUI* panel = GetLightControl()) panel->SelectCustomMode(group);
  m_profile.SetCustomLightModeGroupIndex(group);
  m_lightState.customGroup.store(static_cast<BYTE>(group));
  m_blockCopy.bytes[KeyboardSettingsBlock::kCustomGroup] = static_cast<BYTE>(group);
  return true;
}

void CMoraventKeyboardDevice::LoadCustomLightColors() {
  const int group = m_profile.GetCustomLightModeGroupIndex();
  ::LoadCustomLightColors(GetLedFrame(), m_profile.GetLightColorInfo(group, GetLedCount()));
  SendCustomLightFrame();
}

void CMoraventKeyboardDevice::ShowCustomLightGroup() {
  const int group = m_profile.GetCustomLightModeGroupIndex();
  ::LoadCustomLightColors(GetLedFrame(), m_profile.GetLightColorInfo(group, GetLedCount()));
  if (CLightControlUI* panel = GetLightControl()) panel->SelectCustomMode(group);
  // Until the connect has read the keyboard its own colours are not known: the merge decides what goes.
  if (IsConnectFinished()) SendCustomLightFrame();
}

void CMoraventKeyboardDevice::FillCustomLightColor(bool on) {
  const LightParams params = LockedLightParams();
  ::FillCustomLightColor(GetLedFrame(), on, params.Red, params.Green, params.Blue);
  SendCustomLightFrame();
  StoreCustomColorsInProfile();
}

void CMoraventKeyboardDevice::PaintCustomLightKey(int led) {
  const LightParams params = LockedLightParams();
  if (params.LightMode != kCustomColorMode || led < 0 || led >= GetLedCount()) return;
  if (!::PaintCustomLightKey(GetLedFrame(), led, params.Red, params.Green, params.Blue)) return;
  StoreCustomColorsInProfile();
  // A failed write is logged; the key keeps its colour on the page and in the profile.
  WriteColorBank(ColorBankForm::Raw, L"painted key");
}

HidCommandResult CMoraventKeyboardDevice::UploadCustomLightColors() {
  // Taken from the profile as the connect left it: the groups it holds colours for.
  if (m_everyBankUnwritten) {
    m_everyBankUnwritten = false;
    const int groups = std::min(m_profile.GetLightColorGroupCount(), kCustomLightGroupCount);
    DebugLog(L"keyboard: the colour banks of all " + std::to_wstring(groups) + L" custom groups are written");
    for (int group = 0; group < groups; ++group) m_unwrittenBanks.insert(group);
  }
  const int group = CustomBank(L"custom colour upload");
  HidCommandResult result = group < 0 ? HID_CMD_NO_REPLY : UploadGroupColors(group, L"custom colour upload");
  // The groups painted while their banks could not be written, shown or not now.
  const std::set<int> unwritten = m_unwrittenBanks;
  for (int other : unwritten) {
    if (other == group) continue;
    const HidCommandResult written = UploadGroupColors(other, L"custom colours of another group");
    if (result == HID_CMD_OK) result = written;
  }
  PersistColorMarks();
  if (result != HID_CMD_OK) Sleep(kBankFailurePauseMs);
  return result;
}

void CMoraventKeyboardDevice::ReadCustomLightColors() {
  const int bank = CustomBank(L"custom colour read");
  if (bank < 0) return;
  // Without the LED positions the bank's bytes belong to no key.
  if (!m_positionTableRead) {
    DebugLog(L"keyboard custom colours not read: no LED positions of this device were read on this connection");
    return;
  }
  TakeCustomLightColors(ReadColorBank(m_commandChannel, bank, m_deviceInfo.KeyCount()), true);
}

CMoraventKeyboardDevice::ColorBankRead CMoraventKeyboardDevice::ReadColorBank(CHidCommandChannel& channel, int bank,
                                                                              int keyCount) {
  ColorBankRead read;
  read.bank = bank;
  read.result = channel.ReadProfileColors(read.image.data(), ColorBankLength(keyCount), bank, kColorBankSize);
  return read;
}

void CMoraventKeyboardDevice::TakeCustomLightColors(const ColorBankRead& read, bool sendBack) {
  const int bank = CustomBank(L"custom colour read");
  if (bank < 0) return;
  if (read.bank != bank || read.result != HID_CMD_OK) {
    DebugLog(L"keyboard custom colours not read from bank " + std::to_wstring(bank) + L" (" +
             std::to_wstring(read.bank == bank ? read.result : HID_CMD_NO_REPLY) + L")");
    return;
  }
  LedFrame& frame = GetLedFrame();
  ApplyColorBankImage(frame, GetLedPositions(), read.image);
  m_profile.SetLightColorInfo(CustomLightColorsOf(frame), bank);
  ::LoadCustomLightColors(frame, m_profile.GetLightColorInfo(bank, GetLedCount()));
  if (sendBack) SendCustomLightFrame();
}

void CMoraventKeyboardDevice::MergeGroupColors(const ColorBankRead& read) {
  const LightParams params = LockedLightParams();
  const int group = params.CustomGroup;
  if (params.LightMode != kCustomColorMode || read.bank != group || read.result != HID_CMD_OK || !m_positionTableRead)
    return;
  // Colours the keyboard never took: the catch-up writes them (the profile wins where both changed).
  if (m_everyBankUnwritten || m_unwrittenBanks.count(group) != 0) return;
  // The keyboard holds the profile's colours in either form a write gives them.
  const size_t length = static_cast<size_t>(ColorBankLength(m_deviceInfo.KeyCount()));
  LedFrame profileColors(GetLedFrame().Size());
  ::LoadCustomLightColors(profileColors, m_profile.GetLightColorInfo(group, GetLedCount()));
  const auto holds = [&](ColorBankForm form) {
    const ColorBankImage image = BuildColorBankImage(profileColors, GetLedPositions(), form);
    return std::equal(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length), read.image.begin());
  };
  if (holds(ColorBankForm::Raw) || holds(ColorBankForm::ScaledByAlpha)) return;
  DebugLog(L"the device's own change is taken into the profile: the colours of custom group " + std::to_wstring(group));
  TakeCustomLightColors(read, false);
  SaveLightSettings();
  OweTakenValues(ShareBlock);
}
