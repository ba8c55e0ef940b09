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
// The merge itself (Merge) takes values and gives decisions; the class keeps what the device holds as the
// page knows it and drives the page through a small Host. User-interface thread.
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
  // The merge of one device's values with its profile's, over the base both last agreed on. A setting
  // whose bytes one of the three lacks is left out, and so is the key table when the three differ in
  // length (the device now reports another key count). A key the device alone changed to a macro is not
  // taken: its number is the position of the macro in what the device was sent, not in the macro list.
  static ValueMerge Merge(std::span<const BlockMember> members, const DeviceValues& base, const DeviceValues& device,
                          const DeviceValues& profile);
  // Whether `profile` holds, in any setting or key, a value other than the device's.
  static bool Differs(std::span<const BlockMember> members, const DeviceValues& device, const DeviceValues& profile);

  // What the agreement asks of its page.
  class Host {
   public:
    virtual DuiLib::CDuiString ShownProfile() const = 0;
    // The device folder (with its trailing separator) and the device's name in its record.
    virtual DuiLib::CDuiString RecordFolder() const = 0;
    virtual std::wstring DeviceKey() const = 0;
    // The settings of the device's block that a profile fills.
    virtual std::span<const BlockMember> BlockMembers() const = 0;
    // The profile on screen as the device would hold it once written: its values over `device`'s bytes.
    virtual DeviceValues ProfileOver(const DeviceValues& device) = 0;
    // The settings and keys of `merge` taken from `device` into the profile: saved, shown by the caller's
    // refresh, and owed to the other devices on the profile.
    virtual void TakeIntoProfile(const DeviceValues& device, const ValueMerge& merge) = 0;
    // Without a base: the device's values into the profile as every connect reads them.
    virtual void ReadIntoProfile() = 0;

   protected:
    ~Host() = default;
  };

  explicit CDeviceAgreement(Host& host) : m_host(host) {}

  // ---- What the device holds, as this connection knows it -------------------------------------------
  // A new connection: nothing of it is known yet; what the last one knew goes into the record first.
  void Forget();
  // The device's bytes as a read (or an event of its own) found them.
  void ReadBlock(const BYTE* bytes, size_t size);
  void ReadKeys(const BYTE* bytes, size_t size);
  // The device took these bytes from the page: it holds them, for the profile on screen.
  void WroteBlock(const BYTE* bytes, size_t size);
  void WroteKeys(const BYTE* bytes, size_t size);
  // The writes of each part the device took, counted: a read made off this thread that began before one
  // of them found bytes the device no longer holds.
  struct Writes {
    uint64_t block = 0;
    uint64_t keys = 0;
  };
  Writes WritesTaken() const { return m_writes; }
  // A read begun when the writes stood at `before`: for each part the device took a write of since, the
  // bytes written are laid over the read's (a null part was not read). True when it laid any.
  bool LayWritesOver(const Writes& before, BYTE* block, size_t blockSize, BYTE* keys, size_t keysSize) const;
  // Whether this connection read both the block and the keys.
  bool Knows() const { return m_blockKnown && m_keysKnown; }
  const DeviceValues& Held() const { return m_held; }

  // ---- The merge -------------------------------------------------------------------------------------
  enum class Outcome { Holds, Lacks };
  // After a read of the device (the connect's, or one it asked for): what only the device changed is
  // taken into the profile; Lacks when the device is to be written with the profile on screen. The block
  // must have been read on this connection; the keys are merged when they were read too.
  // `keepProfile`: the profile holds changes the device never took, whose base is not known.
  Outcome Reconcile(bool keepProfile);

  // What the device holds into the device folder's record, when it changed since the last time.
  void Persist();

 private:
  void Noted();
  // The page wrote `part` of what the device holds: it and the profile on screen agree on it.
  void Agreed(std::vector<BYTE> DeviceValues::*part);

  Host& m_host;
  // The device's values as this connection knows them.
  DeviceValues m_held;
  Writes m_writes;
  bool m_blockKnown = false;
  bool m_keysKnown = false;
  // The base of the next merge: what the device held when it and the profile last agreed in this
  // connection, and the profile shown then.
  DeviceValues m_base;
  std::wstring m_baseProfile;
  bool m_hasBase = false;
  // What the record was last given.
  DeviceValues m_persisted;
  std::wstring m_persistedProfile;
  bool m_persistPending = false;
};
