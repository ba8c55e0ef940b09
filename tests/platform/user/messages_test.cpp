// Windows, queues, sends between threads, timers, hooks, settings, tray and dialog responders of the
// user layer, inside one process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "commdlg.h"
#include "plat/clock.h"
#include "plat/desktop_bus.h"
#include "plat/desktop_settings.h"
#include "plat/dialogs.h"
#include "plat/input_source.h"
#include "shellapi.h"
#include "test_desktop.h"
#include "windows.h"
#include "../../common/ThreadWakeUps.h"

using usertest::Handler;
using usertest::MakeWindow;
using usertest::UiThread;

namespace {

void Drain(std::vector<UINT_PTR>* timers = nullptr) {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (timers && m.message == WM_TIMER) timers->push_back(m.wParam);
    DispatchMessageW(&m);
  }
}

TEST(UserWindows, CreationStateAndDestructionMessages) {
  std::vector<UINT> seen;
  Handler record = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_NCCREATE || msg == WM_CREATE || msg == WM_SIZE || msg == WM_MOVE || msg == WM_SHOWWINDOW ||
        msg == WM_ACTIVATE || msg == WM_DESTROY || msg == WM_NCDESTROY)
      seen.push_back(msg);
    return std::nullopt;
  };
  std::vector<std::string> teardown;
  Handler parentProc = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_DESTROY) teardown.push_back("parent destroy");
    if (msg == WM_NCDESTROY) teardown.push_back("parent ncdestroy");
    return record(nullptr, msg, 0, 0);
  };
  Handler childProc = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_DESTROY) teardown.push_back("child destroy");
    return std::nullopt;
  };
  HWND main = MakeWindow(&parentProc, L"Main", L"UserTestWindow", WS_POPUP | WS_VISIBLE | WS_CAPTION);
  ASSERT_TRUE(main);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ACTIVATE}));
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_EQ(GetActiveWindow(), main);

  HWND child = MakeWindow(&childProc, L"child", L"UserTestWindow", WS_CHILD | WS_VISIBLE, main);
  ASSERT_TRUE(child);
  RECT r;
  ASSERT_TRUE(GetWindowRect(child, &r));
  EXPECT_EQ(r.left, 20);  // 10 (parent) + 10 (child, in parent coordinates)
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(GetParent(child), main);

  // State that the program reads back.
  SetWindowLongPtrW(main, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&parentProc));
  EXPECT_FALSE(IsIconic(main));
  SendMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(main));
  EXPECT_TRUE(IsWindowVisible(main));
  SendMessageW(main, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(main));
  ASSERT_TRUE(GetWindowRect(main, &r));
  EXPECT_EQ(r.right - r.left, 300);
  SendMessageW(main, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(IsZoomed(main));
  SendMessageW(main, WM_SYSCOMMAND, SC_RESTORE, 0);
  // A hidden window (kept in the tray) stays hidden when it is minimised; shown minimised, it shows.
  ShowWindow(main, SW_HIDE);
  SendMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(IsWindowVisible(main));
  ShowWindow(main, SW_MINIMIZE);
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_TRUE(IsIconic(main));
  ShowWindow(main, SW_SHOWMINIMIZED);
  EXPECT_TRUE(IsWindowVisible(main));
  SendMessageW(main, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(main));
  SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SetWindowPos(main, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_FALSE(EnableWindow(main, FALSE));
  EXPECT_FALSE(IsWindowEnabled(main));
  EXPECT_TRUE(EnableWindow(main, TRUE));
  HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(107));
  EXPECT_TRUE(icon);
  EXPECT_EQ(icon, LoadIconW(nullptr, MAKEINTRESOURCEW(107)));
  SendMessageW(main, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(main, WM_GETICON, ICON_BIG, 0)), icon);
  ShowWindow(main, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(child));  // hidden with its parent

  // Only the owner thread destroys a window.
  std::thread([&] {
    EXPECT_FALSE(DestroyWindow(main));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }).join();
  SendMessageW(main, WM_CLOSE, 0, 0);  // DefWindowProcW destroys it
  EXPECT_FALSE(IsWindow(main));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(teardown, (std::vector<std::string>{"parent destroy", "child destroy", "parent ncdestroy"}));
  EXPECT_EQ(SendMessageW(main, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(UserMessages, CrossThreadSendRunsOnOwnerThreadWithReentrantSendBack) {
  DWORD mainTid = GetCurrentThreadId();
  std::atomic<HWND> w2{nullptr};
  std::map<UINT, DWORD> ranOn;
  std::mutex m;
  auto note = [&](UINT msg) {
    std::lock_guard<std::mutex> lk(m);
    ranOn[msg] = GetCurrentThreadId();
  };
  Handler mainProc = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (msg != WM_USER + 2) return std::nullopt;
    note(msg);
    // Re-entrant again: the other thread is waiting in its own send to us.
    LRESULT nested = wParam == 1 ? SendMessageW(w2, WM_USER + 3, 0, 0) : 0;
    return 5 + nested;
  };
  HWND w1 = MakeWindow(&mainProc, L"w1");
  std::vector<UINT> posted;
  std::promise<void> postsDone;
  Handler otherProc = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_USER + 1) {
      note(msg);
      return SendMessageW(w1, WM_USER + 2, 1, 0) + 10;
    }
    if (msg == WM_USER + 3) {
      note(msg);
      return 100;
    }
    if (msg == WM_USER + 7) posted.push_back(static_cast<UINT>(wParam));
    if (msg == WM_USER + 8) postsDone.set_value();
    return std::nullopt;
  };
  UiThread other([&] { w2 = MakeWindow(&otherProc, L"w2"); });

  EXPECT_EQ(SendMessageW(w2, WM_USER + 1, 0, 0), 115);
  EXPECT_EQ(ranOn[WM_USER + 1], other.tid());
  EXPECT_EQ(ranOn[WM_USER + 2], mainTid);
  EXPECT_EQ(ranOn[WM_USER + 3], other.tid());
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(w2, &pid), other.tid());
  EXPECT_EQ(pid, static_cast<DWORD>(getpid()));

  // Posted messages keep their order; a send from another thread copies WM_COPYDATA for the receiver.
  for (UINT i = 0; i < 5; ++i) PostMessageW(w2, WM_USER + 7, i, 0);
  PostMessageW(w2, WM_USER + 8, 0, 0);
  ASSERT_EQ(postsDone.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(posted, (std::vector<UINT>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(PostMessageW(w2, WM_COPYDATA, 0, 0));  // copy data must be sent

  // MsgWaitForMultipleObjects wakes for a handle and for the queue.
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  ResetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
  std::thread([&] { PostMessageW(w1, WM_USER + 9, 0, 0); }).join();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 9));
  CloseHandle(event);
  DestroyWindow(w1);
}

