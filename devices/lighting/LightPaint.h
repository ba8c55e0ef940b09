// Small helpers every light step uses to write the frame.
#pragma once
#include <cstdint>

#include "LedFrame.h"
#include "LightTables.h"

inline uint32_t PackLight(const LightRgb& color, uint8_t alpha) {
  return LedFrame::Pack(color.red, color.green, color.blue, alpha);
}
inline LightRgb EntryRgb(uint32_t packed) {
  return {LedFrame::Red(packed), LedFrame::Green(packed), LedFrame::Blue(packed)};
}
inline void FillFrame(LedFrame& frame, uint32_t packed) {
  for (size_t i = 0; i < frame.Size(); ++i) frame.Set(i, packed);
}
// Wraps a hue index that went past the wheel's 192 entries.
inline int WrapHue(int hue) { return hue >= 192 ? hue - 192 : hue; }
