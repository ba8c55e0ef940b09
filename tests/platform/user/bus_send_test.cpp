// A peer's send to a window of this process, as the bus thread hands it to the window's thread and the
// reply is written by whoever completes it: the handler's result, a time-out at the deadline whether or
// not the window's thread has picked the message, a window thread that ends, an asker that is gone, and
// a flood from one peer while the window does not pump. The test process's own bus is asked through raw
// connections, as another process of the user asks it.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../common/BusSocket.h"
#include "plat/clock.h"
#include "plat/debug.h"
#include "test_desktop.h"
#include "windows.h"

using usertest::Handler;
using usertest::MakeWindow;
using usertest::UiThread;

namespace {

constexpr DWORD kErrorTimeout = 1460;        // ERROR_TIMEOUT
constexpr DWORD kErrorNoWindow = 1400;       // ERROR_INVALID_WINDOW_HANDLE
constexpr UINT kHoldThread = WM_APP + 1;     // posted: the window's thread waits in its handler for the gate
constexpr UINT kHoldOnceSent = WM_APP + 2;   // the same once a message sent to it waits in its queue
constexpr ULONG_PTR kHoldWhileRun = 99;      // a copy-data block whose handler waits for the gate
constexpr int kShare = 32;                   // the requests of one process being answered at once

// A wait inside a handler that the test opens, and that tells the test it was reached.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    ++reached_;
    changed_.notify_all();
    changed_.wait(hold, [&] { return open_; });
  }
  // Reached without waiting.
  void Pass() {
    std::lock_guard<std::mutex> hold(lock_);
    ++reached_;
    changed_.notify_all();
  }
  bool Reached(int times = 1) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, clocktest::kPatience, [&] { return reached_ >= times; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int reached_ = 0;
  bool open_ = false;
};

// A copy-data block as the window's handler saw it.
struct Block {
  ULONG_PTR data;
  std::vector<uint8_t> bytes;
  bool onItsThread;  // handled on the window's thread, inside a send from another thread
};

// A window on a thread of its own that records the copy-data blocks it handles and answers each with
// its byte count + the block's number. kHoldThread, kHoldOnceSent and kHoldWhileRun wait for the gate.
class Receiver {
 public:
  Receiver()
      : proc_([this](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
          if (msg == kHoldOnceSent) {
            awaitingSend.Pass();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
          }
          if (msg == kHoldThread || msg == kHoldOnceSent) {
            gate.Wait();
            return 0;
          }
          if (msg != WM_COPYDATA) return std::nullopt;
          const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
          const auto* p = static_cast<const uint8_t*>(cds->lpData);
          {
            std::lock_guard<std::mutex> hold(lock_);
            blocks_.push_back(Block{cds->dwData, std::vector<uint8_t>(p, p + cds->cbData),
                                    GetCurrentThreadId() == windowThread_ && InSendMessage()});
          }
          if (cds->dwData == kHoldWhileRun) gate.Wait();
          return static_cast<LRESULT>(cds->cbData) + static_cast<LRESULT>(cds->dwData);
        }) {
    thread_.emplace([this] {
      windowThread_ = GetCurrentThreadId();
      hwnd_ = MakeWindow(&proc_, L"receiver", L"BusSendReceiver");
    });
  }
  ~Receiver() {
    gate.Open();
    thread_->Stop();
  }
  HWND hwnd() const { return hwnd_; }
  std::vector<Block> Blocks() {
    std::lock_guard<std::mutex> hold(lock_);
    return blocks_;
  }
  size_t BlocksOf(ULONG_PTR data) {
    size_t n = 0;
    for (const Block& b : Blocks()) n += b.data == data;
    return n;
  }
  Gate gate;
  Gate awaitingSend;  // passed by kHoldOnceSent before it waits for a sent message

 private:
  Handler proc_;
  std::mutex lock_;
  std::vector<Block> blocks_;
  HWND hwnd_ = nullptr;
  DWORD windowThread_ = 0;
  std::optional<UiThread> thread_;
};

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

// How a request carries its copy-data block: in hex inside the JSON, or in binary after it, as the
// programs send it.
enum class Form { Hex, Binary };

// The members of a WM_COPYDATA send but its "copydata" object.
std::string SendMembers(HWND hwnd, int timeout, UINT flags) {
  return R"("op":"send","hwnd":)" + std::to_string(reinterpret_cast<uintptr_t>(hwnd)) +
         R"(,"msg":74,"wp":0,"lp":0,"flags":)" + std::to_string(flags) + R"(,"timeout":)" + std::to_string(timeout);
}

