// The light thread on the virtual clock: it steps while the channel is open, pauses for synchronised
// lighting, idles while the channel is closed, and stops on its event.
#include <gtest/gtest.h>
#include <plat/clock.h>
#include <plat/debug.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "../../common/ClockTestSupport.h"
#include "KeyboardLightEngine.h"
#include "LightTestSupport.h"
#include "LightThread.h"
#include "MouseLightEngine.h"
#include "PadLightEngine.h"

namespace {

using lighttest::Packed;
using lighttest::Params;

// The channel's flags, which set the thread's wake-up event when they change, as the channel does.
class FakeHost : public ILightHost {
 public:
  bool IsLightChannelOpen() override { return open.load(); }
  bool IsSyncLighting() override { return sync.load(); }
  void SetWakeEvent(HANDLE event) override { wake = event; }
  void RequestFramePush() override { ++pushRequests; }
  void SetOpen(bool on) {
    open = on;
    if (wake) SetEvent(wake);
  }
  void SetSync(bool on) {
    sync = on;
    if (wake) SetEvent(wake);
  }
  std::atomic<bool> open{true};
  std::atomic<bool> sync{false};
  std::atomic<HANDLE> wake{nullptr};
  std::atomic<int> pushRequests{0};
};

constexpr uint32_t kSentinel = 0x5A5A5A5A;

// Advances the virtual clock a millisecond at a time until the condition holds (at most limitMs of it).
bool AdvanceUntil(const std::function<bool()>& condition, uint64_t limitMs = 2000) {
  return clocktest::AdvanceUntil(condition, 1, limitMs);
}

// Waits (in real time) until the thread has begun a wait after `before` of them.
bool AwaitWait(const LightEngine& engine, uint64_t before) {
  for (int i = 0; i < 5000; ++i) {
    if (engine.Progress().waits.load() > before) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class LightThreadTest : public ::testing::Test {
 protected:
  plat::ScopedVirtualClock clock_{1000};
  plat::DebugCapture debug_;
  FakeHost host_;
};

TEST_F(LightThreadTest, StepsPausesIdlesAndStops) {
  struct Kind {
    LightDeviceKind kind;
    BYTE staticMode;
    const char* endLine;
  };
  const Kind kinds[] = {{LightDeviceKind::Mouse, 3, "MS灯光线程设定退出"},
                        {LightDeviceKind::MousePad, 3, "MS灯光线程设定退出"},
                        {LightDeviceKind::Keyboard, 6, "KB灯光线程设定退出"}};
  for (const Kind& k : kinds) {
    std::unique_ptr<LightEngine> engine;
    if (k.kind == LightDeviceKind::Keyboard) engine = std::make_unique<KeyboardLightEngine>();
    else if (k.kind == LightDeviceKind::Mouse) engine = std::make_unique<MouseLightEngine>();
    else engine = std::make_unique<PadLightEngine>(k.kind);
    engine->SetLightParams(Params({.mode = k.staticMode, .brightness = 4}));
    engine->State().SetMode(k.staticMode);
    engine->State().SetSpeed(4);
    const uint32_t painted = Packed({10, 20, 30}, 255);
    host_.SetOpen(true);
    host_.SetSync(false);
    debug_.Clear();

    LightThread thread(*engine, host_);
    ASSERT_NE(thread.Start(), nullptr);
    ASSERT_TRUE(clocktest::WaitForWaiters(1));
    EXPECT_TRUE(AdvanceUntil([&] { return engine->GetLedColor(0) == painted; })) << "steps while open";

    // A change of the flags wakes the thread; it has looked at them when it waits again.
    auto change = [&](const std::function<void()>& flip) {
      const uint64_t waits = engine->Progress().waits.load();
      flip();
      ASSERT_TRUE(AwaitWait(*engine, waits));
    };
    change([&] { host_.SetSync(true); });  // synchronised lighting writes the frame; the thread leaves it alone
    ASSERT_TRUE(clocktest::Advance(5));
    engine->SetLedColor(0, kSentinel);
    ASSERT_TRUE(clocktest::Advance(100));
    EXPECT_EQ(engine->GetLedColor(0), kSentinel) << "paused";
    change([&] { host_.SetSync(false); });
    EXPECT_TRUE(AdvanceUntil([&] { return engine->GetLedColor(0) == painted; })) << "resumes";

    change([&] { host_.SetOpen(false); });
    ASSERT_TRUE(clocktest::Advance(250));
    engine->SetLedColor(0, kSentinel);
    ASSERT_TRUE(clocktest::Advance(500));
    EXPECT_EQ(engine->GetLedColor(0), kSentinel) << "idle while closed";

    thread.Stop();
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_TRUE(debug_.Contains("线程退出：：对象处于激发状态"));
    EXPECT_TRUE(debug_.Contains(k.endLine));
    const size_t lines = debug_.Lines().size();
    thread.Stop();  // a second stop does nothing
    EXPECT_EQ(debug_.Lines().size(), lines);
  }
}

TEST_F(LightThreadTest, ASteadyColourSleepsUntilAChangeWakesItAndANewFrameEndsTheRestingPush) {
  MouseLightEngine engine;
  engine.SetLightParams(Params({.mode = 3, .brightness = 4}));
  engine.State().SetMode(3);
  engine.State().SetSpeed(4);
  LightThread thread(engine, host_);
  ASSERT_NE(thread.Start(), nullptr);
  ASSERT_TRUE(plat::WaitForVirtualClockWaiters(1));
  const uint32_t painted = Packed({10, 20, 30}, 255);
  ASSERT_TRUE(AdvanceUntil([&] { return engine.GetLedColor(0) == painted; }));
  ASSERT_TRUE(AdvanceUntil([&] { return engine.NextStepDue() == LightEngine::kNoStepDue; }, 50));
  const uint64_t waits = engine.Progress().waits.load();
  plat::AdvanceVirtualClock(10000);
  EXPECT_EQ(engine.Progress().waits.load(), waits) << "nothing woke it in ten seconds";

  // The push rests; a new mode wakes the thread at once, and its first new frame ends the rest.
  ASSERT_TRUE(engine.RestFramePush(engine.Frame().Changes()));
  engine.SetLightParams(Params({.mode = 1, .brightness = 4}));
  engine.State().SetMode(1);
  thread.Wake();
  ASSERT_TRUE(AwaitWait(engine, waits));
  EXPECT_NE(engine.NextStepDue(), LightEngine::kNoStepDue) << "the spectrum's next step is due";
  EXPECT_TRUE(AdvanceUntil([&] { return engine.GetLedColor(0) != painted; }));
  EXPECT_TRUE(AdvanceUntil([&] { return host_.pushRequests.load() == 1; }, 50));
  ASSERT_TRUE(clocktest::Advance(100));
  EXPECT_EQ(host_.pushRequests.load(), 1) << "once per rest";

  // A pause sleeps without a time-out too, and its end wakes the thread.
  host_.SetSync(true);
  ASSERT_TRUE(AdvanceUntil([&] { return engine.Progress().wakeDue.load() == UINT64_MAX; }, 50));
  const uint64_t paused = engine.Progress().waits.load();
  plat::AdvanceVirtualClock(5000);
  EXPECT_EQ(engine.Progress().waits.load(), paused);
  host_.SetSync(false);
  EXPECT_TRUE(AwaitWait(engine, paused));
  thread.Stop();
}

TEST_F(LightThreadTest, RestartStopsTheOldThreadFirst) {
  MouseLightEngine engine;
  LightThread thread(engine, host_);
  HANDLE first = thread.Start();
  ASSERT_NE(first, nullptr);
  HANDLE second = thread.Start();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(debug_.Lines().size(), 2u) << "the first thread ended and said so";
  EXPECT_TRUE(debug_.Contains("MS灯光线程设定退出"));
  thread.Stop();
}

TEST_F(LightThreadTest, StopWithoutStartDoesNothing) {
  KeyboardLightEngine engine;
  {
    LightThread thread(engine, host_);
    thread.Stop();
  }
  EXPECT_TRUE(debug_.Lines().empty());
}

}  // namespace
