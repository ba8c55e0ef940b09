// Periconf as its own process, the simulator daemon in another, this test as the user: devices plugged
// and unplugged with hidsim, the window read and driven through the desktop bus.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>
#include <tuple>

#include "PericonfProcessFixture.h"

namespace {

using State = std::vector<std::string>;

// Whether a model's dump shows a link question (0xAA) sent to the receiver.
bool AsksTheReceiver(const std::string& dumped) {
  std::istringstream dump(dumped);
  for (std::string line; std::getline(dump, line);) {
    std::istringstream fields(line);
    std::string collection, kind, id, sum1, sum2, command;
    if (fields >> collection >> kind >> id >> sum1 >> sum2 >> command && kind == "out" && command == "aa") return true;
  }
  return false;
}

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

TEST_F(PericonfProcessTest, ARefusedOpenHidesTheEntryAndFreesTheRowForTheOtherLinkAndTheNextPass) {
  StartSimulator({"wired"});
  // The trial open of discovery passes; every open of the page after it is refused.
  ASSERT_EQ(Hidsim({"fault", "1", "open", "skip=1", "count=-1"}), "");
  StartPericonf();
  ASSERT_TRUE(WaitReal([&] { return ProgramErrors().find("the device did not open") != std::string::npos; }, 15000))
      << ProgramErrors();
  EXPECT_EQ(ListState(), (State{"00", "00", "00"}));
  EXPECT_EQ(Hidsim({"capture", "1"}).find("col04 out"), std::string::npos);

  // The cable's row is free, not held for a device that did not open: the receiver of the same mouse
  // connects the page and shows it.
  ASSERT_EQ(Hidsim({"plug", "receiver", "--share", "1"}), "2\n");
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();
  EXPECT_NE(Hidsim({"capture", "2"}).find("col04 out"), std::string::npos);

  // The cable opens again: the next pass takes its row and the channel follows the cable.
  Hidsim({"fault", "1", "clear"});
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

// A receiver mouse that stops answering while the user works on its page, the wired mouse in the list too:
// past the user's own change the window answers all the while (each look within the automation's own
// bound, shorter than a silent exchange's two reads), tells once that the mouse does not answer, and keeps the user's page on screen and
// current (a silence says nothing of the link); once the mouse answers, it takes the change made.
TEST_F(PericonfProcessTest, ASilentReceiverMouseKeepsTheUsersPageAndTheWindowAnswering) {
  StartSimulator({"wired", "receiver2"});
  Child& program = StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "10", "00"})) << ProgramErrors();
  ASSERT_TRUE(Perform(L"device_select_next", "click"));
  ASSERT_TRUE(WaitReal([&] { return ListState() == State{"10", "11", "00"}; }, 10000));
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"4"));
  auto count = [&](const std::string& line) { return ProgramErrorCount(line); };
  auto questions = [&] {  // the link questions the receiver got since the capture was cleared
    const std::string capture = Hidsim({"capture", "2"});
    size_t n = 0;
    for (size_t at = capture.find("out 04 aa"); at != std::string::npos; at = capture.find("out 04 aa", at + 1)) ++n;
    return n;
  };
  ASSERT_EQ(Hidsim({"fault", "2", "no-reply", "count=-1"}), "");
  Hidsim({"capture", "2", "clear"});
  std::thread pick([&] { Perform(L"polling_rate_option_2", "click"); });
  // The user's own change holds the window for its first exchange, which finds the silence.
  HWND box = nullptr;
  ASSERT_TRUE(WaitReal([&] { return (box = ShownWindow(program.Pid(), L"MsgWnd")) != nullptr; }, 30000))
      << ProgramErrors();
  EXPECT_EQ(count("the device does not answer"), 1u);
  Perform(L"confirm_btn", "click", L"", box);
  pick.join();
  // The probe asks twice, with its pause growing from 2 s: the link watch (every 3 s) has looked meanwhile.
  ASSERT_TRUE(WaitReal([&] {
    plat::AutomationNode tree;
    std::string error;
    EXPECT_TRUE(plat::AutomationTree(window_, &tree, &error)) << error;
    return questions() >= 2;
  }, 30000)) << ProgramErrors();
  EXPECT_EQ(ListState(), (State{"10", "11", "00"}));
  EXPECT_TRUE(SelectedShown(L"polling_rate_option_2"));
  EXPECT_FALSE(Visible(L"No_device_Link"));

  Hidsim({"fault", "2", "clear"});
  ASSERT_TRUE(WaitReal([&] { return count("the device answers again") == 1; }, 30000)) << ProgramErrors();
  EXPECT_TRUE(WaitReal([&] { return ConfigByte("2", 11) == 2; }, 10000)) << ProgramErrors();
  EXPECT_EQ(ListState(), (State{"10", "11", "00"})) << ProgramErrors();
  EXPECT_EQ(count("the device does not answer"), 1u);

  // Silent again, its next poll waiting: the end request ends the program all the same.
  ASSERT_EQ(Hidsim({"fault", "2", "no-reply", "count=-1"}), "");
  ASSERT_TRUE(WaitReal([&] { return count("the device does not answer") == 2; }, 20000)) << ProgramErrors();
  PostMessageW(window_, RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}"), 4, 0);
  ASSERT_TRUE(program.WaitExit(20000)) << ProgramErrors();
  EXPECT_EQ(program.ExitCode(), 0);
  EXPECT_EQ(ProgramErrors().find("did not end"), std::string::npos);
}

