// The mouse page's writes off the window's thread: the whole profile on screen as the catch-up writes it
// into a mouse that answers again, and the part of a profile that another page changed (both mouse models
// keep one folder). What is written is prepared on the user-interface thread, from the page's records and
// files as they now are (PlanWrites), and written on the page's exchange thread, so that a device the user
// did not touch costs the window nothing. Every step that is not taken, skipped or failed, is this device's
// own miss: it falls behind the profile on screen (told once, as its own) and is brought to it when it
// answers.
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
  if ((parts & (ShareBlock | ShareKeys)) != 0) {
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

ScreenWrite CMoraventMouseDevice::PlanScreenWrite(const ScreenWrite* sameParts) {
  // The recoil data go when a silence or a failure kept them from the device.
  const bool recoil = sameParts != nullptr ? sameParts->Has(kRecoilPart) : m_shootDataMissed;
  return PlanWrites(ShareBlock | ShareKeys | (recoil ? ShareShootData : 0u));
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
  CHidCommandChannel& channel = m_commandChannel;
  if (!channel.IsOpen()) {
    KeepProfileForNextConnect(parts);
    return ShareStart::Missed;
  }
  // Behind already: the catch-up writes it the whole profile when it answers.
  if (IsBehindScreen()) return ShareStart::Missed;
  // Silent: nothing waits for it; from now on it is behind the profile.
  if (channel.IsSilent()) {
    NoteUploadResult(HID_CMD_NO_REPLY);
    return ShareStart::Missed;
  }

  auto write = std::make_shared<const ScreenWrite>(PlanWrites(parts));
  if (write->WaitsForConnect()) {
    // The connect that would have read the device's base was cut short: its end brings the profile.
    NoteRefusedBeforeConnectFinished();
    DebugLog(L"mouse: the shared profile waits for this device's connect to finish");
  }
  if (!write->SkippedParts().empty()) {
    if (write->IsSkipped(ScreenWrite::kMacroPart))
      DebugLog(L"mouse: the macros of the shared profile do not fit this device; its keys keep what it holds");
    NoteUploadResult(HID_CMD_STATUS_FF);
  }
  if (write->Size() == 0) return ShareStart::Missed;

  auto results = std::make_shared<std::vector<HidCommandResult>>();
  const unsigned connection = channel.GetConnectionCount();
  const bool started = RunPeriodicExchange(
      CExchangeWorker::ProfileShare, [write, results] { *results = write->Run(); },
      [this, write, results, connection, done = std::move(done)](bool gaveWay) {
        if (!gaveWay) {
          for (HidCommandResult result : *results) NoteUploadResult(result);
          // What was sent on this connection is what the device holds.
          if (m_commandChannel.GetConnectionCount() == connection)
            TakeScreenWriteResults(*write, *results);
          else if (write->Has(kRecoilPart))
            SetShootDataMissed(write->ResultOf(kRecoilPart, *results) != HID_CMD_OK);
          if (results->size() == write->Size() && results->back() == HID_CMD_OK) {
            DebugLog(L"mouse: the change of the shared profile was written into this device too");
          } else if (results->size() < write->Size()) {
            DebugLog(L"mouse: the shared profile did not reach this device whole; it gets it when it answers");
          }
        }
        done(gaveWay);
      });
  return started ? ShareStart::Started : ShareStart::Busy;
}
