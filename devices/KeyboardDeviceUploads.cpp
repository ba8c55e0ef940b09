// The keyboard page's key tables (0x09 and the second table 0x27) and its macros (0x15), each in a 0x01 /
// 0x02 session, over the key slot map built at connect, and the whole profile on screen as the catch-up
// writes it off the window's thread. Only logical keys 0..125 take part in the key table and the macro
// references.
#include <algorithm>
#include <string>

#include "CommandSessions.h"
#include "DebugLog.h"
#include "EventListBlob.h"
#include "MacroListFile.h"
#include "MoraventKeyboardDevice.h"

namespace {

std::wstring ResultText(HidCommandResult result) { return std::to_wstring(static_cast<int>(result)); }

std::wstring BankPart(int group) { return L"colour bank " + std::to_wstring(group); }

}  // namespace

std::vector<KeyAssignment> CMoraventKeyboardDevice::UploadedKeys(const std::vector<KeyAssignment>& keys) const {
  std::vector<KeyAssignment> uploaded = keys;
  if (uploaded.size() > static_cast<size_t>(kUploadedKeys)) uploaded.resize(kUploadedKeys);
  return uploaded;
}

bool CMoraventKeyboardDevice::CheckKeyTableBase(const wchar_t* what, int keyCount) {
  if (keyCount > key_slots::kMaxKeys) {
    DebugLog(std::wstring(L"keyboard ") + what + L" not uploaded: the device reports " + std::to_wstring(keyCount) +
             L" keys, more than a key table holds");
    return false;
  }
  // Slots that no key reaches go back as the device had them: without a table read on this connection
  // there is nothing to give back.
  if (!m_keyTableRead || keyCount != m_keyTableKeys) {
    DebugLog(std::wstring(L"keyboard ") + what +
             L" not uploaded: no key table of this device was read on this connection");
    NoteRefusedBeforeConnectFinished();
    return false;
  }
  return true;
}

template <class Write>
HidCommandResult CMoraventKeyboardDevice::RunSession(Write write) {
  const HidCommandResult result = RunUploadSession(m_commandChannel, false, write);
  NoteUploadResult(result);
  return result;
}

template <class Build>
int CMoraventKeyboardDevice::UploadTable(const wchar_t* what, bool alternate, int bank, Build build) {
  CHidCommandChannel& channel = m_commandChannel;
  if (!channel.IsOpen()) return HID_CMD_NO_REPLY;
  const HidCommandResult info = ReadDeviceInfo();
  if (info != HID_CMD_OK) {
    DebugLog(std::wstring(L"keyboard ") + what + L" not uploaded: no device information (" + ResultText(info) + L")");
    NoteUploadResult(info);
    return info;
  }
  const int keys = m_deviceInfo.KeyCount();
  if (!CheckKeyTableBase(what, keys)) return HID_CMD_NO_REPLY;
  const std::vector<BYTE> table = build(keys);
  channel.SetTableSize(static_cast<USHORT>(table.size()));
  const HidCommandResult result = RunSession([&] {
    return alternate ? channel.WriteKeyTableAlt(table.data(), bank) : channel.WriteKeyTable(table.data(), bank);
  });
  if (result == HID_CMD_OK && !alternate && bank == 0) m_owner.WroteKeys(table.data(), table.size());
  if (result != HID_CMD_OK) DebugLog(std::wstring(L"keyboard ") + what + L" not uploaded (" + ResultText(result) + L")");
  return result;
}

// ---- Key table ----------------------------------------------------------------------------------

std::vector<int> CMoraventKeyboardDevice::GetMacroRefs() {
  const int keys = m_keyTableRead ? m_keyTableKeys : 0;
  const MacroListFile macros = MacroListFile::Read(GetDeviceDataFolder());
  return key_slots::MacroRefs(m_keySlotMap, keys, UploadedKeys(GetKeyList()), macros.Count());
}

int CMoraventKeyboardDevice::UploadCurrentKeyTable(int bank) { return UploadKeyTable(bank, m_keyList); }

int CMoraventKeyboardDevice::TableMacroCount() {
  // After a failed macro upload the device may lack the macros: the keys that call one get their default.
  return m_macroUploadFailed ? 0 : MacroListFile::Read(GetDeviceDataFolder()).Count();
}

int CMoraventKeyboardDevice::UploadKeyTable(int bank, const KeyAssignmentMap& keys) {
  const std::vector<KeyAssignment> uploaded = UploadedKeys(KeyListOf(keys));
  int keyCount = 0;
  const int result = UploadTable(L"key table", false, bank, [&](int count) {
    keyCount = count;
    if (m_macroUploadFailed) DebugLog(L"keyboard key table: the last macro upload failed; macro keys get their defaults");
    return key_slots::BuildTable(m_keyTableCopy, count, m_keySlotMap, uploaded, TableMacroCount());
  });
  return key_slots::ResultWithSkippedKeys(L"keyboard", result, m_keySlotMap, keyCount, uploaded);
}

