// The main window's routing of notifications and the actions behind it, in this process on the virtual
// clock: the routing table as cases, the mouse's performance actions on the page's record, the language,
// the window scale, the colour dialog and the firmware check's rules.
#include <plat/desktop_settings.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "ColorSelectWnd.h"
#include "devsim/devsim.h"
#include "AppFolders.h"
#include "JsonFile.h"
#include "KeySetControlUI.h"
#include "MainWndFixture.h"
#include "MoraventKeyboardDevice.h"

namespace {

using namespace DuiLib;

class RoutingTest : public MainWndTest {
 protected:
  CControlUI* Find(LPCWSTR name) { return window_->PaintManager().FindControl(name); }
  CControlUI* OnPage(CControlUI* page, LPCWSTR name) {
    return window_->PaintManager().FindSubControlByName(page, name);
  }
  void Send(CControlUI* control, LPCWSTR type) {
    ASSERT_NE(control, nullptr) << "no control for " << std::string(type, type + wcslen(type));
    window_->PaintManager().SendNotify(control, type);
  }
  CMoraventMouseDevice* MakeMouseCurrent() {
    window_->SelectDeviceOption(0, true, true);
    auto* mouse = dynamic_cast<CMoraventMouseDevice*>(window_->GetCurrentDevice());
    EXPECT_NE(mouse, nullptr);
    return mouse;
  }
  void MakeKeyboardCurrent() {
    window_->SelectDeviceOption(2, true, true);
    ASSERT_EQ(window_->GetCurrentDevice(), window_->KeyboardPages()[0]);
  }
};

using Matches = std::vector<std::pair<std::wstring, int>>;

Matches Routed(CMainWnd& window, LPCWSTR type, CControlUI* sender) {
  Matches out;
  for (const auto& m : window.MatchRoutes(type, sender)) out.emplace_back(m.action, m.number);
  return out;
}

TEST_F(RoutingTest, EachNameReachesTheActionOfItsRule) {
  struct Case {
    LPCWSTR type;
    LPCWSTR name;
    Matches expected;
  };
  const Case cases[] = {
      // Names and prefixes without regard to case; the number after the last underscore is passed on.
      {L"click", L"DPI_EDIT_3", {{L"OnDpiEditClick", 3}}},
      {L"click", L"key_12", {{L"OnKeyButtonClick", 12}}},
      // Splits into "key_butt_" and 0: no prefix rule, then the exact name.
      {L"click", L"key_butt_keysave", {{L"AssignPanelFunctionToKey", 0}}},
      {L"click", L"DPI_color_option_2", {{L"OpenColorDialog", 2}}},
      {L"click", L"DPI_select_check_4", {{L"OpenColorDialog", 4}}},
      {L"click", L"color_option_7", {{L"OnLightPresetColor", 7}}},
      {L"click", L"windowdeviceset_1", {{L"DeviceSettingsThread", 1}}},
      // Five click names keep their case.
      {L"click", L"profile_fun_spread_btn", {{L"ToggleProfileMenu", 0}}},
      {L"click", L"PROFILE_FUN_SPREAD_BTN", {}},
      {L"click", L"macro_inset_moveupkey_btn", {{L"AddMacroMoveY", 0}}},
      {L"click", L"DEVICE_SELECT_NEXT", {{L"SelectNextDevice", 0}}},
      {L"click", L"closebtn", {{L"CloseToTray", 0}}},
      // The caption buttons are known by the window's own controls, not by name.
      {L"click", L"minbtn", {}},
      {L"click", L"nothing_known_here", {}},
      {L"selectchanged", L"polling_rate_option_3", {{L"OnPollingRateSelect", 3}}},
      {L"selectchanged", L"DPI_select_check_1", {{L"ShowActiveDpiStage", 1}}},
      {L"selectchanged", L"key_Op_tab", {{L"SelectOperationTab", 0}}},
      {L"selectchanged", L"7241_eq_option_5", {{L"OnEqPresetSelect", 5}}},
      {L"selectchanged", L"device_select", {{L"UpdateSelectedDevice", 0}}},
      {L"valuechanged", L"DPI_slider_5", {{L"OnDpiSliderChanged", 5}}},
      {L"valuechanged", L"G_light_slider", {{L"OnHelperColorSlider", 0}}},
      {L"movevaluechanged", L"ovrin_DPI_slider_2", {{L"OnOvrinDpiSliderMove", 2}}},
      {L"movevaluechanged", L"DPI_slider_2", {{L"OnDpiSliderMove", 2}}},
      // A key-panel combo shows its page and then assigns the function; the second group runs as well.
      {L"itemselect", L"keyset_function_combo", {{L"OnKeyFunctionSelect", 0}, {L"AssignPanelFunctionToKey", 0}}},
      {L"itemselect", L"keyset_media_combo", {{L"AssignPanelFunctionToKey", 0}}},
      {L"itemselect", L"device_profile_combo", {{L"ApplySelectedProfile", 0}}},
      {L"killfocus", L"ovrin_DPI_edit_1", {{L"OnOvrinDpiEditKillFocus", 1}}},
      {L"killfocus", L"DPI_edit_4", {{L"OnDpiEditKillFocus", 4}}},
      {L"killfocus", L"keyset_macro_cycle_edit", {{L"AssignPanelFunctionToKey", 0}}},
      {L"killfocus", L"deng_audioedit_G", {{L"OnAudioColorEdit", 0}}},
      {L"setfocus", L"keyset_keyboard_text_edit", {{L"WM_KEY_CAPTURE_HOOK", 0}}},
      {L"colorchanged", L"deng_Color_Pallet", {{L"OnLightPaletteColor", 0}}},
      {L"click_select_end", L"mouse_device_key_light", {{L"ApplyLightKeySelection", 0}}},
      {L"itemactivate", L"macro_action", {{L"ShowMacroActionMenu", 0}}},
      {L"windowsize", L"root", {{L"ApplyWindowDpi", 0}}},
      // Types that cause no action here.
      {L"dbclick", L"key_3", {}},
      {L"textchanged", L"DPI_edit_1", {}},
      {L"timer", L"DPI_edit_1", {}},
  };
  for (const Case& c : cases) {
    CControlUI probe;
    probe.SetName(c.name);
    EXPECT_EQ(Routed(*window_, c.type, &probe), c.expected)
        << std::string(c.type, c.type + wcslen(c.type)) << " " << std::string(c.name, c.name + wcslen(c.name));
  }
  EXPECT_EQ(Routed(*window_, L"click", Find(L"minbtn")), (Matches{{L"SC_MINIMIZE", 0}}));
  EXPECT_EQ(Routed(*window_, L"click", Find(L"setbtn")), (Matches{{L"OpenSettingsWindow", 0}}));
  // The family a rule is bound to.
  CControlUI probe;
  probe.SetName(L"repeat_delay_check_2");
  const auto matches = window_->MatchRoutes(L"selectchanged", &probe);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].deviceTypes, 1u << DeviceTypeKeyboard);
}

