// The keyboard page's settings: reading the settings block into the page and the profile, its upload, the
// system-setting accessors and the settings controls (polling rate, the three key switches, the key repeat).
#include <string>

#include "CommandSessions.h"
#include "DebugLog.h"
#include "MoraventKeyboardDevice.h"
#include "StringHelpers.h"

using namespace DuiLib;

namespace {

std::wstring Numbered(LPCTSTR prefix, int index) { return std::wstring(prefix) + std::to_wstring(index); }

std::wstring ResultText(HidCommandResult result) { return std::to_wstring(static_cast<int>(result)); }

}  // namespace

// ---- Reading the settings block -------------------------------------------------------------------

CMoraventKeyboardDevice::BlockRead CMoraventKeyboardDevice::ReadBlock(CHidCommandChannel& channel, BYTE knownProfile) {
  BlockRead read;
  read.profile = knownProfile;
  read.asked = channel.IsOpen();
  if (!read.asked) return read;
  read.result = ReadCurrentProfileBlock(channel, false, read.profile, read.raw, KeyboardSettingsBlock::kSize,
                                        KeyboardSettingsBlock::kProfileStride);
  return read;
}

bool CMoraventKeyboardDevice::TakeBlockCopy(const BlockRead& read) {
  if (!read.asked) {
    m_blockRead = false;
    return false;
  }
  m_lightState.profile.store(read.profile);
  if (read.result != HID_CMD_OK) {
    DebugLog(L"keyboard settings: the block of the current profile could not be read (" + ResultText(read.result) + L")");
    NoteConnectRead(read.result);
    return false;
  }
  // What the device holds, byte for byte, for the merge with the profile.
  m_owner.ReadBlock(read.raw, KeyboardSettingsBlock::kSize);
  m_blockCopy = KeyboardSettingsBlock::FromDevice(read.raw, read.profile, m_defaultLightValues);
  m_blockRead = true;
  return true;
}

bool CMoraventKeyboardDevice::ReadBlockCopy(BYTE* profile) {
  if (!TakeBlockCopy(ReadBlock(m_commandChannel, m_lightState.profile.load()))) return false;
  if (profile != nullptr) *profile = m_lightState.profile.load();
  return true;
}

int CMoraventKeyboardDevice::ReadProfileSettings(int* profile, int) {
  // The page's light thread steps its own effects again.
  m_commandChannel.SetSyncLighting(false);
  if (!ReadBlockCopy()) return 0;
  if (profile != nullptr) *profile = m_lightState.profile.load();
  TakeBlockCopyIntoProfile();
  return 1;
}

bool CMoraventKeyboardDevice::TakeBlockCopyIntoProfile(const ColorBankRead* bankRead) {
  const KeyboardSettingsBlock& copy = m_blockCopy;
  const Json::Value before = m_profile.GetProfileDocument();

  LightParams params = LockedLightParams();
  const BYTE previousMode = params.LightMode;
  BYTE mode = copy.bytes[KeyboardSettingsBlock::kLightMode];
  // A device that runs a mode the host drives keeps the page's mode.
  if (mode == KeyboardSettingsBlock::kHostDrivenMode) mode = previousMode;
  m_lightState.mode.store(mode);
  m_lightState.brightness.store(copy.BrightnessLevel());
  m_lightState.speed.store(copy.SpeedLevel());
  m_lightState.direction.store(copy.bytes[KeyboardSettingsBlock::kDirection]);
  m_lightState.colorful.store(copy.bytes[KeyboardSettingsBlock::kColorful]);
  m_lightState.red.store(copy.bytes[KeyboardSettingsBlock::kRed]);
  m_lightState.green.store(copy.bytes[KeyboardSettingsBlock::kGreen]);
  m_lightState.blue.store(copy.bytes[KeyboardSettingsBlock::kBlue]);
  m_lightState.subMode.store(copy.bytes[KeyboardSettingsBlock::kSubMode]);
  m_lightState.customGroup.store(copy.bytes[KeyboardSettingsBlock::kCustomGroup]);

  params.LightMode = mode;
  params.Brightness = m_lightState.brightness.load();
  params.Speed = m_lightState.speed.load();
  params.Direction = m_lightState.direction.load();
  params.MultiColor = m_lightState.colorful.load();
  params.Red = m_lightState.red.load();
  params.Green = m_lightState.green.load();
  params.Blue = m_lightState.blue.load();
  params.SubMode = m_lightState.subMode.load();
  params.CustomGroup = m_lightState.customGroup.load();
  StoreLightParams(params);
  PublishLightState(mode, LockedLightParams().Speed);
  if (mode != previousMode || mode == kCustomColorMode) SetUpLightMode(previousMode, mode, true, bankRead);

  copy.GetSystemStages(m_systemStages);
  m_profile.SetSystemStages(m_systemStages);
  m_profile.SetLightInfo(params);
  // The device's values are now the profile's; a read that changes nothing leaves the file as it is.
  if (m_profile.GetProfileDocument() == before) return false;
  SaveProfile();
  return true;
}

