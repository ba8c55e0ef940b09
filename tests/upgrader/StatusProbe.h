// A top-level window of its own thread that keeps every WM_UPGRADE_TOOL_STATUS_MSG it receives: what
// Periconf's main window would see of the tool's broadcasts.
#pragma once
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class StatusProbe {
 public:
  StatusProbe();
  ~StatusProbe();
  StatusProbe(const StatusProbe&) = delete;
  StatusProbe& operator=(const StatusProbe&) = delete;

  std::vector<std::pair<WPARAM, LPARAM>> Messages() const;
  // Waits (in real time, bounded) until a message with this wParam arrived.
  bool WaitFor(WPARAM status, int timeoutMs = 20000) const;
  void Clear();
  HWND Window() const { return hwnd_; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Run();

  UINT message_ = 0;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<std::pair<WPARAM, LPARAM>> messages_;
  HWND hwnd_ = nullptr;
  DWORD threadId_ = 0;
  bool ready_ = false;
  std::thread thread_;
};
