// Flashlift as its own process against the simulator daemon in a third one, seen from this process as
// Periconf would see it: the broadcasts reach a window here, the dialog is driven through the desktop
// bus, DevCfg.ini lies beside the executable.
#include <gtest/gtest.h>
#include <commctrl.h>
#include <plat/automation.h>
#include <plat/desktop_bus.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../common/ChildProcess.h"
#include "StatusProbe.h"
#include "UpgradeFixture.h"

namespace {

using Texts = std::vector<std::string>;

// The desktop of this process and of the children it starts: one per process, since the window layer
// keeps the desktop it first used.
const std::string& ProcessDesktop() {
  static TempFolder folder;
  static const std::string root = [] {
    const std::string r = folder.Path();
    std::filesystem::create_directories(r + "/desktop");
    std::filesystem::create_directories(r + "/tmp");
    setenv("WIN32_DESKTOP_DIR", (r + "/desktop").c_str(), 1);
    setenv("XDG_DATA_HOME", (r + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (r + "/config").c_str(), 1);
    setenv("WIN32_TIMER_RESOLUTION_MS", "1", 1);
    return r;
  }();
  return root;
}

// A message of this process to a window of another one that the desktop refused.
bool PeerRefused(bool delivered) { return !delivered && GetLastError() == static_cast<DWORD>(ERROR_ACCESS_DENIED); }

// PostMessageW returns once the message is on its way: the post that waits for the tool's answer tells
// whether it was refused.
bool PostedAndSentRefused(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  SetLastError(0);
  const bool posted = PeerRefused(plat::PostMessageConfirmed(window, msg, wParam, lParam) != FALSE);
  SetLastError(0);
  const bool sent =
      PeerRefused(SendMessageTimeoutW(window, msg, wParam, lParam, SMTO_ABORTIFHUNG, 10000, nullptr) != FALSE);
  return posted && sent;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProcessDesktop();
    root_ = folder_.Path();
    ASSERT_FALSE(root_.empty());
    std::filesystem::create_directories(root_ + "/app");
    setenv("HIDSIM_SOCKET", (root_ + "/hidsim.sock").c_str(), 1);
    // The tool runs from a folder of its own, where its DevCfg.ini belongs.
    tool_ = root_ + "/app/flashlift";
    std::error_code error;
    std::filesystem::create_hard_link(FLASHLIFT_EXECUTABLE, tool_, error);
    if (error) std::filesystem::copy_file(FLASHLIFT_EXECUTABLE, tool_);
    probe_ = std::make_unique<StatusProbe>();
  }

  void TearDown() override {
    flashlift_.reset();
    simulator_.reset();
    probe_.reset();
  }

  // hidsim with the upgradable receiver plugged (as model 1), `options` being its plug options.
  void StartSimulator(std::vector<std::string> options = {}) {
    std::vector<std::string> argv = {HIDSIM_EXECUTABLE, "serve", "--socket", root_ + "/hidsim.sock",
                                     "--plug", "receiver2-upgradable"};
    argv.insert(argv.end(), options.begin(), options.end());
    simulator_ = std::make_unique<Child>(argv, root_ + "/sim.out");
    ASSERT_TRUE(WaitReal([&] { return ReadFile(root_ + "/sim.out").find("listening") != std::string::npos; }, 10000))
        << ReadFile(root_ + "/sim.out.err");
  }

  // What "hidsim state" tells of the receiver.
  std::string State() {
    Child state({HIDSIM_EXECUTABLE, "state", "1"}, root_ + "/state.out");
    EXPECT_TRUE(state.WaitExit(10000));
    return ReadFile(root_ + "/state.out") + ReadFile(root_ + "/state.out.err");
  }

  // What "hidsim state" tells of the receiver; then the simulator is stopped.
  std::string StopSimulator() {
    Child state({HIDSIM_EXECUTABLE, "state", "1"}, root_ + "/state.out");
    EXPECT_TRUE(state.WaitExit(10000));
    simulator_->Stop();
    simulator_.reset();
    return ReadFile(root_ + "/state.out") + ReadFile(root_ + "/state.out.err");
  }

  // The tool, or what execs it (argv).
  void StartTool(std::vector<std::string> argv = {}) {
    if (argv.empty()) argv = {tool_};
    flashlift_ = std::make_unique<Child>(argv, root_ + "/flashlift.out");
    ASSERT_TRUE(WaitReal(
        [&] {
          for (const auto& w : plat::ListDesktopWindows())
            if (static_cast<pid_t>(w.pid) == flashlift_->Pid() && w.title == L"Brelvo" && w.shown) dialog_ = w.hwnd;
          return dialog_ != nullptr;
        },
        10000));
  }

  // The dialog's (or another tool's dialog's) control tree.
  plat::AutomationNode Tree(HWND dialog = nullptr) {
    plat::AutomationNode tree;
    std::string error;
    EXPECT_TRUE(plat::AutomationTree(dialog ? dialog : dialog_, &tree, &error)) << error;
    return tree;
  }

  std::wstring Control(const std::wstring& name, bool value = false, HWND dialog = nullptr) {
    for (const auto& c : Tree(dialog).children)
      if (c.name == name) return value ? c.value : c.text;
    return L"?";
  }

  bool StartEnabled(HWND dialog = nullptr) {
    for (const auto& c : Tree(dialog).children)
      if (c.name == L"1000") return c.enabled;
    return false;
  }

  void Click(const std::wstring& control, HWND dialog = nullptr) {
    std::string error;
    ASSERT_TRUE(plat::AutomationPerform(dialog ? dialog : dialog_, control, "click", L"", &error)) << error;
  }

  // The shown dialog of a tool's process.
  static HWND DialogOf(const Child& tool) {
    HWND found = nullptr;
    WaitReal(
        [&] {
          for (const auto& w : plat::ListDesktopWindows())
            if (static_cast<pid_t>(w.pid) == tool.Pid() && w.title == L"Brelvo" && w.shown) found = w.hwnd;
          return found != nullptr;
        },
        10000);
    return found;
  }

  // The child windows of the tool's process, as another process finds them: by trying its handles.
  std::vector<plat::WindowRecord> ChildWindows() {
    std::vector<plat::WindowRecord> children;
    const auto pid = static_cast<uintptr_t>(flashlift_->Pid());
    for (uintptr_t seq = 1; seq < 256; ++seq)
      if (auto record = plat::DescribeWindow(reinterpret_cast<HWND>((pid << 24) | seq)))
        if (record->style & WS_CHILD) children.push_back(*record);
    return children;
  }

  // The log control's lines, time stamps removed.
  Texts LogLines(HWND dialog = nullptr) {
    Texts lines;
    const std::wstring text = Control(L"1006", false, dialog);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(L"\r\n", start);
      if (end == std::wstring::npos) end = text.size();
      std::wstring line = text.substr(start, end - start);
      const size_t stamp = line.find(L">> ");
      if (stamp != std::wstring::npos) line = line.substr(stamp + 3);
      lines.emplace_back(line.begin(), line.end());
      start = end + 2;
    }
    return lines;
  }