TEST(UserMessages, SendMessageTimeoutGivesUpOnAStuckThread) {
  plat::ScopedVirtualClock clock;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> handled{0};
  std::atomic<HWND> stuck{nullptr};
  Handler proc = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_USER + 5) ++handled;
    if (msg == WM_USER + 6) return 42;
    return std::nullopt;
  };
  std::promise<void> created;
  std::thread owner([&] {
    stuck = MakeWindow(&proc, L"stuck");
    created.set_value();
    released.wait();  // the window's thread hangs before its loop
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  });
  created.get_future().wait();

  std::promise<std::pair<LRESULT, DWORD>> outcome;
  std::thread sender([&] {
    DWORD_PTR r = 0;
    LRESULT ok = SendMessageTimeoutW(stuck, WM_USER + 5, 0, 0, SMTO_NORMAL, 1500, &r);
    outcome.set_value({ok, GetLastError()});
  });
  auto result = outcome.get_future();
  ASSERT_TRUE(clocktest::WaitForWaiters(1));
  clock.Advance(1499);
  ASSERT_TRUE(clocktest::WaitForWaiters(1));  // still waiting one millisecond before its time
  clock.Advance(1);
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto [ok, error] = result.get();
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_TIMEOUT));
  sender.join();

  // After five seconds without taking messages the thread counts as hung: no waiting at all.
  clock.Advance(5000);
  clocktest::Call hung([&] {
    return SendMessageTimeoutW(stuck, WM_USER + 5, 0, 0, SMTO_ABORTIFHUNG, 1000, nullptr);
  });
  ASSERT_TRUE(hung.Ends());
  EXPECT_EQ(hung.Result(), 0);

  release.set_value();
  EXPECT_EQ(SendMessageW(stuck, WM_USER + 6, 0, 0), 42);
  EXPECT_EQ(handled.load(), 0);  // the message given up on was withdrawn
  PostMessageW(stuck, WM_QUIT, 0, 0);
  owner.join();
}

