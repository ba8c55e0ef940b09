// Shared helpers of the light engine tests.
#pragma once
#include <cstdint>

#include "LedFrame.h"
#include "LightTables.h"
#include "ProfileRecords.h"

namespace lighttest {

struct ParamsSpec {
  BYTE mode = 0;
  BYTE brightness = 4;
  BYTE speed = 0;
  BYTE direction = 1;
  BYTE multiColor = 0;
  LightRgb color{10, 20, 30};
  BYTE subMode = 0;
};

inline LightParams Params(const ParamsSpec& s) {
  LightParams p{};
  p.LightMode = s.mode;
  p.Brightness = s.brightness;
  p.Speed = s.speed;
  p.Direction = s.direction;
  p.MultiColor = s.multiColor;
  p.Red = s.color.red;
  p.Green = s.color.green;
  p.Blue = s.color.blue;
  p.SubMode = s.subMode;
  return p;
}

inline uint32_t Packed(const LightRgb& c, uint8_t alpha) { return LedFrame::Pack(c.red, c.green, c.blue, alpha); }

// True when every entry of the frame holds the value.
inline bool AllEqual(const LedFrame& frame, uint32_t value) {
  for (size_t i = 0; i < frame.Size(); ++i)
    if (frame.Get(i) != value) return false;
  return frame.Size() > 0;
}

}  // namespace lighttest
