// The one clock: real ticks of 15.625 ms (or 1 ms), or a virtual clock that tests advance by hand.
#include "../include/plat/clock.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <list>
#include <set>
#include <vector>

#include "internal.h"

namespace plat {
namespace {

using Steady = std::chrono::steady_clock;
using Wall = std::chrono::system_clock;

// A thread blocked in ClockWaitUntil while the virtual clock is installed.
struct Waiter {
  uint64_t deadline;
  std::mutex* lock;
  std::condition_variable* cv;
  long tid;
  uint64_t seq;
  int pins;  // AdvanceVirtualClock holds a pointer while pins > 0; the waiter stays until then
};

struct VirtualState {
  std::mutex lock;  // guards the fields below
  std::condition_variable changed;
  bool installed = false;
  std::list<Waiter*> waiters;
  std::set<long> ended;  // threads that ended since the current step began
  uint64_t seq = 0;
};

VirtualState& V() {
  static VirtualState* state = new VirtualState;  // used by threads that may outlive static destructors
  return *state;
}

const Steady::time_point g_epoch = Steady::now();
const uint64_t g_wallAtEpochMs =
    std::chrono::duration_cast<std::chrono::milliseconds>(Wall::now().time_since_epoch()).count();
std::atomic<bool> g_virtual{false};
std::atomic<uint64_t> g_virtualNowMs{0};
std::atomic<uint64_t> g_virtualWallBaseMs{0};

// How long an advance step waits for a thread it woke to come back to a wait (or to end).
constexpr auto kSettleGrace = std::chrono::milliseconds(200);

uint64_t TickUs() {
  static const uint64_t tick = [] {
    const char* e = std::getenv("WIN32_TIMER_RESOLUTION_MS");
    return (e && std::strcmp(e, "1") == 0) ? uint64_t{1000} : uint64_t{15625};
  }();
  return tick;
}

uint64_t RealElapsedUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - g_epoch).count();
}

Steady::time_point RealPointFor(uint64_t deadlineMs) {
  uint64_t tick = TickUs();
  uint64_t k = (deadlineMs * 1000 + tick - 1) / tick;  // first tick whose reading reaches the deadline
  return g_epoch + std::chrono::microseconds(k * tick);
}

long CurrentTid() {
  thread_local long tid = static_cast<long>(syscall(SYS_gettid));
  return tid;
}

// Tells a settling AdvanceVirtualClock that this thread has ended.
struct ThreadEndMark {
  ~ThreadEndMark() {
    VirtualState& v = V();
    std::lock_guard<std::mutex> g(v.lock);
    v.ended.insert(CurrentTid());
    v.changed.notify_all();
  }
};

// Wakes the given (pinned) waiters and releases them.
void WakePinned(const std::vector<Waiter*>& woken) {
  VirtualState& v = V();
  for (Waiter* w : woken) {
    {
      std::lock_guard<std::mutex> g(*w->lock);
      w->cv->notify_all();
    }
    std::lock_guard<std::mutex> g(v.lock);
    --w->pins;
    v.changed.notify_all();
  }
}

size_t TimedWaiters(const VirtualState& v) {
  return std::count_if(v.waiters.begin(), v.waiters.end(),
                       [](const Waiter* w) { return w->deadline != UINT64_MAX; });
}

}  // namespace

uint64_t ClockNowMs() {
  if (g_virtual.load()) return g_virtualNowMs.load();
  uint64_t tick = TickUs();
  return (RealElapsedUs() / tick) * tick / 1000;
}

uint64_t ClockNowUs() {
  if (g_virtual.load()) return g_virtualNowMs.load() * 1000;
  return RealElapsedUs();
}

uint64_t ClockTickUs() { return g_virtual.load() ? 1000 : TickUs(); }

uint64_t ClockWallMs() {
  if (g_virtual.load()) return g_virtualWallBaseMs.load() + g_virtualNowMs.load();
  return g_wallAtEpochMs + RealElapsedUs() / 1000;
}

uint64_t ClockDeadline(uint32_t milliseconds) {
  if (milliseconds == 0xFFFFFFFFu) return UINT64_MAX;
  return ClockNowMs() + milliseconds;
}

