// The keyboard page on its skin layout without a device: the build of its 170 key and light buttons, the
// function mode, the settings controls, the profile template, the default profile and a shrunk macro list.
#include <gtest/gtest.h>

#include "FactoryKeyTables.h"
#include "KeyFunctionText.h"
#include "KeySetControlUI.h"
#include "KeyboardPageTestSupport.h"

using namespace keyboardtest;

namespace {

class KeyboardPageControlsTest : public KeyboardPageTest {
 protected:
  COptionUI* Option(const std::wstring& name) { return Find<COptionUI>(name.c_str()); }
  std::vector<int> Selected(const std::wstring& prefix, int count) {
    std::vector<int> on;
    for (int i = 0; i < count; ++i)
      if (Option(prefix + std::to_wstring(i))->IsSelected()) on.push_back(i);
    return on;
  }
};

// Counts the notifications the page's controls send while a test runs.
struct NotifyCounter : INotifyUI {
  int count = 0;
  void Notify(TNotifyUI&) override { ++count; }
};

TEST_F(KeyboardPageControlsTest, TheBuildFindsEveryKeyAndLightButton) {
  Build();
  const auto& keys = page_->GetKeyButtons();
  const auto& lights = page_->GetLightButtons();
  ASSERT_EQ(keys.size(), 170u);
  ASSERT_EQ(lights.size(), 170u);
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_NE(keys[i], nullptr) << i;
    EXPECT_EQ(keys[i], lights[i]) << "button " << i << " is key and LED " << i;
    EXPECT_EQ(std::wstring(keys[i]->GetName()), L"key_" + std::to_wstring(i));
  }
  EXPECT_EQ(std::wstring(page_->GetSelectPanel()->GetName()), L"keyboard_device_key_light");
  EXPECT_EQ(std::wstring(page_->GetClass()), L"MoraventKeyboardDevice");
  // The profile list made the first profile from the keyboard's template.
  EXPECT_FALSE(page_->GetProfileBaseName().IsEmpty());
}

TEST_F(KeyboardPageControlsTest, ButtonsByNameAndByUserData) {
  Build();
  // A button that is key 5 by its name and LED 7 by its user data; LED names at or past 170 are ignored.
  auto* panel = dynamic_cast<CContainerUI*>(page_->GetSelectPanel());
  ASSERT_NE(panel, nullptr);
  panel->RemoveAll();
  auto* both = new CDeviceKeyButtonUI();
  both->SetName(L"key_5");
  both->SetUserData(L"light_7");
  auto* past = new CDeviceKeyButtonUI();
  past->SetName(L"light_170");
  auto* label = new CLabelUI();
  label->SetName(L"key_3");
  panel->Add(both);
  panel->Add(past);
  panel->Add(label);
  page_->SetKeyCount(0);
  page_->SetKeyCount(170);
  page_->SetLedCount(0);
  page_->SetLedCount(170);
  page_->BuildPage();
  EXPECT_EQ(page_->GetKeyButtons()[5], both);
  EXPECT_EQ(page_->GetLightButtons()[7], both);
  EXPECT_EQ(page_->GetKeyButtons()[3], nullptr);
  for (auto* light : page_->GetLightButtons()) EXPECT_NE(light, past);
}

TEST_F(KeyboardPageControlsTest, APageWithoutLayoutHasNoButtons) {
  Build();
  page_->SetLayoutXml(L"");
  page_->BuildPage();
  EXPECT_EQ(page_->GetKeyCount(), 0);
  EXPECT_EQ(page_->GetLedCount(), 0);
  EXPECT_TRUE(page_->GetKeyButtons().empty());
  EXPECT_TRUE(page_->GetLightButtons().empty());
}

TEST_F(KeyboardPageControlsTest, TheFunctionModeEnablesTheFnKeyOnlyInModeOne) {
  Build();
  CDeviceKeyButtonUI* fn = page_->GetKeyButtons()[CMoraventKeyboardDevice::kFunctionKey];
  EXPECT_EQ(KeyboardPositionTable[CMoraventKeyboardDevice::kFunctionKey].Type, 0xA0);
  EXPECT_EQ(KeyboardPositionTable[CMoraventKeyboardDevice::kFunctionKey].Param1, 0x01);
  const std::vector<std::pair<int, bool>> steps = {{2, false}, {5, false}, {1, true}, {5, true}, {2, false}};
  for (auto [mode, enabled] : steps) {
    page_->ShowFunctionMode(mode);
    EXPECT_EQ(fn->IsEnabled(), enabled) << "mode " << mode;
    EXPECT_EQ(page_->GetFunctionMode(), mode);
  }
}

