#include "LightModeRoutes.h"

#include <array>

namespace {

using S = LightStep;
constexpr LightModeRoute kNone{S::Off, -2};  // marks a mode without a route
constexpr bool IsRoute(const LightModeRoute& r) { return r.row != -2; }

constexpr std::array<LightModeRoute, 31> kKeyboard = {{
    kNone,                        // 0: effect list
    {S::ColumnWave, 1},           // 1
    {S::ColumnCycle, 2},          // 2
    {S::KeyWave, 3},              // 3
    {S::Spectrum, 4},             // 4
    {S::Breathing, 5},            // 5: the keyboard's own form
    {S::Static, 6},               // 6: the keyboard's own form
    {S::KeyFade, 7},              // 7
    {S::Ripple, 8},               // 8
    {S::RippleSpread, 9},         // 9
    {S::Sparkle, 10},             // 10
    {S::PerKeyCycle, 11},         // 11
    {S::RowWave, 12},             // 12
    {S::CenterRipple, 13},        // 13
    {S::SnakeTrace, 14},          // 14
    {S::Twinkle, 15},             // 15
    {S::EdgeRipple, 16},          // 16
    {S::PresetColor, 17},         // 17
    {S::GroupWave, 18},           // 18
    kNone,                        // 19: effect list
    {S::CustomColors, 20},        // 20
    {S::KeyTrail, 21},            // 21
    {S::TwinkleSlow, 22},         // 22
    {S::Blink, 23},               // 23
    {S::Sweep, 24},               // 24
    {S::KeyFade, 25},             // 25
    {S::BreathingPalette, 5},     // 26: paced as breathing
    {S::BlinkPalette, 23},        // 27: paced as blink
    {S::Off, 28},                 // 28
    {S::Music, kEverySecondTick}, // 29: ignores the speed
    {S::ExternalColor, 30},       // 30
}};

constexpr std::array<LightModeRoute, 11> kMouse = {{
    {S::Device1, 0},
    {S::Spectrum, 1},
    {S::Breathing, 2},
    {S::Static, 3},
    {S::Blink, 4},
    {S::Device2, 5},
    {S::Device3, 6},
    {S::BreathingPalette, 2},
    {S::BlinkPalette, 4},
    kNone,  // 9: effect list
    {S::Off, 10},
}};

constexpr std::array<LightModeRoute, 9> kPadHeadset = {{
    {S::Device1, 0},
    {S::Spectrum, 1},
    {S::Breathing, 2},
    {S::Static, 3},
    {S::Blink, 4},
    kNone,  // 5: effect list
    {S::Device3, 6},
    {S::Device2, 7},
    {S::Off, 8},
}};

template <size_t N>
const LightModeRoute* Find(const std::array<LightModeRoute, N>& routes, uint8_t mode) {
  return mode < N && IsRoute(routes[mode]) ? &routes[mode] : nullptr;
}

}  // namespace

bool LightDeviceKindFromType(int deviceType, LightDeviceKind& kind) {
  switch (deviceType) {
    case 1: kind = LightDeviceKind::Keyboard; return true;
    case 2: kind = LightDeviceKind::Mouse; return true;
    case 3: kind = LightDeviceKind::MousePad; return true;
    case 7: kind = LightDeviceKind::Headset; return true;
    default: return false;
  }
}

int LightLedCount(LightDeviceKind kind) {
  switch (kind) {
    case LightDeviceKind::Keyboard: return 170;
    case LightDeviceKind::Mouse:
    case LightDeviceKind::MousePad: return 15;
    case LightDeviceKind::Headset: return 13;
  }
  return 0;
}

const LightModeRoute* FindLightModeRoute(LightDeviceKind kind, uint8_t mode) {
  switch (kind) {
    case LightDeviceKind::Keyboard: return Find(kKeyboard, mode);
    case LightDeviceKind::Mouse: return Find(kMouse, mode);
    case LightDeviceKind::MousePad:
    case LightDeviceKind::Headset: return Find(kPadHeadset, mode);
  }
  return nullptr;
}

LightSpeedTable LightThreadSpeedTable(LightDeviceKind kind) {
  switch (kind) {
    case LightDeviceKind::Keyboard: return LightSpeedTable::Keyboard;
    case LightDeviceKind::Mouse: return LightSpeedTable::Mouse;
    default: return LightSpeedTable::PadHeadset;
  }
}

uint8_t LightRouteTicks(LightDeviceKind kind, const LightModeRoute& route, uint8_t speed) {
  if (route.row == kEverySecondTick) return 2;
  return LightSpeedTicks(LightThreadSpeedTable(kind), static_cast<size_t>(route.row), ClampLightLevel(speed));
}
