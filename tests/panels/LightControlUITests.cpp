// The light panel on its skin layout: the mode list, the settings it shows, the areas each device's mode
// uses, the audio-reactive colours, and a layout without the controls the audio operations need.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LightControlUI.h"
#include "PanelControls.h"
#include "PanelTestSupport.h"

using namespace DuiLib;

namespace {

class LightPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    paneltest::UseSourceSkin();
    RegisterPanelControls();
    panel_ = paneltest::BuildPanel<CLightControlUI>(L"XML\\CustomControlXML\\LightControl.xml", manager_);
    ASSERT_NE(panel_, nullptr);
    manager_.AddNotifier(&seen_);
  }
  void TearDown() override { manager_.RemoveNotifier(&seen_); }

  CControlUI* Control(const wchar_t* name) {
    CControlUI* c = manager_.FindControl(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  template <class T>
  T* As(const wchar_t* name) {
    return dynamic_cast<T*>(Control(name));
  }
  std::wstring Text(const wchar_t* name) { return paneltest::Str(Control(name)->GetText()); }
  // The enabled states of seven-colour, colour, palette, direction, brightness and speed, as a string.
  std::string Areas() {
    std::string s;
    for (const wchar_t* name : {L"deng_7color_check", L"deng_color_layout", L"colorpallet_layout", L"deng_fx_layout",
                                L"deng_light_layout", L"deng_speed_layout"})
      s += Control(name)->IsEnabled() ? '1' : '0';
    return s;
  }
  void SetAllAreas(bool enabled) {
    for (const wchar_t* name : {L"deng_7color_check", L"deng_color_layout", L"colorpallet_layout", L"deng_fx_layout",
                                L"deng_light_layout", L"deng_speed_layout", L"lighteffect_layout"})
      Control(name)->SetEnabled(enabled);
  }
  void Modes(int count) {
    LightModeList modes;
    for (int n = 0; n < count; ++n) {
      modes.keys.push_back(CDuiString((L"light_mode_" + std::to_wstring(n)).c_str()));
      modes.visible.push_back(1);
    }
    panel_->SetLightModes(modes);
  }

  struct Seen : INotifyUI {
    int count = 0;
    void Notify(TNotifyUI& msg) override {
      if (msg.sType != L"timer") ++count;
    }
  } seen_;
  CPaintManagerUI manager_;
  CLightControlUI* panel_ = nullptr;
};

TEST_F(LightPanelTest, ModeListHoldsTheKeysInOrderWithTheirVisibilityAndSliderMaxima) {
  LightModeList modes{{L"light_mode_wave", L"light_mode_spectrum", L"light_mode_custom"}, {1, 0}, 3, 2};
  panel_->SetLightModes(modes);
  panel_->SetLightModes(modes);  // a second fill replaces the first
  auto* combo = As<CComboUI>(L"light_combo_modeSelect");
  ASSERT_EQ(combo->GetCount(), 3);
  EXPECT_EQ(paneltest::Str(combo->GetItemAt(0)->GetUserData()), L"light_mode_wave");
  EXPECT_EQ(paneltest::Str(combo->GetItemAt(0)->GetText()), L"light_mode_wave");
  EXPECT_TRUE(combo->GetItemAt(0)->IsResourceText());
  EXPECT_TRUE(combo->GetItemAt(0)->IsVisible());
  EXPECT_FALSE(combo->GetItemAt(1)->IsVisible());
  EXPECT_FALSE(combo->GetItemAt(2)->IsVisible()) << "a key without a flag is hidden";
  EXPECT_EQ(As<CSliderUI>(L"deng_light_slider")->GetMaxValue(), 3);
  EXPECT_EQ(As<CSliderUI>(L"deng_speed_slider")->GetMaxValue(), 2);
}

TEST_F(LightPanelTest, SetLightInfoShowsEveryFieldWithoutNotifying) {
  Modes(31);
  panel_->SetDeviceType(1);
  LightParams p{};
  p.LightMode = 29;
  p.Brightness = 3;
  p.Speed = 1;
  p.Direction = 0;
  p.MultiColor = 1;
  p.Red = 0x12;
  p.Green = 0x34;
  p.Blue = 0x56;
  p.SubMode = 2;
  panel_->SetLightInfo(p);
  EXPECT_EQ(seen_.count, 0);
  EXPECT_EQ(panel_->GetLightMode(), 29);
  EXPECT_EQ(panel_->GetBrightness(), 3);
  EXPECT_EQ(panel_->GetSpeed(), 1);
  EXPECT_EQ(paneltest::Str(panel_->GetRedText()), L"18");
  EXPECT_EQ(paneltest::Str(panel_->GetGreenText()), L"52");
  EXPECT_EQ(paneltest::Str(panel_->GetBlueText()), L"86");
  EXPECT_EQ(panel_->GetPaletteColor(), 0xFF123456u);
  EXPECT_EQ(Control(L"deng_colordp_btn")->GetBkColor(), 0xFF123456u);
  EXPECT_TRUE(panel_->IsSevenColor());
  EXPECT_EQ(panel_->GetZZCCMode(), 2);
  EXPECT_FALSE(As<COptionUI>(L"deng_FXL_check")->IsSelected());
  EXPECT_TRUE(As<COptionUI>(L"deng_FXR_check")->IsSelected());
  // Keyboard mode 29: the audio list and colours instead of the speed.
  EXPECT_FALSE(Control(L"deng_speed_layout")->IsVisible());
  EXPECT_TRUE(Control(L"light_combo_AudiomodeSelectLayout")->IsVisible());
  EXPECT_EQ(As<CTabLayoutUI>(L"light_color_tablayout")->GetCurSel(), 1);

  p.LightMode = 17;
  p.Direction = 1;
  panel_->SetLightInfo(p);
  EXPECT_TRUE(Control(L"light_combo_ZZCCmodeSelectLayout")->IsVisible());
  EXPECT_FALSE(Control(L"light_combo_AudiomodeSelectLayout")->IsVisible());
  EXPECT_EQ(As<CTabLayoutUI>(L"light_color_tablayout")->GetCurSel(), 0);
  EXPECT_TRUE(As<COptionUI>(L"deng_FXL_check")->IsSelected());
  EXPECT_EQ(seen_.count, 0);
}

TEST_F(LightPanelTest, EachDeviceTableEnablesTheAreasItsModeUses) {
  struct Case {
    int type, mode;
    const char* areas;  // seven-colour, colour, palette, direction, brightness, speed
    bool sameMode;      // with the same-mode flag set
    const wchar_t* leftText;
  };
  const std::vector<Case> cases = {
      {1, 3, "111111", false, L"light_set_clockwise_text"},
      {1, 4, "000011", true, L"light_set_right_to_left_text"},
      {1, 6, "111010", true, L"light_set_right_to_left_text"},
      {1, 12, "000111", false, L"light_set_down_to_up_text"},
      {1, 18, "000110", false, L"light_set_outside_to_inside_text"},
      {1, 20, "011010", false, L"light_set_right_to_left_text"},
      {1, 28, "000000", true, L"light_set_right_to_left_text"},
      {1, 0, "000000", false, L"light_set_right_to_left_text"},
      {1, 31, "000000", false, L"light_set_right_to_left_text"},
      {2, 0, "111111", false, L"light_set_down_to_up_text"},
      {2, 3, "011010", false, L"light_set_down_to_up_text"},
      {2, 2, "111011", false, L"light_set_down_to_up_text"},  // the mouse never offers the same mode
      {2, 12, "000000", false, L"light_set_down_to_up_text"},
      {3, 1, "000011", true, nullptr},
      {3, 3, "011010", true, nullptr},
      {7, 8, "000000", true, nullptr},
      {4, 9, "000000", false, nullptr},
  };
  panel_->SetSameModeEnabled(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.mode));
    SetAllAreas(false);
    panel_->UpdateLightModeUI(c.type, c.mode);
    EXPECT_EQ(Areas(), c.areas);
    EXPECT_TRUE(Control(L"lighteffect_layout")->IsEnabled());
    EXPECT_EQ(Control(L"deng_same_mode")->IsVisible(), c.sameMode);
    if (c.leftText != nullptr) {
      EXPECT_EQ(Text(L"deng_FXL_check"), c.leftText);
    }
  }
  // Keyboard 20 shows the custom groups and hides the speed; keyboard 17 the sub-modes.
  panel_->UpdateLightModeUI(1, 20);
  EXPECT_TRUE(Control(L"lightcustom_layout")->IsVisible());
  EXPECT_FALSE(Control(L"deng_speed_layout")->IsVisible());
  panel_->UpdateLightModeUI(1, 17);
  EXPECT_FALSE(Control(L"lightcustom_layout")->IsVisible());
  EXPECT_TRUE(Control(L"light_combo_ZZCCmodeSelectLayout")->IsVisible());
  EXPECT_FALSE(Control(L"light_color_layout")->IsEnabled());
  // Without the same-mode flag the option stays hidden on every table.
  panel_->SetSameModeEnabled(false);
  panel_->UpdateLightModeUI(3, 1);
  EXPECT_FALSE(Control(L"deng_same_mode")->IsVisible());
  // The fifth table leaves the direction as it was; an unknown type changes nothing.
  SetAllAreas(false);
  Control(L"deng_fx_layout")->SetEnabled(true);
  panel_->UpdateLightModeUI(5, 1);
  EXPECT_EQ(Areas(), "011110");
  SetAllAreas(true);
  panel_->UpdateLightModeUI(6, 0);
  EXPECT_EQ(Areas(), "111111");
}

