// Periconf as its own process, the simulator daemon in another, this test as the user: devices plugged
// and unplugged with hidsim, the window read and driven through the desktop bus.
#include <gtest/gtest.h>
#include <plat/automation.h>
#include <plat/desktop_bus.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../common/ChildProcess.h"
#include "../common/TempFolder.h"

namespace {

// The desktop and the user folders of this process and of every child: one per test process.
const std::string& ProcessRoot() {
  static TempFolder folder;
  static const std::string root = [] {
    const std::string r = folder.Path("");
    for (const char* sub : {"desktop", "data", "config", "tmp"}) std::filesystem::create_directories(r + sub);
    setenv("WIN32_DESKTOP_DIR", (r + "desktop").c_str(), 1);
    setenv("XDG_DATA_HOME", (r + "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (r + "config").c_str(), 1);
    setenv("TMPDIR", (r + "tmp").c_str(), 1);
    setenv("WIN32_TIMER_RESOLUTION_MS", "1", 1);
    setenv("WIN32_DEBUG_OUTPUT", "stderr", 1);  // the program's own lines tell how it stopped
    return r;
  }();
  return root;
}

struct Entry {
  std::wstring name;
  bool shown = false;
  bool selected = false;
};

class PericonfProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ProcessRoot() + std::to_string(++runs_) + "/";
    std::filesystem::create_directories(root_);
    setenv("HIDSIM_SOCKET", (root_ + "hidsim.sock").c_str(), 1);
  }

  void TearDown() override {
    for (auto& p : programs_) p.reset();
    simulator_.reset();
  }

  void StartSimulator(const std::vector<std::string>& plugs = {}) {
    std::vector<std::string> argv = {HIDSIM_EXECUTABLE, "serve", "--socket", root_ + "hidsim.sock"};
    for (const auto& p : plugs) argv.insert(argv.end(), {"--plug", p});
    simulator_ = std::make_unique<Child>(argv, root_ + "sim.out");
    ASSERT_TRUE(WaitReal([&] { return ReadFile(root_ + "sim.out").find("listening") != std::string::npos; }, 10000))
        << ReadFile(root_ + "sim.out.err");
  }

  // Runs a hidsim command and returns what it printed.
  std::string Hidsim(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {HIDSIM_EXECUTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = root_ + "hidsim-command.out";
    Child command(argv, out);
    EXPECT_TRUE(command.WaitExit(10000));
    return ReadFile(out);
  }

  // Starts Periconf and waits for its main window to be shown after discovery's first pass.
  Child& StartPericonf() {
    const std::string out = root_ + "periconf" + std::to_string(programs_.size()) + ".out";
    programs_.push_back(std::make_unique<Child>(std::vector<std::string>{PERICONF_EXECUTABLE}, out));
    Child& program = *programs_.back();
    // Shown with its pages: the start-up hid it, so discovery's first pass has shown it again.
    EXPECT_TRUE(WaitReal([&] { return (window_ = ShownWindow(program.Pid())) != nullptr && Entries().size() == 3; },
                         20000))
        << ReadFile(out + ".err");
    return program;
  }

  static HWND ShownWindow(pid_t pid) {
    for (const auto& w : plat::ListDesktopWindows())
      if (static_cast<pid_t>(w.pid) == pid && w.cls == L"MainWnd" && w.shown) return w.hwnd;
    return nullptr;
  }

  std::string ProgramErrors(size_t i = 0) { return ReadFile(root_ + "periconf" + std::to_string(i) + ".out.err"); }

  plat::AutomationNode Tree() {
    plat::AutomationNode tree;
    std::string error;
    plat::AutomationTree(window_, &tree, &error);
    return tree;
  }

  static void Walk(const plat::AutomationNode& node, const std::function<void(const plat::AutomationNode&)>& visit) {
    visit(node);
    for (const auto& child : node.children) Walk(child, visit);
  }

  // The device list as shown: one row per entry, in list order.
  std::vector<Entry> Entries() {
    std::vector<Entry> entries;
    Walk(Tree(), [&](const plat::AutomationNode& n) {
      if (n.cls != L"DeviceOption") return;
      Entry e;
      e.shown = n.visible;
      Walk(n, [&](const plat::AutomationNode& c) {
        if (c.name == L"device_select") e.selected = c.selected;
        if (c.name == L"device_select_name") e.name = c.text;
      });
      entries.push_back(e);
    });
    return entries;
  }

  // The selected state of the shown control of that name (the pages repeat their controls' names).
  bool SelectedShown(const std::wstring& control) {
    bool selected = false;
    std::function<void(const plat::AutomationNode&, bool)> walk = [&](const plat::AutomationNode& n, bool shown) {
      shown = shown && n.visible;
      if (n.name == control && shown) selected = selected || n.selected;
      for (const auto& child : n.children) walk(child, shown);
    };
    walk(Tree(), true);
    return selected;
  }

  bool Perform(const std::wstring& control, const std::string& action, const std::wstring& argument = L"") {
    std::string error;
    const bool done = plat::AutomationPerform(window_, control, action, argument, &error);
    EXPECT_TRUE(done) << error;
    return done;
  }

  // Byte `offset` of a model's settings area, from hidsim's dump (-1 when the dump does not show it).
  int ConfigByte(const std::string& id, size_t offset) {
    const std::string dump = Hidsim({"dump", id});
    size_t at = dump.find("area config");
    if (at == std::string::npos) return -1;
    char row[16];
    snprintf(row, sizeof row, "  %04zx: ", offset / 32 * 32);
    at = dump.find(row, at);
    if (at == std::string::npos) return 0;  // an all-zero row is left out
    unsigned value = 0;
    if (sscanf(dump.c_str() + at + strlen(row) + 3 * (offset % 32), "%2x", &value) != 1) return -1;
    return static_cast<int>(value);
  }

  bool Visible(const std::wstring& control) {
    bool visible = false;
    Walk(Tree(), [&](const plat::AutomationNode& n) { visible = visible || (n.name == control && n.visible); });
    return visible;
  }

  // "shown selected" per entry, e.g. {"10", "00", "00"}: the first entry shown and selected.
  std::vector<std::string> ListState() {
    std::vector<std::string> state;
    for (const Entry& e : Entries()) state.push_back(std::string(e.shown ? "1" : "0") + (e.selected ? "1" : "0"));
    return state;
  }

  bool WaitForList(const std::vector<std::string>& expected, int timeoutMs = 15000) {
    return WaitReal([&] { return ListState() == expected; }, timeoutMs);
  }

  std::string root_;
  static int runs_;
  std::unique_ptr<Child> simulator_;
  std::vector<std::unique_ptr<Child>> programs_;
  HWND window_ = nullptr;
};

int PericonfProcessTest::runs_ = 0;

using State = std::vector<std::string>;

TEST_F(PericonfProcessTest, PlugShowsTheEntryAndThePageUnplugHidesThem) {
  StartSimulator();
  StartPericonf();
  // The pages of the first three models exist from the start, hidden; with none shown the window says so.
  EXPECT_EQ(ListState(), (State{"00", "00", "00"}));
  EXPECT_TRUE(Visible(L"No_device_Link"));

  EXPECT_EQ(Hidsim({"plug", "wired"}), "1\n");
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();
  EXPECT_FALSE(Visible(L"No_device_Link"));
  // The page read the device on connect.
  ASSERT_TRUE(WaitReal([&] { return Hidsim({"capture", "1"}).find("out") != std::string::npos; }, 10000));

  // The second model through its receiver: shown once the link watch finds it online, not selected.
  EXPECT_EQ(Hidsim({"plug", "receiver2"}), "2\n");
  ASSERT_TRUE(WaitForList({"11", "10", "00"})) << ProgramErrors();

  Hidsim({"unplug", "1"});
  ASSERT_TRUE(WaitForList({"00", "11", "00"})) << ProgramErrors();  // the other device takes the selection
  Hidsim({"unplug", "2"});
  ASSERT_TRUE(WaitForList({"00", "00", "00"}));
  EXPECT_TRUE(Visible(L"No_device_Link"));

  Hidsim({"replug", "1"});
  ASSERT_TRUE(WaitForList({"11", "00", "00"}));
}

TEST_F(PericonfProcessTest, TheCommandChannelFollowsTheCable) {
  StartSimulator({"wired"});
  ASSERT_EQ(Hidsim({"plug", "receiver", "--share", "1"}), "2\n");  // the same mouse through its receiver
  StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();

  // The cable goes while the receiver stays: the page goes on through the receiver.
  Hidsim({"capture", "2", "clear"});
  Hidsim({"unplug", "1"});
  ASSERT_TRUE(WaitReal([&] { return Hidsim({"capture", "2"}).find("col04 out 04") != std::string::npos; }, 15000))
      << ProgramErrors();
  ASSERT_TRUE(WaitForList({"11", "00", "00"}));

  // The cable comes back: the channel moves to it and the receiver hears no more commands.
  Hidsim({"capture", "1", "clear"});
  Hidsim({"replug", "1"});
  ASSERT_TRUE(WaitReal([&] { return Hidsim({"capture", "1"}).find("col04 out 04") != std::string::npos; }, 15000))
      << ProgramErrors();
  EXPECT_EQ(ListState(), (State{"11", "00", "00"}));
}

TEST_F(PericonfProcessTest, ASecondInstanceShowsTheFirstAndEnds) {
  StartSimulator();
  StartPericonf();
  HWND first = window_;
  ASSERT_TRUE(plat::AutomationPerform(first, L"closebtn", "click", L"", nullptr));  // hides: it stays in the tray
  ASSERT_TRUE(WaitReal([&] { return ShownWindow(programs_[0]->Pid()) == nullptr; }, 10000));

  programs_.push_back(std::make_unique<Child>(std::vector<std::string>{PERICONF_EXECUTABLE}, root_ + "second.out"));
  ASSERT_TRUE(programs_.back()->WaitExit(20000));
  EXPECT_EQ(programs_.back()->ExitCode(), 0);
  EXPECT_TRUE(WaitReal([&] { return ShownWindow(programs_[0]->Pid()) == first; }, 10000));
  EXPECT_TRUE(programs_[0]->Running());
}

TEST_F(PericonfProcessTest, DevicesThatComeOrGoDuringASuspendAreTakenCareOfAtTheResume) {
  StartSimulator({"wired"});
  StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"}));

  plat::SendPowerEvent(PBT_APMSUSPEND);
  Hidsim({"unplug", "1"});
  ASSERT_EQ(Hidsim({"plug", "receiver2"}), "2\n");
  // Asleep, the program leaves both alone: the second device is not opened.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(Hidsim({"capture", "2"}), "");
  EXPECT_EQ(ListState(), (State{"11", "00", "00"}));

  plat::SendPowerEvent(PBT_APMRESUMEAUTOMATIC);
  ASSERT_TRUE(WaitForList({"00", "11", "00"})) << ProgramErrors();
}

TEST_F(PericonfProcessTest, ExitFromTheTrayEndsEveryThreadAndRemovesTheIcon) {
  StartSimulator({"wired", "receiver2"});
  Child& program = StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "10", "00"})) << ProgramErrors();
  auto icons = [&] {
    int n = 0;
    for (const auto& icon : plat::ListTrayIcons()) n += icon.hwnd == window_;
    return n;
  };
  ASSERT_EQ(icons(), 1);

  ASSERT_TRUE(plat::ClickTrayIcon(window_, 107, WM_RBUTTONUP));
  HWND menu = nullptr;
  ASSERT_TRUE(WaitReal(
      [&] {
        for (const auto& w : plat::ListDesktopWindows())
          if (static_cast<pid_t>(w.pid) == program.Pid() && w.cls == L"DuiMenuWnd" && w.shown) menu = w.hwnd;
        return menu != nullptr;
      },
      10000));
  std::string error;
  ASSERT_TRUE(plat::AutomationPerform(menu, L"exit", "click", L"", &error)) << error;
  ASSERT_TRUE(program.WaitExit(20000)) << ProgramErrors();
  EXPECT_EQ(program.ExitCode(), 0);
  EXPECT_EQ(icons(), 0);
  const std::string lines = ProgramErrors();
  // Discovery and light sync ended by themselves; nothing was left running or terminated.
  EXPECT_NE(lines.find("抓取设备线程设定退出"), std::string::npos);
  EXPECT_EQ(lines.find("did not end"), std::string::npos);
  EXPECT_EQ(lines.find("超时"), std::string::npos);
  EXPECT_EQ(lines.find("TerminateThread"), std::string::npos);
}

