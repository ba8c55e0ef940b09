// Periconf as its own process, the simulator daemon in another, the test as the user: what the process
// tests share (the private desktop and folders, the simulator and its commands, the window's control
// tree and the device list as shown).
#pragma once
#include <gtest/gtest.h>
#include <plat/automation.h>
#include <plat/desktop_bus.h>

#include <algorithm>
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

  // The simulator with a keyboard on its cable (model 1), and Periconf showing the keyboard's settings as
  // read from it.
  Child& StartOnTheCableKeyboardsSettings() {
    StartSimulator();
    EXPECT_EQ(Hidsim({"plug", "keyboard"}), "1\n");
    Child& program = StartPericonf();
    EXPECT_TRUE(WaitForList({"00", "00", "11"})) << ProgramErrors();
    EXPECT_TRUE(Perform(L"device_function_switch", "select", L"4"));
    EXPECT_TRUE(WaitReal([&] { return SelectedShown(L"polling_rate_option_3"); }, 10000)) << ProgramErrors();
    return program;
  }

  // The keyboard's receiver plugged after its cable (model 1), sharing its keyboard, as the README plugs it:
  // it is model 2 and has both its interfaces attached when this returns, so that the cable pulled next
  // leaves after the receiver was found (the keyboard's cable and receiver rows are alike).
  void PlugTheKeyboardsReceiver() {
    const size_t attached = ProgramErrorCount("添加一个键盘设备");
    ASSERT_EQ(Hidsim({"plug", "keyboard-receiver", "--share", "1"}), "2\n");
    ASSERT_TRUE(WaitReal([&] { return ProgramErrorCount("添加一个键盘设备") >= attached + 2; }, 10000)) << ProgramErrors();
  }

  // A shown window of the program: its main window, or one of another class (a message box: "MsgWnd").
  static HWND ShownWindow(pid_t pid, const wchar_t* cls = L"MainWnd") {
    for (const auto& w : plat::ListDesktopWindows())
      if (static_cast<pid_t>(w.pid) == pid && w.cls == cls && w.shown) return w.hwnd;
    return nullptr;
  }

  std::string ProgramErrors(size_t i = 0) { return ReadFile(root_ + "periconf" + std::to_string(i) + ".out.err"); }
  // How often `text` stands in the first program's diagnostics.
  size_t ProgramErrorCount(const std::string& text) {
    const std::string lines = ProgramErrors();
    size_t n = 0;
    for (size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1)) ++n;
    return n;
  }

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

  // Whether the first control of that name in the main window's tree is selected (a DPI stage's check).
  bool FirstSelected(const std::wstring& control) {
    int seen = 0;
    bool selected = false;
    Walk(Tree(), [&](const plat::AutomationNode& n) {
      if (n.name == control && seen++ == 0) selected = n.selected;
    });
    return selected;
  }

  // The text of the shown control of that name in one of the program's windows ("" when it cannot be read).
  static std::wstring ShownTextIn(HWND window, const std::wstring& control) {
    std::wstring text;
    plat::AutomationNode tree;
    if (!plat::AutomationTree(window, &tree, nullptr)) return text;
    Walk(tree, [&](const plat::AutomationNode& n) {
      if (n.name == control && n.visible) text = n.text;
    });
    return text;
  }

  // Whether a control of that name is shown in one of the program's windows.
  static bool ShownIn(HWND window, const std::wstring& control) {
    bool shown = false;
    plat::AutomationNode tree;
    if (!plat::AutomationTree(window, &tree, nullptr)) return false;
    Walk(tree, [&](const plat::AutomationNode& n) { shown = shown || (n.name == control && n.visible); });
    return shown;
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

  // On the main window, or on another window of the program (a dialog, a message box).
  bool Perform(const std::wstring& control, const std::string& action, const std::wstring& argument = L"",
               HWND window = nullptr) {
    std::string error;
    const bool done = plat::AutomationPerform(window != nullptr ? window : window_, control, action, argument, &error);
    EXPECT_TRUE(done) << error;
    return done;
  }

#ifdef DESKTOPCTL_EXECUTABLE
  // A desktopctl command, as the user gives it in another shell.
  void Desktopctl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {DESKTOPCTL_EXECUTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    Child command(argv, root_ + "desktopctl.out");
    EXPECT_TRUE(command.WaitExit(10000)) << ReadFile(root_ + "desktopctl.out.err");
    EXPECT_EQ(command.ExitCode(), 0) << ReadFile(root_ + "desktopctl.out.err");
  }
#endif

  // Byte `offset` of a model's settings area, from hidsim's dump (-1 when the dump does not show it).
  int ConfigByte(const std::string& id, size_t offset) { return AreaByte(id, "config", offset); }

  // Byte `offset` of one of a model's areas ("config", "keys", ...), from hidsim's dump.
  int AreaByte(const std::string& id, const std::string& area, size_t offset) {
    const std::string dump = Hidsim({"dump", id});
    size_t at = dump.find("area " + area);
    if (at == std::string::npos) return -1;
    char row[32];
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

  // How many connects the last program's device list entries ran: each logs its end, whether it read the
  // device or a silent device cut it short (its page then finishes it when the device answers).
  size_t ConnectsRun() {
    const std::string lines = ProgramErrors(programs_.empty() ? 0 : programs_.size() - 1);
    size_t n = 0;
    for (const char* text : {"device connect finished: ", "device connect cut short: "})
      for (size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1)) ++n;
    return n;
  }
  bool WaitForConnects(size_t connects, int timeoutMs = 15000) {
    return WaitReal([&] { return ConnectsRun() >= connects; }, timeoutMs);
  }

  // The list as expected, and a connect run for each entry shown, so that what a test does next meets the
  // device's page as the user meets it once its device is connected (not while its connect timer runs).
  bool WaitForList(const std::vector<std::string>& expected, int timeoutMs = 15000) {
    const size_t shown = static_cast<size_t>(
        std::count_if(expected.begin(), expected.end(), [](const std::string& e) { return !e.empty() && e[0] == '1'; }));
    return WaitReal([&] { return ListState() == expected && ConnectsRun() >= shown; }, timeoutMs);
  }

  std::string root_;
  static inline int runs_ = 0;
  std::unique_ptr<Child> simulator_;
  std::vector<std::unique_ptr<Child>> programs_;
  HWND window_ = nullptr;
};

}  // namespace