// ---- Upload ---------------------------------------------------------------------------------------

int CMoraventKeyboardDevice::UploadProfileBlock(int profile, DWORD value, DWORD, DWORD, DWORD) {
  CHidCommandChannel& channel = m_commandChannel;
  if (!channel.IsOpen()) return HID_CMD_NO_REPLY;
  // Blocks lie 33 bytes apart in an area of one byte per profile number.
  if (profile < 0 || profile > 0xFF) {
    DebugLog(L"keyboard settings block: no on-board profile " + std::to_wstring(profile));
    return HID_CMD_NO_REPLY;
  }
  // The bytes the profile does not own go back as the device gave them: without a read on this
  // connection there is nothing to give back.
  if (!m_blockRead) {
    DebugLog(L"keyboard settings block not uploaded: no block of this device was read on this connection");
    NoteRefusedBeforeConnectFinished();
    return HID_CMD_NO_REPLY;
  }
  const KeyboardSettingsBlock block = ProfileBlock(value);
  const HidCommandResult result = RunUploadSession(channel, false, [&] {
    return channel.WriteConfig(block.bytes, static_cast<int>(KeyboardSettingsBlock::kSize),
                               profile * KeyboardSettingsBlock::kProfileStride);
  });
  NoteUploadResult(result);
  if (result == HID_CMD_OK && profile == 0) m_owner.WroteBlock(block.bytes, KeyboardSettingsBlock::kSize);
  if (result != HID_CMD_OK) DebugLog(L"keyboard settings block not uploaded (" + ResultText(result) + L")");
  return result;
}

KeyboardSettingsBlock CMoraventKeyboardDevice::ProfileBlock(DWORD value) {
  KeyboardSettingsBlock block = m_blockCopy;
  block.PutSystemStages(m_profile.GetSystemStages());
  block.PutLight(m_profile.GetLightInfo(), m_defaultLightValues);
  block.bytes[KeyboardSettingsBlock::kProfileByte] = static_cast<BYTE>(value);
  return block;
}

// ---- System settings ------------------------------------------------------------------------------

void CMoraventKeyboardDevice::SetSystemStages(DWORD w0, DWORD w1, DWORD w2) {
  m_systemStages = KeyboardSystemStages::FromWords(w0, w1, w2);
  m_profile.SetSystemStages(m_systemStages);
}

void CMoraventKeyboardDevice::GetSystemStages(DWORD words[3]) const { m_systemStages.ToWords(words); }

// ---- Settings controls ----------------------------------------------------------------------------

CControlUI* CMoraventKeyboardDevice::Kept(CControlUI*& cache, LPCTSTR name) {
  if (cache == nullptr) cache = FindPageControl(name);
  return cache;
}

COptionUI* CMoraventKeyboardDevice::KeptOption(COptionUI*& cache, LPCTSTR name) {
  if (cache == nullptr) {
    CControlUI* control = FindPageControl(name);
    cache = control != nullptr ? static_cast<COptionUI*>(control->GetInterface(DUI_CTR_OPTION)) : nullptr;
  }
  return cache;
}

void CMoraventKeyboardDevice::SetOptionGroup(LPCTSTR prefix, int count, int index) {
  if (index < 0 || index >= count) index = 0;
  for (int j = 0; j < count; ++j) {
    CControlUI* control = FindPageControl(Numbered(prefix, j).c_str());
    auto* option = control != nullptr ? static_cast<COptionUI*>(control->GetInterface(DUI_CTR_OPTION)) : nullptr;
    if (option != nullptr) option->Selected(j == index, false);
  }
}

void CMoraventKeyboardDevice::SetPollingRateOption(int index) {
  SetOptionGroup(L"polling_rate_option_", kPollingRateOptions, index);
}

void CMoraventKeyboardDevice::SetWinLockOption(bool selected) {
  if (COptionUI* option = KeptOption(m_winLockOption, L"winlockflag_option")) option->Selected(selected, false);
}

bool CMoraventKeyboardDevice::IsWinLockChecked() {
  COptionUI* option = KeptOption(m_winLockOption, L"winlockflag_option");
  return option != nullptr && option->IsSelected();
}

void CMoraventKeyboardDevice::SetWFlagOption(bool selected) {
  if (COptionUI* option = KeptOption(m_wFlagOption, L"wflag_option")) option->Selected(selected, false);
}

bool CMoraventKeyboardDevice::IsWFlagChecked() {
  COptionUI* option = KeptOption(m_wFlagOption, L"wflag_option");
  return option != nullptr && option->IsSelected();
}

void CMoraventKeyboardDevice::Set6FlagOption(bool selected) {
  if (COptionUI* option = KeptOption(m_key6FlagOption, L"6flag_option")) option->Selected(selected, false);
}