// A thread that ends without taking its messages releases whoever waits in a send to its window.
TEST(UserMessages, SendToAThreadThatEndsWithoutPumpingFails) {
  Handler none = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return 7; };
  std::atomic<HWND> w{nullptr};
  std::promise<void> created, leave;
  std::thread owner([&] {
    w = MakeWindow(&none, L"leaving");
    created.set_value();
    leave.get_future().wait_for(std::chrono::seconds(10));
  });
  ASSERT_EQ(created.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  clocktest::Call sent([&] {
    LRESULT r = SendMessageW(w, WM_USER + 1, 0, 0);
    return std::make_pair(r, GetLastError());
  });
  EXPECT_FALSE(sent.EndedByNow());  // queued, waiting
  leave.set_value();
  owner.join();
  ASSERT_TRUE(sent.Ends());
  EXPECT_EQ(sent.Result(), std::make_pair(LRESULT{0}, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE)));
  EXPECT_FALSE(IsWindow(w));
}

// A handler that is still running when its sender gave up reads the sender's data from the
// message's own copy, not from a frame the sender has reused.
TEST(UserMessages, HandlerOutlivingItsTimedOutSenderReadsItsOwnCopy) {
  plat::ScopedVirtualClock clock;
  struct Case {
    UINT msg;
    std::vector<uint8_t> bytes;  // what lParam carries (COPYDATASTRUCT payload, or the RECT)
  };
  const RECT suggested{10, 20, 1510, 980};
  const auto* r = reinterpret_cast<const uint8_t*>(&suggested);
  const std::vector<Case> cases = {
      {WM_COPYDATA, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {WM_DPICHANGED, std::vector<uint8_t>(r, r + sizeof suggested)},
  };
  for (auto& c : cases) {
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    std::vector<uint8_t> seen;
    Handler proc = [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
      if (msg != c.msg) return std::nullopt;
      entered.set_value();
      released.wait();  // the sender times out meanwhile
      if (msg == WM_COPYDATA) {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        auto* p = static_cast<const uint8_t*>(cds->lpData);
        seen.assign(p, p + cds->cbData);
      } else {
        auto* p = reinterpret_cast<const uint8_t*>(lParam);
        seen.assign(p, p + sizeof(RECT));
      }
      return 1;
    };
    std::atomic<HWND> w{nullptr};
    UiThread owner([&] { w = MakeWindow(&proc, L"slow"); });
    std::shared_ptr<void> unblock(nullptr, [&](void*) { try { release.set_value(); } catch (...) {} });
    clocktest::Call sent([&] {
      std::vector<uint8_t> mine = c.bytes;
      COPYDATASTRUCT cds{7, static_cast<DWORD>(mine.size()), mine.data()};
      LPARAM lp = c.msg == WM_COPYDATA ? reinterpret_cast<LPARAM>(&cds) : reinterpret_cast<LPARAM>(mine.data());
      LRESULT ok = SendMessageTimeoutW(w, c.msg, 0, lp, SMTO_NORMAL, 100, nullptr);
      std::fill(mine.begin(), mine.end(), 0xEE);  // the sender reuses its memory at once
      return ok;
    });
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_TRUE(clocktest::WaitForWaiters(1));
    clock.Advance(100);
    ASSERT_TRUE(sent.Ends());
    EXPECT_EQ(sent.Result(), 0) << c.msg;
    unblock.reset();
    owner.Stop();
    EXPECT_EQ(seen, c.bytes) << c.msg;
  }
}

TEST(UserTimers, TimerTableOnTheVirtualClock) {
  plat::ScopedVirtualClock clock;
  Handler none = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return std::nullopt; };
  HWND w = MakeWindow(&none, L"timers");
  struct Step {
    const char* what;
    std::function<void()> act;
    uint64_t advance;
    std::vector<UINT_PTR> fired;
  };
  const std::vector<Step> steps = {
      {"arm 1 at 100 ms and 2 below the minimum", [&] { SetTimer(w, 1, 100, nullptr); SetTimer(w, 2, 5, nullptr); }, 0, {}},
      {"2 runs at the 10 ms minimum", nullptr, 10, {2}},
      {"2 repeats", nullptr, 10, {2}},
      {"a late drain gives one message per timer", nullptr, 80, {1, 2}},
      {"kill 2", [&] { KillTimer(w, 2); }, 50, {}},
      {"re-arming 1 at 150 ms restarts it: nothing at 200 ms", [&] { SetTimer(w, 1, 100, nullptr); }, 50, {}},
      {"1 runs 100 ms after its re-arm", nullptr, 50, {1}},
      {"killed timers stay quiet", [&] { KillTimer(w, 1); }, 1000, {}},
      {"a 0 ms timer waits 10 ms", [&] { SetTimer(w, 3, 0, nullptr); }, 9, {}},
      {"and then runs", nullptr, 1, {3}},
  };
  for (auto& s : steps) {
    if (s.act) s.act();
    clock.Advance(s.advance);
    std::vector<UINT_PTR> fired;
    Drain(&fired);
    std::sort(fired.begin(), fired.end());
    EXPECT_EQ(fired, s.fired) << s.what;
  }
  EXPECT_FALSE(KillTimer(w, 2));
  DestroyWindow(w);
}