std::string SendBody(HWND hwnd, ULONG_PTR data, const std::vector<uint8_t>& bytes, int timeout, UINT flags = 0,
                     Form form = Form::Binary) {
  const std::string head = "{" + SendMembers(hwnd, timeout, flags) + R"(,"copydata":{"data":)" + std::to_string(data);
  if (form == Form::Hex) return head + R"(,"bytes":")" + Hex(bytes) + R"("}})";
  return head + R"(,"size":)" + std::to_string(bytes.size()) + "}}" + std::string(1, '\0') +
         std::string(bytes.begin(), bytes.end());
}

// The socket fd connected to this process's bus and the request written on it.
bool AskOn(int fd, const std::string& body) {
  const sockaddr_un addr = BusAddress(getpid());
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return false;
  const std::string frame = FrameOf(body);
  return send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
}

// A connection to this process's bus with the request written; -1 when it does not connect.
int Ask(const std::string& body) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && !AskOn(fd, body)) {
    close(fd);
    return -1;
  }
  return fd;
}

// A JSON object; a null value for any other text.
Json::Value Parsed(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  return Json::parseFromStream(builder, in, &value, &errors) && value.isObject() ? value : Json::Value();
}

// What came back on the connection until the bus closed it, read as one reply frame; a null value when
// it was anything else (nothing, a cut frame, bytes after the frame) or the bus did not close it.
Json::Value ReplyOf(int fd) {
  const std::optional<std::string> got = ReadToEnd(fd, 10000);
  close(fd);
  if (!got || got->size() < 4) return Json::Value();
  const auto* head = reinterpret_cast<const unsigned char*>(got->data());
  const uint32_t length = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<uint32_t>(head[3]) << 24);
  return got->size() == 4 + size_t{length} ? Parsed(got->substr(4)) : Json::Value();
}

Json::Value Result(LRESULT result) { return Parsed(R"({"ok":true,"result":)" + std::to_string(result) + "}"); }

Json::Value Failure(const std::string& error, DWORD code) {
  return Parsed(R"({"ok":false,"error":")" + error + R"(","code":)" + std::to_string(code) + "}");
}

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

TEST(UserBusSends, ACopyDataBlockIsAnsweredWithTheHandlersResultAndReachesItIntact) {
  Receiver receiver;
  const struct {
    size_t size;
    ULONG_PTR data;
    Form form;
  } blocks[] = {{2000, 1, Form::Binary},     {2000, 2, Form::Hex}, {0, 3, Form::Binary},
                {0, 4, Form::Hex},           {1, 5, Form::Binary}, {28, 6, Form::Binary},
                {64 << 10, 7, Form::Binary}, {64 << 10, 8, Form::Hex}};
  for (const auto& b : blocks) {
    SCOPED_TRACE(std::to_string(b.size) + (b.form == Form::Hex ? " in hex" : " in binary"));
    const std::vector<uint8_t> bytes = RandomBytes(b.size, static_cast<unsigned>(b.data));
    // Each in its turn and with either kind of time-out: the next asks once this one's answer came.
    const int timeout = b.data % 2 ? 5000 : -1;
    EXPECT_EQ(ReplyOf(Ask(SendBody(receiver.hwnd(), b.data, bytes, timeout, SMTO_ABORTIFHUNG, b.form))),
              Result(static_cast<LRESULT>(b.size + b.data)));
    const std::vector<Block> seen = receiver.Blocks();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().data, b.data);
    EXPECT_EQ(seen.back().bytes, bytes);
    EXPECT_TRUE(seen.back().onItsThread);
  }
  EXPECT_EQ(receiver.Blocks().size(), std::size(blocks));
}