bool CMoraventKeyboardDevice::Is6FlagChecked() {
  COptionUI* option = KeptOption(m_key6FlagOption, L"6flag_option");
  return option != nullptr && option->IsSelected();
}

void CMoraventKeyboardDevice::SetRepeatRate(int value) {
  CControlUI* control = Kept(m_repeatSlider, L"repeat_rate_slider");
  auto* slider = control != nullptr ? static_cast<CSliderUI*>(control->GetInterface(DUI_CTR_SLIDER)) : nullptr;
  if (slider != nullptr) slider->SetValue(value);
}

int CMoraventKeyboardDevice::GetRepeatRate() {
  CControlUI* control = Kept(m_repeatSlider, L"repeat_rate_slider");
  auto* slider = control != nullptr ? static_cast<CSliderUI*>(control->GetInterface(DUI_CTR_SLIDER)) : nullptr;
  return slider != nullptr ? slider->GetValue() : 0;
}

void CMoraventKeyboardDevice::SetRepeatDelayOption(int index) {
  if (index < 0 || index >= kRepeatDelayOptions) index = 0;
  SetOptionGroup(L"repeat_delay_check_", kRepeatDelayOptions, index);
  ShowRepeatDelayTime(index);
}

void CMoraventKeyboardDevice::ShowRepeatDelayTime(int index) {
  if (index < 0 || index >= kRepeatDelayOptions) index = 0;
  CControlUI* label = Kept(m_repeatDelayLabel, L"repeat_delay_time_label1");
  if (label == nullptr) return;
  // The language text is shown as it stands, followed by the number: it is never a format.
  std::wstring text = Translate(L"Repeat_Delay_Time").GetData();
  text += std::to_wstring((index + 1) * kRepeatDelayStepMs);
  text += L"ms";
  label->SetText(text.c_str());
}

void CMoraventKeyboardDevice::ClearRepeatInput() {
  if (CControlUI* edit = Kept(m_repeatInput, L"repeat_input_richedit")) edit->SetText(L"");
}

void CMoraventKeyboardDevice::SetRepeatInputTip() {
  CControlUI* control = Kept(m_repeatInput, L"repeat_input_richedit");
  auto* edit = control != nullptr ? static_cast<CRichEditUI*>(control->GetInterface(DUI_CTR_RICHEDIT)) : nullptr;
  if (edit != nullptr) edit->SetTipValue(Translate(L"Repeat_input_text"));
}

bool CMoraventKeyboardDevice::OnSettingsNotify(const TNotifyUI& msg) {
  if (msg.pSender == nullptr) return false;
  const CDuiString name = msg.pSender->GetName();
  // Only this page's own controls: the other pages have controls of the same names.
  if (FindPageControl(name) != msg.pSender) return false;
  KeyboardSystemStages stages = m_systemStages;
  bool upload = false;
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name.CompareNoCase(L"reset_repeat_btn") != 0) return false;
    ClearRepeatInput();
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_VALUECHANGED) {
    if (name.CompareNoCase(L"repeat_rate_slider") != 0) return false;
    stages.Repeat = static_cast<WORD>(GetRepeatRate());
  } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
    CDuiString prefix;
    int n = -1;
    const bool numbered = SplitIndexedName(name, prefix, n);
    if (numbered && prefix.CompareNoCase(L"polling_rate_option_") == 0) {
      if (n < 0 || n >= kPollingRateOptions) n = 0;
      SetPollingRateOption(n);
      stages.PollingRate = static_cast<WORD>(n);
      upload = true;
    } else if (numbered && prefix.CompareNoCase(L"repeat_delay_check_") == 0) {
      if (n < 0 || n >= kRepeatDelayOptions) n = 0;
      SetRepeatDelayOption(n);
      stages.RepeatDelay = static_cast<WORD>(n);
    } else if (name.CompareNoCase(L"winlockflag_option") == 0) {
      stages.WinFlag = IsWinLockChecked() ? 1 : 0;
      upload = true;
    } else if (name.CompareNoCase(L"wflag_option") == 0) {
      stages.WFlag = IsWFlagChecked() ? 1 : 0;
      upload = true;
    } else if (name.CompareNoCase(L"6flag_option") == 0) {
      stages.Key6Flag = Is6FlagChecked() ? 1 : 0;
      upload = true;
    } else {
      return false;
    }
  } else {
    return false;
  }
  DWORD words[3];
  stages.ToWords(words);
  SetSystemStages(words[0], words[1], words[2]);
  SaveProfile();
  if (upload) WriteChange(ShareBlock);
  return true;
}

CMoraventUSBDevice::CDuiString CMoraventKeyboardDevice::Translate(LPCTSTR key) {
  CControlUI* probe = Kept(m_textProbe, L"text_test");
  if (probe == nullptr) return key;
  probe->SetText(key);
  return probe->GetText();
}