TEST(UserTimers, TimerArmedFromAnotherThreadRunsOnTheWindowThread) {
  plat::ScopedVirtualClock clock;
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<DWORD, uint64_t>> ticks;
  std::atomic<HWND> w{nullptr};
  bool synced = false;
  Handler proc = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    std::lock_guard<std::mutex> lk(m);
    if (msg == WM_TIMER) ticks.emplace_back(GetCurrentThreadId(), plat::ClockNowMs());
    else if (msg == WM_USER) synced = true;
    else return std::nullopt;
    cv.notify_all();
    return 0;
  };
  UiThread owner([&] { w = MakeWindow(&proc, L"timer owner"); });
  ASSERT_EQ(SetTimer(w, 7, 50, nullptr), 7u);  // from this thread, on the other thread's window
  auto waitTicks = [&](size_t n) {
    std::unique_lock<std::mutex> lk(m);
    return cv.wait_for(lk, std::chrono::seconds(10), [&] { return ticks.size() >= n; });
  };
  for (size_t n = 1; n <= 2; ++n) {
    ASSERT_TRUE(clocktest::WaitForWaiters(1));
    clock.Advance(50);
    ASSERT_TRUE(waitTicks(n));
  }
  EXPECT_EQ(ticks[0], std::make_pair(owner.tid(), uint64_t{50}));
  EXPECT_EQ(ticks[1], std::make_pair(owner.tid(), uint64_t{100}));
  EXPECT_TRUE(KillTimer(w, 7));
  clock.Advance(500);
  PostMessageW(w, WM_USER, 0, 0);
  std::unique_lock<std::mutex> lk(m);
  ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return synced; }));
  EXPECT_EQ(ticks.size(), 2u);
}

TEST(UserMessages, AQueueChangeWakesOnlyTheThreadOfThatQueue) {
  std::atomic<int> idleSaw{0}, busySaw{0};
  Handler idleProc = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg != WM_USER) return std::nullopt;
    ++idleSaw;
    return 0;
  };
  Handler busyProc = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg != WM_USER) return std::nullopt;
    ++busySaw;
    return 7;
  };
  std::atomic<HWND> idleWnd{nullptr}, busyWnd{nullptr};
  UiThread idle([&] { idleWnd = MakeWindow(&idleProc, L"idle", L"UserTestWindow", WS_POPUP | WS_VISIBLE); });
  UiThread busy([&] { busyWnd = MakeWindow(&busyProc, L"busy", L"UserTestWindow", WS_POPUP | WS_VISIBLE); });
  struct Poke {
    const char* name;
    std::function<void()> once;  // a change of the busy thread's queue
  };
  const Poke pokes[] = {
      {"a post", [&] { PostMessageW(busyWnd, WM_USER, 0, 0); }},
      {"a sent message and its answer", [&] { EXPECT_EQ(SendMessageW(busyWnd, WM_USER, 0, 0), 7); }},
      {"a timer armed and killed", [&] {
         SetTimer(busyWnd, 3, 60000, nullptr);
         KillTimer(busyWnd, 3);
       }},
      {"a paint", [&] { InvalidateRect(busyWnd, nullptr, FALSE); }},
  };
  constexpr int kPokes = 40;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // both asleep in GetMessage
  for (const Poke& poke : pokes) {
    SCOPED_TRACE(poke.name);
    const long before = VoluntarySwitches(idle.tid());
    for (int i = 0; i < kPokes; ++i) {
      poke.once();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // room for a wrongly woken thread to run
    }
    EXPECT_LT(VoluntarySwitches(idle.tid()) - before, kPokes / 4) << "the idle thread slept through it";
  }
  EXPECT_EQ(PostMessageW(idleWnd, WM_USER, 0, 0), TRUE);
  for (int i = 0; i < 1000 && idleSaw == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(idleSaw.load(), 1) << "its own post wakes it";
  EXPECT_EQ(busySaw.load(), 2 * kPokes);
}

