// The mouse page's lighting: its light panel, the light settings its engine takes from the profile (with
// the levels clamped), the frame push onto both pictures and the logo, the reactive trigger, and the
// light thread that the connect starts, on the virtual clock.
#include <functional>

#include "../common/ClockTestSupport.h"
#include "LightControlUI.h"
#include "LightTables.h"
#include "MousePageTestSupport.h"

using namespace mousetest;

namespace {

// Advances the virtual clock a millisecond at a time until the condition holds (at most 2 s of it).
bool AdvanceUntil(const std::function<bool()>& condition) { return clocktest::AdvanceUntil(condition, 1, 2000); }

LightParams Light(BYTE mode, BYTE brightness, BYTE speed, BYTE red = 0, BYTE green = 0, BYTE blue = 0) {
  LightParams p{};
  p.LightMode = mode;
  p.Brightness = brightness;
  p.Speed = speed;
  p.Red = red;
  p.Green = green;
  p.Blue = blue;
  return p;
}

class MouseLightTest : public MousePageTest {
 protected:
  void Apply(const LightParams& p) {
    page_->Profile().SetLightInfo(p);
    page_->ApplyLightSettings();
  }
  CDeviceKeyButtonUI* Button(const std::wstring& name) { return Find<CDeviceKeyButtonUI>(name.c_str()); }
  // What a button shows for a frame entry: red | blue << 8 | green << 16, and the alpha.
  static std::pair<DWORD, int> Shown(uint32_t entry) {
    return {LedFrame::Red(entry) | DWORD{LedFrame::Blue(entry)} << 8 | DWORD{LedFrame::Green(entry)} << 16,
            LedFrame::Alpha(entry)};
  }
  static std::pair<DWORD, int> Of(CDeviceKeyButtonUI* button) {
    return {button->GetLightColor(), button->GetLightAlpha()};
  }
};

TEST_F(MouseLightTest, ThePanelListsTheModesAndShowsThePagesSettings) {
  ASSERT_NE(Build(), nullptr);
  auto* panel = Find<CLightControlUI>(L"LightControlItem");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(page_->GetLightControl(), panel);
  EXPECT_EQ(panel->GetDeviceType(), 2);
  auto* modes = Find<CComboUI>(L"light_combo_modeSelect");
  ASSERT_FALSE(page_->GetDefaultLightNames().empty());
  ASSERT_EQ(modes->GetCount(), static_cast<int>(page_->GetDefaultLightNames().size()));
  EXPECT_EQ(modes->GetItemAt(0)->GetUserData(), page_->GetDefaultLightNames()[0]);
  EXPECT_EQ(Find<CSliderUI>(L"deng_speed_slider")->GetMaxValue(), 4);

  Plug(devsim::AttachWiredMouse());
  Connect();
  EXPECT_TRUE(page_->IsLightThreadRunning());
  const LightParams shown = page_->GetLightParams();
  EXPECT_EQ(panel->GetLightMode(), shown.LightMode);
  EXPECT_EQ(panel->GetBrightness(), shown.Brightness);
  EXPECT_EQ(panel->GetPaletteColor(), CLightControlUI::ColorOf(shown.Red, shown.Green, shown.Blue));
  page_->StopLightThread();
  EXPECT_FALSE(page_->IsLightThreadRunning());
}

TEST_F(MouseLightTest, TheEngineTakesTheProfilesLightSettingsWithinTheirTables) {
  struct Case {
    const char* name;
    LightParams light;
    BYTE brightness, speed;  // as the page and its engine keep them
  };
  const Case cases[] = {
      {"as stored", Light(3, 2, 1, 10, 20, 30), 2, 1},
      {"levels beyond the tables", Light(6, 9, 200), 4, 4},
      {"the top levels", Light(5, 4, 4), 4, 4},
  };
  ASSERT_NE(Build(), nullptr);
  page_->ReloadProfile();
  MouseLightEngine& engine = page_->GetMouseLightEngine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Apply(c.light);
    EXPECT_EQ(page_->GetLightParams().Brightness, c.brightness);
    EXPECT_EQ(page_->GetLightParams().Speed, c.speed);
    EXPECT_EQ(engine.GetLightParams().Brightness, c.brightness);
    EXPECT_EQ(engine.GetLightParams().Red, c.light.Red);
    EXPECT_EQ(engine.State().mode.Load(), c.light.LightMode);
    EXPECT_EQ(engine.State().speed.Load(), c.speed);
    EXPECT_EQ(page_->GetSpeed(), c.speed);
  }
  // A new mode starts one running marker afresh; the same mode again leaves the buffers as they are.
  engine.Reactive().ColumnBuffer[4] = 1;
  engine.Reactive().FadeLevels[2] = 90;
  Apply(Light(5, 4, 4));
  EXPECT_EQ(engine.Reactive().ColumnBuffer[4].Load(), 1);
  Apply(Light(2, 4, 4));
  EXPECT_EQ(engine.Reactive().ColumnBuffer[0].Load(), 1);
  EXPECT_EQ(engine.Reactive().ColumnBuffer[4].Load(), 0);
  EXPECT_EQ(engine.Reactive().Fade(2), 0);
}