TEST_F(RoutingTest, WindowRulesActOnTheWindowItself) {
  // The light-control switch says what it is now and tells the pages.
  CControlUI* status = Find(L"control_light_status");
  ASSERT_EQ(window_->GetLightControl(), 1);
  Send(status, L"click");
  EXPECT_EQ(window_->GetLightControl(), 0);
  EXPECT_EQ(status->GetText(), L"不控制灯光");
  Send(status, L"click");
  EXPECT_EQ(status->GetText(), L"控制灯光");
  // Another program's request says the same on the switch; a request of another kind changes nothing.
  const std::pair<LPARAM, const wchar_t*> requests[] = {{0, L"不控制灯光"}, {7, L"不控制灯光"}, {1, L"控制灯光"}};
  for (const auto& [request, text] : requests) {
    ::SendMessageW(hwnd_, WM_LIGHT_CONTROL_REQUEST_MSG, 1, request);
    EXPECT_EQ(status->GetText(), text) << request;
  }

  // The close button only hides the window and pauses the power polls.
  ::ShowWindow(hwnd_, SW_SHOW);
  Send(Find(L"closebtn"), L"click");
  EXPECT_FALSE(::IsWindowVisible(hwnd_));
  EXPECT_TRUE(::IsWindow(hwnd_));
  EXPECT_EQ(window_->MousePages()[0]->IsPowerPollPaused(), 1);
  EXPECT_EQ(window_->MousePages()[1]->IsPowerPollPaused(), 1);

  // The helper's colour sliders label their value even without the helper.
  auto* red = dynamic_cast<CProgressUI*>(Find(L"R_light_slider"));
  ASSERT_NE(red, nullptr);
  red->SetValue(77);
  Send(red, L"valuechanged");
  EXPECT_EQ(Find(L"R_light_label")->GetText(), L"R 77");
}

TEST_F(RoutingTest, OvrinDpiEditsAreBroughtIntoTheirRange) {
  auto* root = dynamic_cast<CContainerUI*>(window_->PaintManager().GetRoot());
  ASSERT_NE(root, nullptr);
  auto* edit = new CEditUI;
  edit->SetName(L"ovrin_DPI_edit_2");
  auto* slider = new CSliderUI;
  slider->SetName(L"ovrin_DPI_slider_2");
  slider->SetMinValue(0);
  slider->SetMaxValue(10000);
  auto* lonely = new CEditUI;  // an edit without its slider
  lonely->SetName(L"ovrin_DPI_edit_5");
  root->Add(edit);
  root->Add(slider);
  root->Add(lonely);
  const std::pair<LPCWSTR, LPCWSTR> cases[] = {{L"9999", L"6500"}, {L"10", L"200"}, {L"", L"200"}, {L"1234", L"1234"}};
  for (const auto& [typed, shown] : cases) {
    edit->SetText(typed);
    Send(edit, L"killfocus");
    EXPECT_EQ(edit->GetText(), shown);
    EXPECT_EQ(slider->GetValue(), std::wcstol(shown, nullptr, 10));
  }
  lonely->SetText(L"7000");
  Send(lonely, L"killfocus");
  EXPECT_EQ(lonely->GetText(), L"6500");
  // Dragging the slider shows its value in the edit.
  slider->UserSetValue(4321, false);
  EXPECT_EQ(edit->GetText(), L"4321");
}

