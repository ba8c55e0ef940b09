// MouseSettingsBlock: the mouse's 96-byte settings block of one on-board profile, byte by byte, with the
// value tables that turn the profile's indices into the device's numbers and back.
//
// An upload starts from the block as last read from the device and overwrites only the bytes that the
// profile owns; every other byte goes back as the device gave it. Reading takes the device's values into
// the page's light bytes and system settings. Values that index a table are checked and logged when they
// miss it: a light mode that no entry of the device-value list holds reads as the first mode, brightness
// and speed are clamped to their levels 0..4.
#pragma once
#include <windows.h>

#include <array>
#include <cstddef>
#include <vector>

#include "DeviceAgreement.h"
#include "MouseProfiledata.h"
#include "ProfileRecords.h"

struct MouseSettingsBlock {
  static constexpr size_t kSize = 96;
  static constexpr int kProfileStride = 128;  // the block of profile p lies at p x 128 of the settings area

  // Byte offsets.
  static constexpr size_t kProfileByte = 0;  // also the device's current profile (offset 0 of the area)
  static constexpr size_t kLightMode = 1;    // device value of the light mode
  static constexpr size_t kBrightness = 2;
  static constexpr size_t kSpeed = 3;        // stored inverted: 4 - speed
  static constexpr size_t kDirection = 4;
  static constexpr size_t kColorful = 5;
  static constexpr size_t kRed = 6;
  static constexpr size_t kGreen = 7;
  static constexpr size_t kBlue = 8;
  static constexpr size_t kZero = 9;
  static constexpr size_t kLinearCalibration = 10;
  static constexpr size_t kPollingItem = 11;  // the selected polling-rate option
  static constexpr size_t kActiveStage = 12;
  static constexpr size_t kSilentAltitude = 13;
  static constexpr size_t kStages = 14;       // six DPI stages of nine bytes
  static constexpr size_t kStageSize = 9;
  static constexpr size_t kStageCount = 6;
  static constexpr size_t kSleepTime = 68;
  static constexpr size_t kSleepTimeH = 69;
  static constexpr size_t kDormancyLow = 70;
  static constexpr size_t kDormancyHigh = 71;
  static constexpr size_t kKeyDelay = 72;
  static constexpr size_t kMotionSync = 74;
  static constexpr size_t kDeepSleep = 93;
  static constexpr size_t kPolling24G = 94;   // polling rate through the receiver
  static constexpr size_t kPollingUsb = 95;   // polling rate on the cable

  static constexpr int kBuiltInLightModes = 12;  // modes 12 and up are the user's effect lists: they upload mode 0

  // DormancyTime index -> seconds in bytes 70-71; KeyDelay index -> byte 72.
  static const WORD kDormancyTable[7];
  static const BYTE kKeyDelayTable[5];

  BYTE bytes[kSize] = {};

  // Upload side: each writes only the bytes it names.
  // Bytes 1-9 from the light settings; deviceValues maps a light-mode index to the device's value.
  void PutLight(const LightParams& light, const std::vector<int>& deviceValues);
  // Bytes 10, 11, 13, 68-72, 74, 93-95; a dormancy index above 6 or a key-delay index above 4 keeps its bytes.
  void PutSystemStages(const MouseSystemStages& system);
  // Stage i at 14 + 9i for the first six stages of the list; stages the list lacks keep their bytes.
  void PutDpiStages(const std::vector<DpiStageRecord>& stages);
  void PutActiveStage(int stage) { bytes[kActiveStage] = static_cast<BYTE>(stage); }

  // Read side.
  // The light-mode index of byte 1 in the device-value list (the first match); a value that is in no entry
  // gives 0 and is logged.
  BYTE LightModeIndex(const std::vector<int>& deviceValues) const;
  BYTE BrightnessLevel() const;  // byte 2, clamped to 0..4
  BYTE SpeedLevel() const;       // 4 - byte 3, the byte clamped to 0..4 first
  // Takes the block's values into the record; fields the block has no byte for stay as they were, and so
  // does DormancyTime when byte 70 is not a table value. A key-delay byte outside the table reads as 0.
  void GetSystemStages(MouseSystemStages& system) const;
  BYTE ActiveStage() const { return bytes[kActiveStage]; }

  // The device's DormancyTime index of a byte-70 value; -1 when the table has none.
  static int DormancyIndexOf(BYTE low);
  // The KeyDelay index of a byte-72 value; 0 when the table has none.
  static int KeyDelayIndexOf(BYTE value);

  // ---- The settings a profile fills, one by one (CDeviceAgreement's members) -----------------------
  enum Field : int {
    FieldLightMode, FieldBrightness, FieldSpeed, FieldDirection, FieldColorful, FieldRed, FieldGreen, FieldBlue,
    FieldLinearCalibration, FieldPollingItem, FieldActiveStage, FieldSilentAltitude,
    FieldStageOn, FieldStageXY, FieldStageDpiX, FieldStageDpiY, FieldStageColor,  // index: the stage
    FieldSleepTime, FieldSleepTimeH, FieldDormancy, FieldKeyDelay, FieldMotionSync, FieldDeepSleep,
    FieldPolling24G, FieldPollingUsb,
  };
  static const std::array<BlockMember, 12 + 5 * kStageCount + 8> kMembers;
  // The profile's values a member of this block (as the device holds it) sets; each takes only its own.
  struct ProfileValues {
    LightParams light;
    MouseSystemStages system;
    std::vector<DpiStageRecord> stages;  // a stage the list lacks takes nothing
    int activeStage;                     // a stage the mouse does not have takes nothing
  };
  void TakeMember(const BlockMember& member, const std::vector<int>& deviceValues, ProfileValues& values) const;
};
static_assert(sizeof(MouseSettingsBlock) == MouseSettingsBlock::kSize);
