// The desktop bus between processes: registered identifiers, broadcasts, WM_COPYDATA both ways, a
// process that dies, and a message box answered through desktopctl. The test binary re-runs itself
// as the other processes ("--child ...") and always ends them.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../../../platform/user/bus_post_office.h"
#include "../../common/BusSocket.h"
#include "plat/automation.h"
#include "plat/clock.h"
#include "plat/debug.h"
#include "plat/desktop_bus.h"
#include "plat/local_messages.h"
#include "test_desktop.h"
#include "windows.h"

extern char** environ;

using usertest::Handler;
using usertest::MakeWindow;
using usertest::PumpUntil;

namespace {

std::string g_self;

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A child process of this test; killed and reaped when it goes out of scope.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    args.insert(args.begin(), {g_self, "--child"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("USERTEST_CHILD", "1", 1);
    if (posix_spawn(&pid_, g_self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    unsetenv("USERTEST_CHILD");
  }
  ~Child() { End(); }
  pid_t pid() const { return pid_; }
  // Waits up to realMs for the exit; kills it after that. Returns the exit status (-1 killed).
  int End(int realMs = 3000) {
    if (pid_ <= 0) return -1;
    int status = 0;
    for (int waited = 0; waited < realMs; waited += 10) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
  }
  // Its exit status once it has ended (-1 killed by a signal); nothing while it runs.
  std::optional<int> Exited() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
};

// Runs a command and returns its standard output; *status gets its exit status.
std::string RunCommand(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int s = pclose(p);
  *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

std::string Desktopctl(const std::string& args, int* status) {
  return RunCommand(std::string("timeout 20 '") + DESKTOPCTL_PATH + "' " + args, status);
}

// ---- child processes ----

const wchar_t* kPing = L"UserBusTest.Ping";
constexpr UINT kDieMidRequest = WM_USER + 66;
// Shows the peer's window (wParam 1) or hides it (0), as the program itself does.
constexpr UINT kShowYourself = WM_USER + 67;

// The text of a wide peer's one control: its control tree is larger than a socket's buffer, so an
// asker that does not read the answer holds its write.
constexpr size_t kWideText = 300000;

class WideTree : public plat::AutomationProvider {
 public:
  plat::AutomationNode Tree() override {
    plat::AutomationNode node;
    node.name = L"wide";
    node.text.assign(kWideText, L'w');
    return node;
  }
  bool Perform(const std::wstring&, const std::string&, const std::wstring&, std::string* error) override {
    *error = "nothing to do";
    return false;
  }
};

// A peer: a window "BusPeer"/<title>. A ping (posted or broadcast) is answered with WM_COPYDATA 1
// "<title>:<wParam>:<lParam>" to the parent's window; WM_COPYDATA 2 is sent back to its sender as
// WM_COPYDATA 3 with the same bytes and answered with their count + 1000. kDieMidRequest ends it
// while it handles the message. A wide peer's control tree is WideTree's.
int PeerMain(const std::string& title, bool wide) {
  UINT ping = RegisterWindowMessageW(kPing);
  std::thread([] {
    sleep(30);
    _exit(3);  // never outlive a broken test
  }).detach();
  Handler proc = [&](HWND self, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (msg == ping) {
      std::string text = title + ":" + std::to_string(wParam) + ":" + std::to_string(lParam);
      COPYDATASTRUCT cds{1, static_cast<DWORD>(text.size()), text.data()};
      // A lookup on a window's thread waits a moment only: a loaded machine may need another. Found
      // once: a peer lives within one test.
      static HWND parent = nullptr;
      for (int tries = 0; tries < 30 && parent == nullptr; ++tries) parent = FindWindowW(L"BusParent", nullptr);
      SendMessageW(parent, WM_COPYDATA, reinterpret_cast<WPARAM>(self), reinterpret_cast<LPARAM>(&cds));
      return 0;
    }
    if (msg == WM_COPYDATA) {
      auto* in = reinterpret_cast<COPYDATASTRUCT*>(lParam);
      if (in->dwData != 2) return 0;
      std::vector<uint8_t> copy(static_cast<uint8_t*>(in->lpData), static_cast<uint8_t*>(in->lpData) + in->cbData);
      COPYDATASTRUCT back{3, static_cast<DWORD>(copy.size()), copy.data()};
      SendMessageW(reinterpret_cast<HWND>(wParam), WM_COPYDATA, reinterpret_cast<WPARAM>(self),
                   reinterpret_cast<LPARAM>(&back));
      return static_cast<LRESULT>(in->cbData) + 1000;
    }
    if (msg == kDieMidRequest) _exit(5);  // the asker is still waiting for the answer
    if (msg == kShowYourself) {
      ShowWindow(self, wParam ? SW_SHOW : SW_HIDE);
      return 0;
    }
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return std::nullopt;
  };
  HWND w = MakeWindow(&proc, Wide(title).c_str(), L"BusPeer");
  if (!w) return 4;
  WideTree tree;
  if (wide) plat::RegisterAutomationProvider(w, &tree);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

// Registers the names in order and prints "name=0xID" lines.
int AtomsMain(const std::vector<std::string>& names) {
  for (auto& n : names) std::printf("%s=0x%X\n", n.c_str(), RegisterWindowMessageW(Wide(n).c_str()));
  return 0;
}

// Posts ping (wParam 0) to each window, and waits for them; then, every descriptor taken, posts ping 1
// to each, broadcasts ping 3 and posts ping 4 to each: none of them is settled while no descriptor is to
// be had (neither given up nor dropped: they wait), and once descriptors are free again they go, the
// broadcast to every peer that the desktop folder then lists, and ping 2 after them. That posts wait is
// logged once. Exit 0 when so.
int NoDescriptorsMain(const std::vector<std::string>& windows) {
  plat::DebugCapture log;
  const UINT ping = RegisterWindowMessageW(kPing);
  std::vector<HWND> peers;
  for (const auto& w : windows) peers.push_back(reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(w))));
  const auto settled = [&](std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool all = true;
    for (HWND h : peers)
      all = plat::user::WaitForPostsTo(static_cast<pid_t>(reinterpret_cast<uintptr_t>(h) >> 24), deadline) && all;
    return all;
  };
  constexpr auto kPatience = std::chrono::seconds(20);
  for (HWND h : peers) PostMessageW(h, ping, 0, 0);
  if (!settled(kPatience)) return 6;
  rlimit limit{256, 256};
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 7;
  std::vector<int> taken;
  for (int fd; (fd = dup(0)) >= 0;) taken.push_back(fd);
  for (HWND h : peers) PostMessageW(h, ping, 1, 0);
  DWORD recipients = BSM_APPLICATIONS;
  BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, ping, 3, 0);
  for (HWND h : peers) PostMessageW(h, ping, 4, 0);
  // Without a descriptor nothing can be delivered: a post settled now was given up or dropped.
  const bool settledWithout = settled(std::chrono::milliseconds(500));
  for (int fd : taken) close(fd);
  if (settledWithout) return 10;
  if (!settled(kPatience)) return 8;
  for (HWND h : peers) PostMessageW(h, ping, 2, 0);
  if (!settled(kPatience)) return 9;
  size_t told = 0;
  for (const std::string& line : log.Lines()) told += line.find("no descriptor to be had") != std::string::npos;
  return told == 1 ? 0 : 11;
}

// ---- the parent side ----

struct Collector {
  std::vector<std::string> texts;
  std::vector<HWND> senders;
  std::vector<uint8_t> echoed;
  int pings = 0;
  Handler proc;
  HWND hwnd = nullptr;
  explicit Collector(UINT ping) {
    proc = [this, ping](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      if (msg == ping) ++pings;
      if (msg != WM_COPYDATA) return std::nullopt;
      auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lParam);
      auto* p = static_cast<uint8_t*>(cds->lpData);
      if (cds->dwData == 1) texts.emplace_back(reinterpret_cast<char*>(p), cds->cbData);
      if (cds->dwData == 3) echoed.assign(p, p + cds->cbData);
      senders.push_back(reinterpret_cast<HWND>(wParam));
      return 1;
    };
    hwnd = MakeWindow(&proc, L"parent", L"BusParent");
  }
  ~Collector() { DestroyWindow(hwnd); }
};

HWND WaitForPeer(const wchar_t* title) {
  HWND found = nullptr;
  PumpUntil([&] { return (found = FindWindowW(L"BusPeer", title)) != nullptr; });
  return found;
}

TEST(UserBus, RegisteredIdentifierIsTheSameInEveryProcess) {
  UINT alpha = RegisterWindowMessageW(L"UserBusTest.Alpha");
  ASSERT_GE(alpha, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageW(L"UserBusTest.Alpha"), alpha);
  int status = 0;
  std::string out = RunCommand("USERTEST_CHILD=1 '" + g_self +
                                   "' --child atoms UserBusTest.Beta userbustest.alpha UserBusTest.Gamma",
                               &status);
  ASSERT_EQ(status, 0) << out;
  std::map<std::string, UINT> child;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t eq = out.find('=', pos), nl = out.find('\n', pos);
    if (eq == std::string::npos || nl == std::string::npos) break;
    child[out.substr(pos, eq - pos)] = static_cast<UINT>(std::stoul(out.substr(eq + 1, nl - eq - 1), nullptr, 16));
    pos = nl + 1;
  }
  EXPECT_EQ(child["userbustest.alpha"], alpha);  // names compare without case
  EXPECT_NE(child["UserBusTest.Beta"], alpha);
  EXPECT_EQ(RegisterWindowMessageW(L"UserBusTest.Beta"), child["UserBusTest.Beta"]);
  EXPECT_EQ(RegisterWindowMessageA("USERBUSTEST.GAMMA"), child["UserBusTest.Gamma"]);
  EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
}

