// hidsim seen from a second process: this test process enumerates, opens and talks to the daemon's models
// through the same HID calls, and drives the daemon with its command line.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "../common/ClockTestSupport.h"
#include "../../devsim/src/HidsimServer.h"
#include "devsim/ReceiverBootloader.h"
#include "devsim/devsim.h"
#include "devsim_test_support.h"
#include "plat/clock.h"
#include "plat_hid/SimProtocol.h"

extern char** environ;

namespace {

using devsim::MakeCommand;
using devsim_test::Host;

struct RunResult {
  int code = -1;
  std::string out;
};

RunResult Spawn(const std::vector<std::string>& args, pid_t* background = nullptr) {
  std::vector<char*> argv;
  std::string exe = HIDSIM_EXE;
  argv.push_back(exe.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  RunResult r;
  if (pipe(pipeFds) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  if (!background) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);  // the reason of a refusal too
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    return r;
  }
  if (background) {
    close(pipeFds[0]);
    *background = pid;
    r.code = 0;
    return r;
  }
  char buf[4096];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

RunResult Hidsim(const std::vector<std::string>& args) { return Spawn(args); }

// Waits (bounded, in real time) for a child to end; false when it did not.
bool Reap(pid_t pid, int* status) {
  return clocktest::WaitUntil([&] { return waitpid(pid, status, WNOHANG) == pid; });
}

// Waits (bounded, in real time) until the daemon answers on the socket; the connection, or -1.
int ConnectWhenUp(const std::string& socket) {
  int fd = -1;
  clocktest::WaitUntil([&] { return (fd = plat::hid::wire::ConnectToDaemon(socket)) >= 0; });
  return fd;
}

class HidsimDaemon : public devsim_test::PrivateDesktop {
 protected:
  void SetUp() override {
    PrivateDesktop::SetUp();
    ASSERT_EQ(Spawn({"serve", "--plug", "wired"}, &pid_).code, 0);
    std::string socket = plat::hid::wire::SocketPath();
    const int fd = ConnectWhenUp(socket);
    ASSERT_GE(fd, 0) << "hidsim did not come up on " << socket;
    close(fd);
  }
  void TearDown() override {
    if (pid_ > 0) {
      int status = 0;
      Hidsim({"stop"});
      if (!Reap(pid_, &status)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    PrivateDesktop::TearDown();
  }
  pid_t pid_ = 0;
};

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

TEST_F(HidsimDaemon, ModelsAreSeenAndAnsweredAcrossProcesses) {
  auto paths = devsim_test::EnumerateHidPaths();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_NE(Narrow(paths[0]).find("vid_320f&pid_225a&mi_01&col03#"), std::string::npos);
  EXPECT_NE(Narrow(paths[1]).find("vid_320f&pid_225a&mi_01&col04#"), std::string::npos);

  Host command(paths[1]);
  ASSERT_TRUE(command.IsOpen());
  HIDD_ATTRIBUTES attr{};
  ASSERT_TRUE(HidD_GetAttributes(command.Handle(), &attr));
  EXPECT_EQ(attr.ProductID, 0x225A);
  EXPECT_EQ(attr.VersionNumber, 0x0113);
  auto write = MakeCommand(0x06, 2, 128 + 2, {0x04, 0x01});
  auto reply = command.Exchange(write);
  ASSERT_TRUE(reply) << command.LastError();
  EXPECT_EQ((*reply)[3], 0x06);
  reply = command.Exchange(MakeCommand(0x05, 4, 128));
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[8 + 2], 0x04);
  EXPECT_EQ((*reply)[8 + 3], 0x01);

  RunResult capture = Hidsim({"capture", "1"});
  EXPECT_EQ(capture.code, 0);
  EXPECT_NE(capture.out.find(std::string("col04 out 04 8f 00 06 02 82 00 00 04 01")), std::string::npos)
      << capture.out;

  // A device event made with the command line reaches this process's reader.
  Host events(paths[0]);
  ASSERT_EQ(Hidsim({"event", "1", "profile", "2"}).code, 0);
  auto e = events.Read(5000, 3);
  ASSERT_TRUE(e) << events.LastError();
  EXPECT_EQ(*e, (std::vector<uint8_t>{0x03, 0x02, 0x10}));

  // Unplug: the pending read fails, the paths are gone, and they come back with the model.
  // The read allows the other process seconds to tell the unplug.
  clocktest::Call reader([&] { return command.Read(30000); });
  ASSERT_EQ(Hidsim({"unplug", "1"}).code, 0);
  ASSERT_TRUE(reader.Ends());
  EXPECT_FALSE(reader.Result());
  EXPECT_EQ(command.LastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_TRUE(devsim_test::EnumerateHidPaths().empty());
  EXPECT_FALSE(Host(paths[1]).IsOpen());
  ASSERT_EQ(Hidsim({"replug", "1"}).code, 0);
  EXPECT_EQ(devsim_test::EnumerateHidPaths(), paths);

  // When the daemon ends, its devices leave this process's bus.
  ASSERT_EQ(Hidsim({"stop"}).code, 0);
  int status = 0;
  ASSERT_TRUE(Reap(pid_, &status));
  pid_ = 0;
  EXPECT_TRUE(devsim_test::EnumerateHidPaths().empty());
  EXPECT_NE(Hidsim({"list"}).code, 0);
}

// "unplug" keeps of a model only what "replug" needs: its memory, with what was set while it was away, and
// not the reports it took and sent; "list" tells it apart. A cable and a receiver in front of one mouse
// share that memory whichever of the two is unplugged.
TEST_F(HidsimDaemon, AnUnpluggedModelKeepsItsMemoryForTheReplugAndNotItsReports) {
  ASSERT_EQ(Hidsim({"plug", "receiver", "--share", "1"}).out, "2\n");
  auto paths = devsim_test::EnumerateHidPaths();
  ASSERT_EQ(paths.size(), 4u);
  const std::wstring cable = paths[1];
  std::wstring receiver;
  for (const auto& p : paths)
    if (Narrow(p).find("pid_225b&mi_01&col04#") != std::string::npos) receiver = p;
  ASSERT_FALSE(receiver.empty());
  {
    Host command(cable);
    ASSERT_TRUE(command.Exchange(MakeCommand(0x06, 2, 128 + 2, {0x04, 0x01})));
  }
  ASSERT_NE(Hidsim({"capture", "1"}).out, "");

  ASSERT_EQ(Hidsim({"unplug", "1"}).code, 0);
  EXPECT_EQ(Hidsim({"list"}).out,
            "1 320f:225a version 0113 unplugged, kept for replug\n2 320f:225b version 0107 plugged\n");
  EXPECT_EQ(Hidsim({"capture", "1"}).out, "");
  // The receiver goes on with the mouse's memory, and changes it.
  {
    Host command(receiver);
    ASSERT_TRUE(command.Exchange(MakeCommand(0x06, 1, 128 + 4, {0x07})));
  }
  ASSERT_EQ(Hidsim({"unplug", "2"}).code, 0);
  ASSERT_EQ(Hidsim({"set", "1", "config", "0", "3"}).code, 0);  // the current profile, while both are away
  ASSERT_EQ(Hidsim({"replug", "1"}).code, 0);
  EXPECT_EQ(Hidsim({"list"}).out,
            "1 320f:225a version 0113 plugged\n2 320f:225b version 0107 unplugged, kept for replug\n");
  Host command(cable);
  auto block = command.Exchange(MakeCommand(0x05, 5, 128));
  ASSERT_TRUE(block) << command.LastError();
  EXPECT_EQ(std::vector<uint8_t>(block->begin() + 8 + 2, block->begin() + 8 + 5), (std::vector<uint8_t>{0x04, 0x01, 0x07}));
  auto current = command.Exchange(MakeCommand(0x05, 1, 0));
  ASSERT_TRUE(current);
  EXPECT_EQ((*current)[8], 3);
}

TEST_F(HidsimDaemon, CommandLinePlugsLinksFaultsAndDumps) {
  RunResult plugged = Hidsim({"plug", "receiver2", "--kind", "0"});
  ASSERT_EQ(plugged.code, 0);
  EXPECT_EQ(plugged.out, "2\n");
  auto paths = devsim_test::EnumerateHidPaths();
  ASSERT_EQ(paths.size(), 4u);
  std::wstring receiverCommand;
  for (auto& p : paths)
    if (Narrow(p).find("pid_2260&mi_00&col05#") != std::string::npos) receiverCommand = p;
  ASSERT_FALSE(receiverCommand.empty());
  Host receiver(receiverCommand);
  auto query = receiver.Exchange(MakeCommand(0xAA, 0, 0));
  ASSERT_TRUE(query);
  EXPECT_EQ((*query)[8], 0xFF);
  EXPECT_EQ((*query)[9], 0x00);

  ASSERT_EQ(Hidsim({"link", "2", "down"}).code, 0);
  query = receiver.Exchange(MakeCommand(0xAA, 0, 0));
  ASSERT_TRUE(query);
  EXPECT_EQ((*query)[8], 0x00);
  auto refused = receiver.Exchange(MakeCommand(0x1A, 6, 0));
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)[3], 0xAA);
  EXPECT_EQ(std::vector<uint8_t>(refused->begin() + 4, refused->begin() + 7), (std::vector<uint8_t>{6, 0, 0}));
  // A receiver whose out-of-reach word carries a length and offset of its own, and back to the echo.
  ASSERT_EQ(Hidsim({"link", "2", "word", "0", "0x1234"}).code, 0);
  refused = receiver.Exchange(MakeCommand(0x1A, 6, 0));
  ASSERT_TRUE(refused);
  EXPECT_EQ(std::vector<uint8_t>(refused->begin() + 3, refused->begin() + 7),
            (std::vector<uint8_t>{0xAA, 0, 0x34, 0x12}));
  EXPECT_EQ(Hidsim({"link", "2", "word", "256", "0"}).code, 2);
  ASSERT_EQ(Hidsim({"link", "2", "word", "echo"}).code, 0);
  EXPECT_EQ((*receiver.Exchange(MakeCommand(0x1A, 6, 0)))[4], 6);
  ASSERT_EQ(Hidsim({"link", "2", "down-for", "1"}).code, 0);
  EXPECT_EQ((*receiver.Exchange(MakeCommand(0xAA, 0, 0)))[8], 0x00);
  EXPECT_EQ((*receiver.Exchange(MakeCommand(0xAA, 0, 0)))[8], 0xFF);
  EXPECT_EQ(Hidsim({"link", "2", "down-for", "x"}).code, 2);
  ASSERT_EQ(Hidsim({"link", "2", "up"}).code, 0);

  ASSERT_EQ(Hidsim({"keys", "2", "171"}).code, 0);
  ASSERT_EQ(Hidsim({"set", "2", "config", "0", "3"}).code, 0);
  ASSERT_EQ(Hidsim({"set", "2", "keys", "0", "0x70", "0x02", "0"}).code, 0);
  EXPECT_EQ((*receiver.Exchange(MakeCommand(0x03, 24, 0)))[8 + 5], 171);
  EXPECT_EQ((*receiver.Exchange(MakeCommand(0x05, 1, 0)))[8], 3);
  auto keys = receiver.Exchange(MakeCommand(0x07, 3, 0));
  ASSERT_TRUE(keys);
  EXPECT_EQ(std::vector<uint8_t>(keys->begin() + 8, keys->begin() + 11), (std::vector<uint8_t>{0x70, 0x02, 0}));
  EXPECT_EQ(Hidsim({"set", "2", "power", "5", "1", "2"}).code, 2);  // past the 6-byte block
  EXPECT_EQ(Hidsim({"set", "2", "sideways", "0", "1"}).code, 2);
  EXPECT_EQ(Hidsim({"set", "2", "config", "0", "256"}).code, 2);

  ASSERT_EQ(Hidsim({"battery", "2", "42", "1"}).code, 0);
  auto power = receiver.Exchange(MakeCommand(0x1A, 6, 0));
  ASSERT_TRUE(power);
  EXPECT_EQ((*power)[8], 42);
  EXPECT_EQ((*power)[9], 1);

  ASSERT_EQ(Hidsim({"fault", "2", "status-fe", "command=0x05"}).code, 0);
  auto status = receiver.Exchange(MakeCommand(0x05, 1, 0));
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)[7], 0xFE);

