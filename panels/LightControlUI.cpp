#include "LightControlUI.h"

#include <cwchar>
#include <string>

#include "ControlLookup.h"
#include "DebugLog.h"

using namespace DuiLib;

namespace {

// ---- Which areas each light mode uses, per device table ----

// The areas a row enables or disables, in this order.
enum Area { kSevenColor, kColor, kPalette, kDirection, kBrightness, kSpeed, kAreaCount };
const LPCTSTR kAreaNames[kAreaCount] = {L"deng_7color_check", L"deng_color_layout", L"colorpallet_layout",
                                        L"deng_fx_layout",    L"deng_light_layout", L"deng_speed_layout"};
constexpr signed char kOn = 1, kOff = 0, kKeep = -1;

// What a row does besides its areas.
enum Extra : unsigned {
  kSameMode = 1u << 0,        // the same-mode option may show
  kColorLayoutOff = 1u << 1,  // "light_color_layout" disabled
  kSpeedHidden = 1u << 2,     // "deng_speed_layout" hidden
  kSubModes = 1u << 3,        // "light_combo_ZZCCmodeSelectLayout" shown
  kAudio = 1u << 4,           // "light_combo_AudiomodeSelectLayout" shown, "light_color_tablayout" page 1
  kCustom = 1u << 5,          // "lightcustom_layout" shown
};

struct DirectionTexts {
  LPCTSTR left;   // "deng_FXL_check"
  LPCTSTR right;  // "deng_FXR_check"
};
constexpr DirectionTexts kClockwise = {L"light_set_clockwise_text", L"light_set_anticlockwise_text"};
constexpr DirectionTexts kDownUp = {L"light_set_down_to_up_text", L"light_set_up_to_down_text"};
constexpr DirectionTexts kUpDown = {L"light_set_up_to_down_text", L"light_set_down_to_up_text"};
constexpr DirectionTexts kOutsideIn = {L"light_set_outside_to_inside_text", L"light_set_inside_to_outside_text"};
constexpr DirectionTexts kRightLeft = {L"light_set_right_to_left_text", L"light_set_left_to_right_text"};

struct ModeRow {
  int first, last;  // the modes of the row
  signed char areas[kAreaCount];
  unsigned extras;
  const DirectionTexts* texts;  // nullptr: the table's own
};

#define ALL_ON {kOn, kOn, kOn, kOn, kOn, kOn}
#define ALL_OFF {kOff, kOff, kOff, kOff, kOff, kOff}

const ModeRow kKeyboardRows[] = {
    {1, 2, ALL_ON, 0, nullptr},
    {3, 3, ALL_ON, 0, &kClockwise},
    {4, 4, {kOff, kOff, kOff, kOff, kOn, kOn}, kColorLayoutOff | kSameMode, nullptr},
    {5, 5, {kOn, kOn, kOn, kOff, kOn, kOn}, kSameMode, nullptr},
    {6, 6, {kOn, kOn, kOn, kOff, kOn, kOff}, kSameMode, nullptr},
    {7, 10, {kOn, kOn, kOn, kOff, kOn, kOn}, 0, nullptr},
    {11, 11, {kOff, kOff, kOff, kOff, kOn, kOn}, kColorLayoutOff, nullptr},
    {12, 12, {kOff, kOff, kOff, kOn, kOn, kOn}, 0, &kDownUp},
    {13, 15, {kOn, kOn, kOn, kOff, kOn, kOn}, 0, nullptr},
    {16, 16, {kOn, kOn, kOn, kOff, kOn, kOff}, 0, nullptr},
    {17, 17, {kOff, kOff, kOff, kOff, kOn, kOn}, kSpeedHidden | kColorLayoutOff | kSubModes, nullptr},
    {18, 18, {kOff, kOff, kOff, kOn, kOn, kOff}, kColorLayoutOff, &kOutsideIn},
    {19, 19, ALL_OFF, 0, nullptr},
    {20, 20, {kOff, kOn, kOn, kOff, kOn, kOff}, kSpeedHidden | kCustom, nullptr},
    {21, 21, ALL_ON, 0, &kUpDown},
    {22, 22, {kOn, kOn, kOn, kOff, kOn, kOn}, 0, nullptr},
    {23, 23, {kOn, kOn, kOn, kOff, kOn, kOn}, kSameMode, nullptr},
    {24, 24, ALL_ON, 0, &kClockwise},
    {25, 25, {kOn, kOn, kOn, kOff, kOn, kOn}, 0, nullptr},
    {26, 26, {kOff, kOff, kOff, kOff, kOn, kOn}, kColorLayoutOff, nullptr},
    {27, 27, {kOff, kOff, kOff, kOff, kOn, kOn}, 0, nullptr},
    {28, 28, ALL_OFF, kSameMode, nullptr},
    {29, 29, {kOn, kOn, kOn, kOn, kOn, kOff}, kSpeedHidden | kAudio, nullptr},
    {30, 30, {kOff, kOff, kOff, kOff, kOn, kOff}, kColorLayoutOff, nullptr},
};

const ModeRow kMouseRows[] = {
    {0, 0, ALL_ON, 0, nullptr},
    {1, 1, {kOff, kOff, kOff, kOff, kOn, kOn}, 0, nullptr},
    {2, 2, {kOn, kOn, kOn, kOff, kOn, kOn}, 0, nullptr},
    {3, 3, {kOff, kOn, kOn, kOff, kOn, kOff}, 0, nullptr},
    {4, 4, {kOn, kOn, kOn, kOff, kOn, kOn}, 0, nullptr},
    {5, 5, ALL_ON, 0, nullptr},
    {6, 6, {kOn, kOn, kOn, kOff, kOn, kOn}, 0, nullptr},
    {7, 8, {kOff, kOff, kOff, kOff, kOn, kOn}, 0, nullptr},
    {9, 10, ALL_OFF, 0, nullptr},
    {11, 11, {kOn, kOn, kOn, kOn, kOn, kOff}, kSpeedHidden | kAudio, nullptr},
};

// The mouse pad and the headset.
const ModeRow kPadRows[] = {
    {0, 0, ALL_ON, 0, nullptr},
    {1, 1, {kOff, kOff, kOff, kOff, kOn, kOn}, kSameMode, nullptr},
    {2, 2, {kOn, kOn, kOn, kOff, kOn, kOn}, kSameMode, nullptr},
    {3, 3, {kOff, kOn, kOn, kOff, kOn, kOff}, kSameMode, nullptr},
    {4, 4, {kOn, kOn, kOn, kOff, kOn, kOn}, kSameMode, nullptr},
    {5, 7, ALL_OFF, 0, nullptr},
    {8, 8, ALL_OFF, kSameMode, nullptr},
};

// The fifth table leaves the direction alone.
const ModeRow kTypeFiveRows[] = {
    {0, 0, {kOn, kOn, kOn, kKeep, kOn, kOn}, 0, nullptr},
    {1, 1, {kOff, kOn, kOn, kKeep, kOn, kOff}, 0, nullptr},
    {2, 3, {kOn, kOn, kOn, kKeep, kOn, kOn}, 0, nullptr},
    {4, 4, {kOff, kOff, kOff, kKeep, kOn, kOn}, 0, nullptr},
};

#undef ALL_ON
#undef ALL_OFF

// A mode past every row of its table uses no area.
const ModeRow kNoRow = {0, 0, {kOff, kOff, kOff, kOff, kOff, kOff}, 0, nullptr};
const ModeRow kTypeFiveNoRow = {0, 0, {kOff, kOff, kOff, kKeep, kOff, kOff}, 0, nullptr};

template <size_t N>
const ModeRow& RowOf(const ModeRow (&rows)[N], int mode, const ModeRow& none) {
  for (const ModeRow& row : rows)
    if (mode >= row.first && mode <= row.last) return row;
  return none;
}

std::wstring Numbered(LPCTSTR prefix, int n) { return std::wstring(prefix) + std::to_wstring(n); }

CDuiString DecimalText(int value) { return CDuiString(std::to_wstring(value).c_str()); }

}  // namespace