TEST(UserBus, BroadcastReachesTheWindowsOfTwoOtherProcessesAndTheSender) {
  UINT ping = RegisterWindowMessageW(kPing);
  Collector parent(ping);
  Child p1({"peer", "p1"}), p2({"peer", "p2"});
  const HWND w1 = WaitForPeer(L"p1"), w2 = WaitForPeer(L"p2");
  ASSERT_TRUE(w1);
  ASSERT_TRUE(w2);
  auto windows = plat::ListDesktopWindows();
  std::set<DWORD> pids;
  for (auto& w : windows) pids.insert(w.pid);
  EXPECT_TRUE(pids.count(static_cast<DWORD>(p1.pid())) && pids.count(static_cast<DWORD>(p2.pid())));

  PostMessageW(HWND_BROADCAST, ping, 7, 9);
  DWORD recipients = BSM_APPLICATIONS;
  EXPECT_GT(BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, ping, 8, 1), 0);
  ASSERT_TRUE(PumpUntil([&] { return parent.texts.size() >= 4 && parent.pings >= 2; }));
  std::sort(parent.texts.begin(), parent.texts.end());
  EXPECT_EQ(parent.texts, (std::vector<std::string>{"p1:7:9", "p1:8:1", "p2:7:9", "p2:8:1"}));
  EXPECT_EQ(parent.pings, 2);  // the sender's own top-level window receives its broadcast too
  for (HWND sender : parent.senders) EXPECT_TRUE(sender == w1 || sender == w2);

  PostMessageW(w1, WM_CLOSE, 0, 0);
  PostMessageW(w2, WM_CLOSE, 0, 0);
  EXPECT_EQ(p1.End(), 0);
  EXPECT_EQ(p2.End(), 0);
}

