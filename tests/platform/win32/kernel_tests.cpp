// Kernel objects, waits, threads, the one clock and debug output.
#include <gtest/gtest.h>
#include <process.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../../common/ClockTestSupport.h"
#include "plat/clock.h"
#include "plat/debug.h"
#include "plat/kernel_object.h"
#include "plat/wait.h"
#include "../../common/ThreadWakeUps.h"

namespace {

// Closes the handles it holds.
struct Handles {
  std::vector<HANDLE> list;
  ~Handles() {
    for (HANDLE h : list) CloseHandle(h);
  }
  HANDLE Add(HANDLE h) {
    list.push_back(h);
    return h;
  }
};

struct EventSpec {
  bool manual;
  bool set;
};

struct WaitCase {
  const char* name;
  std::vector<EventSpec> events;
  bool waitAll;
  DWORD expected;
  std::vector<bool> setAfter;  // state of each event after the wait
};

bool IsSet(HANDLE e) {
  // A zero wait consumes an auto-reset event: give it back.
  if (WaitForSingleObject(e, 0) != WAIT_OBJECT_0) return false;
  SetEvent(e);
  return true;
}

TEST(WaitRules, Table) {
  const std::vector<WaitCase> cases = {
      {"lowest signalled index wins, only it is consumed", {{false, true}, {false, true}}, false, WAIT_OBJECT_0,
       {false, true}},
      {"a later auto-reset event is returned and consumed", {{false, false}, {false, true}}, false,
       WAIT_OBJECT_0 + 1, {false, false}},
      {"a manual-reset event stays set", {{true, true}}, false, WAIT_OBJECT_0, {true}},
      {"nothing set times out", {{false, false}, {true, false}}, false, WAIT_TIMEOUT, {false, false}},
      {"wait-all with one unset consumes nothing", {{false, true}, {false, false}}, true, WAIT_TIMEOUT,
       {true, false}},
      {"wait-all takes all: auto resets, manual stays", {{false, true}, {true, true}}, true, WAIT_OBJECT_0,
       {false, true}},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Handles h;
    for (const EventSpec& e : c.events) h.Add(CreateEventW(nullptr, e.manual, e.set, nullptr));
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(h.list.size()), h.list.data(), c.waitAll, 0), c.expected);
    for (size_t i = 0; i < c.setAfter.size(); ++i) EXPECT_EQ(IsSet(h.list[i]), c.setAfter[i]) << "event " << i;
  }
}

TEST(WaitRules, BadHandlesAndArguments) {
  HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7777770));
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE both[2] = {e, bogus};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_FAILED);
  EXPECT_TRUE(CloseHandle(e));
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
}

TEST(WaitRules, LastErrorIsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  std::thread([] {
    EXPECT_EQ(GetLastError(), 0u);
    SetLastError(ERROR_FILE_NOT_FOUND);
  }).join();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(WaitRules, NamedEventIsSharedInTheProcess) {
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, L"kernel-tests-event");
  EXPECT_EQ(GetLastError(), 0u);
  HANDLE b = CreateEventW(nullptr, TRUE, FALSE, L"kernel-tests-event");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  CloseHandle(a);
  CloseHandle(b);
}