  bool LogEndsWith(const std::string& text, HWND dialog = nullptr) {
    const Texts lines = LogLines(dialog);
    return !lines.empty() && lines.back() == text;
  }

  // A hidsim command on the receiver (unplug, replug); it must succeed.
  void ReceiverCommand(const std::string& command) {
    Child child({HIDSIM_EXECUTABLE, command, "1"}, root_ + "/" + command + ".out");
    ASSERT_TRUE(child.WaitExit(10000));
    EXPECT_EQ(child.ExitCode(), 0);
  }

  // The log cleared and start pressed again: that run succeeds and says so to other programs.
  void PressAgainToSuccess() {
    Click(L"1001");
    Click(L"1000");
    ASSERT_TRUE(probe_->WaitFor(1, 60000));
    ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP upgrade Success!"); }, 10000));
  }

  // Ends the tool through its window, as a user would; the process must end with it.
  void CloseTool() {
    // The answer to the close may be lost when the process ends at once: its end is what counts.
    std::string error;
    plat::AutomationPerform(dialog_, L"", "close", L"", &error);
    EXPECT_TRUE(flashlift_->WaitExit(10000)) << error;
  }

  TempFolder folder_;
  std::string root_;
  std::string tool_;
  std::unique_ptr<StatusProbe> probe_;
  std::unique_ptr<Child> simulator_;
  std::unique_ptr<Child> flashlift_;
  HWND dialog_ = nullptr;
};