  RunResult dump = Hidsim({"dump", "2"});
  ASSERT_EQ(dump.code, 0);
  EXPECT_NE(dump.out.find("model 320f:2260 version 0101 plugged link up"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("area power (6 bytes)\n  0000: 2a 01 00 00 00 00"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("col05 out     04"), std::string::npos) << dump.out;
  EXPECT_NE(Hidsim({"unplug", "9"}).code, 0);
}

TEST_F(HidsimDaemon, KeyboardPadAndHeadsetArePluggedAndDriven) {
  struct Plug {
    std::vector<std::string> args;
    std::string id;
  } plugs[] = {
      {{"plug", "keyboard"}, "2\n"},
      {{"plug", "keyboard-receiver", "--share", "2"}, "3\n"},
      {{"plug", "mousepad"}, "4\n"},
      {{"plug", "headset", "--version", "0x0105"}, "5\n"},
  };
  for (const auto& p : plugs) {
    RunResult r = Hidsim(p.args);
    ASSERT_EQ(r.code, 0) << p.args[1];
    EXPECT_EQ(r.out, p.id) << p.args[1];
  }
  const std::string list = Hidsim({"list"}).out;
  for (const char* line : {"2 0000:0000 version 0100 plugged\n", "4 320f:1004 version 0100 plugged\n",
                           "5 0c76:1630 version 0105 plugged\n"})
    EXPECT_NE(list.find(line), std::string::npos) << list;

  std::wstring pad, headset, keyboardAir;
  for (auto& p : devsim_test::EnumerateHidPaths()) {
    const std::string n = Narrow(p);
    if (n.find("pid_1004&mi_01&col04#") != std::string::npos) pad = p;
    if (n.find("pid_1630&mi_03&col02#") != std::string::npos) headset = p;
  }
  ASSERT_FALSE(pad.empty());
  ASSERT_FALSE(headset.empty());

  ASSERT_EQ(Hidsim({"phone", "4", "3"}).code, 0);
  Host padHost(pad);
  auto power = padHost.Exchange(MakeCommand(0x1A, 6, 0));
  ASSERT_TRUE(power);
  EXPECT_EQ((*power)[8 + 5], 3);

  // The 17-byte LED report crosses to the daemon at its own length.
  Host headsetHost(headset);
  std::vector<uint8_t> led(17, 0);
  led[0] = 0xFF;
  led[1] = 0x22;
  led[2] = 0xAA;
  led[4] = 0x7B;
  ASSERT_TRUE(HidD_SetOutputReport(headsetHost.Handle(), led.data(), 17)) << GetLastError();
  led[0] = 0x04;
  EXPECT_FALSE(HidD_SetOutputReport(headsetHost.Handle(), led.data(), 17));
  const std::string dump = Hidsim({"dump", "5"}).out;
  EXPECT_NE(dump.find("  22: 7b0000 "), std::string::npos) << dump;
  EXPECT_NE(dump.find("col02 out     ff 22 aa"), std::string::npos) << dump;

  // The two keyboard models share one keyboard: a key count set through one shows through the other.
  ASSERT_EQ(Hidsim({"keys", "2", "12"}).code, 0);
  EXPECT_NE(Hidsim({"dump", "3"}).out.find("area info (34 bytes)\n  0000: 01 08 00 aa 00 0c"), std::string::npos);
  ASSERT_EQ(Hidsim({"event", "2", "count"}).code, 0);

  const std::pair<std::vector<std::string>, const char*> refused[] = {
      {{"phone", "2", "1"}, "is no mouse pad"},
      {{"plug", "keyboard-receiver", "--share", "1"}, "is no keyboard"},
      {{"plug", "headset", "--kind", "1"}, "unknown option"},
      {{"plug", "wired", "--version"}, "needs a value"},
      {{"plug", "toaster"}, "unknown model"},
  };
  for (const auto& [args, why] : refused) {
    RunResult r = Spawn(args);
    EXPECT_EQ(r.code, 2) << args[0] << " " << args[1];
    EXPECT_NE(r.out.find(why), std::string::npos) << r.out;
  }
}

TEST_F(HidsimDaemon, HostFaultsReachTheClientsAndTheCaptureKeepsItsLimit) {
  auto paths = devsim_test::EnumerateHidPaths();
  ASSERT_EQ(paths.size(), 2u);
  const std::wstring events = paths[0], command = paths[1];
  using devsim::HostFaultKind;
  struct Case {
    std::vector<std::string> args;
    HostFaultKind kind;
    std::wstring path;
    std::vector<DWORD> tries;
  };
  const DWORD gen = ERROR_GEN_FAILURE, denied = ERROR_ACCESS_DENIED;
  const Case cases[] = {
      {{"open", "skip=1", "count=2"}, HostFaultKind::OpenRefused, command, {0, denied, denied, 0}},
      {{"enumeration"}, HostFaultKind::EnumerationFails, command, {gen, 0}},
      {{"attributes", "interface=events"}, HostFaultKind::AttributesUnreadable, events, {gen, 0}},
      {{"read"}, HostFaultKind::ReadFails, events, {gen, 0}},  // the event interface unless told otherwise
      {{"read", "interface=command", "count=-1"}, HostFaultKind::ReadFails, command, {gen, gen, gen}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = {"fault", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(Hidsim(args).code, 0);
    std::vector<DWORD> results;
    for (size_t i = 0; i < c.tries.size(); ++i) results.push_back(devsim_test::TryHostOperation(c.kind, c.path));
    EXPECT_EQ(results, c.tries);
  }
  EXPECT_NE(Hidsim({"dump", "1"}).out.find("host faults\n  col04 read skip 0 count -1\n"), std::string::npos);
  ASSERT_EQ(Hidsim({"fault", "1", "clear"}).code, 0);
  EXPECT_EQ(devsim_test::TryHostOperation(HostFaultKind::ReadFails, command), 0u);
  for (const auto& bad : {std::vector<std::string>{"fault", "1", "open", "interface=sideways"},
                          std::vector<std::string>{"fault", "1", "read", "command=5"},
                          std::vector<std::string>{"fault", "1", "led-report"},  // a mouse has no LED reports
                          std::vector<std::string>{"capture", "1", "limit", "-1"},
                          std::vector<std::string>{"capture", "1", "sideways"}})
    EXPECT_EQ(Hidsim(bad).code, 2) << bad[2];

  // The capture keeps the last reports only.
  ASSERT_EQ(Hidsim({"capture", "1", "limit", "2"}).code, 0);
  Host host(command);
  for (uint8_t profile : {1, 2, 3}) ASSERT_TRUE(host.Exchange(MakeCommand(0x06, 1, 0, {profile})));
  const std::string capture = Hidsim({"capture", "1"}).out;
  EXPECT_EQ(std::count(capture.begin(), capture.end(), '\n'), 2) << capture;
  EXPECT_EQ(capture.rfind("col04 out 04 0a 00 06 01 00 00 00 03 00", 0), 0u) << capture;  // the third request
  EXPECT_NE(capture.find("\ncol04 in 04"), std::string::npos) << capture;                  // and its reply
}

// A record longer than one frame of the wire comes whole, in parts.
TEST_F(HidsimDaemon, CaptureLongerThanAFrameArrivesWhole) {
  auto paths = devsim_test::EnumerateHidPaths();
  ASSERT_EQ(paths.size(), 2u);
  Host command(paths[1]);
  ASSERT_TRUE(command.IsOpen());
  ASSERT_EQ(Hidsim({"capture", "1", "clear"}).code, 0);
  // A report is a line of about 200 characters: 6,000 reports are past the frame bound.
  constexpr int kExchanges = 3000;
  for (int i = 0; i < kExchanges; ++i)
    ASSERT_TRUE(command.Exchange(MakeCommand(0x06, 1, 0, {static_cast<uint8_t>(i % 4)}))) << i;
  const RunResult capture = Hidsim({"capture", "1"});
  ASSERT_EQ(capture.code, 0) << capture.out.substr(0, 200);
  EXPECT_GT(capture.out.size(), size_t{plat::hid::wire::kMaxFrame});
  EXPECT_EQ(std::count(capture.out.begin(), capture.out.end(), '\n'), 2 * kExchanges);
  EXPECT_EQ(capture.out.rfind("col04 out 04 ", 0), 0u);
  EXPECT_EQ(capture.out.find("left out"), std::string::npos);
}

// Past the answer's bound the newest reports stay and the first line says how many are left out.
TEST(HidsimCaptureText, KeepsTheNewestReportsWithinTheBound) {
  const std::vector<devsim::CapturedReport> captured = {
      {devsim::ReportKind::Output, 1, 4, {0x04, 0x01}},
      {devsim::ReportKind::Input, 1, 4, {0x04, 0x02}},
      {devsim::ReportKind::Feature, 1, 3, {0x03, 0x03}},
  };
  const std::string whole = "col04 out 04 01\ncol04 in 04 02\ncol03 feature 03 03\n";
  struct Case {
    size_t bound;
    std::string text;
  };
  const Case cases[] = {
      {1000, whole},
      {160 + 35, "hidsim: 1 earlier reports left out, the last 2 follow (\"capture ID limit N\" keeps the last N)\n"
                 "col04 in 04 02\ncol03 feature 03 03\n"},
      {160, "hidsim: 3 earlier reports left out, the last 0 follow (\"capture ID limit N\" keeps the last N)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bound);
    EXPECT_EQ(devsim::HidsimServer::CaptureText(captured, c.bound), c.text);
  }
}

TEST_F(HidsimDaemon, LateRepliesRunOnTheClientsClock) {
  ASSERT_EQ(Hidsim({"fault", "1", "late", "delay=1500", "command=0x05"}).code, 0);
  auto paths = devsim_test::EnumerateHidPaths();
  ASSERT_EQ(paths.size(), 2u);
  plat::ScopedVirtualClock clock;
  Host command(paths[1]);
  ASSERT_EQ(command.Write(MakeCommand(0x05, 1, 0)), 0u);
  EXPECT_FALSE(command.Read(0));
  clocktest::Call reader([&] { return command.Read(5000); });
  ASSERT_TRUE(clocktest::WaitForWaiters(2));  // the read and the bus scheduler
  clock.Advance(1500);
  ASSERT_TRUE(reader.Ends());
  const std::optional<std::vector<uint8_t>> reply = reader.Result();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[3], 0x05);

  RunResult bad = Hidsim({"fault", "1", "sideways"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(Hidsim({"link", "1", "down"}).code, 2);  // a cable has no link to take down
}

TEST_F(HidsimDaemon, UpgradableReceiverSwitchesToItsBootLoaderAndShowsItsState) {
  RunResult plugged = Hidsim({"plug", "receiver2-upgradable", "--version", "0x0105", "--fault", "status:0x80:3"});
  ASSERT_EQ(plugged.code, 0);
  EXPECT_EQ(plugged.out, "2\n");
  EXPECT_EQ(Hidsim({"state", "2"}).out, "mode application\nfirmware 0x0105\npackets 0\nmode-switches 0\n");
  EXPECT_NE(Hidsim({"list"}).out.find("2 320f:2260 version 0105 plugged upgradable application\n"), std::string::npos);

  std::wstring modeSwitch;
  for (auto& p : devsim_test::EnumerateHidPaths())
    if (Narrow(p).find("pid_2260&mi_02") != std::string::npos) modeSwitch = p;
  ASSERT_FALSE(modeSwitch.empty());
  {
    Host receiver(modeSwitch);
    ASSERT_TRUE(receiver.IsOpen());
    std::vector<uint8_t> report(65, 0);
    report[1] = 0x06;
    report[2] = 0x5A;
    report[3] = 0xA5;
    ASSERT_TRUE(HidD_SetFeature(receiver.Handle(), report.data(), static_cast<ULONG>(report.size())));
  }
  const std::string state = Hidsim({"state", "2"}).out;
  EXPECT_NE(state.find("mode boot-loader\n"), std::string::npos) << state;
  EXPECT_NE(state.find("mode-switches 1\n"), std::string::npos) << state;
  bool bootLoader = false;
  for (auto& p : devsim_test::EnumerateHidPaths()) bootLoader |= Narrow(p).find("vid_1a86&pid_fe07") != std::string::npos;
  EXPECT_TRUE(bootLoader);

  // An unplug takes off the bus whatever the entry shows, here the boot loader; a replug brings it back.
  auto bootLoaderPaths = [] {
    size_t count = 0;
    for (auto& p : devsim_test::EnumerateHidPaths()) count += Narrow(p).find("vid_1a86&pid_fe07") != std::string::npos;
    return count;
  };
  ASSERT_EQ(Hidsim({"unplug", "2"}).code, 0);
  EXPECT_NE(Hidsim({"state", "2"}).out.find("mode absent\n"), std::string::npos);
  EXPECT_EQ(bootLoaderPaths(), 0u);
  ASSERT_EQ(Hidsim({"replug", "2"}).code, 0);
  EXPECT_NE(Hidsim({"state", "2"}).out.find("mode boot-loader\n"), std::string::npos);
  EXPECT_EQ(bootLoaderPaths(), 1u);

  EXPECT_EQ(Hidsim({"state", "1"}).code, 2);  // the cable mouse has no boot loader
  EXPECT_EQ(Hidsim({"plug", "receiver2-upgradable", "--fault", "sideways:0x80"}).code, 2);
  EXPECT_EQ(Hidsim({"plug", "receiver2-upgradable", "--reply-delay"}).code, 2);
}

}  // namespace

namespace {

TEST(HidsimTool, HelpAndUnknownCommandsAnswerWithoutADaemon) {
  RunResult help = Hidsim({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("usage: hidsim"), std::string::npos);
  RunResult unknown = Hidsim({"frobnicate"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.out.find("usage: hidsim"), std::string::npos);
}

class HidsimPeers : public devsim_test::PrivateDesktop {};

TEST_F(HidsimPeers, ServeMakesAMissingDesktopDirectoryAndClosesAHalfFrame) {
  // The desktop directory of the socket does not exist yet.
  std::string socket = dir_ + "/not-yet/desk/hidsim.sock";
  setenv("HIDSIM_SOCKET", socket.c_str(), 1);
  pid_t pid = 0;
  ASSERT_EQ(Spawn({"serve"}, &pid).code, 0);
  const int fd = ConnectWhenUp(socket);
  ASSERT_GE(fd, 0) << "hidsim did not come up on " << socket;
  struct stat st{};
  ASSERT_EQ(stat((dir_ + "/not-yet/desk").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A frame that stops half-way no longer holds a daemon thread: the connection is closed.
  const uint8_t half[] = {100, 0, 0, 0, 2, 0};
  ASSERT_EQ(send(fd, half, sizeof half, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof half));
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 20000), 1);
  char byte;
  EXPECT_EQ(recv(fd, &byte, 1, 0), 0);
  close(fd);
  EXPECT_EQ(Hidsim({"list"}).code, 0) << "the daemon still answers";

  Hidsim({"stop"});
  int status = 0;
  if (!Reap(pid, &status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  unsetenv("HIDSIM_SOCKET");
}

TEST_F(HidsimDaemon, AnAnswerComesInOneWriteWithTheReplyTheDeviceSentMeanwhile) {
  // A bus client of its own: the greeting, then an output report to the mouse's command collection.
  using namespace plat::hid::wire;
  int fd = ConnectToDaemon(SocketPath());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(SendFrame(fd, Writer(Frame::HelloBus).U32(1).Data()));
  FrameReader frames(fd);
  std::vector<uint8_t> frame;
  uint64_t command = 0;
  for (bool synced = false; !synced;) {
    ASSERT_TRUE(frames.Next(frame, 10000));
    Reader r(frame);
    const Frame type = r.Type();
    if (type == Frame::Added) {
      const uint64_t key = r.U64();
      if (Narrow(r.WStr()).find("col04#") != std::string::npos) command = key;
    }
    synced = type == Frame::Synced;
  }
  ASSERT_NE(command, 0u);
  ASSERT_TRUE(SendFrame(fd, Writer(Frame::Output).U32(7).U64(command).Bytes(MakeCommand(0x05, 4, 128)).Data()));
  // Both frames are in what one receive takes: the device's reply first, then the answer.
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  std::vector<uint8_t> bytes(65536);
  const ssize_t n = recv(fd, bytes.data(), bytes.size(), 0);
  ASSERT_GT(n, 8);
  bytes.resize(static_cast<size_t>(n));
  std::vector<Frame> types;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    const uint32_t length = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    ASSERT_LE(at + 4 + length, bytes.size()) << "a whole frame";
    types.push_back(static_cast<Frame>(bytes[at + 4]));
    at += 4 + length;
  }
  EXPECT_EQ(types, (std::vector<Frame>{Frame::Input, Frame::Result}));
  close(fd);
}

TEST_F(HidsimDaemon, ARequestConnectionCarriesWhatItsRequestsSentToItsBusConnection) {
  using namespace plat::hid::wire;
  const int bus = ConnectToDaemon(SocketPath());
  ASSERT_GE(bus, 0);
  ASSERT_TRUE(SendFrame(bus, Writer(Frame::HelloBus).U32(1).Data()));
  FrameReader busFrames(bus);
  std::vector<uint8_t> frame;
  uint64_t command = 0, token = 0;
  for (bool synced = false; !synced;) {
    ASSERT_TRUE(busFrames.Next(frame, 10000));
    Reader r(frame);
    const Frame type = r.Type();
    if (type == Frame::Added) {
      const uint64_t key = r.U64();
      if (Narrow(r.WStr()).find("col04#") != std::string::npos) command = key;
    }
    if (type == Frame::Synced) {
      r.U32();
      token = r.U64();
      synced = r.Ok();
    }
  }
  ASSERT_NE(command, 0u);
  ASSERT_NE(token, 0u);
  // A token of no bus connection is refused; its own is taken.
  struct Case {
    uint64_t token;
    Frame answer;
  };
  int requests = -1;
  for (const Case& c : {Case{token + 1, Frame::Result}, Case{token, Frame::Synced}}) {
    if (requests >= 0) close(requests);
    requests = ConnectToDaemon(SocketPath());
    ASSERT_GE(requests, 0);
    ASSERT_TRUE(SendFrame(requests, Writer(Frame::HelloRequests).U32(2).U64(c.token).Data()));
    ASSERT_TRUE(ReceiveFrame(requests, frame, 10000));
    EXPECT_EQ(Reader(frame).Type(), c.answer) << c.token;
  }
  // The device's reply comes ahead of the answer on the request connection, and not on the bus connection.
  ASSERT_TRUE(SendFrame(requests, Writer(Frame::Output).U32(3).U64(command).Bytes(MakeCommand(0x05, 4, 128)).Data()));
  FrameReader requestFrames(requests);
  std::vector<Frame> types;
  for (int i = 0; i < 2 && requestFrames.Next(frame, 10000); ++i) types.push_back(Reader(frame).Type());
  EXPECT_EQ(types, (std::vector<Frame>{Frame::Input, Frame::Result}));
  ASSERT_TRUE(SendFrame(bus, Writer(Frame::Sync).U32(4).Data()));
  ASSERT_TRUE(busFrames.Next(frame, 10000));
  EXPECT_EQ(Reader(frame).Type(), Frame::Synced);
  close(requests);
  close(bus);
}

// The path of the first boot loader on the bus, or nothing.
std::wstring BootLoaderPath() {
  for (auto& p : devsim_test::EnumerateHidPaths())
    if (Narrow(p).find("vid_1a86&pid_fe07") != std::string::npos) return p;
  return {};
}

std::vector<uint8_t> BootLoaderReport(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> report(devsim::kBootLoaderReportLength, 0);
  std::copy(payload.begin(), payload.end(), report.begin() + 1);
  return report;
}

// Writes an image through the boot loader as Flashlift does: the opening command, both passes in packets
// of 32 bytes, each answered by status 00 00, then the closing and the final command. False at the first
// packet that fails.
bool WriteImage(Host& bootLoader, const std::vector<uint8_t>& image) {
  auto accepted = [&](const std::vector<uint8_t>& payload) {
    if (bootLoader.Write(BootLoaderReport(payload)) != 0) return false;
    auto status = bootLoader.Read(5000, devsim::kBootLoaderReportLength);
    return status && (*status)[1] == 0 && (*status)[2] == 0;
  };
  if (!accepted({0x81, 0x02, 0x00, 0x00})) return false;
  for (const uint8_t command : {0x80, 0x82})
    for (size_t offset = 0; offset < image.size(); offset += 32) {
      const size_t n = std::min<size_t>(32, image.size() - offset);
      std::vector<uint8_t> packet = {command, static_cast<uint8_t>(n), static_cast<uint8_t>(offset),
                                     static_cast<uint8_t>(offset >> 8)};
      packet.insert(packet.end(), image.begin() + static_cast<long>(offset), image.begin() + static_cast<long>(offset + n));
      if (!accepted(packet)) return false;
    }
  return bootLoader.Write(BootLoaderReport({0x83, 0x02, 0x00, 0x00})) == 0 &&
         bootLoader.Write(BootLoaderReport({0x84, 0x01, 0x01})) == 0;
}

// Pulled out while it was on its way back from its boot loader, the receiver holds the firmware written
// into it: a replug brings it back in its application mode with that version.
TEST_F(HidsimDaemon, AReplugDuringTheReturnBringsTheInstalledFirmware) {
  ASSERT_EQ(Hidsim({"plug", "receiver2-upgradable", "--boot-loader", "--return-delay", "600000"}).out, "2\n");
  {
    Host bootLoader(BootLoaderPath());
    ASSERT_TRUE(bootLoader.IsOpen());
    ASSERT_TRUE(WriteImage(bootLoader, devsim::MakeTestFirmwareImage(64, 0x0201)));
  }
  EXPECT_NE(Hidsim({"state", "2"}).out.find("mode absent\nfirmware 0x0201\n"), std::string::npos);
  ASSERT_EQ(Hidsim({"unplug", "2"}).code, 0);
  ASSERT_EQ(Hidsim({"replug", "2"}).code, 0);
  EXPECT_NE(Hidsim({"state", "2"}).out.find("mode application\nfirmware 0x0201\n"), std::string::npos);
  EXPECT_TRUE(BootLoaderPath().empty());
  std::wstring modeSwitch;
  for (auto& p : devsim_test::EnumerateHidPaths())
    if (Narrow(p).find("pid_2260&mi_02") != std::string::npos) modeSwitch = p;
  Host application(modeSwitch);
  ASSERT_TRUE(application.IsOpen());
  HIDD_ATTRIBUTES attributes{};
  ASSERT_TRUE(HidD_GetAttributes(application.Handle(), &attributes));
  EXPECT_EQ(attributes.VersionNumber, 0x0201);
}

// A boot loader that vanished (as if pulled) comes back with a replug, and takes an image again.
TEST_F(HidsimDaemon, AReplugAfterAVanishBringsTheBootLoaderBack) {
  ASSERT_EQ(Hidsim({"plug", "receiver2-upgradable", "--boot-loader", "--fault", "vanish:0x81"}).out, "2\n");
  {
    Host bootLoader(BootLoaderPath());
    ASSERT_TRUE(bootLoader.IsOpen());
    EXPECT_EQ(bootLoader.Write(BootLoaderReport({0x81, 0x02, 0x00, 0x00})), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  }
  EXPECT_NE(Hidsim({"state", "2"}).out.find("mode absent\n"), std::string::npos);
  EXPECT_TRUE(BootLoaderPath().empty());
  ASSERT_EQ(Hidsim({"replug", "2"}).code, 0);
  EXPECT_NE(Hidsim({"state", "2"}).out.find("mode boot-loader\n"), std::string::npos);
  {
    Host bootLoader(BootLoaderPath());
    ASSERT_TRUE(bootLoader.IsOpen());
    EXPECT_TRUE(WriteImage(bootLoader, devsim::MakeTestFirmwareImage(64, 0x0201)));
  }
  EXPECT_NE(Hidsim({"state", "2"}).out.find("mode application\nfirmware 0x0201\n"), std::string::npos);
}

TEST_F(HidsimDaemon, AWriteThatUnplugsTheDeviceFailsAndTheDeviceHasLeftWhenItReturns) {
  auto paths = devsim_test::EnumerateHidPaths();
  ASSERT_EQ(paths.size(), 2u);
  Host command(paths[1]);
  ASSERT_TRUE(command.IsOpen());
  ASSERT_EQ(Hidsim({"fault", "1", "unplug"}).code, 0);
  EXPECT_FALSE(command.Exchange(MakeCommand(0x05, 4, 128)));
  EXPECT_EQ(command.LastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_TRUE(devsim_test::EnumerateHidPaths().empty());
}

}  // namespace