TEST_F(KeyboardPageControlsTest, OptionGroupsMapAnIndexOutsideTheGroupToTheFirst) {
  Build();
  struct Case {
    int index;
    int polling;
    int delay;
    const wchar_t* delayText;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, L"250ms"}, {3, 3, 3, L"1000ms"}, {4, 4, 0, L"250ms"}, {5, 0, 0, L"250ms"}, {-1, 0, 0, L"250ms"},
  };
  NotifyCounter notes;
  manager_->AddNotifier(&notes);
  const std::wstring prefix = page_->Translate(L"Repeat_Delay_Time").GetData();
  ASSERT_NE(prefix, L"Repeat_Delay_Time");  // the language's text, not the key
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    page_->SetPollingRateOption(c.index);
    page_->SetRepeatDelayOption(c.index);
    EXPECT_EQ(Selected(L"polling_rate_option_", 5), std::vector<int>{c.polling});
    EXPECT_EQ(Selected(L"repeat_delay_check_", 4), std::vector<int>{c.delay});
    // The text and the number with nothing between them.
    EXPECT_EQ(std::wstring(Find<CLabelUI>(L"repeat_delay_time_label1")->GetText()), prefix + c.delayText);
  }
  // Setting options through the page tells nobody.
  page_->SetWinLockOption(true);
  page_->Set6FlagOption(true);
  EXPECT_EQ(notes.count, 0);
  manager_->RemoveNotifier(&notes);
}

TEST_F(KeyboardPageControlsTest, SwitchesSliderAndRepeatField) {
  Build();
  for (bool on : {true, false}) {
    page_->SetWinLockOption(on);
    page_->SetWFlagOption(!on);
    page_->Set6FlagOption(on);
    EXPECT_EQ(page_->IsWinLockChecked(), on);
    EXPECT_EQ(page_->IsWFlagChecked(), !on);
    EXPECT_EQ(page_->Is6FlagChecked(), on);
  }
  page_->SetRepeatRate(12);
  EXPECT_EQ(page_->GetRepeatRate(), 12);
  auto* input = Find<CRichEditUI>(L"repeat_input_richedit");
  input->SetText(L"aaaa");
  page_->ClearRepeatInput();
  page_->SetRepeatInputTip();
  EXPECT_EQ(std::wstring(input->GetText()), L"");
  EXPECT_EQ(std::wstring(input->GetTipValue()), std::wstring(page_->Translate(L"Repeat_input_text").GetData()));
}

TEST_F(KeyboardPageControlsTest, MissingControlsAreNoError) {
  Build();
  // Without its label the delay group is still selected.
  CControlUI* label = Find<CControlUI>(L"repeat_delay_time_label1");
  static_cast<CContainerUI*>(label->GetParent())->Remove(label);
  page_->SetRepeatDelayOption(2);
  EXPECT_EQ(Selected(L"repeat_delay_check_", 4), std::vector<int>{2});

  // A page without any of the settings controls: setters do nothing, getters answer false and 0.
  CMoraventKeyboardDevice bare;
  bare.SetWinLockOption(true);
  bare.SetRepeatRate(5);
  bare.SetPollingRateOption(2);
  bare.SetRepeatDelayOption(1);
  bare.ClearRepeatInput();
  bare.SetRepeatInputTip();
  EXPECT_FALSE(bare.IsWinLockChecked());
  EXPECT_FALSE(bare.IsWFlagChecked());
  EXPECT_FALSE(bare.Is6FlagChecked());
  EXPECT_EQ(bare.GetRepeatRate(), 0);
  EXPECT_EQ(std::wstring(bare.Translate(L"Repeat_input_text").GetData()), L"Repeat_input_text");
}

