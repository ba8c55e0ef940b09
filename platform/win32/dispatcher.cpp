// The dispatcher: one lock and one condition behind every wait on kernel objects.
#include "../include/plat/wait.h"

#include <map>
#include <vector>

#include "../include/plat/clock.h"
#include "../include/plat/kernel_object.h"
#include "event.h"

namespace plat {
namespace {

std::condition_variable& DispatcherCondition() {
  static std::condition_variable* cv = new std::condition_variable;
  return *cv;
}

// How often (real time) a wait looks again at objects whose state another process changes.
constexpr uint64_t kPollMs = 16;

}  // namespace

std::mutex& DispatcherLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

void NotifyDispatcher() { DispatcherCondition().notify_all(); }

DWORD WaitForHandlesOrLocked(std::unique_lock<std::mutex>& lock, DWORD count, const HANDLE* handles,
                             BOOL waitAll, uint64_t deadlineMs, const std::function<bool()>& extraReady) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KernelObject>> objects(count);
  for (DWORD i = 0; i < count; ++i) {
    objects[i] = ObjectOf(handles[i]);
    if (!objects[i] || !objects[i]->IsWaitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  const DWORD tid = GetCurrentThreadId();
  DWORD result = WAIT_TIMEOUT;
  auto ready = [&]() -> bool {
    if (count > 0 && waitAll) {
      bool all = true;
      for (auto& o : objects)
        if (!o->Signalled(tid)) {
          all = false;
          break;
        }
      if (all) {
        bool taken = true;
        for (auto& o : objects) taken = o->Acquire(tid) && taken;
        if (taken) {
          result = WAIT_OBJECT_0;
          return true;
        }
      }
    } else {
      for (DWORD i = 0; i < count; ++i)
        if (objects[i]->Signalled(tid) && objects[i]->Acquire(tid)) {
          result = WAIT_OBJECT_0 + i;
          return true;
        }
    }
    if (extraReady && extraReady()) {
      result = WAIT_OBJECT_0 + count;
      return true;
    }
    return false;
  };
  for (;;) {
    bool poll = false;
    for (auto& o : objects) poll = poll || o->NeedsPolling();
    uint64_t until = deadlineMs;
    if (poll && !VirtualClockInstalled()) until = std::min(deadlineMs, ClockNowMs() + kPollMs);
    if (ClockWaitUntil(lock, DispatcherCondition(), until, ready)) return result;
    if (until == deadlineMs || ClockNowMs() >= deadlineMs) return WAIT_TIMEOUT;
  }
}

DWORD WaitForHandlesOr(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                       const std::function<bool()>& extraReady) {
  std::unique_lock<std::mutex> lock(DispatcherLock());
  return WaitForHandlesOrLocked(lock, count, handles, waitAll, ClockDeadline(milliseconds), extraReady);
}

namespace {

// Named events are shared by name within the process.
std::mutex g_namedLock;
std::map<std::wstring, std::weak_ptr<Event>>& NamedEvents() {
  static auto* names = new std::map<std::wstring, std::weak_ptr<Event>>;
  return *names;
}

BOOL SetEventState(HANDLE h, bool set) {
  auto event = ObjectAs<Event>(h);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> g(DispatcherLock());
    event->SetLocked(set);
  }
  if (set) NotifyDispatcher();
  return TRUE;
}

}  // namespace
}  // namespace plat

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (name && *name) {
    std::lock_guard<std::mutex> g(plat::g_namedLock);
    auto& names = plat::NamedEvents();
    if (auto existing = names[name].lock()) {
      HANDLE h = plat::NewHandle(existing);
      SetLastError(ERROR_ALREADY_EXISTS);
      return h;
    }
    auto event = std::make_shared<plat::Event>(manualReset != FALSE, initialState != FALSE);
    names[name] = event;
    SetLastError(ERROR_SUCCESS);
    return plat::NewHandle(event);
  }
  SetLastError(ERROR_SUCCESS);
  return plat::NewHandle(std::make_shared<plat::Event>(manualReset != FALSE, initialState != FALSE));
}

BOOL WINAPI SetEvent(HANDLE event) { return plat::SetEventState(event, true); }
BOOL WINAPI ResetEvent(HANDLE event) { return plat::SetEventState(event, false); }

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return plat::WaitForHandlesOr(count, handles, waitAll, milliseconds, nullptr);
}

DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD milliseconds) { return WaitForMultipleObjects(1, &h, FALSE, milliseconds); }
