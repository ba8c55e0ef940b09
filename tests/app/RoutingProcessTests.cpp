// The main window's routing end to end: Periconf in its own process, hidsim playing the mice, this test
// as the user through the desktop bus. A setting changed in the window arrives in the simulated device
// as the settings block's bytes; the colour dialog, the language switch, the firmware prompt with its
// upgrade packages and the model list for the tool window work across the processes.
#include <plat/desktop_settings.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>
#include <tuple>

#include "AppTestSupport.h"
#include "MouseProfileFile.h"
#include "PericonfProcessFixture.h"

namespace {

constexpr size_t kStageBytes = 14;  // the six DPI stages of nine bytes start here in the block

class RoutingProcessTest : public PericonfProcessTest {
 protected:
  static size_t Count(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  }

  // The command bytes the device got since its capture was cleared, in order. The page's power poll
  // (0x1A) runs on its own timer and may fall in between on a slow machine: it is left out.
  std::vector<std::string> SentCommands(const std::string& id) {
    std::vector<std::string> commands;
    std::istringstream capture(Hidsim({"capture", id}));
    const std::string prefix = "col04 out ";
    for (std::string line; std::getline(capture, line);) {
      if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 11) continue;
      const std::string command = line.substr(prefix.size() + 9, 2);
      if (command != "1a") commands.push_back(command);
    }
    return commands;
  }

  // Whether the device holds `value` at `offset` of its settings and the write session that brought it
  // has ended (the window hands the write to the device's exchange thread and goes on).
  bool Written(const std::string& id, size_t offset, int value) {
    return WaitReal([&] {
      const std::vector<std::string> commands = SentCommands(id);
      return ConfigByte(id, offset) == value && !commands.empty() && commands.back() == "02";
    }, 10000);
  }

  HWND WindowOf(pid_t pid, const std::wstring& cls, int timeoutMs = 15000) {
    HWND found = nullptr;
    WaitReal(
        [&] {
          for (const auto& w : plat::ListDesktopWindows())
            if (static_cast<pid_t>(w.pid) == pid && w.cls == cls && w.shown) found = w.hwnd;
          return found != nullptr;
        },
        timeoutMs);
    return found;
  }

  // The text of the shown control of that name.
  std::wstring ShownText(const std::wstring& control) {
    std::wstring text = L"?";
    Walk(Tree(), [&](const plat::AutomationNode& n) {
      if (n.name == control && n.visible) text = n.text;
    });
    return text;
  }

  // Whether a control of that name is shown with every control around it.
  bool ShownWithItsParents(const std::wstring& control) {
    bool found = false;
    std::function<void(const plat::AutomationNode&, bool)> walk = [&](const plat::AutomationNode& n, bool shown) {
      shown = shown && n.visible;
      found = found || (shown && n.name == control);
      for (const auto& child : n.children) walk(child, shown);
    };
    walk(Tree(), true);
    return found;
  }

  // Byte `offset` of a model's area from hidsim's dump (all-zero rows are left out): -1 without the area.
  int AreaByte(const std::string& id, const std::string& area, size_t offset) {
    const std::string dump = Hidsim({"dump", id});
    const size_t begin = dump.find("area " + area + " ");
    if (begin == std::string::npos) return -1;
    const size_t end = std::min(dump.find("\narea ", begin + 1), dump.size());
    char row[16];
    snprintf(row, sizeof row, "  %04zx: ", offset / 32 * 32);
    const size_t at = dump.find(row, begin);
    if (at == std::string::npos || at > end) return 0;
    unsigned value = 0;
    if (sscanf(dump.c_str() + at + strlen(row) + 3 * (offset % 32), "%2x", &value) != 1) return -1;
    return static_cast<int>(value);
  }