bool CMoraventKeyboardDevice::HasKeysWithoutSlot() {
  // Before the key table is read no slot is known: the keys go with the connect's end.
  if (!m_keyTableRead) return false;
  return !key_slots::SkippedChangedKeys(m_keySlotMap, m_keyTableKeys, UploadedKeys(GetKeyList())).empty();
}

// ---- Second key table ---------------------------------------------------------------------------

int CMoraventKeyboardDevice::UploadCurrentAltKeyTable(int bank) { return UploadAltKeyTable(bank, m_altKeyList); }

int CMoraventKeyboardDevice::UploadAltKeyTable(int bank, const std::vector<KeyAssignment>& keys) {
  return UploadTable(L"second key table", true, bank, [&](int keyCount) {
    // The second table has the key table's form; slots that no key reaches hold the functions the device's
    // key table had at connect.
    std::vector<BYTE> table(m_keyTableCopy, m_keyTableCopy + 3 * keyCount);
    for (size_t j = 0; j < keys.size() && j < static_cast<size_t>(kKeys); ++j) {
      const auto at = m_keySlotMap.find(static_cast<int>(j));
      if (at == m_keySlotMap.end() || at->second < 0 || at->second >= keyCount) continue;
      const KeyAssignment& key = keys[j];
      if (j == 0 && GetSelectedLight() != 0 && key.Default.IsSameFunction(key.Current)) continue;
      BYTE* slot = table.data() + 3 * at->second;
      slot[0] = key.Current.Type;
      slot[1] = key.Current.P1;
      slot[2] = key.Current.P2;
    }
    return table;
  });
}

// ---- Macros -------------------------------------------------------------------------------------

int CMoraventKeyboardDevice::MacroExcess(const std::vector<int>& macroIndices) {
  const MacroListFile macros = MacroListFile::Read(GetDeviceDataFolder());
  if (!macros.IsRead() || macroIndices.empty()) return 0;
  // Measured against the space the keyboard reports now, as the upload that follows will be.
  CHidCommandChannel& channel = m_commandChannel;
  if (channel.IsOpen()) {
    const HidCommandResult info = ReadDeviceInfo();
    if (info != HID_CMD_OK) DebugLog(L"keyboard macro space not read (" + ResultText(info) + L"); the last known is used");
  }
  return macros.Excess(macroIndices, m_deviceInfo.MacroSpaceBytes());
}

int CMoraventKeyboardDevice::UploadMacros(const std::vector<int>& macroIndices) {
  CHidCommandChannel& channel = m_commandChannel;
  const MacroListFile macros = MacroListFile::Read(GetDeviceDataFolder());
  if (macroIndices.empty()) return 0;
  if (!channel.IsOpen()) {
    DebugLog(L"keyboard macros not uploaded: the keyboard is not connected");
    return -1;
  }
  if (macros.GetState() == MacroListFile::State::Missing) return 0;
  if (!macros.IsRead()) {
    m_macroUploadFailed = true;
    DebugLog(L"keyboard macros not uploaded: the macro list cannot be read");
    return -1;
  }
  const HidCommandResult info = ReadDeviceInfo();
  if (info != HID_CMD_OK) {
    m_macroUploadFailed = true;
    DebugLog(L"keyboard macros not uploaded: no device information (" + ResultText(info) + L")");
    NoteUploadResult(info);
    return -1;
  }
  // Each macro file is read once; the blob holds exactly what was measured.
  std::vector<EventListBlob::EventList> lists;
  for (int index : macroIndices) lists.push_back(macros.Events(index));
  const size_t total = EventListBlob::SizeOf(lists);
  const size_t space = m_deviceInfo.MacroSpaceBytes();
  if (total > space) {
    m_macroUploadFailed = true;
    return static_cast<int>(((total - space) >> 2) + 1);
  }
  const std::vector<BYTE> blob = EventListBlob::Build(lists, space);
  if (blob.empty()) {
    m_macroUploadFailed = true;
    DebugLog(L"keyboard macros not uploaded: " + std::to_wstring(total) + L" bytes exceed the macro format");
    return -1;
  }
  const HidCommandResult result =
      RunSession([&] { return channel.WriteMacroData(blob.data(), static_cast<int>(blob.size())); });
  if (result != HID_CMD_OK) {
    m_macroUploadFailed = true;
    DebugLog(L"keyboard macros not uploaded (" + ResultText(result) + L")");
    return -1;
  }
  m_macroUploadFailed = false;
  return 0;
}

