// Helpers shared by the user-layer tests: a private desktop directory per test process, a window
// class whose procedure is a std::function, and a thread that owns windows and pumps messages.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "../../common/ClockTestSupport.h"
#include "windows.h"

namespace usertest {

// Points WIN32_DESKTOP_DIR at a fresh directory (kept by children that inherit it); removes it at exit.
inline void UsePrivateDesktop() {
  if (getenv("USERTEST_CHILD")) return;  // a child uses its parent's desktop
  char dir[] = "/tmp/udesk-XXXXXX";
  if (!mkdtemp(dir)) abort();
  setenv("WIN32_DESKTOP_DIR", dir, 1);
  static std::string path = dir;
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  });
}

using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

inline LRESULT CALLBACK HandlerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE)
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (handler && *handler)
    if (auto r = (*handler)(hwnd, msg, wParam, lParam)) return *r;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

inline void RegisterTestClass(const wchar_t* name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HandlerProc;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);  // a second registration fails harmlessly
}

// The handler must outlive the window.
inline HWND MakeWindow(Handler* handler, const wchar_t* title, const wchar_t* cls = L"UserTestWindow",
                       DWORD style = WS_POPUP, HWND parent = nullptr) {
  RegisterTestClass(cls);
  return CreateWindowExW(0, cls, title, style, 10, 20, 300, 200, parent, nullptr, nullptr, handler);
}

// A thread that runs setup (creating its windows), then a message loop until WM_QUIT.
class UiThread {
 public:
  explicit UiThread(std::function<void()> setup) {
    std::promise<DWORD> ready;
    auto f = ready.get_future();
    thread_ = std::thread([this, setup, &ready] {
      MSG m;
      PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before anyone posts to it
      setup();
      ready.set_value(GetCurrentThreadId());
      while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    });
    tid_ = f.get();
  }
  ~UiThread() { Stop(); }
  DWORD tid() const { return tid_; }
  void Stop() {
    if (thread_.joinable()) {
      PostThreadMessageW(tid_, WM_QUIT, 0, 0);
      thread_.join();
    }
  }

 private:
  std::thread thread_;
  DWORD tid_ = 0;
};

// Pumps this thread's messages until pred() holds or realMs pass (cross-process readiness only).
inline bool PumpUntil(const std::function<bool()>& pred,
                      int realMs = std::chrono::duration_cast<std::chrono::milliseconds>(clocktest::kPatience).count()) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace usertest