// A mouse that leaves the list (the receiver's link down, the cable pulled, the receiver plugged again with
// its mouse silent): the page under the "no device" text is out of the user's reach, so a pick there changes neither
// the files nor the mouse; back, the page shows what the mouse holds and the first pick reaches it.
struct AwayKind {
  const char* name;
  const char* model;
  std::vector<std::vector<std::string>> away;
  std::vector<std::string> back;
  size_t connects;  // the connects its return runs
};

class DeviceAwayProcessTest : public PericonfProcessTest, public ::testing::WithParamInterface<AwayKind> {};

TEST_P(DeviceAwayProcessTest, ThePageUnderTheNoDeviceTextTakesNoPickAndTheMouseBackTakesTheFirst) {
  const AwayKind& kind = GetParam();
  const std::string folder = ProcessRoot() + "data/KORVA-R512Zedar/mouse/";
  std::filesystem::remove_all(folder);
  StartSimulator({kind.model});
  StartPericonf();
  const State shown = std::string(kind.model) == "wired" ? State{"11", "00", "00"} : State{"00", "11", "00"};
  ASSERT_TRUE(WaitForList(shown)) << ProgramErrors();
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"4"));
  ASSERT_TRUE(WaitReal([&] { return SelectedShown(L"polling_rate_option_3"); }, 10000)) << ProgramErrors();
  auto files = [&] {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      all += entry.path().filename().string() + "\n" + ReadFile(entry.path().string()) + "\n";
    return all;
  };
  const std::string before = files();

  for (const auto& command : kind.away) Hidsim(command);
  ASSERT_TRUE(WaitReal([&] { return ListState() == State{"00", "00", "00"} && Visible(L"No_device_Link"); }, 30000))
      << ProgramErrors();
  // The settings tab and the tabs above the page, and the pick (on the page shown, which may be another
  // model's page showing another tab).
  const std::tuple<const wchar_t*, const char*, const wchar_t*> reaches[] = {
      {L"device_function_switch", "select", L"4"}, {L"key_Op_tab", "click", L""}};
  for (const auto& [control, action, argument] : reaches) {
    std::string error;
    EXPECT_FALSE(plat::AutomationPerform(window_, control, action, argument, &error));
    EXPECT_NE(error.find("is disabled"), std::string::npos) << error;
  }
  EXPECT_FALSE(plat::AutomationPerform(window_, L"polling_rate_option_1", "click", L"", nullptr));
  EXPECT_EQ(files(), before);
  EXPECT_EQ(ConfigByte("1", 11), 3);

  const size_t connects = ConnectsRun();
  Hidsim(kind.back);
  ASSERT_TRUE(WaitReal([&] { return ListState() == shown && ConnectsRun() >= connects + kind.connects; }, 30000)) << ProgramErrors();
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"4"));
  EXPECT_TRUE(SelectedShown(L"polling_rate_option_3"));
  ASSERT_TRUE(Perform(L"polling_rate_option_1", "click"));
  EXPECT_TRUE(WaitReal([&] { return ConfigByte("1", 11) == 1; }, 10000)) << ProgramErrors();
  EXPECT_EQ(ProgramErrorCount("took no setting"), 0u);
  EXPECT_EQ(ProgramErrorCount("no profile file is set yet"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DeviceAwayProcessTest,
    ::testing::Values(AwayKind{"LinkDown", "receiver2", {{"link", "1", "down"}}, {"link", "1", "up"}, 0},
                      AwayKind{"Unplugged", "wired", {{"unplug", "1"}}, {"replug", "1"}, 1},
                      AwayKind{"SilentAtConnect", "receiver2",
                               {{"fault", "1", "no-reply", "count=-1"}, {"unplug", "1"}, {"replug", "1"}},
                               {"fault", "1", "clear"}, 1}),
    [](const ::testing::TestParamInfo<AwayKind>& info) { return std::string(info.param.name); });

// A mouse pulled and put back at once, as "hidsim unplug 1; hidsim replug 1" do, again and again: each time
// a detach of both its interfaces, a new connect, and the next pick on its page reaches it.
class ReplugProcessTest : public PericonfProcessTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ReplugProcessTest, AMousePulledAndPutBackAtOnceIsFoundAgainEveryTime) {
  const std::string model = GetParam();
  StartSimulator({model});
  StartPericonf();
  const State shown = model == "wired" ? State{"11", "00", "00"} : State{"00", "11", "00"};
  ASSERT_TRUE(WaitForList(shown)) << ProgramErrors();
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"4"));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const size_t connects = ConnectsRun();
    const size_t detaches = ProgramErrorCount("删除一个鼠标设备");
    Hidsim({"unplug", "1"});
    Hidsim({"replug", "1"});
    ASSERT_TRUE(WaitReal([&] { return ListState() == shown && ConnectsRun() > connects; }, 30000)) << ProgramErrors();
    EXPECT_EQ(ProgramErrorCount("删除一个鼠标设备"), detaches + 2);
    const int rate = round % 2 + 1;
    ASSERT_TRUE(Perform(L"polling_rate_option_" + std::to_wstring(rate), "click"));
    ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 11) == rate; }, 10000)) << ProgramErrors();
  }
}

