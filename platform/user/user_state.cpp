#include "user_state.h"

#include <unistd.h>

#include <algorithm>
#include <cwctype>

#include "../include/plat/clock.h"
#include "../include/plat/text.h"
#include "../include/plat/wait.h"

namespace plat::user {

std::mutex& Mutex() {
  static std::mutex* m = new std::mutex;  // never destroyed: threads may still use it at exit
  return *m;
}

std::condition_variable& CompletionCv() {
  static std::condition_variable* cv = new std::condition_variable;
  return *cv;
}

State& S() {
  static State* s = new State;
  return *s;
}

static uint64_t OwnPid() {
  static const uint64_t pid = static_cast<uint64_t>(getpid());
  return pid;
}

HWND MakeHwnd(uint64_t seq) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>((OwnPid() << 24) | (seq & 0xFFFFFF)));
}

DWORD HwndProcess(HWND hwnd) {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(hwnd) >> 24);
}

bool IsSpecialHwnd(HWND hwnd) {
  auto v = reinterpret_cast<uintptr_t>(hwnd);
  return v <= 0xFFFF || hwnd == HWND_TOPMOST || hwnd == HWND_NOTOPMOST || hwnd == HWND_MESSAGE;
}

bool IsForeignHwnd(HWND hwnd) {
  if (IsSpecialHwnd(hwnd)) return false;
  // A pid after our bits would not fit; such values are no handles of ours.
  return HwndProcess(hwnd) != OwnPid();
}

namespace {

void ThreadEnded(DWORD tid) {
  std::vector<HWND> gone;
  std::vector<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    auto& s = S();
    auto it = s.queues.find(tid);
    if (it != s.queues.end()) {
      it->second->alive = false;
      for (auto& sm : it->second->sent) orphans.push_back(sm);
      it->second->sent.clear();
      s.queues.erase(it);
    }
    for (auto w = s.windows.begin(); w != s.windows.end();) {
      if (w->second->tid == tid && tid != 0) {
        gone.push_back(w->first);
        if (s.active == w->first) s.active = nullptr;
        if (s.capture == w->first) s.capture = nullptr;
        w = s.windows.erase(w);
      } else {
        ++w;
      }
    }
  }
  // Their senders wake as their messages complete.
  for (auto& sm : orphans) Complete(sm, 0, true);
  for (HWND h : gone) {
    ForgetWindowAutomation(h);
    ForgetWindowTrayIcons(h);
  }
  ForgetThreadHooks(tid);
}

// Ends the thread's queue and windows when the thread ends, as the window system does.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (queue) ThreadEnded(queue->tid);
  }
};

thread_local QueueHolder t_queue;

}  // namespace

std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (t_queue.queue) return t_queue.queue;
  auto q = std::make_shared<ThreadQueue>();
  q->tid = GetCurrentThreadId();
  q->lastPumpMs = ClockNowMs();
  {
    std::lock_guard<std::mutex> lk(Mutex());
    S().queues[q->tid] = q;
  }
  t_queue.queue = q;
  return q;
}

std::shared_ptr<ThreadQueue> QueueLocked(DWORD tid) {
  auto& qs = S().queues;
  auto it = qs.find(tid);
  if (it == qs.end() || !it->second->alive) return nullptr;
  return it->second;
}

std::shared_ptr<Window> WindowLocked(HWND hwnd) {
  auto& ws = S().windows;
  auto it = ws.find(hwnd);
  return it == ws.end() ? nullptr : it->second;
}

std::shared_ptr<Window> WindowPtr(HWND hwnd) {
  std::lock_guard<std::mutex> lk(Mutex());
  return WindowLocked(hwnd);
}

bool IsTopLevelLocked(const Window& w) {
  return w.tid != 0 && !(w.style & WS_CHILD) && !w.messageOnly && !w.destroying;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<std::pair<uint64_t, HWND>> found;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    for (auto& [h, w] : S().windows)
      if (IsTopLevelLocked(*w)) found.emplace_back(w->seq, h);
  }
  std::sort(found.begin(), found.end());
  std::vector<HWND> out;
  for (auto& f : found) out.push_back(f.second);
  return out;
}

void WakeQueue(const std::shared_ptr<ThreadQueue>& q) {
  // The waiter tests its queue under the dispatcher lock: a change made before this lock is taken is
  // either seen by its test or reaches it asleep.
  if (q) plat::Wake(q->waiters);
}

void WakeThread(DWORD tid) {
  std::shared_ptr<ThreadQueue> q;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    q = QueueLocked(tid);
  }
  WakeQueue(q);
}

std::wstring Lower(const std::wstring& s) {
  std::wstring r(s);
  for (auto& c : r) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return r;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  return true;
}

std::string ToUtf8(const std::wstring& s) { return plat::Utf8(s); }

std::wstring FromUtf8(const std::string& s) { return plat::Wide(s); }

}  // namespace plat::user
