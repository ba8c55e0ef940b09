// The mouse page's build and its settings controls on the skin's layouts: which buttons it finds, what the
// refresh shows, the DPI stage and option controls, and edits that reach the device's settings block.
#include <gtest/gtest.h>

#include "MousePageTestSupport.h"

using namespace mousetest;

namespace {

class SelectionCounter : public INotifyUI {
 public:
  int count = 0;
  void Notify(TNotifyUI& msg) override {
    if (msg.sType == L"selectchanged") ++count;
  }
};

class MouseControlsTest : public MousePageTest {
 protected:
  COptionUI* Option(const std::wstring& name) { return Find<COptionUI>(name.c_str()); }
  std::vector<int> SelectedOf(const std::wstring& prefix, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(Option(prefix + std::to_wstring(i))->IsSelected() ? 1 : 0);
    return out;
  }
  std::wstring Text(const std::wstring& name) { return std::wstring(manager_->FindControl(name.c_str())->GetText()); }
};

TEST_F(MouseControlsTest, TheBuildFindsEveryButtonOfBothModels) {
  for (const wchar_t* layout : {kFirstModelLayout, kSecondModelLayout}) {
    SCOPED_TRACE(std::string(layout, layout + wcslen(layout)));
    Build(layout);
    ASSERT_EQ(page_->GetKeyButtons().size(), 11u);
    for (size_t i = 0; i < 11; ++i)
      EXPECT_EQ(page_->GetKeyButtons()[i], Find<CDeviceKeyButtonUI>((L"key_" + std::to_wstring(i)).c_str()));
    ASSERT_EQ(page_->GetLightButtons().size(), 15u);
    for (size_t i = 0; i < 14; ++i) {
      auto* light = page_->GetLightButtons()[i];
      ASSERT_NE(light, nullptr);
      EXPECT_EQ(light->GetLightColor(), 0xFFFFFFu);
      EXPECT_EQ(light->GetLightAlpha(), 255);
    }
    // The logo button's user data makes it light 14; its tooltip makes it the logo button.
    EXPECT_EQ(page_->GetLightButtons()[14], Find<CDeviceKeyButtonUI>(L"mouse_logo_btn"));
    EXPECT_EQ(page_->GetLogoButton(), Find<CDeviceKeyButtonUI>(L"mouse_logo_btn"));
    ASSERT_EQ(page_->GetSecondLightButtons().size(), 15u);
    EXPECT_EQ(page_->GetSecondLightButtons()[3], Find<CDeviceKeyButtonUI>(L"light_0_3"));
    EXPECT_EQ(page_->GetSecondLightPanel(), manager_->FindControl(L"mouse_light_select_panel"));
    EXPECT_EQ(page_->GetSelectPanel(), manager_->FindControl(L"mouse_key_select_panel"));
    // The profile list made the first profile from the shipped template, and the page took it.
    page_->ReloadProfile();
    EXPECT_EQ(ProfileFile()["Device"][0]["KeyList"].size(), 11u);
    EXPECT_EQ(page_->GetDefaultLightNames().size(), 12u);
    EXPECT_EQ(Find<CTabLayoutUI>(L"mouse_device_seting_layout")->GetCurSel(), 0);
    EXPECT_FALSE(manager_->FindControl(L"device_tishi_info")->IsVisible());
  }
}

TEST_F(MouseControlsTest, SecondLightButtonsAreListedInTheOrderFound) {
  // light_0_3 before light_0_1 on the first build: entries 0 and 1.
  const std::string skin = PERICONF_SKIN_DIR;
  TempFolder layouts;
  std::filesystem::create_directories(layouts.Path("XML/DeviceXml"));
  layouts.Write("XML/DeviceXml/probe.xml", R"(<Window><MoraventMouseDevice>
      <TabLayout name="mouse_device_seting_layout">
        <SelectPanel name="p0"><DeviceKeyButton name="light_0_3" /><DeviceKeyButton name="light_0_1" />
          <DeviceKeyButton name="other" userdata="light_2" /><DeviceKeyButton name="key_12" /></SelectPanel>
      </TabLayout></MoraventMouseDevice></Window>)");
  CPaintManagerUI::SetResourcePath(CDuiString(std::wstring(layouts.Root().begin(), layouts.Root().end()).c_str()) + L"/");
  Build(L"XML\\DeviceXml\\probe.xml");
  ASSERT_EQ(page_->GetSecondLightButtons().size(), 2u);
  EXPECT_EQ(page_->GetSecondLightButtons()[0], Find<CDeviceKeyButtonUI>(L"light_0_3"));
  EXPECT_EQ(page_->GetSecondLightButtons()[1], Find<CDeviceKeyButtonUI>(L"light_0_1"));
  EXPECT_EQ(page_->GetLightButtons()[2], Find<CDeviceKeyButtonUI>(L"other"));
  for (auto* key : page_->GetKeyButtons()) EXPECT_EQ(key, nullptr);  // key_12 is beyond 11 keys
  CPaintManagerUI::SetResourcePath(CDuiString(std::wstring(skin.begin(), skin.end()).c_str()));
}

TEST_F(MouseControlsTest, TheRefreshShowsTheConnectedDevice) {
  struct Case {
    int link;  // 0 cable, 1 receiver 0x225B, 2 receiver 0x2260
    bool fastPolling;
  };
  for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.link);
    Build();
    Plug(c.link == 0 ? devsim::AttachWiredMouse() : c.link == 1 ? devsim::AttachReceiverMouse()
                                                                 : devsim::AttachSecondReceiver());
    Connect();
    page_->ShowFunctionMode(4);  // the system page
    EXPECT_EQ(manager_->FindControl(L"polling_rate_option_4")->IsVisible(), c.fastPolling);
    EXPECT_EQ(manager_->FindControl(L"polling_rate_option_5")->IsVisible(), c.fastPolling);
    EXPECT_EQ(SelectedOf(L"polling_rate_option_", 6), (std::vector<int>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(Text(L"DPI_edit_0"), L"400");
    EXPECT_EQ(Text(L"DPI_edit_5"), L"12800");
    EXPECT_EQ(Find<CSliderUI>(L"DPI_slider_5")->GetMaxValue(), 26000);
    EXPECT_EQ(page_->GetDpiStageColor(1), 0xFF00FF00u);
    EXPECT_TRUE(Option(L"DPI_select_check_1")->IsSelected());  // the device's active stage
    EXPECT_EQ(page_->GetDormancyIndex(), 3);
    EXPECT_EQ(page_->GetKeyDelayIndex(), 1);
  }
}

TEST_F(MouseControlsTest, DpiValuesShowRoundedUpToTheStep) {
  Build();
  struct Case {
    int value;
    std::wstring edit;
    int slider;
  };
  for (const Case& c : {Case{1234, L"1250", 1234}, Case{1250, L"1250", 1250}, Case{49, L"50", 50}, Case{0, L"0", 50},
                        Case{26000, L"26000", 26000}}) {
    SCOPED_TRACE(c.value);
    page_->SetDpiStageValue(2, c.value);
    EXPECT_EQ(Text(L"DPI_edit_2"), c.edit);
    EXPECT_EQ(page_->GetDpiSliderValue(2), c.slider);
  }
  struct Typed {
    const wchar_t* text;
    int value;
  };
  for (const Typed& t : {Typed{L"", 50}, Typed{L"abc", 50}, Typed{L"30000", 26000}, Typed{L"800x", 800},
                         Typed{L"  1600", 1600}, Typed{L"-5", 50}, Typed{L"99999999999999", 26000}}) {
    SCOPED_TRACE(std::wstring(t.text).size());
    manager_->FindControl(L"DPI_edit_3")->SetText(t.text);
    EXPECT_EQ(page_->GetDpiEditValue(3), t.value);
  }
  EXPECT_EQ(page_->GetDpiEditValue(6), 0);  // no such stage
  EXPECT_EQ(page_->GetDpiSliderValue(6), 0);
}

TEST_F(MouseControlsTest, TheActiveStageAndTheLastEnabledStage) {
  Build();
  SelectionCounter selections;
  manager_->AddNotifier(&selections);
  page_->Profile().SetStageActive(1);
  for (int i = 0; i < 6; ++i) page_->EnableDpiStage(i, i < 2);
  page_->SetDpiStageValue(1, 800);
  page_->SetDpiStageValue(0, 400);
  EXPECT_FALSE(Option(L"DPI_enable_check_1")->IsEnabled());
  EXPECT_TRUE(Option(L"DPI_select_check_1")->IsSelected());
  EXPECT_EQ(manager_->FindControl(L"DPI_edit_1")->GetBorderColor(), 0xFF06FF00u);
  EXPECT_EQ(std::wstring(Find<CSliderUI>(L"DPI_slider_1")->GetThumbImage()), L"Control/SliderBar1_Thumb.png");
  EXPECT_TRUE(Option(L"DPI_enable_check_0")->IsEnabled());
  EXPECT_FALSE(Option(L"DPI_select_check_0")->IsSelected());
  EXPECT_EQ(std::wstring(Find<CSliderUI>(L"DPI_slider_0")->GetThumbImage()), L"Control/SliderBar2_Thumb.png");

  // Stages 0 and 1 in use: switching 1 off leaves 0, which can no longer be switched off.
  page_->EnableDpiStage(1, false);
  EXPECT_EQ(SelectedOf(L"DPI_enable_check_", 6), (std::vector<int>{1, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(Option(L"DPI_enable_check_0")->IsEnabled());
  EXPECT_FALSE(manager_->FindControl(L"DPI_layout_1")->IsEnabled());
  // The rest of its row is disabled, nothing around its check box is: the stage can be switched on again.
  for (CControlUI* c = Option(L"DPI_enable_check_1")->GetParent(); c != nullptr; c = c->GetParent())
    EXPECT_TRUE(c->IsEnabled()) << std::wstring(c->GetName().GetData());
  page_->EnableDpiStage(1, true);
  EXPECT_TRUE(page_->IsDpiStageEnabled(1));
  EXPECT_FALSE(Option(L"DPI_enable_check_0")->IsEnabled());

  page_->SelectDpiStage(3);
  EXPECT_EQ(page_->Profile().GetStageActive(), 3);
  EXPECT_EQ(SelectedOf(L"DPI_select_check_", 6), (std::vector<int>{0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(manager_->FindControl(L"DPI_edit_3")->GetBorderColor(), 0xFF06FF00u);
  EXPECT_EQ(manager_->FindControl(L"DPI_edit_1")->GetBorderColor(), 0xFFFFFFFFu);
  EXPECT_EQ(selections.count, 0);
  manager_->RemoveNotifier(&selections);
}

TEST_F(MouseControlsTest, OptionGroupsTabsAndCombosChangeWithoutNotifying) {
  Build();
  SelectionCounter selections;
  manager_->AddNotifier(&selections);
  struct Case {
    std::function<void(int)> set;
    std::wstring prefix;
    int count, index, selected;
  };
  const std::vector<Case> cases = {
      {[&](int i) { page_->SetPollingRateOption(i); }, L"polling_rate_option_", 6, 4, 4},
      {[&](int i) { page_->SetPollingRateOption(i); }, L"polling_rate_option_", 6, 6, 0},
      {[&](int i) { page_->SetPollingRateOption(i); }, L"polling_rate_option_", 6, -1, 0},
      {[&](int i) { page_->SetDeepSleepOption(i); }, L"deep_sleep_option_", 2, 2, 0},
      {[&](int i) { page_->SetMotionSyncOption(i); }, L"motion_sync_option_", 2, 1, 1},
      {[&](int i) { page_->SetLinearCalibrationOption(i); }, L"Linear_Calibration_option_", 2, 1, 1},
      {[&](int i) { page_->SetSilentAltitudeOption(i); }, L"Silent_Altitude_option_", 2, 1, 1},
      {[&](int i) { page_->SetSensorLiftOption(i); }, L"sensor_lif_option_", 2, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.prefix.begin(), c.prefix.end()) + std::to_string(c.index));
    c.set(c.index);
    std::vector<int> expected(static_cast<size_t>(c.count), 0);
    expected[static_cast<size_t>(c.selected)] = 1;
    EXPECT_EQ(SelectedOf(c.prefix, c.count), expected);
  }
  page_->SelectSettingsTab(1);
  EXPECT_EQ(Find<CTabLayoutUI>(L"mouse_device_seting_layout")->GetCurSel(), 1);
  EXPECT_EQ(SelectedOf(L"mouse_device_seting_option_", 2), (std::vector<int>{0, 1}));
  page_->SelectSettingsTab(2);  // beyond the pages: the first
  EXPECT_EQ(Find<CTabLayoutUI>(L"mouse_device_seting_layout")->GetCurSel(), 0);
  EXPECT_EQ(SelectedOf(L"mouse_device_seting_option_", 2), (std::vector<int>{1, 0}));

  page_->SetKeyDelayIndex(4);
  page_->SetDormancyIndex(6);
  page_->SetAntiShakeIndex(2);
  EXPECT_EQ(page_->GetKeyDelayIndex(), 4);
  EXPECT_EQ(page_->GetDormancyIndex(), 6);
  EXPECT_EQ(page_->GetAntiShakeIndex(), 2);
  page_->SetScrollSettings(true, 7);
  EXPECT_TRUE(page_->IsScrollPageChecked());
  EXPECT_EQ(page_->GetScrollSpeed(), 7);
  EXPECT_EQ(page_->GetDoubleClickMax(), 900);
  EXPECT_EQ(page_->GetDoubleClickSpeed(), 500);
  EXPECT_EQ(page_->GetPointerSpeed(), 10);
  EXPECT_FALSE(page_->IsPointerPrecisionChecked());
  EXPECT_EQ(selections.count, 0);
  manager_->RemoveNotifier(&selections);

  // Missing controls: setters do nothing, getters give their defaults.
  Build();  // a fresh page, whose kept pointers never saw the removed controls
  for (const wchar_t* name : {L"Key_Delay_combo_timeSelect", L"scrolls_page_check", L"double_click_slider"}) {
    CControlUI* c = manager_->FindControl(name);
    static_cast<CContainerUI*>(c->GetParent())->Remove(c);
  }
  EXPECT_EQ(page_->GetKeyDelayIndex(), -1);
  page_->SetScrollSettings(true, 3);
  EXPECT_FALSE(page_->IsScrollPageChecked());
  EXPECT_EQ(page_->GetScrollSpeed(), 3);  // "scroll_speed_slider" is there but untouched: its layout value
  EXPECT_EQ(page_->GetDoubleClickSpeed(), 0);
  EXPECT_EQ(page_->GetDoubleClickMax(), 0);
}

TEST_F(MouseControlsTest, DpiAndPollingEditsReachTheDeviceBlock) {
  Build();
  Plug(devsim::AttachWiredMouse());
  Connect();
  // The main window's slider handler for stage 2, then its polling handler for option 1 on the cable.
  page_->SetDpiStageValue(2, 5000);
  std::vector<DpiStageRecord> stages = page_->GetDpiStages();
  stages[2].StageDPIX = static_cast<WORD>(page_->GetDpiSliderValue(2));
  page_->SetDpiStages(stages);
  page_->SaveProfile();
  EXPECT_EQ(Run([&] { return page_->UploadProfileBlock(0, 0); }), HID_CMD_OK);
  page_->SetPollingRateOption(1);
  MouseSystemStages system = page_->GetSystemStages();
  system.StageActive = 1;
  system.ReportSelectItemUSB = 1;
  page_->SetSystemStages(system);
  page_->SaveProfile();
  EXPECT_EQ(Run([&] { return page_->UploadProfileBlock(0, 0); }), HID_CMD_OK);

  const Bytes block = DeviceBlock(0);
  EXPECT_EQ(block[14 + 18 + 2], 5000 & 0xFF);
  EXPECT_EQ(block[14 + 18 + 3], 5000 >> 8);
  EXPECT_EQ(block[14 + 18 + 4], 1600 & 0xFF);  // DPI Y as it was
  EXPECT_EQ(block[11], 1);
  EXPECT_EQ(block[95], 1);
  EXPECT_EQ(ProfileFile()["Device"][0]["DPIStages"]["StageDPIs"][2]["StageDPIX"].asInt(), 5000);
  EXPECT_EQ(ProfileFile()["Device"][0]["ReportStages"]["StageActive"].asInt(), 1);
}

TEST_F(MouseControlsTest, AShrunkMacroListGivesKeysTheirDefaults) {
  Build();
  WriteUserFile("macro.config", R"({"MacroInfo":[{"MacroName":"A","Guid":"a"},{"MacroName":"B","Guid":"b"}]})");
  page_->ReloadProfile();
  std::vector<KeyAssignment> keys = page_->GetKeyList();
  const KeyFunction factory2 = keys[2].Default;
  keys[2].Current = KeyFunction{2, 0x70, 2, 0, 0};  // beyond the two macros
  keys[4].Current = KeyFunction{4, 0x71, 1, 3, 0};
  page_->SetKeyList(keys);
  page_->OnMacroListChanged();
  keys = page_->GetKeyList();
  EXPECT_TRUE(keys[2].Current.IsSameFunction(factory2));
  EXPECT_EQ(keys[4].Current.Type, 0x71);
  EXPECT_EQ(page_->GetMacroNames().size(), 2u);
  // The profile document holds the reset, ready for the caller's save.
  EXPECT_EQ(page_->Profile().GetProfileDocument()["KeyList"][2]["Assignment"].asUInt(), factory2.Packed());
}

TEST_F(MouseControlsTest, TheDefaultProfileReplacesTheCurrentOne) {
  Build();
  page_->ReloadProfile();
  MouseSystemStages system = page_->GetSystemStages();
  system.KeyDelay = 4;
  page_->SetSystemStages(system);
  page_->SaveProfile();
  EXPECT_EQ(ProfileFile()["Device"][0]["SystemStages"]["KeyDelay"].asInt(), 4);
  page_->LoadDefaultProfile();
  EXPECT_EQ(ProfileFile()["Device"][0]["SystemStages"]["KeyDelay"].asInt(), 1);
  EXPECT_EQ(page_->GetKeyDelayIndex(), 1);
}

TEST_F(MouseControlsTest, APageWithoutLayoutHasNoButtons) {
  Build();
  page_->SetLayoutXml(L"");
  page_->InitPage();
  EXPECT_EQ(page_->GetKeyCount(), 0);
  EXPECT_EQ(page_->GetLedCount(), 0);
  EXPECT_TRUE(page_->GetKeyButtons().empty());
  EXPECT_TRUE(page_->GetLightButtons().empty());
}

}  // namespace