INSTANTIATE_TEST_SUITE_P(Models, ReplugProcessTest, ::testing::Values("wired", "receiver2"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A keyboard on its cable has no poll: after a change finds it silent, the page's probe finds it again
// once it answers, with one line each way, and the next change reaches it.
TEST_F(PericonfProcessTest, ASilentCableKeyboardIsFoundAgainAndWrittenOnceItAnswers) {
  Child& program = StartOnTheCableKeyboardsSettings();
  if (HasFailure()) return;
  auto count = [&](const std::string& line) { return ProgramErrorCount(line); };

  ASSERT_EQ(Hidsim({"fault", "1", "no-reply", "count=-1"}), "");
  ASSERT_TRUE(Perform(L"polling_rate_option_1", "click"));
  ASSERT_TRUE(WaitReal([&] { return count("the device does not answer") == 1; }, 20000)) << ProgramErrors();
  // The user is told that the keyboard does not answer.
  HWND box = nullptr;
  ASSERT_TRUE(WaitReal([&] { return (box = ShownWindow(program.Pid(), L"MsgWnd")) != nullptr; }, 15000));
  Perform(L"confirm_btn", "click", L"", box);
  Hidsim({"fault", "1", "clear"});
  ASSERT_TRUE(WaitReal([&] { return count("the device answers again") == 1; }, 30000)) << ProgramErrors();

  ASSERT_TRUE(Perform(L"polling_rate_option_2", "click"));
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 22) == 2; }, 10000)) << ProgramErrors();
  EXPECT_TRUE(SelectedShown(L"polling_rate_option_2")) << ProgramErrors();
  EXPECT_EQ(count("the device does not answer"), 1u);
  EXPECT_EQ(count("the device answers again"), 1u);
  // The pick it missed was brought to it too (its mark is gone before the next test's start).
  EXPECT_TRUE(WaitReal([&] { return count("is brought to the profile on screen") == 1; }, 30000)) << ProgramErrors();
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

  // Its receiver plugged as the README plugs it, after the cable and sharing its keyboard (the keyboard's
  // cable and receiver rows are alike: the first keyboard found is the cable one). When the cable goes,
  // the page stays and talks through the receiver, each request after the receiver's query 0xAA.
  PlugTheKeyboardsReceiver();
  if (HasFatalFailure()) return;
  Hidsim({"unplug", "1"});
  Hidsim({"set", "2", "config", "20", "1"});  // six-key mode
  ASSERT_TRUE(WaitForList({"00", "00", "11"})) << ProgramErrors();
  // The page may have read the block before the change reached it: the keyboard asks for a sync.
  Hidsim({"event", "2", "sync"});
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"4"));
  ASSERT_TRUE(WaitReal([&] { return SelectedShown(L"6flag_option"); }, 10000)) << ProgramErrors();
  auto receiverQueried = [&] { return AsksTheReceiver(Hidsim({"dump", "2"})); };
  EXPECT_TRUE(WaitReal(receiverQueried, 10000)) << Hidsim({"dump", "2"});
}

