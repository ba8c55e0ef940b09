// KeyboardSettingsBlock: the keyboard's 34-byte settings block of one on-board profile, byte by byte, and
// KeyboardLightState, the light settings of the keyboard page as the device and the light thread see them.
//
// The keyboard's settings area starts with the number of its current profile; the block of profile p lies
// at p x 33, and 34 bytes are moved, so the last byte of block p is the first byte of block p + 1 and the
// first byte of block 0 is the current-profile byte.
//
// An upload starts from the block as last read from the device and overwrites only the bytes the profile
// owns (light settings, the three key switches, the polling rate); every other byte goes back as the
// device gave it. Reading takes the device's values into the page's light state and system settings.
#pragma once
#include <windows.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

#include "DeviceAgreement.h"
#include "KeyboardProfiledata.h"
#include "ProfileRecords.h"

struct KeyboardSettingsBlock {
  static constexpr size_t kSize = 34;
  static constexpr int kProfileStride = 33;

  // Byte offsets.
  static constexpr size_t kProfileByte = 0;  // the current profile in block 0; the page's copy holds the read profile
  static constexpr size_t kLightMode = 1;    // device value of the light mode (the page's copy: the mode's position)
  static constexpr size_t kBrightness = 2;
  static constexpr size_t kSpeed = 3;        // stored inverted: 4 - speed
  static constexpr size_t kDirection = 4;
  static constexpr size_t kColorful = 5;
  static constexpr size_t kRed = 6;
  static constexpr size_t kGreen = 7;
  static constexpr size_t kBlue = 8;
  static constexpr size_t kZero = 16;
  static constexpr size_t kSecondIndex = 17;  // set by the device's 0x11xx event, sent back as it stands
  static constexpr size_t kSubMode = 18;      // ZZCCLedMode
  static constexpr size_t kWFlag = 19;
  static constexpr size_t kKey6Flag = 20;
  static constexpr size_t kWinFlag = 21;
  static constexpr size_t kPollingRate = 22;  // written, never read back
  static constexpr size_t kCustomGroup = 25;

  // Byte 1 of a device that runs a mode the host drives (the music and external-colour modes).
  static constexpr BYTE kHostDrivenMode = 0xFE;
  static constexpr BYTE kMusicMode = 29;
  static constexpr BYTE kExternalColorMode = 30;

  BYTE bytes[kSize] = {};

  // ---- Upload side: each writes only the bytes it names -------------------------------------------
  // Bytes 19-22 (low bytes of "WFlag", "Key6Flag", "WinFlag", "PollingRate").
  void PutSystemStages(const KeyboardSystemStages& stages);
  // Bytes 1-8, 16, 18 and 25. Byte 1 is entry [mode] of the device-value list, 0xFE for a device value of 29
  // or 30; a mode the list has no entry for is sent as its own number. Brightness and speed are clamped to
  // 0..4.
  void PutLight(const LightParams& light, const std::vector<int>& deviceValues);

  // ---- Read side ---------------------------------------------------------------------------------------
  // The page's copy of a block read for profile p: byte 0 = p, byte 1 = the position of the device value in
  // the list (the first entry that holds it; a value no entry holds is logged and reads as the first mode,
  // except 0xFE, which stays for the page to keep its mode), byte 16 = 0.
  static KeyboardSettingsBlock FromDevice(const BYTE* raw, BYTE profile, const std::vector<int>& deviceValues);
  // Of a page copy: brightness (byte 2) and speed (4 - byte 3), each byte clamped to 0..4.
  BYTE BrightnessLevel() const;
  BYTE SpeedLevel() const;
  // "Key6Flag", "WinFlag" and "WFlag" from bytes 20, 21 and 19; the other three fields stay as they were.
  void GetSystemStages(KeyboardSystemStages& stages) const;

  // ---- The settings a profile fills, one by one (CDeviceAgreement's members) -----------------------
  enum Field : int {
    FieldLightMode, FieldBrightness, FieldSpeed, FieldDirection, FieldColorful, FieldRed, FieldGreen, FieldBlue,
    FieldSubMode, FieldWFlag, FieldKey6Flag, FieldWinFlag, FieldPollingRate, FieldCustomGroup,
  };
  static const std::array<BlockMember, 14> kMembers;
  struct ProfileValues {
    LightParams light;
    KeyboardSystemStages system;
  };
  // The profile's values a member of this block (as the device holds it) sets; a mode the host drives
  // keeps the profile's mode, a group outside the device's banks the profile's group.
  void TakeMember(const BlockMember& member, const std::vector<int>& deviceValues, ProfileValues& values) const;
};
static_assert(sizeof(KeyboardSettingsBlock) == KeyboardSettingsBlock::kSize);

// The keyboard page's light state: one byte each, read by the light thread (mode and speed) while the
// user-interface thread writes them, so each is a single atomic value.
struct KeyboardLightState {
  std::atomic<BYTE> profile{0};      // the device's current profile
  std::atomic<BYTE> mode{0};         // index in the page's light-mode list
  std::atomic<BYTE> brightness{0};   // 0..4
  std::atomic<BYTE> speed{0};        // 0..4, not inverted
  std::atomic<BYTE> direction{0};
  std::atomic<BYTE> colorful{0};
  std::atomic<BYTE> red{0};
  std::atomic<BYTE> green{0};
  std::atomic<BYTE> blue{0};
  std::atomic<BYTE> subMode{0};      // ZZCC sub-mode
  std::atomic<BYTE> customGroup{0};
};