TEST(UserMessages, NoWakeUpIsLostBetweenASenderAndTheWindowThread) {
  // The window's thread waits for its queue, the sender for its answer; each send wakes the one and
  // its answer the other, as fast as they go. A lost wake-up stops a send at its time-out.
  std::atomic<int> handled{0};
  Handler proc = [&](HWND, UINT msg, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (msg != WM_USER) return std::nullopt;
    ++handled;
    return static_cast<LRESULT>(w + 1);
  };
  std::atomic<HWND> w{nullptr};
  UiThread owner([&] { w = MakeWindow(&proc, L"echo"); });
  constexpr int kRounds = 3000;
  int rounds = 0;
  for (; rounds < kRounds; ++rounds) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(w, WM_USER, rounds, 0, SMTO_NORMAL, 10000, &answer) ||
        answer != static_cast<DWORD_PTR>(rounds + 1))
      break;
    // Every other round a post, so that the thread also wakes for its posted input.
    if (rounds % 2 == 0) PostMessageW(w, WM_USER, 0, 0);
  }
  EXPECT_EQ(rounds, kRounds);
}

struct HookLog {
  std::mutex m;
  std::vector<std::string> lines;
  void Add(const std::string& s) {
    std::lock_guard<std::mutex> lk(m);
    lines.push_back(s);
  }
};
HookLog* g_hookLog = nullptr;
HHOOK g_swallower = nullptr;
DWORD g_hookThread = 0;

LRESULT CALLBACK RecorderHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* k = reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam);
  char buf[96];
  std::snprintf(buf, sizeof buf, "rec %s vk=%02X scan=%02X ext=%d thread=%d",
                wParam == WM_KEYDOWN ? "down" : wParam == WM_KEYUP ? "up" : "sys", static_cast<unsigned>(k->vkCode),
                static_cast<unsigned>(k->scanCode), (k->flags & LLKHF_EXTENDED) ? 1 : 0,
                GetCurrentThreadId() == g_hookThread ? 1 : 0);
  g_hookLog->Add(buf);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK SwallowAHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* k = reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam);
  if (code == HC_ACTION && k->vkCode == 'A') return 1;
  return CallNextHookEx(g_swallower, code, wParam, lParam);
}

TEST(UserHooks, KeyboardHookSwallowsAndPassesKeysOnTheInstallingThread) {
  HookLog log;
  g_hookLog = &log;
  HHOOK recorder = nullptr;
  UiThread hooks([&] {
    g_hookThread = GetCurrentThreadId();
    recorder = SetWindowsHookExW(WH_KEYBOARD_LL, RecorderHook, nullptr, 0);  // older: called second
    g_swallower = SetWindowsHookExW(WH_KEYBOARD_LL, SwallowAHook, nullptr, 0);
  });
  ASSERT_TRUE(recorder && g_swallower);

  EXPECT_TRUE(plat::FeedKeyEvent(plat::KeyEventFor('A', false)));
  EXPECT_FALSE(plat::FeedKeyEvent(plat::KeyEventFor('B', false)));
  EXPECT_TRUE(GetKeyState('B') < 0);
  EXPECT_FALSE(GetKeyState('A') < 0);  // a swallowed key changes no key state
  EXPECT_FALSE(plat::FeedKeyEvent(plat::KeyEventFor('B', true)));
  EXPECT_FALSE(GetKeyState('B') < 0);
  EXPECT_FALSE(plat::FeedKeyEvent(plat::KeyEventFor(VK_RCONTROL, false)));
  EXPECT_FALSE(plat::FeedKeyEvent(plat::KeyEventFor(VK_CAPITAL, false)));
  EXPECT_TRUE(GetKeyState(VK_CAPITAL) & 1);  // toggled on
  EXPECT_TRUE(UnhookWindowsHookEx(g_swallower));
  EXPECT_FALSE(UnhookWindowsHookEx(g_swallower));
  EXPECT_FALSE(plat::FeedKeyEvent(plat::KeyEventFor('A', false)));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"rec down vk=42 scan=30 ext=0 thread=1",
                                                 "rec up vk=42 scan=30 ext=0 thread=1",
                                                 "rec down vk=A3 scan=1D ext=1 thread=1",
                                                 "rec down vk=14 scan=3A ext=0 thread=1",
                                                 "rec down vk=41 scan=1E ext=0 thread=1"}));
  UnhookWindowsHookEx(recorder);
  hooks.Stop();
}