// A copy-data block in binary after the JSON is taken only as the block of a copy-data send, of exactly
// the size the JSON says, and within a block's bound: anything else is refused, and the window never
// sees it.
TEST(UserBusSends, BytesAfterTheJsonThatAreNoCopyDataBlockOfTheirSizeAreRefused) {
  Receiver receiver;
  const std::string send = SendMembers(receiver.hwnd(), -1, 0);
  const std::string hwnd = std::to_string(reinterpret_cast<uintptr_t>(receiver.hwnd()));
  const std::string four("\0abcd", 5);
  const std::string largest(1 + (64 << 10), 'x');
  const struct {
    const char* name;
    std::string body;
    const char* error;  // how the refusal begins
  } frames[] = {
      {"more bytes than its size", "{" + send + R"(,"copydata":{"data":1,"size":3}})" + four, "bad request"},
      {"fewer bytes than its size", "{" + send + R"(,"copydata":{"data":1,"size":5}})" + four, "bad request"},
      {"its size and its bytes in hex", "{" + send + R"(,"copydata":{"data":1,"size":4,"bytes":"00"}})" + four,
       "bad request"},
      {"no size", "{" + send + R"(,"copydata":{"data":1}})" + four, "bad copy data"},
      {"a size that is text", "{" + send + R"(,"copydata":{"data":1,"size":"4"}})" + four, "bad copy data"},
      {"a send without a copy-data block", "{" + send + "}" + four, "bad request"},
      {"another message",
       R"({"op":"send","hwnd":)" + hwnd + R"(,"msg":1024,"wp":0,"lp":0,"flags":0,"timeout":-1})" + four, "bad request"},
      {"another request", R"({"op":"info","hwnd":)" + hwnd + "}" + four, "bad request"},
      {"a NUL inside the JSON", "{" + send.substr(0, 8) + four + send.substr(8) + R"(,"copydata":{"data":1,"size":0}})",
       "bad request"},
      {"a block past the largest that crosses",
       "{" + send + R"(,"copydata":{"data":1,"size":)" + std::to_string(largest.size()) + "}}" + std::string(1, '\0') +
           largest,
       "bad copy data"},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.name);
    const Json::Value reply = ReplyOf(Ask(f.body));
    EXPECT_FALSE(reply["ok"].asBool()) << reply;
    EXPECT_EQ(reply["error"].asString().rfind(f.error, 0), 0u) << reply;
  }
  // The same block with its size said right is taken.
  EXPECT_EQ(ReplyOf(Ask("{" + send + R"(,"copydata":{"data":1,"size":4}})" + four)), Result(5));
  ASSERT_EQ(receiver.Blocks().size(), 1u);
  EXPECT_EQ(receiver.Blocks()[0].bytes, (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
}

// The window's thread is busy past the send's time-out: with the message still queued (its thread waits
// in another handler), or running it (the block's own handler waits). The asker gets "timeout" at the
// deadline, once, and its connection is closed; a block still queued is never run, one running finishes
// and writes nothing: the next asker, whose connection may have taken over the closed one's descriptor,
// gets its own answer and nothing else. The clock moves once the window's thread has the message.
TEST(UserBusSends, AWindowBusyPastTheTimeOutIsAnsweredTimeoutOnce) {
  const struct {
    const char* name;
    bool running;  // the window's thread has picked the block
  } cases[] = {{"still queued", false}, {"being run", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::ScopedVirtualClock clock(1000);
    Receiver receiver;
    const ULONG_PTR late = c.running ? kHoldWhileRun : 11;
    if (!c.running) {
      // Asked once the thread is in the handler: a message sent before would be run as it came.
      ASSERT_TRUE(PostMessageW(receiver.hwnd(), kHoldOnceSent, 0, 0));
      ASSERT_TRUE(receiver.awaitingSend.Reached());
    }
    const int asked = Ask(SendBody(receiver.hwnd(), late, {1, 2, 3}, 50));
    ASSERT_TRUE(receiver.gate.Reached());
    clock.Advance(50);
    EXPECT_EQ(ReplyOf(asked), Failure("timeout", kErrorTimeout));
    const int next = Ask(SendBody(receiver.hwnd(), 20, {4, 5}, -1));
    receiver.gate.Open();
    EXPECT_EQ(ReplyOf(next), Result(22));
    // Sent messages are handled in their order: the one answered after it shows whether it ran.
    EXPECT_EQ(receiver.BlocksOf(late), c.running ? 1u : 0u);
  }
}

// The window's thread ends while the send waits in its queue, never picked: the asker gets the failure
// of a window that is gone, and its connection is closed.
TEST(UserBusSends, AWindowThreadThatEndsWithTheSendQueuedAnswersItsFailure) {
  for (int timeout : {-1, 60000}) {
    SCOPED_TRACE(timeout);
    Handler none = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return std::nullopt; };
    std::promise<HWND> made;
    std::thread owner([&] {
      const HWND window = MakeWindow(&none, L"ending", L"BusSendEnding");
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      made.set_value(window);
      // Woken by the sent message (nothing else comes to it), which it leaves in its queue as it ends.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
    });
    const HWND window = made.get_future().get();
    ASSERT_NE(window, nullptr);
    const int asked = Ask(SendBody(window, 1, {9}, timeout));
    owner.join();
    // With the error code of a send that failed: a window gone before the send came has none.
    EXPECT_EQ(ReplyOf(asked), Failure("no such window", kErrorNoWindow));
  }
}

// Askers that close their end before the reply: the reply that finds nobody is no refusal, and each
// request leaves its place: more of them than the share of one process come one after the other, and
// the next one is still answered.
TEST(UserBusSends, AnAskerGoneBeforeTheReplyLeavesNothingHeld) {
  Receiver receiver;
  plat::DebugCapture log;
  for (size_t i = 0; i < kShare + 8; ++i) {
    const int fd = Ask(SendBody(receiver.hwnd(), 30, {static_cast<uint8_t>(i)}, i % 2 ? 60000 : -1));
    ASSERT_GE(fd, 0);
    close(fd);
    // One at a time: places held all at once would meet the share without any being left behind.
    ASSERT_TRUE(usertest::PumpUntil([&] { return receiver.BlocksOf(30) == i + 1; })) << i;
  }
  EXPECT_EQ(ReplyOf(Ask(SendBody(receiver.hwnd(), 31, {}, -1))), Result(31));
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("request refused"), std::string::npos) << line;
}

