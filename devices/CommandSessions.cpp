#include "CommandSessions.h"

#include <algorithm>
#include <vector>

HidCommandResult ReadCurrentProfileBlock(CHidCommandChannel& channel, bool askReceiver, BYTE& profile, BYTE* block,
                                         size_t size, int stride) {
  if (!channel.IsOpen()) return HID_CMD_NO_REPLY;
  if (askReceiver && channel.IsReceiverLink() && !channel.QueryLinkOnline()) return HID_CMD_NOT_REACHABLE;
  BYTE current = 0;
  HidCommandResult result = channel.ReadConfig(&current, 1, 0);
  if (result != HID_CMD_OK) return result;
  profile = current;
  std::vector<BYTE> read(size, 0);
  result = channel.ReadConfig(read.data(), static_cast<int>(size), current * stride);
  if (result != HID_CMD_OK) return result;
  std::copy(read.begin(), read.end(), block);
  return HID_CMD_OK;
}

KeyTableReads ReadKeyTables(CHidCommandChannel& channel, bool withPositions) {
  KeyTableReads reads;
  channel.BeginSession();
  reads.info = channel.ReadDeviceInfo(reads.infoBlock.bytes);
  if (reads.info == HID_CMD_OK) {
    reads.tooManyKeys = reads.infoBlock.KeyCount() > key_slots::kMaxKeys ||
                        !channel.SetTableSize(reads.infoBlock.KeyTableSize());
    if (!reads.tooManyKeys) reads.keyTable = channel.ReadKeyTable(reads.keyTableBytes.data());
    if (reads.keyTable == HID_CMD_OK && withPositions) reads.positions = channel.ReadKeyTableAlt(reads.positionBytes.data());
  }
  channel.EndSession();
  return reads;
}
