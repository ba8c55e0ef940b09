#include "StatusProbe.h"

#include <chrono>

namespace {
StatusProbe* g_probe = nullptr;  // one probe at a time per process
}

StatusProbe::StatusProbe() {
  message_ = RegisterWindowMessageA("{1234567890}");
  g_probe = this;
  thread_ = std::thread([this] { Run(); });
  std::unique_lock<std::mutex> lock(lock_);
  changed_.wait_for(lock, std::chrono::seconds(10), [this] { return ready_; });
}

StatusProbe::~StatusProbe() {
  if (hwnd_ != nullptr) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  if (thread_.joinable()) thread_.join();
  g_probe = nullptr;
}

void StatusProbe::Run() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &StatusProbe::Proc;
  wc.lpszClassName = L"FlashliftStatusProbe";
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, L"FlashliftStatusProbe", L"status probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr);
  {
    std::lock_guard<std::mutex> guard(lock_);
    hwnd_ = hwnd;
    threadId_ = GetCurrentThreadId();
    ready_ = true;
  }
  changed_.notify_all();
  MSG msg{};
  while (hwnd != nullptr && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

LRESULT CALLBACK StatusProbe::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  StatusProbe* probe = g_probe;
  if (probe != nullptr && message == probe->message_ && message != 0) {
    {
      std::lock_guard<std::mutex> guard(probe->lock_);
      probe->messages_.emplace_back(wParam, lParam);
    }
    probe->changed_.notify_all();
    return 0;
  }
  if (message == WM_CLOSE) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::vector<std::pair<WPARAM, LPARAM>> StatusProbe::Messages() const {
  std::lock_guard<std::mutex> guard(lock_);
  return messages_;
}

bool StatusProbe::WaitFor(WPARAM status, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    for (const auto& m : messages_)
      if (m.first == status) return true;
    return false;
  });
}

void StatusProbe::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  messages_.clear();
}
