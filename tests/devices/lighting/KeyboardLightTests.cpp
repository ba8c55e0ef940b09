// The keyboard's key events and ripple modes, its colour modes and the custom colours of mode 20.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KeyboardCustomColors.h"
#include "KeyboardLightEngine.h"
#include "LightPaint.h"
#include "LightTestSupport.h"

namespace {

using lighttest::Packed;
using lighttest::Params;
using lighttest::ParamsSpec;

constexpr LightRgb kColor{10, 20, 30};
using E = KeyboardLightEngine;

// A keyboard in light mode `mode` at speed 4, entered as the page does, with LED 51 on key slot 7 and LED 52 on 8.
struct Keyboard {
  explicit Keyboard(BYTE mode, ParamsSpec wanted = {}) {
    wanted.mode = mode;
    engine.SetLightParams(Params(wanted));
    engine.State().SetMode(mode);
    engine.State().SetSpeed(4);  // a step on every pass
    engine.EnterLightMode(0xFF, mode);
    KeySlotMap::Table slots;
    slots.fill(KeySlotMap::kNoSlot);
    slots[51] = 7;
    slots[52] = 8;
    slots[150] = 9;  // an LED outside the key matrix
    engine.KeySlots().Publish(slots);
  }
  E engine;
};

TEST(KeyboardKeyEvents, SlotsReachTheirLedOnlyInTheReactiveModes) {
  struct Case {
    BYTE mode;
    int slot, action;
    int led;        // expected lit LED, -1 none
    bool frontBit;  // a ripple front at LED 51's place
  };
  const Case cases[] = {
      {7, 7, E::kPress, 51, false},   {7, 7, E::kRelease, 51, false}, {7, 9, E::kPress, 150, false},
      {7, 255, E::kPress, -1, false}, {7, 3, E::kPress, -1, false},   {7, 7, 3, -1, false},
      {8, 7, E::kPress, -1, true},    {8, 7, E::kRelease, -1, false}, {9, 7, E::kPress, -1, true},
      {8, 9, E::kPress, -1, false},   {25, 7, E::kPress, 51, false},  {25, 9, E::kPress, -1, false},
      {6, 7, E::kPress, -1, false},
  };
  for (const Case& c : cases) {
    Keyboard k(c.mode);
    k.engine.OnDeviceKeyEvent(c.slot, c.action);
    for (int led = 0; led < kKeyboardLedCount; ++led)
      if (led != c.led && c.mode != 25) {
        EXPECT_EQ(k.engine.Reactive().Fade(led), 0) << int(c.mode) << " LED " << led;
      }
    if (c.led >= 0) {
      EXPECT_EQ(k.engine.Reactive().Fade(c.led), 255) << int(c.mode);
      EXPECT_EQ(k.engine.Hold(c.led), c.action) << int(c.mode);
    }
    EXPECT_EQ(k.engine.Front(E::kA, 10) == 0x04, c.frontBit) << int(c.mode) << " slot " << c.slot;
  }
}

TEST(KeyboardKeyEvents, NeighboursRiseOnPressAndFallOnlyWhenNoOtherKeyHoldsThem) {
  Keyboard k(25);
  k.engine.Reactive().FadeLevels[7] = 200;
  k.engine.OnDeviceKeyEvent(7, E::kPress);  // LED 51 at column 10, row 2
  struct Place {
    int led, level;
  };
  const Place pressed[] = {{51, 255}, {30, 150}, {72, 150}, {50, 150}, {52, 150}, {7, 255} /* 200 + 90 */,
                           {92, 90},  {29, 90},  {31, 90},  {71, 90},  {73, 90},  {49, 60},
                           {53, 60},  {28, 0}};
  for (const Place& p : pressed) EXPECT_EQ(k.engine.Reactive().Fade(p.led), p.level) << p.led;
  EXPECT_EQ(k.engine.Hold(30), E::kHoldRising);

  k.engine.OnDeviceKeyEvent(8, E::kPress);    // LED 52, right of 51
  k.engine.OnDeviceKeyEvent(7, E::kRelease);  // 51 lets go; 52 still holds the shared neighbours
  EXPECT_EQ(k.engine.Pressed(51), 0);
  EXPECT_EQ(k.engine.Hold(31), E::kHoldRising) << "31 is a neighbour of the held 52";
  EXPECT_EQ(k.engine.Hold(51), E::kHoldRising) << "51 itself is next to the held 52";
  EXPECT_EQ(k.engine.Hold(49), E::kHoldFalling) << "49 is out of 52's reach";
  EXPECT_EQ(k.engine.Reactive().Fade(49), 0) << "60 - 90 stops at 0";
}

TEST(KeyboardRipples, FrontsMoveOneStepAndFallOffTheEdges) {
  struct Case {
    int front, column;
    uint8_t bits;
    std::vector<std::tuple<int, int, uint8_t>> after;  // (front, column, bits)
  };
  const Case cases[] = {
      {E::kA, 10, 0x04, {{E::kA, 9, 0x04}, {E::kA, 10, 0x02}}},
      {E::kB, 10, 0x04, {{E::kB, 11, 0x04}, {E::kB, 10, 0x02}}},
      {E::kC, 10, 0x04, {{E::kC, 11, 0x04}, {E::kC, 10, 0x08}}},
      {E::kD, 10, 0x04, {{E::kD, 9, 0x04}, {E::kD, 10, 0x08}}},
      {E::kA, 0, 0x01, {}},   // past row 0 at column 0
      {E::kC, 22, 0x80, {}},  // past row 7 at column 22
  };
  for (const Case& c : cases) {
    Keyboard k(8);
    k.engine.SetFrontBits(c.column, c.bits);  // all four fronts
    k.engine.DeviceLightStep3();
    for (const auto& [front, column, bits] : c.after)
      EXPECT_EQ(k.engine.Front(front, column), bits) << front << "/" << column;
    int total = 0;
    for (int col = 0; col < kKeyMatrixColumns; ++col) total += k.engine.Front(c.front, col) != 0;
    EXPECT_EQ(total, static_cast<int>(c.after.size())) << "front " << c.front << " from column " << c.column;
  }
}

TEST(KeyboardRipples, RippleFromAKeyLightsTheMatrixAroundIt) {
  Keyboard k(8, {.brightness = 4});
  k.engine.OnDeviceKeyEvent(7, E::kPress);
  k.engine.StepRipple();  // mark LED 51, move the fronts, fade once
  EXPECT_EQ(k.engine.GetLedColor(51), Packed(kColor, ScaleByte(255, 215)));
  k.engine.StepRipple();  // the fronts reached the places around it
  for (int led : {50, 52, 30, 72}) EXPECT_EQ(LedFrame::Alpha(k.engine.GetLedColor(led)), ScaleByte(255, 215)) << led;
  EXPECT_EQ(LedFrame::Alpha(k.engine.GetLedColor(0)), 0);
}

TEST(KeyboardRipples, CentreRippleMovesOnEverySecondStep) {
  Keyboard k(13);
  EXPECT_EQ(k.engine.Front(E::kA, 9), 0x40);
  k.engine.StepCenterRipple();
  k.engine.StepCenterRipple();
  EXPECT_EQ(k.engine.Front(E::kA, 8), 0) << "not moved yet";
  k.engine.StepCenterRipple();
  EXPECT_EQ(k.engine.Front(E::kA, 8), 0x40);
  EXPECT_EQ(k.engine.Front(E::kA, 9), 0x20);
  EXPECT_EQ(k.engine.StepByte(), 1);
}

TEST(KeyboardRipples, SnakeRunsThroughItsStagesAndStartsAgain) {
  Keyboard k(14, {.multiColor = 1});
  for (int step = 0; step < 20; ++step) k.engine.StepSnakeTrace();
  EXPECT_EQ(k.engine.StepByte(), 1);
  EXPECT_EQ(k.engine.State().phase, 0);
  for (int step = 0; step < 31; ++step) k.engine.StepSnakeTrace();
  EXPECT_EQ(k.engine.State().phase, 31);
  std::vector<int> stages;
  for (int step = 0; step < 2000 && (stages.empty() || stages.back() != 0); ++step) {
    k.engine.StepSnakeTrace();
    if (stages.empty() || stages.back() != k.engine.StepByte()) stages.push_back(k.engine.StepByte());
  }
  EXPECT_EQ(stages, (std::vector<int>{1, 2, 3, 4, 0}));
}

TEST(KeyboardColourModes, SetUpsGiveTheStartValues) {
  Keyboard rainbow(1);
  EXPECT_EQ(rainbow.engine.Reactive().Hue(0), 33);
  EXPECT_EQ(rainbow.engine.Reactive().Hue(5), 6);
  Keyboard levels(15);
  EXPECT_EQ(levels.engine.Reactive().Fade(105), 72);  // column 0, entry 6 reads ColumnLevels[6]
  EXPECT_EQ(levels.engine.Reactive().Fade(21), 32);
  EXPECT_EQ(levels.engine.Reactive().Hue(21), 7);
  Keyboard wave(22);
  EXPECT_EQ(wave.engine.TwinklePhase(105), 140);
  EXPECT_EQ(wave.engine.TwinklePhase(21), 79);  // column 1: 184 - 3 x 35
  Keyboard sweep(24);
  EXPECT_EQ(sweep.engine.Reactive().Hue(7), 0);
  // Entering the same mode again changes nothing but the phase.
  rainbow.engine.Reactive().FadeLevels[3] = 99;
  rainbow.engine.State().phase = 9;
  EXPECT_FALSE(rainbow.engine.EnterLightMode(1, 1));
  EXPECT_EQ(rainbow.engine.Reactive().Fade(3), 99);
  EXPECT_EQ(rainbow.engine.State().phase, 0);
  EXPECT_TRUE(rainbow.engine.EnterLightMode(20, 20));
}

TEST(KeyboardColourModes, OneStepFrames) {
  struct Case {
    const char* name;
    BYTE mode;
    ParamsSpec params;
    std::vector<std::pair<int, uint32_t>> leds;
  };
  const Case cases[] = {
      {"column wave", 1, {.multiColor = 1}, {{120, Packed(ColorWheel[2], 255)}, {21, Packed(ColorWheel[9], 255)}}},
      {"column wave, one colour", 1, {}, {{124, Packed(kColor, ScaleByte(255, BreathRamp[2]))}, {105, Packed(kColor, ScaleByte(255, BreathRamp[9]))}}},
      {"column cycle, one colour", 2, {}, {{0, Packed(kColor, ScaleByte(255, PulseCurve[15]))}}},
      {"key wave: 107 hue steps", 3, {.multiColor = 1}, {{15, Packed(ColorWheel[1], 255)}, {77, Packed(ColorWheel[147], 255)}}},
      {"keyboard breathing ignores direction", 5, {.direction = 0, .multiColor = 1},
       {{0, Packed(ColorWheel[14], ScaleByte(BreathCurve[1], 255))}}},
      {"keyboard static rings", 6, {.multiColor = 1},
       {{51, Packed(ColorWheel[138], 255)}, {41, Packed(ColorWheel[6], 255)}, {16, 0}}},
      {"keyboard static one colour", 6, {}, {{16, Packed(kColor, 255)}, {169, Packed(kColor, 255)}}},
      {"per-key cycle", 11, {}, {{0, Packed(ColorWheel[34], 255)}}},
      {"row wave", 12, {}, {{0, Packed(ColorWheel[2], 255)}, {21, Packed(ColorWheel[26], 255)}}},
      {"preset colour 0", 17, {.subMode = 0}, {{0, Packed(ColorWheel[174], 255)}}},
      {"preset colour 1", 17, {.subMode = 1}, {{0, Packed(ColorWheel[25], 255)}}},
      {"preset colour 3", 17, {.subMode = 3}, {{0, Packed(ColorWheel[95], 255)}}},
      {"preset colour 9", 17, {.subMode = 9}, {{0, Packed(ColorWheel[174], 255)}}},
      {"group wave", 18, {}, {{51, Packed(ColorWheel[8], 255)}, {30, Packed(ColorWheel[15], 255)}}},
      {"external colour", 30, {.brightness = 1}, {{0, Packed({0, 0, 0}, 80)}}},
  };
  for (const Case& c : cases) {
    Keyboard k(c.mode, c.params);
    k.engine.Pass(16);
    for (const auto& [led, value] : c.leds)
      EXPECT_EQ(k.engine.GetLedColor(led), value) << c.name << " LED " << led << std::hex << " got "
                                                  << k.engine.GetLedColor(led);
  }
}

TEST(KeyboardColourModes, SweepDarkensAfter51StepsAndItsHueStopsAt255) {
  Keyboard plain(24);
  plain.engine.StepSweep();  // row 1 of the path: LED 0 among others
  EXPECT_EQ(LedFrame::Alpha(plain.engine.GetLedColor(0)), ScaleByte(255, 250));
  for (int step = 1; step < 51; ++step) plain.engine.StepSweep();
  EXPECT_EQ(LedFrame::Alpha(plain.engine.GetLedColor(0)), 0);

  // LED 16 lies on no path row, so nothing lights it again meanwhile.
  Keyboard colour(24, {.multiColor = 1});
  colour.engine.Reactive().LedHues[16] = 0;
  for (int step = 0; step < 84; ++step) colour.engine.StepSweep();
  EXPECT_EQ(colour.engine.Reactive().Hue(16), 252);
  colour.engine.StepSweep();
  EXPECT_EQ(colour.engine.GetLedColor(16), Packed(ColorWheel[255], 255));
  colour.engine.StepSweep();
  EXPECT_EQ(colour.engine.Reactive().Hue(16), 255);
}

TEST(KeyboardColourModes, KeyTrailGoingDownWrapsToItsEnd) {
  Keyboard k(21, {.direction = 0});
  k.engine.StepKeyTrail();
  EXPECT_EQ(k.engine.State().phase, 170);
  EXPECT_EQ(k.engine.Reactive().Fade(0), 0);
  k.engine.StepKeyTrail();  // position 170 lights LED 0, then the fade of mode 21
  EXPECT_EQ(k.engine.Reactive().Fade(0), 214);
  EXPECT_EQ(k.engine.State().phase, 169);
  k.engine.State().phase = 250;  // left by another mode: the walk resumes at its end
  k.engine.StepKeyTrail();
  EXPECT_EQ(k.engine.State().phase, 169);
}

TEST(KeyboardColourModes, SparkleAndTwinkleStayInsideTheirTables) {
  Keyboard sparkle(10, {.multiColor = 1});
  sparkle.engine.Random().Seed(3);
  for (int step = 0; step < 50; ++step) sparkle.engine.StepSparkle();
  int lit = 0;
  for (int led = 0; led < kKeyboardLedCount; ++led) {
    EXPECT_LE(sparkle.engine.Reactive().Fade(led), 215) << led;
    EXPECT_LT(sparkle.engine.Reactive().Hue(led), 192) << led;
    lit += sparkle.engine.Reactive().Fade(led) > 0;
  }
  EXPECT_GT(lit, 20);

  Keyboard twinkle(15);
  for (int step = 0; step < 300; ++step) twinkle.engine.StepTwinkle();
  for (uint8_t led : KeyOrder)
    if (led != kNoLed) {
      EXPECT_LT(twinkle.engine.Reactive().Fade(led), kPulseCurveLength) << int(led);
    }
}

TEST(KeyboardCustomColours, StepSetsAlphasAndKeepsPaintedColours) {
  Keyboard k(20, {.brightness = 2});
  LoadCustomLightColors(k.engine.Frame(), {{1, 2, 3, 255}, {4, 5, 6, 0}});
  k.engine.Pass(16);
  EXPECT_EQ(k.engine.GetLedColor(0), LedFrame::Pack(1, 2, 3, 135));
  EXPECT_EQ(k.engine.GetLedColor(1), LedFrame::Pack(4, 5, 6, 135));
  EXPECT_EQ(k.engine.GetLedColor(2), LedFrame::Pack(0, 0, 0, 135));
  EXPECT_TRUE(PaintCustomLightKey(k.engine.Frame(), 2, 7, 8, 9));
  EXPECT_FALSE(PaintCustomLightKey(k.engine.Frame(), 170, 7, 8, 9));
  EXPECT_EQ(k.engine.GetLedColor(2), LedFrame::Pack(7, 8, 9, 135));
  FillCustomLightColor(k.engine.Frame(), false, 1, 1, 1);
  EXPECT_EQ(k.engine.GetLedColor(2), LedFrame::Pack(0, 0, 0, 135));
  EXPECT_EQ(CustomLightColorsOf(k.engine.Frame()).size(), 170u);
}

TEST(KeyboardCustomColours, PaintingWhileTheLightThreadStepsIsNeverReverted) {
  Keyboard k(20, {.brightness = 4});
  std::atomic<bool> done{false};
  std::thread light([&] {
    while (!done.load()) k.engine.StepCustomColors();
  });
  for (int round = 0; round < 200; ++round)
    for (int led = 0; led < kKeyboardLedCount; ++led)
      PaintCustomLightKey(k.engine.Frame(), led, static_cast<uint8_t>(round), static_cast<uint8_t>(led), 1);
  done = true;
  light.join();
  for (int led = 0; led < kKeyboardLedCount; ++led)
    EXPECT_EQ(k.engine.GetLedColor(led) & LedFrame::kColorMask, LedFrame::Pack(199, static_cast<uint8_t>(led), 1, 0))
        << led;
}

}  // namespace