TEST_F(PericonfProcessTest, TheEndRequestAndTheWindowCloseEndTheProgramInOrder) {
  StartSimulator({"wired"});
  struct Way {
    const char* how;
    std::function<void(HWND)> end;
  };
  const Way ways[] = {
      {"end request",
       [](HWND w) { PostMessageW(w, RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}"), 4, 0); }},
      {"window close", [](HWND w) { plat::AutomationPerform(w, L"", "close", L"", nullptr); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.how);
    Child& program = StartPericonf();
    ASSERT_TRUE(WaitForList({"11", "00", "00"}));
    way.end(window_);
    ASSERT_TRUE(program.WaitExit(20000));
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(ProgramErrors(programs_.size() - 1).find("did not end"), std::string::npos);
  }
}

TEST_F(PericonfProcessTest, APluggedKeyboardIsShownWithItsSettingsAndWritesThem) {
  StartSimulator();
  ASSERT_EQ(Hidsim({"plug", "keyboard"}), "1\n");
  Hidsim({"set", "1", "config", "21", "1"});  // the keyboard's Windows key is locked
  StartPericonf();
  // The keyboard's row is the third model's: its entry and page.
  ASSERT_TRUE(WaitForList({"00", "00", "11"})) << ProgramErrors();
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"4"));  // the keyboard's settings
  ASSERT_TRUE(WaitReal([&] { return SelectedShown(L"winlockflag_option"); }, 10000)) << ProgramErrors();
  EXPECT_TRUE(SelectedShown(L"polling_rate_option_3"));

  // A polling rate picked in the window reaches the keyboard's block.
  ASSERT_TRUE(Perform(L"polling_rate_option_1", "click"));
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 22) == 1; }, 10000)) << ProgramErrors();
  EXPECT_TRUE(SelectedShown(L"polling_rate_option_1"));
  EXPECT_FALSE(SelectedShown(L"polling_rate_option_3"));

  // The keyboard asks for a sync after a change of its own: the page shows the new value.
  Hidsim({"set", "1", "config", "19", "1"});
  Hidsim({"event", "1", "sync"});
  ASSERT_TRUE(WaitReal([&] { return SelectedShown(L"wflag_option"); }, 10000)) << ProgramErrors();

  // Through its receiver the same keyboard is shown once the link watch finds it in reach.
  Hidsim({"unplug", "1"});
  ASSERT_TRUE(WaitForList({"00", "00", "00"})) << ProgramErrors();
  ASSERT_EQ(Hidsim({"plug", "keyboard-receiver"}), "2\n");
  Hidsim({"set", "2", "config", "20", "1"});  // six-key mode
  ASSERT_TRUE(WaitForList({"00", "00", "11"})) << ProgramErrors();
  // The page may have read the block before the change reached it: the keyboard asks for a sync.
  Hidsim({"event", "2", "sync"});
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"4"));
  ASSERT_TRUE(WaitReal([&] { return SelectedShown(L"6flag_option"); }, 10000)) << ProgramErrors();
}

