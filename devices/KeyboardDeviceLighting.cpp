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
  m_owner.NoteColorGroup(bank, true);
  // A bank built without the device's LED positions would hold no colour at all and erase the device's.
  if (!m_positionTableRead) {
    DebugLog(std::wstring(L"keyboard ") + what + L": colour bank " + std::to_wstring(bank) +
             L" not written: no LED positions of this device were read on this connection");
    // No miss of the device's while its connect is to come: the connect writes the group it shows, and
    // brings the others that wait here.
    if (!IsConnectToCome()) NoteRefusedBeforeConnectFinished();
    return HID_CMD_NO_REPLY;
  }
  const ColorBankImage image = BuildColorBankImage(colors, GetLedPositions(), form);
  const HidCommandResult result =
      m_commandChannel.WriteProfileColors(image.data(), ColorBankLength(m_deviceInfo.KeyCount()), bank, kColorBankSize);
  NoteUploadResult(result);
  if (result == HID_CMD_OK) {
    m_owner.NoteColorGroup(bank, false);
    AgreeOnBank(bank, image);
  } else {
    DebugLog(std::wstring(L"keyboard ") + what + L": colour bank " + std::to_wstring(bank) + L" not written (" +
             std::to_wstring(result) + L")");
  }
  return result;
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
  const std::set<int> unwritten = UnwrittenBanks();
  const int group = CustomBank(L"custom colour upload");
  HidCommandResult result = group < 0 ? HID_CMD_NO_REPLY : UploadGroupColors(group, L"custom colour upload");
  // The groups painted while their banks could not be written, shown or not now.
  for (int other : unwritten) {
    if (other == group) continue;
    const HidCommandResult written = UploadGroupColors(other, L"custom colours of another group");
    if (result == HID_CMD_OK) result = written;
  }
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
  AgreeOnBank(bank, read.image);
  ::LoadCustomLightColors(frame, m_profile.GetLightColorInfo(bank, GetLedCount()));
  if (sendBack) SendCustomLightFrame();
}

std::optional<ColorBankImage> CMoraventKeyboardDevice::AgreedBank(int group) const {
  const std::vector<BYTE>* bytes = m_owner.AgreedColors(group);
  if (bytes == nullptr) return std::nullopt;
  ColorBankImage image{};
  std::copy_n(bytes->begin(), std::min(bytes->size(), image.size()), image.begin());
  return image;
}

void CMoraventKeyboardDevice::AgreeOnBank(int group, const ColorBankImage& image) {
  if (!IsCustomLightGroupValid(group)) return;
  m_owner.AgreeOnColors(group, {image.begin(), image.end()});
}

void CMoraventKeyboardDevice::MergeGroupColors(const ColorBankRead& read) {
  const LightParams params = LockedLightParams();
  const int group = params.CustomGroup;
  if (params.LightMode != kCustomColorMode || read.bank != group || read.result != HID_CMD_OK || !m_positionTableRead)
    return;
  // The keyboard holds the profile's colour of a key in either form a write gives it.
  LedFrame profileColors(GetLedFrame().Size());
  ::LoadCustomLightColors(profileColors, m_profile.GetLightColorInfo(group, GetLedCount()));
  const LedPositionMap& positions = GetLedPositions();
  const ColorBankImage raw = BuildColorBankImage(profileColors, positions, ColorBankForm::Raw);
  const ColorBankImage scaled = BuildColorBankImage(profileColors, positions, ColorBankForm::ScaledByAlpha);
  const auto same = [](const ColorBankImage& a, const ColorBankImage& b, size_t at) {
    return std::equal(a.begin() + static_cast<std::ptrdiff_t>(at), a.begin() + static_cast<std::ptrdiff_t>(at + 3),
                      b.begin() + static_cast<std::ptrdiff_t>(at));
  };
  const auto profileHolds = [&](const ColorBankImage& image, size_t at) {
    return same(image, raw, at) || same(image, scaled, at);
  };
  const std::optional<ColorBankImage> base = AgreedBank(group);
  // Without a base: a group the keyboard never took is the profile's; any other difference the keyboard's.
  const bool unwritten = m_owner.LacksColorGroup(group);
  const size_t keys = static_cast<size_t>(ColorBankLength(m_deviceInfo.KeyCount())) / 3;
  std::vector<size_t> taken;
  bool lacks = false;
  for (size_t led = 0; led < positions.size() && led < profileColors.Size(); ++led) {
    const uint8_t position = positions[led];
    if (position == kNoPosition || position >= keys) continue;
    const size_t at = 3u * position;
    if (profileHolds(read.image, at)) continue;
    const bool keyboardAlone = base ? !same(read.image, *base, at) && profileHolds(*base, at) : !unwritten;
    if (keyboardAlone)
      taken.push_back(led);
    else
      lacks = true;
  }
  if (!taken.empty()) {
    DebugLog(L"the device's own change is taken into the profile: the colours of custom group " +
             std::to_wstring(group) + L" (" + std::to_wstring(taken.size()) + L" keys)");
    LedFrame& frame = GetLedFrame();
    ::LoadCustomLightColors(frame, m_profile.GetLightColorInfo(group, GetLedCount()));
    // As the keyboard shows it: whole, so that a write of the group gives it back at full brightness.
    for (size_t led : taken) {
      const size_t at = 3u * positions[led];
      frame.Set(led, LedFrame::Pack(read.image[at], read.image[at + 1], read.image[at + 2], 255));
    }
    m_profile.SetLightColorInfo(CustomLightColorsOf(frame), group);
    SaveLightSettings();
    OweTakenValues(ShareBlock);
  }
  // What the keyboard holds now is the base of the next merge; a key it lacks is written with the profile's.
  AgreeOnBank(group, read.image);
  m_owner.NoteColorGroup(group, lacks);
}
