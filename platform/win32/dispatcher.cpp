// The dispatcher: one lock behind every wait on kernel objects, and one wake-up per waiting thread.
#include "../include/plat/wait.h"

#include <algorithm>
#include <map>
#include <vector>

#include "../include/plat/clock.h"
#include "../include/plat/kernel_object.h"
#include "event.h"

namespace plat {

// A waiting thread's own condition: only the lists it is on notify it.
struct Waiter {
  std::condition_variable cv;
};

// Puts the calling thread on wait lists for the length of one wait (dispatcher lock held throughout).
class WaitRegistration {
 public:
  WaitRegistration() : waiter_(ThisThread()) {}
  ~WaitRegistration() {
    for (WaitList* list : lists_) {
      auto& ws = list->waiters_;
      auto it = std::find(ws.begin(), ws.end(), &waiter_);
      if (it != ws.end()) ws.erase(it);
    }
  }
  WaitRegistration(const WaitRegistration&) = delete;
  WaitRegistration& operator=(const WaitRegistration&) = delete;

  void On(WaitList& list) {
    list.waiters_.push_back(&waiter_);
    lists_.push_back(&list);
  }
  std::condition_variable& Condition() { return waiter_.cv; }

 private:
  static Waiter& ThisThread() {
    thread_local Waiter waiter;
    return waiter;
  }
  Waiter& waiter_;
  std::vector<WaitList*> lists_;
};

namespace {

// The waits whose extra condition names no list of its own.
WaitList& UnnamedSources() {
  static WaitList* list = new WaitList;
  return *list;
}

// How often (real time) a wait looks again at objects whose state another process changes.
constexpr uint64_t kPollMs = 16;

}  // namespace

void WaitList::WakeLocked() {
  for (Waiter* w : waiters_) w->cv.notify_one();
}

std::mutex& DispatcherLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

void Wake(WaitList& list) {
  std::lock_guard<std::mutex> g(DispatcherLock());
  list.WakeLocked();
}

void NotifyDispatcher() { Wake(UnnamedSources()); }

DWORD WaitForHandlesOrLocked(std::unique_lock<std::mutex>& lock, DWORD count, const HANDLE* handles,
                             BOOL waitAll, uint64_t deadlineMs, const std::function<bool()>& extraReady,
                             WaitList* extraSource) {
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
  WaitRegistration registration;
  for (auto& o : objects) registration.On(o->waiters);
  if (extraReady) registration.On(extraSource != nullptr ? *extraSource : UnnamedSources());
  for (;;) {
    bool poll = false;
    for (auto& o : objects) poll = poll || o->NeedsPolling();
    uint64_t until = deadlineMs;
    if (poll && !VirtualClockInstalled()) until = std::min(deadlineMs, ClockNowMs() + kPollMs);
    if (ClockWaitUntil(lock, registration.Condition(), until, ready)) return result;
    if (until == deadlineMs || ClockNowMs() >= deadlineMs) return WAIT_TIMEOUT;
  }
}

DWORD WaitForHandlesOr(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                       const std::function<bool()>& extraReady, WaitList* extraSource) {
  std::unique_lock<std::mutex> lock(DispatcherLock());
  return WaitForHandlesOrLocked(lock, count, handles, waitAll, ClockDeadline(milliseconds), extraReady,
                                extraSource);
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
  std::lock_guard<std::mutex> g(DispatcherLock());
  event->SetLocked(set);
  if (set) event->waiters.WakeLocked();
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
