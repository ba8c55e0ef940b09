#include "KeyboardSettingsBlock.h"

#include <string>

#include "DebugLog.h"
#include "KeyboardCustomColors.h"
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

// ---- The settings a profile fills ---------------------------------------------------------------------

const std::array<BlockMember, 14> KeyboardSettingsBlock::kMembers = {{
    BLOCK_LIGHT_MEMBERS(KeyboardSettingsBlock),
    {"light sub-mode", kSubMode, 1, FieldSubMode},
    {"W key switch", kWFlag, 1, FieldWFlag},
    {"six-key switch", kKey6Flag, 1, FieldKey6Flag},
    {"Windows key lock", kWinFlag, 1, FieldWinFlag},
    {"polling rate", kPollingRate, 1, FieldPollingRate},
    {"custom colour group", kCustomGroup, 1, FieldCustomGroup},
}};

void KeyboardSettingsBlock::TakeMember(const BlockMember& member, const std::vector<int>& deviceValues,
                                       ProfileValues& values) const {
  const BYTE b = bytes[member.offset];
  LightParams& light = values.light;
  switch (member.field) {
    case FieldLightMode:
      if (b != kHostDrivenMode || FindLightModeIndex(deviceValues, b) >= 0)
        light.LightMode = DeviceLightModeIndex(kBlockName, deviceValues, b);
      break;
    case FieldBrightness: light.Brightness = BrightnessLevel(); break;
    case FieldSpeed: light.Speed = SpeedLevel(); break;
    case FieldDirection: light.Direction = b; break;
    case FieldColorful: light.MultiColor = b; break;
    case FieldRed: light.Red = b; break;
    case FieldGreen: light.Green = b; break;
    case FieldBlue: light.Blue = b; break;
    case FieldSubMode: light.SubMode = b; break;
    case FieldWFlag: values.system.WFlag = b; break;
    case FieldKey6Flag: values.system.Key6Flag = b; break;
    case FieldWinFlag: values.system.WinFlag = b; break;
    case FieldPollingRate: values.system.PollingRate = b; break;
    case FieldCustomGroup:
      if (IsCustomLightGroupValid(b)) light.CustomGroup = b;
      break;
    default: break;
  }
}
