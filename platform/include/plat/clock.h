// The one clock behind Sleep, timed waits, GetTickCount, GetLocalTime, SetTimer and the UI library's timers.
//
// Real mode: advances in ticks of 15.625 ms (WIN32_TIMER_RESOLUTION_MS=1 selects 1 ms); a timed wait ends
// on the first tick at or after its deadline. Virtual mode (tests): time moves only by AdvanceVirtualClock,
// and every timed wait and sleep of every thread follows it.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace plat {

// Milliseconds since the clock's epoch (process start, or the start value of the virtual clock).
uint64_t ClockNowMs();

// Blocks on cv (with lock held on entry) until pred() is true or the clock reaches deadlineMs
// (absolute, ClockNowMs units; UINT64_MAX waits without limit). Returns pred().
// Anyone who makes pred() true must notify cv; the clock itself wakes waiters when time passes.
bool ClockWaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs,
                    const std::function<bool()>& pred);

// Deadline for a relative time-out in milliseconds (INFINITE gives UINT64_MAX).
uint64_t ClockDeadline(uint32_t milliseconds);

// Virtual clock for tests. Install before starting threads that wait; remove when done.
void InstallVirtualClock(uint64_t startMs = 0);
void RemoveVirtualClock();
bool VirtualClockInstalled();
// Moves virtual time forward by ms, waking every wait whose deadline has come, in deadline order
// (each intermediate deadline is reached in turn, so a repeating timer fires once per period).
void AdvanceVirtualClock(uint64_t ms);
// Number of threads now blocked in a timed wait or sleep on the virtual clock.
size_t VirtualClockWaiters();
// Waits (in real time, at most realTimeoutMs) until at least n threads are blocked on the virtual clock.
bool WaitForVirtualClockWaiters(size_t n, uint32_t realTimeoutMs = 5000);

// RAII helper for tests.
class ScopedVirtualClock {
 public:
  explicit ScopedVirtualClock(uint64_t startMs = 0) { InstallVirtualClock(startMs); }
  ~ScopedVirtualClock() { RemoveVirtualClock(); }
  ScopedVirtualClock(const ScopedVirtualClock&) = delete;
  ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
  void Advance(uint64_t ms) { AdvanceVirtualClock(ms); }
};

}  // namespace plat
