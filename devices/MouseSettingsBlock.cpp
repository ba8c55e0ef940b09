#include "MouseSettingsBlock.h"

#include <iterator>
#include <string>

#include "DebugLog.h"
#include "LightLevel.h"
#include "LightModeValues.h"

const WORD MouseSettingsBlock::kDormancyTable[7] = {0, 180, 240, 300, 600, 900, 1200};
const BYTE MouseSettingsBlock::kKeyDelayTable[5] = {1, 3, 5, 7, 9};

namespace {

constexpr const wchar_t* kBlockName = L"mouse settings block";

void LogOutOfTable(const wchar_t* what, int value) {
  DebugLog(std::wstring(kBlockName) + L": " + what + L" " + std::to_wstring(value) +
           L" is outside its table; the first entry is used");
}

}  // namespace

void MouseSettingsBlock::PutLight(const LightParams& light, const std::vector<int>& deviceValues) {
  // The user's effect lists (modes 12 and up) have no device mode: the device shows mode 0 meanwhile.
  size_t mode = light.LightMode >= kBuiltInLightModes ? 0 : light.LightMode;
  if (mode >= deviceValues.size()) {
    LogOutOfTable(L"light mode", static_cast<int>(mode));
    mode = 0;
  }
  bytes[kLightMode] = deviceValues.empty() ? 0 : static_cast<BYTE>(deviceValues[mode]);
  bytes[kBrightness] = LightLevelFrom(kBlockName, L"brightness", light.Brightness);
  bytes[kSpeed] = static_cast<BYTE>(kMaxLightLevel - LightLevelFrom(kBlockName, L"speed", light.Speed));
  bytes[kDirection] = light.Direction;
  bytes[kColorful] = light.MultiColor;
  bytes[kRed] = light.Red;
  bytes[kGreen] = light.Green;
  bytes[kBlue] = light.Blue;
  bytes[kZero] = 0;
}

void MouseSettingsBlock::PutSystemStages(const MouseSystemStages& s) {
  bytes[kPollingItem] = static_cast<BYTE>(s.StageActive);
  bytes[kPolling24G] = static_cast<BYTE>(s.ReportSelectItem24K);
  bytes[kPollingUsb] = static_cast<BYTE>(s.ReportSelectItemUSB);
  bytes[kSilentAltitude] = static_cast<BYTE>(s.SilentAltitudeItem);
  bytes[kMotionSync] = static_cast<BYTE>(s.MotionSync);
  bytes[kLinearCalibration] = static_cast<BYTE>(s.LinearCalibration);
  bytes[kDeepSleep] = static_cast<BYTE>(s.DeepSleepOff);
  bytes[kSleepTime] = static_cast<BYTE>(s.sleeptime);
  bytes[kSleepTimeH] = static_cast<BYTE>(s.sleeptimeH);
  if (s.KeyDelay < std::size(kKeyDelayTable)) bytes[kKeyDelay] = kKeyDelayTable[s.KeyDelay];
  if (s.DormancyTime < std::size(kDormancyTable)) {
    WORD seconds = kDormancyTable[s.DormancyTime];
    bytes[kDormancyLow] = static_cast<BYTE>(seconds & 0xFF);
    bytes[kDormancyHigh] = static_cast<BYTE>(seconds >> 8);
  }
}

void MouseSettingsBlock::PutDpiStages(const std::vector<DpiStageRecord>& stages) {
  for (size_t i = 0; i < kStageCount && i < stages.size(); ++i) {
    const DpiStageRecord& st = stages[i];
    BYTE* b = bytes + kStages + kStageSize * i;
    b[0] = st.StageActive;
    b[1] = st.StageXY;
    b[2] = static_cast<BYTE>(st.StageDPIX & 0xFF);
    b[3] = static_cast<BYTE>(st.StageDPIX >> 8);
    b[4] = static_cast<BYTE>(st.StageDPIY & 0xFF);
    b[5] = static_cast<BYTE>(st.StageDPIY >> 8);
    b[6] = st.StageColorR;
    b[7] = st.StageColorG;
    b[8] = st.StageColorB;
  }
}

BYTE MouseSettingsBlock::LightModeIndex(const std::vector<int>& deviceValues) const {
  return DeviceLightModeIndex(kBlockName, deviceValues, bytes[kLightMode]);
}

BYTE MouseSettingsBlock::BrightnessLevel() const { return LightLevelFrom(kBlockName, L"device brightness", bytes[kBrightness]); }

BYTE MouseSettingsBlock::SpeedLevel() const {
  return kMaxLightLevel - LightLevelFrom(kBlockName, L"device speed", bytes[kSpeed]);
}

int MouseSettingsBlock::DormancyIndexOf(BYTE low) {
  for (size_t i = 0; i < std::size(kDormancyTable); ++i) {
    if ((kDormancyTable[i] & 0xFF) == low) return static_cast<int>(i);
  }
  return -1;
}

int MouseSettingsBlock::KeyDelayIndexOf(BYTE value) {
  for (size_t i = 0; i < std::size(kKeyDelayTable); ++i) {
    if (kKeyDelayTable[i] == value) return static_cast<int>(i);
  }
  return 0;
}

void MouseSettingsBlock::GetSystemStages(MouseSystemStages& s) const {
  s.StageActive = bytes[kPollingItem];
  int dormancy = DormancyIndexOf(bytes[kDormancyLow]);
  if (dormancy >= 0) s.DormancyTime = static_cast<WORD>(dormancy);
  s.SilentAltitudeItem = bytes[kSilentAltitude];
  s.LinearCalibration = bytes[kLinearCalibration];
  s.MotionSync = bytes[kMotionSync];
  s.DeepSleepOff = bytes[kDeepSleep];
  s.sleeptime = bytes[kSleepTime];
  s.sleeptimeH = bytes[kSleepTimeH];
  s.ReportSelectItemUSB = bytes[kPollingUsb];
  s.ReportSelectItem24K = bytes[kPolling24G];
  s.KeyDelay = static_cast<WORD>(KeyDelayIndexOf(bytes[kKeyDelay]));
}
