// The state of the user half, shared by its files: window classes, windows, per-thread queues.
// Everything here is guarded by Mutex() (but a queue's wait list, which the dispatcher lock guards).
// Lock order: the dispatcher lock may be held while Mutex() is taken (wait predicates do that); never
// the other way round, and never call a window procedure, a hook or any kernel call while holding
// Mutex().
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../include/plat/wait.h"
#include "../include/windows.h"

namespace plat::user {

std::mutex& Mutex();
// Notified (under Mutex) whenever a sent message completes; for threads that wait without pumping.
std::condition_variable& CompletionCv();

struct WndClass {
  std::wstring name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
};

struct Window {
  HWND hwnd = nullptr;
  DWORD tid = 0;  // owner thread; 0 for the pseudo windows (taskbar, desktop), which run no procedure
  std::shared_ptr<WndClass> cls;
  WNDPROC proc = nullptr;
  std::wstring title;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{0, 0, 0, 0};  // screen coordinates for top-level windows, parent client coordinates for children
  RECT restoreRect{0, 0, 0, 0};
  HWND parent = nullptr;
  HWND owner = nullptr;
  bool messageOnly = false;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  std::vector<uint8_t> extra;
  HICON iconBig = nullptr;
  HICON iconSmall = nullptr;
  bool dirty = false;
  RECT dirtyRect{0, 0, 0, 0};
  bool destroying = false;
  bool modal = false;
  HWND lastInsertAfter = nullptr;  // z-order request of the last SetWindowPos, recorded
  uint64_t seq = 0;
};

// A message sent to another thread (or internal work to run there), waiting for its result.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::vector<uint8_t> payload;  // WM_COPYDATA bytes or the WM_DPICHANGED rectangle, owned here so a sender that gave up leaves nothing dangling
  COPYDATASTRUCT copyData{};
  std::function<LRESULT()> call;  // internal work (hooks, automation) instead of a window message
  DWORD senderTid = 0;
  DWORD targetTid = 0;
  bool noReply = false;  // SendNotifyMessageW, or a send answered through `answer`: nobody waits
  bool picked = false;   // taken by the receiver
  bool done = false;
  bool cancelled = false;  // the sender stopped waiting
  bool failed = false;     // could not be delivered (window or process gone)
  LRESULT result = 0;
  // For a sender that does not wait on a thread (a peer's send that the bus thread delivered): run once,
  // outside Mutex(), by whoever completes the message, unless the sender gave up first. It is taken
  // out under Mutex(), by Complete or by the one who cancels, so that only one of them ever runs it.
  std::function<void(LRESULT result, bool failed)> answer;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  uint64_t due = 0;
};

struct ThreadQueue {
  DWORD tid = 0;
  bool alive = true;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<std::shared_ptr<SentMessage>> inProgress;  // sent messages being handled, innermost last
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  uint64_t wake = 0;  // bumped when something a waiting thread must re-evaluate changed (timers)
  HWND focus = nullptr;
  uint64_t lastPumpMs = 0;
  int waitingForMessages = 0;  // inside GetMessage/WaitMessage/MsgWait (not hung)
  UINT_PTR nextThreadTimer = 0x7F00;
  plat::WaitList waiters;  // the owner thread while it waits for this queue; under the dispatcher lock
};

struct State {
  std::map<HWND, std::shared_ptr<Window>> windows;
  std::map<std::wstring, std::shared_ptr<WndClass>> classes;  // key: lower-case name
  std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  uint64_t nextSeq = 0x10;
  HWND active = nullptr;
  HWND capture = nullptr;
  ATOM nextAtom = 0xC100;
};

State& S();  // Mutex() held

// Window handles carry the owning process: (pid << 24) | sequence.
HWND MakeHwnd(uint64_t seq);
DWORD HwndProcess(HWND hwnd);
bool IsForeignHwnd(HWND hwnd);  // belongs to another process (and is not a special value)
bool IsSpecialHwnd(HWND hwnd);  // nullptr, HWND_BROADCAST, HWND_TOPMOST, ...
inline constexpr uint64_t kTaskbarSeq = 1;
inline constexpr uint64_t kDesktopSeq = 2;