// The keyboard through its receiver out of reach and back: what it changed meanwhile by itself (its
// Windows lock and brightness) is read when it comes back, taken into the page and the file, and the next
// change the user makes keeps it.
TEST_F(PericonfProcessTest, AKeyboardBackInItsReceiversReachIsReadAndKeepsWhatItChangedMeanwhile) {
  StartOnTheCableKeyboardsSettings();
  if (HasFailure()) return;
  PlugTheKeyboardsReceiver();
  if (HasFatalFailure()) return;
  Hidsim({"unplug", "1"});
  ASSERT_TRUE(WaitForList({"00", "00", "11"})) << ProgramErrors();
  // The page talks through the receiver: its link watch asks the receiver (0xAA).
  auto receiverQueried = [&] { return AsksTheReceiver(Hidsim({"dump", "2"})); };
  ASSERT_TRUE(WaitReal(receiverQueried, 30000)) << ProgramErrors();
  ASSERT_EQ(ConfigByte("2", 21), 0);

  Hidsim({"link", "2", "down"});
  ASSERT_TRUE(WaitReal([&] { return ListState() == std::vector<std::string>{"00", "00", "00"}; }, 30000)) << ProgramErrors();
  Hidsim({"set", "2", "config", "21", "1"});
  Hidsim({"set", "2", "config", "2", "4"});
  Hidsim({"link", "2", "up"});
  ASSERT_TRUE(WaitReal([&] { return ProgramErrorCount("the device that came back is read") >= 1; }, 30000)) << ProgramErrors();
  ASSERT_TRUE(WaitForList({"00", "00", "11"})) << ProgramErrors();
  EXPECT_GE(ProgramErrorCount("the device's own change is taken into the profile"), 1u) << ProgramErrors();
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"4"));
  EXPECT_TRUE(WaitReal([&] { return SelectedShown(L"winlockflag_option"); }, 10000)) << ProgramErrors();

  // The next change keeps the keyboard's own values.
  ASSERT_TRUE(Perform(L"polling_rate_option_1", "click"));
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("2", 22) == 1; }, 30000)) << ProgramErrors();
  EXPECT_EQ(ConfigByte("2", 21), 1);
  EXPECT_EQ(ConfigByte("2", 2), 4);
}