CControlUI* CLightControlUI::CreateControl() { return new CLightControlUI(); }

// ---- Controls ----------------------------------------------------------------------------------------

CControlUI* CLightControlUI::Find(LPCTSTR name) {
  auto kept = m_controls.find(name);
  if (kept != m_controls.end()) return kept->second;
  CControlUI* found = FindControlByName(this, name);
  if (found != nullptr) m_controls.emplace(name, found);
  return found;
}

void CLightControlUI::SetEnabledOf(LPCTSTR name, bool enabled) {
  if (CControlUI* control = Find(name)) control->SetEnabled(enabled);
}

void CLightControlUI::SetVisibleOf(LPCTSTR name, bool visible) {
  if (CControlUI* control = Find(name)) control->SetVisible(visible);
}

void CLightControlUI::SetTextOf(LPCTSTR name, LPCTSTR text) {
  if (CControlUI* control = Find(name)) control->SetText(text);
}

CDuiString CLightControlUI::TextOf(LPCTSTR name) {
  CControlUI* control = Find(name);
  return control != nullptr ? control->GetText() : CDuiString();
}

int CLightControlUI::SelectedItemOf(LPCTSTR name) {
  auto* combo = FindAs<CComboUI>(name);
  return combo != nullptr ? combo->GetCurSel() : -1;
}

