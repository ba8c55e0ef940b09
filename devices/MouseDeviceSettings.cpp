// The mouse page's settings: reading the settings block into the page and the profile, the DPI stage,
// system-setting and light accessors, and the settings controls (DPI stages, option groups, combos,
// pointer and wheel controls, the settings tab).
#include <algorithm>
#include <cwchar>
#include <string>

#include "CommandSessions.h"
#include "DebugLog.h"
#include "MoraventMouseDevice.h"

using namespace DuiLib;

namespace {

constexpr int kPollingOptions = 6;
constexpr int kTwoOptions = 2;

std::wstring Numbered(LPCTSTR prefix, int index) { return std::wstring(prefix) + std::to_wstring(index); }

}  // namespace

// ---- Reading the settings block -------------------------------------------------------------------

CMoraventMouseDevice::BlockRead CMoraventMouseDevice::ReadBlock(CHidCommandChannel& channel, BYTE knownProfile) {
  BlockRead read;
  read.profile = knownProfile;
  read.asked = channel.IsOpen();
  if (!read.asked) return read;
  read.result = ReadCurrentProfileBlock(channel, true, read.profile, read.block.bytes, MouseSettingsBlock::kSize,
                                        MouseSettingsBlock::kProfileStride);
  return read;
}

bool CMoraventMouseDevice::TakeBlockCopy(const BlockRead& read) {
  if (!read.asked) {
    m_blockRead = false;
    return false;
  }
  m_currentProfile = read.profile;
  if (read.result != HID_CMD_OK) {
    DebugLog(L"mouse settings: the block of the current profile could not be read (" + std::to_wstring(read.result) + L")");
    NoteConnectRead(read.result);
    return false;
  }
  MouseSettingsBlock block = read.block;
  // What the device holds, byte for byte, for the merge with the profile.
  m_owner.ReadBlock(block.bytes, MouseSettingsBlock::kSize);
  block.bytes[MouseSettingsBlock::kProfileByte] = read.profile;
  block.bytes[MouseSettingsBlock::kLightMode] = block.LightModeIndex(m_defaultLightValues);
  block.bytes[MouseSettingsBlock::kZero] = 0;
  m_blockCopy = block;
  m_blockRead = true;
  return true;
}

bool CMoraventMouseDevice::ReadBlockCopy(BYTE* profile) {
  if (!TakeBlockCopy(ReadBlock(m_commandChannel, m_currentProfile))) return false;
  if (profile != nullptr) *profile = m_currentProfile;
  return true;
}

int CMoraventMouseDevice::ReadProfileSettings(int* profile, int) {
  m_commandChannel.SetSyncLighting(false);
  BYTE current = 0;
  if (!ReadBlockCopy(&current)) return 0;
  if (profile != nullptr) *profile = current;
  TakeBlockCopyIntoProfile();
  return 1;
}

bool CMoraventMouseDevice::TakeBlockCopyIntoProfile() {
  const MouseSettingsBlock& block = m_blockCopy;
  const Json::Value before = m_profile.GetProfileDocument();

  const BYTE mode = block.bytes[MouseSettingsBlock::kLightMode];
  const BYTE brightness = block.BrightnessLevel();
  const BYTE speed = block.SpeedLevel();

  m_lightMode.store(mode);
  m_brightness.store(brightness);
  m_speed.store(speed);
  m_colorful.store(block.bytes[MouseSettingsBlock::kColorful]);
  m_red.store(block.bytes[MouseSettingsBlock::kRed]);
  m_green.store(block.bytes[MouseSettingsBlock::kGreen]);
  m_blue.store(block.bytes[MouseSettingsBlock::kBlue]);
  PublishLightState(mode, speed);
  LightParams params = LockedLightParams();
  params.LightMode = mode;
  params.Brightness = brightness;
  params.Speed = speed;
  params.MultiColor = block.bytes[MouseSettingsBlock::kColorful];
  params.Red = block.bytes[MouseSettingsBlock::kRed];
  params.Green = block.bytes[MouseSettingsBlock::kGreen];
  params.Blue = block.bytes[MouseSettingsBlock::kBlue];
  StoreLightParams(params);

  block.GetSystemStages(m_systemStages);
  m_profile.SetSystemStages(m_systemStages);
  const BYTE stage = block.ActiveStage();
  if (stage < kDpiStageCount)
    m_profile.SetStageActive(stage);
  else
    DebugLog(L"mouse settings: the device names DPI stage " + std::to_wstring(stage) + L"; the profile keeps its own");
  m_profile.SetLightInfo(params);
  // A read that changes nothing leaves the file as it is.
  if (m_profile.GetProfileDocument() == before) return false;
  SaveProfile();
  return true;
}