  // English, picked in the settings window's list as a user picks it (the click runs the window modally;
  // the window lists the languages a moment after it is shown); the window is closed once `shown` holds.
  void PickEnglish(Child& program, const std::function<bool()>& shown) {
    std::thread click([&] { Perform(L"setbtn", "click"); });
    HWND settings = WindowOf(program.Pid(), L"SetWnd");
    std::string error;
    EXPECT_TRUE(settings != nullptr && WaitReal([&] {
                  return plat::AutomationPerform(settings, L"Language_combox_info", "select", L"1", &error);
                }, 10000))
        << error << ProgramErrors();
    EXPECT_TRUE(WaitReal(shown, 10000)) << ProgramErrors();
    if (settings != nullptr) Perform(L"", "syscommand", L"close", settings);
    click.join();
  }

  // Ends the program by the end request and waits for it.
  void EndProgram(Child& program) {
    PostMessageW(window_, RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}"), 4, 0);
    EXPECT_TRUE(program.WaitExit(20000));
  }
};

TEST_F(RoutingProcessTest, PerformanceSettingsChangedInTheWindowReachTheDeviceByteExact) {
  StartSimulator({"wired"});
  StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();
  // Connected once its settings were read.
  ASSERT_TRUE(WaitReal([&] { return Hidsim({"capture", "1"}).find("col04 out") != std::string::npos; }, 15000));

  // The system page: a polling rate on the cable.
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"4"));
  const int cableRateBefore = ConfigByte("1", 94);
  Hidsim({"capture", "1", "clear"});
  ASSERT_TRUE(Perform(L"polling_rate_option_2", "select"));
  EXPECT_TRUE(Written("1", 11, 2));
  EXPECT_EQ(ConfigByte("1", 95), 2);
  EXPECT_EQ(ConfigByte("1", 94), cableRateBefore);
  // One session: begin (0x01), the 96 bytes in two chunks of the cable (0x06), end (0x02).
  EXPECT_EQ(SentCommands("1"), (std::vector<std::string>{"01", "06", "06", "02"}));

  // The performance page: a slider released, a typed stage value, a stage made current.
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"3"));
  ASSERT_TRUE(Perform(L"DPI_slider_1", "value", L"1600"));
  ASSERT_TRUE(Perform(L"DPI_edit_2", "text", L"1234"));
  ASSERT_TRUE(Perform(L"DPI_edit_3", "click"));
  EXPECT_TRUE(Written("1", 12, 3));
  EXPECT_EQ(ConfigByte("1", kStageBytes + 9 * 1 + 2), 0x40);
  EXPECT_EQ(ConfigByte("1", kStageBytes + 9 * 1 + 3), 0x06);
  EXPECT_EQ(ConfigByte("1", kStageBytes + 9 * 2 + 2), 0xD2);
  EXPECT_EQ(ConfigByte("1", kStageBytes + 9 * 2 + 3), 0x04);
  EXPECT_EQ(ConfigByte("1", 12), 3);
  // A stage switched off by its check box, and on again by the same check box.
  for (const int enabled : {0, 1}) {
    ASSERT_TRUE(Perform(L"DPI_enable_check_4", "click"));
    EXPECT_TRUE(Written("1", kStageBytes + 9 * 4, enabled));
  }

  // The pointer speed is kept in the profile only: nothing goes to the device.
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"2"));
  Hidsim({"capture", "1", "clear"});
  ASSERT_TRUE(Perform(L"pointer_speed_slider", "value", L"15"));
  EXPECT_EQ(SentCommands("1"), std::vector<std::string>{});

  // The second model through its receiver keeps its own rate.
  ASSERT_EQ(Hidsim({"plug", "receiver2"}), "2\n");
  ASSERT_TRUE(WaitForList({"11", "10", "00"})) << ProgramErrors();
  const int receiverCableRate = ConfigByte("2", 95);
  ASSERT_TRUE(Perform(L"device_select_next", "click"));
  ASSERT_TRUE(WaitForList({"10", "11", "00"}));
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"4"));
  ASSERT_TRUE(Perform(L"polling_rate_option_3", "select"));
  EXPECT_TRUE(WaitReal([&] { return ConfigByte("2", 11) == 3; }, 10000));
  EXPECT_EQ(ConfigByte("2", 94), 3);
  EXPECT_EQ(ConfigByte("2", 95), receiverCableRate);
  EXPECT_EQ(ConfigByte("1", 94), cableRateBefore);  // the wired mouse is left alone
}

