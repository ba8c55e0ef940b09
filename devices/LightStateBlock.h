// LightStateBlock: the 21-byte settings block of one profile of the mouse pad and the headset, as the
// page keeps it for its light state. The page holds the light-mode index of its mode list in byte 1 and
// the speed 0..4 in byte 3; the device holds the mode value and 4 - speed. The bytes the page does not
// set (4 and 9..20) are the device's own and go back as the last good read gave them.
//
// The device's settings area holds the blocks of one layout at two strides: a read takes 34 bytes at
// profile x 33 (of which the first 21 are the block), an upload writes 21 bytes at profile x 64.
#pragma once
#include <windows.h>

#include <array>
#include <cstddef>
#include <vector>

#include "HidCommandChannel.h"
#include "ProfileRecords.h"

struct LightStateBlock {
  static constexpr size_t kSize = 21;
  static constexpr size_t kReadSize = 34;
  static constexpr int kReadStride = 33;
  static constexpr int kWriteStride = 64;
  // The highest profile whose block lies inside the 1024-byte settings area at both strides.
  static constexpr int kMaxProfile = 15;
  static constexpr BYTE kMaxSpeed = 4;

  static constexpr size_t kProfileByte = 0;  // the device's current profile
  static constexpr size_t kModeByte = 1;
  static constexpr size_t kBrightnessByte = 2;
  static constexpr size_t kSpeedByte = 3;
  static constexpr size_t kKeptByte = 4;
  static constexpr size_t kColorfulByte = 5;
  static constexpr size_t kRedByte = 6;
  static constexpr size_t kGreenByte = 7;
  static constexpr size_t kBlueByte = 8;
  static constexpr size_t kFirstKeptTail = 9;  // 9..20

  std::array<BYTE, kSize> bytes{};

  BYTE Mode() const { return bytes[kModeByte]; }
  BYTE Speed() const { return bytes[kSpeedByte]; }

  // Mode, brightness, speed, colourful flag and colour from the light parameters (bytes 1, 2, 3, 5-8).
  void PutLight(const LightParams& params);
  // The page's form of a read: its first 21 bytes with the current profile in byte 0, the mode value
  // replaced by the first index of modeValues that holds it (unchanged when none does) and the speed
  // turned back (a device value above 4 counts as 4).
  // Takes the bytes the page does not set (4 and 9..20) from a read, the others stay.
  void TakeKeptBytes(const std::array<BYTE, kReadSize>& read);
  static LightStateBlock FromDevice(const std::array<BYTE, kReadSize>& read, BYTE currentProfile,
                                    const std::vector<int>& modeValues);
  // The device's form for an upload: the mode index replaced by its entry of modeValues (unchanged when
  // the list has none) and the speed turned (a page value above 4 counts as 4).
  std::array<BYTE, kSize> ToDevice(const std::vector<int>& modeValues) const;
};

// The reads and the upload on a cable command channel. ReadCurrentProfile reads 1 byte at offset 0;
// ReadLightStateBlock reads the 34 bytes of a profile at profile x 33; WriteLightStateBlock sends 0x01,
// the 21 bytes at profile x 64 and 0x02 (the session is closed also after a failed write). Each answers
// the first failure; a profile outside 0..kMaxProfile is refused without I/O.
HidCommandResult ReadCurrentProfile(CHidCommandChannel& channel, BYTE& profile);
HidCommandResult ReadLightStateBlock(CHidCommandChannel& channel, int profile,
                                     std::array<BYTE, LightStateBlock::kReadSize>& read);
HidCommandResult WriteLightStateBlock(CHidCommandChannel& channel, int profile,
                                      const std::array<BYTE, LightStateBlock::kSize>& block);