TEST_F(ProcessTest, UpgradeSeenByAWindowOfAnotherProcess) {
  StartSimulator({"--reply-delay", "1"});
  StartTool();
  Click(L"1000");
  ASSERT_TRUE(probe_->WaitFor(1, 60000));
  ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP upgrade Success!"); }, 10000));

  EXPECT_EQ(LogLines(), (Texts{"retrieve APP device with default parameters!", "find USB_PID2", "APP device connected",
                               "find USB_PID1", "IAP device connected", "succeeded in jumping to upgrade mode",
                               "IAP device upgrade starts...", "IAP upgrade Success!"}));
  EXPECT_EQ(Control(L"1002", true), L"100");
  // The button's two seconds of rest after a success are the dialog tests' (on the virtual clock): here a
  // busy machine may take longer than that to ask.
  EXPECT_TRUE(WaitReal([&] { return StartEnabled(); }, 10000));

  const auto messages = probe_->Messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages.back(), (std::pair<WPARAM, LPARAM>{1, 0}));
  LPARAM previous = -1;
  for (size_t i = 0; i + 1 < messages.size(); ++i) {
    EXPECT_EQ(messages[i].first, 4u);
    EXPECT_GE(messages[i].second, previous);
    EXPECT_LE(messages[i].second, 99);
    previous = messages[i].second;
  }

  CloseTool();
  // The tool's standard output has every line too.
  const std::string output = ReadFile(root_ + "/flashlift.out");
  EXPECT_NE(output.find(">> IAP device upgrade starts...\r\n\n"), std::string::npos);
  EXPECT_NE(output.find(">> IAP upgrade Success!\r\n\n"), std::string::npos);
  const std::string state = StopSimulator();
  EXPECT_NE(state.find("mode application"), std::string::npos) << state;
  EXPECT_NE(state.find("firmware 0x0201"), std::string::npos) << state;
  EXPECT_NE(state.find("packets 1071"), std::string::npos) << state;
}

TEST_F(ProcessTest, ReceiverAlreadyInItsBootLoader) {
  StartSimulator({"--boot-loader"});
  StartTool();
  Click(L"1000");
  ASSERT_TRUE(probe_->WaitFor(1, 60000));
  ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP upgrade Success!"); }, 10000));
  EXPECT_EQ(LogLines(), (Texts{"retrieve APP device with default parameters!", "find USB_PID2", "HID device not recognized",
                               "find USB_PID1", "IAP device connected", "IAP device upgrade starts...",
                               "IAP upgrade Success!"}));
  CloseTool();
  EXPECT_NE(StopSimulator().find("firmware 0x0201"), std::string::npos);
}

// A receiver left in its boot loader beside one in its application mode, plugged in either order: the
// one in its boot loader is upgraded, the other is not switched.
TEST_F(ProcessTest, AReceiverInItsBootLoaderIsUpgradedAndNoOtherIsSwitched) {
  for (const bool bootLoaderFirst : {false, true}) {
    SCOPED_TRACE(bootLoaderFirst);
    probe_->Clear();
    if (bootLoaderFirst)
      StartSimulator({"--boot-loader", "--plug", "receiver2-upgradable"});
    else
      StartSimulator({"--plug", "receiver2-upgradable", "--boot-loader"});
    StartTool();
    Click(L"1000");
    ASSERT_TRUE(probe_->WaitFor(1, 60000));
    ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP upgrade Success!"); }, 10000));
    EXPECT_EQ(LogLines(), (Texts{"retrieve APP device with default parameters!", "find USB_PID2", "APP device connected",
                                 "a receiver is in its boot loader already: it is upgraded, and no other receiver is "
                                 "switched",
                                 "find USB_PID1", "IAP device connected", "IAP device upgrade starts...",
                                 "IAP upgrade Success!"}));
    CloseTool();
    dialog_ = nullptr;
    Child other({HIDSIM_EXECUTABLE, "state", bootLoaderFirst ? "2" : "1"}, root_ + "/other.out");
    ASSERT_TRUE(other.WaitExit(10000));
    const std::string inApplication = ReadFile(root_ + "/other.out");
    EXPECT_NE(inApplication.find("mode application\nfirmware 0x0100\npackets 0\nmode-switches 0\n"), std::string::npos)
        << inApplication;
    Child upgraded({HIDSIM_EXECUTABLE, "state", bootLoaderFirst ? "1" : "2"}, root_ + "/upgraded.out");
    ASSERT_TRUE(upgraded.WaitExit(10000));
    const std::string state = ReadFile(root_ + "/upgraded.out");
    EXPECT_NE(state.find("mode application\nfirmware 0x0201\npackets 1071\n"), std::string::npos) << state;
    simulator_->Stop();
    simulator_.reset();
  }
}

