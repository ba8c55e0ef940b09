// The mouse page's writes off the window's thread: the parts of the profile on screen its owner writes
// into the mouse (a change on this page, the whole profile into a mouse behind it, the part of a profile
// that another page changed: both mouse models keep one folder). What is written is prepared on the
// user-interface thread, from the page's records and files as they now are (PlanWrites), and written on
// the page's exchange thread, so that the window never waits on the device. Every step that is not taken,
// skipped or failed, is this device's own miss: it falls behind the profile on screen (told once, as its
// own) and is brought to it when it answers.
#include <functional>
#include <memory>
#include <vector>

#include "CommandSessions.h"
#include "DeviceProfileRecord.h"
#include "DebugLog.h"
#include "MacroListFile.h"
#include "MoraventMouseDevice.h"

namespace {

constexpr wchar_t kRecoilPart[] = L"recoil data";

}  // namespace

ScreenWrite CMoraventMouseDevice::PlanWrites(unsigned parts) {
  CHidCommandChannel& channel = m_commandChannel;
  ScreenWrite write;
  // Without the reads of this connection nothing may be written over the device's own bytes (the connect's
  // end brings them), and macros that do not fit are not the device's.
  if ((parts & ShareBlock) != 0) {
    if (!m_blockRead) {
      write.WaitForConnect(ScreenWrite::kBlockPart);
    } else {
      const MouseSettingsBlock block = ProfileBlock(0);
      AddBlockPart(write, block.bytes, MouseSettingsBlock::kSize);
    }
  }
  if ((parts & ShareKeys) != 0) {
    const std::vector<int> refs = GetMacroRefs();
    const MacroListFile macros = MacroListFile::Read(GetDeviceDataFolder());
    if (macros.IsRead() && !refs.empty()) AddMacroPart(write, macros, refs);
    const int count = m_deviceInfo.KeyCount();
    if (write.IsSkipped(ScreenWrite::kMacroPart)) {
      // A key table whose macros did not arrive is not sent.
    } else if (!m_keyTableRead || count != m_keyTableKeys || count > key_slots::kMaxKeys) {
      write.WaitForConnect(ScreenWrite::kKeyTablePart);
    } else {
      AddKeyTablePart(write, key_slots::BuildTable(m_keyTableCopy, count, m_keySlotMap, GetKeyList(), macros.Count()));
    }
  }
  if ((parts & ShareShootData) != 0) {
    std::wstring whyNot;
    std::vector<BYTE> blob = ShootDataBlob(&whyNot);
    if (blob.empty()) {
      write.Skip(kRecoilPart, MissCause::Refused, whyNot);
    } else {
      std::vector<BYTE> bytes = blob;
      write.Add(kRecoilPart, std::move(bytes), [&channel, blob = std::move(blob)] {
        return RunUploadSession(channel, true,
                                [&] { return channel.WriteShootData(blob.data(), static_cast<int>(blob.size())); });
      });
    }
  }
  return write;
}

ScreenWrite CMoraventMouseDevice::PlanScreenWrite(unsigned parts, const ScreenWrite* sameParts) {
  // The recoil data go when they are owed (the owner asks for them when a silence or a failure kept them
  // from the device).
  const bool recoil = sameParts != nullptr ? sameParts->Has(kRecoilPart) : (parts & ShareShootData) != 0;
  return PlanWrites((parts & (ShareBlock | ShareKeys)) | (recoil ? ShareShootData : 0u));
}

void CMoraventMouseDevice::TakeScreenWriteResults(const ScreenWrite& write, const std::vector<HidCommandResult>& results) {
  AgreeOnWrittenParts(write, results);
  if (write.Has(kRecoilPart)) SetShootDataMissed(write.ResultOf(kRecoilPart, results) != HID_CMD_OK);
}

void CMoraventMouseDevice::KeepProfileForNextConnect(unsigned parts) {
  // The catch-up at the connect writes what a silence kept from the device besides the profile, in this
  // run or after a restart.
  if ((parts & ShareShootData) != 0) SetShootDataMissed(true);
  if (m_profileName.IsEmpty()) return;
  DeviceProfileRecord record(GetDeviceDataFolder());
  if (record.IsBehind(DeviceKey(), m_profileName)) return;
  if (record.SetBehind(DeviceKey(), m_profileName))
    DebugLog(L"mouse: its profile changed while the device was away; its next connect writes the profile into it");
}

CMoraventMouseDevice::ShareStart CMoraventMouseDevice::WriteSharedProfile(unsigned parts,
                                                                          std::function<void(bool gaveWay)> done) {
  if (!m_commandChannel.IsOpen()) {
    KeepProfileForNextConnect(parts);
    return ShareStart::Missed;
  }
  // The owner writes it as a change of this page's: after what the mouse holds was read and merged when a
  // read is owed or out (a mouse back in reach that changed by itself meanwhile keeps its change).
  m_owner.OnShare(parts);
  if (!m_owner.HasWorkPending()) return ShareStart::Missed;
  DebugLog(L"mouse: the change of the shared profile goes to this device too");
  m_owner.WhenIdle([done = std::move(done)] { done(false); });
  return ShareStart::Started;
}