TEST_F(RoutingProcessTest, AStageColourChosenInTheDialogReachesTheDevice) {
  StartSimulator({"wired"});
  Child& program = StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();
  ASSERT_TRUE(WaitReal([&] { return Hidsim({"capture", "1"}).find("col04 out") != std::string::npos; }, 15000));
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"3"));
  // The click runs the dialog modally: the user answers it from here meanwhile.
  std::thread click([&] { Perform(L"DPI_color_option_2", "click"); });
  HWND dialog = WindowOf(program.Pid(), L"ColorSelectWnd");
  ASSERT_NE(dialog, nullptr) << ProgramErrors();
  // Behind the dialog the main window takes no click, selection or key, as a user's would not land.
  ASSERT_TRUE(WaitReal([&] { return !IsWindowEnabled(window_); }, 10000));
  for (const auto& [control, action, argument] :
       std::vector<std::tuple<std::wstring, std::string, std::wstring>>{
           {L"key_Op_tab", "click", L""}, {L"device_function_switch", "select", L"1"}, {L"", "key", L"A"}}) {
    std::string error;
    EXPECT_FALSE(plat::AutomationPerform(window_, control, action, argument, &error)) << action;
    EXPECT_NE(error.find("is disabled: a modal window is open"), std::string::npos) << error;
  }
  EXPECT_FALSE(Tree().children.empty());  // its tree still answers
  Perform(L"color_edit_r", "text", L"16", dialog);
  Perform(L"color_edit_g", "text", L"32", dialog);
  Perform(L"color_edit_b", "text", L"48", dialog);
  Perform(L"okbtn", "click", L"", dialog);
  click.join();
  // The window hands the write to the mouse's exchange thread: the colour arrives after the dialog ends.
  EXPECT_TRUE(WaitReal(
      [&] {
        return ConfigByte("1", kStageBytes + 9 * 2 + 6) == 0x10 && ConfigByte("1", kStageBytes + 9 * 2 + 7) == 0x20 &&
               ConfigByte("1", kStageBytes + 9 * 2 + 8) == 0x30;
      },
      10000))
      << Hidsim({"capture", "1"});
  EXPECT_TRUE(std::filesystem::exists(ProcessRoot() + "data/KORVA-R512Zedar/color_option_info.config"));
}

