// The mouse page's uploads: the settings block (0x06), the key table (0x09), the macros (0x15) and the
// recoil data (0x17), each in a 0x01 / 0x02 session, and the key slot map they rely on.
#include <string>

#include "CommandSessions.h"
#include "DebugLog.h"
#include "DeviceProfileRecord.h"
#include "EventListBlob.h"
#include "JsonValueAccess.h"
#include "MacroListFile.h"
#include "MoraventMouseDevice.h"
#include "ShootFile.h"
#include "StringHelpers.h"

namespace {

constexpr int kShootFiles = 4;
constexpr int kMaxSlot = 15;  // on-board profiles the settings area addresses (offset slot x 128)

std::wstring ResultText(HidCommandResult result) { return std::to_wstring(static_cast<int>(result)); }

}  // namespace

template <class Write>
HidCommandResult CMoraventMouseDevice::RunSession(Write write) {
  // Through the receiver every step waits for the mouse to be in reach.
  const HidCommandResult result = RunUploadSession(m_commandChannel, true, write);
  NoteUploadResult(result);
  return result;
}

HidCommandResult CMoraventMouseDevice::RefreshDeviceInfo() {
  CHidCommandChannel& channel = m_commandChannel;
  if (channel.IsReceiverLink() && !channel.QueryLinkOnline()) return HID_CMD_NOT_REACHABLE;
  return ReadDeviceInfo();
}

int CMoraventMouseDevice::MacroCount() { return MacroListFile::Read(GetDeviceDataFolder()).Count(); }

// ---- Settings block -----------------------------------------------------------------------------

MouseSettingsBlock CMoraventMouseDevice::ProfileBlockOver(const MouseSettingsBlock& over, DWORD firstByte) {
  MouseSettingsBlock block = over;
  block.PutActiveStage(m_profile.GetStageActive());
  block.PutSystemStages(m_profile.GetSystemStages());
  block.PutDpiStages(m_profile.GetDpiStages());
  block.PutLight(m_profile.GetLightInfo(), m_defaultLightValues);
  block.bytes[MouseSettingsBlock::kProfileByte] = static_cast<BYTE>(firstByte);
  return block;
}

int CMoraventMouseDevice::UploadProfileBlock(int slot, DWORD firstByte, DWORD, DWORD, DWORD) {
  if (slot < 0 || slot > kMaxSlot) {
    DebugLog(L"mouse settings block: no on-board profile " + std::to_wstring(slot));
    return HID_CMD_NO_REPLY;
  }
  const MouseSettingsBlock block = ProfileBlock(firstByte);
  // The bytes the profile does not own go back as the device gave them: without a read on this
  // connection there is nothing to give back.
  if (!m_blockRead) {
    DebugLog(L"mouse settings block not uploaded: no block of this device was read on this connection");
    NoteRefusedBeforeConnectFinished();
    return HID_CMD_NO_REPLY;
  }
  const HidCommandResult result = RunSession([&] {
    return m_commandChannel.WriteConfig(block.bytes, static_cast<int>(MouseSettingsBlock::kSize),
                                        slot * MouseSettingsBlock::kProfileStride);
  });
  if (result == HID_CMD_OK && slot == 0) m_owner.WroteBlock(block.bytes, MouseSettingsBlock::kSize);
  if (result != HID_CMD_OK) DebugLog(L"mouse settings block not uploaded (" + ResultText(result) + L")");
  return result;
}

// ---- Key table ----------------------------------------------------------------------------------

void CMoraventMouseDevice::BuildKeySlotMap() {
  // Each key sits in its own slot, whatever the device holds there.
  const std::vector<KeyAssignment> stored = StoredKeyList();
  const int keys = m_deviceInfo.KeyCount();
  key_slots::BuildSlotMap(keys, m_keySlotMap);
  m_untiedKeys.Check(L"mouse", key_slots::UntiedKeys(m_keySlotMap, keys, stored.size()));
}

std::vector<KeyAssignment> CMoraventMouseDevice::StoredKeyList() {
  SetProfilePaths();
  // Read beside the page's profile document: taking the file into it would leave the page's records (the
  // keys, the stages the uploads send) behind what the document holds.
  m_profile.LoadOtherProfile(m_profile.GetProfilePath());
  return m_profile.GetOtherProfileKeyList();
}

std::vector<int> CMoraventMouseDevice::GetMacroRefs() {
  return key_slots::MacroRefs(m_keySlotMap, m_deviceInfo.KeyCount(), GetKeyList(), MacroCount());
}

int CMoraventMouseDevice::UploadCurrentKeyTable(int bank) { return UploadKeyTable(bank, m_keyList); }

int CMoraventMouseDevice::UploadKeyTable(int bank, const KeyAssignmentMap& keys) {
  CHidCommandChannel& channel = m_commandChannel;
  if (!channel.IsOpen()) return HID_CMD_NO_REPLY;
  const HidCommandResult info = RefreshDeviceInfo();
  if (info != HID_CMD_OK) {
    DebugLog(L"mouse key table not uploaded: no device information (" + ResultText(info) + L")");
    NoteUploadResult(info);
    return info;
  }
  const int count = m_deviceInfo.KeyCount();
  // The upload starts from the table read at connect: without it every key would be overwritten.
  if (count > key_slots::kMaxKeys) {
    DebugLog(L"mouse key table not uploaded: the device reports " + std::to_wstring(count) + L" keys");
    return HID_CMD_NO_REPLY;
  }
  if (!m_keyTableRead || count != m_keyTableKeys) {
    DebugLog(L"mouse key table not uploaded: no key table of this device was read on this connection");
    NoteRefusedBeforeConnectFinished();
    return HID_CMD_NO_REPLY;
  }
  const std::vector<KeyAssignment> list = KeyListOf(keys);
  const std::vector<BYTE> table = key_slots::BuildTable(m_keyTableCopy, count, m_keySlotMap, list, MacroCount());
  channel.SetTableSize(static_cast<USHORT>(table.size()));
  const HidCommandResult result = RunSession([&] { return channel.WriteKeyTable(table.data(), bank); });
  if (result == HID_CMD_OK && bank == 0) m_owner.WroteKeys(table.data(), table.size());
  if (result != HID_CMD_OK) DebugLog(L"mouse key table not uploaded (" + ResultText(result) + L")");
  return key_slots::ResultWithSkippedKeys(L"mouse", result, m_keySlotMap, count, list);
}