// ---- DPI stages -------------------------------------------------------------------------------------

CControlUI* CMoraventMouseDevice::FindNumbered(LPCTSTR prefix, int index) {
  return FindPageControl(Numbered(prefix, index).c_str());
}

COptionUI* CMoraventMouseDevice::FindOption(LPCTSTR name) {
  CControlUI* control = FindPageControl(name);
  return control != nullptr ? static_cast<COptionUI*>(control->GetInterface(DUI_CTR_OPTION)) : nullptr;
}

CControlUI* CMoraventMouseDevice::Kept(CControlUI*& cache, LPCTSTR name) {
  if (cache == nullptr) cache = FindPageControl(name);
  return cache;
}

void CMoraventMouseDevice::SelectDpiStage(int stage) {
  m_profile.SetStageActive(stage);
  HighlightDpiEdit(stage);
  for (int n = 0; n < kDpiStageCount; ++n) {
    if (COptionUI* check = FindOption(Numbered(L"DPI_select_check_", n).c_str())) check->Selected(n == stage, false);
  }
}

void CMoraventMouseDevice::HighlightDpiEdit(int stage) {
  for (int n = 0; n < kDpiStageCount; ++n) {
    if (CControlUI* edit = FindNumbered(L"DPI_edit_", n)) edit->SetBorderColor(n == stage ? kActiveEditBorder : kEditBorder);
  }
}

void CMoraventMouseDevice::SetDpiStages(const std::vector<DpiStageRecord>& stages) {
  m_dpiStages = stages;
  m_profile.SetDpiStages(stages);
}

DWORD CMoraventMouseDevice::GetDpiStageColor(int stage) {
  CControlUI* option = FindNumbered(L"DPI_color_option_", stage);
  return option != nullptr ? option->GetBkColor() : 0;
}

void CMoraventMouseDevice::SetDpiStageColor(int stage, DWORD color) {
  if (CControlUI* option = FindNumbered(L"DPI_color_option_", stage)) option->SetBkColor(color);
}

void CMoraventMouseDevice::EnableDpiStage(int stage, bool enable) {
  CControlUI* layout = FindNumbered(L"DPI_layout_", stage);
  if (layout == nullptr) return;
  layout->SetEnabled(enable);
  COptionUI* check = FindOption(Numbered(L"DPI_enable_check_", stage).c_str());
  if (check == nullptr) return;
  check->Selected(enable, false);
  if (enable) return;
  // The last stage in use cannot be switched off.
  COptionUI* last = nullptr;
  int selected = 0;
  for (int n = 0; n < kDpiStageCount; ++n) {
    COptionUI* other = FindOption(Numbered(L"DPI_enable_check_", n).c_str());
    if (other != nullptr && other->IsSelected()) {
      ++selected;
      last = other;
    }
  }
  if (selected == 1) last->SetEnabled(false);
}

bool CMoraventMouseDevice::IsDpiStageEnabled(int stage) {
  COptionUI* check = FindOption(Numbered(L"DPI_enable_check_", stage).c_str());
  return check != nullptr && check->IsSelected();
}

void CMoraventMouseDevice::SetDpiStageValue(int stage, int value) {
  CControlUI* found = FindNumbered(L"DPI_slider_", stage);
  auto* slider = found != nullptr ? static_cast<CSliderUI*>(found->GetInterface(DUI_CTR_SLIDER)) : nullptr;
  if (slider == nullptr) return;
  slider->SetValue(value);
  CControlUI* edit = FindNumbered(L"DPI_edit_", stage);
  if (edit == nullptr) return;
  const bool active = stage == m_profile.GetStageActive();
  slider->SetForeImage(L"Control/SliderBar_BK1.png");
  LPCTSTR thumb = active ? L"Control/SliderBar1_Thumb.png" : L"Control/SliderBar2_Thumb.png";
  slider->SetThumbImage(thumb);
  slider->SetThumbHotImage(thumb);
  slider->SetThumbPushedImage(thumb);
  if (COptionUI* enable = FindOption(Numbered(L"DPI_enable_check_", stage).c_str())) enable->SetEnabled(!active);
  if (COptionUI* select = FindOption(Numbered(L"DPI_select_check_", stage).c_str())) select->Selected(active, false);
  edit->SetBorderColor(active ? kActiveEditBorder : kEditBorder);
  // The edit shows the value rounded up to the DPI step.
  const int shown = value % kDpiStep > 0 ? value / kDpiStep * kDpiStep + kDpiStep : value;
  edit->SetText(std::to_wstring(shown).c_str());
}

