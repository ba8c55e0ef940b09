// Drives the virtual clock for tests whose other threads wait on it, and waits for those threads, the same
// way on any machine however slow or loaded.
//
// An advance wakes each wait whose deadline came, and the woken thread often sets its next deadline from the
// time it reads once it runs. When the machine is busy that can be long after the advance went on (the
// clock gives a woken thread only a moment), and the deadline then lands later than the test meant, or past
// the end of the advance, where nothing moves the clock any more. So these helpers move the clock in steps
// and, before each step, wait until every other thread of the process is at rest (blocked on the clock, an
// event, a lock or a message), which only a fault keeps from happening.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <plat/clock.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace clocktest {

// Real time a test gives its threads to come to rest, or a call to end: only a fault uses it up.
inline constexpr std::chrono::seconds kPatience{60};

namespace detail {

// A thread of this process, other than the caller, that runs or is ready to run (or waits on the disk):
// its id and name, or 0 when every one is at rest.
inline long BusyThread(std::string* name) {
  const long self = syscall(SYS_gettid);
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return 0;
  long busy = 0;
  while (dirent* entry = readdir(dir)) {
    const long tid = std::strtol(entry->d_name, nullptr, 10);
    if (tid <= 0 || tid == self) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", tid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // it has just ended
    char stat[512];
    const ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (n <= 0) continue;
    stat[n] = '\0';
    // "tid (name) S ...": the name may hold anything, so the state is found after the last parenthesis.
    const char* open = std::strchr(stat, '(');
    const char* shut = std::strrchr(stat, ')');
    if (open == nullptr || shut == nullptr || shut[1] != ' ') continue;
    const char state = shut[2];
    if (state == 'R' || state == 'D') {
      busy = tid;
      if (name != nullptr) name->assign(open + 1, shut);
      break;
    }
  }
  closedir(dir);
  return busy;
}

inline std::string CurrentTest() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  return info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "(no test)";
}

}  // namespace detail

// Waits in real time (kPatience at most) until pred() holds: for what another thread or process does
// without the virtual clock.
inline bool WaitUntil(const std::function<bool()>& pred) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Whether every other thread of this process is at rest now (two looks in a row find them so).
inline bool AtRest() { return detail::BusyThread(nullptr) == 0 && detail::BusyThread(nullptr) == 0; }

// Runs what the test thread's message queue holds, for the helpers that wait, and tells whether nothing is
// left. A test thread whose windows other threads send to passes clocktest::HandleMessages
// (ClockTestMessages.h), or those threads never come to rest.
using MessagePump = bool (*)();
inline bool LeaveMessages() { return true; }

// Waits (in real time, at most `patience`) until no other thread of this process runs or is ready to run,
// and the pump found no message left. Two looks in a row must find them so, that a thread that wakes
// another just before it blocks itself is not missed. False (with the busy thread named in the log) when
// they never are.
inline bool Settle(MessagePump pump = LeaveMessages, std::chrono::milliseconds patience = kPatience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  int quiet = 0;
  for (;;) {
    const bool queueEmpty = pump();
    std::string name;
    const long busy = detail::BusyThread(&name);
    if (busy == 0 && queueEmpty) {
      if (++quiet == 2) return true;
      continue;
    }
    quiet = 0;
    if (std::chrono::steady_clock::now() > end) {
      std::fprintf(stderr, "%s: %s never came to rest\n", detail::CurrentTest().c_str(),
                   busy != 0 ? ("thread " + std::to_string(busy) + " (" + name + ")").c_str()
                             : "the test thread's message queue");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

// Waits (in real time, kPatience at most) until at least n threads are blocked on the virtual clock.
inline bool WaitForWaiters(size_t n, MessagePump pump = LeaveMessages) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    pump();
    if (plat::WaitForVirtualClockWaiters(n, pump == LeaveMessages ? 100 : 1)) return true;
    if (std::chrono::steady_clock::now() > end) return false;
  }
}

// Moves the virtual clock on by ms, stepMs at a time, the other threads at rest before each step and after
// the last: a thread woken on the way sets its next deadline from the moment its wait was due. One
// millisecond steps keep every deadline exact; longer ones (for long spans) may let a late thread's next
// deadline slip by up to a step. False when the threads never came to rest.
inline bool Advance(uint64_t ms, uint64_t stepMs = 1, MessagePump pump = LeaveMessages) {
  if (stepMs == 0) stepMs = 1;
  if (!Settle(pump)) return false;
  for (uint64_t done = 0; done < ms;) {
    const uint64_t step = std::min(stepMs, ms - done);
    plat::AdvanceVirtualClock(step);
    done += step;
    if (!Settle(pump)) return false;
  }
  return true;
}

// Virtual time without a limit, for AdvanceUntil.
inline constexpr uint64_t kNoLimit = UINT64_MAX;

namespace detail {

// Looks at pred() each time the other threads are at rest, and calls move() (false: give up) between
// looks; false as well once kPatience of real time passed without it.
inline bool LookUntil(const std::function<bool()>& pred, const std::function<bool()>& move, MessagePump pump) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const bool settled = Settle(pump, std::max(left, std::chrono::milliseconds(0)));
    if (pred()) return true;
    if (!settled || std::chrono::steady_clock::now() > end) return false;
    if (!move()) return false;
  }
}

}  // namespace detail