TEST(UserBus, CopyDataBothWaysAndADeadProcessLeavesNothingBehind) {
  Collector parent(RegisterWindowMessageW(kPing));
  Child peer({"peer", "echo"});
  HWND remote = WaitForPeer(L"echo");
  ASSERT_TRUE(remote);
  std::vector<uint8_t> bytes(3000);
  std::mt19937 rng(7);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  COPYDATASTRUCT cds{2, static_cast<DWORD>(bytes.size()), bytes.data()};
  // The peer sends the bytes back to us while we wait in this send.
  LRESULT r = SendMessageW(remote, WM_COPYDATA, reinterpret_cast<WPARAM>(parent.hwnd), reinterpret_cast<LPARAM>(&cds));
  EXPECT_EQ(r, 4000);
  EXPECT_EQ(parent.echoed, bytes);
  ASSERT_FALSE(parent.senders.empty());
  EXPECT_EQ(parent.senders.back(), remote);
  DWORD_PTR result = 0;
  EXPECT_TRUE(SendMessageTimeoutW(remote, WM_COPYDATA, reinterpret_cast<WPARAM>(parent.hwnd),
                                  reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, 5000, &result));
  EXPECT_EQ(result, 4000u);
  // The largest block that crosses goes and comes back; a larger one is refused here.
  bytes.resize(64 << 10);
  cds = COPYDATASTRUCT{2, static_cast<DWORD>(bytes.size()), bytes.data()};
  EXPECT_EQ(SendMessageW(remote, WM_COPYDATA, reinterpret_cast<WPARAM>(parent.hwnd), reinterpret_cast<LPARAM>(&cds)),
            static_cast<LRESULT>(bytes.size() + 1000));
  EXPECT_EQ(parent.echoed, bytes);
  cds.cbData += 1;
  bytes.push_back(0);
  SetLastError(0);
  EXPECT_EQ(SendMessageW(remote, WM_COPYDATA, reinterpret_cast<WPARAM>(parent.hwnd), reinterpret_cast<LPARAM>(&cds)), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  wchar_t title[32];
  EXPECT_EQ(GetWindowTextW(remote, title, 32), 4);
  EXPECT_STREQ(title, L"echo");
  EXPECT_TRUE(IsWindow(remote));

  std::string socket = std::string(getenv("WIN32_DESKTOP_DIR")) + "/bus-" + std::to_string(peer.pid()) + ".sock";
  EXPECT_TRUE(std::filesystem::exists(socket));
  // The peer dies while it handles a sent message: the sender is released with an error.
  SetLastError(0);
  EXPECT_EQ(SendMessageW(remote, kDieMidRequest, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  peer.Kill();  // reaped; it died without cleaning up
  EXPECT_FALSE(IsWindow(remote));
  EXPECT_EQ(SendMessageW(remote, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(FindWindowW(L"BusPeer", L"echo"));
  EXPECT_FALSE(std::filesystem::exists(socket));  // the stale socket was removed
  PostMessageW(HWND_BROADCAST, WM_USER, 0, 0);   // and broadcasts go on
}

// A process that stopped accepting on its socket (stopped, or its bus thread stuck) with a full
// backlog: asking the desktop gives up on it at once instead of hanging in connect.
TEST(UserBus, APeerThatStopsAcceptingHoldsNobody) {
  std::string path = std::string(getenv("WIN32_DESKTOP_DIR")) + "/bus-1.sock";  // pid 1 is alive
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  std::vector<int> queued;
  for (int i = 0; i < 8; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      break;  // the backlog is full
    }
    queued.push_back(fd);
  }
  auto listed = std::make_shared<std::promise<size_t>>();
  auto done = listed->get_future();
  std::thread([listed] { listed->set_value(plat::ListDesktopWindows().size()); }).detach();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  for (int fd : queued) close(fd);
  close(listener);
  unlink(path.c_str());
}

// ---- hostile peers ----

// The raw bytes to the process's bus socket; what came back before it closed the connection
// (a frame, or nothing), or nullopt when it neither answered nor closed within 10 s.
std::optional<std::string> RawExchange(pid_t pid, const std::string& bytes) {
  int fd = ConnectToBus(pid);
  if (fd < 0) return std::string("no connection");
  send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  auto got = ReadToEnd(fd, 10000);
  close(fd);
  return got;
}

// Every request with its members as the programs send them.
const std::vector<std::pair<std::string, std::string>> kRequests = {
    {"info", R"("hwnd":0)"},
    {"post", R"("hwnd":0,"msg":1024,"wp":0,"lp":0)"},
    {"send", R"("hwnd":0,"msg":74,"wp":0,"lp":0,"flags":0,"timeout":100,"copydata":{"data":1,"bytes":"00"})"},
    {"broadcast", R"("hwnd":0,"msg":1024,"wp":0,"lp":0)"},
    {"sendall", R"("hwnd":0,"msg":1024,"wp":0,"lp":0,"flags":0,"timeout":100)"},
    {"key", R"("vk":65,"scan":30,"flags":0,"up":false)"},
    {"mouse", R"("msg":512,"x":1,"y":2,"hwnd":0,"data":0)"},
    {"power", R"("event":4)"},
    {"display", R"("width":1920,"height":1080)"},
    {"dpi", R"("dpi":96)"},
    {"tree", R"("hwnd":0)"},
    {"perform", R"("hwnd":0,"control":"x","action":"click","argument":"")"},
    {"trayclick", R"("hwnd":0,"id":1,"mouse":514)"},
};

// The frames of a request with one member replaced by a value of another type (a number by a
// string, anything else by a number).
std::vector<std::string> WrongTypeFrames(const std::string& op, const std::string& members) {
  std::vector<std::string> out;
  for (size_t pos = 0; (pos = members.find('"', pos)) != std::string::npos;) {
    size_t nameEnd = members.find('"', pos + 1);
    if (members.compare(nameEnd + 1, 1, ":") != 0) {
      pos = nameEnd + 1;
      continue;
    }
    size_t valueStart = nameEnd + 2;
    size_t valueEnd = valueStart;
    int depth = 0;
    bool inString = false;
    for (; valueEnd < members.size(); ++valueEnd) {
      char c = members[valueEnd];
      if (c == '"') inString = !inString;
      if (inString) continue;
      if (c == '{') ++depth;
      if (c == '}') --depth;
      if (c == ',' && depth == 0) break;
    }
    char first = members[valueStart];
    std::string wrong = (first == '-' || std::isdigit(static_cast<unsigned char>(first))) ? "\"x\"" : "7";
    if (depth == 0 && valueEnd <= members.size())
      out.push_back(R"({"op":")" + op + "\"," + members.substr(0, valueStart) + wrong + members.substr(valueEnd) + "}");
    pos = valueEnd;
  }
  return out;
}

TEST(UserBus, HostileFramesGetAnErrorOrAClosedConnectionAndThePeerGoesOn) {
  Child peer({"peer", "hostile"});
  ASSERT_TRUE(WaitForPeer(L"hostile"));
  std::vector<std::string> refused = {
      R"({"op":"list","msg":-1})", R"({"op":{}})", R"({"op":"info","hwnd":-1})", R"({"wp":"x"})",
      R"({"op":"display","width":1e300})", std::string(1030, '['), "\x01\x02garbage", "[1,2]", "\"op\"", "null", "",
      R"({"op":"post","hwnd":0,"msg":4294967296,"wp":0,"lp":0})", R"({"op":"dpi","dpi":1.5})",
      R"({"op":"send","hwnd":0,"msg":74,"wp":0,"lp":0,"flags":0,"timeout":1,"copydata":{"data":1,"bytes":7}})",
      R"({"op":"nothing"})"};
  for (const auto& [op, members] : kRequests) {
    refused.push_back(R"({"op":")" + op + "\"}");  // its members missing
    for (auto& f : WrongTypeFrames(op, members)) refused.push_back(f);
  }
  // The window's life, messages whose parameters are pointers or handles of the process, and the
  // system's notices: refused by every way a message goes, whatever the parameters hold.
  const std::string window = std::to_string(reinterpret_cast<uintptr_t>(FindWindowW(L"BusPeer", L"hostile")));
  std::vector<std::string> inProcess;
  for (UINT msg : {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY, WM_QUIT, WM_TIMER, WM_SETTEXT, WM_COPYDATA,
                   WM_POWERBROADCAST, WM_DISPLAYCHANGE, WM_ACTIVATE, WM_SHOWWINDOW, WM_MOUSEHOVER, WM_MOUSELEAVE,
                   WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONUP, WM_MOUSEWHEEL, WM_NCLBUTTONDOWN, WM_KEYDOWN,
                   WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_UNICHAR, WM_IME_CHAR, WM_CONTEXTMENU})
    for (const char* op : {"post", "send", "broadcast", "sendall"})
      inProcess.push_back(std::string(R"({"op":")") + op + R"(","hwnd":)" + window + R"(,"msg":)" +
                          std::to_string(msg) + R"(,"wp":0,"lp":0,"flags":0,"timeout":1000})");
  refused.insert(refused.end(), inProcess.begin(), inProcess.end());
  for (const auto& body : refused) {
    auto reply = RawExchange(peer.pid(), FrameOf(body));
    ASSERT_TRUE(reply) << "no answer and no close for " << body;
    const bool mustAnswer = std::find(inProcess.begin(), inProcess.end(), body) != inProcess.end();
    if (reply->empty() && !mustAnswer) continue;  // a closed connection
    ASSERT_GT(reply->size(), 4u) << body;
    EXPECT_NE(reply->find(R"("ok":false)"), std::string::npos) << body << " -> " << reply->substr(4);
    if (mustAnswer) {
      EXPECT_NE(reply->find("never crosses processes"), std::string::npos) << body << " -> " << reply->substr(4);
    }
  }
  // Cut short, claiming too much, or stopping half-way: the connection is closed.
  const std::string halfWay = FrameOf(R"({"op":"list"})").substr(0, 8);
  for (const std::string& bytes : {std::string("\xFF\xFF\xFF\x7F{", 5), halfWay}) {
    auto reply = RawExchange(peer.pid(), bytes);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, "");
  }
  EXPECT_EQ(kill(peer.pid(), 0), 0);
  EXPECT_NE(FindWindowW(L"BusPeer", L"hostile"), nullptr) << "the peer still answers a normal request";
  PostMessageW(FindWindowW(L"BusPeer", L"hostile"), WM_CLOSE, 0, 0);
  EXPECT_EQ(peer.End(), 0);
}

// A number from /proc/<pid>/status ("Threads", "VmRSS" in kB).
long ProcStatus(pid_t pid, const std::string& key) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return -1;
  char line[256];
  long value = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, (key + ":").c_str(), key.size() + 1) == 0) value = std::atol(line + key.size() + 1);
  std::fclose(f);
  return value;
}

