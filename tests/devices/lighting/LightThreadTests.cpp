// The light thread on the virtual clock: it steps while the channel is open, pauses for synchronised
// lighting, idles while the channel is closed, and stops on its event.
#include <gtest/gtest.h>
#include <plat/clock.h>
#include <plat/debug.h>

#include <atomic>
#include <functional>
#include <memory>

#include "../../common/ClockTestSupport.h"
#include "KeyboardLightEngine.h"
#include "LightTestSupport.h"
#include "LightThread.h"
#include "MouseLightEngine.h"
#include "PadLightEngine.h"

namespace {

using lighttest::Packed;
using lighttest::Params;

class FakeHost : public ILightHost {
 public:
  bool IsLightChannelOpen() override { return open.load(); }
  bool IsSyncLighting() override { return sync.load(); }
  std::atomic<bool> open{true};
  std::atomic<bool> sync{false};
};

constexpr uint32_t kSentinel = 0x5A5A5A5A;

// Advances the virtual clock a millisecond at a time until the condition holds (at most 2 s of it).
bool AdvanceUntil(const std::function<bool()>& condition) { return clocktest::AdvanceUntil(condition, 1, 2000); }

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
    host_.open = true;
    host_.sync = false;
    debug_.Clear();

    LightThread thread(*engine, host_);
    ASSERT_NE(thread.Start(), nullptr);
    ASSERT_TRUE(clocktest::WaitForWaiters(1));
    EXPECT_TRUE(AdvanceUntil([&] { return engine->GetLedColor(0) == painted; })) << "steps while open";

    host_.sync = true;  // synchronised lighting writes the frame; the thread leaves it alone
    ASSERT_TRUE(clocktest::Advance(5));
    engine->SetLedColor(0, kSentinel);
    ASSERT_TRUE(clocktest::Advance(100));
    EXPECT_EQ(engine->GetLedColor(0), kSentinel) << "paused";
    host_.sync = false;
    EXPECT_TRUE(AdvanceUntil([&] { return engine->GetLedColor(0) == painted; })) << "resumes";

    host_.open = false;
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
