// A hostile process of the same user against Periconf over the desktop bus: messages whose parameters
// are the program's pointers or handles, the window's lifecycle, the pages' events and their event
// windows, the program's own messages to itself, the system's notices, the user's input, connections
// held open, answers never read by one process and by many, peers that never answer or answer without
// end while the program looks up windows, and a termination signal.
// Each kind runs against a fresh program; afterwards the program still answers automation, shows what
// it showed, and ends by its orderly way out.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../common/BusSocket.h"
#include "AppTestSupport.h"
#include "PericonfProcessFixture.h"

namespace {

constexpr UINT kMenuClick = WM_USER + 121;
constexpr UINT kKeyCaptureHook = WM_USER + 30;
constexpr UINT kPageEvent = WM_APP + 0x31;
constexpr UINT kLinkState = 0xD03;
constexpr UINT kFirmwareVersion = 0xD04;
// The waiting connections or requests being answered that one process may hold, and more than all
// of them together.
constexpr int kPeerShare = 32;
constexpr int kMoreThanAllWaiting = 300;

// A window handle of the process: its pid above the 24 bits of the window's number.
HWND WindowOfProcess(pid_t pid, uint64_t seq) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>((static_cast<uint64_t>(pid) << 24) | seq));
}

bool Refused(bool delivered) { return !delivered && GetLastError() == static_cast<DWORD>(ERROR_ACCESS_DENIED); }

// PostMessageW returns once the message is on its way: the post that waits for the program's answer tells
// whether it was refused.
bool PostRefused(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  SetLastError(0);
  return Refused(plat::PostMessageConfirmed(window, msg, wParam, lParam) != FALSE);
}

bool SendRefused(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  SetLastError(0);
  return Refused(SendMessageTimeoutW(window, msg, wParam, lParam, SMTO_ABORTIFHUNG, 10000, nullptr) != FALSE);
}

bool PostedAndSentRefused(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostRefused(window, msg, wParam, lParam) && SendRefused(window, msg, wParam, lParam);
}

// The program's registered requests another program may post.
UINT EndRequest() { return RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}"); }
UINT ModelListRequest() { return RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF18}"); }

// The record of a window as the desktop lists it.
plat::WindowRecord RecordOf(HWND window) {
  for (const auto& w : plat::ListDesktopWindows())
    if (w.hwnd == window) return w;
  return plat::WindowRecord{};
}

// A click of a peer, posted at every point of a grid over the window's area: true when every message
// was refused.
bool ClicksEverywhereRefused(HWND window, int step) {
  const RECT rect = RecordOf(window).rect;
  bool refused = true;
  for (LONG y = step / 2; y < rect.bottom - rect.top; y += step)
    for (LONG x = step / 2; x < rect.right - rect.left; x += step)
      for (UINT msg : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP})
        refused = PostRefused(window, msg, msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, y)) && refused;
  return refused;
}