long ThreadsOfThisProcess() {
  long threads = 0;
  FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  while (f && std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "Threads:", 8) == 0) threads = std::atol(line + 8);
  if (f) std::fclose(f);
  return threads;
}

// Another process floods sends to a window whose thread does not pump: it gets its share of places and
// the rest of its requests are refused (closed at once); the sends that wait hold no thread, and this
// process is still answered. Once the window pumps, each waiting send is answered and leaves its place:
// a second flood gets the whole share again.
TEST(UserBusSends, AFloodToAWindowThatDoesNotPumpHoldsItsShareAndNoThread) {
  Receiver receiver;
  ASSERT_TRUE(PostMessageW(receiver.hwnd(), kHoldThread, 0, 0));
  ASSERT_TRUE(receiver.gate.Reached());
  const long threadsBefore = ThreadsOfThisProcess();
  const std::string frame = FrameOf(SendBody(receiver.hwnd(), 40, RandomBytes(2000, 40), 60000));
  {
    HoldingPeer flood(getpid(), 2 * kShare, frame);
    ASSERT_EQ(flood.Opened(), 2 * kShare);
    ASSERT_TRUE(usertest::PumpUntil([&] { return flood.StillHeld() == kShare; }));
    EXPECT_LT(ThreadsOfThisProcess(), threadsBefore + 8) << "a waiting send holds no thread";
    // This process holds nothing: its request is answered while the flood waits.
    const std::string info =
        R"({"op":"info","hwnd":)" + std::to_string(reinterpret_cast<uintptr_t>(receiver.hwnd())) + "}";
    EXPECT_TRUE(ReplyOf(Ask(info))["ok"].asBool());
    receiver.gate.Open();
    ASSERT_TRUE(usertest::PumpUntil([&] { return flood.Answered() == kShare; }));
  }
  EXPECT_EQ(receiver.BlocksOf(40), static_cast<size_t>(kShare));
  // Held again by a window that does not pump: as many places as the first time.
  Receiver again;
  ASSERT_TRUE(PostMessageW(again.hwnd(), kHoldThread, 0, 0));
  ASSERT_TRUE(again.gate.Reached());
  HoldingPeer second(getpid(), 2 * kShare, FrameOf(SendBody(again.hwnd(), 41, {1}, -1)));
  ASSERT_EQ(second.Opened(), 2 * kShare);
  ASSERT_TRUE(usertest::PumpUntil([&] { return second.StillHeld() == kShare; }));
  again.gate.Open();
  EXPECT_TRUE(usertest::PumpUntil([&] { return second.Answered() == kShare; }));
}

