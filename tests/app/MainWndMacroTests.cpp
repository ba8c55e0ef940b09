// The main window's hook bridge and macro actions in this process on the virtual clock: recording from
// fed key and mouse events, key capture, which keys the hook holds, the ways a hook session ends, the
// macro menu and the deletion of a macro with the renumbering of every profile's macro keys.
#include <gtest/gtest.h>
#include <json/json.h>
#include <plat/clock.h>
#include <plat/desktop_bus.h>
#include <plat/desktop_dir.h>
#include <plat/input_source.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "DeviceProfileUI.h"
#include "KeyTables.h"
#include "KeySetControlUI.h"
#include "MacroControlUI.h"
#include "MainWnd.h"
#include "MainWndFixture.h"
#include "MoraventMouseDevice.h"
#include "Periconf.h"
#include "WindowMessages.h"

namespace {

Json::Value ReadJson(const CDuiString& path) {
  std::ifstream in(plat::ToNativePath(path.GetData()));
  Json::Value value;
  std::stringstream text;
  text << in.rdbuf();
  Json::Reader().parse(text.str(), value);
  return value;
}

class MainWndMacroTest : public MainWndTest {
 protected:
  // The window in front with the mouse page and its macro panel current.
  void SetUp() override {
    MainWndTest::SetUp();
    if (HasFatalFailure()) return;
    window_->SelectDeviceOption(0, true, true);
    mouse_ = dynamic_cast<CMoraventMouseDevice*>(window_->MousePages()[0]);
    ASSERT_EQ(window_->GetCurrentDevice(), mouse_);
    panel_ = window_->CurrentMacroPanel();
    ASSERT_NE(panel_, nullptr);
    ::ShowWindow(hwnd_, SW_SHOW);
    ::SetForegroundWindow(hwnd_);
    apptest::Pump();
  }

  void TearDown() override {
    MainWndTest::TearDown();
    EXPECT_FALSE(CDeviceHook::IsKeyboardHookInstalled());
  }

  // Runs the input on another thread while this one, which installed the hooks, pumps.
  void Feed(const std::function<void()>& input) {
    std::atomic<bool> done{false};
    std::thread feeder([&] {
      input();
      done = true;
    });
    EXPECT_TRUE(apptest::PumpUntil([&] { return done.load(); }));
    feeder.join();
    apptest::Pump();
  }
  static bool Key(DWORD vk, bool up) { return plat::FeedKeyEventLocal(plat::KeyEventFor(vk, up)); }
  static bool Button(UINT message) {
    plat::MouseEvent event;
    event.message = message;
    event.pt = {10, 10};
    return plat::FeedMouseEventLocal(event);
  }

  // The names in the key panel's macro list, in order.
  std::vector<std::wstring> KeyPanelMacroNames() {
    std::vector<std::wstring> names;
    auto* combo = dynamic_cast<CComboUI*>(
        window_->PaintManager().FindSubControlByName(mouse_->GetKeySetControl(), L"keyset_macro_combo"));
    if (combo == nullptr) return names;
    for (int i = 0; i < combo->GetCount(); ++i) names.push_back(combo->GetItemAt(i)->GetText().GetData());
    return names;
  }

  // Answers the message boxes the action opens, in turn (true: confirm); their texts are kept.
  void Answering(std::vector<bool> answers, const std::function<void()>& action) {
    std::thread user([&, answers] {
      for (bool confirm : answers) {
        HWND box = apptest::WaitForWindow(L"MsgWnd");
        if (box == nullptr) return;
        std::string error;
        plat::AutomationPerform(box, confirm ? L"confirm_btn" : L"cancel_btn", "click", L"", &error);
        clocktest::WaitUntil([&] { return !::IsWindow(box); });
      }
    });
    action();
    user.join();
  }

  CDuiString NewMacro() {
    CDuiString name = panel_->AddNewMacro();
    EXPECT_FALSE(name.IsEmpty());
    return name;
  }
  CDuiString SelectedMacroFile() { return panel_->MacroFilePath(panel_->GetMacroGuid(panel_->GetSelectedMacroIndex())); }