TEST_F(KeyboardPageControlsTest, TheTemplateHoldsEveryKeysFactoryFunction) {
  Build();
  page_->LoadDefaultProfile();
  const std::vector<KeyAssignment> keys = page_->GetKeyList();
  ASSERT_EQ(keys.size(), 170u);
  for (int j = 0; j < 170; ++j) {
    const FactoryKeyRow& row = KeyboardPositionTable[j];
    EXPECT_EQ(keys[j].Default.Type, row.Type) << j;
    EXPECT_EQ(keys[j].Default.P1, row.Param1) << j;
    EXPECT_EQ(keys[j].Default.P2, row.Param2) << j;
    EXPECT_TRUE(keys[j].Current.IsSameFunction(keys[j].Default)) << j;
  }
  // The template's settings are the page's and the controls'.
  DWORD words[3];
  page_->GetSystemStages(words);
  const KeyboardSystemStages stages = KeyboardSystemStages::FromWords(words[0], words[1], words[2]);
  EXPECT_EQ(stages.Repeat, 31);
  EXPECT_EQ(stages.RepeatDelay, 1);
  EXPECT_EQ(stages.PollingRate, 3);
  EXPECT_EQ(page_->GetRepeatRate(), 31);
  EXPECT_EQ(Selected(L"repeat_delay_check_", 4), std::vector<int>{1});
  EXPECT_EQ(Selected(L"polling_rate_option_", 5), std::vector<int>{3});
  EXPECT_FALSE(page_->IsWinLockChecked());
  // And in the profile file.
  EXPECT_EQ(ProfileFile()["Device"][0]["SystemStages"]["Repeat"].asInt(), 31);
}

// Light values stored outside what the page offers (a mode past its 31, a direction of neither two, a
// custom group past the three the panel lists): the page takes the first of each, its lists show it
// selected, and the next save keeps it.
TEST_F(KeyboardPageControlsTest, StoredLightValuesOutsideThePagesOptionsAreTakenAsItsFirst) {
  Build();
  page_->ReloadProfile();
  Json::Value doc = ProfileFile();
  Json::Value& info = doc["Device"][0]["LightInfo"];
  info["SelectItem"] = 40;
  info["Fx"] = 5;
  info["CustomGroup"] = 200;
  CJsonFile::WriteJsonFile(page_->GetProfileName(), doc);
  page_->ReloadProfile();
  page_->RefreshControls();
  const LightParams params = page_->GetLightParams();
  EXPECT_EQ(params.LightMode, 0);
  EXPECT_EQ(params.Direction, 0);
  EXPECT_EQ(params.CustomGroup, 0);
  auto selected = [&](LPCWSTR name) {
    auto* combo = Find<CComboUI>(name);
    return combo != nullptr ? combo->GetCurSel() : -2;
  };
  EXPECT_EQ(selected(L"light_combo_modeSelect"), 0);
  EXPECT_EQ(selected(L"light_combo_custommodeSelect"), 0);
  EXPECT_TRUE(Option(L"deng_FXR_check")->IsSelected());
  page_->SaveProfile();
  const Json::Value saved = ProfileFile()["Device"][0]["LightInfo"];
  EXPECT_EQ(saved["SelectItem"].asInt(), 0);
  EXPECT_EQ(saved["Fx"].asInt(), 0);
  EXPECT_EQ(saved["CustomGroup"].asInt(), 0);
  // A mode the list holds stays.
  doc["Device"][0]["LightInfo"]["SelectItem"] = 30;
  CJsonFile::WriteJsonFile(page_->GetProfileName(), doc);
  page_->ReloadProfile();
  EXPECT_EQ(page_->GetLightParams().LightMode, 30);
}

TEST_F(KeyboardPageControlsTest, DefaultProfileReplacesTheCurrentOne) {
  Build();
  page_->ReloadProfile();
  page_->SetSystemStages(5 | 3 << 16, 1 | 2 << 16, 1 | 1 << 16);
  std::vector<KeyAssignment> keys = page_->GetKeyList();
  keys[0].Current = KeyFunction{0, 0x20, 0, 0x04, 0};
  page_->SetKeyList(keys);
  page_->SaveProfile();
  EXPECT_EQ(ProfileFile()["Device"][0]["SystemStages"]["Repeat"].asInt(), 5);
  page_->LoadDefaultProfile();
  EXPECT_EQ(ProfileFile()["Device"][0]["SystemStages"]["Repeat"].asInt(), 31);
  EXPECT_EQ(ProfileFile()["Device"][0]["KeyList"][0]["Assignment"].asInt(), 0x200029);
  EXPECT_TRUE(page_->IsWinLockChecked() == false);
}