// A keyboard on its cable that stops answering: a polling rate picked meanwhile is saved, the user is
// told once that the keyboard does not answer, and the keyboard takes the rate once it answers again.
TEST_F(PericonfProcessTest, ARateChosenWhileTheKeyboardIsSilentReachesItWhenItAnswers) {
  Child& program = StartOnTheCableKeyboardsSettings();
  if (HasFailure()) return;
  auto shownBox = [&] { return ShownWindow(program.Pid(), L"MsgWnd"); };

  ASSERT_EQ(Hidsim({"fault", "1", "no-reply", "count=-1"}), "");
  ASSERT_TRUE(Perform(L"polling_rate_option_1", "click"));
  HWND box = nullptr;
  ASSERT_TRUE(WaitReal([&] { return (box = shownBox()) != nullptr; }, 15000)) << ProgramErrors();
  EXPECT_FALSE(ShownTextIn(box, L"MessageText").empty());
  Perform(L"confirm_btn", "click", L"", box);
  ASSERT_TRUE(WaitReal([&] { return IsWindowEnabled(window_) != FALSE && shownBox() == nullptr; }, 10000));
  // A second pick in the same silence is saved without a second notice.
  ASSERT_TRUE(Perform(L"polling_rate_option_2", "click"));
  ASSERT_TRUE(WaitReal([&] { return SelectedShown(L"polling_rate_option_2"); }, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(shownBox(), nullptr);
  EXPECT_EQ(ConfigByte("1", 22), 3);

  Hidsim({"fault", "1", "clear"});
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 22) == 2; }, 30000)) << ProgramErrors();
  // Logged once the rest of the profile (keys, colours) is written too; a try the keyboard did not take
  // whole is followed by the next probe's.
  EXPECT_TRUE(WaitReal([&] { return ProgramErrors().find("is brought to the profile on screen") != std::string::npos; },
                       30000))
      << ProgramErrors();
  EXPECT_TRUE(SelectedShown(L"polling_rate_option_2"));
}

// The receiver's mouse answering every request late, within its link's time-out: the power poll and the
// link watch are under way most of the time, and give way to each pick; every rate picked reaches the
// mouse all the same, and nobody's late answer is taken for "not reachable".
TEST_F(PericonfProcessTest, RatesPickedWhileTheReceiversMouseAnswersLateAllReachIt) {
  StartSimulator({"receiver2"});
  StartPericonf();
  ASSERT_TRUE(WaitForList({"00", "11", "00"})) << ProgramErrors();
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"4"));  // the page's settings
  ASSERT_TRUE(WaitReal([&] { return SelectedShown(L"polling_rate_option_3"); }, 10000)) << ProgramErrors();
  ASSERT_EQ(Hidsim({"fault", "1", "late", "delay=1000", "count=-1"}), "");
  // A poll waits for its answer at each pick: a tick's question takes a second.
  for (int option : {1, 2, 0}) {
    SCOPED_TRACE(option);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(Perform(L"polling_rate_option_" + std::to_wstring(option), "click"));
    // The rate through the receiver, byte 94 of profile 0's block.
    ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 94) == option; }, 30000)) << ProgramErrors();
    EXPECT_TRUE(SelectedShown(L"polling_rate_option_" + std::to_wstring(option)));
  }
  EXPECT_EQ(ProgramErrorCount("not uploaded"), 0u) << ProgramErrors();
  EXPECT_EQ(ProgramErrorCount("the device does not answer"), 0u);
}

// One of a model's areas ("keys", "colors", ...) as hidsim's dump shows it, its first `size` bytes (the
// dump leaves all-zero rows out).
std::vector<int> DumpedArea(const std::string& dump, const std::string& area, size_t size) {
  std::vector<int> bytes(size, 0);
  size_t at = dump.find("area " + area);
  if (at == std::string::npos) return {};
  std::istringstream lines(dump.substr(dump.find('\n', at) + 1));
  for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;) {
    unsigned offset = 0;
    if (sscanf(line.c_str(), " %x:", &offset) != 1) break;
    std::istringstream values(line.substr(line.find(':') + 1));
    for (unsigned value = 0, i = 0; values >> std::hex >> value; ++i)
      if (offset + i < size) bytes[offset + i] = static_cast<int>(value);
  }
  return bytes;
}

