// MousePadSettingsBlock: the first 21 bytes of the mouse pad's per-profile settings, as the page keeps
// them (the headset's block has the same layout and travels the same way):
//   byte 0     the device's current profile
//   byte 1     light mode: the device stores its own number of the mode, the page the index of that
//              number in its light-mode values (the "value" list of the light-name file)
//   byte 2     brightness
//   byte 3     speed 0..4: the device stores 4 - speed
//   byte 5     colourful flag
//   bytes 6-8  red, green, blue
//   bytes 4, 9-20 the firmware's own, kept as read and written back unchanged
// The device's layout: a profile's settings are read as 34 bytes at profile x 33 and written as 21 bytes
// at profile x 64. A page's light thread reads bytes 1 and 3.
#pragma once
#include <windows.h>

#include <array>
#include <functional>
#include <vector>

#include "HidCommandChannel.h"
#include "ProfileRecords.h"

struct MousePadSettingsBlock {
  static constexpr size_t kSize = 21;
  static constexpr int kReadLength = 34;
  static constexpr int kReadStride = 33;
  static constexpr int kWriteShift = 6;  // write offset = profile << 6
  // The largest profile whose write offset the command's 16-bit offset can carry.
  static constexpr int kMaxWriteProfile = 0xFFFF >> kWriteShift;
  enum : size_t {
    kProfile = 0,
    kLightMode = 1,
    kBrightness = 2,
    kSpeed = 3,
    kColorful = 5,
    kRed = 6,
    kGreen = 7,
    kBlue = 8
  };
  static constexpr size_t kKeptByte = 4;
  static constexpr size_t kKeptTail = 9;  // 9..20

  std::array<BYTE, kSize> bytes{};

  BYTE Profile() const { return bytes[kProfile]; }
  BYTE LightMode() const { return bytes[kLightMode]; }
  BYTE Speed() const { return bytes[kSpeed]; }

  // The light parameters' mode, brightness, speed, colourful flag and colour into their bytes.
  void SetLight(const LightParams& params);

  // Page form of a device block (at least kSize bytes) of the given current profile, by the rules of every
  // page: the mode number becomes the index of the first equal value (a number that none holds is logged
  // and reads as the first mode), brightness and the stored speed are clamped to 0..4 and the speed
  // becomes 4 - the stored value.
  static MousePadSettingsBlock FromDevice(const BYTE* deviceBytes, BYTE profile, const std::vector<int>& modeValues);
  // The device form: byte 1 becomes the value at the page's mode index (an index past the values, or a
  // value that no byte holds, is sent as it stands), brightness is clamped to 0..4 and byte 3 becomes
  // 4 - speed (the speed clamped to 0..4 first). The block itself stays in page form.
  std::array<BYTE, kSize> ToDevice(const std::vector<int>& modeValues) const;

  // The sync read: the current profile (command 0x05, 1 byte at 0), then its block (34 bytes at
  // profile x 33). The block changes only when both reads passed; the result is the first failure.
  HidCommandResult Read(CHidCommandChannel& channel, const std::vector<int>& modeValues);
  // The bytes the page does not set (4 and 9..20) from the device's block of a profile (34 bytes at
  // profile x 33), the others staying as they are: what an upload needs before the first sync read. The
  // block changes only when the read passed.
  HidCommandResult ReadKeptBytes(CHidCommandChannel& channel, int profile);
  // The upload of the block to a profile: 0x01, 0x06 with the device form at profile x 64, 0x02; a session
  // that was opened is always closed. The result is that of the first exchange that failed; nothing is
  // sent while the channel is closed or for a profile outside 0..kMaxWriteProfile.
  HidCommandResult Write(CHidCommandChannel& channel, int profile, const std::vector<int>& modeValues) const;
  // The same upload of the block as it is now, to be made later on any thread (the catch-up's exchange
  // thread); with readKeptFirst the kept bytes are read first, into that copy only.
  std::function<HidCommandResult()> Upload(CHidCommandChannel& channel, int profile, std::vector<int> modeValues,
                                           bool readKeptFirst) const;
};