TEST(VirtualClock, TimedWaitEndsExactlyAtItsDeadline) {
  plat::ScopedVirtualClock clock(1000);
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  clocktest::Call result([e] { return WaitForSingleObject(e, 100); });
  ASSERT_TRUE(clocktest::WaitForWaiters(1));
  clock.Advance(99);
  EXPECT_FALSE(result.EndedByNow());
  clock.Advance(1);
  ASSERT_TRUE(result.Ends());
  EXPECT_EQ(result.Result(), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(GetTickCount(), 1100u);
  CloseHandle(e);
}

TEST(VirtualClock, AdvanceStepsThroughEveryDeadlineInOrder) {
  plat::ScopedVirtualClock clock;
  std::mutex lock;
  std::vector<std::pair<char, DWORD>> wakes;
  auto sleeper = [&](char who, DWORD period, int times) {
    for (int i = 0; i < times; ++i) {
      Sleep(period);
      std::lock_guard<std::mutex> g(lock);
      wakes.emplace_back(who, GetTickCount());
    }
  };
  clocktest::Call a([&] { sleeper('a', 10, 5); });
  clocktest::Call b([&] { sleeper('b', 25, 2); });
  ASSERT_TRUE(clocktest::WaitForWaiters(2));
  clock.Advance(50);
  ASSERT_TRUE(a.Ends());
  ASSERT_TRUE(b.Ends());
  std::vector<std::pair<char, DWORD>> expected = {{'a', 10}, {'a', 20}, {'b', 25}, {'a', 30},
                                                  {'a', 40}, {'a', 50}, {'b', 50}};
  // At 50 both are due: either order is right.
  ASSERT_EQ(wakes.size(), expected.size());
  for (size_t i = 0; i + 2 < expected.size(); ++i) EXPECT_EQ(wakes[i], expected[i]) << i;
  EXPECT_EQ(wakes[5].second, 50u);
  EXPECT_EQ(wakes[6].second, 50u);
}

TEST(VirtualClock, TickCountWrapsAndLocalTimeFollows) {
  plat::ScopedVirtualClock clock(0xFFFFFFF0ull);
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  clock.Advance(0x20 + 1234);
  EXPECT_EQ(GetTickCount(), 0x10u + 1234);
  EXPECT_EQ(GetTickCount64(), 0x100000010ull + 1234);
  EXPECT_EQ(timeGetTime(), GetTickCount());
  GetLocalTime(&after);
  uint64_t b = ((before.wHour * 60 + before.wMinute) * 60 + before.wSecond) * 1000 + before.wMilliseconds;
  uint64_t a = ((after.wHour * 60 + after.wMinute) * 60 + after.wSecond) * 1000 + after.wMilliseconds;
  EXPECT_EQ((a + 86400000 - b) % 86400000, 0x20u + 1234);
  LARGE_INTEGER c1, f;
  QueryPerformanceCounter(&c1);
  QueryPerformanceFrequency(&f);
  clock.Advance(5);
  LARGE_INTEGER c2;
  QueryPerformanceCounter(&c2);
  EXPECT_EQ((c2.QuadPart - c1.QuadPart) * 1000 / f.QuadPart, 5);
}

TEST(RealClock, AdvancesInTicksOfFifteenPointSixMilliseconds) {
  ASSERT_FALSE(plat::VirtualClockInstalled());
  // Readings are whole ticks: floor(k * 15.625).
  DWORD first = GetTickCount();
  DWORD next = first;
  for (int i = 0; i < 200 && next == first; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    next = GetTickCount();
  }
  for (DWORD t : {first, next}) {
    uint64_t k = (static_cast<uint64_t>(t) * 1000 + 15624) / 15625;
    EXPECT_EQ(k * 15625 / 1000, t);
  }
  EXPECT_GE(next - first, 15u);  // one tick, or more on a loaded machine
}

TEST(Threads, CrossThreadWakeUpAndExitCodes) {
  HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  struct Arg {
    HANDLE go;
    DWORD waitResult = 0;
  } arg{go};
  unsigned id = 0;
  HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(
      nullptr, 0,
      [](void* p) -> unsigned {
        auto* a = static_cast<Arg*>(p);
        a->waitResult = WaitForSingleObject(a->go, INFINITE);
        return 7;
      },
      &arg, 0, &id));
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(go);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(arg.waitResult, WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
  CloseHandle(t);

  // Both ways of ending a thread from inside leave the code and unwind the thread's frames.
  struct Ending {
    LPTHREAD_START_ROUTINE body;
    DWORD code;
  };
  static std::atomic<int> unwound{0};
  struct Unwinds {
    ~Unwinds() { ++unwound; }
  };
  const Ending endings[] = {
      {[](LPVOID) -> DWORD {
         Unwinds guard;
         _endthreadex(9);
         return 1;
       },
       9},
      {[](LPVOID) -> DWORD {
         Unwinds guard;
         ExitThread(11);
         return 1;
       },
       11},
  };
  for (const Ending& ending : endings) {
    HANDLE t2 = CreateThread(nullptr, 0, ending.body, nullptr, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(t2, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(t2, &code));
    EXPECT_EQ(code, ending.code);
    CloseHandle(t2);
  }
  EXPECT_EQ(unwound.load(), 2);
  CloseHandle(go);
}

TEST(Threads, OneSetEventReleasesOneAutoResetWaiter) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> woken{0};
  auto waiter = [&] {
    if (WaitForSingleObject(e, 60000) == WAIT_OBJECT_0) ++woken;
  };
  std::thread a(waiter), b(waiter);
  ASSERT_TRUE(clocktest::Settle());  // both wait
  SetEvent(e);
  EXPECT_TRUE(clocktest::WaitUntil([&] { return woken != 0; }));
  ASSERT_TRUE(clocktest::Settle());  // the other one still waits
  EXPECT_EQ(woken.load(), 1);
  SetEvent(e);
  a.join();
  b.join();
  EXPECT_EQ(woken.load(), 2);
  CloseHandle(e);
}

TEST(Threads, AWakeUpReachesOnlyTheThreadsThatWaitForItsObject) {
  struct Poke {
    const char* name;
    std::function<void()> once;  // a change of some other object's state
  };
  HANDLE other = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  const Poke pokes[] = {
      {"another event is set", [&] { SetEvent(other); }},
      {"a mutex is taken and released",
       [&] {
         ASSERT_EQ(WaitForSingleObject(mutex, 5000), WAIT_OBJECT_0);
         ReleaseMutex(mutex);
       }},
      {"another thread ends",
       [] {
         HANDLE t = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
         ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
         CloseHandle(t);
       }},
  };
  constexpr int kPokes = 40;
  for (const Poke& poke : pokes) {
    SCOPED_TRACE(poke.name);
    HANDLE mine = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<DWORD> tid{0};
    auto waiter = std::async(std::launch::async, [&] {
      tid = GetCurrentThreadId();
      return WaitForSingleObject(mine, 10000);
    });
    while (tid == 0) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // asleep in its wait
    const long before = VoluntarySwitches(tid);
    for (int i = 0; i < kPokes; ++i) {
      poke.once();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // room for a wrongly woken waiter to run
    }
    EXPECT_LT(VoluntarySwitches(tid) - before, kPokes / 4) << "the waiter slept through the others' changes";
    SetEvent(mine);
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), WAIT_OBJECT_0);
    CloseHandle(mine);
  }
  CloseHandle(mutex);
  CloseHandle(other);
}