void CLightControlUI::SelectItemOf(LPCTSTR name, int item) {
  if (auto* combo = FindAs<CComboUI>(name)) combo->SelectItem1(item, false, false);
}

DWORD CLightControlUI::BackgroundOf(const std::wstring& name) {
  CControlUI* control = Find(name.c_str());
  return control != nullptr ? control->GetBkColor() : 0;
}

// ---- Set-up --------------------------------------------------------------------------------------------

void CLightControlUI::SetLightModes(const LightModeList& modes) {
  if (auto* combo = FindAs<CComboUI>(L"light_combo_modeSelect")) {
    combo->RemoveAll();
    for (size_t n = 0; n < modes.keys.size(); ++n) {
      auto* item = new CListLabelElementUI();
      item->SetFixedHeight(30);
      item->SetResourceText(true);
      item->SetText(modes.keys[n]);
      item->SetUserData(modes.keys[n]);
      item->SetVisible(n < modes.visible.size() && modes.visible[n] != 0);
      combo->Add(item);
    }
  }
  if (auto* slider = FindAs<CSliderUI>(L"deng_light_slider")) slider->SetMaxValue(modes.brightnessMax);
  if (auto* slider = FindAs<CSliderUI>(L"deng_speed_slider")) slider->SetMaxValue(modes.speedMax);
}

// ---- Showing settings ----------------------------------------------------------------------------------

void CLightControlUI::SetLightInfo(LightParams p) {
  SelectLightMode(p.LightMode);
  SetBrightness(p.Brightness);
  SetSpeed(p.Speed);
  SetRedText(DecimalText(p.Red));
  SetGreenText(DecimalText(p.Green));
  SetBlueText(DecimalText(p.Blue));
  SetPaletteColor(ColorOf(p.Red, p.Green, p.Blue));
  SetSevenColor(p.MultiColor != 0);
  SelectZZCCMode(p.SubMode);
  SetDirection(p.Direction);
  UpdateLightModeUI(m_deviceType, p.LightMode);
}

void CLightControlUI::SelectLightMode(int mode) {
  SelectItemOf(L"light_combo_modeSelect", mode);
  UpdateLightModeUI(m_deviceType, mode);
}

void CLightControlUI::SetSameModeEnabled(bool enabled) {
  m_sameModeEnabled = enabled;
  UpdateLightModeUI(m_deviceType, GetLightMode());
}

