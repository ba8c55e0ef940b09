// How often each device kind's light thread runs a mode's step, on the desktop's 15.625 ms tick and on
// the 1 ms clock: the passes are driven by hand with the tick counts each clock would give.
#include <gtest/gtest.h>

#include <memory>

#include "KeyboardLightEngine.h"
#include "LightTestSupport.h"
#include "MouseLightEngine.h"
#include "PadLightEngine.h"

namespace {

using lighttest::Packed;
using lighttest::Params;

enum class Clock { Desktop, OneMs };

// The tick count at pass k: each pass waits 1 ms, which the desktop clock rounds up to its next tick.
DWORD TickAt(Clock clock, int k) { return clock == Clock::Desktop ? static_cast<DWORD>(k * 15625 / 1000) : k; }

std::unique_ptr<LightEngine> MakeEngine(LightDeviceKind kind) {
  switch (kind) {
    case LightDeviceKind::Keyboard: return std::make_unique<KeyboardLightEngine>();
    case LightDeviceKind::Mouse: return std::make_unique<MouseLightEngine>();
    default: return std::make_unique<PadLightEngine>(kind);
  }
}

TEST(LightPacing, StepsPerEightyPasses) {
  struct Case {
    const char* name;
    LightDeviceKind kind;
    BYTE mode, speed;
    int desktopSteps, oneMsSteps;  // each of these steps moves the phase by one
  };
  const Case cases[] = {
      {"keyboard spectrum, 8 ticks", LightDeviceKind::Keyboard, 4, 0, 10, 5},
      {"keyboard spectrum, 0 ticks: every pass", LightDeviceKind::Keyboard, 4, 4, 80, 80},
      {"keyboard palette breathing on row 5", LightDeviceKind::Keyboard, 26, 2, 26, 13},
      {"keyboard music: every second counted tick", LightDeviceKind::Keyboard, 29, 4, 40, 20},
      {"mouse spectrum, 8 ticks", LightDeviceKind::Mouse, 1, 0, 10, 5},
      {"mouse spectrum, 1 tick", LightDeviceKind::Mouse, 1, 4, 80, 40},
      {"mouse running light on row 5, 16 ticks", LightDeviceKind::Mouse, 5, 0, 5, 2},
      {"mouse palette breathing on row 2", LightDeviceKind::Mouse, 7, 0, 10, 5},
      {"pad spectrum counts every pass", LightDeviceKind::MousePad, 1, 0, 10, 10},
      {"headset spectrum, 2 ticks", LightDeviceKind::Headset, 1, 3, 40, 40},
  };
  for (const Case& c : cases)
    for (Clock clock : {Clock::Desktop, Clock::OneMs}) {
      auto engine = MakeEngine(c.kind);
      engine->SetLightParams(Params({.mode = c.mode, .speed = c.speed, .direction = 1}));
      engine->State().SetMode(c.mode);
      engine->State().SetSpeed(c.speed);
      engine->StartPacing(TickAt(clock, 0));
      for (int k = 1; k <= 80; ++k) engine->Pass(TickAt(clock, k));
      const int expected = clock == Clock::Desktop ? c.desktopSteps : c.oneMsSteps;
      EXPECT_EQ(engine->State().phase, expected) << c.name << (clock == Clock::Desktop ? " (desktop)" : " (1 ms)");
    }
}

TEST(LightPacing, ModesWithoutARowPlayTheEffectListOnEveryPass) {
  KeyboardLightEngine keyboard;
  LightEffectRecord spectrum{};
  spectrum.Light = Params({.mode = EffectListPlayer::kSpectrum, .speed = 4});
  spectrum.Time = 1000000;
  keyboard.SetEffectList({spectrum});
  for (BYTE mode : {BYTE{0}, BYTE{19}, BYTE{31}, BYTE{200}}) {
    keyboard.State().SetMode(mode);
    const int before = keyboard.EffectList().Phase();
    for (int k = 1; k <= 5; ++k) keyboard.Pass(k * 16);
    EXPECT_EQ(keyboard.EffectList().Phase(), before + 5) << int(mode);
  }
  EXPECT_EQ(keyboard.TickCount(), 20u) << "the player leaves the tick count alone";
}

TEST(LightPacing, PerKeyMixingRunsOnEveryPassExceptOnTheMouse) {
  LightListRecord key = Params({.mode = PerKeyEffects::kStatic, .brightness = 4});
  key.Present = 1;
  PadLightEngine pad(LightDeviceKind::MousePad);
  MouseLightEngine mouse;
  for (LightEngine* engine : {static_cast<LightEngine*>(&pad), static_cast<LightEngine*>(&mouse)}) {
    engine->SetPerKeyList({key}, 0);
    engine->State().SetMode(engine->Kind() == LightDeviceKind::Mouse ? 9 : 5);  // the effect list: empty, off
    engine->Pass(16);
  }
  EXPECT_EQ(pad.GetLedColor(0), Packed({10, 20, 30}, 255));
  EXPECT_EQ(mouse.GetLedColor(0), 0u);
}

TEST(LightPacing, SpeedOfTheLightStateIsClamped) {
  MouseLightEngine mouse;
  mouse.SetLightParams(Params({.mode = 1, .direction = 1}));
  mouse.State().SetMode(1);
  mouse.State().SetSpeed(200);  // reads as 4: one tick
  EXPECT_EQ(mouse.State().speed, 4);
  mouse.StartPacing(0);
  for (int k = 1; k <= 4; ++k) mouse.Pass(k * 16);
  EXPECT_EQ(mouse.State().phase, 4);
}

}  // namespace
