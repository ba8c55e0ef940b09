// The dispatcher: one lock behind every kernel wait, and a wake-up of its own for each waiting thread.
// A thread that waits puts itself on the wait list of every object it waits for (and of the one source
// its extra condition comes from); whoever changes an object's state wakes only that object's list. So
// an event, a thread's end, a mutex release or a change of one message queue wakes the threads that wait
// for it, and nobody else. Other parts of the platform layer (message queues, HID completions) wait on
// handles and on their own state at once through WaitForHandlesOr.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "../windows.h"

namespace plat {

struct Waiter;

// The threads waiting for one source of wake-ups (a kernel object, a thread's message queue). Guarded by
// DispatcherLock().
class WaitList {
 public:
  // Wakes every thread on the list; the dispatcher lock is held.
  void WakeLocked();
  bool EmptyLocked() const { return waiters_.empty(); }

 private:
  friend class WaitRegistration;
  std::vector<Waiter*> waiters_;
};

// The lock that guards the signal state of every waitable object and every wait list. Code that changes
// state a waiter may be waiting for changes it under this lock and wakes the state's list (or, for state
// guarded by a lock of its own, changes it there and then calls Wake, which takes this lock).
std::mutex& DispatcherLock();
void Wake(WaitList& list);
// Wakes the waits whose extra condition names no source of its own (WaitForHandlesOr with none).
void NotifyDispatcher();

// WaitForMultipleObjects with one more wake-up source: extraReady is evaluated with the dispatcher lock
// held; when it is true (and no handle is signalled first, in index order) the result is
// WAIT_OBJECT_0 + count. With count == 0 this is a plain timed wait for extraReady. extraSource is the
// list that whoever makes extraReady true wakes (nullptr: NotifyDispatcher).
// Returns WAIT_OBJECT_0 + i, WAIT_OBJECT_0 + count, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForHandlesOr(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                       const std::function<bool()>& extraReady, WaitList* extraSource = nullptr);

// The same with the dispatcher lock already held by the caller (lock is released while it waits).
DWORD WaitForHandlesOrLocked(std::unique_lock<std::mutex>& lock, DWORD count, const HANDLE* handles,
                             BOOL waitAll, uint64_t deadlineMs, const std::function<bool()>& extraReady,
                             WaitList* extraSource = nullptr);

}  // namespace plat