std::promise<void>* g_slowHookEntered = nullptr;
std::shared_future<void> g_slowHookRelease;
std::atomic<DWORD> g_slowHookVk{0};
LRESULT CALLBACK SlowHook(int code, WPARAM wParam, LPARAM lParam) {
  if (g_slowHookEntered) {
    std::exchange(g_slowHookEntered, nullptr)->set_value();
    g_slowHookRelease.wait();
    g_slowHookVk = reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam)->vkCode;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A hook that overruns its time lets the key pass; when it goes on, its event block is still its own
// (the next key, fed from the same thread, would otherwise take the freed block's place).
TEST(UserHooks, HookOverrunningItsTimeKeepsItsEventBlock) {
  plat::ScopedVirtualClock clock;
  std::promise<void> entered, release;
  g_slowHookEntered = &entered;
  g_slowHookRelease = release.get_future().share();
  HHOOK hook = nullptr;
  UiThread hooks([&] { hook = SetWindowsHookExW(WH_KEYBOARD_LL, SlowHook, nullptr, 0); });
  ASSERT_TRUE(hook);
  std::shared_ptr<void> unblock(nullptr, [&](void*) { try { release.set_value(); } catch (...) {} });
  std::promise<void> firstDone;
  clocktest::Call feeder([&] {
    bool first = plat::FeedKeyEventLocal(plat::KeyEventFor('A', false));
    firstDone.set_value();
    bool second = plat::FeedKeyEventLocal(plat::KeyEventFor('B', false));
    return std::make_pair(first, second);
  });
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_TRUE(clocktest::WaitForWaiters(1));
  clock.Advance(1000);  // the hook's time is up: 'A' passes
  ASSERT_EQ(firstDone.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_TRUE(clocktest::WaitForWaiters(1));
  clock.Advance(1000);  // 'B' waits behind the stuck hook and passes too
  ASSERT_TRUE(feeder.Ends());
  EXPECT_EQ(feeder.Result(), std::make_pair(false, false));
  unblock.reset();
  UnhookWindowsHookEx(hook);
  hooks.Stop();
  EXPECT_EQ(g_slowHookVk.load(), static_cast<DWORD>('A'));
}

MOUSEHOOKSTRUCTEX g_lastMouse{};
WPARAM g_lastMouseMsg = 0;
LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam) {
  g_lastMouse = *reinterpret_cast<MOUSEHOOKSTRUCTEX*>(lParam);
  g_lastMouseMsg = wParam;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(UserDesktop, SettingsTaskbarTrayAndMouseEvents) {
  plat::ResetDesktopSettings();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(nullptr, MONITOR_DEFAULTTONEAREST), &mi));
  EXPECT_EQ(mi.rcMonitor.right, 1920);
  EXPECT_EQ(mi.rcWork.bottom, 1040);
  HWND taskbar = FindWindowW(L"Shell_TrayWnd", L"");
  ASSERT_TRUE(taskbar);
  RECT r;
  ASSERT_TRUE(GetWindowRect(taskbar, &r));
  EXPECT_EQ(r.top, 1040);
  plat::SetTaskbarRect(RECT{0, 0, 1920, 48});
  ASSERT_TRUE(GetWindowRect(taskbar, &r));
  EXPECT_EQ(r.bottom, 48);
  plat::SetScreenSize(1366, 768);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1366);
  plat::ResetDesktopSettings();

  // The tray keeps the icon; a click posts the callback message with the mouse message in lParam.
  std::vector<std::pair<WPARAM, LPARAM>> clicks;
  Handler proc = [&](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (msg == WM_USER + 1) clicks.emplace_back(wParam, lParam);
    return std::nullopt;
  };
  HWND w = MakeWindow(&proc, L"tray owner");
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = w;
  nid.uID = 3;
  nid.uFlags = NIF_MESSAGE | NIF_TIP;
  nid.uCallbackMessage = WM_USER + 1;
  wcscpy(nid.szTip, L"KORVA");
  EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &nid));
  wcscpy(nid.szTip, L"changed");
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &nid));
  auto icons = plat::ListTrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].tip, L"changed");
  EXPECT_TRUE(plat::ClickTrayIcon(w, 3, WM_RBUTTONUP));
  Drain();
  EXPECT_EQ(clicks, (std::vector<std::pair<WPARAM, LPARAM>>{{3, WM_RBUTTONUP}}));
  EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
  EXPECT_FALSE(plat::ClickTrayIcon(w, 3, WM_LBUTTONUP));

  // Mouse events reach WH_MOUSE hooks with point, window and mouse data, and move the cursor.
  HHOOK mouse = SetWindowsHookExW(WH_MOUSE, MouseHook, nullptr, 0);
  plat::MouseEvent e;
  e.message = WM_MOUSEWHEEL;
  e.pt = POINT{300, 400};
  e.hwnd = w;
  e.mouseData = static_cast<DWORD>(120 << 16);
  EXPECT_FALSE(plat::FeedMouseEvent(e));
  EXPECT_EQ(g_lastMouseMsg, static_cast<WPARAM>(WM_MOUSEWHEEL));
  EXPECT_EQ(g_lastMouse.pt.x, 300);
  EXPECT_EQ(g_lastMouse.hwnd, w);
  EXPECT_EQ(g_lastMouse.mouseData, static_cast<DWORD>(120 << 16));
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.y, 400);
  UnhookWindowsHookEx(mouse);

  EXPECT_TRUE(ChangeWindowMessageFilter(0xC123, MSGFLT_ADD));
  ASSERT_FALSE(plat::RecordedMessageFilter().empty());
  EXPECT_EQ(plat::RecordedMessageFilter().back().message, 0xC123u);
  DestroyWindow(w);
}

