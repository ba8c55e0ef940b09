// Which light step each device kind runs in each light mode, and at which row of its speed table.
// A mode without a route plays the page's timed effect list on every pass.
#pragma once
#include <cstdint>

#include "LightTables.h"

enum class LightDeviceKind : uint8_t { Keyboard, Mouse, MousePad, Headset };

// The device type codes of the pages (1 keyboard, 2 mouse, 3 mouse pad, 7 headset); false for others.
bool LightDeviceKindFromType(int deviceType, LightDeviceKind& kind);
// The LED count of each kind's frame: 170, 15, 15, 13.
int LightLedCount(LightDeviceKind kind);

enum class LightStep : uint8_t {
  // The effect family every kind shares.
  Static, Breathing, BreathingPalette, Spectrum, Blink, BlinkPalette, Off,
  // The mouse's, the pad's and the headset's own steps.
  Device1, Device2, Device3,
  // The keyboard's modes.
  ColumnWave, ColumnCycle, KeyWave, KeyFade, Ripple, RippleSpread, Sparkle, PerKeyCycle, RowWave,
  CenterRipple, SnakeTrace, Twinkle, EdgeRipple, PresetColor, GroupWave, CustomColors, KeyTrail,
  TwinkleSlow, Sweep, Music, ExternalColor,
};

struct LightModeRoute {
  LightStep step;
  int8_t row;  // row of the kind's speed table; kEverySecondTick: due once two ticks are counted
};
inline constexpr int8_t kEverySecondTick = -1;

// The route of a mode, or nullptr when the mode plays the effect list.
const LightModeRoute* FindLightModeRoute(LightDeviceKind kind, uint8_t mode);
// The speed table of the kind's light thread.
LightSpeedTable LightThreadSpeedTable(LightDeviceKind kind);
// Ticks the route waits at the speed index (0..4).
uint8_t LightRouteTicks(LightDeviceKind kind, const LightModeRoute& route, uint8_t speed);