TEST(UserBus, HeldConnectionsKeepNobodyWaitingAndAFloodStaysWithinTheCaps) {
  Child peer({"peer", "flooded"});
  ASSERT_TRUE(WaitForPeer(L"flooded"));
  const long rssBefore = ProcStatus(peer.pid(), "VmRSS");
  const long threadsBefore = ProcStatus(peer.pid(), "Threads");
  // Each holder is a process of its own whose connections claim the largest frame and send nothing more.
  constexpr int kShare = 32, kCap = 256;
  std::vector<std::unique_ptr<HoldingPeer>> holders;
  auto hold = [&](int count) {
    holders.push_back(std::make_unique<HoldingPeer>(peer.pid(), count));
    return holders.back()->Opened() == count;
  };
  // One process holds its share: the rest of its connections are refused at once. Held connections
  // keep no other request waiting: the peer answers while all of them are still held (each is given
  // up only at its own deadline, seconds away), and it came in after every one of them.
  ASSERT_TRUE(hold(2 * kShare));
  EXPECT_NE(FindWindowW(L"BusPeer", L"flooded"), nullptr);
  EXPECT_EQ(holders[0]->StillHeld(), kShare);

  // Many processes, each within its share, fill the waiting places but for those kept for processes
  // that hold none: past that, a process gets its first connection in and no more (the others are
  // refused at once); those held before stay held.
  constexpr int kKept = 64;
  constexpr size_t kFilling = (kCap - kKept) / kShare;
  while (holders.size() < kFilling + 2) ASSERT_TRUE(hold(kShare));
  HoldingPeer late(peer.pid(), 8);
  ASSERT_EQ(late.Opened(), 8);
  ASSERT_TRUE(PumpUntil([&] { return late.StillHeld() == 1; }));
  for (size_t i = 0; i < holders.size(); ++i) EXPECT_EQ(holders[i]->StillHeld(), i < kFilling ? kShare : 1) << i;
  EXPECT_NE(FindWindowW(L"BusPeer", L"flooded"), nullptr) << "a process holding nothing is served";
  EXPECT_LT(ProcStatus(peer.pid(), "Threads"), threadsBefore + 16) << "a held connection holds no thread";
  EXPECT_LT(ProcStatus(peer.pid(), "VmRSS") - rssBefore, 64 * 1024) << "kB grown";
  holders.clear();
  EXPECT_TRUE(PumpUntil([&] { return FindWindowW(L"BusPeer", L"flooded") != nullptr; }));
  PostMessageW(FindWindowW(L"BusPeer", L"flooded"), WM_CLOSE, 0, 0);
  EXPECT_EQ(peer.End(), 0);
}

TEST(UserBus, APeerThatNeverReadsItsAnswersHoldsHalfTheAnsweringAndTheOthersAreServed) {
  constexpr int kShare = 32;  // half of the requests answered at once
  for (int requests : {70, 300}) {
    SCOPED_TRACE(requests);
    Child peer({"wide-peer", "wide"});
    const HWND wide = WaitForPeer(L"wide");
    ASSERT_NE(wide, nullptr);
    // Another process asks for the control tree again and again and never reads an answer: each
    // answer it was given waits to be written, seconds long.
    const std::string tree =
        FrameOf(R"({"op":"tree","hwnd":)" + std::to_string(reinterpret_cast<uintptr_t>(wide)) + "}");
    {
      HoldingPeer flood(peer.pid(), requests, tree);
      ASSERT_EQ(flood.Opened(), requests);
      // This process came after all of them, and each of its requests is answered.
      for (int i = 0; i < 3; ++i) {
        plat::AutomationNode node;
        std::string error;
        EXPECT_TRUE(plat::AutomationTree(wide, &node, &error)) << "request " << i << ": " << error;
        EXPECT_EQ(node.text.size(), kWideText);
      }
      EXPECT_NE(FindWindowW(L"BusPeer", L"wide"), nullptr);
      const int answered = flood.Answered();
      EXPECT_GT(answered, 0);
      EXPECT_LE(answered, kShare);
    }
    PostMessageW(wide, WM_CLOSE, 0, 0);
    EXPECT_EQ(peer.End(), 0);
  }
}

TEST(UserBus, ManyPeersEachWithinItsShareLeaveAProcessThatHoldsNothingServedEveryTime) {
  // Requests whose answers wait seconds to be written (nobody reads them), or connections that claim
  // the largest request and send nothing more.
  enum class Flood { UnreadAnswers, WaitingConnections };
  const struct {
    int processes, each;
    Flood kind;
  } floods[] = {{2, 32, Flood::UnreadAnswers},
                {3, 22, Flood::UnreadAnswers},
                {10, 8, Flood::UnreadAnswers},
                {10, 32, Flood::WaitingConnections}};
  for (const auto& flood : floods) {
    SCOPED_TRACE(std::to_string(flood.processes) + " x " + std::to_string(flood.each) +
                 (flood.kind == Flood::UnreadAnswers ? " unread answers" : " waiting connections"));
    // A peer of its own for each flood: nothing of the one before is still held there.
    Child peer({"wide-peer", "wide"});
    const HWND wide = WaitForPeer(L"wide");
    ASSERT_NE(wide, nullptr);
    const std::string bytes =
        flood.kind == Flood::UnreadAnswers
            ? FrameOf(R"({"op":"tree","hwnd":)" + std::to_string(reinterpret_cast<uintptr_t>(wide)) + "}")
            : LongFrameHeader();
    std::vector<std::unique_ptr<HoldingPeer>> flooders;
    for (int i = 0; i < flood.processes; ++i) {
      flooders.push_back(std::make_unique<HoldingPeer>(peer.pid(), flood.each, bytes));
      ASSERT_EQ(flooders.back()->Opened(), flood.each);
    }
    // Each request of this process, after all of theirs, is answered.
    int served = 0;
    for (int i = 0; i < 20; ++i) {
      plat::AutomationNode node;
      std::string error;
      served += plat::AutomationTree(wide, &node, &error) && node.text.size() == kWideText;
    }
    EXPECT_EQ(served, 20);
    EXPECT_NE(FindWindowW(L"BusPeer", L"wide"), nullptr);
    flooders.clear();
    PostMessageW(wide, WM_CLOSE, 0, 0);
    EXPECT_EQ(peer.End(), 0);
  }
}

TEST(UserBus, FramesPastTheBoundsOfARequestAreRefusedBeforeTheyAreParsed) {
  Child peer({"peer", "bounded"});
  ASSERT_TRUE(WaitForPeer(L"bounded"));
  // A list request carrying an array of n small elements (a member no request reads).
  const auto padded = [](size_t n) {
    std::string body = R"({"op":"list","pad":[)";
    for (size_t i = 0; i < n; ++i) body += i == 0 ? "0" : ",0";
    return body + "]}";
  };
  auto reply = RawExchange(peer.pid(), FrameOf(padded(100)));
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->find(R"("ok":true)"), std::string::npos) << "within the bounds: served";
  for (size_t n : {200u, 1000u, 70000u}) {
    SCOPED_TRACE(n);
    ASSERT_LE(padded(n).size(), kLargestRequestBytes);
    reply = RawExchange(peer.pid(), FrameOf(padded(n)));
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find(R"("ok":false)"), std::string::npos) << reply->substr(0, 200);
  }
  // Read strictly: a comment, which would hide what follows a quote from the count, and anything after
  // the value are refused like a frame of too many elements.
  const HWND bounded = FindWindowW(L"BusPeer", L"bounded");
  const std::string tree = R"({"op":"tree","hwnd":)" + std::to_string(reinterpret_cast<uintptr_t>(bounded));
  const auto commented = [&](size_t n) {
    std::string body = tree + R"(/*"*/,"junk":[)";
    for (size_t i = 0; i < n; ++i) body += i == 0 ? "0" : ",0";
    return body + R"(]/*"*/})";
  };
  ASSERT_LE(commented(73000).size(), kLargestRequestBytes);
  for (const std::string& body : {commented(0), commented(73000), tree + "/* a note */}", tree + "} // a note",
                                  tree + "}" + tree + "}", tree + "} x", std::string(R"({"op":"list","op":"tree"})")}) {
    SCOPED_TRACE(body.substr(0, 80));
    reply = RawExchange(peer.pid(), FrameOf(body));
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find(R"("ok":false)"), std::string::npos) << reply->substr(0, 200);
  }
  reply = RawExchange(peer.pid(), FrameOf(tree + "}"));
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->find(R"("ok":true)"), std::string::npos) << "the same request without them: served";
  // Many of the largest at once, from many processes: parsed, each would cost the peer several MB.
  const long peakBefore = ProcStatus(peer.pid(), "VmHWM");
  for (const std::string& frame : {FrameOf(padded(70000)), FrameOf(commented(73000))}) {
    std::vector<std::unique_ptr<HoldingPeer>> senders;
    for (int i = 0; i < 8; ++i) senders.push_back(std::make_unique<HoldingPeer>(peer.pid(), 16, frame));
    for (auto& sender : senders) EXPECT_EQ(sender->Opened(), 16);
    EXPECT_TRUE(PumpUntil([&] {
      int answered = 0;
      for (auto& sender : senders) answered += sender->Answered();
      return answered == 8 * 16;
    }));
  }
  // Parsed side by side they would take about 900 MB; AddressSanitizer's redzones and quarantine triple
  // what one at a time costs.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kPeakGrowthKb = 160 * 1024;
