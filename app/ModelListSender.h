// The model list goes to the tool window from a thread of its own: the tool is another program, and
// however long its lookup and its answer take, the main window's thread waits for none of it.
#pragma once
#include <windows.h>

#include <atomic>

class CModelListSender {
 public:
  // Requests that wait for the thread beyond the one being sent: more are dropped (logged once a burst),
  // so that a program asking without end costs a bounded wait, never a growing one.
  static constexpr int kMaxWaiting = 8;

  CModelListSender() = default;
  ~CModelListSender();
  CModelListSender(const CModelListSender&) = delete;
  CModelListSender& operator=(const CModelListSender&) = delete;

  // On the window's thread: one more send of the block, from `owner` (the copy data's wParam). The
  // first request starts the thread into *thread, ended by `stop` (its owner sets it and joins).
  // False when the request was dropped.
  bool Request(HWND owner, HANDLE stop, HANDLE* thread);

 private:
  static unsigned WINAPI Run(void* self);
  void SendOnce();

  HWND owner_ = nullptr;
  HANDLE stop_ = nullptr;
  HANDLE wake_ = nullptr;  // auto-reset: a request came
  std::atomic<int> waiting_{0};
  bool dropLogged_ = false;  // the window's thread's own
};