// A keyboard silent when the program starts: its connect is finished once it answers, without a notice
// and without writing anything, and a key remapped and a key painted afterwards both reach it.
TEST_F(PericonfProcessTest, AKeyboardSilentAtTheStartIsReadWholeOnceItAnswersAndTakesKeysAndColours) {
  StartSimulator();
  ASSERT_EQ(Hidsim({"plug", "keyboard"}), "1\n");
  ASSERT_EQ(Hidsim({"fault", "1", "no-reply", "count=-1"}), "");
  Child& program = StartPericonf();
  auto count = [&](const std::string& line) { return ProgramErrorCount(line); };
  ASSERT_TRUE(WaitForList({"00", "00", "11"})) << ProgramErrors();
  ASSERT_TRUE(WaitReal([&] { return count("it is finished when the device answers") == 1; }, 20000)) << ProgramErrors();
  const std::string before = Hidsim({"dump", "1"});
  Hidsim({"capture", "1", "clear"});
  Hidsim({"fault", "1", "clear"});
  ASSERT_TRUE(WaitReal([&] { return count("the connect that the device's silence cut short is finished") == 1; }, 30000))
      << ProgramErrors();
  // The user changed nothing: no notice, nothing written.
  EXPECT_EQ(ShownWindow(program.Pid(), L"MsgWnd"), nullptr);
  EXPECT_EQ(count("brought to the profile on screen"), 0u);
  EXPECT_EQ(DumpedArea(Hidsim({"dump", "1"}), "keys", 512), DumpedArea(before, "keys", 512));

  // A rate picked on the settings tab reaches it.
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"4"));
  ASSERT_TRUE(Perform(L"polling_rate_option_1", "click"));
  EXPECT_TRUE(WaitReal([&] { return ConfigByte("1", 22) == 1; }, 10000)) << ProgramErrors();

  // Key 5 gets Volume+ (the media page's seventh row) on the key tab, and is saved.
  ASSERT_TRUE(Perform(L"key_Op_tab", "click"));
  ASSERT_TRUE(Perform(L"key_5", "click"));
  ASSERT_TRUE(Perform(L"keyset_function_combo", "select", L"7"));
  ASSERT_TRUE(Perform(L"keyset_media_combo", "select", L"6"));
  ASSERT_TRUE(Perform(L"key_butt_prosave", "click"));
  auto holdsVolumeUp = [&] {
    const std::vector<int> keys = DumpedArea(Hidsim({"dump", "1"}), "keys", 512);
    for (size_t slot = 0; slot + 2 < keys.size(); slot += 3)
      if (keys[slot] == 0x30 && keys[slot + 1] == 0xE9) return true;
    return false;
  };
  EXPECT_TRUE(WaitReal(holdsVolumeUp, 10000)) << ProgramErrors();

  // On the light tab, the per-key colour mode: a key painted reaches the keyboard's colours.
  ASSERT_TRUE(Perform(L"deng_Op_tab", "click"));
  ASSERT_TRUE(Perform(L"light_combo_modeSelect", "select", L"20"));
  const std::vector<int> colours = DumpedArea(Hidsim({"dump", "1"}), "colors", 4096);
  ASSERT_TRUE(Perform(L"key_5", "click"));
  EXPECT_TRUE(WaitReal([&] { return DumpedArea(Hidsim({"dump", "1"}), "colors", 4096) != colours; }, 10000))
      << ProgramErrors();
  const std::vector<int> painted = DumpedArea(Hidsim({"dump", "1"}), "colors", 4096);
  EXPECT_TRUE(std::any_of(painted.begin(), painted.end(), [](int b) { return b != 0; }));
  EXPECT_EQ(ShownWindow(program.Pid(), L"MsgWnd"), nullptr);
  EXPECT_EQ(count("not written: no LED positions"), 0u);
  const std::string folder = ProcessRoot() + "data/KORVA-R512Zedar/keyboard/";
  // The record holds what the keyboard holds, and no mark of anything it lacks.
  EXPECT_TRUE(std::filesystem::exists(folder + "device_record.json")) << ProgramErrors();
  EXPECT_EQ(ReadFile(folder + "device_record.json").find("\"unsent\""), std::string::npos);
  // The keyboard's profile in this test's light mode and rate is no start for the next test.
  program.Stop();
  std::filesystem::remove_all(folder);
}