TEST_F(LightPanelTest, AudioColoursShowTheEditedSideAndReadBackByTheOptions) {
  // Foreground (type 1): its colour, the seven-colour check enabled and set.
  const AudioLightParams fg{1, 10, 20, 30, 0xAB, 0xCD, 0xEF, 1, 1};
  DWORD w[3];
  fg.ToWords(w);
  panel_->SetAudioLightInfo(w[0], w[1], 1);
  EXPECT_EQ(seen_.count, 0);
  EXPECT_EQ(As<CComboUI>(L"light_combo_audiomodeSelect")->GetCurSel(), 1);
  EXPECT_TRUE(As<COptionUI>(L"audio_FgColor_check")->IsSelected());
  EXPECT_FALSE(As<COptionUI>(L"audio_BkColor_check")->IsSelected());
  EXPECT_TRUE(Control(L"deng_7audiocolor_check")->IsEnabled());
  EXPECT_TRUE(As<COptionUI>(L"deng_7audiocolor_check")->IsSelected());
  EXPECT_EQ(paneltest::Str(panel_->GetAudioColorEditText(0)), L"171");
  EXPECT_EQ(paneltest::Str(panel_->GetAudioColorEditText(2)), L"239");
  EXPECT_EQ(paneltest::Str(panel_->GetAudioColorEditText(3)), L"");
  EXPECT_EQ(panel_->GetAudioPaletteColor(), 0xFFABCDEFu);
  EXPECT_EQ(Control(L"deng_audiocolordp_btn")->GetBkColor(), 0xFFABCDEFu);
  EXPECT_TRUE(Control(L"light_audiocolor_layout")->IsEnabled());

  // Background (type 0) in audio mode 3: its colour, the check disabled, both colour areas disabled.
  const AudioLightParams bk{3, 1, 2, 3, 4, 5, 6, 1, 0};
  bk.ToWords(w);
  panel_->SetAudioLightInfo(w[0], w[1], 0);
  EXPECT_EQ(paneltest::Str(panel_->GetAudioColorEditText(1)), L"2");
  EXPECT_FALSE(Control(L"deng_7audiocolor_check")->IsEnabled());
  EXPECT_FALSE(Control(L"light_audiocolor_layout")->IsEnabled());
  EXPECT_FALSE(Control(L"audiocolorpallet_layout")->IsEnabled());

  // The edited side as the two options and the stored type tell it.
  struct Case {
    bool background, foreground;
    BYTE stored, expected;
  };
  const Case cases[] = {{true, false, 1, 0}, {true, false, 0, 0}, {false, true, 0, 1},
                        {true, true, 1, 0}, {true, true, 0, 1}, {false, false, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.background) + std::to_string(c.foreground) + std::to_string(c.stored));
    panel_->SetAudioLightInfo(w[0], w[1], c.stored);
    As<COptionUI>(L"audio_BkColor_check")->Selected(c.background, false);
    As<COptionUI>(L"audio_FgColor_check")->Selected(c.foreground, false);
    EXPECT_EQ(panel_->GetAudioLightInfo(false).ColorTypeFlag, c.expected);
  }
  // Taking the swatch writes it into the edited side only.
  panel_->SetAudioLightInfo(w[0], w[1], 0);
  Control(L"deng_audiocolordp_btn")->SetBkColor(0xFF102030);
  const AudioLightParams taken = panel_->GetAudioLightInfo(true);
  EXPECT_EQ(taken.ColorTypeFlag, 0);
  EXPECT_EQ((std::vector<int>{taken.BkColorR, taken.BkColorG, taken.BkColorB, taken.FgColorR}),
            (std::vector<int>{0x10, 0x20, 0x30, 4}));
  EXPECT_EQ(taken.AudioMode, 3);
  EXPECT_EQ(panel_->GetLightAudioColor(1), 0xFFFFFF00u);
  EXPECT_EQ(panel_->GetLightAudioColor(99), 0u);
  EXPECT_EQ(panel_->GetPresetColor(3), 0xFF00FF00u);
}