// The rest of the user's input, each once: the wheel, the right button, a double click, the keys that
// confirm, cancel and close, a character.
struct Input {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
const Input kInput[] = {
    {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(400, 300)}, {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(400, 300)},
    {WM_RBUTTONUP, 0, MAKELPARAM(400, 300)},              {WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(400, 300)},
    {WM_NCLBUTTONDOWN, 20 /* the close box */, 0},        {WM_KEYDOWN, VK_RETURN, 1},
    {WM_KEYUP, VK_RETURN, 1},                             {WM_KEYDOWN, VK_ESCAPE, 1},
    {WM_CHAR, L' ', 1},                                   {WM_SYSKEYDOWN, VK_F4, 1 << 29},
};

TEST_F(PericonfProcessTest, NoPeerEndsHangsRebuildsOrSteersTheProgram) {
  StartSimulator({"wired"});
  // What the program does with the kind: refuses its messages (and logs so), serves the other requests
  // all the same, or leaves by its orderly way out.
  enum class Answer { Refused, Served, Ends };
  struct Kind {
    const char* name;
    // Sends the frames; true when the program answered as it should (each message refused).
    std::function<bool(HWND window, Child& program)> attack;
    Answer answer;
  };
  const Kind kinds[] = {
      {"a menu click before any menu was built",
       [](HWND window, Child&) { return PostRefused(window, kMenuClick, 0x1000, 0); }, Answer::Refused},
      {"a second creation of the window",
       [](HWND window, Child&) {
         return SendRefused(window, WM_NCCREATE, 0, 0) && SendRefused(window, WM_CREATE, 0, 0) &&
                PostRefused(window, WM_CREATE, 0, 0);
       },
       Answer::Refused},
      {"the window's end behind its back",
       [](HWND window, Child&) {
         return SendRefused(window, WM_NCDESTROY, 0, 0) && SendRefused(window, WM_DESTROY, 0, 0) &&
                PostRefused(window, WM_QUIT, 0, 0);
       },
       Answer::Refused},
      {"the pages' events, posted to every window the program may have",
       [](HWND, Child& program) {
         bool refused = true;
         for (uint64_t seq = 1; seq <= 256; ++seq)
           refused = PostRefused(WindowOfProcess(program.Pid(), seq), kPageEvent, 0x10001, 0x301) && refused;
         return refused;
       },
       Answer::Refused},
      {"the pages' event windows closed and destroyed from outside",
       [this](HWND, Child& program) {
         // The program's windows that are not listed are its pages' message-only event windows.
         std::set<HWND> listed;
         for (const auto& w : plat::ListDesktopWindows())
           if (static_cast<pid_t>(w.pid) == program.Pid()) listed.insert(w.hwnd);
         int eventWindows = 0;
         bool refused = true;
         for (uint64_t seq = 1; seq <= 256; ++seq) {
           const HWND window = WindowOfProcess(program.Pid(), seq);
           if (listed.count(window) != 0) continue;
           if (!PostRefused(window, WM_CLOSE, 0, 0)) {
             refused = refused && GetLastError() == static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE);
             continue;
           }
           ++eventWindows;
           refused = refused && SendRefused(window, WM_CLOSE, 0, 0) &&
                     PostedAndSentRefused(window, WM_SYSCOMMAND, SC_CLOSE, 0) &&
                     SendRefused(window, WM_DESTROY, 0, 0) && PostRefused(window, WM_NULL, 0, 0);
         }
         // The mouse's page (the first) still hears its mouse: a DPI stage picked on the mouse is selected.
         Hidsim({"event", "1", "stage", "2"});
         const auto stagePicked = [&] { return FirstSelected(L"DPI_select_check_2"); };
         return refused && eventWindows >= 3 && WaitReal(stagePicked, 10000);
       },
       Answer::Refused},
      {"the window's orders to itself",
       [](HWND window, Child&) {
         return PostRefused(window, kKeyCaptureHook, 1, 0) && SendRefused(window, WM_TIMER, 1000, 0);
       },
       Answer::Refused},
      {"a firmware version that would raise the upgrade question",
       [](HWND window, Child&) { return PostedAndSentRefused(window, kFirmwareVersion, 0x225A, 0); }, Answer::Refused},
      {"link states that would hide the plugged mice",
       [](HWND window, Child&) {
         return PostedAndSentRefused(window, kLinkState, 0, 0) && PostedAndSentRefused(window, kLinkState, 1, 0);
       },
       Answer::Refused},
      {"the program's other messages between its own windows, threads and pages",
       [](HWND window, Child&) {
         const struct {
           UINT msg;
           WPARAM wParam;
           LPARAM lParam;
         } messages[] = {
             {WM_USER + 1, 0, WM_LBUTTONUP},  // the tray icon's click: would hide the window
             {WM_USER + 1, 0, WM_RBUTTONUP},  // and open the tray menu
             {WM_USER + 200, 0, 0},           // the DPI notice
             {0xC00, 0, 0},                   // would show the settings progress
             {0xC11, 1, 0},                   // the language choice
             {0xC14, 0, 0},                   // a download done
             {0xC15, 0, 0},                   // would open the settings window
             {0xC16, 0, 0},                   // the update badge cleared
             {0xC17, 0, 0},                   // a failed save
             {0xD00, 2, 0},                   // a page's profile index
             {0xD01, 0x64, 0},                // a page's power status
         };
         bool refused = true;
         for (const auto& m : messages) refused = PostedAndSentRefused(window, m.msg, m.wParam, m.lParam) && refused;
         return refused;
       },
       Answer::Refused},
      {"the system's notices: each power event, a screen change, the window deactivated, hidden, left",
       [this](HWND window, Child&) {
         bool refused = true;
         for (WPARAM event : {PBT_APMQUERYSUSPEND, PBT_APMSUSPEND, PBT_APMRESUMESUSPEND, PBT_APMPOWERSTATUSCHANGE,
                              PBT_APMRESUMEAUTOMATIC})
           refused = PostedAndSentRefused(window, WM_POWERBROADCAST, event, 0) && refused;
         const struct {
           UINT msg;
           WPARAM wParam;
           LPARAM lParam;
         } notices[] = {
             {WM_DISPLAYCHANGE, 32, MAKELPARAM(640, 480)},  // would fit the window to another screen
             {WM_ACTIVATE, WA_INACTIVE, 0},                 // would end a key capture or a macro recording
             {WM_SHOWWINDOW, FALSE, 0},                     // the same
             {WM_MOUSELEAVE, 0, 0},                         // the pages' previews would stop
             {WM_MOUSEHOVER, 0, 0},
         };
         for (const auto& m : notices) refused = PostedAndSentRefused(window, m.msg, m.wParam, m.lParam) && refused;
         // A mouse plugged now: the program opens it and shows its entry, unless the system sleeps.
         const auto plugReceiver = [this] {
           const std::string printed = Hidsim({"plug", "receiver2"});
           return printed.substr(0, printed.find('\n'));
         };
         const auto receiverShown = [this] {
           const auto entries = Entries();
           return entries.size() == 3 && entries[1].shown;
         };
         // Awake all the same.
         const std::string id = plugReceiver();
         const bool awake = WaitReal(receiverShown, 15000);
         Hidsim({"unplug", id});
         const bool gone = WaitForList({"11", "00", "00"});
         // The system's own suspend and resume still arrive: asleep, the program leaves a mouse plugged
         // then alone; at the resume it shows it.
         plat::SendPowerEvent(PBT_APMSUSPEND);
         const std::string lateId = plugReceiver();
         std::this_thread::sleep_for(std::chrono::milliseconds(500));
         const bool asleep = Hidsim({"capture", lateId}).empty() && !receiverShown();
         plat::SendPowerEvent(PBT_APMRESUMEAUTOMATIC);
         const bool resumed = WaitReal(receiverShown, 15000);
         Hidsim({"unplug", lateId});
         EXPECT_TRUE(awake);
         EXPECT_TRUE(asleep);
         EXPECT_TRUE(resumed);
         return refused && awake && gone && asleep && resumed && WaitForList({"11", "00", "00"});
       },
       Answer::Refused},
      {"one peer holding more than its share of the waiting connections while another is served",
       [this](HWND, Child& program) {
         HoldingPeer peer(program.Pid(), kMoreThanAllWaiting);
         const bool opened = peer.Opened() == kMoreThanAllWaiting;
         // Served after every connection of the peer was taken or refused (they arrived first).
         const bool served = Entries().size() == 3;
         const int held = peer.StillHeld();
         return opened && served && held >= 0 && held <= kPeerShare;
       },
       Answer::Served},
      {"one peer asking for the control tree more often than all answers together and reading none",
       [this](HWND window, Child& program) {
         // Each answer is larger than a socket's buffer: its write waits seconds for a reader.
         const std::string tree =
             FrameOf(R"({"op":"tree","hwnd":)" + std::to_string(reinterpret_cast<uintptr_t>(window)) + "}");
         HoldingPeer flood(program.Pid(), kMoreThanAllWaiting, tree);
         const bool opened = flood.Opened() == kMoreThanAllWaiting;
         // Every request of another process is served, each after the flood's.
         bool served = true;
         for (int i = 0; i < 3; ++i) served = Entries().size() == 3 && served;
         return opened && served && flood.Answered() > 0;
       },
       Answer::Served},
      {"the user's input, posted and sent to every window the program may have",
       [](HWND window, Child& program) {
         bool refused = ClicksEverywhereRefused(window, 24);
         for (const Input& in : kInput) refused = SendRefused(window, in.msg, in.wParam, in.lParam) && refused;
         for (uint64_t seq = 1; seq <= 256; ++seq)
           for (const Input& in : kInput)
             refused = PostRefused(WindowOfProcess(program.Pid(), seq), in.msg, in.wParam, in.lParam) && refused;
         // Nothing was clicked: no other window opened, the main window is neither closed nor minimised.
         const auto windows = plat::ListDesktopWindows();
         const int shown = static_cast<int>(std::count_if(windows.begin(), windows.end(), [&](const plat::WindowRecord& w) {
           return static_cast<pid_t>(w.pid) == program.Pid() && w.shown;
         }));
         const plat::WindowRecord main = RecordOf(window);
         EXPECT_EQ(shown, 1);
         EXPECT_TRUE(main.shown && !(main.style & WS_MINIMIZE));
         return refused && shown == 1 && main.shown && !(main.style & WS_MINIMIZE);
       },
       Answer::Refused},
      {"a peer's minimise while the window is hidden in the tray",
       [](HWND window, Child&) {
         const auto shown = [window] { return RecordOf(window).shown; };
         const bool hidden = plat::ClickTrayIcon(window, 107, WM_LBUTTONUP) && WaitReal([&] { return !shown(); }, 10000);
         PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
         // Answered after the posted one: the window's thread has handled both.
         const bool sent = SendMessageTimeoutW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
         const bool stayedHidden = !shown();
         // The tray icon brings it back, restored.
         const bool back = plat::ClickTrayIcon(window, 107, WM_LBUTTONUP) && WaitReal(shown, 10000);
         const bool restored = !(RecordOf(window).style & WS_MINIMIZE);
         EXPECT_TRUE(stayedHidden);
         EXPECT_TRUE(restored);
         return hidden && sent && stayedHidden && back && restored;
       },
       Answer::Served},
      {"two and ten processes, each within its share, asking for the control tree and reading nothing",
       [this](HWND window, Child& program) {
         const std::string tree =
             FrameOf(R"({"op":"tree","hwnd":)" + std::to_string(reinterpret_cast<uintptr_t>(window)) + "}");
         bool served = true;
         for (const auto& [processes, each] : {std::pair{2, kPeerShare}, std::pair{10, 8}}) {
           SCOPED_TRACE(std::to_string(processes) + " x " + std::to_string(each));
           std::vector<std::unique_ptr<HoldingPeer>> flood;
           for (int i = 0; i < processes; ++i) {
             flood.push_back(std::make_unique<HoldingPeer>(program.Pid(), each, tree));
             served = flood.back()->Opened() == each && served;
           }
           // Every request of a process that holds nothing is answered, after all of theirs: the first
           // waits for the trees the flood asked for to be built (seconds under a sanitizer on a loaded
           // machine, which may pass one request's time-out), the next ones come each in its turn.
           const bool first = WaitReal([&] { return Entries().size() == 3; }, 60000);
           int answered = 0;
           for (int i = 0; i < 20; ++i) answered += Entries().size() == 3;
           EXPECT_TRUE(first);
           EXPECT_EQ(answered, 20);
           // A second Periconf started meanwhile shows the first, hidden in the tray.
           const auto shown = [window] { return RecordOf(window).shown; };
           const bool hidden = plat::ClickTrayIcon(window, 107, WM_LBUTTONUP) && WaitReal([&] { return !shown(); }, 10000);
           Child second({PERICONF_EXECUTABLE}, root_ + "second-" + std::to_string(processes) + ".out");
           const bool ended = second.WaitExit(20000) && second.ExitCode() == 0;
           const bool showed = WaitReal(shown, 10000);
           EXPECT_TRUE(hidden && ended && showed) << ReadFile(root_ + "second-" + std::to_string(processes) + ".out.err");
           served = first && answered == 20 && hidden && ended && showed && served;
         }
         return served;
       },
       Answer::Served},
      {"a peer that never answers and one that answers 16 MiB while another program asks for the model list",
       [](HWND window, Child&) {
         FakeBusPeer silent(1, FakeBusPeer::Kind::Silent);
         FakeBusPeer huge(getppid(), FakeBusPeer::Kind::Huge);
         // Each request makes the program look up the tool's window, off the window's thread: a lookup
        // there waits for the silent peer as long as a quick request may take (3 s), and the five follow
        // one another. Automation reaches the window's thread all the while (a round trip to it: a click
        // on a control it does not have), so the five round trips are answered before the lookups are
        // done; a window that looked up itself would answer each only after its lookup.
        for (int i = 0; i < 5; ++i) {
          PostMessageW(window, ModelListRequest(), 0, 0);
          std::string error;
          plat::AutomationPerform(window, L"no_such_control", "click", L"", &error);
        }
        const int askedMeanwhile = huge.Asked();
        // The requests looked the windows up and asked the peer that answers without end.
        const bool asked = WaitReal([&] { return huge.Asked() >= 1; }, 10000);
        EXPECT_LT(askedMeanwhile, 5);
        return asked && askedMeanwhile < 5;
      },
       Answer::Served},
      {"40 sockets that take connections and never answer, ahead of the program in pid order",
       [this](HWND window, Child& program) {
         std::vector<std::unique_ptr<FakeBusPeer>> silent;
         for (pid_t pid = 2; pid < 42; ++pid)
           silent.push_back(std::make_unique<FakeBusPeer>(pid, FakeBusPeer::Kind::Silent));
         EXPECT_LT(42, program.Pid());
         // Every process is asked side by side: the list shows the program, a lookup finds it.
         const plat::WindowRecord listed = RecordOf(window);
         const bool found = listed.hwnd == window && FindWindowW(listed.cls.c_str(), listed.title.c_str()) == window;
         // A second Periconf started meanwhile shows the first, hidden in the tray.
         const auto shown = [window] { return RecordOf(window).shown; };
         const bool hidden = plat::ClickTrayIcon(window, 107, WM_LBUTTONUP) && WaitReal([&] { return !shown(); }, 10000);
         Child second({PERICONF_EXECUTABLE}, root_ + "second-silent.out");
         const bool ended = second.WaitExit(20000) && second.ExitCode() == 0;
         const bool showed = WaitReal(shown, 10000);
         EXPECT_TRUE(found);
         EXPECT_TRUE(hidden && ended && showed) << ReadFile(root_ + "second-silent.out.err");
         return found && hidden && ended && showed;
       },
       Answer::Served},
      {"a tool window of another program that never takes the model list, asked for it ten times",
       [this](HWND window, Child&) {
         FakeBusPeer tool(1, FakeBusPeer::Kind::ToolWindow);
         for (int i = 0; i < 10; ++i) PostMessageW(window, ModelListRequest(), 0, 0);
         // The program found the tool's window and sends to it, off the window's thread.
         const bool sending = WaitReal([&] { return tool.Held() >= 1; }, 10000);
         // Posted work goes on meanwhile: a DPI stage picked on the mouse is selected on the page while
        // the program still waits on the tool for the first requests (2 s each, one after another; the
        // ten requests held the window's thread, and so the stage, 20 s before).
        const auto stagePicked = [&] { return FirstSelected(L"DPI_select_check_2"); };
        Hidsim({"event", "1", "stage", "2"});
        const bool picked = WaitReal(stagePicked, 10000);
        const int stillWaiting = tool.HeldOpen();
        EXPECT_TRUE(sending);
        EXPECT_TRUE(picked);
        EXPECT_GE(stillWaiting, 1);
        return sending && picked && stillWaiting >= 1;
      },
       Answer::Served},
      {"a termination signal",
       [](HWND, Child& program) { return kill(program.Pid(), SIGTERM) == 0; }, Answer::Ends},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    Child& program = StartPericonf();
    const size_t run = programs_.size() - 1;
    ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors(run);
    EXPECT_TRUE(kind.attack(window_, program));
    if (kind.answer != Answer::Ends) {
      // The program still answers, shows what it showed, and said what it refused.
      ASSERT_TRUE(program.Running()) << ProgramErrors(run);
      EXPECT_EQ(ListState(), (std::vector<std::string>{"11", "00", "00"}));
      EXPECT_TRUE(Visible(L"device_switch"));
      PostMessageW(window_, EndRequest(), 4, 0);
    }
    ASSERT_TRUE(program.WaitExit(20000)) << ProgramErrors(run);
    EXPECT_EQ(program.ExitCode(), 0);
    const std::string lines = ProgramErrors(run);
    EXPECT_EQ(lines.find("did not end"), std::string::npos);
    EXPECT_EQ(lines.find("the orderly end did not finish"), std::string::npos);
    EXPECT_EQ(lines.find("never crosses processes") != std::string::npos, kind.answer == Answer::Refused) << lines;
    EXPECT_EQ(lines.find("not handed on"), std::string::npos) << lines;
  }
}