#else
  constexpr long kPeakGrowthKb = 48 * 1024;
#endif
  EXPECT_LT(ProcStatus(peer.pid(), "VmHWM") - peakBefore, kPeakGrowthKb) << "kB grown at the peak";
  // One byte past the largest request: closed at its header, before a byte of the body is read.
  reply = RawExchange(peer.pid(), FrameOf(std::string(kLargestRequestBytes + 1, ' ')));
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, "");
  EXPECT_NE(FindWindowW(L"BusPeer", L"bounded"), nullptr);
  PostMessageW(FindWindowW(L"BusPeer", L"bounded"), WM_CLOSE, 0, 0);
  EXPECT_EQ(peer.End(), 0);
}

// From a window's thread, looking up windows waits for all peers a moment only; elsewhere it waits
// for every answer, and a reply larger than a window list is refused in one line. The moment is told
// by the order of events, not by a clock: a lookup from a thread without windows waits for the silent
// peer to the end of its 3 s, and every lookup of the window's thread, each started once that one has
// asked its peers, ends before it does (each waited 3 s for the silent peer before).
TEST(UserBus, LookingUpWindowsWaitsAMomentForAllPeersAndTakesNoReplyPastAWindowList) {
  Child peer({"peer", "found"});
  const HWND found = WaitForPeer(L"found");
  ASSERT_TRUE(found);
  // A window of this thread: looking up windows here is what a window's thread does.
  Handler none = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return std::nullopt; };
  HWND own = MakeWindow(&none, L"looking", L"BusLooker");
  ASSERT_NE(own, nullptr);
  FakeBusPeer silent(1, FakeBusPeer::Kind::Silent);
  FakeBusPeer huge(getppid(), FakeBusPeer::Kind::Huge);
  plat::DebugCapture log;
  std::atomic<bool> longerEnded{false};
  std::thread longer([&] {
    EXPECT_EQ(FindWindowW(nullptr, L"Vexlor"), nullptr);
    longerEnded = true;
  });
  // It has asked its peers (the huge one takes one connection at a time): its 3 s are running.
  const bool asked = PumpUntil([&] { return huge.Asked() > 0; });
  EXPECT_TRUE(asked);
  int foundTimes = 0;
  for (int i = 0; asked && i < 3; ++i) {
    foundTimes += FindWindowW(L"BusPeer", L"found") == found;
    EXPECT_EQ(FindWindowW(nullptr, L"Vexlor"), nullptr) << i;
    EXPECT_FALSE(longerEnded.load()) << "lookup " << i << " of the window's thread waited for the silent peer";
  }
  // The answering peer is found beside them (a loaded machine may make it miss a moment).
  EXPECT_GT(foundTimes, 0);
  longer.join();
  size_t refused = 0;
  for (const auto& line : log.Lines()) refused += line.find("a peer's reply was refused") != std::string::npos;
  EXPECT_GE(refused, 1u);
  EXPECT_LE(refused, static_cast<size_t>(huge.Asked())) << "one line a reply";
  PostMessageW(found, WM_CLOSE, 0, 0);
  DestroyWindow(own);
  EXPECT_EQ(peer.End(), 0);
}

// Sockets that take connections and never answer (or programs stopped with their sockets open), 16
// and 40 of them, all before the answering peer in pid order: every lookup still asks that peer.
TEST(UserBus, SilentPeersAheadOfAnAnsweringOneHideItFromNoLookup) {
  Child peer({"peer", "behind"});
  const HWND behind = WaitForPeer(L"behind");
  ASSERT_TRUE(behind);
  Handler none = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return std::nullopt; };
  HWND own = MakeWindow(&none, L"looking", L"BusLooker");
  ASSERT_NE(own, nullptr);
  for (int count : {16, 40}) {
    SCOPED_TRACE(count);
    std::vector<std::unique_ptr<FakeBusPeer>> silent;
    for (pid_t pid = 2; pid < 2 + count; ++pid) silent.push_back(std::make_unique<FakeBusPeer>(pid, FakeBusPeer::Kind::Silent));
    ASSERT_LT(2 + count, peer.pid());
    // From a window's thread, within its moment for all peers together (a loaded machine may let one
    // moment pass: one of three is enough).
    int foundTimes = 0;
    for (int i = 0; i < 3; ++i) foundTimes += FindWindowW(L"BusPeer", L"behind") == behind;
    EXPECT_GT(foundTimes, 0);
    // From a thread without windows, and from another process.
    std::thread([&] { EXPECT_EQ(FindWindowW(L"BusPeer", L"behind"), behind); }).join();
    int status = 0;
    const std::string listed = Desktopctl("list", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(listed.find("behind"), std::string::npos) << listed;
  }
  PostMessageW(behind, WM_CLOSE, 0, 0);
  DestroyWindow(own);
  EXPECT_EQ(peer.End(), 0);
}

