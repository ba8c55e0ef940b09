// The colour and brightness tables of every light step, and the speed tables of the light threads.
// One copy each (inline constexpr), shared by the program, its tests and the simulator.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "LightLevel.h"

struct LightRgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  constexpr bool operator==(const LightRgb&) const = default;
};

namespace light_tables_detail {

inline constexpr std::array<uint8_t, 32> kRising = {1,   3,   5,   7,   10,  14,  18,  22,  26,  32,  38,
                                                    44,  50,  57,  65,  73,  81,  89,  99,  109, 119, 129,
                                                    140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
inline constexpr std::array<uint8_t, 32> kFalling = {248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124,
                                                     114, 104, 94,  85,  77,  69,  61,  53,  47,  41,  35,
                                                     29,  24,  20,  16,  12,  8,   6,   4,   2,   0};

constexpr std::array<LightRgb, 256> MakeColorWheel() {
  std::array<LightRgb, 256> wheel{};
  for (int k = 0; k < 32; ++k) {
    const uint8_t up = kRising[k], down = kFalling[k];
    wheel[k] = {255, up, 0};
    wheel[32 + k] = {down, 255, 0};
    wheel[64 + k] = {0, 255, up};
    wheel[96 + k] = {0, down, 255};
    wheel[128 + k] = {up, 0, 255};
    wheel[160 + k] = {255, 0, down};
  }
  // A hue index is a byte: the entries past the wheel repeat its start, so any byte can be looked up.
  for (int k = 192; k < 256; ++k) wheel[k] = wheel[k - 192];
  return wheel;
}

inline constexpr std::array<uint8_t, 64> kBreathRise = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,   9,   10,  12,  14,  16,  18,  20,  22,  24,  27,  30,  33,  36,
    39, 42, 45, 49, 53, 57, 61, 65, 69,  73,  77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129,
    134, 140, 146, 152, 158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

constexpr std::array<uint8_t, 128> MakeBreathCurve() {
  std::array<uint8_t, 128> curve{};
  for (int k = 0; k < 64; ++k) curve[k] = curve[127 - k] = kBreathRise[k];
  return curve;
}

// Rows of 15 entries, of which only the first five (speed index 0..4) are ever non-zero.
using SpeedRow = std::array<uint8_t, 15>;
constexpr SpeedRow Row(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e) { return {a, b, c, d, e}; }

template <size_t N>
constexpr std::array<SpeedRow, N> Rows(SpeedRow every) {
  std::array<SpeedRow, N> rows{};
  for (auto& row : rows) row = every;
  return rows;
}

constexpr std::array<SpeedRow, 31> MakeKeyboardSpeeds() {
  auto rows = Rows<31>(Row(8, 5, 3, 1, 0));
  rows[2] = Row(12, 8, 5, 0, 0);
  rows[17] = rows[19] = Row(3, 3, 3, 3, 0);
  return rows;
}

constexpr std::array<SpeedRow, 15> MakeMouseSpeeds() {
  auto rows = Rows<15>(Row(8, 6, 4, 2, 1));
  rows[5] = Row(16, 12, 8, 4, 2);
  return rows;
}

}  // namespace light_tables_detail

// 192 hues (red, yellow, green, cyan, blue, magenta and back), then entries 0..63 once more.
inline constexpr std::array<LightRgb, 256> ColorWheel = light_tables_detail::MakeColorWheel();
inline constexpr size_t kColorWheelHues = 192;

// Brightness over a breath: rises from 0 to 255 and falls back, symmetric.
inline constexpr std::array<uint8_t, 128> BreathCurve = light_tables_detail::MakeBreathCurve();

// The middle of the breath (entries 16..111): 22 up to 255 twice and back to 22.
inline constexpr std::array<uint8_t, 96> BreathRamp = [] {
  std::array<uint8_t, 96> ramp{};
  for (int k = 0; k < 96; ++k) ramp[k] = BreathCurve[16 + k];
  return ramp;
}();

inline constexpr std::array<LightRgb, 4> PaletteCycle4 = {
    LightRgb{0, 255, 180}, LightRgb{0, 255, 0}, LightRgb{255, 255, 255}, LightRgb{255, 0, 0}};

// The LED alpha of brightness level 0..4.
inline constexpr std::array<uint8_t, kMaxLightLevel + 1> BrightnessLevels = {0, 80, 135, 195, 255};
constexpr uint8_t BrightnessAlpha(uint8_t level) { return BrightnessLevels[ClampLightLevel(level)]; }

// (value x alpha) >> 8: how every step scales an alpha or a colour component by another.
constexpr uint8_t ScaleByte(unsigned value, unsigned by) { return static_cast<uint8_t>((value * by) >> 8); }

// The tables of ticks between two light steps, by row (light mode) and speed index; 0 = every tick.
enum class LightSpeedTable { Keyboard, Mouse, PadHeadset, PerKey };

struct LightSpeedTables {
  static constexpr std::array<light_tables_detail::SpeedRow, 31> Keyboard =
      light_tables_detail::MakeKeyboardSpeeds();
  static constexpr std::array<light_tables_detail::SpeedRow, 15> Mouse = light_tables_detail::MakeMouseSpeeds();
  static constexpr std::array<light_tables_detail::SpeedRow, 15> PadHeadset =
      light_tables_detail::Rows<15>(light_tables_detail::Row(8, 6, 4, 2, 1));
  static constexpr std::array<light_tables_detail::SpeedRow, 15> PerKey = PadHeadset;
};

// Entry [row][speed] of a table; a row the table does not have and a speed past the row read as 0.
constexpr uint8_t LightSpeedTicks(LightSpeedTable table, size_t row, size_t speed) {
  auto pick = [&](const auto& rows) -> uint8_t {
    return row < rows.size() && speed < rows[row].size() ? rows[row][speed] : 0;
  };
  switch (table) {
    case LightSpeedTable::Keyboard: return pick(LightSpeedTables::Keyboard);
    case LightSpeedTable::Mouse: return pick(LightSpeedTables::Mouse);
    case LightSpeedTable::PadHeadset: return pick(LightSpeedTables::PadHeadset);
    case LightSpeedTable::PerKey: return pick(LightSpeedTables::PerKey);
  }
  return 0;
}

// Milliseconds between two toggles of a blink at speed index 0..4 (1600, 1200, 800, 400, 200).
constexpr uint32_t BlinkPeriodMs(LightSpeedTable table, uint8_t speed) {
  return 200u * LightSpeedTicks(table, 0, speed);
}