void CLightControlUI::SetBrightness(int value) {
  if (auto* slider = FindAs<CSliderUI>(L"deng_light_slider")) slider->SetValue(value);
}

void CLightControlUI::SetSpeed(int value) {
  if (auto* slider = FindAs<CSliderUI>(L"deng_speed_slider")) slider->SetValue(value);
}

void CLightControlUI::SetRedText(LPCTSTR text) { SetTextOf(L"deng_edit_R", text); }
void CLightControlUI::SetGreenText(LPCTSTR text) { SetTextOf(L"deng_edit_G", text); }
void CLightControlUI::SetBlueText(LPCTSTR text) { SetTextOf(L"deng_edit_B", text); }
void CLightControlUI::SelectZZCCMode(int item) { SelectItemOf(L"light_combo_ZZCCmodeSelect", item); }
void CLightControlUI::SelectCustomMode(int item) { SelectItemOf(L"light_combo_custommodeSelect", item); }

void CLightControlUI::SetPaletteColor(DWORD color) {
  if (auto* palette = FindAs<CColorPaletteUI>(L"deng_Color_Pallet")) palette->SetSelectColor(color);
  SetSwatchColor(color);
}

void CLightControlUI::SetSwatchColor(DWORD color) {
  if (CControlUI* swatch = Find(L"deng_colordp_btn")) swatch->SetBkColor(color);
}

void CLightControlUI::SetSevenColor(bool on) {
  if (auto* check = FindAs<COptionUI>(L"deng_7color_check")) check->Selected(on, false);
}

void CLightControlUI::SetDirection(int direction) {
  auto* left = FindAs<COptionUI>(L"deng_FXL_check");
  auto* right = FindAs<COptionUI>(L"deng_FXR_check");
  if (left == nullptr || right == nullptr) return;
  left->Selected(direction == 1, false);
  right->Selected(direction != 1, false);
}

void CLightControlUI::SetAudioLightInfo(DWORD word0, DWORD word1, BYTE colorType) {
  m_audioLight = AudioLightParams::FromWords(word0, word1, colorType);
  auto* mode = FindAs<CComboUI>(L"light_combo_audiomodeSelect");
  CControlUI* swatch = Find(L"deng_audiocolordp_btn");
  if (mode == nullptr || swatch == nullptr) throw " SetAudioLightInfo control is NULL";
  mode->SelectItem1(m_audioLight.AudioMode, false, false);

  const bool foreground = colorType != 0;
  auto* background = FindAs<COptionUI>(L"audio_BkColor_check");
  auto* fore = FindAs<COptionUI>(L"audio_FgColor_check");
  auto* seven = FindAs<COptionUI>(L"deng_7audiocolor_check");
  if (background != nullptr) background->Selected(!foreground, false);
  if (fore != nullptr) fore->Selected(foreground, false);
  if (seven != nullptr) {
    seven->SetEnabled(foreground);
    // Disabled while the background is edited, it still holds the flag: the panel's read gives it back.
    seven->Selected(m_audioLight.SevenColorFlag != 0, false);
  }
  const BYTE red = foreground ? m_audioLight.FgColorR : m_audioLight.BkColorR;
  const BYTE green = foreground ? m_audioLight.FgColorG : m_audioLight.BkColorG;
  const BYTE blue = foreground ? m_audioLight.FgColorB : m_audioLight.BkColorB;
  SetTextOf(L"deng_audioedit_R", DecimalText(red));
  SetTextOf(L"deng_audioedit_G", DecimalText(green));
  SetTextOf(L"deng_audioedit_B", DecimalText(blue));
  const DWORD color = ColorOf(red, green, blue);
  if (auto* palette = FindAs<CColorPaletteUI>(L"deng_audioColor_Pallet")) palette->SetSelectColor(color);
  swatch->SetBkColor(color);
  // Audio mode 3 has no colours to choose.
  const bool colors = m_audioLight.AudioMode != 3;
  SetEnabledOf(L"light_audiocolor_layout", colors);
  SetEnabledOf(L"audiocolorpallet_layout", colors);
}

