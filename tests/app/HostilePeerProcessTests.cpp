// A hostile process of the same user against Periconf over the desktop bus: messages whose parameters
// are the program's pointers or handles, the window's lifecycle, the pages' events, connections held
// open, and a termination signal. Each kind runs against a fresh program; afterwards the program still
// answers automation and ends by its orderly way out.
#include <poll.h>
#include <signal.h>

#include "../common/BusSocket.h"
#include "PericonfProcessFixture.h"

namespace {

constexpr UINT kMenuClick = WM_USER + 121;
constexpr UINT kKeyCaptureHook = WM_USER + 30;
constexpr UINT kPageEvent = WM_APP + 0x31;
constexpr int kHeldConnections = 64;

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
      {"the window's orders to itself",
       [](HWND window, Child&) {
         return PostRefused(window, kKeyCaptureHook, 1, 0) && SendRefused(window, WM_TIMER, 1000, 0);
       },
       Answer::Refused},
      {"connections held open while another request is served",
       [this](HWND, Child& program) {
         std::vector<int> held;
         for (int i = 0; i < kHeldConnections; ++i) {
           int fd = ConnectToBus(program.Pid());
           if (fd < 0) break;
           send(fd, LongFrameHeader().data(), LongFrameHeader().size(), MSG_NOSIGNAL);
           held.push_back(fd);
         }
         const bool served = held.size() == kHeldConnections && Entries().size() == 3;
         // Answered while every held connection was still held (each goes only at its own deadline).
         bool stillHeld = true;
         for (int fd : held) {
           pollfd p{fd, POLLIN, 0};
           stillHeld = stillHeld && poll(&p, 1, 0) == 0;
           close(fd);
         }
         return served && stillHeld;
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
  }
}

}  // namespace
