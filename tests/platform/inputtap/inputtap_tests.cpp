// Inputtap in a process of ours: mouse input typed by desktopctl (another process) reaches the hook
// through the session's input source and arrives at our window as the registered hook messages, with
// the record readable during the call. The binary re-runs itself as the owner of a foreign window.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Inputtap.h"
#include "test_desktop.h"
#include "windows.h"

extern char** environ;

namespace {

std::string g_self;

constexpr UINT kRunOnUi = WM_USER + 1;  // lParam: a std::function<void()> to run on the window's thread

const wchar_t* const kHookNames[] = {
    L"WM_HOOK_KEY_MSMACRO_MSG",       L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG", L"WM_HOOK_KEY_MSMACROLATER_MSG",
    L"WM_HOOK_KEY_MSMACROSINGLE_MSG", L"WM_HOOK_MOU_MSMACRO_MSG",         L"UWM_MOUSELBUTTONDOWN_USER_MSG",
    L"UWM_MOUSELBUTTONUP_USER_MSG",   L"UWM_MOUSERBUTTONDOWN_USER_MSG",   L"UWM_MOUSERBUTTONUP_USER_MSG",
    L"UWM_MOUSEMOVE_USER_MSG",        L"WM_HOOK_KEY_KBMACRO_MSG"};

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

int Desktopctl(const std::string& args) {
  std::string cmd = std::string("timeout 20 '") + DESKTOPCTL_PATH + "' " + args;
  int s = std::system(cmd.c_str());
  return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
}

// A window on its own UI thread that logs every hook message as "name wParam x y xbutton", reading the
// record inside the call, and a low-level keyboard hook beside Inputtap as the program installs one.
class HookWindow {
 public:
  HookWindow() {
    for (auto* n : kHookNames) names_[RegisterWindowMessageW(n)] = Narrow(n);
    proc_ = [this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      if (msg == kRunOnUi) {
        (*reinterpret_cast<std::function<void()>*>(lParam))();
        return 0;
      }
      auto it = names_.find(msg);
      if (it == names_.end()) return std::nullopt;
      char line[160];
      if (it->second == "WM_HOOK_KEY_KBMACRO_MSG") {
        auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        std::snprintf(line, sizeof line, "%s %u vk=%02X", it->second.c_str(), static_cast<unsigned>(wParam),
                      static_cast<unsigned>(k->vkCode));
      } else {
        auto* h = reinterpret_cast<const MOUSEHOOKSTRUCTEX*>(lParam);
        std::snprintf(line, sizeof line, "%s %u %ld %ld %u", it->second.c_str(), static_cast<unsigned>(wParam),
                      static_cast<long>(h->pt.x), static_cast<long>(h->pt.y),
                      static_cast<unsigned>(HIWORD(h->mouseData)));
      }
      Add(line);
      return 0;
    };
    ui_ = std::make_unique<usertest::UiThread>([this] { hwnd_ = usertest::MakeWindow(&proc_, L"tap target"); });
  }
  ~HookWindow() {
    OnUi([this] {
      UnInstallHook(hwnd_);
      if (keyboard_) UnhookWindowsHookEx(keyboard_);
      DestroyWindow(hwnd_);
    });
    ui_->Stop();
  }
  HWND hwnd() const { return hwnd_; }
  void OnUi(std::function<void()> fn) { SendMessageW(hwnd_, kRunOnUi, 0, reinterpret_cast<LPARAM>(&fn)); }
  int Install(HWND target, int mode) {
    int r = 0;
    OnUi([&] { r = InstallHook(target, mode); });
    return r;
  }
  int Uninstall() {
    int r = 0;
    OnUi([&] { r = UnInstallHook(hwnd_); });
    return r;
  }
  // The program's own keyboard hook: sends the append message to the window, swallows nothing.
  void InstallKeyboardHook() {
    s_window = hwnd_;
    s_message = RegisterWindowMessageW(L"WM_HOOK_KEY_KBMACRO_MSG");
    OnUi([this] { keyboard_ = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardProc, nullptr, 0); });
  }
  // An older mouse hook: sees what Inputtap passes on.
  void InstallWatcher() {
    s_watcher = this;
    OnUi([this] { watcher_ = SetWindowsHookExW(WH_MOUSE_LL, WatcherProc, nullptr, 0); });
  }
  void RemoveWatcher() {
    OnUi([this] { UnhookWindowsHookEx(watcher_); });
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lk(mutex_);
    return std::exchange(lines_, {});
  }
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lk(mutex_);
    lines_.push_back(line);
  }

 private:
  static LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) SendMessageW(s_window, s_message, wParam, lParam);
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static LRESULT CALLBACK WatcherProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) s_watcher->Add("watcher " + std::to_string(wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static inline HWND s_window = nullptr;
  static inline UINT s_message = 0;
  static inline HookWindow* s_watcher = nullptr;

  std::map<UINT, std::string> names_;
  usertest::Handler proc_;
  std::unique_ptr<usertest::UiThread> ui_;
  HWND hwnd_ = nullptr;
  HHOOK keyboard_ = nullptr;
  HHOOK watcher_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(Inputtap, SendsTheMessagesOfItsModeForEachMouseEvent) {
  struct Case {
    int mode;
    std::string input;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {4, "ldown 100 200", {"WM_HOOK_KEY_MSMACRO_MSG 513 100 200 0", "UWM_MOUSELBUTTONDOWN_USER_MSG 513 100 200 0"}},
      {4, "lup -5 7", {"WM_HOOK_KEY_MSMACRO_MSG 514 -5 7 0", "UWM_MOUSELBUTTONUP_USER_MSG 514 -5 7 0"}},
      {8, "rup 5 6", {"WM_HOOK_KEY_MSMACROPREVIOUS_MSG 517 5 6 0", "UWM_MOUSERBUTTONUP_USER_MSG 517 5 6 0"}},
      {0x10, "xdown 7 8 0x20000", {"WM_HOOK_KEY_MSMACROLATER_MSG 523 7 8 2"}},
      {0x20, "mdown 1 2", {"WM_HOOK_KEY_MSMACROSINGLE_MSG 519 1 2 0"}},
      {0x20, "rdown 3 3", {"WM_HOOK_KEY_MSMACROSINGLE_MSG 516 3 3 0", "UWM_MOUSERBUTTONDOWN_USER_MSG 516 3 3 0"}},
      {0x400, "xup 3 4 0x10000", {"WM_HOOK_MOU_MSMACRO_MSG 524 3 4 1"}},
      // Key capture and the other modes get no macro message; moves and the wheel are no macro actions.
      {1, "ldown 9 9", {"UWM_MOUSELBUTTONDOWN_USER_MSG 513 9 9 0"}},
      {2, "mup 9 9", {}},
      {4, "move 10 11", {"UWM_MOUSEMOVE_USER_MSG 512 10 11 0"}},
      {4, "wheel 0 0 0x780000", {}},
  };
  HookWindow w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " in mode " + std::to_string(c.mode));
    ASSERT_EQ(w.Install(w.hwnd(), c.mode), 1);
    ASSERT_EQ(Desktopctl("mouse " + c.input), 0);
    EXPECT_EQ(w.Take(), c.expected);
  }
}