TEST_F(KeyboardPageControlsTest, AShrunkMacroListGivesKeysOfMissingMacrosTheirDefaults) {
  Build();
  WriteMacros({1, 1, 1, 1, 1});
  page_->ReloadProfile();
  std::vector<KeyAssignment> keys = page_->GetKeyList();
  for (BYTE m = 0; m < 5; ++m) AssignMacro(keys, 10 + m, m, m % 2 ? 0x71 : 0x70);
  page_->SetKeyList(keys);
  page_->OnMacroListChanged();
  EXPECT_EQ(page_->GetKeyList()[14].Current.Type, 0x70);  // all five exist

  WriteMacros({1, 1, 1});
  page_->OnMacroListChanged();
  const std::vector<KeyAssignment> after = page_->GetKeyList();
  for (int m = 0; m < 3; ++m) EXPECT_EQ(after[10 + m].Current.P1, m);
  EXPECT_TRUE(after[13].Current.IsSameFunction(after[13].Default));
  EXPECT_TRUE(after[14].Current.IsSameFunction(after[14].Default));
  EXPECT_EQ(page_->GetMacroNames().size(), 3u);
  // The profile document has the change; the file is written by the caller.
  EXPECT_EQ(page_->Profile().GetKeyList()[13].Current.Type, 0x20);
}

// The key buttons on the page: tooltips from the key list, the key panel shown with the selected key, the
// selection marked, the assignment stored, and the marks of reassigned keys.
TEST_F(KeyboardPageControlsTest, KeyButtonsShowTheirFunctionsAndMarkTheSelection) {
  Build();
  page_->ReloadProfile();
  CKeySetControlUI* panel = page_->GetKeySetControl();
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->IsKeySetLayoutShown());
  EXPECT_EQ(panel->GetDeviceType(), page_->GetDeviceType());
  // The positions of the A and B keys, by their titles.
  int a = -1, b = -1;
  for (int i = 0; i < KeyboardPositionCount; ++i) {
    const std::wstring title = KeyboardPositionTitleKey(i);
    if (title == L"keyboard_key_A" && a < 0) a = i;
    if (title == L"keyboard_key_B" && b < 0) b = i;
  }
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  std::vector<KeyAssignment> keys = page_->GetKeyList();
  ASSERT_EQ(keys.size(), 170u);
  keys[static_cast<size_t>(a)].Current = KeyFunction{static_cast<WORD>(a), 0x20, 0x01, 0x04, 0};  // LCtrl+A
  page_->SetKeyList(keys);
  page_->RefreshKeyTooltips();
  CDeviceKeyButtonUI* buttonA = page_->GetKeyButtons()[static_cast<size_t>(a)];
  CDeviceKeyButtonUI* buttonB = page_->GetKeyButtons()[static_cast<size_t>(b)];
  const CDuiString titleA = page_->Translate(L"keyboard_key_A");
  EXPECT_EQ(buttonA->GetUserToolTitle(), titleA);
  EXPECT_EQ(buttonA->GetUserToolText(), titleA + page_->Translate(L"Key_Set") + page_->Translate(L"keyboard_key_LCtrl") +
                                            L"+" + titleA);
  EXPECT_FALSE(buttonA->IsKeySetImageHidden());  // its function reads otherwise than its title
  EXPECT_TRUE(buttonB->IsKeySetImageHidden());

  page_->SelectKeyButton(b);
  EXPECT_EQ(page_->GetSelectedKey(), b);
  EXPECT_TRUE(panel->IsKeySetLayoutShown());
  EXPECT_FALSE(buttonB->IsKeyUnsetImageHidden());
  EXPECT_TRUE(buttonB->IsChanged());
  KeyAssignment assigned = keys[static_cast<size_t>(b)];
  assigned.Current = KeyFunction{static_cast<WORD>(b), 0x20, 0x00, 0x06, 0};  // the C key
  page_->SetSelectedKeyAssignment(assigned);
  EXPECT_EQ(page_->GetKeyList()[static_cast<size_t>(b)].Current.P2, 0x06);
  EXPECT_EQ(page_->Profile().GetKeyList()[static_cast<size_t>(b)].Current.P2, 0x06);
  page_->RefreshKeyButtonStates();
  EXPECT_FALSE(buttonB->IsKeySetImageHidden());
  EXPECT_TRUE(buttonB->IsKeyUnsetImageHidden());
  page_->ClearKeyButtonStates();
  EXPECT_TRUE(buttonA->IsKeySetImageHidden());
  EXPECT_TRUE(buttonB->IsKeySetImageHidden());
  EXPECT_FALSE(buttonB->IsChanged());
  // An index outside the list selects the key but marks nothing.
  page_->SelectKeyButton(170);
  EXPECT_TRUE(buttonB->IsKeyUnsetImageHidden());
}

