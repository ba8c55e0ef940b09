// A hostile process of the same user against Periconf over the desktop bus: messages whose parameters
// are the program's pointers or handles, the window's lifecycle, the pages' events and their event
// windows, the program's own messages to itself, the system's notices, connections held open, answers
// never read, and a termination signal.
// Each kind runs against a fresh program; afterwards the program still answers automation, shows what
// it showed, and ends by its orderly way out.
#include <signal.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "../common/BusSocket.h"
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

bool PostRefused(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  SetLastError(0);
  return Refused(PostMessageW(window, msg, wParam, lParam) != FALSE);
}

bool SendRefused(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  SetLastError(0);
  return Refused(SendMessageTimeoutW(window, msg, wParam, lParam, SMTO_ABORTIFHUNG, 10000, nullptr) != FALSE);
}

bool PostedAndSentRefused(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostRefused(window, msg, wParam, lParam) && SendRefused(window, msg, wParam, lParam);
}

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
         const auto stagePicked = [&] {
           int seen = 0;
           bool selected = false;
           Walk(Tree(), [&](const plat::AutomationNode& n) {
             if (n.name == L"DPI_select_check_2" && seen++ == 0) selected = n.selected;
           });
           return selected;
         };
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
      PostMessageW(window_, RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}"), 4, 0);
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

}  // namespace