// Moves the virtual clock on, stepMs at a time, the other threads at rest before each look, until pred()
// holds. False once limitMs of virtual time (a fault that takes longer shows) or kPatience of real time
// passed without it.
inline bool AdvanceUntil(const std::function<bool()>& pred, uint64_t stepMs = 1, uint64_t limitMs = kNoLimit,
                         MessagePump pump = LeaveMessages) {
  const uint64_t start = plat::ClockNowMs();
  return detail::LookUntil(pred, [&] {
    if (plat::ClockNowMs() - start >= limitMs) return false;
    plat::AdvanceVirtualClock(std::max<uint64_t>(stepMs, 1));
    return true;
  }, pump);
}

// Like AdvanceUntil, but moves the clock only while some thread waits on it: otherwise what is awaited runs
// outside the clock (another process, a socket) and is given real time.
inline bool RunUntil(const std::function<bool()>& pred, uint64_t stepMs, MessagePump pump = LeaveMessages) {
  return detail::LookUntil(pred, [&] {
    if (plat::VirtualClockWaiters() > 0)
      plat::AdvanceVirtualClock(std::max<uint64_t>(stepMs, 1));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }, pump);
}

// While it lives, another thread moves the virtual clock on, stepMs at a time, whenever some thread waits
// on it: the thread that made it runs the program's own work (the window's, say), and its exchanges wait
// out their time-outs as in the program. Settled, each step also waits until every other thread of the
// process is at rest, so that what a step wakes (a reply due before a time-out) is handled before the next
// one, on any machine however loaded.
class ClockDriver {
 public:
  static constexpr bool kSettled = true;
  explicit ClockDriver(uint64_t stepMs = 1, bool settled = false) : m_driver([this, stepMs, settled] {
      while (!m_stop.load()) {
        if (plat::VirtualClockWaiters() > 0 && (!settled || AtRest()))
          plat::AdvanceVirtualClock(stepMs);
        else
          std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }) {}
  ~ClockDriver() {
    m_stop.store(true);
    m_driver.join();
  }
  ClockDriver(const ClockDriver&) = delete;
  ClockDriver& operator=(const ClockDriver&) = delete;

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_driver;
};

// Ends the process with a message: a test that left a thread blocked would otherwise hold up the suite.
[[noreturn]] inline void Abandon(const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s; the test process ends here\n", detail::CurrentTest().c_str(), what);
  std::fflush(stderr);
  std::_Exit(1);
}

// Runs `step` with the virtual clock standing still (no driver runs): an exchange it makes with a late
// device would wait for ever, so a watchdog ends the test process then.
inline void WithTheClockStill(const std::function<void()>& step) {
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!done.load()) {
      if (std::chrono::steady_clock::now() > end) Abandon("the window waited on the device");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  step();
  done.store(true);
  watchdog.join();
}

// A call run on a thread of its own, whose end the test waits for. A test that leaves before the call
// ended (a failed assertion) moves the clock on for it in the destructor, and ends the process with a
// message when even that does not end it, in place of blocking for ever as a std::future would.
template <class T>
class Call {
 public:
  Call() = default;
  template <class Fn>
  explicit Call(Fn&& fn) : future_(std::async(std::launch::async, std::forward<Fn>(fn))) {}
  Call(Call&&) noexcept = default;
  Call& operator=(Call&& other) noexcept {
    Release();
    future_ = std::move(other.future_);
    return *this;
  }
  ~Call() { Release(); }

  bool Ended() const { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // Waits in real time for the end, the clock left where it is (for a call that something else releases).
  bool Ends(std::chrono::milliseconds patience = kPatience) const {
    return future_.wait_for(patience) == std::future_status::ready;
  }
  // Leaves the call a moment (the other threads at rest) and tells whether it ended: for a call that must
  // still be waiting.
  bool EndedByNow(MessagePump pump = LeaveMessages) const {
    Settle(pump);
    return Ended();
  }
  // Moves the clock on in steps until the call ended (see AdvanceUntil).
  bool EndsAsTimePasses(uint64_t stepMs = 1, uint64_t limitMs = kNoLimit, MessagePump pump = LeaveMessages) const {
    return AdvanceUntil([this] { return Ended(); }, stepMs, limitMs, pump);
  }
  // The call's result, once it ended (a call that never ends abandons the process).
  T Result() {
    if (!Ends()) Abandon("a call's result was asked for, but the call never ended");
    return future_.get();
  }

 private:
  void Release() {
    if (!future_.valid() || Ended()) return;
    if (!AdvanceUntil([this] { return Ended(); }, 100)) Abandon("a call still ran after its test");
  }
  std::future<T> future_;
};
template <class Fn>
Call(Fn&&) -> Call<std::invoke_result_t<std::decay_t<Fn>>>;

}  // namespace clocktest