TEST(LightPanelWithoutControls, GettersAnswerDefaultsAndTheAudioOperationsThrowTheirTexts) {
  paneltest::UseSourceSkin();
  RegisterPanelControls();
  CPaintManagerUI manager;
  CDialogBuilder builder;
  auto* panel = dynamic_cast<CLightControlUI*>(builder.Create(
      L"<LightControl name=\"LightControlItem\"><Combo name=\"light_combo_audiomodeSelect\"/></LightControl>", nullptr,
      nullptr, &manager));
  ASSERT_NE(panel, nullptr);
  manager.AttachDialog(panel);
  EXPECT_EQ(panel->GetLightMode(), -1);
  EXPECT_EQ(panel->GetBrightness(), 0);
  EXPECT_TRUE(panel->GetRedText().IsEmpty());
  EXPECT_EQ(panel->GetPaletteColor(), 0xFF000000u);
  EXPECT_FALSE(panel->IsSevenColor());
  panel->SetDirection(1);
  panel->SetLightInfo(LightParams{});  // every setter skips what is missing
  auto thrown = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const char* text) {
      return text;
    }
    return "";
  };
  EXPECT_EQ(thrown([&] { panel->SetAudioLightInfo(0x03, 0, 1); }), " SetAudioLightInfo control is NULL");
  EXPECT_EQ(panel->StoredAudioLightInfo().AudioMode, 3) << "stored before the throw";
  EXPECT_EQ(thrown([&] { panel->GetAudioLightInfo(true); }), "GetAudioLightInfo control is NULL");
  EXPECT_EQ(thrown([&] { panel->GetAudioColorEditText(0); }), "GetLightAudioColor control is NULL");
}

}  // namespace