TEST(UserDialogs, ResponderAnswersMessageBoxesAndFileDialogs) {
  Handler none = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return std::nullopt; };
  HWND owner = MakeWindow(&none, L"owner", L"UserTestWindow", WS_POPUP | WS_VISIBLE);
  std::vector<std::wstring> seen;
  bool ownerDisabled = false;
  plat::ScopedDialogResponder responder([&](const plat::DialogRequest& r) -> std::optional<plat::DialogAnswer> {
    seen.push_back(r.caption + L"|" + r.text);
    ownerDisabled = !IsWindowEnabled(owner);
    plat::DialogAnswer a;
    if (r.kind == plat::DialogKind::MessageBox) {
      EXPECT_EQ(r.buttons, (std::vector<int>{IDYES, IDNO}));
      a.button = IDNO;
    } else {
      EXPECT_EQ(r.filters.size(), 2u);
      a.fileName = L"C:\\skins\\my picture.png";
      a.filterIndex = 2;
    }
    return a;
  });
  EXPECT_EQ(MessageBoxW(owner, L"Upgrade now?", L"tips", MB_YESNO), IDNO);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);  // in front again once the box has gone

  wchar_t file[MAX_PATH] = L"";
  wchar_t title[64] = L"";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = L"JPEG\0*.jpg\0PNG\0*.png\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = 64;
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_STREQ(file, L"C:\\skins\\my picture.png");
  EXPECT_EQ(ofn.nFileOffset, 9);
  EXPECT_EQ(ofn.nFileExtension, 20);
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_STREQ(title, L"my picture.png");
  ofn.nMaxFile = 8;  // too small for the answer
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0x3003u);
  EXPECT_EQ(seen.size(), 3u);
  DestroyWindow(owner);
}