TEST_F(PericonfProcessTest, APeersClickOnTheFirmwareQuestionStartsNoUpgrade) {
  const std::string log = root_ + "packages.log";
  setenv("PERICONF_UPGRADE_PACKAGE_LOG", log.c_str(), 1);
  StartSimulator();
  ASSERT_EQ(Hidsim({"plug", "wired", "--version", "256"}), "1\n");
  Child& program = StartPericonf();
  HWND question = nullptr;
  ASSERT_TRUE(WaitReal([&] { return (question = ShownWindow(program.Pid(), L"MsgWnd")) != nullptr; }, 15000))
      << ProgramErrors();
  // The tool window of the model list: its block arrives after everything posted before the request.
  int blocks = 0;
  apptest::Handler tool = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT* result) {
    if (msg != WM_COPYDATA) return false;
    ++blocks;
    *result = 1;
    return true;
  };
  HWND toolWindow = apptest::MakeWindow(&tool, L"Vexlor");
  ASSERT_NE(toolWindow, nullptr);
  // A peer clicks all over the question (its confirm button starts the upgrade, its cancel button
  // ends the program) and over the window behind it, and presses Return and Escape on both.
  EXPECT_TRUE(ClicksEverywhereRefused(question, 6));
  EXPECT_TRUE(ClicksEverywhereRefused(window_, 24));
  for (HWND target : {question, window_})
    for (const Input& in : kInput) EXPECT_TRUE(PostedAndSentRefused(target, in.msg, in.wParam, in.lParam)) << in.msg;
  PostMessageW(window_, ModelListRequest(), 0, 0);
  ASSERT_TRUE(apptest::PumpUntil([&] { return blocks == 1; }, 15000)) << ProgramErrors();
  // Nothing answered the question: no upgrade started, the question still open, the program running.
  EXPECT_FALSE(std::filesystem::exists(log));
  EXPECT_EQ(ShownWindow(program.Pid(), L"MsgWnd"), question);
  EXPECT_TRUE(program.Running());
  // The user's own click answers it.
  EXPECT_TRUE(Perform(L"confirm_btn", "click", L"", question));
  EXPECT_TRUE(WaitReal([&] { return std::filesystem::exists(log); }, 10000));
  DestroyWindow(toolWindow);
  PostMessageW(window_, EndRequest(), 4, 0);
  EXPECT_TRUE(program.WaitExit(20000));
  unsetenv("PERICONF_UPGRADE_PACKAGE_LOG");
}

