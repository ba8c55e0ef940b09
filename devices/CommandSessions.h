// The command sequences that every device page runs the same way: an upload inside a 0x01 / 0x02
// session, the read of the current on-board profile with its settings block, and the connect's reads of
// the device information with the key tables. Device I/O only: they run on any thread.
//
// On a 2.4 GHz link a page may ask the receiver before each step whether the device is in reach (the
// mouse does, the keyboard does not). An unreachable device before 0x01 gets nothing more; a session that
// was opened is always closed, whatever happened inside it. The result is the first failure, or HID_CMD_OK.
#pragma once
#include <windows.h>

#include <array>
#include <cstddef>

#include "DeviceBlocks.h"
#include "HidCommandChannel.h"
#include "KeySlotTable.h"

template <class Write>
HidCommandResult RunUploadSession(CHidCommandChannel& channel, bool askReceiver, Write write) {
  if (!channel.IsOpen()) return HID_CMD_NO_REPLY;
  const bool query = askReceiver && channel.IsReceiverLink();
  auto reachable = [&] { return !query || channel.QueryLinkOnline(); };
  if (!reachable()) return HID_CMD_NOT_REACHABLE;
  HidCommandResult result = channel.BeginSession();
  if (result == HID_CMD_OK) result = reachable() ? write() : HID_CMD_NOT_REACHABLE;
  const bool closeReachable = reachable();
  const HidCommandResult end = channel.EndSession();
  if (result == HID_CMD_OK) result = closeReachable ? end : HID_CMD_NOT_REACHABLE;
  return result;
}

// Reads the current profile number (1 byte at offset 0) into `profile`, then `size` bytes of its block at
// profile x stride into `block`. `profile` is set once its read passed, also when the block's read fails;
// `block` is written only by a good read.
HidCommandResult ReadCurrentProfileBlock(CHidCommandChannel& channel, bool askReceiver, BYTE& profile, BYTE* block,
                                         size_t size, int stride);

// The connect's reads in one 0x01 / 0x02 session: the device information (0x03), then, when its key count
// fits a table, the key table of that many keys (0x07), and with withPositions the position table (0x1B)
// after a good key table. A read not made keeps HID_CMD_NO_REPLY; the session is closed whatever happened.
struct KeyTableReads {
  HidCommandResult info = HID_CMD_NO_REPLY;
  DeviceInfoBlock infoBlock;
  bool tooManyKeys = false;  // the information names more keys than a table holds: no table was read
  HidCommandResult keyTable = HID_CMD_NO_REPLY;
  std::array<BYTE, key_slots::kTableBytes> keyTableBytes{};
  HidCommandResult positions = HID_CMD_NO_REPLY;
  std::array<BYTE, key_slots::kTableBytes> positionBytes{};
};
KeyTableReads ReadKeyTables(CHidCommandChannel& channel, bool withPositions);