// The stage colour opened from the stage's colour swatch or from its check, and closed each way it can
// be (OK, cancel, its close button, the main window's tray icon closing it from outside): the checks show
// one stage, the one the file and the mouse hold. The check takes its click's selection only after the
// click's dialog has ended.
TEST_F(RoutingProcessTest, TheStageColourDialogLeavesOneStageShownHoweverItOpensAndCloses) {
  StartSimulator({"wired"});
  Child& program = StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();
  ASSERT_TRUE(WaitReal([&] { return Hidsim({"capture", "1"}).find("col04 out") != std::string::npos; }, 15000));
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"3"));
  ASSERT_TRUE(Perform(L"DPI_edit_1", "click"));  // stage 1 is the active one
  const std::string folder = ProcessRoot() + "data/KORVA-R512Zedar/mouse/";
  ASSERT_EQ(CurrentProfileEntry(folder)["DPIStages"]["StageActive"].asInt(), 1);
  const auto shownStages = [&] {
    std::vector<int> shown;
    for (int n = 0; n < 6; ++n)
      if (SelectedShown(L"DPI_select_check_" + std::to_wstring(n))) shown.push_back(n);
    return shown;
  };
  ASSERT_EQ(shownStages(), std::vector<int>{1});

  const std::wstring openers[] = {L"DPI_color_option_", L"DPI_select_check_"};
  const std::wstring closers[] = {L"okbtn", L"laterbtn", L"closebtn", L"tray"};
  int stage = 2;
  for (const std::wstring& opener : openers) {
    for (const std::wstring& closer : closers) {
      const std::wstring round = opener + std::to_wstring(stage) + L" closed by " + closer;
      SCOPED_TRACE(std::string(round.begin(), round.end()));
      std::thread click([&] { Perform(opener + std::to_wstring(stage), "click"); });
      HWND dialog = WindowOf(program.Pid(), L"ColorSelectWnd");
      ASSERT_NE(dialog, nullptr) << ProgramErrors();
      ASSERT_TRUE(WaitReal([&] { return !IsWindowEnabled(window_); }, 10000));
      if (closer == L"tray") {
        EXPECT_TRUE(plat::ClickTrayIcon(window_, 107, WM_LBUTTONUP));
      } else {
        Perform(L"color_edit_r", "text", L"16", dialog);
        Perform(closer, "click", L"", dialog);
      }
      click.join();
      // The dialog has given its owner back; after the tray's close the window is in the tray: shown again.
      ASSERT_TRUE(WaitReal([&] { return IsWindowEnabled(window_) != FALSE; }, 10000)) << ProgramErrors();
      if (closer == L"tray") {
        ASSERT_TRUE(WaitReal([&] { return !IsWindowVisible(window_); }, 10000));
        EXPECT_TRUE(plat::ClickTrayIcon(window_, 107, WM_LBUTTONUP));
        ASSERT_TRUE(WaitReal([&] { return IsWindowVisible(window_) != FALSE; }, 10000));
      }
      EXPECT_EQ(shownStages(), std::vector<int>{1}) << ProgramErrors();
      EXPECT_EQ(CurrentProfileEntry(folder)["DPIStages"]["StageActive"].asInt(), 1);
      EXPECT_EQ(ConfigByte("1", 12), 1);
      stage = stage % 5 + 1 == 1 ? 2 : stage % 5 + 1;  // 2, 3, 4, 5, then 2 again: never the active one
    }
  }
  // What OK chose is the stage's colour all the same.
  EXPECT_EQ(ConfigByte("1", kStageBytes + 9 * 2 + 6), 0x10);
}

TEST_F(RoutingProcessTest, TheKeyboardsLightPanelListsItsModesAndAModeChosenReachesTheKeyboard) {
  StartSimulator({"keyboard"});
  StartPericonf();
  ASSERT_TRUE(WaitForList({"00", "00", "11"})) << ProgramErrors();
  ASSERT_TRUE(WaitReal([&] { return Hidsim({"capture", "1"}).find("col04 out") != std::string::npos; }, 15000));
  ASSERT_TRUE(Perform(L"deng_Op_tab", "click"));
  // The modes of the keyboard's row of the shipped light names, in the language shown.
  std::vector<std::wstring> modes;
  Walk(Tree(), [&](const plat::AutomationNode& n) {
    if (n.name != L"light_combo_modeSelect" || !n.visible) return;
    for (const auto& item : n.children)
      if (item.visible) modes.push_back(item.text);
  });
  ASSERT_EQ(modes.size(), 31u) << ProgramErrors();
  EXPECT_EQ(modes[1], L"灯效 2");
  const int before = ConfigByte("1", 1);  // the light mode of block 0
  const int chosen = before == 5 ? 6 : 5;
  ASSERT_TRUE(Perform(L"light_combo_modeSelect", "select", std::to_wstring(chosen)));
  EXPECT_TRUE(WaitReal([&] { return ConfigByte("1", 1) == chosen; }, 10000)) << ProgramErrors();
}