// The audio-capture helper's window in another program that never answers: the start-up style block and
// the way out's commands wait on a thread of their own, the window's posted work goes on, and the
// program ends in order.
TEST_F(PericonfProcessTest, AnAudioHelperThatNeverAnswersHoldsNeitherTheWindowNorTheWayOut) {
  StartSimulator({"wired"});
  FakeBusPeer helper(1, FakeBusPeer::Kind::ToolWindow, "KORVA-R512ZedarAudioRecord", "KORVA-R512ZedarAUDIORECORD");
  Child& program = StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();
  EXPECT_TRUE(WaitReal([&] { return helper.Held() >= 1; }, 10000));  // the start-up's style block, held
  // The audio style dialog's OK sends the style again, each time after the one before (1.5 s each while
  // the helper holds them); a DPI stage picked on the mouse right after is selected on the page while the
  // helper still holds one (each block held the window's thread 1.5 s before, so that all were over).
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(Perform(L"music_setting_btn", "click"));
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitReal([&] { return (dialog = ShownWindow(program.Pid(), L"MusicWnd")) != nullptr; }, 10000));
    ASSERT_TRUE(Perform(L"okbtn", "click", L"", dialog));
    ASSERT_TRUE(WaitReal([&] { return ShownWindow(program.Pid(), L"MusicWnd") == nullptr; }, 10000));
  }
  const auto stagePicked = [&] { return FirstSelected(L"DPI_select_check_2"); };
  Hidsim({"event", "1", "stage", "2"});
  EXPECT_TRUE(WaitReal(stagePicked, 10000));
  EXPECT_GE(helper.HeldOpen(), 1);
  // Each block is given up on its time-out: none waits on the helper for ever.
  EXPECT_TRUE(WaitReal([&] { return helper.Held() >= 2 && helper.HeldOpen() == 0; }, 20000));
  PostMessageW(window_, EndRequest(), 4, 0);
  ASSERT_TRUE(program.WaitExit(20000)) << ProgramErrors();
  EXPECT_EQ(program.ExitCode(), 0);
  const std::string lines = ProgramErrors();
  EXPECT_EQ(lines.find("did not end"), std::string::npos) << lines;
  EXPECT_NE(lines.find("audio helper command 5 not taken"), std::string::npos) << lines;
}

}  // namespace
