// Message queues: one per thread; posted messages, messages sent between threads, quit, paint and
// timers, in the order the window system hands them out.
#include <algorithm>

#include "../include/plat/clock.h"
#include "../include/plat/desktop_settings.h"
#include "../include/plat/wait.h"
#include "bus_client.h"
#include "user_state.h"

#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif
#ifndef ERROR_MESSAGE_SYNC_ONLY
#define ERROR_MESSAGE_SYNC_ONLY 1159L
#endif

namespace plat::user {
namespace {

constexpr uint64_t kHungAfterMs = 5000;

bool SelfOrDescendantLocked(HWND ancestor, HWND hwnd) {
  for (int depth = 0; hwnd && depth < 64; ++depth) {
    if (hwnd == ancestor) return true;
    auto w = WindowLocked(hwnd);
    if (!w || !(w->style & WS_CHILD)) return false;
    hwnd = w->parent;
  }
  return false;
}

bool RangeIncludes(UINT min, UINT max, UINT msg) { return (min == 0 && max == 0) || (msg >= min && msg <= max); }

bool MatchesLocked(const MSG& m, HWND filter, UINT min, UINT max) {
  if (filter == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd) return false;
  } else if (filter) {
    if (!SelfOrDescendantLocked(filter, m.hwnd)) return false;
  }
  return RangeIncludes(min, max, m.message);
}

bool VisibleLocked(const Window& w) {
  const Window* cur = &w;
  for (int depth = 0; depth < 64; ++depth) {
    if (!(cur->style & WS_VISIBLE)) return false;
    if (!(cur->style & WS_CHILD)) return true;
    auto p = WindowLocked(cur->parent);
    if (!p) return true;
    cur = p.get();
  }
  return true;
}

HWND DirtyWindowLocked(const ThreadQueue& q, HWND filter) {
  for (auto& [h, w] : S().windows) {
    if (w->tid != q.tid || !w->dirty || w->destroying || !VisibleLocked(*w)) continue;
    if (filter && filter != reinterpret_cast<HWND>(-1) && !SelfOrDescendantLocked(filter, h)) continue;
    if (filter == reinterpret_cast<HWND>(-1)) continue;
    return h;
  }
  return nullptr;
}

bool HasInputLocked(const ThreadQueue& q, HWND filter, UINT min, UINT max) {
  if (q.quit) return true;
  for (auto& m : q.posted)
    if (MatchesLocked(m, filter, min, max)) return true;
  return RangeIncludes(min, max, WM_PAINT) && DirtyWindowLocked(q, filter) != nullptr;
}

bool PeekInternal(const std::shared_ptr<ThreadQueue>& q, MSG* msg, HWND filter, UINT min, UINT max, bool remove) {
  uint64_t now = ClockNowMs();
  POINT pt = GetDesktopSettings().cursor;
  std::lock_guard<std::mutex> lk(Mutex());
  q->lastPumpMs = now;
  for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
    if (!MatchesLocked(*it, filter, min, max)) continue;
    *msg = *it;
    if (remove) q->posted.erase(it);
    return true;
  }
  if (q->quit) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, static_cast<DWORD>(now), pt};
    if (remove) q->quit = false;
    return true;
  }
  if (RangeIncludes(min, max, WM_PAINT)) {
    if (HWND h = DirtyWindowLocked(*q, filter)) {
      *msg = MSG{h, WM_PAINT, 0, 0, static_cast<DWORD>(now), pt};
      return true;
    }
  }
  if (RangeIncludes(min, max, WM_TIMER) && TakeDueTimerLocked(*q, now, filter, remove, msg)) {
    msg->pt = pt;
    return true;
  }
  return false;
}

bool ProcessSentMessages(const std::shared_ptr<ThreadQueue>& q) {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> sm;
    {
      std::lock_guard<std::mutex> lk(Mutex());
      if (q->sent.empty()) break;
      sm = q->sent.front();
      q->sent.pop_front();
      sm->picked = true;
      q->inProgress.push_back(sm);
    }
    LRESULT r = sm->call ? sm->call() : CallProc(sm->hwnd, sm->msg, sm->wParam, sm->lParam);
    {
      std::lock_guard<std::mutex> lk(Mutex());
      auto it = std::find(q->inProgress.begin(), q->inProgress.end(), sm);
      if (it != q->inProgress.end()) q->inProgress.erase(it);
    }
    Complete(sm, r);
    any = true;
  }
  return any;
}

