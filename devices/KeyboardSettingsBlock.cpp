#include "KeyboardSettingsBlock.h"

#include <string>

#include "DebugLog.h"
#include "LightLevel.h"
#include "LightModeValues.h"

namespace {

constexpr const wchar_t* kBlockName = L"keyboard settings block";

}  // namespace

void KeyboardSettingsBlock::PutSystemStages(const KeyboardSystemStages& stages) {
  bytes[kWFlag] = static_cast<BYTE>(stages.WFlag);
  bytes[kKey6Flag] = static_cast<BYTE>(stages.Key6Flag);
  bytes[kWinFlag] = static_cast<BYTE>(stages.WinFlag);
  bytes[kPollingRate] = static_cast<BYTE>(stages.PollingRate);
}

void KeyboardSettingsBlock::PutLight(const LightParams& light, const std::vector<int>& deviceValues) {
  BYTE value = light.LightMode;
  if (light.LightMode < deviceValues.size()) {
    value = static_cast<BYTE>(deviceValues[light.LightMode]);
  } else {
    DebugLog(std::wstring(kBlockName) + L": light mode " + std::to_wstring(light.LightMode) +
             L" has no device value; it is sent as it is");
  }
  if (value == kMusicMode || value == kExternalColorMode) value = kHostDrivenMode;
  bytes[kLightMode] = value;
  bytes[kBrightness] = LightLevelFrom(kBlockName, L"brightness", light.Brightness);
  bytes[kSpeed] = static_cast<BYTE>(kMaxLightLevel - LightLevelFrom(kBlockName, L"speed", light.Speed));
  bytes[kDirection] = light.Direction;
  bytes[kColorful] = light.MultiColor;
  bytes[kRed] = light.Red;
  bytes[kGreen] = light.Green;
  bytes[kBlue] = light.Blue;
  bytes[kZero] = 0;
  bytes[kSubMode] = light.SubMode;
  bytes[kCustomGroup] = light.CustomGroup;
}

KeyboardSettingsBlock KeyboardSettingsBlock::FromDevice(const BYTE* raw, BYTE profile,
                                                        const std::vector<int>& deviceValues) {
  KeyboardSettingsBlock block;
  for (size_t i = 0; i < kSize; ++i) block.bytes[i] = raw[i];
  block.bytes[kProfileByte] = profile;
  // A device that runs a mode the host drives says so with a number of its own, which the page reads
  // as "keep the mode you have" unless the list holds it.
  if (raw[kLightMode] != kHostDrivenMode || FindLightModeIndex(deviceValues, raw[kLightMode]) >= 0)
    block.bytes[kLightMode] = DeviceLightModeIndex(kBlockName, deviceValues, raw[kLightMode]);
  block.bytes[kZero] = 0;
  return block;
}

BYTE KeyboardSettingsBlock::BrightnessLevel() const {
  return LightLevelFrom(kBlockName, L"device brightness", bytes[kBrightness]);
}

BYTE KeyboardSettingsBlock::SpeedLevel() const {
  return kMaxLightLevel - LightLevelFrom(kBlockName, L"device speed", bytes[kSpeed]);
}

void KeyboardSettingsBlock::GetSystemStages(KeyboardSystemStages& stages) const {
  stages.Key6Flag = bytes[kKey6Flag];
  stages.WinFlag = bytes[kWinFlag];
  stages.WFlag = bytes[kWFlag];
}