bool ClockWaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs,
                    const std::function<bool()>& pred) {
  for (;;) {
    if (pred()) return true;
    if (deadlineMs != UINT64_MAX && ClockNowMs() >= deadlineMs) return false;
    if (!g_virtual.load()) {
      if (deadlineMs == UINT64_MAX)
        cv.wait(lock);
      else
        cv.wait_until(lock, RealPointFor(deadlineMs));
      continue;
    }

    thread_local ThreadEndMark endMark;
    (void)endMark;
    VirtualState& v = V();
    Waiter w{deadlineMs, lock.mutex(), &cv, CurrentTid(), 0, 0};
    {
      std::lock_guard<std::mutex> g(v.lock);
      if (!v.installed) continue;
      w.seq = ++v.seq;
      v.waiters.push_back(&w);
      v.changed.notify_all();
    }
    bool ready = false;
    while (g_virtual.load() && !(ready = pred()) &&
           (deadlineMs == UINT64_MAX || g_virtualNowMs.load() < deadlineMs))
      cv.wait(lock);
    {
      std::unique_lock<std::mutex> g(v.lock);
      v.waiters.remove(&w);
      v.changed.notify_all();
      if (w.pins > 0) {
        // An advance is about to notify us through w: let it finish before w goes away.
        lock.unlock();
        v.changed.wait(g, [&] { return w.pins == 0; });
        g.unlock();
        lock.lock();
      }
    }
    if (ready) return true;
  }
}

void InstallVirtualClock(uint64_t startMs) {
  VirtualState& v = V();
  std::lock_guard<std::mutex> g(v.lock);
  uint64_t wallNow = std::chrono::duration_cast<std::chrono::milliseconds>(Wall::now().time_since_epoch()).count();
  g_virtualWallBaseMs = wallNow - startMs;
  g_virtualNowMs = startMs;
  v.installed = true;
  g_virtual = true;
}

void RemoveVirtualClock() {
  VirtualState& v = V();
  std::vector<Waiter*> woken;
  {
    std::lock_guard<std::mutex> g(v.lock);
    if (!v.installed) return;
    v.installed = false;
    g_virtual = false;
    for (Waiter* w : v.waiters) {
      ++w->pins;
      woken.push_back(w);
    }
  }
  WakePinned(woken);
}

bool VirtualClockInstalled() { return g_virtual.load(); }

void AdvanceVirtualClock(uint64_t ms) {
  VirtualState& v = V();
  uint64_t target = g_virtualNowMs.load() + ms;
  for (;;) {
    std::vector<Waiter*> woken;
    std::vector<long> tids;
    uint64_t stepSeq;
    uint64_t next = target;
    {
      std::lock_guard<std::mutex> g(v.lock);
      if (!v.installed) return;
      uint64_t now = g_virtualNowMs.load();
      for (const Waiter* w : v.waiters)
        if (w->deadline > now && w->deadline < next) next = w->deadline;
      g_virtualNowMs = next;
      v.ended.clear();
      stepSeq = v.seq;
      for (Waiter* w : v.waiters)
        if (w->deadline <= next) {
          ++w->pins;
          woken.push_back(w);
          tids.push_back(w->tid);
        }
    }
    WakePinned(woken);
    if (!tids.empty()) {
      // Let each woken thread run until it waits again (or ends), so that the next deadline it sets
      // is seen by the next step.
      std::unique_lock<std::mutex> g(v.lock);
      v.changed.wait_for(g, kSettleGrace, [&] {
        for (long tid : tids) {
          if (v.ended.count(tid)) continue;
          bool back = std::any_of(v.waiters.begin(), v.waiters.end(),
                                  [&](const Waiter* w) { return w->tid == tid && w->seq > stepSeq; });
          if (!back) return false;
        }
        return true;
      });
    }
    if (next >= target) return;
  }
}

size_t VirtualClockWaiters() {
  VirtualState& v = V();
  std::lock_guard<std::mutex> g(v.lock);
  return TimedWaiters(v);
}

bool WaitForVirtualClockWaiters(size_t n, uint32_t realTimeoutMs) {
  VirtualState& v = V();
  std::unique_lock<std::mutex> g(v.lock);
  return v.changed.wait_for(g, std::chrono::milliseconds(realTimeoutMs), [&] { return TimedWaiters(v) >= n; });
}

}  // namespace plat
