// The light pacer against the light thread of the design, tick by tick: the design's loop passes on every
// clock tick (the mouse pad and the headset count on one and step on the next), the pacer sleeps from one
// due step to the next. Both run an engine through the same changes of mode, speed, parameters and
// lists, and through pauses of synchronised lighting, on the desktop's 15.625 ms tick and on the 1 ms
// clock; the frames must be the same after every tick, while the pacer wakes far less often.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KeyboardLightEngine.h"
#include "LightPacer.h"
#include "LightTestSupport.h"
#include "MouseLightEngine.h"
#include "PadLightEngine.h"

namespace {

using lighttest::Params;

std::unique_ptr<LightEngine> MakeEngine(LightDeviceKind kind) {
  switch (kind) {
    case LightDeviceKind::Keyboard: return std::make_unique<KeyboardLightEngine>();
    case LightDeviceKind::Mouse: return std::make_unique<MouseLightEngine>();
    default: return std::make_unique<PadLightEngine>(kind);
  }
}

// What happens just before the pass of a tick (at a moment between the tick before and this one).
struct Change {
  uint64_t tick;
  std::string what;
  std::function<void(LightEngine&)> apply;  // nullptr for a change of the pause only
  bool pause;
};

// The design's loop: a pass per tick; the mouse pad and the headset count on one tick and step on the next.
class DesignThread {
 public:
  DesignThread(LightEngine& engine, uint64_t tickUs) : engine_(engine), tickUs_(tickUs) {}
  void Start(uint64_t tick) { engine_.StartPacing(Reading(tick)); }
  void Tick(uint64_t tick, bool paused) {
    const bool twoWaits = engine_.Kind() == LightDeviceKind::MousePad || engine_.Kind() == LightDeviceKind::Headset;
    if (counted_) {  // the second wait of a pass ended
      counted_ = false;
      engine_.Dispatch(Reading(tick));
      return;
    }
    if (paused) return;
    engine_.CountTick(Reading(tick));
    if (twoWaits)
      counted_ = true;
    else
      engine_.Dispatch(Reading(tick));
  }

 private:
  DWORD Reading(uint64_t tick) const { return static_cast<DWORD>(tick * tickUs_ / 1000); }
  LightEngine& engine_;
  uint64_t tickUs_;
  bool counted_ = false;
};

// The light thread's loop around the pacer, on a clock driven by hand.
class PacedThread {
 public:
  PacedThread(LightEngine& engine, uint32_t tickUs) : pacer_(engine, tickUs) {}
  void Start(uint64_t tick) {
    now_ = pacer_.Reading(tick);
    pacer_.Start(now_);
    Plan(false);
  }
  // The time-outs that come up to and with tick.
  void RunTo(uint64_t tick) {
    while (wake_ != LightPacer::kNoPass && pacer_.TickOf(wake_) <= tick) {
      ++wakes;
      now_ = wake_;
      pacer_.Wake(now_, false);
      Plan(paused_);
    }
  }
  // A change of settings or of the pause just after tick wakes the thread by its event.
  void Event(uint64_t tick, bool paused) {
    ++wakes;
    now_ = pacer_.Reading(tick);
    if (!paused_) pacer_.Wake(now_, true);
    Plan(paused);
  }
  int wakes = 0;

 private:
  // What the loop does before it waits: looks at the pause, then asks the pacer.
  void Plan(bool paused) {
    if (paused) {
      wake_ = pacer_.PausedWake();
    } else {
      if (paused_) pacer_.Resume(now_);
      wake_ = pacer_.NextWake();
    }
    paused_ = paused;
  }