TEST_F(MouseLightTest, PerKeyEffectsArePaintedOnceAndOnlyOverTheMousesLeds) {
  ASSERT_NE(Build(), nullptr);
  page_->ReloadProfile();
  Json::Value doc = ProfileFile();
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < 20; ++i) list.append(Json::Value());  // absent entries
  Json::Value breathing;
  breathing["LEDREGMode"] = 0;
  breathing["LEDBrightness"] = 9;  // beyond the table: the top level
  breathing["LEDSpeed"] = 2;
  breathing["red"] = 40;
  breathing["green"] = 50;
  breathing["blue"] = 60;
  list[2] = breathing;
  list[17] = breathing;  // past the mouse's 15 LEDs
  doc["Device"][0]["LightList"] = list;
  ASSERT_EQ(CJsonFile::WriteJsonFile(page_->GetProfileName(), doc), 0);
  page_->SetLedColor(3, 0x11223344);
  page_->ReloadProfile();
  // One breathing update from phase 0: phase speed + 4 = 6.
  EXPECT_EQ(page_->GetLedColor(2), LedFrame::Pack(40, 50, 60, static_cast<uint8_t>(BreathCurve[6] * 255 >> 8)));
  EXPECT_EQ(page_->GetLedColor(3), 0x11223344u) << "an absent entry leaves its LED";
  EXPECT_EQ(page_->GetLedColor(17), 0u);
}