bool CMoraventMouseDevice::HasKeysWithoutSlot() {
  // Before the key table is read no slot is known: the keys go with the connect's end.
  if (!m_keyTableRead) return false;
  return !key_slots::SkippedChangedKeys(m_keySlotMap, m_deviceInfo.KeyCount(), GetKeyList()).empty();
}

// ---- Macros -------------------------------------------------------------------------------------

int CMoraventMouseDevice::MacroExcess(const std::vector<int>& macroIndices) {
  const MacroListFile macros = MacroListFile::Read(GetDeviceDataFolder());
  if (!macros.IsRead() || macroIndices.empty()) return 0;
  // Measured against the space the device reports now, as the upload that follows will be.
  if (m_commandChannel.IsOpen()) {
    const HidCommandResult info = RefreshDeviceInfo();
    if (info != HID_CMD_OK) DebugLog(L"mouse macro space not read (" + ResultText(info) + L"); the last known is used");
  }
  return macros.Excess(macroIndices, m_deviceInfo.MacroSpaceBytes());
}

int CMoraventMouseDevice::UploadMacros(const std::vector<int>& macroIndices) {
  CHidCommandChannel& channel = m_commandChannel;
  if (channel.IsOpen()) {
    const HidCommandResult info = RefreshDeviceInfo();
    if (info != HID_CMD_OK) {
      DebugLog(L"mouse macros not uploaded: no device information (" + ResultText(info) + L")");
      NoteUploadResult(info);
      return -1;
    }
  }
  const MacroListFile macros = MacroListFile::Read(GetDeviceDataFolder());
  if (!macros.IsRead() || macroIndices.empty()) return 0;
  if (!channel.IsOpen()) {
    DebugLog(L"mouse macros not uploaded: the device is not connected");
    return -1;
  }
  std::vector<EventListBlob::EventList> lists;
  for (int index : macroIndices) lists.push_back(macros.Events(index));
  const size_t total = EventListBlob::SizeOf(lists);
  const size_t space = m_deviceInfo.MacroSpaceBytes();
  if (total > space) return static_cast<int>(((total - space) >> 2) + 1);
  std::vector<BYTE> blob = EventListBlob::Build(lists, space);
  if (blob.empty()) return -1;
  const HidCommandResult result =
      RunSession([&] { return channel.WriteMacroData(blob.data(), static_cast<int>(blob.size())); });
  if (result != HID_CMD_OK) {
    DebugLog(L"mouse macros not uploaded (" + ResultText(result) + L")");
    return -1;
  }
  return 0;
}

// ---- Recoil data --------------------------------------------------------------------------------

std::vector<BYTE> CMoraventMouseDevice::ShootDataBlob(std::wstring* whyNot) {
  const CDuiString folder = GetDeviceDataFolder();
  std::vector<EventListBlob::EventList> lists;
  for (int gun = 0; gun < kShootFiles; ++gun) {
    const Json::Value file = CJsonFile::ReadUserJsonFile(folder + ShootFile::FileName(gun), ShootFile::HasShape);
    lists.push_back(EventListBlob::FromJsonEvents(JsonGet(file, "Events")));
  }
  // The recoil data share the limits of the device's event space: the 16-bit length and offsets, and the
  // space the device reports.
  std::vector<BYTE> blob = EventListBlob::Build(lists, m_deviceInfo.MacroSpaceBytes());
  if (blob.empty() && whyNot != nullptr)
    *whyNot = L"mouse recoil data not uploaded: " + std::to_wstring(EventListBlob::SizeOf(lists)) +
              L" bytes do not fit the device's " + std::to_wstring(m_deviceInfo.MacroSpaceBytes());
  return blob;
}

int CMoraventMouseDevice::UploadShootData() {
  CHidCommandChannel& channel = m_commandChannel;
  if (!channel.IsOpen()) return HID_CMD_NO_REPLY;
  const HidCommandResult info = RefreshDeviceInfo();
  if (info != HID_CMD_OK) {
    DebugLog(L"mouse recoil data not uploaded: no device information (" + ResultText(info) + L")");
    SetShootDataMissed(true);
    NoteUploadResult(info);
    return info;
  }
  std::wstring whyNot;
  const std::vector<BYTE> blob = ShootDataBlob(&whyNot);
  if (blob.empty()) {
    DebugLog(whyNot);
    return HID_CMD_NO_REPLY;
  }
  const HidCommandResult result =
      RunSession([&] { return channel.WriteShootData(blob.data(), static_cast<int>(blob.size())); });
  if (result != HID_CMD_OK) DebugLog(L"mouse recoil data not uploaded (" + ResultText(result) + L")");
  // Any failure keeps the pattern for the catch-up, as a silence does.
  SetShootDataMissed(result != HID_CMD_OK);
  return result;
}