// Waits until this thread has something to handle (or deadline); returns the wait result.
DWORD WaitForQueue(const std::shared_ptr<ThreadQueue>& q, DWORD count, const HANDLE* handles, BOOL waitAll,
                   uint64_t deadline, HWND filter, UINT min, UINT max) {
  uint64_t wake0;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    wake0 = q->wake;
    ++q->waitingForMessages;
  }
  DWORD r;
  {
    std::unique_lock<std::mutex> dl(DispatcherLock());
    r = WaitForHandlesOrLocked(
        dl, count, handles, waitAll, deadline,
        [&] {
          std::lock_guard<std::mutex> lk(Mutex());
          return !q->sent.empty() || q->wake != wake0 || HasInputLocked(*q, filter, min, max);
        },
        &q->waiters);
  }
  std::lock_guard<std::mutex> lk(Mutex());
  --q->waitingForMessages;
  return r;
}

uint64_t TimerDeadline(const std::shared_ptr<ThreadQueue>& q, HWND filter, UINT min, UINT max) {
  if (!RangeIncludes(min, max, WM_TIMER)) return UINT64_MAX;
  std::lock_guard<std::mutex> lk(Mutex());
  return NextTimerDueLocked(*q, filter);
}

}  // namespace

std::shared_ptr<SentMessage> MakeSent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->msg = msg;
  sm->wParam = wParam;
  sm->lParam = lParam;
  sm->senderTid = GetCurrentThreadId();
  if (msg == WM_COPYDATA && lParam) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    sm->copyData = *cds;
    if (cds->cbData && cds->lpData) {
      auto* p = static_cast<const uint8_t*>(cds->lpData);
      sm->payload.assign(p, p + cds->cbData);
      sm->copyData.lpData = sm->payload.data();
    } else {
      sm->copyData.lpData = nullptr;
    }
    sm->lParam = reinterpret_cast<LPARAM>(&sm->copyData);
  } else if (msg == WM_DPICHANGED && lParam) {
    // The suggested rectangle usually lives on the sender's stack, and a sender that times out
    // (the bus's DPI change does) must not leave the handler reading a stale frame.
    auto* rect = reinterpret_cast<const uint8_t*>(lParam);
    sm->payload.assign(rect, rect + sizeof(RECT));
    sm->lParam = reinterpret_cast<LPARAM>(sm->payload.data());
  }
  return sm;
}

bool ThreadHung(DWORD tid) {
  uint64_t now = plat::ClockNowMs();
  std::lock_guard<std::mutex> lk(Mutex());
  auto q = QueueLocked(tid);
  return q && q->waitingForMessages == 0 && now > q->lastPumpMs + kHungAfterMs;
}

void Complete(const std::shared_ptr<SentMessage>& sm, LRESULT result, bool failed) {
  std::function<void(LRESULT, bool)> answer;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    if (sm->done) return;
    sm->done = true;
    sm->result = result;
    sm->failed = failed;
    if (!sm->cancelled) answer.swap(sm->answer);
  }
  // Run here, on the thread that completes it (the window's, right after its handler): the message's
  // asker is answered without another thread waking for it.
  if (answer) answer(result, failed);
  CompletionCv().notify_all();  // a sender that waits without pumping (automation)
  if (!sm->noReply) WakeThread(sm->senderTid);
}

bool Deliver(const std::shared_ptr<SentMessage>& sm, DWORD tid) {
  std::shared_ptr<ThreadQueue> q;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    q = QueueLocked(tid);
    if (!q) return false;
    sm->targetTid = tid;
    q->sent.push_back(sm);
  }
  WakeQueue(q);
  return true;
}

bool WaitForCompletion(const std::shared_ptr<SentMessage>& sm, uint64_t deadline, bool block) {
  auto q = CurrentQueue();
  for (;;) {
    if (!block) ProcessSentMessages(q);
    DWORD r;
    {
      std::lock_guard<std::mutex> lk(Mutex());
      if (sm->done) return true;
      if (!block) ++q->waitingForMessages;
    }
    {
      std::unique_lock<std::mutex> dl(DispatcherLock());
      r = WaitForHandlesOrLocked(
          dl, 0, nullptr, FALSE, deadline,
          [&] {
            std::lock_guard<std::mutex> lk(Mutex());
            return sm->done || (!block && !q->sent.empty());
          },
          &q->waiters);
    }
    std::lock_guard<std::mutex> lk(Mutex());
    if (!block) --q->waitingForMessages;
    if (sm->done) return true;
    if (r == WAIT_TIMEOUT || r == WAIT_FAILED) {
      CancelLocked(sm);
      return false;
    }
  }
}