TEST_F(MouseLightTest, TheFramePushPaintsTheShownPictureAndTheLogo) {
  ASSERT_NE(Build(), nullptr);
  for (int n = 0; n < 15; ++n)
    page_->SetLedColor(n, LedFrame::Pack(static_cast<uint8_t>(n), static_cast<uint8_t>(2 * n),
                                         static_cast<uint8_t>(3 * n), static_cast<uint8_t>(100 + n)));
  const auto white = std::make_pair(DWORD{0xFFFFFF}, 255);
  // The key view: its light buttons follow the frame, the hidden light view keeps its white.
  page_->SetLogoLedIndex(3);
  page_->PushLedFrame();
  for (int n : {0, 7, 13}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Of(Button(L"light_" + std::to_wstring(n))), Shown(page_->GetLedColor(n)));
    EXPECT_EQ(Of(Button(L"light_0_" + std::to_wstring(n))), white);
  }
  EXPECT_EQ(Of(Button(L"mouse_logo_btn")), white);

  // The light view.
  page_->SelectSettingsTab(1);
  Button(L"light_0_5")->SetVisible(false);
  page_->SetLedColor(0, LedFrame::Pack(1, 1, 1, 1));
  page_->PushLedFrame();
  for (int n : {0, 7, 13}) EXPECT_EQ(Of(Button(L"light_0_" + std::to_wstring(n))), Shown(page_->GetLedColor(n))) << n;
  EXPECT_EQ(Of(Button(L"light_0")), Shown(LedFrame::Pack(0, 0, 0, 100))) << "the key view is hidden now";
  EXPECT_EQ(Of(Button(L"light_0_5")), white) << "a hidden button is left alone";
  // The logo stands for light 14 as well, which the light buttons paint after the logo's own LED.
  EXPECT_EQ(Of(Button(L"mouse_logo_btn")), Shown(page_->GetLedColor(14)));

  // Without host light control only the light view's own buttons and the logo follow the frame.
  page_->SetHostLightControl(0);
  page_->SetLedColor(0, LedFrame::Pack(200, 0, 0, 255));
  page_->PushLedFrame();
  EXPECT_EQ(Of(Button(L"light_0_0")), Shown(LedFrame::Pack(200, 0, 0, 255)));
  EXPECT_EQ(Of(Button(L"mouse_logo_btn")), Shown(page_->GetLedColor(3)));
  // Without a logo LED the logo keeps what it showed.
  page_->SetLogoLedIndex(-1);
  page_->SetLedColor(3, 0);
  page_->PushLedFrame();
  EXPECT_EQ(Of(Button(L"mouse_logo_btn")), Shown(LedFrame::Pack(3, 6, 9, 103)));
}

TEST_F(MouseLightTest, TheReactiveTriggerFlashesEveryLedInModeSixOnly) {
  ASSERT_NE(Build(), nullptr);
  page_->ReloadProfile();
  MouseLightEngine& engine = page_->GetMouseLightEngine();
  for (BYTE mode : {2, 6}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Apply(Light(mode, 4, 2));
    engine.Reactive().ClearReactiveBuffers();
    page_->TriggerReactiveLeds();
    const bool flashes = mode == 6;
    EXPECT_EQ(engine.Reactive().Fade(0), flashes ? 255 : 0);
    EXPECT_EQ(engine.Reactive().Fade(14), flashes ? 255 : 0);
    EXPECT_EQ(engine.PressedState(9), flashes ? MouseLightEngine::kRising : MouseLightEngine::kNone);
  }
}

TEST_F(MouseLightTest, TheConnectStartsTheThreadThatStepsAndPausesForSynchronisedLighting) {
  ASSERT_NE(Build(), nullptr);
  Plug(devsim::AttachWiredMouse());
  Connect();
  ASSERT_TRUE(page_->IsLightThreadRunning());
  Apply(Light(3, 4, 4, 10, 20, 30));  // static colour
  const uint32_t painted = LedFrame::Pack(10, 20, 30, 255);
  ASSERT_TRUE(clocktest::WaitForWaiters(1));
  EXPECT_TRUE(AdvanceUntil([&] { return page_->GetLedColor(14) == painted; }));

  // The main window's synchronised lighting writes the frame; the thread leaves it alone meanwhile.
  page_->SetLightSync(true);
  ASSERT_TRUE(clocktest::Advance(5));
  const uint32_t synced = LedFrame::Pack(0, 0, 255, 80);
  for (int n = 0; n < page_->GetLedCount(); ++n) page_->SetLedColor(n, synced);
  ASSERT_TRUE(clocktest::Advance(200));
  EXPECT_EQ(page_->GetLedColor(0), synced);
  page_->PushLedFrame();
  EXPECT_EQ(Of(Button(L"light_0")), Shown(synced));

  page_->SetLightSync(false);
  EXPECT_TRUE(AdvanceUntil([&] { return page_->GetLedColor(0) == painted; }));
  // A second connect restarts the thread.
  Connect();
  EXPECT_TRUE(page_->IsLightThreadRunning());
  page_->StopLightThread();
  page_->StopLightThread();
  EXPECT_FALSE(page_->IsLightThreadRunning());
}

}  // namespace