// bus_peers silent: sockets for pids 2 .. count + 1 that take every connection and never answer, until
// it is ended (it removes them then).
class SilentSockets {
 public:
  explicit SilentSockets(int count) {
    const std::string number = std::to_string(count);
    char* argv[] = {const_cast<char*>(BUS_PEERS_PATH), const_cast<char*>("silent"), const_cast<char*>(number.c_str()),
                    nullptr};
    if (posix_spawn(&pid_, BUS_PEERS_PATH, nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~SilentSockets() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  SilentSockets(const SilentSockets&) = delete;
  SilentSockets& operator=(const SilentSockets&) = delete;

 private:
  pid_t pid_ = -1;
};

// Hundreds of sockets that take every connection and never answer (256, 300 and 1,000 of them), all
// before the answering peer in pid order: a lookup from another process finds it within its time-out.
// Among 1,000: so does a lookup from a process with few descriptors, one from a thread without windows,
// and the broadcast of a process that ends right after it (a second copy of a program showing the first).
// Spawns short-lived processes until the system hands out pids above `floor` (they wrap at the system's
// pid_max); false if it never does within a bound.
bool PidsPast(pid_t floor) {
  for (int spawned = 0; spawned < 40000; ++spawned) {
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>("true"), nullptr};
    if (posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ) != 0) return false;
    waitpid(pid, nullptr, 0);
    if (pid > floor) return true;
  }
  return false;
}

TEST(UserBus, HundredsOfSilentSocketsHideNoPeer) {
  // The silent sockets take the pids 2 .. 1,001: this process and its peer must come after them. Pids
  // wrap, so a run that started after a wrap hands the test to a copy of itself started once they are
  // past them again.
  constexpr pid_t kPastTheSilentOnes = 2 + 1000 + 64;
  if (getpid() <= kPastTheSilentOnes) {
    ASSERT_TRUE(PidsPast(kPastTheSilentOnes));
    int status = 0;
    const std::string out =
        RunCommand("'" + g_self + "' --gtest_filter=UserBus.HundredsOfSilentSocketsHideNoPeer 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return;
  }
  // The first copy's window, which a second copy's broadcast shows (the peers take no notice of it).
  const UINT show = RegisterWindowMessageW(L"UserBusTest.ShowInstance");
  int shown = 0;
  Handler first = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == show) ++shown;
    return std::nullopt;
  };
  const HWND firstWindow = MakeWindow(&first, L"first copy", L"BusFirstCopy");
  ASSERT_NE(firstWindow, nullptr);
  const std::string dir = getenv("WIN32_DESKTOP_DIR");
  for (int count : {256, 300, 1000}) {
    SCOPED_TRACE(count);
    // A peer for each count: one lives half a minute at most.
    ASSERT_TRUE(PidsPast(kPastTheSilentOnes));
    Child peer({"peer", "behind"});
    const HWND behind = WaitForPeer(L"behind");
    ASSERT_TRUE(behind);
    ASSERT_LT(2 + count, std::min(peer.pid(), getpid()));
    const std::string last = dir + "/bus-" + std::to_string(1 + count) + ".sock";
    {
      SilentSockets silent(count);
      ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(last); }));
      int status = 0;
      std::string listed = Desktopctl("list", &status);
      EXPECT_EQ(status, 0);
      EXPECT_NE(listed.find("behind"), std::string::npos) << listed;
      if (count == 1000) {
        listed = RunCommand(std::string("ulimit -n 64 && timeout 20 '") + DESKTOPCTL_PATH + "' list", &status);
        EXPECT_EQ(status, 0);
        EXPECT_NE(listed.find("behind"), std::string::npos) << "with 64 descriptors: " << listed;
        std::thread([&] { EXPECT_EQ(FindWindowW(L"BusPeer", L"behind"), behind); }).join();
        const int before = shown;
        Desktopctl("broadcast UserBusTest.ShowInstance 0 1", &status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(PumpUntil([&] { return shown > before; }));
      }
    }
    PostMessageW(behind, WM_CLOSE, 0, 0);
    EXPECT_EQ(peer.End(), 0);
  }
  DestroyWindow(firstWindow);
}

// The "wp" of a request frame as a peer took it; -1 without one.
long long RequestWParam(const std::string& body) {
  const size_t at = body.find(R"("wp":)");
  return at == std::string::npos ? -1 : std::atoll(body.c_str() + at + 5);
}

// Posted broadcasts (PostMessageW and BroadcastSystemMessageW) and posts to one window return at once
// whatever the peers: one that never accepts, one whose backlog is full, one that takes each request and
// holds it unanswered. That is told by the held peer, not by a clock: once it holds the first post, the
// others are all made and returned while it still holds that one, unanswered and not given up, and has
// been asked nothing more (each waited for it before, and asked it again). Each peer takes its posts in
// their order: the one that answers has all of them, and once the held one answers it takes the rest.
TEST(UserBus, PostsReturnAtOnceWhateverThePeersAndEachPeerTakesThemInOrder) {
  const UINT ping = RegisterWindowMessageW(kPing);
  Collector parent(ping);
  Child live({"peer", "live"});
  ASSERT_TRUE(WaitForPeer(L"live"));
  // The live peer finds this process's window once, before the others are there: it asks the held one
  // nothing.
  PostMessageW(HWND_BROADCAST, ping, 99, 0);
  ASSERT_TRUE(PumpUntil([&] { return parent.texts.size() == 1; }));
  parent.texts.clear();
  FakeBusPeer silent(1, FakeBusPeer::Kind::Silent);
  FakeBusPeer full(2, FakeBusPeer::Kind::Full);
  FakeBusPeer held(getppid(), FakeBusPeer::Kind::Held);
  const auto heldWindow = reinterpret_cast<HWND>((static_cast<uintptr_t>(getppid()) << 24) | 5);
  constexpr int kPosts = 30;
  std::vector<std::string> broadcasts;
  for (int i = 0; i < kPosts; ++i) {
    if (i % 3 == 2) {
      EXPECT_TRUE(PostMessageW(heldWindow, ping, i, 0));
    } else if (i % 3 == 0) {
      EXPECT_TRUE(PostMessageW(HWND_BROADCAST, ping, i, 0));
    } else {
      DWORD recipients = BSM_APPLICATIONS;
      EXPECT_GT(BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, ping, i, 0), 0);
    }
    if (i % 3 != 2) broadcasts.push_back("live:" + std::to_string(i) + ":0");
    if (i == 0) {
      ASSERT_TRUE(PumpUntil([&] { return held.Held() == 1 && held.HeldOpen() == 1; }));
    }
  }
  EXPECT_EQ(held.Asked(), 1);
  EXPECT_EQ(held.HeldOpen(), 1) << "the first post to the held peer is still waiting for its answer";
  held.Release();
  ASSERT_TRUE(PumpUntil([&] { return parent.texts.size() >= broadcasts.size(); }));
  EXPECT_EQ(parent.texts, broadcasts);
  ASSERT_TRUE(PumpUntil([&] { return held.Requests().size() == static_cast<size_t>(kPosts); }));
  const std::vector<std::string> requests = held.Requests();
  for (int i = 0; i < kPosts; ++i) {
    EXPECT_EQ(RequestWParam(requests[i]), i);
    const char* op = i % 3 == 2 ? R"("op":"post")" : R"("op":"broadcast")";
    EXPECT_NE(requests[i].find(op), std::string::npos) << requests[i];
  }
  PostMessageW(FindWindowW(L"BusPeer", L"live"), WM_CLOSE, 0, 0);
  EXPECT_EQ(live.End(), 0);
}

// A process without a free descriptor posts to 1, 2 and 8 peers and broadcasts: its posts wait, whatever
// the number of peers, and once it has descriptors again they reach every peer, each peer taking them in
// the order they were made, the broadcast among them; the posts before and after reach them too.
TEST(UserBus, PostsWithoutADescriptorWaitAndGoOnceOneIsFree) {
  const UINT ping = RegisterWindowMessageW(kPing);
  Collector parent(ping);
  for (int count : {1, 2, 8}) {
    SCOPED_TRACE(count);
    parent.texts.clear();
    std::vector<std::unique_ptr<Child>> peers;
    std::vector<std::string> args = {"no-descriptors"}, titles;
    for (int i = 0; i < count; ++i) {
      const std::string title = "nofd" + std::to_string(count) + "-" + std::to_string(i);
      peers.push_back(std::make_unique<Child>(std::vector<std::string>{"peer", title}));
      const HWND w = WaitForPeer(Wide(title).c_str());
      ASSERT_TRUE(w);
      args.push_back(std::to_string(reinterpret_cast<uintptr_t>(w)));
      titles.push_back(title);
    }
    Child poster(args);
    // Its end is waited for while this thread takes the peers' answers.
    std::optional<int> status;
    ASSERT_TRUE(PumpUntil([&] { return (status = poster.Exited()).has_value(); }, 75000));
    EXPECT_EQ(*status, 0) << "6, 8, 9: the posts of the first, second or third step were not settled; 10: posts "
                             "were settled without a descriptor; 11: their wait was not logged once";
    EXPECT_TRUE(PumpUntil([&] { return parent.texts.size() >= titles.size() * 5; }));
    for (const std::string& title : titles) {
      std::vector<std::string> got;
      for (const std::string& text : parent.texts)
        if (text.rfind(title + ":", 0) == 0) got.push_back(text.substr(title.size() + 1));
      EXPECT_EQ(got, (std::vector<std::string>{"0:0", "1:0", "3:0", "4:0", "2:0"})) << title;
    }
    for (const std::string& window : std::vector<std::string>(args.begin() + 1, args.end()))
      PostMessageW(reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(window))), WM_CLOSE, 0, 0);
    for (auto& peer : peers) EXPECT_EQ(peer->End(), 0);
  }
}