// ---- The owner's write ----------------------------------------------------------------------------

ScreenWrite CMoraventKeyboardDevice::PlanScreenWrite(unsigned parts, const ScreenWrite* sameParts) {
  ScreenWrite write;
  if ((parts & ShareBlock) != 0) {
    if (!m_blockRead) {
      write.WaitForConnect(ScreenWrite::kBlockPart);
    } else {
      const KeyboardSettingsBlock block = ProfileBlock(0);
      AddBlockPart(write, block.bytes, KeyboardSettingsBlock::kSize);
    }
  }
  if ((parts & ShareKeys) != 0) PlanKeyParts(write);
  if ((parts & ShareColors) != 0) PlanColorParts(write, sameParts);
  return write;
}

void CMoraventKeyboardDevice::PlanKeyParts(ScreenWrite& write) {
  // The macros as UploadMacros sends them, then the key table that calls them.
  const std::vector<int> refs = GetMacroRefs();
  const MacroListFile macros = MacroListFile::Read(GetDeviceDataFolder());
  if (refs.empty() || macros.GetState() == MacroListFile::State::Missing) {
    // Nothing to send.
  } else if (!macros.IsRead()) {
    write.Skip(ScreenWrite::kMacroPart, MissCause::Refused, L"keyboard macros not uploaded: the macro list cannot be read");
  } else {
    AddMacroPart(write, macros, refs);
  }
  const int keys = m_deviceInfo.KeyCount();
  if (write.IsSkipped(ScreenWrite::kMacroPart)) {
    // A key table whose macros did not arrive is not sent.
  } else if (keys > key_slots::kMaxKeys) {
    write.Skip(ScreenWrite::kKeyTablePart, MissCause::Refused,
               L"keyboard key table not uploaded: the device reports " + std::to_wstring(keys) + L" keys");
  } else if (!m_keyTableRead || keys != m_keyTableKeys) {
    write.WaitForConnect(ScreenWrite::kKeyTablePart);
  } else {
    const int macroCount = write.Has(ScreenWrite::kMacroPart) ? macros.Count() : TableMacroCount();
    AddKeyTablePart(write, key_slots::BuildTable(m_keyTableCopy, keys, m_keySlotMap, UploadedKeys(GetKeyList()), macroCount));
  }
}

void CMoraventKeyboardDevice::PlanColorParts(ScreenWrite& write, const ScreenWrite* sameParts) {
  CHidCommandChannel& channel = m_commandChannel;
  const int keys = m_deviceInfo.KeyCount();
  // The colour banks: the group shown and every group painted while its bank was not written (all of them
  // when only the record's mark is left of that).
  std::vector<int> groups;
  const int shown = LockedLightParams().CustomGroup;
  if (sameParts == nullptr) {
    const std::set<int> unwritten = UnwrittenBanks();
    if (IsCustomLightGroupValid(shown)) groups.push_back(shown);
    for (int group : unwritten)
      if (group != shown) groups.push_back(group);
  } else {
    for (int group = 0; group < kCustomLightGroupCount; ++group)
      if (sameParts->Has(BankPart(group))) groups.push_back(group);
  }
  if (!groups.empty() && !m_positionTableRead) {
    write.WaitForConnect(L"colour banks");
    return;
  }
  const int length = ColorBankLength(keys);
  for (int group : groups) {
    const ColorBankImage image = GroupBankImage(group);
    write.Add(BankPart(group), {image.begin(), image.begin() + length}, [&channel, image, length, group] {
      return channel.WriteProfileColors(image.data(), length, group, kColorBankSize);
    });
  }
}

void CMoraventKeyboardDevice::TakeScreenWriteResults(const ScreenWrite& write, const std::vector<HidCommandResult>& results) {
  AgreeOnWrittenParts(write, results);
  if (write.Has(ScreenWrite::kMacroPart) || write.IsSkipped(ScreenWrite::kMacroPart))
    m_macroUploadFailed = write.ResultOf(ScreenWrite::kMacroPart, results) != HID_CMD_OK;
  // A bank is written once a write of it passed; one that failed, or that the run did not reach, waits.
  for (int group = 0; group < kCustomLightGroupCount; ++group) {
    if (!write.Has(BankPart(group))) continue;
    if (write.ResultOf(BankPart(group), results) == HID_CMD_OK) {
      m_owner.NoteColorGroup(group, false);
      if (const std::vector<BYTE>* bytes = write.BytesOf(BankPart(group))) {
        ColorBankImage image{};
        std::copy_n(bytes->begin(), std::min(bytes->size(), image.size()), image.begin());
        AgreeOnBank(group, image);
      }
    } else {
      // A restart before the device takes them writes them too.
      m_owner.NoteColorGroup(group, true);
    }
  }
}