TEST(Threads, NoWakeUpIsLostBetweenTwoThreadsThatSignalEachOther) {
  // Each side sets the other's event and waits for its own, as fast as they go: a wake-up that came
  // between a waiter's test and its sleep and were lost would stop the exchange.
  HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  constexpr int kRounds = 5000;
  auto echo = std::async(std::launch::async, [&] {
    for (int i = 0; i < kRounds; ++i) {
      if (WaitForSingleObject(ping, 10000) != WAIT_OBJECT_0) return i;
      SetEvent(pong);
    }
    return kRounds;
  });
  int rounds = 0;
  for (; rounds < kRounds; ++rounds) {
    SetEvent(ping);
    if (WaitForSingleObject(pong, 10000) != WAIT_OBJECT_0) break;
  }
  EXPECT_EQ(rounds, kRounds);
  EXPECT_EQ(echo.get(), kRounds);
  CloseHandle(ping);
  CloseHandle(pong);
}

TEST(Threads, TerminateThreadOnlyDetaches) {
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE t = CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(p), 60000) == WAIT_OBJECT_0 ? 3 : 4; },
      stop, 0, nullptr);
  EXPECT_TRUE(TerminateThread(t, 0));
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
  SetEvent(stop);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 3u);
  CloseHandle(t);
  CloseHandle(stop);
}

TEST(Threads, CriticalSectionIsRecursive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  auto tryOther = [&] {
    return std::async(std::launch::async, [&] {
             BOOL got = TryEnterCriticalSection(&cs);
             if (got) LeaveCriticalSection(&cs);
             return got;
           }).get();
  };
  EXPECT_FALSE(tryOther());
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(tryOther());
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(tryOther());
  DeleteCriticalSection(&cs);
}

TEST(DebugOutput, LinesReachTheSinkAsUtf8) {
  plat::DebugCapture capture;
  OutputDebugStringW(L"线程退出：：对象处于激发状态\n");
  OutputDebugStringA("plain\r\n");
  OutputDebugStringA("caf\xe9");  // not UTF-8: read as Windows-1252
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"线程退出：：对象处于激发状态", "plain", "café"}));
  EXPECT_TRUE(capture.Contains("激发"));
  capture.Clear();
  EXPECT_TRUE(capture.Lines().empty());
}

TEST(DebugOutput, NobodyListensWithoutACaptureOrTheSetting) {
  if (getenv("WIN32_DEBUG_OUTPUT")) GTEST_SKIP() << "the setting sends debug output to standard error";
  EXPECT_FALSE(plat::DebugOutputListening());
  {
    plat::DebugCapture outer;
    EXPECT_TRUE(plat::DebugOutputListening());
    {
      plat::DebugCapture inner;
      OutputDebugStringW(L"inner");
      EXPECT_TRUE(inner.Contains("inner"));
    }
    EXPECT_TRUE(plat::DebugOutputListening());  // the outer capture is back
    OutputDebugStringW(L"outer");
    EXPECT_TRUE(outer.Contains("outer"));
    EXPECT_FALSE(outer.Contains("inner"));
  }
  EXPECT_FALSE(plat::DebugOutputListening());
}

