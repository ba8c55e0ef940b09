#include "KeyboardLightLayout.h"
#include "LightModeRoutes.h"
#include "LightTables.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(LightTables, ColorWheelAnchorsAndRepeat) {
  struct Case {
    int index;
    LightRgb rgb;
  };
  const Case cases[] = {{0, {255, 1, 0}},   {31, {255, 255, 0}}, {32, {248, 255, 0}}, {63, {0, 255, 0}},
                        {127, {0, 0, 255}}, {160, {255, 0, 248}}, {191, {255, 0, 0}}, {192, {255, 1, 0}},
                        {255, {0, 255, 0}}};
  for (const Case& c : cases) EXPECT_EQ(ColorWheel[c.index], c.rgb) << c.index;
}

TEST(LightTables, BreathCurveIsSymmetricAndRampIsItsMiddle) {
  EXPECT_EQ(BreathCurve[0], 0);
  EXPECT_EQ(BreathCurve[63], 255);
  EXPECT_EQ(BreathCurve[64], 255);
  EXPECT_EQ(BreathCurve[127], 0);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(BreathCurve[k], BreathCurve[127 - k]) << k;
  EXPECT_EQ(BreathRamp[0], 22);
  EXPECT_EQ(BreathRamp[47], 255);
  EXPECT_EQ(BreathRamp[95], 22);
}

TEST(LightTables, SpeedTableRows) {
  struct Case {
    LightSpeedTable table;
    int row;
    std::array<int, 6> ticks;  // speed index 0..5
  };
  const Case cases[] = {
      {LightSpeedTable::Keyboard, 0, {8, 5, 3, 1, 0, 0}},   {LightSpeedTable::Keyboard, 2, {12, 8, 5, 0, 0, 0}},
      {LightSpeedTable::Keyboard, 17, {3, 3, 3, 3, 0, 0}},  {LightSpeedTable::Keyboard, 19, {3, 3, 3, 3, 0, 0}},
      {LightSpeedTable::Keyboard, 30, {8, 5, 3, 1, 0, 0}},  {LightSpeedTable::Keyboard, 31, {0, 0, 0, 0, 0, 0}},
      {LightSpeedTable::Mouse, 5, {16, 12, 8, 4, 2, 0}},    {LightSpeedTable::Mouse, 14, {8, 6, 4, 2, 1, 0}},
      {LightSpeedTable::PadHeadset, 0, {8, 6, 4, 2, 1, 0}}, {LightSpeedTable::PerKey, 2, {8, 6, 4, 2, 1, 0}},
  };
  for (const Case& c : cases)
    for (int s = 0; s < 6; ++s) EXPECT_EQ(LightSpeedTicks(c.table, c.row, s), c.ticks[s]) << c.row << "/" << s;
  EXPECT_EQ(BlinkPeriodMs(LightSpeedTable::PadHeadset, 0), 1600u);
  EXPECT_EQ(BlinkPeriodMs(LightSpeedTable::PadHeadset, 4), 200u);
  EXPECT_EQ(BrightnessAlpha(9), 255);  // out of the table: its last level
}

TEST(LightTables, ModeRoutesPickRowsAndEffectList) {
  struct Case {
    LightDeviceKind kind;
    int mode;
    bool routed;
    LightStep step;
    int ticksAtSpeed0;
  };
  const Case cases[] = {
      {LightDeviceKind::Keyboard, 26, true, LightStep::BreathingPalette, 8},  // row 5
      {LightDeviceKind::Keyboard, 27, true, LightStep::BlinkPalette, 8},      // row 23
      {LightDeviceKind::Keyboard, 29, true, LightStep::Music, 2},             // speed ignored
      {LightDeviceKind::Keyboard, 2, true, LightStep::ColumnCycle, 12},
      {LightDeviceKind::Keyboard, 0, false, LightStep::Off, 0},
      {LightDeviceKind::Keyboard, 19, false, LightStep::Off, 0},
      {LightDeviceKind::Keyboard, 31, false, LightStep::Off, 0},
      {LightDeviceKind::Mouse, 5, true, LightStep::Device2, 16},
      {LightDeviceKind::Mouse, 7, true, LightStep::BreathingPalette, 8},
      {LightDeviceKind::Mouse, 9, false, LightStep::Off, 0},
      {LightDeviceKind::Mouse, 10, true, LightStep::Off, 8},
      {LightDeviceKind::MousePad, 5, false, LightStep::Off, 0},
      {LightDeviceKind::MousePad, 7, true, LightStep::Device2, 8},
      {LightDeviceKind::Headset, 6, true, LightStep::Device3, 8},
      {LightDeviceKind::Headset, 9, false, LightStep::Off, 0},
  };
  for (const Case& c : cases) {
    const LightModeRoute* route = FindLightModeRoute(c.kind, static_cast<uint8_t>(c.mode));
    ASSERT_EQ(route != nullptr, c.routed) << c.mode;
    if (!route) continue;
    EXPECT_EQ(route->step, c.step) << c.mode;
    EXPECT_EQ(LightRouteTicks(c.kind, *route, 0), c.ticksAtSpeed0) << c.mode;
  }
  // Speed 4 of the keyboard runs every row's step on every pass; row 2 already at speed 3.
  EXPECT_EQ(LightRouteTicks(LightDeviceKind::Keyboard, *FindLightModeRoute(LightDeviceKind::Keyboard, 2), 3), 0);
  EXPECT_EQ(LightRouteTicks(LightDeviceKind::Keyboard, *FindLightModeRoute(LightDeviceKind::Keyboard, 29), 4), 2);
}

TEST(KeyboardLightLayout, EveryMatrixLedOnceAndInsideTheFrame) {
  std::set<int> seen;
  for (const auto& column : KeyMatrix)
    for (uint8_t led : column) {
      if (led == kNoLed) continue;
      EXPECT_LT(led, kKeyboardLedCount);
      EXPECT_TRUE(seen.insert(led).second) << "LED " << int(led) << " twice";
    }
  for (const auto& row : SweepPath)
    for (uint8_t led : row) EXPECT_LE(led, kNoLed);
  for (const auto& row : SnakeFill)
    for (uint8_t led : row) EXPECT_TRUE(led < kKeyboardLedCount || led == kNoEntry);
  for (uint8_t p : SparklePicks) EXPECT_LT(p, kKeyOrderLength);
}

TEST(KeyboardLightLayout, FindLedByKeyCodeAndTrailEnd) {
  struct Case {
    int value;
    int led;
  };
  const Case cases[] = {{51, 51}, {0, 0}, {77, 77}, {170, 170}, {16, 170}, {120, 170}, {-1, 170}, {300, 170}};
  for (const Case& c : cases) EXPECT_EQ(FindLedByKeyCode(c.value), c.led) << c.value;
  for (int position = 126; position <= 170; ++position) EXPECT_EQ(TrailOrder[position], 0) << position;
  EXPECT_EQ(TrailOrder[66], kNoLed);
  int column = -1, row = -1;
  ASSERT_TRUE(FindKeyMatrixPlace(51, column, row));
  EXPECT_EQ(column, 10);
  EXPECT_EQ(row, 2);
  EXPECT_FALSE(FindKeyMatrixPlace(150, column, row));
}

}  // namespace