// Processes that connect to this process's bus and close again as fast as they can (forks that make only
// system calls: the test's other threads may hold locks at the fork). Once armed, they count the
// connections they get in until the answer to `asker` is there (a socket of the test's, made before them
// and connected after, so that they hold none of the bus's own ends): each looks at it after each
// connection of its own, so that the count ends as the answer is written, however late the test's
// thread wakes to read it. A connection gets in only as the bus takes one from its backlog (a full
// backlog refuses it at once), so the count is what the bus took meanwhile, give or take the backlog,
// whatever the machine's speed.
class ConnectionFlood {
 public:
  ConnectionFlood(int processes, int asker) {
    void* shared = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return;
    shared_ = new (shared) Shared;
    const sockaddr_un addr = BusAddress(getpid());
    for (int i = 0; i < processes; ++i) {
      const pid_t child = fork();
      if (child == 0) {
        for (int fd = 3; fd < 4096; ++fd)
          if (fd != asker) close(fd);
        while (!shared_->stop.load()) {
          const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
          const bool in = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
          close(fd);
          if (!in) continue;
          ++shared_->connections;
          if (!shared_->armed.load() || shared_->answered.load()) continue;
          // The answer's bytes, or the end of the connection once the test has read them.
          char byte = 0;
          if (recv(asker, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0) shared_->answered = true;
          else ++shared_->beforeAnswer;
        }
        _exit(0);
      }
      if (child > 0) children_.push_back(child);
    }
  }
  ~ConnectionFlood() {
    if (shared_ == nullptr) return;
    shared_->stop = true;
    for (pid_t child : children_) waitpid(child, nullptr, 0);
    munmap(shared_, sizeof(Shared));
  }
  ConnectionFlood(const ConnectionFlood&) = delete;
  ConnectionFlood& operator=(const ConnectionFlood&) = delete;
  long Connections() const { return shared_ != nullptr ? shared_->connections.load() : 0; }
  void Arm() { shared_->armed = true; }
  // The connections that got in between Arm() and the answer.
  long BeforeAnswer() const { return shared_->beforeAnswer.load(); }

 private:
  struct Shared {
    std::atomic<bool> stop{false};
    std::atomic<bool> armed{false};
    std::atomic<bool> answered{false};
    std::atomic<long> connections{0};
    std::atomic<long> beforeAnswer{0};
  };
  Shared* shared_ = nullptr;
  std::vector<pid_t> children_;
};

// A flood of connections (six processes, as fast as they can) keeps no time-out waiting: the bus loop
// takes a bounded number of connections from its backlog a pass, then looks at its deadlines. A send
// that waits past its time-out is answered "timeout" a pass after its deadline: the bus took at most a
// pass and a backlog of connections meanwhile (before, it took them all as long as they came). The
// deadline is on the virtual clock, moved while the flood is on. How late the answer is in time is told
// as well; on a quiet machine it is a few milliseconds, on a loaded one the bus thread's wait for a core.
TEST(UserBusSends, AFloodOfConnectionsKeepsNoTimeOutWaiting) {
  // A pass (64) and a backlog (65), with room for those that got in as the answer went (one a process).
  constexpr long kMostBeforeAnswer = 200;
  plat::ScopedVirtualClock clock(1000);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    Receiver receiver;
    const int asker = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ConnectionFlood flood(6, asker);
    ASSERT_TRUE(AskOn(asker, SendBody(receiver.hwnd(), kHoldWhileRun, {1}, 300)));
    // Being run: it ends only by its time-out.
    ASSERT_TRUE(receiver.gate.Reached());
    const long before = flood.Connections();
    ASSERT_TRUE(clocktest::WaitUntil([&] { return flood.Connections() > before + 2000; })) << "the flood is on";
    // Armed once the deadline has come: a test thread that waits for a core between the two counts
    // nothing.
    const auto deadline = std::chrono::steady_clock::now();
    clock.Advance(300);
    flood.Arm();
    const Json::Value reply = ReplyOf(asker);
    const auto late =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - deadline);
    EXPECT_EQ(reply, Failure("timeout", kErrorTimeout));
    EXPECT_LE(flood.BeforeAnswer(), kMostBeforeAnswer) << "answered " << late.count() << " ms after the deadline";
  }
}

// SMTO_ABORTIFHUNG: a window thread that has not looked at its queue for 5 s and does not wait for
// messages refuses the send at once, however long the asker would wait; without the flag the send
// waits for the thread.
TEST(UserBusSends, AHungWindowRefusesASendThatAsksSoAtOnce) {
  plat::ScopedVirtualClock clock(1000);
  Receiver receiver;
  ASSERT_TRUE(PostMessageW(receiver.hwnd(), kHoldThread, 0, 0));
  ASSERT_TRUE(receiver.gate.Reached());
  clock.Advance(5001);
  EXPECT_EQ(ReplyOf(Ask(SendBody(receiver.hwnd(), 50, {1}, -1, SMTO_ABORTIFHUNG))), Failure("timeout", kErrorTimeout));
  const int waits = Ask(SendBody(receiver.hwnd(), 51, {1}, -1));
  receiver.gate.Open();
  EXPECT_EQ(ReplyOf(waits), Result(52));
  EXPECT_EQ(receiver.BlocksOf(50), 0u);
}

}  // namespace

int main(int argc, char** argv) {
  usertest::UsePrivateDesktop();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
