// Brightness and speed levels as every settings block carries them: 0..4. A level from a device or a file
// outside that range would index past the light tables: it is logged and taken as level 0.
#pragma once
#include <windows.h>

#include <string>

#include "DebugLog.h"

inline constexpr BYTE kMaxLightLevel = 4;

inline BYTE CheckedLightLevel(const wchar_t* block, const wchar_t* what, int level) {
  if (level >= 0 && level <= kMaxLightLevel) return static_cast<BYTE>(level);
  DebugLog(std::wstring(block) + L": " + what + L" " + std::to_wstring(level) +
           L" is outside its table; the first entry is used");
  return 0;
}
