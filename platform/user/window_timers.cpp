// Window and thread timers: WM_TIMER is produced when the queue is asked and a timer is due on the
// one clock; a due timer gives one WM_TIMER however late it is, and the next one comes a full period
// after that (as the window system coalesces them). Periods below 10 ms run at 10 ms.
#include <algorithm>

#include "../include/plat/clock.h"
#include "user_state.h"

namespace plat::user {
namespace {

constexpr UINT kMinimumElapse = USER_TIMER_MINIMUM;
constexpr UINT kMaximumElapse = 0x7FFFFFFF;

bool TimerMatchesFilter(const Timer& t, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return t.hwnd == nullptr;
  return t.hwnd == filter;
}

}  // namespace

uint64_t NextTimerDueLocked(const ThreadQueue& q, HWND filter) {
  uint64_t due = UINT64_MAX;
  for (auto& t : q.timers)
    if (TimerMatchesFilter(t, filter)) due = std::min(due, t.due);
  return due;
}

bool TakeDueTimerLocked(ThreadQueue& q, uint64_t now, HWND filter, bool remove, MSG* msg) {
  Timer* best = nullptr;
  for (auto& t : q.timers) {
    if (t.due > now || !TimerMatchesFilter(t, filter)) continue;
    if (!best || t.due < best->due) best = &t;
  }
  if (!best) return false;
  *msg = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now), {0, 0}};
  if (remove) best->due = now + best->elapse;
  return true;
}

bool TimerExistsLocked(const ThreadQueue& q, HWND hwnd, UINT_PTR id, TIMERPROC proc) {
  for (auto& t : q.timers)
    if (t.hwnd == hwnd && t.id == id && t.proc == proc) return true;
  return false;
}

void KillWindowTimersLocked(HWND hwnd) {
  for (auto& [tid, q] : S().queues)
    q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                    q->timers.end());
}

}  // namespace plat::user

using namespace plat::user;

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  elapse = std::clamp(elapse, kMinimumElapse, kMaximumElapse);
  uint64_t due = plat::ClockNowMs() + elapse;
  std::shared_ptr<ThreadQueue> own = hwnd ? nullptr : CurrentQueue();
  std::shared_ptr<ThreadQueue> target;
  UINT_PTR result;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    std::shared_ptr<ThreadQueue> q;
    if (hwnd) {
      auto w = WindowLocked(hwnd);
      if (!w || w->tid == 0 || w->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      q = QueueLocked(w->tid);
      if (!q) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
    } else {
      q = own;
      // A thread timer keeps its id when re-armed; id 0 (or an unknown id) gets a fresh one.
      bool known = id && std::any_of(q->timers.begin(), q->timers.end(),
                                     [&](const Timer& t) { return !t.hwnd && t.id == id; });
      if (!known) id = q->nextThreadTimer++;
    }
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it != q->timers.end()) {
      it->elapse = elapse;
      it->proc = proc;
      it->due = due;  // re-arming restarts the period
    } else {
      q->timers.push_back(Timer{hwnd, id, elapse, proc, due});
    }
    ++q->wake;
    result = hwnd ? (id ? id : 1) : id;
    target = q;
  }
  // The queue's thread, when it is not this one, waits for an earlier or later due time now.
  if (target->tid != GetCurrentThreadId()) WakeQueue(target);
  return result;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
  bool found = false;
  DWORD self = GetCurrentThreadId();
  std::shared_ptr<ThreadQueue> q;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    if (hwnd) {
      auto w = WindowLocked(hwnd);
      if (w) q = QueueLocked(w->tid);
    } else {
      q = QueueLocked(self);
    }
    if (q) {
      auto it = std::find_if(q->timers.begin(), q->timers.end(),
                             [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
      if (it != q->timers.end()) {
        q->timers.erase(it);
        found = true;
        ++q->wake;
      }
    }
  }
  if (!found) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (q->tid != self) WakeQueue(q);
  return TRUE;
}