// The program installs both hooks together: keys reach its keyboard hook only, mouse input Inputtap
// only, and neither is held: the older hook still sees the events.
TEST(Inputtap, WorksBesideTheKeyboardHookAndPassesEveryEventOn) {
  HookWindow w;
  w.InstallWatcher();
  w.InstallKeyboardHook();
  ASSERT_EQ(w.Install(w.hwnd(), 4), 1);
  ASSERT_EQ(Desktopctl("type A"), 0);
  ASSERT_EQ(Desktopctl("mouse rdown 1 1"), 0);
  EXPECT_EQ(w.Take(), (std::vector<std::string>{"WM_HOOK_KEY_KBMACRO_MSG 256 vk=41", "WM_HOOK_KEY_KBMACRO_MSG 257 vk=41",
                                                "WM_HOOK_KEY_MSMACRO_MSG 516 1 1 0",
                                                "UWM_MOUSERBUTTONDOWN_USER_MSG 516 1 1 0", "watcher 516"}));
  w.RemoveWatcher();
}

TEST(Inputtap, ReinstallKeepsOneHookAndUninstallEndsTheMessages) {
  HookWindow w;
  ASSERT_EQ(w.Install(w.hwnd(), 4), 1);
  ASSERT_EQ(w.Install(w.hwnd(), 8), 1);  // replaces the mode
  ASSERT_EQ(Desktopctl("mouse ldown 2 2"), 0);
  EXPECT_EQ(w.Take(), (std::vector<std::string>{"WM_HOOK_KEY_MSMACROPREVIOUS_MSG 513 2 2 0",
                                                "UWM_MOUSELBUTTONDOWN_USER_MSG 513 2 2 0"}));
  EXPECT_EQ(w.Uninstall(), 1);
  EXPECT_EQ(w.Uninstall(), 0);
  ASSERT_EQ(Desktopctl("mouse ldown 2 2"), 0);
  EXPECT_TRUE(w.Take().empty());
}

// The record is a pointer into this process: a window of another process, a destroyed window or none
// is refused, and a refusal leaves the hook as it was.
TEST(Inputtap, RefusesWindowsItsRecordCannotReach) {
  std::vector<std::string> args{g_self, "--foreign-window"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, g_self.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  HWND foreign = nullptr;
  bool found = usertest::PumpUntil([&] { return (foreign = FindWindowW(nullptr, L"tap foreign")) != nullptr; });
  HookWindow w;
  HWND gone = nullptr;
  w.OnUi([&] {
    static usertest::Handler none;
    gone = usertest::MakeWindow(&none, L"gone");
    DestroyWindow(gone);
  });
  ASSERT_EQ(w.Install(w.hwnd(), 4), 1);
  EXPECT_TRUE(found);
  if (found) {
    EXPECT_EQ(w.Install(foreign, 8), 0);
  }
  EXPECT_EQ(w.Install(gone, 8), 0);
  EXPECT_EQ(w.Install(nullptr, 8), 0);
  ASSERT_EQ(Desktopctl("mouse lup 0 0"), 0);
  EXPECT_EQ(w.Take(), (std::vector<std::string>{"WM_HOOK_KEY_MSMACRO_MSG 514 0 0 0",
                                                "UWM_MOUSELBUTTONUP_USER_MSG 514 0 0 0"}));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

int ForeignWindowMain() {
  alarm(30);  // never outlive a broken test
  usertest::Handler none;
  if (!usertest::MakeWindow(&none, L"tap foreign")) return 3;
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  g_self = std::filesystem::canonical("/proc/self/exe").string();
  if (argc == 2 && std::string(argv[1]) == "--foreign-window") return ForeignWindowMain();
  usertest::UsePrivateDesktop();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