int CMoraventMouseDevice::GetDpiSliderValue(int stage) {
  CControlUI* found = FindNumbered(L"DPI_slider_", stage);
  auto* slider = found != nullptr ? static_cast<CSliderUI*>(found->GetInterface(DUI_CTR_SLIDER)) : nullptr;
  return slider != nullptr ? slider->GetValue() : 0;
}

int CMoraventMouseDevice::GetDpiEditValue(int stage) {
  CControlUI* edit = FindNumbered(L"DPI_edit_", stage);
  if (edit == nullptr) return 0;
  // As the runtime reads a number: leading blanks and a sign, digits up to the first other character.
  const CDuiString text = edit->GetText();
  const long long value = std::wcstoll(text.GetData(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(value, kDpiMin, kDpiMax));
}

// ---- System settings ------------------------------------------------------------------------------

void CMoraventMouseDevice::PackSystemStages(const MouseSystemStages& stages, DWORD words[10]) {
  const WORD* values = reinterpret_cast<const WORD*>(&stages);
  constexpr size_t kValues = sizeof(MouseSystemStages) / sizeof(WORD);
  for (size_t w = 0; w < 10; ++w) {
    const DWORD low = 2 * w < kValues ? values[2 * w] : 0;
    const DWORD high = 2 * w + 1 < kValues ? values[2 * w + 1] : 0;
    words[w] = low | high << 16;
  }
}

void CMoraventMouseDevice::SetSystemStages(const DWORD words[10]) {
  MouseSystemStages stages{};
  WORD* values = reinterpret_cast<WORD*>(&stages);
  constexpr size_t kValues = sizeof(MouseSystemStages) / sizeof(WORD);
  for (size_t i = 0; i < kValues; ++i) values[i] = static_cast<WORD>(words[i / 2] >> (16 * (i % 2)));
  SetSystemStages(stages);
}

void CMoraventMouseDevice::SetSystemStages(const MouseSystemStages& stages) {
  m_systemStages = stages;
  m_profile.SetSystemStages(stages);
}

CComboUI* CMoraventMouseDevice::Combo(CComboUI*& cache, LPCTSTR name) {
  if (cache == nullptr) cache = dynamic_cast<CComboUI*>(FindPageControl(name));
  return cache;
}

void CMoraventMouseDevice::SetKeyDelayIndex(int index) {
  if (CComboUI* combo = Combo(m_keyDelayCombo, L"Key_Delay_combo_timeSelect")) combo->SelectItem1(index, false, false);
}
void CMoraventMouseDevice::SetDormancyIndex(int index) {
  if (CComboUI* combo = Combo(m_dormancyCombo, L"Dormancy_combo_timeSelect")) combo->SelectItem1(index, false, false);
}
void CMoraventMouseDevice::SetAntiShakeIndex(int index) {
  if (CComboUI* combo = Combo(m_antiShakeCombo, L"Anti_Shake_combo_timeSelect")) combo->SelectItem1(index, false, false);
}
int CMoraventMouseDevice::GetKeyDelayIndex() {
  CComboUI* combo = Combo(m_keyDelayCombo, L"Key_Delay_combo_timeSelect");
  return combo != nullptr ? combo->GetCurSel() : -1;
}
int CMoraventMouseDevice::GetDormancyIndex() {
  CComboUI* combo = Combo(m_dormancyCombo, L"Dormancy_combo_timeSelect");
  return combo != nullptr ? combo->GetCurSel() : -1;
}
int CMoraventMouseDevice::GetAntiShakeIndex() {
  CComboUI* combo = Combo(m_antiShakeCombo, L"Anti_Shake_combo_timeSelect");
  return combo != nullptr ? combo->GetCurSel() : -1;
}

// ---- Light parameters -----------------------------------------------------------------------------

void CMoraventMouseDevice::SetLightParams(DWORD w0, DWORD w1, DWORD w2, DWORD w3) {
  CMoraventUSBDevice::SetLightParams(w0, w1, w2, w3);
  m_profile.SetLightInfo(LockedLightParams());
}

LightParams CMoraventMouseDevice::GetLightParams() { return LockedLightParams(); }

DWORD CMoraventMouseDevice::GetLightColor() const {
  return m_red.load() | static_cast<DWORD>(m_green.load()) << 8 | static_cast<DWORD>(m_blue.load()) << 16;
}

// ---- Option groups, pointer and wheel, settings tab ------------------------------------------------

void CMoraventMouseDevice::SetOptionGroup(LPCTSTR prefix, int count, int index) {
  if (index < 0 || index >= count) index = 0;
  for (int j = 0; j < count; ++j) {
    if (COptionUI* option = FindOption(Numbered(prefix, j).c_str())) option->Selected(j == index, false);
  }
}

void CMoraventMouseDevice::SetPollingRateOption(int index) {
  SetOptionGroup(L"polling_rate_option_", kPollingOptions, index);
}
void CMoraventMouseDevice::SetLinearCalibrationOption(int index) {
  SetOptionGroup(L"Linear_Calibration_option_", kTwoOptions, index);
}
void CMoraventMouseDevice::SetSilentAltitudeOption(int index) {
  SetOptionGroup(L"Silent_Altitude_option_", kTwoOptions, index);
}
void CMoraventMouseDevice::SetDeepSleepOption(int index) { SetOptionGroup(L"deep_sleep_option_", kTwoOptions, index); }
void CMoraventMouseDevice::SetMotionSyncOption(int index) { SetOptionGroup(L"motion_sync_option_", kTwoOptions, index); }
void CMoraventMouseDevice::SetSensorLiftOption(int index) { SetOptionGroup(L"sensor_lif_option_", kTwoOptions, index); }

int CMoraventMouseDevice::GetPointerSpeed() {
  auto* slider = dynamic_cast<CProgressUI*>(Kept(m_pointerSpeedSlider, L"pointer_speed_slider"));
  return slider != nullptr ? slider->GetValue() : 0;
}

bool CMoraventMouseDevice::IsPointerPrecisionChecked() {
  auto* check = dynamic_cast<COptionUI*>(Kept(m_pointerPrecisionCheck, L"pointer_precision_check"));
  return check != nullptr && check->IsSelected();
}

void CMoraventMouseDevice::SetScrollSettings(bool page, int speed) {
  auto* check = dynamic_cast<COptionUI*>(Kept(m_scrollPageCheck, L"scrolls_page_check"));
  auto* slider = dynamic_cast<CProgressUI*>(Kept(m_scrollSpeedSlider, L"scroll_speed_slider"));
  if (check == nullptr || slider == nullptr) return;
  check->Selected(page, false);
  slider->SetValue(speed);
}

bool CMoraventMouseDevice::IsScrollPageChecked() {
  auto* check = dynamic_cast<COptionUI*>(Kept(m_scrollPageCheck, L"scrolls_page_check"));
  return check != nullptr && check->IsSelected();
}

int CMoraventMouseDevice::GetScrollSpeed() {
  auto* slider = dynamic_cast<CProgressUI*>(Kept(m_scrollSpeedSlider, L"scroll_speed_slider"));
  return slider != nullptr ? slider->GetValue() : 0;
}

int CMoraventMouseDevice::GetDoubleClickSpeed() {
  auto* slider = dynamic_cast<CProgressUI*>(Kept(m_doubleClickSlider, L"double_click_slider"));
  return slider != nullptr ? slider->GetValue() : 0;
}

int CMoraventMouseDevice::GetDoubleClickMax() {
  auto* slider = dynamic_cast<CProgressUI*>(Kept(m_doubleClickSlider, L"double_click_slider"));
  return slider != nullptr ? slider->GetMaxValue() : 0;
}

void CMoraventMouseDevice::SelectSettingsTab(int index) {
  auto* tab = dynamic_cast<CTabLayoutUI*>(FindPageControl(L"mouse_device_seting_layout"));
  if (tab == nullptr) return;
  const int page = index >= 0 && index < tab->GetCount() ? index : 0;
  tab->SelectItem(page, false);
  auto* options = dynamic_cast<CContainerUI*>(FindPageControl(L"mouse_option_layout"));
  if (options == nullptr) return;
  const CDuiString wanted = Numbered(L"mouse_device_seting_option_", page).c_str();
  for (int i = 0; i < options->GetCount(); ++i) {
    CControlUI* child = options->GetItemAt(i);
    auto* option = child != nullptr ? static_cast<COptionUI*>(child->GetInterface(DUI_CTR_OPTION)) : nullptr;
    if (option != nullptr) option->Selected(child->GetName().CompareNoCase(wanted) == 0, false);
  }
}