TEST_F(RoutingTest, DpiStageActionsWriteThePageRecords) {
  CMoraventMouseDevice* mouse = MakeMouseCurrent();
  ASSERT_NE(mouse, nullptr);
  auto slider = [&](int i) { return dynamic_cast<CSliderUI*>(OnPage(mouse, (L"DPI_slider_" + std::to_wstring(i)).c_str())); };
  auto edit = [&](int i) { return OnPage(mouse, (L"DPI_edit_" + std::to_wstring(i)).c_str()); };
  auto dpi = [&](int i) { return static_cast<int>(mouse->GetDpiStages().at(static_cast<size_t>(i)).StageDPIX); };

  // A slider released: its stage's X DPI, and the edit shows it rounded up to the step.
  slider(2)->UserSetValue(1620, true);
  EXPECT_EQ(dpi(2), 1620);
  EXPECT_EQ(edit(2)->GetText(), L"1650");
  // Dragging only shows.
  slider(1)->UserSetValue(900, false);
  EXPECT_EQ(edit(1)->GetText(), L"900");
  EXPECT_NE(dpi(1), 900);
  // An edit left: its number within 50..26000.
  const std::pair<LPCWSTR, int> typed[] = {{L"1234", 1234}, {L"99999", 26000}, {L"", 50}};
  for (const auto& [text, expected] : typed) {
    edit(4)->SetText(text);
    Send(edit(4), L"killfocus");
    EXPECT_EQ(dpi(4), expected);
  }
  // Clicking a stage's edit makes it current and takes every stage from its slider again.
  for (int i = 0; i < 6; ++i) slider(i)->SetValue(400 + 100 * i);
  CControlUI probe;
  probe.SetName(L"DPI_EDIT_3");
  Send(&probe, L"click");
  EXPECT_EQ(mouse->Profile().GetStageActive(), 3);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dpi(i), 400 + 100 * i) << i;

  // Switching stages off: the last one in use stays on, and the records follow the check boxes.
  auto check = [&](int i) { return dynamic_cast<COptionUI*>(OnPage(mouse, (L"DPI_enable_check_" + std::to_wstring(i)).c_str())); };
  for (int i = 0; i < 6; ++i) mouse->EnableDpiStage(i, true);
  for (int i = 1; i < 6; ++i) check(i)->Selected(false, true);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(mouse->GetDpiStages()[static_cast<size_t>(i)].StageActive, 0) << i;
  EXPECT_FALSE(check(0)->IsEnabled());
  check(3)->Selected(true, true);
  EXPECT_EQ(mouse->GetDpiStages()[3].StageActive, 1);

  // On another family's page the same notifications change nothing.
  const std::vector<DpiStageRecord> before = mouse->GetDpiStages();
  MakeKeyboardCurrent();
  slider(2)->UserSetValue(5000, true);
  Send(edit(4), L"killfocus");
  EXPECT_EQ(dpi(2), before[2].StageDPIX);
  EXPECT_EQ(dpi(4), before[4].StageDPIX);
}

TEST_F(RoutingTest, SystemActionsWriteOneFieldEach) {
  CMoraventMouseDevice* mouse = MakeMouseCurrent();
  ASSERT_NE(mouse, nullptr);
  auto system = [&] { return mouse->GetSystemStages(); };
  auto option = [&](LPCWSTR name) { return dynamic_cast<COptionUI*>(OnPage(mouse, name)); };

  option(L"polling_rate_option_3")->Selected(true, true);
  EXPECT_EQ(system().StageActive, 3);
  EXPECT_EQ(system().ReportSelectItemUSB, 3);  // the page is not on the second model's receiver
  option(L"Silent_Altitude_option_1")->Selected(true, true);
  option(L"motion_sync_option_1")->Selected(true, true);
  EXPECT_EQ(system().SilentAltitudeItem, 1);
  EXPECT_EQ(system().MotionSync, 1);

  // A wheel speed chosen ends page-wise scrolling.
  option(L"scrolls_page_check")->Selected(true, true);
  EXPECT_EQ(system().ScorllPage, 1);
  auto* scroll = dynamic_cast<CSliderUI*>(OnPage(mouse, L"scroll_speed_slider"));
  scroll->UserSetValue(7, true);
  EXPECT_FALSE(option(L"scrolls_page_check")->IsSelected());
  EXPECT_EQ(system().ScorllPage, 0);
  EXPECT_EQ(system().WheelScorlllinse, 7);
  dynamic_cast<CSliderUI*>(OnPage(mouse, L"pointer_speed_slider"))->UserSetValue(15, true);
  EXPECT_EQ(system().MouseSpeed, 15);

  // The sensor options are the mouse's alone.
  MakeKeyboardCurrent();
  option(L"Silent_Altitude_option_0")->Selected(true, true);
  option(L"polling_rate_option_1")->Selected(true, true);
  EXPECT_EQ(system().SilentAltitudeItem, 1);
  EXPECT_EQ(system().StageActive, 3);
}