// An object that completes a read later, from another thread, as a device handle does.
class LateReader : public plat::KernelObject {
 public:
  BOOL Read(LPVOID buffer, DWORD size, LPDWORD, LPOVERLAPPED ov) override {
    ov->Internal = STATUS_PENDING;
    pending = ov;
    target = static_cast<char*>(buffer);
    (void)size;
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  void Complete() {
    memcpy(target, "hello", 5);
    pending->InternalHigh = 5;
    __atomic_store_n(&pending->Internal, 0, __ATOMIC_RELEASE);
    SetEvent(pending->hEvent);
  }
  LPOVERLAPPED pending = nullptr;
  char* target = nullptr;
};

TEST(KernelObjects, OverlappedReadCompletesThroughTheObject) {
  auto reader = std::make_shared<LateReader>();
  HANDLE h = plat::NewHandle(reader);
  EXPECT_EQ(plat::ObjectAs<LateReader>(h), reader);
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  char buffer[8] = {};
  EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, nullptr, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  DWORD got = 0;
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &got, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
  std::thread completer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    reader->Complete();
  });
  EXPECT_TRUE(GetOverlappedResult(h, &ov, &got, TRUE));
  completer.join();
  EXPECT_EQ(got, 5u);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
  // The defaults of a kind that does not write.
  EXPECT_FALSE(WriteFile(h, "x", 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
  EXPECT_FALSE(WaitForSingleObject(h, 0) == WAIT_OBJECT_0);  // not waitable
  CloseHandle(ov.hEvent);
  CloseHandle(h);
}

// Closing a handle on another thread completes its pending read a little later (as a device's
// close does); a waiting GetOverlappedResult must see that completion, not return while the read
// could still write into the caller's buffer.
class SlowlyClosedReader : public LateReader {
 public:
  void Closed() override {
    closer = std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      __atomic_store_n(&pending->Internal, static_cast<ULONG_PTR>(ERROR_OPERATION_ABORTED), __ATOMIC_RELEASE);
      SetEvent(pending->hEvent);
    });
  }
  std::thread closer;
};

TEST(KernelObjects, ResultOfAReadWhoseHandleWasClosedIsAwaited) {
  auto reader = std::make_shared<SlowlyClosedReader>();
  HANDLE h = plat::NewHandle(reader);
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  char buffer[8] = {};
  EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, nullptr, &ov));
  EXPECT_TRUE(CloseHandle(h));
  DWORD got = 0;
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &got, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_NE(static_cast<DWORD>(__atomic_load_n(&ov.Internal, __ATOMIC_ACQUIRE)), STATUS_PENDING);
  reader->closer.join();
  // Once complete, a closed handle is simply invalid.
  EXPECT_FALSE(GetOverlappedResult(h, nullptr, &got, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(ov.hEvent);
}

HANDLE g_opened = nullptr;
std::wstring g_openedPath;
DWORD g_openedAccess = 0;

HANDLE OpenTestDevice(LPCWSTR path, DWORD access, DWORD, DWORD, DWORD) {
  g_openedPath = path;
  g_openedAccess = access;
  return g_opened;
}

TEST(KernelObjects, RegisteredPrefixesOpenTheirOwnKinds) {
  g_opened = plat::NewHandle(std::make_shared<LateReader>());
  plat::RegisterPathOpener(L"\\\\?\\testdev#", OpenTestDevice);
  const wchar_t* path = L"\\\\?\\TESTDEV#vid_320f&pid_225a#1";
  EXPECT_EQ(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr),
            g_opened);
  EXPECT_EQ(g_openedPath, path);
  EXPECT_EQ(g_openedAccess, GENERIC_READ);
  CloseHandle(g_opened);
}

TEST(KernelObjects, WaitForHandlesOrWakesOnItsOwnCondition) {
  plat::ScopedVirtualClock clock;
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  bool flag = false;  // guarded by the dispatcher lock
  clocktest::Call result([&] {
    return plat::WaitForHandlesOr(1, &e, FALSE, 1000, [&] { return flag; });
  });
  ASSERT_TRUE(clocktest::WaitForWaiters(1));
  {
    std::lock_guard<std::mutex> g(plat::DispatcherLock());
    flag = true;
  }
  plat::NotifyDispatcher();
  ASSERT_TRUE(result.Ends());
  EXPECT_EQ(result.Result(), WAIT_OBJECT_0 + 1);
  SetEvent(e);  // the handle comes first when both are ready
  EXPECT_EQ(plat::WaitForHandlesOr(1, &e, FALSE, 0, [&] { return flag; }), WAIT_OBJECT_0);
  CloseHandle(e);
}

}  // namespace
