#include "ReactiveBuffers.h"

#include <algorithm>

void ReactiveBuffers::MarkPressedLeds(size_t count) {
  count = std::min(count, kColumns);
  for (size_t i = 0; i < count; ++i)
    if (ColumnBuffer[i] != 0) FadeLevels[i] = 255;
}

uint8_t ReactiveBuffers::NextFadeLevel(uint8_t level, uint8_t mode) {
  struct Band {
    uint8_t from;  // the rule applies at this level and above
    uint8_t drop;
  };
  // The last band of each rule starts at 1: from 1 to 16 every rule falls by 1.
  static constexpr Band kQuick[] = {{128, 40}, {64, 30}, {32, 15}, {17, 8}, {1, 1}};
  static constexpr Band kMusic[] = {{144, 45}, {128, 40}, {112, 35}, {96, 30}, {80, 25},
                                    {64, 20},  {32, 10},  {17, 5},   {1, 1}};
  static constexpr Band kOther[] = {{128, 40}, {64, 30}, {32, 10}, {17, 8}, {1, 1}};
  auto apply = [level](const auto& bands) -> uint8_t {
    for (const Band& band : bands)
      if (level >= band.from) return static_cast<uint8_t>(level - band.drop);
    return level;
  };
  if (mode == 0) return apply(kQuick);
  if (mode == 29) return apply(kMusic);
  return apply(kOther);
}

void ReactiveBuffers::FadeReactiveLeds(size_t led, uint8_t mode) {
  if (led >= kLeds) return;
  FadeLevels[led] = NextFadeLevel(FadeLevels[led], mode);
}

void ReactiveBuffers::RotateColumnPrefix(size_t length, bool up) {
  length = std::min(length, kColumns);
  if (length < 2) return;
  if (up) {
    uint8_t last = ColumnBuffer[length - 1];
    for (size_t i = length - 1; i > 0; --i) ColumnBuffer[i] = ColumnBuffer[i - 1].Load();
    ColumnBuffer[0] = last;
  } else {
    uint8_t first = ColumnBuffer[0];
    for (size_t i = 0; i + 1 < length; ++i) ColumnBuffer[i] = ColumnBuffer[i + 1].Load();
    ColumnBuffer[length - 1] = first;
  }
}

void ReactiveBuffers::ClearReactiveBuffers() {
  for (auto& level : FadeLevels) level = 0;
  for (auto& flag : ColumnBuffer) flag = 0;
}