// ---- Reading values ------------------------------------------------------------------------------------

int CLightControlUI::GetLightMode() { return SelectedItemOf(L"light_combo_modeSelect"); }
int CLightControlUI::GetZZCCMode() { return SelectedItemOf(L"light_combo_ZZCCmodeSelect"); }
int CLightControlUI::GetCustomMode() { return SelectedItemOf(L"light_combo_custommodeSelect"); }

int CLightControlUI::GetBrightness() {
  auto* slider = FindAs<CSliderUI>(L"deng_light_slider");
  return slider != nullptr ? slider->GetValue() : 0;
}

int CLightControlUI::GetSpeed() {
  auto* slider = FindAs<CSliderUI>(L"deng_speed_slider");
  return slider != nullptr ? slider->GetValue() : 0;
}

CDuiString CLightControlUI::GetRedText() { return TextOf(L"deng_edit_R"); }
CDuiString CLightControlUI::GetGreenText() { return TextOf(L"deng_edit_G"); }
CDuiString CLightControlUI::GetBlueText() { return TextOf(L"deng_edit_B"); }

DWORD CLightControlUI::GetPaletteColor() {
  auto* palette = FindAs<CColorPaletteUI>(L"deng_Color_Pallet");
  return palette != nullptr ? palette->GetSelectColor() : 0xFF000000;
}

DWORD CLightControlUI::GetPresetColor(int n) { return BackgroundOf(Numbered(L"color_option_", n)); }

bool CLightControlUI::IsSevenColor() {
  auto* check = FindAs<COptionUI>(L"deng_7color_check");
  return check != nullptr && check->IsSelected();
}

AudioLightParams CLightControlUI::GetAudioLightInfo(bool takeColor) {
  auto* mode = FindAs<CComboUI>(L"light_combo_audiomodeSelect");
  CControlUI* swatch = Find(L"deng_audiocolordp_btn");
  auto* seven = FindAs<COptionUI>(L"deng_7audiocolor_check");
  auto* background = FindAs<COptionUI>(L"audio_BkColor_check");
  auto* foreground = FindAs<COptionUI>(L"audio_FgColor_check");
  if (mode == nullptr || swatch == nullptr || seven == nullptr || background == nullptr || foreground == nullptr)
    throw "GetAudioLightInfo control is NULL";
  m_audioLight.AudioMode = static_cast<BYTE>(mode->GetCurSel());
  m_audioLight.SevenColorFlag = seven->IsSelected() ? 1 : 0;
  // While the two options switch both can be selected for a moment: the stored type then flips.
  const bool toBackground = background->IsSelected() && (m_audioLight.ColorTypeFlag == 1 || !foreground->IsSelected());
  m_audioLight.ColorTypeFlag = toBackground ? 0 : 1;
  if (takeColor) {
    const DWORD color = swatch->GetBkColor();
    const BYTE red = static_cast<BYTE>(color >> 16), green = static_cast<BYTE>(color >> 8),
               blue = static_cast<BYTE>(color);
    if (m_audioLight.ColorTypeFlag == 0) {
      m_audioLight.BkColorR = red;
      m_audioLight.BkColorG = green;
      m_audioLight.BkColorB = blue;
    } else {
      m_audioLight.FgColorR = red;
      m_audioLight.FgColorG = green;
      m_audioLight.FgColorB = blue;
    }
  }
  m_audioLight.AudioMode = static_cast<BYTE>(mode->GetCurSel());
  return m_audioLight;
}

DWORD CLightControlUI::GetLightAudioColor(int n) {
  const std::wstring name = Numbered(L"audiocolor_option_", n);
  DebugLog(name + L"GetLightAudioColor");
  return BackgroundOf(name);
}