// The save dialog asks before an existing file is replaced; a folder is never a file dialog's answer, a
// dangling link is no file to open, and an empty file is a file like any other.
TEST(UserDialogs, FileDialogsAskBeforeReplacingAndRefuseWhatIsNoFile) {
  const std::string dir = std::string(getenv("WIN32_DESKTOP_DIR"));
  fclose(fopen((dir + "/kept.json").c_str(), "w"));
  mkdir((dir + "/folder.json").c_str(), 0700);
  symlink((dir + "/gone.json").c_str(), (dir + "/dangling.json").c_str());
  struct Case {
    const char* what;
    DWORD flags;
    const wchar_t* name;
    int replace;          // the answer to the question
    bool asked;
    BOOL chosen;
    const wchar_t* path;  // under the folder
    bool open = false;    // the open dialog; else the save dialog
  };
  const Case cases[] = {
      {"no is no file", OFN_OVERWRITEPROMPT, L"kept.json", IDNO, true, FALSE, nullptr},
      {"yes takes the file", OFN_OVERWRITEPROMPT, L"kept.json", IDYES, true, TRUE, L"kept.json"},
      {"a new name is not asked about", OFN_OVERWRITEPROMPT, L"new.json", IDNO, false, TRUE, L"new.json"},
      {"the default extension names the existing file", OFN_OVERWRITEPROMPT, L"kept", IDNO, true, FALSE, nullptr},
      {"without the flag nothing is asked", 0, L"kept.json", IDNO, false, TRUE, L"kept.json"},
      {"a folder is not saved to", OFN_OVERWRITEPROMPT, L"folder.json", IDYES, false, FALSE, nullptr},
      {"a dangling link is a new name", OFN_OVERWRITEPROMPT, L"dangling.json", IDYES, false, TRUE, L"dangling.json"},
      {"a folder is not opened", OFN_FILEMUSTEXIST, L"folder.json", IDYES, false, FALSE, nullptr, true},
      {"a dangling link is no file to open", OFN_FILEMUSTEXIST, L"dangling.json", IDYES, false, FALSE, nullptr, true},
      {"an empty file opens", OFN_FILEMUSTEXIST, L"kept.json", IDYES, false, TRUE, L"kept.json", true},
  };
  const std::wstring folder(dir.begin(), dir.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring question;
    plat::ScopedDialogResponder responder([&](const plat::DialogRequest& r) -> std::optional<plat::DialogAnswer> {
      plat::DialogAnswer a;
      if (r.kind == plat::DialogKind::MessageBox) {
        question = r.text;
        a.button = c.replace;
      } else {
        a.fileName = folder + L"/" + c.name;
      }
      return a;
    });
    wchar_t file[MAX_PATH] = L"";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = L"Profile Files(*.json)\0*.json;\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = L"json";
    ofn.Flags = c.flags;
    BOOL chosen = FALSE;
    EXPECT_NO_THROW(chosen = c.open ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn));
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(!question.empty(), c.asked);
    if (c.asked) {
      EXPECT_NE(question.find(L"kept.json already exists"), std::wstring::npos);
    }
    if (c.path) {
      EXPECT_EQ(std::wstring(file), folder + L"/" + c.path);
    }
  }
}

TEST(UserDialogs, FileDialogDrivenThroughAutomation) {
  std::string existing = std::string(getenv("WIN32_DESKTOP_DIR")) + "/picture.png";
  fclose(fopen(existing.c_str(), "w"));
  std::string failure, refused;
  plat::AutomationNode tree;
  std::thread driver([&] {
    HWND dialog = nullptr;
    clocktest::WaitUntil([&] {
      for (auto& w : plat::ListDesktopWindows())
        if (w.cls == L"#32770" && w.title == L"Choose a picture" && w.modal) dialog = w.hwnd;
      return dialog != nullptr;
    });
    std::string error;
    if (!dialog || !plat::AutomationTree(dialog, &tree, &error)) failure += " tree: " + error;
    if (!plat::AutomationPerform(dialog, L"filename", "text", L"/no/such/picture.png", &error)) failure += " text";
    if (plat::AutomationPerform(dialog, L"ok", "click", L"", &refused)) failure += " accepted a missing file";
    if (!plat::AutomationPerform(dialog, L"filter", "select", L"1", &error)) failure += " select";
    if (plat::AutomationPerform(dialog, L"nothing", "click", L"", &error)) failure += " clicked a missing control";
    std::wstring path(existing.begin(), existing.end());
    if (!plat::AutomationPerform(dialog, L"filename", "text", path, &error)) failure += " text";
    if (!plat::AutomationPerform(dialog, L"ok", "click", L"", &error)) failure += " ok: " + error;
  });
  wchar_t file[MAX_PATH] = L"";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrTitle = L"Choose a picture";
  ofn.lpstrFilter = L"JPEG\0*.jpg\0PNG\0*.png\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.Flags = OFN_FILEMUSTEXIST;
  BOOL ok = GetOpenFileNameW(&ofn);
  driver.join();
  EXPECT_EQ(failure, "");
  EXPECT_NE(refused.find("does not exist"), std::string::npos) << refused;
  ASSERT_TRUE(ok);
  EXPECT_EQ(std::wstring(file), std::wstring(existing.begin(), existing.end()));
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  ASSERT_EQ(tree.children.size(), 4u);
  EXPECT_EQ(tree.children[0].name, L"filename");
  ASSERT_EQ(tree.children[1].children.size(), 2u);
  EXPECT_EQ(tree.children[1].children[1].text, L"PNG");
  EXPECT_EQ(tree.children[2].text, L"Open");
}

}  // namespace

int main(int argc, char** argv) {
  usertest::UsePrivateDesktop();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