TEST_F(RoutingProcessTest, TheRecoilEditorOpensFromTheMousePageAndItsSaveReachesTheMouse) {
  StartSimulator({"wired"});
  StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();
  ASSERT_TRUE(WaitReal([&] { return Hidsim({"capture", "1"}).find("col04 out") != std::string::npos; }, 15000));
  EXPECT_EQ(ShownText(L"magic_Op_tab"), L"压枪");
  EXPECT_FALSE(ShownWithItsParents(L"ShootControlItem"));
  ASSERT_TRUE(Perform(L"magic_Op_tab", "click"));
  ASSERT_TRUE(ShownWithItsParents(L"ShootControlItem"));
  // Bullet 4 of the first gun: 77 to the side, then 345 ms.
  ASSERT_TRUE(Perform(L"bullet_op_3", "click"));
  ASSERT_TRUE(Perform(L"bullet_x_eidt", "text", L"77"));
  ASSERT_TRUE(Perform(L"bullet_delay_eidt", "text", L"345"));
  ASSERT_TRUE(Perform(L"shootdate_save_btn", "click"));
  // The gun's events follow the 24-byte head and the list's own 4 bytes, 4 bytes each: bullet 3's side
  // move is event 20 (delay 5, type 4, the distance), its up or down move event 21 (with the delay).
  constexpr size_t kSideMove = 24 + 4 + 4 * 20;
  EXPECT_TRUE(WaitReal([&] { return AreaByte("1", "recoil", kSideMove + 3) == 77; }, 10000)) << ProgramErrors();
  EXPECT_EQ(AreaByte("1", "recoil", kSideMove), 5);
  EXPECT_EQ(AreaByte("1", "recoil", kSideMove + 2) & 0x7F, 4);
  EXPECT_EQ(AreaByte("1", "recoil", kSideMove + 4), 345 & 0xFF);
  EXPECT_EQ(AreaByte("1", "recoil", kSideMove + 5), 345 >> 8);
  EXPECT_EQ(AreaByte("1", "recoil", kSideMove + 6) & 0x7F, 5);
}