// A send's time-out holds from its call, its connect included: into a backlog that stays full (as a flood
// of connections keeps it), a send whose time-out is shorter than the connect's patience ends as a
// time-out when its time is up, told by the connect itself: this thread's own clock stands still here,
// so the caller's wait alone would never end it. One with a longer time-out ends at the patience, as a
// send to a process that stopped accepting.
TEST(UserBus, ASendsTimeOutHoldsFromItsCallItsConnectIncluded) {
  FakeBusPeer full(2, FakeBusPeer::Kind::Full);
  const auto window = reinterpret_cast<HWND>((uintptr_t{2} << 24) | 5);
  plat::ScopedVirtualClock clock(1000);
  for (const auto& [timeout, error] : {std::pair<UINT, DWORD>{200, ERROR_TIMEOUT},
                                       std::pair<UINT, DWORD>{5000, ERROR_INVALID_WINDOW_HANDLE}}) {
    SCOPED_TRACE(timeout);
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeout, nullptr), 0);
    EXPECT_EQ(GetLastError(), error);
  }
}

// A copy-data block of 64 KiB is the largest that crosses: the receiving process refuses a larger one
// that a peer writes into its frame itself, before it is decoded.
TEST(UserBus, ACopyDataBlockPastItsBoundIsRefusedByTheReceiver) {
  Child peer({"peer", "receiver"});
  const HWND receiver = WaitForPeer(L"receiver");
  ASSERT_TRUE(receiver);
  const auto frame = [&](size_t bytes) {
    return FrameOf(R"({"op":"send","hwnd":)" + std::to_string(reinterpret_cast<uintptr_t>(receiver)) +
                   R"(,"msg":74,"wp":0,"lp":0,"flags":0,"timeout":5000,"copydata":{"data":1,"bytes":")" +
                   std::string(2 * bytes, 'a') + R"("}})");
  };
  for (const auto& [bytes, ok] : {std::pair{size_t{65536}, true}, std::pair{size_t{65537}, false},
                                  std::pair{size_t{73000}, false}}) {
    SCOPED_TRACE(bytes);
    auto reply = RawExchange(peer.pid(), frame(bytes));
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find(ok ? R"("ok":true)" : R"("ok":false)"), std::string::npos) << reply->substr(0, 200);
  }
  PostMessageW(receiver, WM_CLOSE, 0, 0);
  EXPECT_EQ(peer.End(), 0);
}

// A peer's minimise, maximise and restore, posted, sent and broadcast, leave a hidden window hidden
// (a program shows its tray-hidden window itself); on a shown window they size it. A peer's close
// still closes it, as the system ends a program.
TEST(UserBus, APeersSizingCommandsLeaveAHiddenWindowHidden) {
  Child peer({"peer", "tray"});
  const HWND tray = WaitForPeer(L"tray");
  ASSERT_TRUE(tray);
  const auto record = [&] { return plat::DescribeWindow(tray).value_or(plat::WindowRecord{}); };
  ASSERT_FALSE(record().shown);
  const auto command = [&](const std::string& how, WPARAM sc) {
    if (how == "post") return PostMessageW(tray, WM_SYSCOMMAND, sc, 0) != FALSE;
    if (how == "send") return SendMessageTimeoutW(tray, WM_SYSCOMMAND, sc, 0, SMTO_ABORTIFHUNG, 5000, nullptr) != 0;
    PostMessageW(HWND_BROADCAST, WM_SYSCOMMAND, sc, 0);
    DWORD recipients = BSM_APPLICATIONS;
    return BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, WM_SYSCOMMAND, sc, 0) > 0;
  };
  // Whatever was posted before is handled once a sent message comes back.
  const auto settled = [&] { return SendMessageTimeoutW(tray, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr) != 0; };
  for (const char* how : {"post", "send", "broadcast"}) {
    for (WPARAM sc : {WPARAM{SC_RESTORE}, WPARAM{SC_MAXIMIZE}, WPARAM{SC_MINIMIZE}, WPARAM{SC_MAXIMIZE | 2}}) {
      SCOPED_TRACE(std::string(how) + " " + std::to_string(sc));
      EXPECT_TRUE(command(how, sc));
      ASSERT_TRUE(settled());
      EXPECT_FALSE(record().shown);
    }
  }
  // Shown by the program: the peer's commands size it.
  ASSERT_TRUE(SendMessageTimeoutW(tray, kShowYourself, 1, 0, SMTO_ABORTIFHUNG, 5000, nullptr));
  ASSERT_TRUE(record().shown);
  EXPECT_TRUE(command("send", SC_MAXIMIZE));
  EXPECT_TRUE(record().style & WS_MAXIMIZE);
  EXPECT_TRUE(command("post", SC_RESTORE));
  ASSERT_TRUE(settled());
  EXPECT_FALSE(record().style & WS_MAXIMIZE);
  EXPECT_TRUE(record().shown);
  // Hidden again, it is closed by a peer's close all the same.
  ASSERT_TRUE(SendMessageTimeoutW(tray, kShowYourself, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr));
  EXPECT_TRUE(PostMessageW(tray, WM_SYSCOMMAND, SC_CLOSE, 0));
  EXPECT_EQ(peer.End(), 0);
}

TEST(UserBus, DesktopctlHelpAndUnknownCommands) {
  int status = -1;
  std::string out = Desktopctl("--help", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("usage: desktopctl"), std::string::npos);
  out = Desktopctl("frobnicate 2>&1", &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("usage: desktopctl"), std::string::npos);
}

