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

// ---- The settings a profile fills ---------------------------------------------------------------------

namespace {

constexpr uint8_t StageAt(size_t stage, size_t byte) {
  return static_cast<uint8_t>(MouseSettingsBlock::kStages + MouseSettingsBlock::kStageSize * stage + byte);
}

}  // namespace

#define MOUSE_STAGE_MEMBERS(i)                                                  \
  BlockMember{"DPI stage " #i " on", StageAt(i, 0), 1, FieldStageOn, i},         \
      BlockMember{"DPI stage " #i " XY", StageAt(i, 1), 1, FieldStageXY, i},     \
      BlockMember{"DPI stage " #i " X", StageAt(i, 2), 2, FieldStageDpiX, i},    \
      BlockMember{"DPI stage " #i " Y", StageAt(i, 4), 2, FieldStageDpiY, i},    \
      BlockMember{"DPI stage " #i " colour", StageAt(i, 6), 3, FieldStageColor, i}

const std::array<BlockMember, 12 + 5 * MouseSettingsBlock::kStageCount + 8> MouseSettingsBlock::kMembers = {{
    BLOCK_LIGHT_MEMBERS(MouseSettingsBlock),
    {"linear calibration", kLinearCalibration, 1, FieldLinearCalibration},
    {"polling rate", kPollingItem, 1, FieldPollingItem},
    {"active DPI stage", kActiveStage, 1, FieldActiveStage},
    {"silent altitude", kSilentAltitude, 1, FieldSilentAltitude},
    MOUSE_STAGE_MEMBERS(0),
    MOUSE_STAGE_MEMBERS(1),
    MOUSE_STAGE_MEMBERS(2),
    MOUSE_STAGE_MEMBERS(3),
    MOUSE_STAGE_MEMBERS(4),
    MOUSE_STAGE_MEMBERS(5),
    {"sleep time", kSleepTime, 1, FieldSleepTime},
    {"sleep time, high", kSleepTimeH, 1, FieldSleepTimeH},
    {"dormancy", kDormancyLow, 2, FieldDormancy},
    {"key delay", kKeyDelay, 1, FieldKeyDelay},
    {"motion sync", kMotionSync, 1, FieldMotionSync},
    {"deep sleep", kDeepSleep, 1, FieldDeepSleep},
    {"polling rate through the receiver", kPolling24G, 1, FieldPolling24G},
    {"polling rate on the cable", kPollingUsb, 1, FieldPollingUsb},
}};

#undef MOUSE_STAGE_MEMBERS

void MouseSettingsBlock::TakeMember(const BlockMember& member, const std::vector<int>& deviceValues,
                                    ProfileValues& values) const {
  const BYTE* b = bytes + member.offset;
  LightParams& light = values.light;
  MouseSystemStages& system = values.system;
  DpiStageRecord* stage = static_cast<size_t>(member.index) < values.stages.size()
                              ? &values.stages[static_cast<size_t>(member.index)]
                              : nullptr;
  switch (member.field) {
    case FieldLightMode: light.LightMode = LightModeIndex(deviceValues); break;
    case FieldBrightness: light.Brightness = BrightnessLevel(); break;
    case FieldSpeed: light.Speed = SpeedLevel(); break;
    case FieldDirection: light.Direction = b[0]; break;
    case FieldColorful: light.MultiColor = b[0]; break;
    case FieldRed: light.Red = b[0]; break;
    case FieldGreen: light.Green = b[0]; break;
    case FieldBlue: light.Blue = b[0]; break;
    case FieldLinearCalibration: system.LinearCalibration = b[0]; break;
    case FieldPollingItem: system.StageActive = b[0]; break;
    case FieldActiveStage:
      if (b[0] < kStageCount) values.activeStage = b[0];
      break;
    case FieldSilentAltitude: system.SilentAltitudeItem = b[0]; break;
    case FieldStageOn:
      if (stage != nullptr) stage->StageActive = b[0];
      break;
    case FieldStageXY:
      if (stage != nullptr) stage->StageXY = b[0];
      break;
    case FieldStageDpiX:
      if (stage != nullptr) stage->StageDPIX = static_cast<WORD>(b[0] | b[1] << 8);
      break;
    case FieldStageDpiY:
      if (stage != nullptr) stage->StageDPIY = static_cast<WORD>(b[0] | b[1] << 8);
      break;
    case FieldStageColor:
      if (stage != nullptr) {
        stage->StageColorR = b[0];
        stage->StageColorG = b[1];
        stage->StageColorB = b[2];
      }
      break;
    case FieldSleepTime: system.sleeptime = b[0]; break;
    case FieldSleepTimeH: system.sleeptimeH = b[0]; break;
    case FieldDormancy:
      if (const int index = DormancyIndexOf(b[0]); index >= 0) system.DormancyTime = static_cast<WORD>(index);
      break;
    case FieldKeyDelay: system.KeyDelay = static_cast<WORD>(KeyDelayIndexOf(b[0])); break;
    case FieldMotionSync: system.MotionSync = b[0]; break;
    case FieldDeepSleep: system.DeepSleepOff = b[0]; break;
    case FieldPolling24G: system.ReportSelectItem24K = b[0]; break;
    case FieldPollingUsb: system.ReportSelectItemUSB = b[0]; break;
    default: break;
  }
}
