// The reactive buffers and the mouse's, mouse pad's and headset's own light steps.
#include <gtest/gtest.h>

#include <vector>

#include "LightPaint.h"
#include "LightTestSupport.h"
#include "MouseLightEngine.h"
#include "PadLightEngine.h"
#include "ReactiveBuffers.h"

namespace {

using lighttest::Packed;
using lighttest::Params;

constexpr LightRgb kColor{10, 20, 30};

TEST(ReactiveBuffers, FadeRules) {
  struct Case {
    uint8_t mode;
    std::vector<int> levels;  // from the first, one fade step each
  };
  const Case cases[] = {
      {10, {255, 215, 175, 135, 95, 65, 35, 25, 17, 9, 8, 7}},
      {0, {255, 215, 175, 135, 95, 65, 35, 20, 12, 11}},
      {29, {255, 210, 165, 120, 85, 60, 50, 40, 30, 25, 20, 15, 14}},
      {29, {0, 0}},
      {0, {0, 0}},
  };
  for (const Case& c : cases) {
    ReactiveBuffers buffers;
    buffers.FadeLevels[5] = static_cast<uint8_t>(c.levels[0]);
    for (size_t i = 1; i < c.levels.size(); ++i) {
      buffers.FadeReactiveLeds(5, c.mode);
      EXPECT_EQ(buffers.Fade(5), c.levels[i]) << "mode " << int(c.mode) << " step " << i;
    }
  }
  ReactiveBuffers buffers;
  buffers.FadeReactiveLeds(170, 0);  // outside: ignored
  EXPECT_EQ(buffers.Fade(170), 0);
}

TEST(ReactiveBuffers, RotationsAndMarks) {
  ReactiveBuffers buffers;
  buffers.ColumnBuffer[0] = 1;
  buffers.ColumnBuffer[22] = 2;
  buffers.RotateColumnBuffer(true);
  EXPECT_EQ(buffers.ColumnBuffer[0], 2);
  EXPECT_EQ(buffers.ColumnBuffer[1], 1);
  buffers.RotateColumnBuffer(false);
  buffers.RotateColumnBuffer(false);
  EXPECT_EQ(buffers.ColumnBuffer[22], 1);
  EXPECT_EQ(buffers.ColumnBuffer[21], 2);

  ReactiveBuffers prefix;
  prefix.ColumnBuffer[7] = 3;
  prefix.ColumnBuffer[8] = 4;
  prefix.RotateColumnPrefix(8, true);  // entry 7 wraps to 0; entry 8 is outside the prefix
  EXPECT_EQ(prefix.ColumnBuffer[0], 3);
  EXPECT_EQ(prefix.ColumnBuffer[8], 4);
  prefix.RotateColumnPrefix(99, false);  // limited to 23
  EXPECT_EQ(prefix.ColumnBuffer[22], 3);

  prefix.ColumnBuffer[9] = 1;
  prefix.MarkPressedLeds(9);
  EXPECT_EQ(prefix.Fade(9), 0) << "the keyboard and mouse mark LEDs 0..8 only";
  EXPECT_EQ(prefix.Fade(7), 255);
  prefix.LedHues[3] = 42;
  prefix.ClearReactiveBuffers();
  EXPECT_EQ(prefix.Fade(7), 0);
  EXPECT_EQ(prefix.ColumnBuffer[7], 0);
  EXPECT_EQ(prefix.Hue(3), 42);
}

TEST(MouseLightSteps, ColourWaveOverGroups) {
  MouseLightEngine mouse;
  mouse.SetLightParams(Params({.mode = 0, .direction = 1, .multiColor = 1}));
  mouse.DeviceLightStep1();  // phase 1, hue 2 for group 0, +7 per group
  EXPECT_EQ(mouse.GetLedColor(0), Packed(ColorWheel[2], 255));
  EXPECT_EQ(mouse.GetLedColor(13), Packed(ColorWheel[2], 255));
  EXPECT_EQ(mouse.GetLedColor(12), Packed(ColorWheel[9], 255));
  for (int led : {6, 14, 7}) EXPECT_EQ(mouse.GetLedColor(led), Packed(ColorWheel[44], 255)) << led;

  // One colour at phase 95 going up: the phase wraps to 0 and the ramp starts at 1.
  mouse.SetLightParams(Params({.mode = 0, .brightness = 4, .direction = 1}));
  mouse.State().phase = 95;
  mouse.DeviceLightStep1();
  EXPECT_EQ(mouse.State().phase, 0);
  EXPECT_EQ(mouse.GetLedColor(0), Packed(kColor, ScaleByte(255, BreathRamp[1])));
  EXPECT_EQ(mouse.GetLedColor(1), Packed(kColor, ScaleByte(255, BreathRamp[8])));
}

TEST(MouseLightSteps, RunningMarkerFadesBehindItself) {
  MouseLightEngine mouse;
  mouse.SetLightParams(Params({.mode = 5, .direction = 1}));
  mouse.StartRunningMarker();
  for (int call = 0; call < 3; ++call) mouse.DeviceLightStep2();
  // The marker lit LEDs 0, 1, 2 in turn; each fades by the rule of mode 5 from 255.
  const uint8_t alphas[] = {ScaleByte(255, 135), ScaleByte(255, 175), ScaleByte(255, 215), 0};
  for (int g = 0; g < 4; ++g) EXPECT_EQ(mouse.GetLedColor(g), Packed(kColor, alphas[g])) << g;
  EXPECT_EQ(mouse.GetLedColor(13), mouse.GetLedColor(0)) << "group 0 holds LEDs 0 and 13";
  EXPECT_EQ(mouse.Reactive().ColumnBuffer[3], 1);

  MouseLightEngine dark;  // no marker: nothing ever lights
  dark.SetLightParams(Params({.mode = 5}));
  for (int call = 0; call < 5; ++call) dark.DeviceLightStep2();
  for (int led = 0; led < 15; ++led) EXPECT_EQ(LedFrame::Alpha(dark.GetLedColor(led)), 0) << led;
}

TEST(MouseLightSteps, TriggerFlashesAndFadesOnlyInMode6) {
  MouseLightEngine mouse;
  mouse.Random().Seed(7);
  mouse.SetLightParams(Params({.mode = 3}));
  mouse.TriggerReactiveLeds();
  EXPECT_EQ(mouse.Reactive().Fade(0), 0) << "input 0x403 changes nothing outside mode 6";
  EXPECT_EQ(mouse.PressedState(0), MouseLightEngine::kNone);

  mouse.SetLightParams(Params({.mode = 6, .multiColor = 1}));
  mouse.TriggerReactiveLeds();
  EXPECT_EQ(mouse.PressedState(14), MouseLightEngine::kRising);
  const uint8_t hue = mouse.Reactive().Hue(4);
  EXPECT_LT(hue, 192);
  mouse.DeviceLightStep3();
  EXPECT_EQ(mouse.PressedState(4), MouseLightEngine::kFalling);
  EXPECT_EQ(mouse.GetLedColor(4), Packed(ColorWheel[hue], ScaleByte(255, 240)));
  for (int step = 0; step < 20; ++step) mouse.DeviceLightStep3();
  EXPECT_EQ(mouse.Reactive().Fade(4), 0);
  EXPECT_EQ(mouse.PressedState(4), MouseLightEngine::kFalling) << "stays falling until the next trigger";
}

TEST(PadLightSteps, ColourWaveOfPadAndHeadset) {
  PadLightEngine pad(LightDeviceKind::MousePad);
  pad.SetLightParams(Params({.direction = 1, .multiColor = 1}));
  pad.State().phase = 190;
  pad.DeviceLightStep1();  // phase 191, start hue 192 (the colour of entry 0)
  EXPECT_EQ(pad.GetLedColor(0), Packed(ColorWheel[0], 255));
  EXPECT_EQ(pad.GetLedColor(1), Packed(ColorWheel[7], 255));

  pad.SetLightParams(Params({.direction = 0}));
  pad.State().phase = 95;
  pad.DeviceLightStep1();  // one colour going down: phase 94, ramp from 95
  EXPECT_EQ(pad.State().phase, 94);
  EXPECT_EQ(pad.GetLedColor(0), Packed(kColor, ScaleByte(255, BreathRamp[95])));
  EXPECT_EQ(pad.GetLedColor(1), Packed(kColor, ScaleByte(255, BreathRamp[6])));

  PadLightEngine headset(LightDeviceKind::Headset);
  EXPECT_EQ(headset.GetLedCount(), 13u);
  headset.SetLightParams(Params({.direction = 1, .multiColor = 1}));
  headset.DeviceLightStep1();
  EXPECT_EQ(headset.GetLedColor(1), Packed(ColorWheel[18], 255));
  headset.SetLightParams(Params({.direction = 1}));
  headset.State().phase = 0;
  headset.DeviceLightStep1();  // steps of 3, the ramp starts at the phase, +10 per LED
  EXPECT_EQ(headset.State().phase, 3);
  EXPECT_EQ(headset.GetLedColor(0), Packed(kColor, ScaleByte(255, BreathRamp[3])));
  EXPECT_EQ(headset.GetLedColor(12), Packed(kColor, ScaleByte(255, BreathRamp[(3 + 120) % 96])));
}

TEST(PadLightSteps, RunningLightPaintsThePairsOnly) {
  for (LightDeviceKind kind : {LightDeviceKind::MousePad, LightDeviceKind::Headset}) {
    PadLightEngine engine(kind);
    engine.SetLightParams(Params({.mode = 7}));
    engine.StartRunningMarker();
    engine.SetLedColor(0, 0x01020304);
    for (int call = 0; call < 4; ++call) engine.DeviceLightStep2();
    const int leds = static_cast<int>(engine.GetLedCount());
    EXPECT_EQ(engine.GetLedColor(0), 0x01020304u) << "LED 0 belongs to no pair";
    // The marker moves on every second call; pairs light from their fade level.
    EXPECT_GT(LedFrame::Alpha(engine.GetLedColor(1)), 0);
    EXPECT_EQ(engine.GetLedColor(1), engine.GetLedColor(leds == 15 ? 14 : 1));
    EXPECT_EQ(engine.StepCounter(), 2);
  }
}

TEST(PadLightSteps, PerLedFadeLightsOnlyWithAMarker) {
  PadLightEngine pad(LightDeviceKind::MousePad);
  pad.SetLightParams(Params({.mode = 6}));
  for (int call = 0; call < 6; ++call) pad.DeviceLightStep3();
  for (int led = 0; led < 15; ++led) EXPECT_EQ(LedFrame::Alpha(pad.GetLedColor(led)), 0) << led;
  PadLightEngine marked(LightDeviceKind::MousePad);
  marked.SetLightParams(Params({.mode = 6}));
  marked.StartRunningMarker();
  for (int call = 0; call < 3; ++call) marked.DeviceLightStep3();
  EXPECT_EQ(marked.GetLedColor(0), Packed(kColor, ScaleByte(255, 215))) << "marked on the third call, faded once";
  EXPECT_EQ(marked.Reactive().ColumnBuffer[1], 1);
}

}  // namespace