// A keyboard silent at the start whose key is remapped before it answers: the remap is saved and marked,
// the user is told once, and the keyboard takes it once it answers.
TEST_F(PericonfProcessTest, AKeyRemappedWhileTheKeyboardIsSilentAtTheStartReachesItWhenItAnswers) {
  StartSimulator();
  ASSERT_EQ(Hidsim({"plug", "keyboard"}), "1\n");
  ASSERT_EQ(Hidsim({"fault", "1", "no-reply", "count=-1"}), "");
  Child& program = StartPericonf();
  auto count = [&](const std::string& line) { return ProgramErrorCount(line); };
  ASSERT_TRUE(WaitForList({"00", "00", "11"})) << ProgramErrors();
  ASSERT_EQ(count("device connect cut short: "), 1u) << ProgramErrors();

  // Key 5 gets Volume+ (the media page's seventh row) and is saved.
  ASSERT_TRUE(Perform(L"key_Op_tab", "click"));
  ASSERT_TRUE(Perform(L"key_5", "click"));
  ASSERT_TRUE(Perform(L"keyset_function_combo", "select", L"7"));
  ASSERT_TRUE(Perform(L"keyset_media_combo", "select", L"6"));
  ASSERT_TRUE(Perform(L"key_butt_prosave", "click"));
  const std::string folder = ProcessRoot() + "data/KORVA-R512Zedar/keyboard/";
  EXPECT_TRUE(WaitReal([&] { return std::filesystem::exists(folder + "device_record.json"); }, 10000)) << ProgramErrors();
  HWND box = nullptr;
  ASSERT_TRUE(WaitReal([&] { return (box = ShownWindow(program.Pid(), L"MsgWnd")) != nullptr; }, 15000)) << ProgramErrors();
  Perform(L"confirm_btn", "click", L"", box);

  Hidsim({"fault", "1", "clear"});
  auto holdsVolumeUp = [&] {
    const std::vector<int> keys = DumpedArea(Hidsim({"dump", "1"}), "keys", 512);
    for (size_t slot = 0; slot + 2 < keys.size(); slot += 3)
      if (keys[slot] == 0x30 && keys[slot + 1] == 0xE9) return true;
    return false;
  };
  EXPECT_TRUE(WaitReal(holdsVolumeUp, 30000)) << ProgramErrors();
  EXPECT_TRUE(WaitReal([&] { return count("brought to the profile on screen") == 1; }, 30000)) << ProgramErrors();
  // The mark went; the record holds what the keyboard now holds.
  EXPECT_EQ(ReadFile(folder + "device_record.json").find("\"unsent\""), std::string::npos);
  EXPECT_EQ(ShownWindow(program.Pid(), L"MsgWnd"), nullptr) << ProgramErrors();
  // The keyboard's profile with the remap is no start for the next test.
  program.Stop();
  std::filesystem::remove_all(folder);
}

// A mouse answering every exchange later than its time-out: the rate picked is saved, the user is told once
// however often the rate is picked, and the mouse takes the screen's rate once it answers in time.
TEST_F(PericonfProcessTest, ARateTheLateMouseMissedReachesItOnceItAnswersInTime) {
  StartSimulator({"wired"});
  Child& program = StartPericonf();
  auto count = [&](const std::string& line) { return ProgramErrorCount(line); };
  auto shownBox = [&] { return ShownWindow(program.Pid(), L"MsgWnd"); };
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"4"));
  // Later than both reads of an exchange on the cable (1 s each).
  ASSERT_EQ(Hidsim({"fault", "1", "late", "delay=2500", "count=-1"}), "");
  ASSERT_TRUE(Perform(L"polling_rate_option_2", "click"));
  HWND box = nullptr;
  ASSERT_TRUE(WaitReal([&] { return (box = shownBox()) != nullptr; }, 15000)) << ProgramErrors();
  Perform(L"confirm_btn", "click", L"", box);
  ASSERT_TRUE(WaitReal([&] { return IsWindowEnabled(window_) != FALSE && shownBox() == nullptr; }, 10000));
  ASSERT_TRUE(Perform(L"polling_rate_option_1", "click"));
  ASSERT_TRUE(Perform(L"polling_rate_option_2", "click"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(shownBox(), nullptr);
  EXPECT_NE(ConfigByte("1", 11), 2);

  Hidsim({"fault", "1", "clear"});
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 11) == 2 && ConfigByte("1", 95) == 2; }, 30000)) << ProgramErrors();
  // Logged once the rest of the profile is written too.
  EXPECT_TRUE(WaitReal([&] { return count("brought to the profile on screen") == 1; }, 30000)) << ProgramErrors();
  EXPECT_TRUE(SelectedShown(L"polling_rate_option_2"));
  EXPECT_EQ(shownBox(), nullptr);
}

