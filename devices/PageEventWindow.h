// A message-only window on the thread that creates it (the user-interface thread), through which a
// worker thread hands work to that thread: Post queues (wParam, lParam) and the handler runs them in
// order from the thread's message loop. Destroying the window drops whatever is still queued for it,
// so an owner that is gone is never called. No message ends it: only the destructor does.
#pragma once
#include <windows.h>

#include <functional>

class CPageEventWindow {
 public:
  using Handler = std::function<void(WPARAM, LPARAM)>;

  explicit CPageEventWindow(Handler handler);
  ~CPageEventWindow();
  CPageEventWindow(const CPageEventWindow&) = delete;
  CPageEventWindow& operator=(const CPageEventWindow&) = delete;

  // From any thread. False when the window could not be made or the post failed.
  bool Post(WPARAM wParam, LPARAM lParam) const;
  HWND GetHWND() const { return m_hWnd; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  Handler m_handler;
  HWND m_hWnd = nullptr;
};
