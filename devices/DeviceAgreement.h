// CDeviceAgreement: what a device holds against the profile on screen, decided by what both hold. The
// mouse and the keyboard keep their settings in a block of bytes and their keys in a table; the page
// knows what its device held when the two last agreed (read, or written by the page, and kept in the
// device folder's record over a replug and a restart). At every connect, and at every read the device
// asks for (a sync event, a stage pressed on the device), the device's values are merged with the
// profile's, setting by setting, with what they last agreed on as the base:
//   - only the device changed it: its value is taken into the profile (saved, shown, owed to the other
//     devices on the profile);
//   - only the profile changed it, or both did: the device lacks the profile's value and is written with
//     it (the user's choice on screen wins);
//   - neither, or both to the same value: nothing.
// Without a base (the first connect on a folder, or the record set aside) the device is read into the
// profile as every connect reads it, unless the profile holds changes this device or another one never
// took (then the profile is newer and written into it); a base the device took with another profile than
// the one shown makes it lack that one whole.
//
// The rule alone: it takes values and gives decisions. The device's owner (CDeviceOwner) keeps what the
// device holds and the base, and acts on what the rule decides.
#pragma once
#include <UIlib.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What a device holds of a profile: its settings block, byte for byte as the device keeps it, and its key
// table, three bytes a slot.
struct DeviceValues {
  std::vector<BYTE> block;
  std::vector<BYTE> keys;
  bool operator==(const DeviceValues&) const = default;
};

// One setting of a settings block that a profile fills: the bytes that hold it. `field` and `index` tell
// the block's reader which of its values they are (a stage's field: the stage's index).
struct BlockMember {
  const char* name;
  uint8_t offset;
  uint8_t length;
  int field;
  int index = 0;
};

// The light section both settings blocks begin with, at the same offsets: its members as a block's
// member table lists them (`Block` names the offsets and the fields).
#define BLOCK_LIGHT_MEMBERS(Block)                                            \
  BlockMember{"light mode", Block::kLightMode, 1, Block::FieldLightMode},      \
      BlockMember{"brightness", Block::kBrightness, 1, Block::FieldBrightness}, \
      BlockMember{"light speed", Block::kSpeed, 1, Block::FieldSpeed},          \
      BlockMember{"light direction", Block::kDirection, 1, Block::FieldDirection}, \
      BlockMember{"multi-colour", Block::kColorful, 1, Block::FieldColorful},   \
      BlockMember{"light red", Block::kRed, 1, Block::FieldRed},                \
      BlockMember{"light green", Block::kGreen, 1, Block::FieldGreen},          \
      BlockMember{"light blue", Block::kBlue, 1, Block::FieldBlue}

// What the merge decided.
struct ValueMerge {
  // The settings (indices into the block's members) and the key slots only the device changed.
  std::vector<size_t> takenMembers;
  std::vector<int> takenSlots;
  // The profile holds a value the device lacks: changed on screen alone, or on both sides.
  bool deviceLacks = false;
  bool Takes() const { return !takenMembers.empty() || !takenSlots.empty(); }
};

class CDeviceAgreement {
 public:
  CDeviceAgreement() = delete;
  // The merge of one device's values with its profile's, over the base both last agreed on. A setting
  // whose bytes one of the three lacks is left out, and so is the key table when the three differ in
  // length (the device now reports another key count). A key the device alone changed to a macro is not
  // taken: its number is the position of the macro in what the device was sent, not in the macro list.
  static ValueMerge Merge(std::span<const BlockMember> members, const DeviceValues& base, const DeviceValues& device,
                          const DeviceValues& profile);
  // Whether `profile` holds, in any setting or key, a value other than the device's.
  static bool Differs(std::span<const BlockMember> members, const DeviceValues& device, const DeviceValues& profile);
};
