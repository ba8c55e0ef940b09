#include "DeviceAgreement.h"

#include <algorithm>

#include "KeySlotTable.h"

namespace {

constexpr size_t kSlotBytes = 3;

bool SameBytes(const std::vector<BYTE>& a, const std::vector<BYTE>& b, size_t at, size_t length) {
  return std::equal(a.begin() + static_cast<std::ptrdiff_t>(at), a.begin() + static_cast<std::ptrdiff_t>(at + length),
                    b.begin() + static_cast<std::ptrdiff_t>(at));
}

bool Covers(const std::vector<BYTE>& bytes, size_t at, size_t length) { return at + length <= bytes.size(); }

// Whether the three key tables can be compared slot by slot.
bool KeyTablesAlike(const DeviceValues& base, const DeviceValues& device, const DeviceValues& profile) {
  return device.keys.size() % kSlotBytes == 0 && base.keys.size() == device.keys.size() &&
         profile.keys.size() == device.keys.size();
}

}  // namespace

ValueMerge CDeviceAgreement::Merge(std::span<const BlockMember> members, const DeviceValues& base,
                                   const DeviceValues& device, const DeviceValues& profile) {
  ValueMerge merge;
  for (size_t i = 0; i < members.size(); ++i) {
    const size_t at = members[i].offset;
    const size_t length = members[i].length;
    if (!Covers(base.block, at, length) || !Covers(device.block, at, length) || !Covers(profile.block, at, length))
      continue;
    if (SameBytes(device.block, profile.block, at, length)) continue;
    if (!SameBytes(device.block, base.block, at, length) && SameBytes(profile.block, base.block, at, length))
      merge.takenMembers.push_back(i);
    else
      merge.deviceLacks = true;
  }
  if (!KeyTablesAlike(base, device, profile)) return merge;
  for (size_t at = 0; at < device.keys.size(); at += kSlotBytes) {
    if (SameBytes(device.keys, profile.keys, at, kSlotBytes)) continue;
    const bool deviceAlone =
        !SameBytes(device.keys, base.keys, at, kSlotBytes) && SameBytes(profile.keys, base.keys, at, kSlotBytes);
    if (deviceAlone && !key_slots::IsMacroType(device.keys[at]))
      merge.takenSlots.push_back(static_cast<int>(at / kSlotBytes));
    else
      merge.deviceLacks = true;
  }
  return merge;
}

bool CDeviceAgreement::Differs(std::span<const BlockMember> members, const DeviceValues& device,
                               const DeviceValues& profile) {
  for (const BlockMember& member : members)
    if (Covers(device.block, member.offset, member.length) && Covers(profile.block, member.offset, member.length) &&
        !SameBytes(device.block, profile.block, member.offset, member.length))
      return true;
  return device.keys.size() == profile.keys.size() && device.keys != profile.keys;
}