// The current thread's queue, created on first use (Mutex() must NOT be held).
std::shared_ptr<ThreadQueue> CurrentQueue();
std::shared_ptr<ThreadQueue> QueueLocked(DWORD tid);  // Mutex() held; nullptr when the thread has none
std::shared_ptr<Window> WindowLocked(HWND hwnd);      // Mutex() held
std::shared_ptr<Window> WindowPtr(HWND hwnd);         // takes Mutex()
bool IsTopLevelLocked(const Window& w);                // listed, found and broadcast to
std::vector<HWND> TopLevelWindows();                   // this process, creation order

// Wakes the thread of a queue when it waits for its queue (call without Mutex()): after a change of
// the queue's input, its sent messages, its timers or the completion of a message it sent.
void WakeQueue(const std::shared_ptr<ThreadQueue>& q);
void WakeThread(DWORD tid);

// Calls the window procedure on this thread (the caller is the owner thread).
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// A message to a window of this process without waiting: a direct call on the owner thread,
// a queued sent message (SendNotifyMessageW) otherwise.
void NotifyWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Runs fn on thread tid while this thread waits (pumping its own sent messages); deadlineMs on the one clock.
// Returns false when the thread has no queue, ended, or the deadline passed.
bool RunOnThread(DWORD tid, const std::function<LRESULT()>& fn, uint64_t deadlineMs, LRESULT* result);
// A message to send to another thread, as SendMessageTimeoutW makes it: a WM_COPYDATA block or a
// WM_DPICHANGED rectangle is copied into it, so that nothing points at the sender's memory.
std::shared_ptr<SentMessage> MakeSent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// SMTO_ABORTIFHUNG's test: the thread has not looked at its queue for 5 s and does not wait for messages.
bool ThreadHung(DWORD tid);
// Queues a sent message to thread tid (false when it has none).
bool Deliver(const std::shared_ptr<SentMessage>& sm, DWORD tid);
// Waits for sm to complete; pumps messages sent to this thread unless `block`. False on the deadline.
bool WaitForCompletion(const std::shared_ptr<SentMessage>& sm, uint64_t deadlineMs, bool block);
// The sender gives up on sm (Mutex() held): one its receiver has not picked yet is taken out of the
// queue unrun; one being run completes, but nobody hears of it.
void CancelLocked(const std::shared_ptr<SentMessage>& sm);
// Marks sm done (once: a later call does nothing) and wakes its sender, or runs its answer.
void Complete(const std::shared_ptr<SentMessage>& sm, LRESULT result, bool failed = false);

// Timers (window_timers.cpp); Mutex() held.
uint64_t NextTimerDueLocked(const ThreadQueue& q, HWND filter);
bool TakeDueTimerLocked(ThreadQueue& q, uint64_t now, HWND filter, bool remove, MSG* msg);
bool TimerExistsLocked(const ThreadQueue& q, HWND hwnd, UINT_PTR id, TIMERPROC proc);
void KillWindowTimersLocked(HWND hwnd);

// Called when a window is gone, outside Mutex(): providers, tray icons, modal marks.
void ForgetWindowAutomation(HWND hwnd);
void ForgetWindowTrayIcons(HWND hwnd);
// Hooks of a thread that ended.
void ForgetThreadHooks(DWORD tid);

// Text helpers.
std::wstring Lower(const std::wstring& s);
bool EqualNoCase(const std::wstring& a, const std::wstring& b);
std::string ToUtf8(const std::wstring& s);
std::wstring FromUtf8(const std::string& s);

// Key state (desktop_settings.cpp): an input event no hook swallowed, and the state GetKeyState reads.
void ApplyKeyEvent(DWORD vk, bool up);
SHORT KeyStateOf(int vk);

// Registered messages (atom_table.cpp).
UINT RegisterMessageName(const std::wstring& name);

// The bus server of this process (bus_server.cpp), started by the first top-level window or hook.
void EnsureBusServer();

}  // namespace plat::user
