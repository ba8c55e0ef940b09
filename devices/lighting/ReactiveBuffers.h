// The reactive-light buffers of a page: a fade level and a hue per LED, and the 23-entry column buffer
// whose first entries the mouse, pad and headset use as one marker flag per LED. The light thread, the
// listener threads and the UI thread all write them; each cell is one byte read and written whole.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "RelaxedAtomic.h"

class ReactiveBuffers {
 public:
  static constexpr size_t kLeds = 170;
  static constexpr size_t kColumns = 23;

  std::array<RelaxedAtomic<uint8_t>, kLeds> FadeLevels{};
  std::array<RelaxedAtomic<uint8_t>, kLeds> LedHues{};
  std::array<RelaxedAtomic<uint8_t>, kColumns> ColumnBuffer{};

  uint8_t Fade(size_t led) const { return led < kLeds ? FadeLevels[led].Load() : 0; }
  uint8_t Hue(size_t led) const { return led < kLeds ? LedHues[led].Load() : 0; }

  // Lights (level 255) each of the first count LEDs (at most 23) whose column-buffer flag is set.
  void MarkPressedLeds(size_t count);
  // Lowers the LED's level by one step of the fade rule of the light mode (0, 29 or any other).
  void FadeReactiveLeds(size_t led, uint8_t mode);
  // Every entry one place up (direction non-zero; the last becomes the first) or down.
  void RotateColumnBuffer(bool up) { RotateColumnPrefix(kColumns, up); }
  void RotateColumnPrefix(size_t length, bool up);
  // Levels and column flags to 0; hues stay.
  void ClearReactiveBuffers();

  // The next level of the fade rule of a light mode.
  static uint8_t NextFadeLevel(uint8_t level, uint8_t mode);
};