TEST(UserBus, MessageBoxIsAnsweredThroughDesktopctl) {
  Handler none = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return std::nullopt; };
  HWND owner = MakeWindow(&none, L"Owner window", L"UserTestWindow", WS_POPUP | WS_VISIBLE);
  MakeWindow(&none, L"go", L"UserTestWindow", WS_CHILD | WS_VISIBLE, owner);
  std::string listed, tree, ownerTree, failure;
  std::vector<std::string> refusals;
  std::atomic<bool> driverDone{false};
  std::thread driver([&] {
    int status = 0;
    Desktopctl("wait 'title=Question' 30000", &status);
    if (status != 0) failure = "wait failed";
    listed = Desktopctl("list", &status);
    tree = Desktopctl("tree 'class=#32770|title=Question'", &status);
    // Behind the box the owner takes no input, but still shows its tree.
    ownerTree = Desktopctl("tree 'title=Owner window'", &status);
    for (const char* action : {"click 'title=Owner window' go", "key 'title=Owner window' A",
                               "close 'title=Owner window'", "syscommand 'title=Owner window' minimize"}) {
      refusals.push_back(Desktopctl(std::string(action) + " 2>&1", &status));
      if (status == 0) failure += std::string(" acted behind the box: ") + action;
    }
    std::string err = Desktopctl("click title=Question maybe 2>&1", &status);
    if (status == 0) failure += " click on a missing button succeeded";
    Desktopctl("click title=Question no", &status);
    if (status != 0) failure += " click failed";
    driverDone = true;
  });
  int answer = MessageBoxW(owner, L"Save the profile?", L"Question", MB_YESNO | MB_ICONQUESTION);
  driver.join();
  EXPECT_TRUE(driverDone);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(answer, IDNO);
  char ownerHex[32];
  std::snprintf(ownerHex, sizeof ownerHex, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(owner)));
  EXPECT_NE(listed.find("\t#32770\tQuestion\t1\t1\t1\t" + std::string(ownerHex) + "\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("\tOwner window\t1\t0\t0\t0x0\n"), std::string::npos) << listed;  // disabled while modal
  EXPECT_NE(tree.find("1\ttext\tStatic\tSave the profile?"), std::string::npos) << tree;
  EXPECT_NE(tree.find("1\tyes\tButton\tYes"), std::string::npos) << tree;
  EXPECT_NE(ownerTree.find("\tgo\t"), std::string::npos) << ownerTree;
  for (const std::string& refusal : refusals)
    EXPECT_EQ(refusal, "desktopctl: window Owner window is disabled: a modal window is open (Question)\n");
  EXPECT_TRUE(IsWindowEnabled(owner));
  // As on Windows, the owner is in front again once the box has gone.
  EXPECT_EQ(GetActiveWindow(), owner);
  int status = 0;
  Desktopctl("find title=Question", &status);
  EXPECT_NE(status, 0);  // gone
  DestroyWindow(owner);
}

TEST(UserBus, ChildWindowControlsActOnlyWhileTheyAndTheirParentsAreShownAndEnabled) {
  int clicks = 0;
  Handler counting = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_COMMAND) ++clicks;
    return std::nullopt;
  };
  Handler none = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return std::nullopt; };
  HWND owner = MakeWindow(&none, L"Panels", L"UserTestWindow", WS_POPUP | WS_VISIBLE);
  HWND panel = MakeWindow(&counting, L"panel", L"UserTestWindow", WS_CHILD | WS_VISIBLE, owner);
  HWND go = MakeWindow(&none, L"go", L"UserTestWindow", WS_CHILD | WS_VISIBLE, panel);
  struct Case {
    HWND window;
    bool hide;  // else disable
    const char* refusal;
  };
  const Case cases[] = {
      {go, true, "control go is hidden"},
      {go, false, "control go is disabled"},
      {panel, true, "control go: its parent panel is hidden"},
      {panel, false, "control go: its parent panel is disabled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    if (c.hide) ShowWindow(c.window, SW_HIDE);
    else EnableWindow(c.window, FALSE);
    std::string error;
    EXPECT_FALSE(plat::AutomationPerform(owner, L"go", "click", L"", &error));
    EXPECT_EQ(error, c.refusal);
    if (c.hide) ShowWindow(c.window, SW_SHOWNA);
    else EnableWindow(c.window, TRUE);
    EXPECT_TRUE(plat::AutomationPerform(owner, L"go", "click", L"", &error)) << error;
  }
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  EXPECT_EQ(clicks, 4);  // the four that were allowed
  DestroyWindow(owner);
}

TEST(UserBus, DesktopctlSendsMessagesKeysAndSystemEvents) {
  UINT ping = RegisterWindowMessageW(kPing);
  std::vector<std::string> got;
  Handler proc = [&](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (msg == ping) {
      got.push_back("ping " + std::to_string(wParam) + " " + std::to_string(lParam));
      return static_cast<LRESULT>(wParam + lParam);
    }
    if (msg == WM_POWERBROADCAST) got.push_back("power " + std::to_string(wParam));
    if (msg == WM_DISPLAYCHANGE) got.push_back("display " + std::to_string(LOWORD(lParam)) + "x" + std::to_string(HIWORD(lParam)));
    if (msg == WM_KEYDOWN) got.push_back("keydown " + std::to_string(wParam));
    if (msg == WM_CHAR) got.push_back("char " + std::to_string(wParam));
    if (msg == WM_USER + 77) got.push_back("process-local message");
    return std::nullopt;
  };
  // A message whose parameter would be a pointer of this process: no peer may send, post or broadcast it.
  plat::KeepMessageInProcess(WM_USER + 77);
  HWND w = MakeWindow(&proc, L"Driven", L"UserTestWindow", WS_POPUP | WS_VISIBLE);
  std::string sent, failure;
  std::atomic<bool> done{false};
  std::thread driver([&] {
    int status = 0;
    sent = Desktopctl("send title=Driven UserBusTest.Ping 5 6", &status);
    if (status) failure += " send";
    for (const char* cmd : {"post title=Driven UserBusTest.Ping 1 2", "power suspend", "power resume",
                            "display 1600 900", "key title=Driven A", "syscommand title=Driven minimize"}) {
      Desktopctl(cmd, &status);
      if (status) failure += std::string(" ") + cmd;
    }
    // Reach no window here (see got).
    Desktopctl("broadcast WM_USER+77 4096 2>/dev/null", &status);
    Desktopctl("broadcast WM_POWERBROADCAST 4 2>/dev/null", &status);
    Desktopctl("send title=NoSuchWindow WM_CLOSE 2>/dev/null", &status);
    if (status == 0) failure += " send to a missing window succeeded";
    // WM_SETTEXT (12) whose lParam would be an address in the sender: refused, never read here. The
    // system's notices come only from the system's own requests above.
    for (const char* cmd : {"send title=Driven 12 0 4096 2>/dev/null", "post title=Driven 12 0 4096 2>/dev/null",
                            "send title=Driven WM_USER+77 4096 2>/dev/null",
                            "post title=Driven WM_USER+77 4096 2>/dev/null",
                            "post title=Driven WM_POWERBROADCAST 4 2>/dev/null",
                            "send title=Driven WM_POWERBROADCAST 18 2>/dev/null",
                            "post title=Driven WM_DISPLAYCHANGE 32 0x3840500 2>/dev/null",
                            // The user's input comes only through the desktop's own requests ("key" above).
                            "post title=Driven 0x201 1 0x100010 2>/dev/null", "send title=Driven 0x202 0 0x100010 2>/dev/null",
                            "post title=Driven 0x100 65 2>/dev/null", "send title=Driven 0x102 97 2>/dev/null"}) {
      Desktopctl(cmd, &status);
      if (status == 0) failure += std::string(" ") + cmd + " succeeded";
    }
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }, 30000));
  driver.join();
  PumpUntil([&] { return IsIconic(w); });
  EXPECT_EQ(failure, "");
  EXPECT_EQ(sent, "11\n");
  EXPECT_EQ(got, (std::vector<std::string>{"ping 5 6", "ping 1 2", "power 4", "power 18", "display 1600x900",
                                           "keydown 65", "char 97"}));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1600);
  EXPECT_TRUE(IsIconic(w));
  DestroyWindow(w);
}

}  // namespace

int main(int argc, char** argv) {
  g_self = std::filesystem::canonical("/proc/self/exe").string();
  if (argc >= 3 && std::string(argv[1]) == "--child") {
    std::string role = argv[2];
    if (role == "peer" && argc == 4) return PeerMain(argv[3], false);
    if (role == "wide-peer" && argc == 4) return PeerMain(argv[3], true);
    if (role == "atoms") return AtomsMain(std::vector<std::string>(argv + 3, argv + argc));
    if (role == "no-descriptors") return NoDescriptorsMain(std::vector<std::string>(argv + 3, argv + argc));
    return 2;
  }
  usertest::UsePrivateDesktop();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