// The audio page of the light panel shows the profile's saved audio-light record at every refresh, so that
// the first audio change, which reads the record back from the panel, keeps what it does not change.
TEST_F(KeyboardPageControlsTest, TheRefreshShowsTheSavedAudioLightAndTheFirstChangeKeepsTheRest) {
  auto fields = [](const AudioLightParams& a) {
    return std::vector<int>{a.AudioMode, a.BkColorR, a.BkColorG, a.BkColorB, a.FgColorR,
                            a.FgColorG,  a.FgColorB, a.SevenColorFlag, a.ColorTypeFlag};
  };
  struct Case {
    const char* name;
    AudioLightParams saved;
    std::function<AudioLightParams(CMoraventKeyboardDevice&)> change;  // the panel's change, read back
    AudioLightParams expected;
  };
  auto mode = [&] { return Find<CComboUI>(L"light_combo_audiomodeSelect"); };
  const Case cases[] = {
      {"a style picked, the foreground edited",
       {1, 5, 6, 7, 0, 128, 0, 1, 1},
       [&](CMoraventKeyboardDevice& page) {
         mode()->SelectItem(2, false, false);
         return page.GetAudioLightInfo(true);
       },
       {2, 5, 6, 7, 0, 128, 0, 1, 1}},
      {"a style picked, the background edited",
       {2, 9, 8, 7, 1, 2, 3, 0, 0},
       [&](CMoraventKeyboardDevice& page) {
         mode()->SelectItem(0, false, false);
         return page.GetAudioLightInfo(true);
       },
       {0, 9, 8, 7, 1, 2, 3, 0, 0}},
      {"the foreground picked as the target",
       {1, 9, 8, 7, 1, 2, 3, 1, 0},
       [&](CMoraventKeyboardDevice& page) {
         Find<COptionUI>(L"audio_FgColor_check")->Selected(true, false);
         Find<COptionUI>(L"audio_BkColor_check")->Selected(false, false);
         return page.GetAudioLightInfo(false);
       },
       {1, 9, 8, 7, 1, 2, 3, 1, 1}},
      {"seven colours switched off in the colourless style",
       {3, 0, 0, 40, 200, 100, 50, 1, 1},
       [&](CMoraventKeyboardDevice& page) {
         Find<COptionUI>(L"deng_7audiocolor_check")->Selected(false, false);
         return page.GetAudioLightInfo(true);
       },
       {3, 0, 0, 40, 200, 100, 50, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    page_->ReloadProfile();
    page_->Profile().SetAudioLightInfo(c.saved);
    page_->SaveProfile();
    // As after a restart: the page reads its profile and shows it.
    page_->ReloadProfile();
    page_->RefreshControls();
    const bool foreground = c.saved.ColorTypeFlag != 0;
    EXPECT_EQ(mode()->GetCurSel(), c.saved.AudioMode);
    EXPECT_EQ(Find<COptionUI>(L"audio_FgColor_check")->IsSelected(), foreground);
    EXPECT_EQ(Find<COptionUI>(L"audio_BkColor_check")->IsSelected(), !foreground);
    const BYTE green = foreground ? c.saved.FgColorG : c.saved.BkColorG;
    EXPECT_EQ(std::wstring(Find<CControlUI>(L"deng_audioedit_G")->GetText()), std::to_wstring(green));
    if (foreground) {
      EXPECT_EQ(Find<COptionUI>(L"deng_7audiocolor_check")->IsSelected(), c.saved.SevenColorFlag != 0);
    }

    // The first change, saved as the main window's audio actions save it.
    const AudioLightParams record = c.change(*page_);
    DWORD words[3];
    record.ToWords(words);
    page_->SetAudioLightInfo(words[0], words[1], static_cast<BYTE>(words[2]));
    page_->SaveLightSettings();
    page_->ReloadProfile();
    EXPECT_EQ(fields(page_->Profile().GetAudioLightInfo()), fields(c.expected));
  }
}

}  // namespace
