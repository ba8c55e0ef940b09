// The dispatcher: one lock and one condition behind every kernel wait, so that other parts of the
// platform layer (message queues, HID completions) can wait on handles and on their own state at once.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>

#include "../windows.h"

namespace plat {

// The lock that guards the signal state of every waitable object. Code that changes state a waiter
// may be waiting for changes it under this lock, then calls NotifyDispatcher().
std::mutex& DispatcherLock();
void NotifyDispatcher();

// WaitForMultipleObjects with one more wake-up source: extraReady is evaluated with the dispatcher lock
// held; when it is true (and no handle is signalled first, in index order) the result is
// WAIT_OBJECT_0 + count. With count == 0 this is a plain timed wait for extraReady.
// Returns WAIT_OBJECT_0 + i, WAIT_OBJECT_0 + count, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForHandlesOr(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                       const std::function<bool()>& extraReady);

// The same with the dispatcher lock already held by the caller (lock is released while it waits).
DWORD WaitForHandlesOrLocked(std::unique_lock<std::mutex>& lock, DWORD count, const HANDLE* handles,
                             BOOL waitAll, uint64_t deadlineMs, const std::function<bool()>& extraReady);

}  // namespace plat
