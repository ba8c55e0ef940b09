#include "LightModeValues.h"

#include <string>

#include "DebugLog.h"

int FindLightModeIndex(const std::vector<int>& values, int number) {
  for (size_t i = 0; i < values.size() && i <= 0xFF; ++i)
    if (values[i] == number) return static_cast<int>(i);
  return -1;
}

BYTE DeviceLightModeIndex(const wchar_t* source, const std::vector<int>& values, int number) {
  const int index = FindLightModeIndex(values, number);
  if (index >= 0) return static_cast<BYTE>(index);
  DebugLog(std::wstring(source) + L": the device's light mode " + std::to_wstring(number) +
           L" is not one of the page's modes; the first mode is shown");
  return 0;
}

bool TakeListedLightMode(const wchar_t* source, BYTE& mode, size_t listedModes) {
  if (listedModes == 0 || mode < listedModes) return false;
  DebugLog(std::wstring(source) + L": the profile's light mode " + std::to_wstring(mode) + L" is not one of the " +
           std::to_wstring(listedModes) + L" modes of the page; the first mode is taken");
  mode = 0;
  return true;
}