DWORD CLightControlUI::GetAudioPaletteColor() {
  auto* palette = FindAs<CColorPaletteUI>(L"deng_audioColor_Pallet");
  return palette != nullptr ? palette->GetSelectColor() : 0xFF000000;
}

CDuiString CLightControlUI::GetAudioColorEditText(int i) {
  CControlUI* edits[3] = {Find(L"deng_audioedit_R"), Find(L"deng_audioedit_G"), Find(L"deng_audioedit_B")};
  if (edits[0] == nullptr || edits[1] == nullptr || edits[2] == nullptr) throw "GetLightAudioColor control is NULL";
  return i >= 0 && i < 3 ? edits[i]->GetText() : CDuiString();
}

// ---- Mode-dependent layout -----------------------------------------------------------------------------

void CLightControlUI::ShowSameModeOption(bool show) { SetVisibleOf(L"deng_same_mode", show && m_sameModeEnabled); }

void CLightControlUI::UpdateLightModeUI(int type, int mode) {
  const ModeRow* row = nullptr;
  const DirectionTexts* texts = nullptr;
  switch (type) {
    case 1:
      SetVisibleOf(L"lightcustom_layout", false);
      SetVisibleOf(L"deng_same_mode", false);
      SetEnabledOf(L"deng_fx_layout", true);
      SetVisibleOf(L"deng_speed_layout", true);
      SetVisibleOf(L"light_combo_ZZCCmodeSelectLayout", false);
      SetEnabledOf(L"light_color_layout", true);
      texts = &kRightLeft;
      SetVisibleOf(L"light_combo_AudiomodeSelectLayout", false);
      if (auto* tabs = FindAs<CTabLayoutUI>(L"light_color_tablayout")) tabs->SelectItem(0, false);
      row = &RowOf(kKeyboardRows, mode, kNoRow);
      break;
    case 2:
      SetVisibleOf(L"light_combo_AudiomodeSelectLayout", false);
      if (auto* tabs = FindAs<CTabLayoutUI>(L"light_color_tablayout")) tabs->SelectItem(0, false);
      SetVisibleOf(L"deng_speed_layout", true);
      SetVisibleOf(L"deng_same_mode", false);
      SetEnabledOf(L"deng_fx_layout", true);
      texts = &kDownUp;
      row = &RowOf(kMouseRows, mode, kNoRow);
      break;
    case 3:
    case 4:
    case 7:
      SetVisibleOf(L"deng_same_mode", false);
      SetEnabledOf(L"deng_fx_layout", true);
      row = &RowOf(kPadRows, mode, kNoRow);
      break;
    case 5: row = &RowOf(kTypeFiveRows, mode, kTypeFiveNoRow); break;
    default: return;
  }
  SetEnabledOf(L"lighteffect_layout", true);
  if (row->texts != nullptr) texts = row->texts;
  if (texts != nullptr) {
    SetTextOf(L"deng_FXL_check", texts->left);
    SetTextOf(L"deng_FXR_check", texts->right);
  }
  for (int area = 0; area < kAreaCount; ++area)
    if (row->areas[area] != kKeep) SetEnabledOf(kAreaNames[area], row->areas[area] == kOn);
  if (row->extras & kColorLayoutOff) SetEnabledOf(L"light_color_layout", false);
  if (row->extras & kSpeedHidden) SetVisibleOf(L"deng_speed_layout", false);
  if (row->extras & kSubModes) SetVisibleOf(L"light_combo_ZZCCmodeSelectLayout", true);
  if (row->extras & kCustom) SetVisibleOf(L"lightcustom_layout", true);
  if (row->extras & kAudio) {
    SetVisibleOf(L"light_combo_AudiomodeSelectLayout", true);
    if (auto* tabs = FindAs<CTabLayoutUI>(L"light_color_tablayout")) tabs->SelectItem(1, false);
  }
  ShowSameModeOption((row->extras & kSameMode) != 0);
}