// ---- Language ---------------------------------------------------------------------------------------------

LONG SetLanguageValue(DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  LONG r = RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\KORVA-R512Zedar", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &key, nullptr);
  if (r != ERROR_SUCCESS) return r;
  if (data != nullptr) r = RegSetValueExW(key, L"LANGUAGE", 0, type, static_cast<const BYTE*>(data), size);
  else RegDeleteValueW(key, L"LANGUAGE");  // none there yet: nothing to delete
  RegCloseKey(key);
  return r;
}

bool ReadLanguageValue(DWORD* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\KORVA-R512Zedar", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = sizeof(*value);
  const bool ok = RegQueryValueExW(key, L"LANGUAGE", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                      ERROR_SUCCESS && type == REG_DWORD;
  RegCloseKey(key);
  return ok;
}

TEST_F(RoutingTest, TheLanguageComesFromTheRegistryAndTheListAndSwitchesAtRunTime) {
  // No key yet (these cases run first): index 0, and the start-up wrote nothing.
  EXPECT_EQ(window_->LoadLanguageSetting(), 0);
  EXPECT_EQ(window_->GetLanguageIndex(), 0);
  DWORD stored = 0;
  EXPECT_FALSE(ReadLanguageValue(&stored));

  const DWORD english = 1033, unknown = 7, chinese = 2052;
  struct Case {
    const char* what;
    DWORD type;
    const void* data;
    DWORD size;
    int index;
  };
  const Case cases[] = {
      {"a key without the value looks up 520", REG_DWORD, nullptr, 0, 0},
      {"a listed identifier", REG_DWORD, &english, 4, 1},
      {"an identifier not listed", REG_DWORD, &unknown, 4, 0},
      {"a value of another type counts as none", REG_SZ, L"1033", 10, 0},
      {"a value of another size counts as none", REG_BINARY, &english, 2, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetLanguageValue(c.type, c.data, c.size), ERROR_SUCCESS) << c.what;
    EXPECT_EQ(window_->LoadLanguageSetting(), c.index) << c.what;
  }

  // Switching re-texts the window and remembers the language.
  plat::DebugCapture capture;
  window_->ApplyLanguage(1);
  EXPECT_EQ(Find(L"performance_Op_tab")->GetText(), L"Performance");
  ASSERT_TRUE(ReadLanguageValue(&stored));
  EXPECT_EQ(stored, english);
  EXPECT_TRUE(capture.Contains("写成功！"));
  // The language already applied: nothing at all.
  capture.Clear();
  window_->ApplyLanguage(1);
  EXPECT_FALSE(capture.Contains("写成功！"));
  // A language the list does not have is not remembered.
  window_->ApplyLanguage(9);
  ASSERT_TRUE(ReadLanguageValue(&stored));
  EXPECT_EQ(stored, english);
  // The settings window's request goes the same way.
  ::SendMessageW(hwnd_, WM_LANGUAGE_CHANGED, 0, 0);
  EXPECT_EQ(window_->GetLanguageIndex(), 0);
  EXPECT_EQ(Find(L"performance_Op_tab")->GetText(), L"性能");
  ASSERT_TRUE(ReadLanguageValue(&stored));
  EXPECT_EQ(stored, chinese);
}

// The texts a page puts together itself (a language text and a value) follow a language switch too.
TEST_F(RoutingTest, ALanguageSwitchReTextsWhatThePagesFormatThemselves) {
  MakeKeyboardCurrent();
  auto* keyboard = dynamic_cast<CMoraventKeyboardDevice*>(window_->KeyboardPages().at(0));
  ASSERT_NE(keyboard, nullptr);
  CPaintManagerUI& pm = window_->PaintManager();
  CControlUI* delay = pm.FindSubControlByName(keyboard, L"repeat_delay_time_label1");
  auto* input = dynamic_cast<CRichEditUI*>(pm.FindSubControlByName(keyboard, L"repeat_input_richedit"));
  CKeySetControlUI* keys = keyboard->GetKeySetControl();
  ASSERT_NE(delay, nullptr);
  ASSERT_NE(input, nullptr);
  ASSERT_NE(keys, nullptr);
  CControlUI* keyName = pm.FindSubControlByName(keys, L"keyset_keyboard_text_edit");
  ASSERT_NE(keyName, nullptr);
  // The user picks the second repeat delay: the page shows it with its value.
  Send(pm.FindSubControlByName(keyboard, L"repeat_delay_check_1"), L"selectchanged");
  ASSERT_EQ(std::wstring(delay->GetText().GetData()), L"重复延迟：500ms");
  keyboard->SetRepeatInputTip();
  keys->SetKeyboardKeyText(L"keyboard_key_Space");
  struct Case {
    WPARAM language;
    const wchar_t* delay;
    const wchar_t* tip;
    const wchar_t* key;
  };
  const Case cases[] = {
      {1, L"Repeat delay: 500ms", L"Hold a key here to try the repeat", L"Space"},
      {0, L"重复延迟：500ms", L"在此按住一个键试试重复", L"空格"},
  };
  for (const Case& c : cases) {
    ::SendMessageW(hwnd_, WM_LANGUAGE_CHANGED, c.language, 0);
    EXPECT_EQ(std::wstring(delay->GetText().GetData()), c.delay);
    EXPECT_EQ(std::wstring(input->GetTipValue()), c.tip);
    EXPECT_EQ(std::wstring(keyName->GetText().GetData()), c.key);
  }
}

TEST_F(RoutingTest, TheScaleFollowsTheMonitorAndTheWindowKeepsItsState) {
  struct Case {
    int width, height, dpi;
  };
  const Case cases[] = {{1920, 1080, 144}, {1600, 900, 96}, {1366, 768, 96}, {1501, 961, 144}, {1500, 1200, 96}};
  for (const Case& c : cases) {
    plat::SetScreenSize(c.width, c.height);
    window_->ApplyWindowDpi();
    EXPECT_EQ(window_->GetDpi(), c.dpi) << c.width << "x" << c.height;
    EXPECT_EQ(window_->PaintManager().GetDPI(), c.dpi);
  }
  plat::ResetDesktopSettings();
  // Shown stays shown, hidden stays hidden, minimised stays minimised, maximised stays maximised.
  ::ShowWindow(hwnd_, SW_SHOW);
  window_->ApplyWindowDpi();
  EXPECT_TRUE(::IsWindowVisible(hwnd_));
  RECT rc{};
  ::GetWindowRect(hwnd_, &rc);
  // Laid out at 1000 x 640 and scaled: the default monitor gives 144.
  EXPECT_EQ(rc.right - rc.left, 1500);
  EXPECT_EQ(rc.bottom - rc.top, 960);
  ::ShowWindow(hwnd_, SW_MINIMIZE);
  window_->ApplyWindowDpi();
  EXPECT_TRUE(::IsWindowVisible(hwnd_));
  EXPECT_TRUE(::IsIconic(hwnd_));
  ::ShowWindow(hwnd_, SW_MAXIMIZE);
  window_->ApplyWindowDpi();
  EXPECT_TRUE(::IsZoomed(hwnd_));
  ::GetWindowRect(hwnd_, &rc);
  EXPECT_EQ(rc.right - rc.left, ::GetSystemMetrics(SM_CXSCREEN));
  ::ShowWindow(hwnd_, SW_RESTORE);
  ::GetWindowRect(hwnd_, &rc);
  EXPECT_EQ(rc.right - rc.left, 1500);  // restored to its laid-out size
  ::ShowWindow(hwnd_, SW_HIDE);
  window_->ApplyWindowDpi();
  EXPECT_FALSE(::IsWindowVisible(hwnd_));
  // A display change is applied when the window next reports its size.
  ::SendMessageW(hwnd_, WM_DISPLAYCHANGE, 32, MAKELPARAM(1600, 900));
  Send(Find(L"root"), L"windowsize");
}

// ---- Colour dialog ----------------------------------------------------------------------------------------

// Runs a colour dialog modally on this thread while `user` drives it from another, as a person would.
struct DialogRun {
  int openedFavorite = -2;  // after the dialog's start-up
  int openedPreset = -2;
  UINT result = 99;
  DWORD color = 0;
  int favoriteIndex = -2;
};

std::wstring TextOf(HWND window, LPCWSTR control) {
  plat::AutomationNode tree;
  std::string error;
  std::wstring text;
  if (!plat::AutomationTree(window, &tree, &error)) return L"?";
  std::function<void(const plat::AutomationNode&)> walk = [&](const plat::AutomationNode& n) {
    if (n.name == control) text = n.text;
    for (const auto& c : n.children) walk(c);
  };
  walk(tree);
  return text;
}

bool Do(HWND window, LPCWSTR control, const char* action, LPCWSTR argument = L"") {
  std::string error;
  const bool ok = plat::AutomationPerform(window, control, action, argument, &error);
  EXPECT_TRUE(ok) << error;
  return ok;
}

DialogRun RunColorDialog(DWORD start, const std::function<void(HWND, CColorSelectWnd&)>& user) {
  CColorSelectWnd dialog;
  DialogRun run;
  if (dialog.Create(nullptr, L"PalletDialog", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 572) == nullptr)
    return run;
  dialog.SetColor(start);
  dialog.EnableColorful(false);
  apptest::Pump();  // its start-up ("windowinit") runs here, so this thread can look at it
  run.openedFavorite = dialog.GetFavoriteIndex();
  run.openedPreset = dialog.GetPresetIndex();
  std::thread person([&] {
    HWND hwnd = apptest::WaitForWindow(L"ColorSelectWnd");
    ASSERT_NE(hwnd, nullptr);
    user(hwnd, dialog);
  });
  run.result = dialog.ShowModal();
  person.join();
  run.color = dialog.GetColor();
  run.favoriteIndex = dialog.GetFavoriteIndex();
  return run;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(RoutingTest, ColourDialogEditsSwatchesFavouritesAndItsFile) {
  const std::string userFile = std::string(getenv("XDG_DATA_HOME")) + "/KORVA-R512Zedar/color_option_info.config";
  std::filesystem::remove(userFile);

  // First opening: the default file is copied before anything is read; the edits take 0..255.
  DialogRun run = RunColorDialog(0xFF112233, [&](HWND dlg, CColorSelectWnd&) {
    EXPECT_TRUE(std::filesystem::exists(userFile));
    EXPECT_EQ(TextOf(dlg, L"color_edit_g"), L"34");
    Do(dlg, L"color_edit_r", "text", L"300");
    EXPECT_EQ(TextOf(dlg, L"color_edit_r"), L"255");
    Do(dlg, L"color_edit_g", "text", L"");
    EXPECT_EQ(TextOf(dlg, L"color_edit_g"), L"0");
    EXPECT_EQ(TextOf(dlg, L"color_edit_b"), L"51");
    Do(dlg, L"okbtn", "click");
  });
  EXPECT_EQ(run.result, 1u);
  EXPECT_EQ(run.color, 0xFFFF0033u);

  // An empty favourite slot selected, then a preset: the slot takes the preset's colour and is saved.
  run = RunColorDialog(0xFF000000, [&](HWND dlg, CColorSelectWnd&) {
    Do(dlg, L"collect_color_option_2", "select");
    Do(dlg, L"color_option_5", "select");
    Do(dlg, L"", "key", L"ESCAPE");
  });
  EXPECT_EQ(run.result, 0u);
  const Json::Value saved = CJsonFile::ReadJsonFile(CDuiString(std::wstring(userFile.begin(), userFile.end()).c_str()));
  const Json::Value& slot = saved["coloroptioninfo"]["palletDialogcollectcoloroption"][2];
  EXPECT_EQ(slot["UserData"].asString(), "1");
  EXPECT_EQ(slot["color"].asString(), saved["coloroptioninfo"]["palletDialogcoloroption"][5]["color"].asString());
  EXPECT_EQ(saved["coloroptioninfo"]["palletDialogcoloroption_selectitem"].asInt(), 5);

  // Reopened: no slot is current, the preset index is the stored one; OK after choosing the filled
  // favourite returns the preview's colour, which is the favourite's.
  const DWORD favorite = std::stoul(slot["color"].asString(), nullptr, 16);
  run = RunColorDialog(0xFF000000, [&](HWND dlg, CColorSelectWnd&) {
    Do(dlg, L"collect_color_option_2", "select");
    Do(dlg, L"okbtn", "click");
  });
  EXPECT_EQ(run.openedFavorite, -1);
  EXPECT_EQ(run.openedPreset, 5);
  EXPECT_EQ(run.result, 1u);
  EXPECT_EQ(run.color, favorite);
  EXPECT_EQ(run.favoriteIndex, 2);

  // Alt+F4 ends the dialog alone, with nothing chosen.
  run = RunColorDialog(0xFF000000, [&](HWND dlg, CColorSelectWnd&) { PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0); });
  EXPECT_EQ(run.result, 0u);
  EXPECT_TRUE(::IsWindow(hwnd_));

  // A damaged file is kept aside and the default takes its place.
  { std::ofstream(userFile, std::ios::binary) << "{ not json"; }
  RunColorDialog(0xFF000000, [&](HWND dlg, CColorSelectWnd&) { Do(dlg, L"laterbtn", "click"); });
  EXPECT_EQ(FileText(userFile + ".bad"), "{ not json");
  EXPECT_FALSE(CJsonFile::ReadJsonFile(CDuiString(std::wstring(userFile.begin(), userFile.end()).c_str())).isNull());
}

TEST_F(RoutingTest, AStageColourFromTheDialogStoresItsThreeBytes) {
  CMoraventMouseDevice* mouse = MakeMouseCurrent();
  ASSERT_NE(mouse, nullptr);
  if (auto* tabs = dynamic_cast<CTabLayoutUI*>(OnPage(mouse, L"device_function_switch"))) tabs->SelectItem(3);
  int dialogs = -1;
  std::thread person([&] {
    HWND dlg = apptest::WaitForWindow(L"ColorSelectWnd");
    ASSERT_NE(dlg, nullptr);
    // A second dialog is not opened while one is open: the main window behind it takes no click.
    std::string error;
    EXPECT_FALSE(plat::AutomationPerform(hwnd_, L"DPI_color_option_3", "click", L"", &error));
    EXPECT_NE(error.find("is disabled: a modal window is open"), std::string::npos) << error;
    dialogs = 0;
    for (const auto& w : plat::ListDesktopWindows())
      dialogs += w.cls == L"ColorSelectWnd" && w.pid == GetCurrentProcessId();
    Do(dlg, L"color_edit_r", "text", L"16");
    Do(dlg, L"color_edit_g", "text", L"32");
    Do(dlg, L"color_edit_b", "text", L"48");
    Do(dlg, L"okbtn", "click");
  });
  EXPECT_EQ(window_->OpenColorDialog(2), 0xFF102030u);
  person.join();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(window_->GetColorWnd(), nullptr);
  const DpiStageRecord stage = mouse->GetDpiStages().at(2);
  EXPECT_EQ(stage.StageColorR, 0x10);
  EXPECT_EQ(stage.StageColorG, 0x20);
  EXPECT_EQ(stage.StageColorB, 0x30);
  EXPECT_EQ(mouse->GetDpiStageColor(2), 0xFF102030u);

  // Cancelled: nothing changes. The stage's check, which the option selects once the dialog its click
  // opened has ended, picks no stage: the checks show the active stage alone, closed with OK or not.
  const int active = mouse->Profile().GetStageActive();
  auto selectedChecks = [&] {
    std::vector<int> selected;
    for (int n = 0; n < CMoraventMouseDevice::kDpiStageCount; ++n)
      if (auto* check = dynamic_cast<COptionUI*>(OnPage(mouse, (L"DPI_select_check_" + std::to_wstring(n)).c_str()));
          check != nullptr && check->IsSelected())
        selected.push_back(n);
    return selected;
  };
  const int clicked = active == 3 ? 2 : 3;
  for (LPCWSTR closer : {L"closebtn", L"okbtn"}) {
    SCOPED_TRACE(closer);
    std::thread canceller([&] {
      HWND dlg = apptest::WaitForWindow(L"ColorSelectWnd");
      ASSERT_NE(dlg, nullptr);
      if (std::wstring(closer) == L"closebtn") Do(dlg, L"color_edit_r", "text", L"200");
      Do(dlg, closer, "click");
    });
    std::string error;
    EXPECT_TRUE(plat::AutomationPerform(hwnd_, L"DPI_select_check_" + std::to_wstring(clicked), "click", L"", &error))
        << error;
    canceller.join();
    EXPECT_EQ(mouse->GetDpiStages().at(2).StageColorR, 0x10);
    EXPECT_EQ(mouse->Profile().GetStageActive(), active);
    EXPECT_EQ(selectedChecks(), std::vector<int>{active});
  }
}

// ---- Firmware check and model list ------------------------------------------------------------------------

TEST_F(RoutingTest, CurrentFirmwareNeedsNoUpgradeAndAnUnknownReceiverGetsNoProposal) {
  struct Case {
    WPARAM productId;
    LPARAM version;
  };
  const Case current[] = {{0x225A, 0x113}, {0x225B, 0x107}, {0x2260, 0x101}, {0x1234, 0x001}};
  for (const Case& c : current) {
    g_bFirmwareCurrent = 0;
    window_->CheckFirmwareUpgrade(c.productId, c.version);
    EXPECT_EQ(g_bFirmwareCurrent, 1) << std::hex << c.productId;
  }
  // The second model's receiver is asked for its kind; with no page on it nothing is proposed.
  plat::DebugCapture capture;
  window_->CheckFirmwareUpgrade(0x2260, 0x100);
  EXPECT_EQ(g_bFirmwareCurrent, 0);
  EXPECT_TRUE(capture.Contains("no upgrade package is proposed"));
  for (const auto& w : plat::ListDesktopWindows()) EXPECT_FALSE(w.cls == L"MsgWnd" && w.pid == GetCurrentProcessId());
}

TEST_F(RoutingTest, AnOldFirmwareStartsItsPackageOrEndsTheProgramInOrder) {
  const std::string log = std::string(getenv("TMPDIR")) + "/packages.log";
  std::filesystem::remove(log);
  setenv("PERICONF_UPGRADE_PACKAGE_LOG", log.c_str(), 1);
  auto answer = [](LPCWSTR button) {
    return std::thread([button] {
      HWND box = apptest::WaitForWindow(L"MsgWnd");
      ASSERT_NE(box, nullptr);
      EXPECT_FALSE(TextOf(box, L"MessageText").empty());
      Do(box, button, "click");
    });
  };
  std::thread yes = answer(L"confirm_btn");
  window_->CheckFirmwareUpgrade(0x225A, 0x100);
  yes.join();
  EXPECT_TRUE(Visible(L"No_device_Link"));
  ASSERT_TRUE(apptest::PumpUntil([&] { return !FileText(log).empty(); }, 10000));
  const std::string line = FileText(log);
  EXPECT_EQ(line.substr(0, line.find('|', line.find('|') + 1)), "MouseUpgrade_225A.exe|On the upgrade");
  EXPECT_NE(line.find("/Update"), std::string::npos);
  EXPECT_FALSE(window_->IsExiting());

  std::thread no = answer(L"cancel_btn");
  window_->CheckFirmwareUpgrade(0x225B, 0x100);
  no.join();
  EXPECT_TRUE(window_->IsExiting());
  EXPECT_FALSE(::IsWindow(hwnd_));
  for (const auto& icon : plat::ListTrayIcons()) EXPECT_NE(icon.hwnd, hwnd_);
  unsetenv("PERICONF_UPGRADE_PACKAGE_LOG");
}

// The question of a mouse's old firmware, told by an upgrade tool of its success: it goes only when every
// open mouse of that product reports firmware that needs no upgrade, and the program goes on.
TEST_F(RoutingTest, TheUpgradeQuestionGoesOnlyWhenTheOpenDevicesReportCurrentFirmware) {
  const std::string log = std::string(getenv("TMPDIR")) + "/packages.log";
  setenv("PERICONF_UPGRADE_PACKAGE_LOG", log.c_str(), 1);
  struct Case {
    const char* what;
    std::vector<uint16_t> versions;  // of the cable mice open on the first pages (0x225A, current from 0x113)
    bool goes;
  };
  const Case cases[] = {
      {"no mouse open", {}, false},
      {"the mouse still on its old firmware", {0x100}, false},
      {"the mouse upgraded", {0x113}, true},
      {"one upgraded, another still old", {0x113, 0x100}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(log);
    std::vector<std::unique_ptr<devsim::MouseModel>> mice;
    for (size_t i = 0; i < c.versions.size(); ++i) {
      devsim::AttachOptions options;
      options.firmwareVersion = c.versions[i];
      mice.push_back(devsim::AttachWiredMouse(options));
      ASSERT_TRUE(window_->MousePages()[i]->GetCommandChannel().OpenDevice(mice.back()->CommandPath().c_str(), 2));
    }
    plat::DebugCapture capture;
    std::thread tool([&] {
      HWND box = apptest::WaitForWindow(L"MsgWnd");
      ASSERT_NE(box, nullptr);
      // Handled on the window's thread, in the question's loop, before the send returns.
      SendMessageW(hwnd_, WM_UPGRADE_TOOL_STATUS_MSG, kUpgradeToolDone, 0);
      if (!c.goes) Do(box, L"confirm_btn", "click");
    });
    window_->CheckFirmwareUpgrade(0x225A, 0x100);
    tool.join();
    EXPECT_EQ(capture.Contains("the firmware upgrade question goes"), c.goes);
    EXPECT_EQ(g_bFirmwareCurrent, c.goes ? 1 : 0);
    EXPECT_FALSE(window_->IsExiting());
    // Confirmed, the package starts; taken back, none does.
    if (c.goes)
      EXPECT_FALSE(std::filesystem::exists(log));
    else
      EXPECT_TRUE(apptest::PumpUntil([&] { return !FileText(log).empty(); }, 10000));
    for (CMoraventUSBDevice* page : window_->MousePages()) page->GetCommandChannel().CloseDevices();
  }
  unsetenv("PERICONF_UPGRADE_PACKAGE_LOG");
}

// A tool window that holds the block it is given: eight requests wait beyond the one being sent, later
// ones are dropped, and the eight follow once the tool takes the first.
TEST(ModelList, EightRequestsWaitBeyondTheOneBeingSent) {
  std::atomic<int> received{0};
  std::promise<void> holding, released;
  std::shared_future<void> release = released.get_future().share();
  std::atomic<bool> quit{false};
  std::promise<HWND> made;
  std::thread tool([&] {
    apptest::Handler handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT* result) {
      if (msg != WM_COPYDATA) return false;
      if (received++ == 0) {
        holding.set_value();
        release.wait();
      }
      *result = 1;
      return true;
    };
    HWND window = apptest::MakeWindow(&handler, L"Vexlor");
    made.set_value(window);
    apptest::PumpUntil([&] { return quit.load(); }, 60000);
    DestroyWindow(window);
  });
  ASSERT_NE(made.get_future().get(), nullptr);
  CModelListSender sender;
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = nullptr;
  EXPECT_TRUE(sender.Request(nullptr, stop, &thread));
  holding.get_future().wait();
  int accepted = 0;
  for (int i = 0; i < 20; ++i) accepted += sender.Request(nullptr, stop, &thread) ? 1 : 0;
  released.set_value();
  EXPECT_EQ(accepted, CModelListSender::kMaxWaiting);
  EXPECT_TRUE(apptest::PumpUntil([&] { return received.load() == 1 + CModelListSender::kMaxWaiting; }));
  SetEvent(stop);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(stop);
  EXPECT_EQ(received.load(), 1 + CModelListSender::kMaxWaiting);
  quit = true;
  tool.join();
}

TEST(ModelList, HoldsTheModelTableRows) {
  BYTE block[1024];
  memset(block, 0xAB, sizeof(block));
  CMainWnd::FillModelList(block);
  auto at = [&](int i) {
    int32_t v;
    memcpy(&v, block + 4 * i, 4);
    return v;
  };
  const int32_t expected[] = {2, 3, 0, 2, 5, 0x320F, 0x225A, 2, 0, 0, 2, 0, 0, 1, 0x320F, 0x1004, 3, 0x0C76, 0x1630, 7};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(at(i), expected[i]) << i;
  for (int i = 20; i < 256; ++i) ASSERT_EQ(at(i), 0) << i;
}

}  // namespace