TEST_F(PericonfProcessTest, TheUpdateWindowFetchesChecksAndStartsANewerProgram) {
  // The program as installed, and the update server of our own pointed at by the user's settings.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KORVA-R512Zedar",
                            0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring installed = L"1.0.0";
  RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(installed.c_str()),
                 static_cast<DWORD>((installed.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  Child server({UPDSIM_EXECUTABLE, "serve", "--root", UPDATE_TESTDATA_DIR, "--register"}, root_ + "updsim.out");
  ASSERT_TRUE(WaitReal([&] { return ReadFile(root_ + "updsim.out").find("serving") != std::string::npos; }, 10000))
      << ReadFile(root_ + "updsim.out.err");
  const std::string log = root_ + "packages.log";
  setenv("PERICONF_TEST_PACKAGE_LOG", log.c_str(), 1);
  StartSimulator();
  Child& program = StartPericonf();
  unsetenv("PERICONF_TEST_PACKAGE_LOG");

  // The settings window from the tray menu, as a user opens it.
  ASSERT_TRUE(plat::ClickTrayIcon(window_, 107, WM_RBUTTONUP));
  auto shownOf = [&](const wchar_t* cls) {
    HWND found = nullptr;
    for (const auto& w : plat::ListDesktopWindows())
      if (static_cast<pid_t>(w.pid) == program.Pid() && w.cls == cls && w.shown) found = w.hwnd;
    return found;
  };
  HWND menu = nullptr, settings = nullptr;
  ASSERT_TRUE(WaitReal([&] { return (menu = shownOf(L"DuiMenuWnd")) != nullptr; }, 10000));
  std::string error;
  ASSERT_TRUE(plat::AutomationPerform(menu, L"setwnd_menu", "click", L"", &error)) << error;
  ASSERT_TRUE(WaitReal([&] { return (settings = shownOf(L"SetWnd")) != nullptr; }, 10000)) << ProgramErrors();

  // Without devices the program alone is asked about: its row offers 1.1.1 and is checked.
  auto row = [&](const std::wstring& name) {
    std::wstring text;
    plat::AutomationNode tree;
    if (!plat::AutomationTree(settings, &tree, nullptr)) return text;
    Walk(tree, [&](const plat::AutomationNode& n) {
      if (n.name == name && n.visible) text = n.text;
    });
    return text;
  };
  ASSERT_TRUE(WaitReal([&] { return row(L"updateRev") == L"1.1.1"; }, 15000)) << ProgramErrors();
  EXPECT_EQ(row(L"OldRev"), L"V0100");
  ASSERT_TRUE(plat::AutomationPerform(settings, L"update_fw_and_ap", "click", L"", &error)) << error;
  ASSERT_TRUE(plat::AutomationPerform(settings, L"update_OK_btn", "click", L"", &error)) << error;
  // Downloaded with its signature, checked, and started as an installer that goes on by itself.
  ASSERT_TRUE(WaitReal([&] { return ReadFile(log).find("installer.exe") != std::string::npos; }, 20000))
      << ProgramErrors();
  ASSERT_TRUE(WaitReal([&] { return row(L"update_status_text") == L"正在更新"; }, 10000));
  // The row stays busy: the close button asks and is refused; the system close ends the window.
  ASSERT_TRUE(plat::AutomationPerform(settings, L"closebtn", "click", L"", &error)) << error;
  ASSERT_TRUE(WaitReal([&] { return ProgramErrors().find("stays open while an update") != std::string::npos; }, 10000));
  EXPECT_NE(shownOf(L"SetWnd"), nullptr);
  PostMessageW(settings, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(WaitReal([&] { return shownOf(L"SetWnd") == nullptr; }, 10000));
  EXPECT_TRUE(program.Running());
  EXPECT_EQ(ProgramErrors().find("did not end"), std::string::npos);
}

}  // namespace