// Every operation tab a page shows leads to a panel with content: the keyboard has no DPI stages, so its
// page offers no "performance" tab, which the mouse's page offers again.
TEST_F(RoutingProcessTest, EachOperationTabShownLeadsToAPanelWithContent) {
  StartSimulator({"wired"});
  ASSERT_EQ(Hidsim({"plug", "keyboard"}), "2\n");
  StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "10"})) << ProgramErrors();
  // Whether the function area the shown page shows holds a shown control that is no mere layout.
  auto shownPanelHasContent = [&] {
    bool content = false;
    std::function<void(const plat::AutomationNode&, bool, bool)> walk = [&](const plat::AutomationNode& n, bool shown,
                                                                            bool inArea) {
      shown = shown && n.visible;
      if (!shown) return;
      if (inArea && n.cls.find(L"Layout") == std::wstring::npos) content = true;
      for (const auto& child : n.children) walk(child, shown, inArea || n.name == L"device_function_switch");
    };
    walk(Tree(), true, false);
    return content;
  };
  const std::wstring tabs[] = {L"performance_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab",
                               L"About_Op_tab"};
  struct Case {
    const char* page;
    std::vector<std::wstring> shown;
  };
  const Case cases[] = {
      {"keyboard", {L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab", L"About_Op_tab"}},
      {"mouse", {L"performance_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab", L"About_Op_tab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    ASSERT_TRUE(Perform(c.page == std::string("keyboard") ? L"device_select_next" : L"device_select_prev", "click"));
    ASSERT_TRUE(WaitForList(c.page == std::string("keyboard") ? std::vector<std::string>{"10", "00", "11"}
                                                              : std::vector<std::string>{"11", "00", "10"}));
    std::vector<std::wstring> shown;
    for (const std::wstring& tab : tabs)
      if (ShownWithItsParents(tab)) shown.push_back(tab);
    EXPECT_EQ(shown, c.shown);
    for (const std::wstring& tab : shown) {
      ASSERT_TRUE(Perform(tab, "click"));
      EXPECT_TRUE(shownPanelHasContent()) << std::string(tab.begin(), tab.end());
    }
  }
}

// The title bar's light-control switch, clicked as a user clicks it: it says what it is now in the
// language shown and tells other programs.
TEST_F(RoutingProcessTest, TheLightControlSwitchIsClickedInBothLanguages) {
  std::vector<LPARAM> states;
  const UINT stateMessage = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF16}");
  apptest::Handler handler = [&](HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT*) {
    if (msg == stateMessage && wParam == 1) states.push_back(lParam);
    return false;
  };
  HWND peer = apptest::MakeWindow(&handler, L"LightPeer");
  ASSERT_NE(peer, nullptr);
  StartSimulator();
  Child& program = StartPericonf();
  ASSERT_TRUE(apptest::PumpUntil([&] { return states.size() == 1; }, 10000));  // the start-up's broadcast
  struct Click {
    const wchar_t* text;
    LPARAM state;
  };
  auto clickTwice = [&](const Click (&clicks)[2]) {
    for (const Click& c : clicks) {
      ASSERT_TRUE(Perform(L"control_light_status", "click"));
      EXPECT_EQ(ShownText(L"control_light_status"), c.text);
      const size_t before = states.size();
      ASSERT_TRUE(apptest::PumpUntil([&] { return states.size() == before + 1; }, 10000));
      EXPECT_EQ(states.back(), c.state);
    }
  };
  EXPECT_EQ(ShownText(L"control_light_status"), L"控制灯光");
  clickTwice({{L"不控制灯光", 0}, {L"控制灯光", 1}});

  PickEnglish(program, [&] { return ShownText(L"control_light_status") == L"Lighting control: on"; });
  clickTwice({{L"Lighting control: off", 0}, {L"Lighting control: on", 1}});
  DestroyWindow(peer);
}

// A display change leaves the window as the user left it: minimised stays minimised (on the taskbar,
// not only in the tray), maximised fills the new screen.
TEST_F(RoutingProcessTest, ADisplayChangeKeepsTheWindowMinimisedOrMaximised) {
  StartSimulator({"wired"});
  StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();
  struct Case {
    const wchar_t* command;
    int width, height;
    DWORD state;
    LONG laidOutWidth;  // of the window's rectangle once the change is applied
  };
  const Case cases[] = {
      {L"minimize", 1600, 900, WS_MINIMIZE, 1000},  // laid out at 96 DPI, then minimised again
      {L"maximize", 1920, 1080, WS_MAXIMIZE, 1920},
  };
  size_t changes = 0;
  auto record = [&] { return plat::DescribeWindow(window_).value_or(plat::WindowRecord{}); };
  // The start-up layout (a one-shot timer, which a busy queue serves late) lays the window out at the
  // screen's scale and keeps its state: it must be behind us, or it would still be going on when the
  // change's result is read. At 1920 x 1080 it makes the window 1500 wide, from the skin's 800.
  ASSERT_TRUE(WaitReal([&] { const RECT r = record().rect; return r.right - r.left == 1500; }, 10000))
      << ProgramErrors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state == WS_MINIMIZE ? "minimised" : "maximised");
    std::string error;
    ASSERT_TRUE(plat::AutomationPerform(window_, L"", "syscommand", c.command, &error)) << error;
    ASSERT_TRUE(WaitReal([&] { return (record().style & c.state) != 0; }, 10000));
    plat::SendDisplayChange(c.width, c.height);
    // The window has handled the change once its line is logged and its thread answers again.
    ++changes;
    ASSERT_TRUE(WaitReal([&] { return Count(ProgramErrors(), "显示器分辨率发生变化") == changes; }, 10000));
    Tree();
    const plat::WindowRecord after = record();
    EXPECT_TRUE(after.shown);
    EXPECT_NE(after.style & c.state, 0u) << ProgramErrors();
    EXPECT_EQ(after.rect.right - after.rect.left, c.laidOutWidth);
  }
  plat::ResetDesktopSettings();
}

