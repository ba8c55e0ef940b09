// Brightness levels and speed indices: 0..4, the entries of the brightness table and of a row of the
// speed tables. A level that comes in from a device, a profile file or an import is clamped to that range
// where it comes in, the same way everywhere: a 9 reads as 4.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "DebugLog.h"

inline constexpr uint8_t kMaxLightLevel = 4;

constexpr uint8_t ClampLightLevel(int level) {
  return level < 0 ? 0 : level > kMaxLightLevel ? kMaxLightLevel : static_cast<uint8_t>(level);
}

// A light record (the LightParams of a profile, a per-key entry) with its brightness and speed clamped.
template <class LightRecord>
constexpr LightRecord WithClampedLevels(LightRecord light) {
  light.Brightness = ClampLightLevel(light.Brightness);
  light.Speed = ClampLightLevel(light.Speed);
  return light;
}

// The same for a level read from a device block or a file, with a log line naming its source when the
// level had to be clamped.
inline uint8_t LightLevelFrom(const wchar_t* source, const wchar_t* what, int level) {
  const uint8_t clamped = ClampLightLevel(level);
  if (clamped != level)
    DebugLog(std::wstring(source) + L": " + what + L" " + std::to_wstring(level) + L" is outside 0.." +
             std::to_wstring(kMaxLightLevel) + L"; " + std::to_wstring(clamped) + L" is used");
  return clamped;
}