TEST_F(ProcessTest, TransferFailureIsOnlyLoggedAndEnablesTheButton) {
  StartSimulator({"--fault", "status:0x80:10"});
  StartTool();
  Click(L"1000");
  ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP upgrade fail![Err#15]"); }, 30000));
  EXPECT_TRUE(WaitReal([&] { return StartEnabled(); }, 10000));  // enabled right after the log line
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (const auto& m : probe_->Messages()) EXPECT_EQ(m.first, 4u);
  CloseTool();
  EXPECT_NE(StopSimulator().find("mode boot-loader"), std::string::npos);
}

// The receiver leaves the bus during a pass (pulled, or gone at a packet, or gone at the closing command
// after a refused packet): the pass's own error is told, after a line that says it left and what to do;
// nothing is broadcast but the progress. Plugged in again, it is in its boot loader, and start upgrades it.
TEST_F(ProcessTest, AReceiverThatLeavesDuringAPassIsToldWithThePasssError) {
  const std::string left =
      "the receiver left the bus during the upgrade, which did not finish: plug it in again, then press \"start "
      "upgrade\"";
  struct Case {
    const char* what;
    std::vector<std::string> options;
    bool unplug;  // pulled by hidsim once the first pass is under way
  };
  const Case cases[] = {
      // Each status takes 10 ms: the first pass lasts seconds, and the unplug comes in the middle of it.
      {"unplugged", {"--boot-loader", "--reply-delay", "10"}, true},
      {"gone at a packet", {"--fault", "vanish:0x80:100"}, false},
      {"refused, then gone at the closing command", {"--fault", "status:0x80:10", "--fault", "vanish:0x83"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    probe_->Clear();
    StartSimulator(c.options);
    StartTool();
    Click(L"1000");
    if (c.unplug) {
      ASSERT_TRUE(WaitReal([&] { return std::stoi(Control(L"1002", true)) >= 12; }, 30000));
      ReceiverCommand("unplug");
    }
    ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP upgrade fail![Err#15]"); }, 30000)) << LogLines().back();
    const Texts failed = LogLines();
    EXPECT_EQ(failed.at(failed.size() - 2), left);
    EXPECT_TRUE(WaitReal([&] { return StartEnabled(); }, 10000));  // enabled right after the log line
    for (const auto& m : probe_->Messages()) EXPECT_EQ(m.first, 4u);

    // As the line says: plugged in again, it is still in its boot loader, and start upgrades it.
    ReceiverCommand("replug");
    PressAgainToSuccess();
    CloseTool();
    dialog_ = nullptr;
    EXPECT_NE(StopSimulator().find("mode application\nfirmware 0x0201\n"), std::string::npos);
  }
}

// A boot loader that comes later than the search after the switch: the run fails before the transfer
// (broadcast 3), says that the receiver was switched and to press start again; that press, made at
// once, waits for the boot loader and upgrades the receiver (broadcast 1).
TEST_F(ProcessTest, ALateBootLoaderIsToldAndTheNextPressUpgradesIt) {
  for (const char* delay : {"9000", "7000"}) {
    SCOPED_TRACE(delay);
    probe_->Clear();
    StartSimulator({"--switch-delay", delay});
    StartTool();
    Click(L"1000");
    ASSERT_TRUE(probe_->WaitFor(3, 30000));
    ASSERT_TRUE(WaitReal([&] { return LogEndsWith("upgrade fail!"); }, 10000));
    const Texts failed = LogLines();
    EXPECT_EQ(Texts(failed.end() - 3, failed.end()),
              (Texts{"no upgrade device was detected!",
                     "the receiver was switched into its boot loader, which did not come on the bus within 5 s: press "
                     "\"start upgrade\" again to upgrade it",
                     "upgrade fail!"}));
    EXPECT_EQ(std::count(failed.begin(), failed.end(), "succeeded in jumping to upgrade mode"), 0);
    ASSERT_TRUE(WaitReal([&] { return StartEnabled(); }, 10000));

    PressAgainToSuccess();
    const Texts upgraded = LogLines();
    EXPECT_EQ(upgraded.at(1),
              "the receiver switched at the last press is looked for in its boot loader, and no other receiver is "
              "switched");
    EXPECT_EQ(Texts(upgraded.end() - 4, upgraded.end()),
              (Texts{"IAP device connected", "succeeded in jumping to upgrade mode", "IAP device upgrade starts...",
                     "IAP upgrade Success!"}));
    CloseTool();
    dialog_ = nullptr;
    EXPECT_NE(StopSimulator().find("mode application\nfirmware 0x0201\npackets 1071\nmode-switches 1\n"),
              std::string::npos);
  }
}

// The receiver does not come back in its application mode after the final command: Err#18, and the line
// before it says what became of the receiver and what the user does; done, the next start upgrades it.
TEST_F(ProcessTest, NoReturnAfterTheFinalCommandSaysWhatToDo) {
  struct Case {
    const char* fault;
    const char* reason;
    bool replug;  // what the user does before the next start, as the line asks
  };
  const Case cases[] = {
      {"vanish:0x84",
       "the receiver left the bus before the upgrade was confirmed: plug it in again, then press \"start upgrade\"",
       true},
      {"reset:0x84",
       "the receiver came back in its boot loader, without the new firmware: press \"start upgrade\" to run the "
       "upgrade again",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    probe_->Clear();
    StartSimulator({"--fault", c.fault});
    StartTool();
    Click(L"1000");
    ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP upgrade fail![Err#18]"); }, 60000)) << LogLines().back();
    const Texts failed = LogLines();
    EXPECT_EQ(failed.at(failed.size() - 2), c.reason);
    EXPECT_TRUE(WaitReal([&] { return StartEnabled(); }, 10000));
    for (const auto& m : probe_->Messages()) EXPECT_EQ(m.first, 4u);

    if (c.replug) ReceiverCommand("replug");
    PressAgainToSuccess();
    EXPECT_EQ(LogLines().at(1), "find USB_PID2");
    EXPECT_EQ(LogLines().at(2), "HID device not recognized");  // found in its boot loader at once
    CloseTool();
    dialog_ = nullptr;
    EXPECT_NE(StopSimulator().find("mode application\nfirmware 0x0201\n"), std::string::npos);
  }
}

// Another process as the dialog's user: its command for the start button and its end of the run are
// refused, idle, during a run and after it, its close during the run ends nothing, and the receiver is
// written once, by the user's press.
TEST_F(ProcessTest, APeerNeitherStartsNorEndsARunNorClosesTheToolDuringIt) {
  constexpr UINT kRunEnded = WM_APP + 1;
  constexpr WPARAM kAboutItem = 0x0010;
  const auto peerStartsOrEnds = [&] {
    return PostedAndSentRefused(dialog_, WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), 0) &&
           PostedAndSentRefused(dialog_, WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), 1) &&
           PostedAndSentRefused(dialog_, kRunEnded, 1, 0) && PostedAndSentRefused(dialog_, kRunEnded, 0, 0) &&
           // The About item of the system menu is the user's click too.
           PostedAndSentRefused(dialog_, WM_SYSCOMMAND, kAboutItem, 0);
  };
  // Each status takes 5 ms: the run lasts seconds.
  StartSimulator({"--reply-delay", "5"});
  StartTool();

  // Idle: nothing starts.
  EXPECT_TRUE(peerStartsOrEnds());
  EXPECT_TRUE(StartEnabled());  // a round trip through the dialog's thread
  EXPECT_EQ(Control(L"1006"), L"");
  EXPECT_NE(State().find("mode application\nfirmware 0x0100\npackets 0\nmode-switches 0\n"), std::string::npos);

  // During the run, the button disabled: no second run, no end, and a close of the peer's or the user's
  // leaves the tool running.
  Click(L"1000");
  ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP device upgrade starts..."); }, 30000));
  EXPECT_TRUE(peerStartsOrEnds());
  EXPECT_FALSE(StartEnabled());
  EXPECT_TRUE(PostMessageW(dialog_, WM_CLOSE, 0, 0));
  std::string error;
  EXPECT_TRUE(plat::AutomationPerform(dialog_, L"", "close", L"", &error)) << error;
  ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP upgrade Success!"); }, 60000)) << LogLines().back();
  EXPECT_TRUE(flashlift_->Running());
  const Texts lines = LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "IAP device upgrade starts..."), 1);
  // Through the button's rest after the success, and idle again after it: still nothing from the peer.
  EXPECT_TRUE(peerStartsOrEnds());
  const std::string upgraded = "mode application\nfirmware 0x0201\npackets 1071\nmode-switches 1\n";
  EXPECT_NE(State().find(upgraded), std::string::npos);
  ASSERT_TRUE(WaitReal([&] { return StartEnabled(); }, 10000));
  EXPECT_TRUE(peerStartsOrEnds());
  EXPECT_TRUE(StartEnabled());
  EXPECT_EQ(LogLines(), lines);
  EXPECT_NE(State().find(upgraded), std::string::npos);
  CloseTool();
}

// Another process at every control of the dialog, idle and during a run: a close, a destruction, the
// system's close and maximise, a size, a progress bar's position and a text are refused for each of
// them (so is a close asked through the desktop's automation), and every control stays where and as it
// was; the dialog itself takes no destruction and no text either. The run goes on to its end, and
// another one runs after it.
TEST_F(ProcessTest, APeerNeitherDestroysNorSizesNorSetsAControlOfTheDialog) {
  struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  };
  const Message messages[] = {{WM_CLOSE, 0, 0},         {WM_DESTROY, 0, 0},
                              {WM_SYSCOMMAND, SC_CLOSE, 0}, {WM_SYSCOMMAND, SC_MAXIMIZE, 0},
                              {WM_SIZE, 0, MAKELPARAM(2000, 2000)}, {PBM_SETPOS, 77, 0},
                              {WM_SETTEXT, 0, 0}};
  StartSimulator({"--reply-delay", "5"});
  StartTool();
  const std::vector<plat::WindowRecord> children = ChildWindows();
  ASSERT_EQ(children.size(), 6u);  // group box, label, progress bar, log, start and clear
  const auto peerActs = [&] {
    for (const auto& child : children) {
      for (const Message& m : messages)
        EXPECT_TRUE(PostedAndSentRefused(child.hwnd, m.msg, m.wParam, m.lParam))
            << "control " << reinterpret_cast<uintptr_t>(child.hwnd) << " message " << m.msg << " " << m.wParam;
      std::string error;
      EXPECT_FALSE(plat::AutomationPerform(child.hwnd, L"", "close", L"", &error));
      EXPECT_FALSE(plat::AutomationPerform(child.hwnd, L"", "syscommand", L"maximize", &error));
    }
    EXPECT_TRUE(PostedAndSentRefused(dialog_, WM_DESTROY, 0, 0));
    EXPECT_TRUE(PostedAndSentRefused(dialog_, WM_SETTEXT, 0, 0));
  };
  const auto intact = [&] {
    for (const auto& child : children) {
      const auto now = plat::DescribeWindow(child.hwnd);
      ASSERT_TRUE(now) << "control " << reinterpret_cast<uintptr_t>(child.hwnd) << " destroyed";
      EXPECT_EQ(now->style & ~WS_DISABLED, child.style & ~WS_DISABLED);
      EXPECT_EQ(now->rect.left, child.rect.left);
      EXPECT_EQ(now->rect.top, child.rect.top);
      EXPECT_EQ(now->rect.right, child.rect.right);
      EXPECT_EQ(now->rect.bottom, child.rect.bottom);
    }
  };

  peerActs();
  intact();
  EXPECT_TRUE(StartEnabled());
  EXPECT_EQ(Control(L"1002", true), L"0");
  EXPECT_EQ(Control(L"1006"), L"");
  EXPECT_EQ(Control(L"1000"), L"start upgrade");

  Click(L"1000");
  ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP device upgrade starts..."); }, 30000));
  peerActs();
  intact();
  EXPECT_FALSE(StartEnabled());
  ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP upgrade Success!"); }, 60000)) << LogLines().back();
  EXPECT_EQ(Control(L"1002", true), L"100");
  ASSERT_TRUE(WaitReal([&] { return StartEnabled(); }, 10000));
  intact();

  // The next run: the start button and the log are still there to take it.
  Click(L"1001");
  Click(L"1000");
  ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP upgrade Success!"); }, 60000)) << LogLines().back();
  CloseTool();
  EXPECT_NE(StopSimulator().find("mode-switches 2\n"), std::string::npos);
}

// Two tools: while the first one runs, the second one's start is refused and says so, wherever the
// first run is (just pressed, mid-transfer); the receiver is written by the first alone, and once that
// run is over the second one runs.
TEST_F(ProcessTest, ASecondToolRefusesARunWhileTheFirstHoldsTheUpgrade) {
  const std::string refused =
      "another Flashlift is upgrading the receiver: press \"start upgrade\" once it has finished";
  StartSimulator({"--reply-delay", "5"});
  StartTool();
  Child second({tool_}, root_ + "/second.out");
  const HWND other = DialogOf(second);
  ASSERT_NE(other, nullptr);

  Click(L"1000");
  // Pressed: the first holds the upgrade from the handling of the press on.
  ASSERT_TRUE(WaitReal([&] { return !StartEnabled(); }, 10000));
  Click(L"1000", other);
  ASSERT_TRUE(WaitReal([&] { return LogEndsWith(refused, other); }, 10000)) << LogLines(other).back();
  EXPECT_TRUE(StartEnabled(other));
  ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP device upgrade starts..."); }, 30000));
  Click(L"1000", other);
  ASSERT_TRUE(WaitReal([&] { return LogLines(other).size() == 2; }, 10000));
  EXPECT_EQ(LogLines(other), (Texts{refused, refused}));
  EXPECT_TRUE(StartEnabled(other));

  ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP upgrade Success!"); }, 60000)) << LogLines().back();
  EXPECT_NE(State().find("mode application\nfirmware 0x0201\npackets 1071\nmode-switches 1\n"), std::string::npos);
  // No failure was told to other programs: the first tool's run went on.
  for (const auto& m : probe_->Messages()) EXPECT_NE(m.first, 3u);

  // Over: the second one's press runs.
  Click(L"1000", other);
  ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP upgrade Success!", other); }, 60000)) << LogLines(other).back();
  EXPECT_NE(State().find("mode-switches 2\n"), std::string::npos);
  std::string error;
  plat::AutomationPerform(other, L"", "close", L"", &error);
  EXPECT_TRUE(second.WaitExit(10000)) << error;
  CloseTool();
}

// A termination signal (the session ending): idle, the tool ends at once by its orderly way out; during a
// run it says so, the run goes on to its end (logged, and broadcast on a success), and the tool ends then.
TEST_F(ProcessTest, ATerminationSignalDuringARunEndsTheToolOnceTheRunIsOver) {
  const std::string held = "the session is ending: Flashlift ends once this upgrade run is over";
  struct Case {
    const char* what;
    std::vector<std::string> options;  // empty: no run
    const char* result;
    const char* state;  // what hidsim tells of the receiver after it
  };
  const Case cases[] = {
      {"idle", {}, nullptr, "mode application\nfirmware 0x0100\npackets 0\n"},
      // Each status takes 5 ms: the run lasts seconds.
      {"upgraded", {"--reply-delay", "5"}, "IAP upgrade Success!", "mode application\nfirmware 0x0201\npackets 1071\n"},
      {"refused", {"--reply-delay", "5", "--fault", "status:0x80:300"}, "IAP upgrade fail![Err#15]",
       "mode boot-loader\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    probe_->Clear();
    StartSimulator(c.options);
    StartTool();
    if (c.result != nullptr) {
      Click(L"1000");
      ASSERT_TRUE(WaitReal([&] { return std::stoi(Control(L"1002", true)) >= 15; }, 30000));
    }
    ASSERT_EQ(kill(flashlift_->Pid(), SIGTERM), 0);
    if (c.result != nullptr) {
      ASSERT_TRUE(WaitReal([&] { return LogEndsWith(held) || !flashlift_->Running(); }, 10000));
      EXPECT_TRUE(flashlift_->Running());
    }
    ASSERT_TRUE(flashlift_->WaitExit(60000));
    EXPECT_EQ(flashlift_->Signal(), 0);
    EXPECT_EQ(flashlift_->ExitCode(), 0);
    const std::string output = ReadFile(root_ + "/flashlift.out");
    if (c.result != nullptr) {
      EXPECT_NE(output.find(">> " + held + "\r\n"), std::string::npos) << output;
      EXPECT_NE(output.find(std::string(">> ") + c.result + "\r\n"), std::string::npos) << output;
    }
    if (c.result != nullptr && std::string(c.result) == "IAP upgrade Success!") {
      EXPECT_TRUE(probe_->WaitFor(1, 10000));
    } else {
      for (const auto& m : probe_->Messages()) EXPECT_EQ(m.first, 4u);
    }
    // The tool's bus socket went with its orderly end.
    EXPECT_FALSE(std::filesystem::exists(ProcessDesktop() + "/desktop/bus-" + std::to_string(flashlift_->Pid()) +
                                         ".sock"));
    dialog_ = nullptr;
    EXPECT_NE(StopSimulator().find(c.state), std::string::npos);
  }
}

// The tool short of file descriptors (11 to 16 in all) beside bus sockets that take connections and never
// answer: every status broadcast it makes reaches every watching window of other processes, in order.
class DescriptorLimitTest : public ProcessTest, public ::testing::WithParamInterface<int> {};

TEST_P(DescriptorLimitTest, EveryBroadcastReachesEveryWatcher) {
  constexpr int kWatchers = 8;
  StartSimulator({"--reply-delay", "2"});
  Child silent({BUS_PEERS_EXECUTABLE, "silent", "20"}, root_ + "/silent.out");
  ASSERT_TRUE(WaitReal([&] { return ReadFile(root_ + "/silent.out").find("listening") != std::string::npos; }, 10000));
  std::vector<std::unique_ptr<Child>> watchers;
  for (int i = 0; i < kWatchers; ++i)
    watchers.push_back(std::make_unique<Child>(
        std::vector<std::string>{BUS_PEERS_EXECUTABLE, "watch", "{1234567890}"},
        root_ + "/watch" + std::to_string(i) + ".out"));
  for (const auto& watcher : watchers)
    ASSERT_TRUE(WaitReal(
        [&] {
          return std::filesystem::exists(ProcessDesktop() + "/desktop/bus-" + std::to_string(watcher->Pid()) +
                                         ".sock");
        },
        10000));
  // Only its own descriptors count against the limit: what this process inherited is closed first. What the
  // tool broadcasts goes to its debugger output (its standard error) too, set in its own environment: this
  // process's threads read theirs meanwhile.
  StartTool({"/bin/bash", "-c",
             "for fd in /proc/$$/fd/*; do fd=${fd##*/}; [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\"; done; ulimit -n " +
                 std::to_string(GetParam()) + " && WIN32_DEBUG_OUTPUT=stderr exec \"$0\"",
             tool_});
  ASSERT_NE(dialog_, nullptr);
  Click(L"1000");
  ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP upgrade Success!"); }, 90000)) << LogLines().back();

  using Messages = std::vector<std::pair<WPARAM, LPARAM>>;
  const auto parse = [](const std::string& text, const std::string& prefix) {
    Messages messages;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(prefix, 0) != 0) continue;
      std::istringstream fields(line.substr(prefix.size()));
      unsigned long long status = 0;
      long long value = 0;
      if (fields >> status >> value) messages.emplace_back(static_cast<WPARAM>(status), static_cast<LPARAM>(value));
    }
    return messages;
  };
  const Messages told = parse(ReadFile(root_ + "/flashlift.out.err"), "status broadcast ");
  ASSERT_GE(told.size(), 2u);
  ASSERT_EQ(told.back(), (std::pair<WPARAM, LPARAM>{1, 0}));
  ASSERT_TRUE(probe_->WaitFor(1, 90000));
  EXPECT_EQ(probe_->Messages(), told);
  for (int i = 0; i < kWatchers; ++i) {
    SCOPED_TRACE("watcher " + std::to_string(i));
    const std::string out = root_ + "/watch" + std::to_string(i) + ".out";
    ASSERT_TRUE(WaitReal([&] { return parse(ReadFile(out), "").size() >= told.size(); }, 90000));
    EXPECT_EQ(parse(ReadFile(out), ""), told);
  }
  CloseTool();
  EXPECT_NE(StopSimulator().find("mode application\nfirmware 0x0201\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, DescriptorLimitTest, ::testing::Range(11, 17),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

TEST_F(ProcessTest, DevCfgBesideTheTool) {
  // A fragment in the wrong case names no device: the run fails before the transfer.
  std::ofstream(root_ + "/app/DevCfg.ini", std::ios::binary) << "320F 2260 MI_02";
  StartSimulator();
  StartTool();
  Click(L"1000");
  ASSERT_TRUE(probe_->WaitFor(3, 30000));
  ASSERT_TRUE(WaitReal([&] { return LogEndsWith("upgrade fail!"); }, 10000));
  EXPECT_EQ(LogLines().at(0), "retrieve APP device with the specified parameters!");
  EXPECT_EQ(LogLines().at(1), "find uAPP_PID");
  EXPECT_TRUE(WaitReal([&] { return StartEnabled(); }, 10000));  // enabled right after the log line

  // Written by an editor, with a line end: trimmed, and the receiver is found.
  std::ofstream(root_ + "/app/DevCfg.ini", std::ios::binary | std::ios::trunc) << "320F 2260 mi_02\r\n";
  Click(L"1001");
  probe_->Clear();
  Click(L"1000");
  ASSERT_TRUE(probe_->WaitFor(1, 60000));
  ASSERT_TRUE(WaitReal([&] { return LogEndsWith("IAP upgrade Success!"); }, 10000));
  EXPECT_EQ(LogLines().at(0), "retrieve APP device with the specified parameters!");
  EXPECT_EQ(LogLines().at(1), "find uAPP_PID");
  EXPECT_EQ(LogLines().at(2), "APP device connected");
  CloseTool();
}

TEST_F(ProcessTest, NoReceiverFailsBeforeTheTransfer) {
  StartTool();
  Click(L"1000");
  ASSERT_TRUE(probe_->WaitFor(3, 30000));
  ASSERT_TRUE(WaitReal([&] { return LogEndsWith("upgrade fail!"); }, 10000));
  EXPECT_EQ(probe_->Messages(), (std::vector<std::pair<WPARAM, LPARAM>>{{3, 0}}));
  EXPECT_TRUE(WaitReal([&] { return StartEnabled(); }, 10000));  // enabled right after the log line
  CloseTool();
}

}  // namespace
