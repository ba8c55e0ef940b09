#include "KeyboardCustomColors.h"

#include <algorithm>

#include "LightTables.h"

namespace {

constexpr uint8_t kNoPosition = 255;
constexpr uint8_t kLastPosition = 169;  // 3 x 169 + 2 is the last byte inside 510

}  // namespace

int ColorBankLength(int keyCount) { return std::clamp(keyCount, 0, 170) * 3; }

ColorBankImage BuildColorBankImage(const LedFrame& frame, const LedPositionMap& positions, ColorBankForm form) {
  ColorBankImage image{};
  const size_t leds = std::min(frame.Size(), positions.size());
  for (size_t i = 0; i < leds; ++i) {
    const uint8_t p = positions[i];
    if (p == kNoPosition || p > kLastPosition) continue;
    const uint32_t entry = frame.Get(i);
    const unsigned alpha = form == ColorBankForm::ScaledByAlpha ? LedFrame::Alpha(entry) : 256;
    auto scaled = [&](uint8_t component) { return static_cast<uint8_t>((component * alpha) >> 8); };
    image[3 * p] = scaled(LedFrame::Red(entry));
    image[3 * p + 1] = scaled(LedFrame::Green(entry));
    image[3 * p + 2] = scaled(LedFrame::Blue(entry));
  }
  return image;
}

void ApplyColorBankImage(LedFrame& frame, const LedPositionMap& positions, const ColorBankImage& image) {
  const size_t leds = std::min(frame.Size(), positions.size());
  for (size_t i = 0; i < leds; ++i) {
    const uint8_t p = positions[i];
    if (p == kNoPosition || p > kLastPosition) continue;
    frame.SetColorKeepAlpha(i, image[3 * p], image[3 * p + 1], image[3 * p + 2]);
  }
}

void LoadCustomLightColors(LedFrame& frame, const std::vector<KeyColor>& colors) {
  for (size_t i = 0; i < frame.Size(); ++i) {
    const KeyColor c = i < colors.size() ? colors[i] : KeyColor{0, 0, 0, 0};
    frame.Set(i, LedFrame::Pack(c.Red, c.Green, c.Blue, c.Alpha));
  }
}

std::vector<KeyColor> CustomLightColorsOf(const LedFrame& frame) {
  std::vector<KeyColor> colors(frame.Size());
  for (size_t i = 0; i < frame.Size(); ++i) {
    const uint32_t e = frame.Get(i);
    colors[i] = {LedFrame::Red(e), LedFrame::Green(e), LedFrame::Blue(e), LedFrame::Alpha(e)};
  }
  return colors;
}

bool PaintCustomLightKey(LedFrame& frame, int led, uint8_t red, uint8_t green, uint8_t blue) {
  if (led < 0 || static_cast<size_t>(led) >= frame.Size()) return false;
  frame.SetColorKeepAlpha(static_cast<size_t>(led), red, green, blue);
  return true;
}

void FillCustomLightColor(LedFrame& frame, bool on, uint8_t red, uint8_t green, uint8_t blue) {
  for (size_t i = 0; i < frame.Size(); ++i) {
    if (on) frame.SetColorKeepAlpha(i, red, green, blue);
    else frame.SetColorKeepAlpha(i, 0, 0, 0);
  }
}