TEST_F(RoutingProcessTest, TheLanguageSwitchReTextsTheWindowAndIsKeptForTheNextStart) {
  // The installation's key, where the language is kept.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\KORVA-R512Zedar", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  StartSimulator();
  Child& first = StartPericonf();
  EXPECT_EQ(ShownText(L"performance_Op_tab"), L"性能");
  PickEnglish(first, [&] { return ShownText(L"performance_Op_tab") == L"Performance"; });
  DWORD value = 0, type = 0, size = sizeof(value);
  EXPECT_EQ(RegQueryValueExW(key, L"LANGUAGE", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(value, 1033u);
  EndProgram(first);
  StartPericonf();
  EXPECT_EQ(ShownText(L"performance_Op_tab"), L"Performance");
  // Back to the first language for the tests that follow.
  value = 2052;
  RegSetValueExW(key, L"LANGUAGE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
}

TEST_F(RoutingProcessTest, AnOldFirmwareIsUpgradedByItsPackageOrTheProgramEndsInOrder) {
  const std::string log = root_ + "packages.log";
  setenv("PERICONF_UPGRADE_PACKAGE_LOG", log.c_str(), 1);
  const std::string updateFolder = std::filesystem::path(PERICONF_EXECUTABLE).parent_path().string() + "/Update";
  struct Case {
    std::vector<std::string> plug;
    const wchar_t* answer;
    std::string package;  // empty: the program ends
  };
  const Case cases[] = {
      {{"plug", "wired", "--version", "256"}, L"confirm_btn", "MouseUpgrade_225A.exe"},
      {{"plug", "receiver2", "--version", "256", "--kind", "1"}, L"confirm_btn", "ReceiverUpgrade_2260_HS.exe"},
      {{"plug", "receiver2", "--version", "256", "--kind", "0"}, L"confirm_btn", "ReceiverUpgrade_2260_4K.exe"},
      {{"plug", "wired", "--version", "256"}, L"cancel_btn", ""},
  };
  StartSimulator();
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plug[1] + " " + (c.package.empty() ? "declined" : c.package));
    std::filesystem::remove(log);
    ASSERT_EQ(Hidsim(c.plug), std::to_string(++id) + "\n");
    Child& program = StartPericonf();
    HWND box = WindowOf(program.Pid(), L"MsgWnd");
    ASSERT_NE(box, nullptr) << ProgramErrors(programs_.size() - 1);
    Perform(c.answer, "click", L"", box);
    if (c.package.empty()) {
      ASSERT_TRUE(program.WaitExit(20000));
      EXPECT_EQ(program.ExitCode(), 0);
      const std::string lines = ProgramErrors(programs_.size() - 1);
      EXPECT_NE(lines.find("the firmware upgrade was declined"), std::string::npos);
      EXPECT_EQ(lines.find("did not end"), std::string::npos);
    } else {
      ASSERT_TRUE(WaitReal([&] { return !ReadFile(log).empty(); }, 10000));
      EXPECT_EQ(ReadFile(log), c.package + "|On the upgrade|" + updateFolder + "\n");
      EXPECT_TRUE(program.Running());
      EndProgram(program);
    }
    Hidsim({"unplug", std::to_string(id)});
  }
  unsetenv("PERICONF_UPGRADE_PACKAGE_LOG");
}

// The question a receiver's old firmware raises stays while the receiver reports old firmware, whatever
// else comes (a success told by an upgrade tool, a replug that asks again), and goes, with the program
// going on, once Flashlift has upgraded the receiver and it is back with firmware that needs none.
TEST_F(RoutingProcessTest, TheOldFirmwaresQuestionGoesOnceFlashliftUpgradedTheReceiver) {
  const std::string log = root_ + "packages.log";
  setenv("PERICONF_UPGRADE_PACKAGE_LOG", log.c_str(), 1);
  StartSimulator();
  ASSERT_EQ(Hidsim({"plug", "receiver2-upgradable"}), "1\n");  // firmware 0x0100: below 0x0101
  Child& program = StartPericonf();
  const pid_t pid = program.Pid();
  HWND box = WindowOf(pid, L"MsgWnd");
  ASSERT_NE(box, nullptr) << ProgramErrors();
  const auto boxes = [pid] {
    int n = 0;
    for (const auto& w : plat::ListDesktopWindows()) n += static_cast<pid_t>(w.pid) == pid && w.cls == L"MsgWnd";
    return n;
  };
  const auto stillAsked = [&] {
    // A round trip through the window's thread, so that what it had to handle is handled.
    Tree();
    return ShownWindow(pid, L"MsgWnd") == box && boxes() == 1;
  };

  // An upgrade tool's success while the receiver still reports its old firmware.
  PostMessageW(window_, RegisterWindowMessageA("{1234567890}"), 1, 0);
  EXPECT_TRUE(stillAsked());
  // Pulled and plugged in again with its old firmware: asked once, not twice.
  const auto connects = [&] { return Count(ProgramErrors(), "device connect finished: "); };
  const size_t connected = connects();
  Hidsim({"unplug", "1"});
  Hidsim({"replug", "1"});
  ASSERT_TRUE(WaitReal([&] { return connects() > connected; }, 20000)) << ProgramErrors();
  EXPECT_TRUE(stillAsked());
  EXPECT_NE(ProgramErrors().find("the firmware upgrade question of this device is open already"), std::string::npos);

  // Flashlift upgrades it: the receiver leaves for its boot loader and comes back with 0x0201.
  const std::string tool = root_ + "tool/flashlift";
  std::filesystem::create_directories(root_ + "tool");
  std::filesystem::copy_file(FLASHLIFT_EXECUTABLE, tool);
  Child flashlift({tool}, root_ + "flashlift.out");
  HWND dialog = nullptr;
  ASSERT_TRUE(WaitReal(
      [&] {
        for (const auto& w : plat::ListDesktopWindows())
          if (static_cast<pid_t>(w.pid) == flashlift.Pid() && w.title == L"Brelvo" && w.shown) dialog = w.hwnd;
        return dialog != nullptr;
      },
      10000));
  Perform(L"1000", "click", L"", dialog);
  ASSERT_TRUE(WaitReal([&] { return ShownWindow(pid, L"MsgWnd") == nullptr; }, 60000))
      << ProgramErrors() << ReadFile(root_ + "flashlift.out");
  EXPECT_NE(ProgramErrors().find("the firmware upgrade question goes"), std::string::npos);
  EXPECT_NE(Hidsim({"state", "1"}).find("mode application\nfirmware 0x0201\n"), std::string::npos);
  // The program goes on, with no package started, and shows the receiver's mouse.
  EXPECT_TRUE(program.Running());
  EXPECT_FALSE(std::filesystem::exists(log));
  EXPECT_TRUE(WaitReal(
      [&] {
        const std::vector<Entry> entries = Entries();
        return std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.shown; });
      },
      20000));
  Perform(L"", "close", L"", dialog);
  EXPECT_TRUE(flashlift.WaitExit(10000));
  EndProgram(program);
  unsetenv("PERICONF_UPGRADE_PACKAGE_LOG");
}