// The program as installed: its version in the uninstall key, which the update check reads.
void RegisterInstalledProgram() {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KORVA-R512Zedar",
                            0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring installed = L"1.0.0";
  RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(installed.c_str()),
                 static_cast<DWORD>((installed.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

TEST_F(PericonfProcessTest, TheUpdateWindowFetchesChecksAndStartsANewerProgram) {
  // The program as installed, and the update server of our own pointed at by the user's settings.
  ASSERT_NO_FATAL_FAILURE(RegisterInstalledProgram());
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
  auto row = [&](const std::wstring& name) { return ShownTextIn(settings, name); };
  ASSERT_TRUE(WaitReal([&] { return row(L"updateRev") == L"1.1.1"; }, 15000)) << ProgramErrors();
  EXPECT_EQ(row(L"OldRev"), L"V0100");
  // The update button comes once the checked row is offered, a step after the row's texts.
  ASSERT_TRUE(WaitReal([&] { return ShownIn(settings, L"update_fw_and_ap"); }, 10000)) << ProgramErrors();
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

TEST_F(PericonfProcessTest, WithoutAnUpdateServerTheSettingsWindowClosesByItsButton) {
  // A fresh install: the program's version is registered, no update server answers.
  ASSERT_NO_FATAL_FAILURE(RegisterInstalledProgram());
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\KORVA-R512Zedar", 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, L"UpdateServer");
    RegCloseKey(key);
  }
  StartSimulator();
  Child& program = StartPericonf();
  auto record = [&](const wchar_t* cls) {
    plat::WindowRecord found;
    for (const auto& w : plat::ListDesktopWindows())
      if (static_cast<pid_t>(w.pid) == program.Pid() && w.cls == cls && w.shown) found = w;
    return found;
  };
  ASSERT_TRUE(plat::ClickTrayIcon(window_, 107, WM_RBUTTONUP));
  HWND menu = nullptr, settings = nullptr;
  ASSERT_TRUE(WaitReal([&] { return (menu = record(L"DuiMenuWnd").hwnd) != nullptr; }, 10000));
  std::string error;
  ASSERT_TRUE(plat::AutomationPerform(menu, L"setwnd_menu", "click", L"", &error)) << error;
  ASSERT_TRUE(WaitReal([&] { return (settings = record(L"SetWnd").hwnd) != nullptr; }, 10000)) << ProgramErrors();
  EXPECT_TRUE(WaitReal([&] { return !record(L"MainWnd").enabled; }, 10000));  // the window is modal
  // The program's row gets no information and the status says so.
  auto shownText = [&](const std::wstring& name) { return ShownTextIn(settings, name); };
  ASSERT_TRUE(WaitReal([&] { return shownText(L"update_status_text") == L"暂无更新信息"; }, 15000)) << ProgramErrors();
  ASSERT_TRUE(plat::AutomationPerform(settings, L"closebtn", "click", L"", &error)) << error;
  ASSERT_TRUE(WaitReal([&] { return record(L"SetWnd").hwnd == nullptr; }, 10000)) << ProgramErrors();
  EXPECT_TRUE(record(L"MainWnd").enabled);
  EXPECT_TRUE(program.Running());
  EXPECT_EQ(ProgramErrors().find("stays open while an update"), std::string::npos);
}

}  // namespace