void CancelLocked(const std::shared_ptr<SentMessage>& sm) {
  sm->cancelled = true;
  if (sm->picked) return;
  if (auto target = QueueLocked(sm->targetTid)) {
    auto it = std::find(target->sent.begin(), target->sent.end(), sm);
    if (it != target->sent.end()) target->sent.erase(it);
  }
}

bool RunOnThread(DWORD tid, const std::function<LRESULT()>& fn, uint64_t deadlineMs, LRESULT* result) {
  if (tid == GetCurrentThreadId()) {
    LRESULT r = fn();
    if (result) *result = r;
    return true;
  }
  auto sm = std::make_shared<SentMessage>();
  sm->call = fn;
  sm->senderTid = GetCurrentThreadId();
  if (!Deliver(sm, tid)) return false;
  if (!WaitForCompletion(sm, deadlineMs, false)) return false;
  std::lock_guard<std::mutex> lk(Mutex());
  if (sm->failed) return false;
  if (result) *result = sm->result;
  return true;
}

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  DWORD self = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> lk(Mutex());
    auto w = WindowLocked(hwnd);
    if (!w || w->tid != self) return 0;
    proc = w->proc;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

void NotifyWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD tid;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    auto w = WindowLocked(hwnd);
    if (!w || w->tid == 0) return;
    tid = w->tid;
  }
  if (tid == GetCurrentThreadId()) {
    CallProc(hwnd, msg, wParam, lParam);
    return;
  }
  auto sm = MakeSent(hwnd, msg, wParam, lParam);
  sm->noReply = true;
  Deliver(sm, tid);
}

}  // namespace plat::user

using namespace plat::user;

BOOL WINAPI GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  auto q = CurrentQueue();
  for (;;) {
    ProcessSentMessages(q);
    if (PeekInternal(q, msg, hwnd, filterMin, filterMax, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
    WaitForQueue(q, 0, nullptr, FALSE, TimerDeadline(q, hwnd, filterMin, filterMax), hwnd, filterMin, filterMax);
  }
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
  auto q = CurrentQueue();
  ProcessSentMessages(q);
  return PeekInternal(q, msg, hwnd, filterMin, filterMax, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                       DWORD wakeMask) {
  if (wakeMask == 0) return plat::WaitForHandlesOr(count, handles, waitAll, milliseconds, [] { return false; });
  auto q = CurrentQueue();
  uint64_t deadline = plat::ClockDeadline(milliseconds);
  for (;;) {
    uint64_t now = plat::ClockNowMs();
    uint64_t timerDue;
    {
      std::lock_guard<std::mutex> lk(Mutex());
      if (!q->sent.empty() || HasInputLocked(*q, nullptr, 0, 0)) return WAIT_OBJECT_0 + count;
      timerDue = NextTimerDueLocked(*q, nullptr);
    }
    if (timerDue <= now) return WAIT_OBJECT_0 + count;
    DWORD r = WaitForQueue(q, count, handles, waitAll, std::min(deadline, timerDue), nullptr, 0, 0);
    if (r == WAIT_TIMEOUT) {
      if (plat::ClockNowMs() >= deadline) return WAIT_TIMEOUT;
      continue;  // a timer came due: reported by the check above
    }
    if (r == WAIT_FAILED) return WAIT_FAILED;
    return r;
  }
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  UINT vk = static_cast<UINT>(msg->wParam);
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
  wchar_t ch = 0;
  if (vk >= 'A' && vk <= 'Z') ch = static_cast<wchar_t>((shift != caps) ? vk : vk + 32);
  else if (vk >= '0' && vk <= '9' && !shift) ch = static_cast<wchar_t>(vk);
  else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) ch = static_cast<wchar_t>(L'0' + (vk - VK_NUMPAD0));
  else if (vk == VK_SPACE) ch = L' ';
  else if (vk == VK_RETURN) ch = L'\r';
  else if (vk == VK_BACK) ch = L'\b';
  else if (vk == VK_TAB) ch = L'\t';
  else if (vk == VK_ESCAPE) ch = 0x1B;
  if (!ch) return FALSE;
  // The character comes next, before anything posted after the key.
  MSG charMsg = *msg;
  charMsg.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  charMsg.wParam = ch;
  {
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> lk(Mutex());
    q->posted.push_front(charMsg);
  }
  return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    bool exists;
    {
      auto q = CurrentQueue();
      std::lock_guard<std::mutex> lk(Mutex());
      exists = TimerExistsLocked(*q, msg->hwnd, msg->wParam, proc);
    }
    if (exists) proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!msg->hwnd) return 0;
  LRESULT r = CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT) {
    // Painting is recorded, not shown: once dispatched the window counts as painted even when the
    // procedure skipped BeginPaint, so a forgotten validation cannot starve the timers.
    std::lock_guard<std::mutex> lk(Mutex());
    if (auto w = WindowLocked(msg->hwnd)) w->dirty = false;
  }
  return r;
}