  CMoraventMouseDevice* mouse_ = nullptr;
  CMacroControlUI* panel_ = nullptr;
};

TEST_F(MainWndMacroTest, ARecordingTakesFedKeysAndButtonsWithTheirDelaysAndHoldsTheKeys) {
  NewMacro();
  window_->OnRecordButton();
  EXPECT_TRUE(window_->IsMacroRecording());
  EXPECT_TRUE(CDeviceHook::IsKeyboardHookInstalled());
  EXPECT_TRUE(CDeviceHook::IsOutsideHookInstalled());
  EXPECT_FALSE(window_->AreDeviceControlsEnabled());

  bool swallowed[3] = {};
  bool capsPassed = false;
  Feed([&] {
    swallowed[0] = Key('A', false);
    plat::AdvanceVirtualClock(120);
    Button(WM_LBUTTONDOWN);
    plat::AdvanceVirtualClock(30);
    swallowed[1] = Key('A', true);
    plat::AdvanceVirtualClock(5);
    swallowed[2] = Key('B', false);
    capsPassed = !Key(VK_CAPITAL, false);
    Key(VK_CAPITAL, true);
  });
  EXPECT_TRUE(swallowed[0] && swallowed[1] && swallowed[2]);
  EXPECT_TRUE(capsPassed);

  window_->StopMacroRecording();
  EXPECT_FALSE(window_->IsMacroRecording());
  EXPECT_FALSE(CDeviceHook::IsKeyboardHookInstalled());
  EXPECT_TRUE(window_->AreDeviceControlsEnabled());
  // Stopping saved the macro: A down, left down, A up, B down, Caps Lock down and up (recorded, and yet
  // passed on), with the measured delays.
  const Json::Value events = ReadJson(SelectedMacroFile())["Events"];
  ASSERT_EQ(events.size(), 6u) << events.toStyledString();
  EXPECT_EQ(events[0]["Delay"], Json::Value("120"));
  EXPECT_EQ(events[1]["Delay"], Json::Value("30"));
  EXPECT_EQ(events[2]["Delay"], Json::Value("5"));
  EXPECT_EQ(events[0]["Button"], Json::Value(4));  // the key's usage
  EXPECT_EQ(events[1]["Type"], Json::Value(1));    // a mouse button
  EXPECT_EQ(events[2]["Action"], Json::Value("up"));

  // Without the hook every key passes.
  bool passed = false;
  Feed([&] { passed = !Key('C', false) && !Key('C', true); });
  EXPECT_TRUE(passed);
}

TEST_F(MainWndMacroTest, KeyCaptureTakesKeyDownsOnlyAndKeysWithoutARowChangeNothing) {
  ::SendMessageW(hwnd_, WM_KEY_CAPTURE_HOOK, 1, 0);
  ASSERT_TRUE(window_->IsKeyCaptureOn());
  EXPECT_EQ(CDeviceHook::GetMode(), 1);
  struct Case {
    DWORD vk;
    bool up;
    int captures;  // the count after the event
    BYTE type, p1, p2;
    int modifierOption;  // the key panel's, after the event
  };
  const Case cases[] = {
      {'A', false, 1, KeyTypeKeyboard, 0x00, 0x04, 0},  // no modifier chosen yet: "none"
      {'A', true, 1, KeyTypeKeyboard, 0x00, 0x04, 0},   // the release takes nothing
      {VK_RMENU, false, 2, KeyTypeKeyboard, 0x40, 0x00, 3},  // right Alt is the Alt option
      {VK_F5, false, 3, KeyTypeKeyboard, 0x00, 0x3E, 3},     // an ordinary key keeps the chosen modifier
  };
  CKeySetControlUI* keys = mouse_->GetKeySetControl();
  ASSERT_NE(keys, nullptr);
  for (const Case& c : cases) {
    bool swallowed = false;
    Feed([&] { swallowed = Key(c.vk, c.up); });
    EXPECT_TRUE(swallowed) << c.vk;
    EXPECT_EQ(window_->CapturedKeyCount(), c.captures) << c.vk;
    const KeyFunction& f = window_->LastCapturedKey().function;
    EXPECT_EQ(f.Type, c.type) << c.vk;
    EXPECT_EQ(f.P1, c.p1) << c.vk;
    EXPECT_EQ(f.P2, c.p2) << c.vk;
    EXPECT_EQ(keys->GetModifierOption(), c.modifierOption) << c.vk;
  }
  ASSERT_NE(window_->LastCapturedKey().languageKey, nullptr);
  ::SendMessageW(hwnd_, WM_KEY_CAPTURE_HOOK, 0, 0);
  EXPECT_FALSE(window_->IsKeyCaptureOn());
  EXPECT_FALSE(CDeviceHook::IsKeyboardHookInstalled());
}

TEST_F(MainWndMacroTest, KeysPassWhileAnotherWindowIsInFront) {
  apptest::Handler handler;
  HWND other = apptest::MakeWindow(&handler, L"other");
  ::ShowWindow(other, SW_SHOW);
  ::SetForegroundWindow(other);
  apptest::Pump();
  ::SendMessageW(hwnd_, WM_KEY_CAPTURE_HOOK, 1, 0);
  ASSERT_TRUE(CDeviceHook::IsKeyboardHookInstalled());
  bool swallowed = true;
  Feed([&] { swallowed = Key('A', false) || Key('A', true); });
  EXPECT_FALSE(swallowed);
  EXPECT_EQ(window_->CapturedKeyCount(), 0);  // nor taken
  ::DestroyWindow(other);
}

TEST_F(MainWndMacroTest, EveryWayOutEndsTheSessionAndReleasesTheHook) {
  NewMacro();
  struct Way {
    const char* name;
    std::function<void(CMainWnd&, HWND)> leave;
  };
  const Way ways[] = {
      {"deactivation", [](CMainWnd&, HWND hwnd) { ::SendMessageW(hwnd, WM_ACTIVATE, WA_INACTIVE, 0); }},
      {"hide", [](CMainWnd&, HWND hwnd) { ::ShowWindow(hwnd, SW_HIDE); }},
      {"page hidden", [](CMainWnd& w, HWND) { w.HideDeviceOption(0); }},
  };
  for (const Way& way : ways) {
    for (bool recording : {true, false}) {
      SCOPED_TRACE(std::string(way.name) + (recording ? " recording" : " capture"));
      window_->SelectDeviceOption(0, true, true);
      ::ShowWindow(hwnd_, SW_SHOW);
      ::SetForegroundWindow(hwnd_);
      apptest::Pump();
      ASSERT_EQ(window_->CurrentMacroPanel(), panel_);
      if (recording) window_->OnRecordButton();
      else ::SendMessageW(hwnd_, WM_KEY_CAPTURE_HOOK, 1, 0);
      ASSERT_TRUE(CDeviceHook::IsKeyboardHookInstalled());
      way.leave(*window_, hwnd_);
      apptest::Pump();
      EXPECT_FALSE(CDeviceHook::IsKeyboardHookInstalled());
      EXPECT_FALSE(CDeviceHook::IsOutsideHookInstalled());
      EXPECT_FALSE(window_->IsMacroRecording());
      EXPECT_FALSE(window_->IsKeyCaptureOn());
      EXPECT_FALSE(panel_->IsRecording());
      EXPECT_TRUE(window_->AreDeviceControlsEnabled());
    }
  }
  // The way out of the program, with a recording on.
  window_->SelectDeviceOption(0, true, true);
  window_->OnRecordButton();
  ASSERT_TRUE(CDeviceHook::IsKeyboardHookInstalled());
  window_->ExitProgram();
  apptest::Pump();
  EXPECT_FALSE(CDeviceHook::IsKeyboardHookInstalled());
}

TEST_F(MainWndMacroTest, EachKeyPageHasItsOwnMacroPanelOnItsFolderAndOneSessionHoldsTheHook) {
  CMoraventUSBDevice* keyboard = window_->KeyboardPages()[0];
  window_->SelectDeviceOption(2, true, true);
  ASSERT_EQ(window_->GetCurrentDevice(), keyboard);
  CMacroControlUI* keyboardPanel = window_->CurrentMacroPanel();
  ASSERT_NE(keyboardPanel, nullptr);
  EXPECT_NE(keyboardPanel, panel_);
  EXPECT_EQ(std::wstring(keyboardPanel->GetMacroFolder().GetData()), std::wstring(keyboard->GetDeviceDataFolder().GetData()));
  EXPECT_EQ(std::wstring(panel_->GetMacroFolder().GetData()), std::wstring(mouse_->GetDeviceDataFolder().GetData()));

  // A key edit taking the focus during a recording leaves the recording its hook.
  window_->SelectDeviceOption(0, true, true);
  window_->OnRecordButton();
  ::SendMessageW(hwnd_, WM_KEY_CAPTURE_HOOK, 1, 0);
  EXPECT_FALSE(window_->IsKeyCaptureOn());
  EXPECT_EQ(CDeviceHook::GetMode(), 4);
  // A recording started during a key capture ends the capture.
  window_->StopMacroRecording();
  ::SendMessageW(hwnd_, WM_KEY_CAPTURE_HOOK, 1, 0);
  ASSERT_TRUE(window_->IsKeyCaptureOn());
  window_->OnRecordButton();
  EXPECT_FALSE(window_->IsKeyCaptureOn());
  EXPECT_TRUE(window_->IsMacroRecording());
  window_->StopMacroRecording();
  EXPECT_FALSE(CDeviceHook::IsKeyboardHookInstalled());
}

TEST_F(MainWndMacroTest, ARecordingKeepsItsPageEveryWayAndItsPanelTakesTheKeysAndTheStop) {
  CMoraventUSBDevice* secondMouse = window_->MousePages()[1];
  CMoraventUSBDevice* keyboard = window_->KeyboardPages()[0];
  CMacroControlUI* secondPanel = window_->MacroPanelOf(secondMouse);
  CMacroControlUI* keyboardPanel = window_->MacroPanelOf(keyboard);
  ASSERT_TRUE(secondPanel != nullptr && keyboardPanel != nullptr);
  // The keyboard's macro selected beforehand, all three entries shown, the first mouse current.
  ASSERT_FALSE(keyboardPanel->AddNewMacro().IsEmpty());
  const CDuiString keyboardMacro = keyboardPanel->MacroFilePath(keyboardPanel->GetMacroGuid(keyboardPanel->GetSelectedMacroIndex()));
  const Json::Value keyboardBefore = ReadJson(keyboardMacro);
  window_->SelectDeviceOption(1, true, false);
  window_->SelectDeviceOption(2, true, false);
  window_->SelectDeviceOption(0, true, true);
  NewMacro();
  const CDuiString recorded = SelectedMacroFile();
  window_->OnRecordButton();
  ASSERT_TRUE(window_->IsMacroRecording());

  struct Way {
    const char* name;
    std::function<void(CMainWnd&)> leave;
  };
  const Way ways[] = {
      {"next arrow", [](CMainWnd& w) { w.PaintManager().ClickControl(w.PaintManager().FindControl(L"device_select_next")); }},
      {"previous arrow", [](CMainWnd& w) { w.PaintManager().ClickControl(w.PaintManager().FindControl(L"device_select_prev")); }},
      {"entry of the keyboard", [](CMainWnd& w) { w.SelectDeviceOption(2, true, true); }},
      {"another entry unplugged and plugged", [](CMainWnd& w) {
         w.HideDeviceOption(1);
         w.SelectDeviceOption(1, true, true);
       }},
      {"a link coming back", [](CMainWnd& w) { w.OnLinkState(1, 1); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    way.leave(*window_);
    apptest::Pump();
    EXPECT_EQ(window_->GetCurrentDevice(), mouse_);
    EXPECT_TRUE(window_->IsMacroRecording());
    EXPECT_TRUE(panel_->IsRecording());
  }
  // The typed key lands in the recording macro only.
  Feed([&] {
    Key('A', false);
    Key('A', true);
  });
  EXPECT_EQ(panel_->GetActionCount(), 2);
  EXPECT_EQ(secondPanel->GetActionCount(), 0);
  EXPECT_EQ(keyboardPanel->GetActionCount(), 0);
  // Minimising stops and saves the recording panel.
  ::ShowWindow(hwnd_, SW_MINIMIZE);
  apptest::Pump();
  EXPECT_FALSE(window_->IsMacroRecording());
  EXPECT_FALSE(panel_->IsRecording());
  EXPECT_TRUE(window_->AreDeviceControlsEnabled());
  EXPECT_EQ(ReadJson(recorded)["Events"].size(), 2u);
  EXPECT_EQ(ReadJson(keyboardMacro), keyboardBefore);
  // Afterwards the arrows move again.
  ::ShowWindow(hwnd_, SW_RESTORE);
  window_->SelectNextDevice();
  EXPECT_EQ(window_->GetCurrentDevice(), secondMouse);
}

TEST_F(MainWndMacroTest, MenuClicksInsertBothRowsAndSave) {
  NewMacro();
  struct Case {
    LPCWSTR item;
    int rows;  // added
  };
  const Case cases[] = {{L"left_click", 2}, {L"RIGHT_DOWN", 1}, {L"back_up", 1}, {L"nothing_such", 0}};
  int rows = 0;
  for (const Case& c : cases) {
    window_->RunMacroMenuCommand(c.item);
    rows += c.rows;
    EXPECT_EQ(panel_->GetActionCount(), rows);
    EXPECT_EQ(static_cast<int>(ReadJson(SelectedMacroFile())["Events"].size()), rows);
  }
  // A recording item starts the recording in its mode.
  window_->RunMacroMenuCommand(L"redio_later_ignore_time");
  EXPECT_TRUE(window_->IsMacroRecording());
  EXPECT_EQ(CDeviceHook::GetMode(), 0x10);
  window_->StopMacroRecording();
}

TEST_F(MainWndMacroTest, AddingAsksFirstAndRenamingToATakenNameKeepsTheOldOne) {
  Answering({false}, [&] { window_->AddMacro(); });
  EXPECT_EQ(panel_->GetMacroCount(), 0);
  Answering({true}, [&] { window_->AddMacro(); });
  Answering({true}, [&] { window_->AddMacro(); });
  ASSERT_EQ(panel_->GetMacroCount(), 2);
  EXPECT_EQ(mouse_->GetMacroNames().size(), 2u);  // the page's list follows the file

  // The second macro is selected; the first one's name is taken.
  const std::vector<CDuiString> names = mouse_->GetMacroNames();
  ASSERT_EQ(names.size(), 2u);
  CControlUI* edit = window_->PaintManager().FindSubControlByName(panel_, L"macro_edit_macroname");
  ASSERT_NE(edit, nullptr);
  edit->SetText(mouse_->GetMacroNames()[0]);
  Answering({true}, [&] { window_->RenameMacro(); });
  ASSERT_EQ(mouse_->GetMacroNames().size(), 2u);
  EXPECT_EQ(mouse_->GetMacroNames()[1], names[1]);
  edit->SetText(L"Reload");
  window_->RenameMacro();  // no question
  ASSERT_EQ(mouse_->GetMacroNames().size(), 2u);
  EXPECT_EQ(mouse_->GetMacroNames()[1], CDuiString(L"Reload"));
  // The key panel's macro list follows every change.
  EXPECT_EQ(KeyPanelMacroNames(), (std::vector<std::wstring>{names[0].GetData(), L"Reload"}));
}

TEST_F(MainWndMacroTest, DeletingAMacroRenumbersTheKeysOfEveryProfileAfterBothQuestions) {
  std::vector<CDuiString> names;
  for (int i = 0; i < 3; ++i) names.push_back(NewMacro());
  ASSERT_NE(mouse_->GetKeySetControl(), nullptr);
  mouse_->GetKeySetControl()->SetMacroNames(names);
  auto* profiles = dynamic_cast<CDeviceProfileUI*>(window_->PaintManager().FindSubControlByName(mouse_, L"DeviceProfileItem"));
  ASSERT_NE(profiles, nullptr);
  profiles->NewProfile();
  ASSERT_EQ(profiles->ReloadProfileList(), 2);
  const int other = profiles->GetCurSel() == 0 ? 1 : 0;
  const CDuiString otherPath = profiles->GetProfileFilePath(other);

  auto macroKey = [](KeyAssignment key, BYTE index) {
    key.Current.Type = KeyTypeMacro;
    key.Current.P1 = index;
    return key;
  };
  // Three keys with mouse buttons as their defaults.
  std::vector<KeyAssignment> keys(3);
  for (BYTE i = 0; i < 3; ++i) {
    keys[i].Default = KeyFunction{i, KeyTypeMouseButton, static_cast<BYTE>(1 << i), 0, 0};
    keys[i].Current = keys[i].Default;
  }
  const std::vector<KeyAssignment> original = keys;
  // The other profile: keys on macros 0, 1 and 2.
  CBasicProfiledata& data = mouse_->Profile();
  data.LoadOtherProfile(otherPath);
  std::vector<KeyAssignment> otherKeys = original;
  for (BYTE i = 0; i < 3; ++i) otherKeys[i] = macroKey(original[i], i);
  data.SetOtherProfileKeyList(otherKeys);
  ASSERT_EQ(data.SaveOtherProfile(otherPath), 0);
  // The current profile: a key on macro 1.
  keys[0] = macroKey(original[0], 1);
  mouse_->SetKeyList(keys);

  panel_->OnMacroSelected();  // the last one added is selected: select macro 1
  auto* list = dynamic_cast<CListUI*>(window_->PaintManager().FindSubControlByName(panel_, L"macro_name_list"));
  ASSERT_NE(list, nullptr);
  list->SelectItem(1);
  const CDuiString file1 = panel_->MacroFilePath(panel_->GetMacroGuid(1));

  // A cancel at the second question changes nothing anywhere.
  Answering({true, false}, [&] { window_->DeleteMacro(); });
  EXPECT_EQ(panel_->GetMacroCount(), 3);
  data.LoadOtherProfile(otherPath);
  EXPECT_EQ(data.GetOtherProfileKeyList()[2].Current.P1, 2);
  EXPECT_EQ(mouse_->GetKeyList()[0].Current.P1, 1);

  // The page has no device here: writing the renumbered keys fails and says so in a third box.
  Answering({true, true, true}, [&] { window_->DeleteMacro(); });
  EXPECT_EQ(panel_->GetMacroCount(), 2);
  EXPECT_EQ(KeyPanelMacroNames(), (std::vector<std::wstring>{names[0].GetData(), names[2].GetData()}));
  EXPECT_FALSE(std::ifstream(plat::ToNativePath(file1.GetData())).good());
  data.LoadOtherProfile(otherPath);
  const std::vector<KeyAssignment> after = data.GetOtherProfileKeyList();
  EXPECT_EQ(after[0].Current.Type, KeyTypeMacro);
  EXPECT_EQ(after[0].Current.P1, 0);  // below: unchanged
  EXPECT_TRUE(after[1].Current.IsSameFunction(after[1].Default));  // the removed one: its default
  EXPECT_EQ(after[2].Current.P1, 1);  // above: one down
  EXPECT_TRUE(mouse_->GetKeyList()[0].Current.IsSameFunction(original[0].Default));
}

}  // namespace