  LightPacer pacer_;
  uint64_t now_ = 0;
  uint64_t wake_ = LightPacer::kNoPass;
  bool paused_ = false;
};

std::vector<uint32_t> FrameOf(const LightEngine& engine) {
  std::vector<uint32_t> out(engine.GetLedCount());
  for (size_t i = 0; i < out.size(); ++i) out[i] = engine.GetLedColor(static_cast<int>(i));
  return out;
}

// A random run: modes of the kind (steady ones among them), speeds, colours, effect and per-key lists,
// and pauses.
std::vector<Change> RandomChanges(LightDeviceKind kind, uint32_t seed, uint64_t start, uint64_t ticks) {
  std::mt19937 random(seed);
  const int modes = kind == LightDeviceKind::Keyboard ? 32 : kind == LightDeviceKind::Mouse ? 12 : 10;
  std::vector<Change> changes;
  for (uint64_t tick = start + 1 + random() % 40; tick < start + ticks; tick += 5 + random() % 400) {
    const int what = static_cast<int>(random() % 10);
    if (what == 0) {
      const uint64_t length = 1 + random() % 60;
      changes.push_back({tick, "pause", nullptr, true});
      changes.push_back({tick + length, "resume", nullptr, false});
      tick += length;
      continue;
    }
    const auto mode = static_cast<BYTE>(random() % modes);
    const auto speed = static_cast<BYTE>(random() % 5);
    const auto multi = static_cast<BYTE>(random() % 2);
    const auto red = static_cast<BYTE>(random());
    const int lists = static_cast<int>(random() % 6);
    changes.push_back({tick, "mode " + std::to_string(mode) + " speed " + std::to_string(speed) + " lists " + std::to_string(lists),
                       [=](LightEngine& engine) {
                         engine.SetLightParams(Params({.mode = mode, .brightness = 3, .speed = speed,
                                                       .direction = multi, .multiColor = multi,
                                                       .color = {red, 40, 200}}));
                         engine.State().SetMode(mode);
                         engine.State().SetSpeed(speed);
                         if (lists == 0) {
                           LightEffectRecord breathe{};
                           breathe.Light = Params({.mode = EffectListPlayer::kBreathing, .speed = speed});
                           breathe.Time = 300;
                           engine.SetEffectList({breathe});
                         } else if (lists == 1) {
                           engine.SetEffectList({});
                         } else if (lists == 2) {
                           LightListRecord key = Params({.mode = PerKeyEffects::kBlink, .speed = speed});
                           key.Present = 1;
                           engine.SetPerKeyList({key, key}, 0);
                         } else if (lists == 3) {
                           engine.SetPerKeyList({}, 0);
                         }
                       },
                       false});
  }
  return changes;
}

TEST(LightPacer, FramesAreTheDesignsTickByTickWhileTheThreadSleepsBetweenSteps) {
  const LightDeviceKind kinds[] = {LightDeviceKind::Keyboard, LightDeviceKind::Mouse, LightDeviceKind::MousePad,
                                   LightDeviceKind::Headset};
  constexpr uint64_t kStart = 1000, kTicks = 6000;
  for (LightDeviceKind kind : kinds)
    for (uint32_t tickUs : {15625u, 1000u})
      for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << ", tick " << tickUs << " us, seed "
                                        << seed);
        auto designed = MakeEngine(kind), paced = MakeEngine(kind);
        for (LightEngine* e : {designed.get(), paced.get()}) {
          e->SetLightParams(Params({.mode = 1, .speed = 2}));
          e->State().SetMode(1);
          e->State().SetSpeed(2);
        }
        DesignThread design(*designed, tickUs);
        PacedThread thread(*paced, tickUs);
        design.Start(kStart);
        thread.Start(kStart);
        const std::vector<Change> changes = RandomChanges(kind, seed, kStart, kTicks);
        size_t next = 0;
        bool paused = false;
        int differing = 0;
        for (uint64_t tick = kStart + 1; tick <= kStart + kTicks; ++tick) {
          while (next < changes.size() && changes[next].tick == tick) {
            // The change comes between the ticks: the sleeper sees it first, the design at its next pass.
            const Change& c = changes[next++];
            if (c.apply) {
              c.apply(*designed);
              c.apply(*paced);
            } else {
              paused = c.pause;
            }
            thread.Event(tick - 1, paused);
          }
          design.Tick(tick, paused);
          thread.RunTo(tick);
          if (FrameOf(*designed) != FrameOf(*paced) && ++differing == 1)
            ADD_FAILURE() << "first difference at tick " << tick - kStart;
        }
        EXPECT_EQ(differing, 0);
      }
}

TEST(LightPacer, WakesOnlyForItsStepsAndAfterASteadyFrameOnlyForAChange) {
  struct Case {
    const char* name;
    LightDeviceKind kind;
    uint32_t tickUs;
    BYTE mode;
    int wakes;  // over 960 ticks
  };
  const Case cases[] = {
      {"mouse spectrum, 8 ticks a step", LightDeviceKind::Mouse, 15625, 1, 120},
      {"mouse spectrum on the 1 ms clock: a tick counts every 2 ms", LightDeviceKind::Mouse, 1000, 1, 60},
      {"keyboard spectrum, 8 ticks", LightDeviceKind::Keyboard, 15625, 4, 120},
      {"pad spectrum: a pass takes two ticks", LightDeviceKind::MousePad, 15625, 1, 60},
      {"headset spectrum", LightDeviceKind::Headset, 1000, 1, 60},
      {"mouse static colour: drawn once", LightDeviceKind::Mouse, 15625, 3, 1},
      {"keyboard off: drawn once", LightDeviceKind::Keyboard, 1000, 28, 1},
      {"pad without a step of its mode and an empty effect list", LightDeviceKind::MousePad, 15625, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = MakeEngine(c.kind);
    engine->SetLightParams(Params({.mode = c.mode, .speed = 0}));
    engine->State().SetMode(c.mode);
    engine->State().SetSpeed(0);
    PacedThread thread(*engine, c.tickUs);
    thread.Start(0);
    thread.RunTo(960);
    EXPECT_EQ(thread.wakes, c.wakes);
  }
  // A steady frame is drawn again after a change of settings, once, when its step is due.
  MouseLightEngine mouse;
  mouse.SetLightParams(Params({.mode = 3, .speed = 4}));
  mouse.State().SetMode(3);
  mouse.State().SetSpeed(4);
  PacedThread thread(mouse, 15625);
  thread.Start(0);
  thread.RunTo(100);
  mouse.SetLightParams(Params({.mode = 3, .speed = 4, .color = {1, 2, 3}}));
  thread.Event(100, false);
  thread.RunTo(1000);
  EXPECT_EQ(thread.wakes, 3) << "the first frame, the change, the new frame";
  EXPECT_EQ(mouse.GetLedColor(0), lighttest::Packed({1, 2, 3}, 255));
}

}  // namespace