BOOL WINAPI IsDialogMessageW(HWND, LPMSG) { return FALSE; }

void WINAPI PostQuitMessage(int exitCode) {
  auto q = CurrentQueue();
  {
    std::lock_guard<std::mutex> lk(Mutex());
    q->quit = true;
    q->quitCode = exitCode;
  }
}

BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  uint64_t now = plat::ClockNowMs();
  POINT pt = plat::GetDesktopSettings().cursor;
  std::shared_ptr<ThreadQueue> q;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    q = QueueLocked(threadId);
    if (!q) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return FALSE;
    }
    q->posted.push_back(MSG{nullptr, msg, wParam, lParam, static_cast<DWORD>(now), pt});
  }
  WakeQueue(q);
  return TRUE;
}

BOOL WINAPI PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) {
    CurrentQueue();
    return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
  }
  if (msg == WM_COPYDATA) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  if (hwnd == HWND_BROADCAST) {
    BroadcastPost(msg, wParam, lParam);
    return TRUE;
  }
  if (IsForeignHwnd(hwnd)) return RemotePost(hwnd, msg, wParam, lParam);
  uint64_t now = plat::ClockNowMs();
  POINT pt = plat::GetDesktopSettings().cursor;
  std::shared_ptr<ThreadQueue> q;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    auto w = WindowLocked(hwnd);
    if (!w || w->destroying) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->tid == 0) return TRUE;  // pseudo windows take and drop everything
    q = QueueLocked(w->tid);
    if (!q) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q->posted.push_back(MSG{hwnd, msg, wParam, lParam, static_cast<DWORD>(now), pt});
  }
  WakeQueue(q);
  return TRUE;
}

LRESULT WINAPI SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(hwnd, msg, wParam, lParam, SMTO_NORMAL, INFINITE, &result);
  return static_cast<LRESULT>(result);
}

LRESULT WINAPI SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                                   PDWORD_PTR result) {
  if (result) *result = 0;
  if (hwnd == HWND_BROADCAST) {
    BroadcastSend(msg, wParam, lParam, flags, timeout, false);
    return TRUE;
  }
  if (IsForeignHwnd(hwnd)) {
    LRESULT r = 0;
    BOOL ok = RemoteSend(hwnd, msg, wParam, lParam, flags, timeout, &r);
    if (ok && result) *result = static_cast<DWORD_PTR>(r);
    return ok;
  }
  auto w = WindowPtr(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->tid == 0) return TRUE;
  if (w->tid == GetCurrentThreadId()) {
    LRESULT r = CallProc(hwnd, msg, wParam, lParam);
    if (result) *result = static_cast<DWORD_PTR>(r);
    return TRUE;
  }
  if ((flags & SMTO_ABORTIFHUNG) && ThreadHung(w->tid)) {
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  auto sm = MakeSent(hwnd, msg, wParam, lParam);
  if (!Deliver(sm, w->tid)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!WaitForCompletion(sm, plat::ClockDeadline(timeout), (flags & SMTO_BLOCK) != 0)) {
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  std::lock_guard<std::mutex> lk(Mutex());
  if (sm->failed) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (result) *result = static_cast<DWORD_PTR>(sm->result);
  return TRUE;
}

BOOL WINAPI SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    BroadcastPost(msg, wParam, lParam);
    return TRUE;
  }
  if (IsForeignHwnd(hwnd)) return RemotePost(hwnd, msg, wParam, lParam);
  if (!WindowPtr(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  NotifyWindow(hwnd, msg, wParam, lParam);
  return TRUE;
}

BOOL WINAPI ReplyMessage(LRESULT result) {
  std::shared_ptr<SentMessage> sm;
  {
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> lk(Mutex());
    if (q->inProgress.empty()) return FALSE;
    sm = q->inProgress.back();
    if (sm->senderTid == q->tid) return FALSE;
  }
  Complete(sm, result);
  return TRUE;
}

BOOL WINAPI InSendMessage() {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lk(Mutex());
  return !q->inProgress.empty() && q->inProgress.back()->senderTid != q->tid;
}
