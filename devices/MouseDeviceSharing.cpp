// The mouse page's part in a profile that another page changed (both mouse models keep one folder): what
// the change owes this device is prepared on the user-interface thread, from the page's records and files
// as they now are, and written on the page's exchange thread, so that a device the user did not touch
// costs the window nothing. Every step that is not taken, skipped or failed, is this device's own miss:
// it falls behind the profile on screen (told once, as its own) and is brought to it when it answers.
#include <functional>
#include <memory>
#include <vector>

#include "CommandSessions.h"
#include "DeviceProfileRecord.h"
#include "DebugLog.h"
#include "EventListBlob.h"
#include "MacroListFile.h"
#include "MoraventMouseDevice.h"

namespace {

using Session = std::function<HidCommandResult()>;

}  // namespace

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

  std::vector<Session> sessions;
  // What each session leaves in the device once it passed: the block and the key table, for the merge.
  int blockAt = -1;
  int keysAt = -1;
  MouseSettingsBlock sentBlock;
  std::vector<BYTE> sentTable;
  // A step that cannot be made now: without the reads of this connection nothing may be written over the
  // device's own bytes (the connect's end brings it), and macros that do not fit are not the device's.
  bool connectUnfinished = false;
  bool refused = false;
  if ((parts & (ShareBlock | ShareKeys)) != 0) {
    if (!m_blockRead) {
      connectUnfinished = true;
    } else {
      const MouseSettingsBlock block = ProfileBlock(0);
      blockAt = static_cast<int>(sessions.size());
      sentBlock = block;
      sessions.push_back([&channel, block] {
        return RunUploadSession(channel, true, [&] {
          return channel.WriteConfig(block.bytes, static_cast<int>(MouseSettingsBlock::kSize), 0);
        });
      });
    }
  }
  if ((parts & ShareKeys) != 0) {
    const std::vector<int> refs = GetMacroRefs();
    const MacroListFile macros = MacroListFile::Read(GetDeviceDataFolder());
    bool macrosSent = true;
    if (macros.IsRead() && !refs.empty()) {
      std::vector<EventListBlob::EventList> lists;
      for (int index : refs) lists.push_back(macros.Events(index));
      const size_t space = m_deviceInfo.MacroSpaceBytes();
      std::vector<BYTE> blob = EventListBlob::SizeOf(lists) <= space ? EventListBlob::Build(lists, space) : std::vector<BYTE>();
      if (blob.empty()) {
        DebugLog(L"mouse: the macros of the shared profile do not fit this device; its keys keep what it holds");
        macrosSent = false;
        refused = true;
      } else {
        sessions.push_back([&channel, blob = std::move(blob)] {
          return RunUploadSession(channel, true,
                                  [&] { return channel.WriteMacroData(blob.data(), static_cast<int>(blob.size())); });
        });
      }
    }
    const int count = m_deviceInfo.KeyCount();
    if (!macrosSent) {
      // A key table whose macros did not arrive is not sent.
    } else if (!m_keyTableRead || count != m_keyTableKeys || count > key_slots::kMaxKeys) {
      connectUnfinished = true;
    } else {
      std::vector<BYTE> table = key_slots::BuildTable(m_keyTableCopy, count, m_keySlotMap, GetKeyList(), macros.Count());
      keysAt = static_cast<int>(sessions.size());
      sentTable = table;
      sessions.push_back([&channel, table = std::move(table)] {
        channel.SetTableSize(static_cast<USHORT>(table.size()));
        return RunUploadSession(channel, true, [&] { return channel.WriteKeyTable(table.data(), 0); });
      });
    }
  }
  int shootAt = -1;
  if ((parts & ShareShootData) != 0) {
    std::vector<BYTE> blob = ShootDataBlob();
    if (blob.empty()) {
      refused = true;
    } else {
      shootAt = static_cast<int>(sessions.size());
      sessions.push_back([&channel, blob = std::move(blob)] {
        return RunUploadSession(channel, true,
                                [&] { return channel.WriteShootData(blob.data(), static_cast<int>(blob.size())); });
      });
    }
  }
  if (connectUnfinished) {
    // The connect that would have read the device's base was cut short: its end brings the profile.
    NoteRefusedBeforeConnectFinished();
    DebugLog(L"mouse: the shared profile waits for this device's connect to finish");
  }
  if (refused) NoteUploadResult(HID_CMD_STATUS_FF);
  if (sessions.empty()) return ShareStart::Missed;

  auto results = std::make_shared<std::vector<HidCommandResult>>();
  const size_t steps = sessions.size();
  const unsigned connection = channel.GetConnectionCount();
  const bool started = RunPeriodicExchange(
      CExchangeWorker::ProfileShare,
      [sessions = std::move(sessions), results] {
        // After a failure the device gets the rest with its catch-up, not a time-out per step here.
        for (const Session& session : sessions) {
          results->push_back(session());
          if (results->back() != HID_CMD_OK) break;
        }
      },
      [this, results, steps, shootAt, blockAt, keysAt, connection, sentBlock, sentTable = std::move(sentTable),
       done = std::move(done)](bool gaveWay) mutable {
        auto passed = [&](int step) {
          return step >= 0 && static_cast<size_t>(step) < results->size() && (*results)[static_cast<size_t>(step)] == HID_CMD_OK;
        };
        if (!gaveWay) {
          for (HidCommandResult result : *results) NoteUploadResult(result);
          // What was sent on this connection is what the device holds.
          if (m_commandChannel.GetConnectionCount() != connection) blockAt = keysAt = -1;
          if (passed(blockAt)) m_agreement.WroteBlock(sentBlock.bytes, MouseSettingsBlock::kSize);
          if (passed(keysAt)) m_agreement.WroteKeys(sentTable.data(), sentTable.size());
          if (shootAt >= 0) SetShootDataMissed(!passed(shootAt));
          if (!results->empty() && results->size() == steps && results->back() == HID_CMD_OK)
            DebugLog(L"mouse: the change of the shared profile was written into this device too");
          else if (results->size() < steps)
            DebugLog(L"mouse: the shared profile did not reach this device whole; it gets it when it answers");
        }
        done(gaveWay);
      });
  return started ? ShareStart::Started : ShareStart::Busy;
}
