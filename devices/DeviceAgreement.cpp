#include "DeviceAgreement.h"

#include <algorithm>
#include <optional>

#include "DebugLog.h"
#include "DeviceProfileRecord.h"
#include "KeySlotTable.h"
#include "StringHelpers.h"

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

std::wstring TakenText(std::span<const BlockMember> members, const ValueMerge& merge) {
  std::wstring text;
  for (size_t member : merge.takenMembers) text += (text.empty() ? L"" : L", ") + Utf8ToWide(members[member].name);
  for (int slot : merge.takenSlots) text += (text.empty() ? L"key " : L", key ") + std::to_wstring(slot);
  return text;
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

// ---- What the device holds ---------------------------------------------------------------------------

void CDeviceAgreement::Forget() {
  Persist();
  m_held = {};
  m_blockKnown = m_keysKnown = false;
  m_hasBase = false;
  // The device in use keeps its entry in a full record, base and all.
  DeviceProfileRecord(m_host.RecordFolder()).NoteConnected(m_host.DeviceKey());
}

void CDeviceAgreement::ReadBlock(const BYTE* bytes, size_t size) {
  m_held.block.assign(bytes, bytes + size);
  m_blockKnown = true;
}

void CDeviceAgreement::ReadKeys(const BYTE* bytes, size_t size) {
  m_held.keys.assign(bytes, bytes + size);
  m_keysKnown = true;
}

void CDeviceAgreement::WroteBlock(const BYTE* bytes, size_t size) {
  ReadBlock(bytes, size);
  ++m_writes.block;
  Agreed(&DeviceValues::block);
}

void CDeviceAgreement::WroteKeys(const BYTE* bytes, size_t size) {
  ReadKeys(bytes, size);
  ++m_writes.keys;
  Agreed(&DeviceValues::keys);
}

bool CDeviceAgreement::LayWritesOver(const Writes& before, BYTE* block, size_t blockSize, BYTE* keys,
                                     size_t keysSize) const {
  bool laid = false;
  // A whole block was written: the device holds it, whatever the read found before.
  if (block != nullptr && m_writes.block != before.block && m_held.block.size() == blockSize) {
    std::copy(m_held.block.begin(), m_held.block.end(), block);
    laid = true;
  }
  if (keys != nullptr && m_writes.keys != before.keys && !m_held.keys.empty()) {
    std::copy_n(m_held.keys.begin(), std::min(keysSize, m_held.keys.size()), keys);
    laid = true;
  }
  if (laid) DebugLog(L"the device took a write while it was read: what was written stands over what the read found");
  return laid;
}

void CDeviceAgreement::Agreed(std::vector<BYTE> DeviceValues::*part) {
  // Before this connection's first merge the record still holds the base it is to be merged with.
  if (!m_hasBase) return;
  m_base.*part = m_held.*part;
  m_baseProfile = m_host.ShownProfile().GetData();
  Noted();
}

void CDeviceAgreement::Noted() {
  m_persistPending = m_base != m_persisted || m_baseProfile != m_persistedProfile;
}

// ---- The merge ---------------------------------------------------------------------------------------

CDeviceAgreement::Outcome CDeviceAgreement::Reconcile(bool keepProfile) {
  const std::wstring profile = m_host.ShownProfile().GetData();
  // The keys are merged when this connection read them; the block is merged alone otherwise.
  if (!m_blockKnown || profile.empty()) return Outcome::Holds;
  std::optional<DeviceValues> base;
  bool another = false;
  if (m_hasBase) {
    if (m_baseProfile == profile) base = m_base;
    else another = true;
  } else if (const auto held = DeviceProfileRecord(m_host.RecordFolder()).HeldBy(m_host.DeviceKey())) {
    if (held->profile == profile) base = held->values;
    else another = true;
  }
  Outcome outcome = Outcome::Holds;
  if (base) {
    const std::span<const BlockMember> members = m_host.BlockMembers();
    const ValueMerge merge = Merge(members, *base, m_held, m_host.ProfileOver(m_held));
    if (merge.Takes()) {
      DebugLog(L"the device's own change is taken into the profile: " + TakenText(members, merge));
      m_host.TakeIntoProfile(m_held, merge);
    }
    // A value the profile holds in a form of its own (outside its tables) goes to the device in that form.
    if (merge.deviceLacks || (merge.Takes() && Differs(members, m_held, m_host.ProfileOver(m_held)))) {
      DebugLog(L"the device lacks what the profile on screen holds; it is written with it");
      outcome = Outcome::Lacks;
    }
  } else if (another) {
    DebugLog(L"the device last agreed with another profile than the one on screen; it is written with this one");
    outcome = Outcome::Lacks;
  } else if (!keepProfile && DeviceProfileRecord(m_host.RecordFolder()).OtherBehind(m_host.DeviceKey(), profile.c_str())) {
    // Another device on the profile never took changes made on screen: the profile is newer than what this
    // device holds, whatever that is.
    DebugLog(L"the profile holds changes another device never took; this device, read for the first time, is "
             L"written with it");
    outcome = Outcome::Lacks;
  } else if (!keepProfile) {
    // The first connect on this folder: the device's values are the profile's, as they always were.
    m_host.ReadIntoProfile();
  }
  // Keys not read on this connection keep the base they had.
  std::vector<BYTE> keysBase = m_keysKnown ? m_held.keys : base ? base->keys : std::vector<BYTE>();
  m_base = m_held;
  m_base.keys = std::move(keysBase);
  m_baseProfile = profile;
  m_hasBase = true;
  Noted();
  return outcome;
}

void CDeviceAgreement::Persist() {
  if (!m_hasBase || !m_persistPending || m_baseProfile.empty()) return;
  if (!DeviceProfileRecord(m_host.RecordFolder()).SetHeld(m_host.DeviceKey(), m_baseProfile.c_str(), m_base)) return;
  m_persisted = m_base;
  m_persistedProfile = m_baseProfile;
  m_persistPending = false;
}
