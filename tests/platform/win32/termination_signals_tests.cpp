// The watch of the termination signals, in processes of this test binary ("--child <signal> <end>")
// that send themselves the signal: the orderly end is asked for, and a process whose orderly end does
// not come is ended all the same.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "../../common/ChildProcess.h"
#include "../../common/TempFolder.h"
#include "plat/termination_signals.h"

namespace {

std::string g_self;
// Long enough for a child on a busy machine to see the request and leave.
constexpr int kGraceMs = 2000;
constexpr int kOrderlyExitCode = 7;

// end: "stuck" (the end is asked for and never comes), "orderly" (the program leaves when asked),
// "none" (nothing to put in order yet).
int ChildMain(int sig, const std::string& end) {
  std::atomic<bool> asked{false};
  plat::WatchTerminationSignals(
      [&] {
        asked = true;
        return end != "none";
      },
      kGraceMs);
  raise(sig);
  for (int i = 0; i < 2000; ++i) {
    if (asked && end == "orderly") _exit(kOrderlyExitCode);  // the orderly end is done once the process is gone
    usleep(10000);
  }
  return 99;  // the watcher did nothing
}

TEST(TerminationSignals, TheOrderlyEndIsAskedForAndAStuckOneIsCutShort) {
  struct Case {
    const char* end;
    int sig;
    int exitCode;  // -1: ended by the signal
    bool logged;
  };
  const Case cases[] = {
      {"stuck", SIGTERM, -1, true},
      {"stuck", SIGINT, -1, true},
      {"orderly", SIGTERM, kOrderlyExitCode, false},
      {"orderly", SIGHUP, kOrderlyExitCode, false},
      {"none", SIGTERM, 0, false},
  };
  TempFolder folder;
  setenv("WIN32_DEBUG_OUTPUT", "stderr", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.end) + " after signal " + std::to_string(c.sig));
    const std::string out = folder.Path("child.out");
    Child child({g_self, "--child", std::to_string(c.sig), c.end}, out);
    ASSERT_TRUE(child.WaitExit(20000));
    if (c.exitCode < 0) {
      EXPECT_EQ(child.Signal(), c.sig);
    } else {
      EXPECT_EQ(child.ExitCode(), c.exitCode);
    }
    EXPECT_EQ(ReadFile(out + ".err").find("the orderly end did not finish") != std::string::npos, c.logged);
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_self = std::filesystem::canonical("/proc/self/exe").string();
  if (argc == 4 && std::string(argv[1]) == "--child") return ChildMain(std::stoi(argv[2]), argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
