// What the main-window tests share: a private desktop and private user folders per test process, the
// source skin, a window that writes down the messages it receives, and pumping on the virtual clock.
#pragma once
#include <plat/automation.h>
#include <plat/clock.h>
#include <plat/desktop_bus.h>
#include <stdlib.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../common/ClockTestMessages.h"

namespace apptest {

// WIN32_DESKTOP_DIR, XDG_DATA_HOME, XDG_CONFIG_HOME and TMPDIR in one fresh folder; removed at exit.
inline const std::string& UsePrivateFolders() {
  static std::string root;
  if (!root.empty()) return root;
  char dir[] = "/tmp/apptest-XXXXXX";
  if (!mkdtemp(dir)) abort();
  root = dir;
  for (const char* sub : {"desktop", "data", "config", "tmp"}) std::filesystem::create_directories(root + "/" + sub);
  setenv("WIN32_DESKTOP_DIR", (root + "/desktop").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("TMPDIR", (root + "/tmp").c_str(), 1);
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  });
  return root;
}

// Empties the private user data and settings folders, so that a test starts from the program's own
// defaults whatever an earlier test of the process left there (profiles, macros, lists, the registry).
inline void ClearUserFolders() {
  for (const char* sub : {"/data", "/config"}) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(UsePrivateFolders() + sub, ignored))
      std::filesystem::remove_all(entry.path(), ignored);
  }
}

// Handles this thread's messages until pred() holds; bounded in real time.
inline bool PumpUntil(const std::function<bool()>& pred,
                      int realMs = std::chrono::duration_cast<std::chrono::milliseconds>(clocktest::kPatience).count()) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  for (;;) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    if (pred()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

inline void Pump() {
  PumpUntil([] { return true; }, 0);
}

// Handles messages until `waiters` threads sleep on the virtual clock and every thread is at rest, then
// moves it on by ms and lets them come to rest again; false when they never do.
inline bool PumpAndAdvance(uint64_t ms, size_t waiters = 1) {
  using clocktest::HandleMessages;
  if (!clocktest::Settle(HandleMessages) || !clocktest::WaitForWaiters(waiters, HandleMessages) ||
      !clocktest::Settle(HandleMessages))
    return false;
  plat::AdvanceVirtualClock(ms);
  return clocktest::Settle(HandleMessages);
}

// A shown window of this process with the class, waited for in real time (bounded); nullptr when none came.
inline HWND WaitForWindow(const wchar_t* cls,
                          int realMs = std::chrono::duration_cast<std::chrono::milliseconds>(clocktest::kPatience).count()) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  for (;;) {
    for (const auto& w : plat::ListDesktopWindows())
      if (w.cls == cls && w.shown && w.pid == GetCurrentProcessId()) return w.hwnd;
    if (std::chrono::steady_clock::now() > deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The text of the first node of the automation tree with the name; empty when none has it.
inline std::wstring NodeText(const plat::AutomationNode& node, const std::wstring& name) {
  if (node.name == name) return node.text;
  for (const auto& child : node.children) {
    std::wstring text = NodeText(child, name);
    if (!text.empty()) return text;
  }
  return L"";
}

// Answers the next message boxes of this process in turn, each with its button ("confirm_btn" or
// "cancel_btn"), from another thread; Texts() waits for them and gives what they said.
class BoxAnswers {
 public:
  explicit BoxAnswers(std::vector<std::wstring> buttons)
      : thread_([this, buttons] {
          for (const std::wstring& button : buttons) {
            HWND box = WaitForWindow(L"MsgWnd");
            if (box == nullptr) return;
            plat::AutomationNode tree;
            std::string error;
            if (plat::AutomationTree(box, &tree, &error)) texts_.push_back(NodeText(tree, L"MessageText"));
            plat::AutomationPerform(box, button, "click", L"", &error);
            clocktest::WaitUntil([box] { return !::IsWindow(box); });
          }
        }) {}
  ~BoxAnswers() {
    if (thread_.joinable()) thread_.join();
  }
  std::vector<std::wstring> Texts() {
    if (thread_.joinable()) thread_.join();
    return texts_;
  }

 private:
  std::vector<std::wstring> texts_;
  std::thread thread_;
};

// Confirms every message box of this process while it lives, from another thread, and keeps what each
// said: for a test that counts the notices of a state it waits for, however many come.
class BoxWatch {
 public:
  BoxWatch()
      : thread_([this] {
          while (!stop_.load()) {
            HWND box = nullptr;
            for (const auto& w : plat::ListDesktopWindows())
              if (w.cls == L"MsgWnd" && w.shown && w.pid == GetCurrentProcessId()) box = w.hwnd;
            if (box == nullptr) {
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
              continue;
            }
            plat::AutomationNode tree;
            std::string error;
            if (!plat::AutomationTree(box, &tree, &error)) {
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
              continue;
            }
            {
              std::lock_guard<std::mutex> hold(lock_);
              texts_.push_back(NodeText(tree, L"MessageText"));
            }
            plat::AutomationPerform(box, L"confirm_btn", "click", L"", &error);
            clocktest::WaitUntil([box] { return !::IsWindow(box); });
          }
        }) {}
  ~BoxWatch() {
    stop_.store(true);
    thread_.join();
  }
  std::vector<std::wstring> Texts() const {
    std::lock_guard<std::mutex> hold(lock_);
    return texts_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::wstring> texts_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Moves the virtual clock on by 5 ms at a time while it lives, so that the window's waits on workers and
// devices run as they would: at most every real millisecond, and only while every other thread is at
// rest, so that time never runs ahead of a thread that is slow to do its part.
class ClockDriver {
 public:
  ClockDriver()
      : thread_([this] {
          while (!stop_.load()) {
            if (clocktest::AtRest()) plat::AdvanceVirtualClock(5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~ClockDriver() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A top-level window whose procedure is a std::function (the function must outlive the window).
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;

inline LRESULT CALLBACK HandlerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE)
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  LRESULT result = 0;
  if (handler && *handler && (*handler)(hwnd, msg, wParam, lParam, &result)) return result;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

inline HWND MakeWindow(Handler* handler, const wchar_t* title, const wchar_t* cls = L"AppTestWindow") {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HandlerProc;
  wc.lpszClassName = cls;
  RegisterClassExW(&wc);  // a second registration fails harmlessly
  return CreateWindowExW(0, cls, title, WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, handler);
}

// Handles messages until no page of the main window has an exchange of the user's changes out or to come
// (the window hands them to the devices' exchange threads and goes on); false when they never end.
template <class Window>
bool SettleDevices(Window* window) {
  return PumpUntil([window] { return !window->AreDeviceExchangesUnderWay(); });
}

// Ends a main window as the program does at its exit, drops the WM_QUIT it posts, and deletes it.
template <class Window>
void EndMainWindow(Window* window, HWND hwnd) {
  if (::IsWindow(hwnd)) window->ExitProgram();
  Pump();
  MSG quit;
  while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  delete window;
}

}  // namespace apptest