TEST_F(RoutingProcessTest, TheToolWindowGetsTheModelListEveryTimeItAsks) {
  std::vector<std::vector<BYTE>> blocks;
  std::vector<ULONG_PTR> codes;
  apptest::Handler handler = [&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
    if (msg != WM_COPYDATA) return false;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    codes.push_back(data->dwData);
    const BYTE* bytes = static_cast<const BYTE*>(data->lpData);
    blocks.emplace_back(bytes, bytes + data->cbData);
    *result = 1;
    return true;
  };
  HWND tool = apptest::MakeWindow(&handler, L"Vexlor");
  ASSERT_NE(tool, nullptr);
  StartSimulator();
  StartPericonf();
  const UINT request = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF18}");
  for (size_t asked = 1; asked <= 2; ++asked) {
    PostMessageW(window_, request, 0, 0);
    ASSERT_TRUE(apptest::PumpUntil([&] { return blocks.size() == asked; }, 10000)) << ProgramErrors();
  }
  EXPECT_EQ(codes, (std::vector<ULONG_PTR>{5, 5}));
  ASSERT_EQ(blocks[0].size(), 1024u);
  EXPECT_EQ(blocks[0], blocks[1]);
  auto at = [&](int i) {
    int32_t v;
    memcpy(&v, blocks[0].data() + 4 * i, 4);
    return v;
  };
  const int32_t expected[] = {2, 3, 0, 2, 5, 0x320F, 0x225A, 2, 0, 0, 2, 0, 0, 1, 0x320F, 0x1004, 3, 0x0C76, 0x1630, 7};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(at(i), expected[i]) << i;
  DestroyWindow(tool);
}

}  // namespace
