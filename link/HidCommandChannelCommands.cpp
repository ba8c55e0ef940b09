// The command builders of CHidCommandChannel: each fills the command report, cuts long data into chunks,
// takes its builder lock around each exchange and turns the reply into a result.
#include <cstring>

#include "CommandReport.h"
#include "DeviceBlocks.h"
#include "HidCommandChannel.h"
#include "../common/DebugLog.h"

using namespace command_report;

namespace {

enum : BYTE {
  CMD_BEGIN_SESSION = 0x01,
  CMD_END_SESSION = 0x02,
  CMD_READ_DEVICE_INFO = 0x03,
  CMD_READ_CONFIG = 0x05,
  CMD_WRITE_CONFIG = 0x06,
  CMD_READ_KEY_TABLE = 0x07,
  CMD_WRITE_KEY_TABLE = 0x09,
  CMD_READ_PROFILE_COLORS = 0x0A,
  CMD_WRITE_PROFILE_COLORS = 0x0B,
  CMD_STREAM_LIGHT_FRAME = 0x12,
  CMD_WRITE_MACRO_DATA = 0x15,
  CMD_WRITE_SHOOT_DATA = 0x17,
  CMD_READ_POWER_STATUS = 0x1A,
  CMD_READ_KEY_TABLE_ALT = 0x1B,
  CMD_ENTER_HOST_LIGHT_MODE = 0x1C,
  CMD_WRITE_KEY_TABLE_ALT = 0x27,
  CMD_RECEIVER_QUERY = 0xAA,
};

constexpr DWORD kKeyTableBankSize = 512;

void StartReport(BYTE* report, BYTE command) {
  memset(report, 0, kSize);
  report[0] = kReportId;
  report[kCommand] = command;
  report[kStatus] = 0;
}

void SetLengthAndOffset(BYTE* report, BYTE length, DWORD offset) {
  report[kLength] = length;
  report[kOffsetLow] = static_cast<BYTE>(offset & 0xFF);
  report[kOffsetLow + 1] = static_cast<BYTE>((offset >> 8) & 0xFF);
}

HidCommandResult StatusResult(const BYTE* reply) {
  if (reply[kStatus] == kStatusFF) return HID_CMD_STATUS_FF;
  if (reply[kStatus] == kStatusFE) return HID_CMD_STATUS_FE;
  return HID_CMD_OK;
}

}  // namespace

HidCommandResult CHidCommandChannel::RunChunked(BYTE command, Transfer kind, const BYTE* source, BYTE* target,
                                                size_t total, size_t chunkSize, DWORD offsetBase,
                                                CRITICAL_SECTION* lock, bool* dropped) {
  // The report is cleared once: a chunk shorter than the one before leaves that chunk's later payload bytes
  // behind its own, and the checksum covers them: the devices have always been sent their reports this way.
  BYTE report[kSize];
  StartReport(report, command);
  // Holds the previous chunk's reply between chunks.
  BYTE reply[kSize] = {};
  if (chunkSize == 0 || chunkSize > kMaxPayload) chunkSize = kMaxPayload;
  if (kind != Transfer::Stream && HoldsBack()) return HID_CMD_NO_REPLY;

  for (size_t position = 0; position < total; position += chunkSize) {
    const size_t length = position + chunkSize < total ? chunkSize : total - position;
    SetLengthAndOffset(report, static_cast<BYTE>(length), offsetBase + static_cast<DWORD>(position));
    if (kind != Transfer::Read) memcpy(report + kPayload, source + position, length);
    StoreReportChecksum(report);

    HidCommandResult result;
    if (kind == Transfer::Stream) {
      // Another exchange is running: a light frame is dropped rather than delayed.
      bool skipped = IsBusy();
      if (!skipped) {
        ChannelLock guard(*this, lock);
        result = Exchange(true, report, kSize, reply, kSize, nullptr, &skipped);
      }
      if (skipped) {
        DebugLog(L"放弃灯光数据");
        if (dropped != nullptr) *dropped = true;
        result = HID_CMD_OK;
      }
    } else {
      ChannelLock guard(*this, lock);
      result = Transact(report, kSize, reply, kSize, nullptr);
    }
    if (result != HID_CMD_OK) return result;
    HidCommandResult status = StatusResult(reply);
    if (status != HID_CMD_OK) return status;
    if (kind == Transfer::Read) memcpy(target + position, reply + kPayload, length);
  }
  return HID_CMD_OK;
}

HidCommandResult CHidCommandChannel::RunSingle(BYTE command, BYTE length, USHORT offset, BYTE* reply) {
  BYTE report[kSize];
  StartReport(report, command);
  SetLengthAndOffset(report, length, offset);
  StoreReportChecksum(report);
  memset(reply, 0, kSize);
  if (HoldsBack()) return HID_CMD_NO_REPLY;
  ChannelLock guard(*this, &m_commandLock);
  return Transact(report, kSize, reply, kSize, nullptr);
}

HidCommandResult CHidCommandChannel::BeginSession() {
  BYTE reply[kSize];
  HidCommandResult result = RunSingle(CMD_BEGIN_SESSION, 0, 0, reply);
  return result != HID_CMD_OK ? result : StatusResult(reply);
}

HidCommandResult CHidCommandChannel::EndSession(int /*unused*/) {
  // Nothing to wait for when nothing is sent.
  if (SendsNothing()) return HID_CMD_NO_REPLY;
  // The device needs a moment after the last write of a sequence before it takes the end.
  Sleep(kEndSessionPauseMs);
  BYTE reply[kSize];
  HidCommandResult result = RunSingle(CMD_END_SESSION, 0, 0, reply);
  return result != HID_CMD_OK ? result : StatusResult(reply);
}

HidCommandResult CHidCommandChannel::EnterHostLightMode() {
  BYTE reply[kSize];
  HidCommandResult result = RunSingle(CMD_ENTER_HOST_LIGHT_MODE, 0, 0, reply);
  return result != HID_CMD_OK ? result : StatusResult(reply);
}

HidCommandResult CHidCommandChannel::ReadDeviceInfo(BYTE* info) {
  BYTE block[DeviceInfoBlock::kSize] = {};
  HidCommandResult result = RunChunked(CMD_READ_DEVICE_INFO, Transfer::Read, nullptr, block, sizeof(block),
                                       GetChunkSize(), 0, &m_commandLock);
  if (result != HID_CMD_OK) return result;
  if (info != nullptr) memcpy(info, block, sizeof(block));
  return HID_CMD_OK;
}

HidCommandResult CHidCommandChannel::WriteKeyTable(const BYTE* table, int bank) {
  if (bank != 0) return HID_CMD_BAD_BANK;
  return RunChunked(CMD_WRITE_KEY_TABLE, Transfer::Write, table, nullptr, GetTableSize(), GetChunkSize(),
                    static_cast<DWORD>(bank) * kKeyTableBankSize, &m_commandLock);
}

HidCommandResult CHidCommandChannel::WriteKeyTableAlt(const BYTE* table, int bank) {
  if (bank != 0) return HID_CMD_BAD_BANK;
  return RunChunked(CMD_WRITE_KEY_TABLE_ALT, Transfer::Write, table, nullptr, GetTableSize(), GetChunkSize(),
                    static_cast<DWORD>(bank) * kKeyTableBankSize, &m_commandLock);
}

HidCommandResult CHidCommandChannel::WriteMacroData(const BYTE* data, int length) {
  if (length <= 0) return HID_CMD_OK;
  return RunChunked(CMD_WRITE_MACRO_DATA, Transfer::Write, data, nullptr, static_cast<size_t>(length),
                    GetChunkSize(), 0, &m_commandLock);
}

HidCommandResult CHidCommandChannel::WriteShootData(const BYTE* data, int length) {
  if (length <= 0) return HID_CMD_OK;
  return RunChunked(CMD_WRITE_SHOOT_DATA, Transfer::Write, data, nullptr, static_cast<size_t>(length),
                    kShootChunkSize, 0, nullptr);
}

HidCommandResult CHidCommandChannel::ReadKeyTable(BYTE* table) {
  return RunChunked(CMD_READ_KEY_TABLE, Transfer::Read, nullptr, table, GetTableSize(), GetChunkSize(), 0,
                    &m_commandLock);
}

HidCommandResult CHidCommandChannel::ReadKeyTableAlt(BYTE* table) {
  // One byte per key.
  return RunChunked(CMD_READ_KEY_TABLE_ALT, Transfer::Read, nullptr, table, GetTableSize() / 3, GetChunkSize(),
                    0, &m_commandLock);
}

HidCommandResult CHidCommandChannel::ReadProfileColors(BYTE* buffer, int length, int bank, int bankSize) {
  if (length <= 0) return HID_CMD_OK;
  return RunChunked(CMD_READ_PROFILE_COLORS, Transfer::Read, nullptr, buffer, static_cast<size_t>(length),
                    GetChunkSize(), static_cast<DWORD>(bank * bankSize), &m_commandLock);
}

HidCommandResult CHidCommandChannel::WriteProfileColors(const BYTE* data, int length, int bank, int bankSize) {
  if (length <= 0) return HID_CMD_OK;
  return RunChunked(CMD_WRITE_PROFILE_COLORS, Transfer::Write, data, nullptr, static_cast<size_t>(length),
                    GetChunkSize(), static_cast<DWORD>(bank * bankSize), &m_lightLock);
}

HidCommandResult CHidCommandChannel::StreamLightFrame(const BYTE* data, int length, bool* dropped) {
  if (dropped != nullptr) *dropped = false;
  if (length <= 0) return HID_CMD_OK;
  return RunChunked(CMD_STREAM_LIGHT_FRAME, Transfer::Stream, data, nullptr, static_cast<size_t>(length),
                    GetChunkSize(), 0, &m_lightLock, dropped);
}

HidCommandResult CHidCommandChannel::WriteConfig(const BYTE* data, int length, int base) {
  if (length <= 0) return HID_CMD_OK;
  return RunChunked(CMD_WRITE_CONFIG, Transfer::Write, data, nullptr, static_cast<size_t>(length), GetChunkSize(),
                    static_cast<DWORD>(base), &m_commandLock);
}

HidCommandResult CHidCommandChannel::ReadConfig(BYTE* buffer, int length, int base) {
  if (length <= 0) return HID_CMD_OK;
  return RunChunked(CMD_READ_CONFIG, Transfer::Read, nullptr, buffer, static_cast<size_t>(length), GetChunkSize(),
                    static_cast<DWORD>(base), &m_commandLock);
}

HidCommandResult CHidCommandChannel::ReadPowerStatus(BYTE* buffer, int length, int offset) {
  BYTE reply[kSize];
  HidCommandResult result =
      RunSingle(CMD_READ_POWER_STATUS, static_cast<BYTE>(length), static_cast<USHORT>(offset), reply);
  if (result != HID_CMD_OK) return result;
  // A reply holds at most 56 payload bytes, whatever length the caller asked for.
  size_t count = length < 0 ? 0 : static_cast<size_t>(length);
  if (count > kMaxPayload) count = kMaxPayload;
  if (buffer != nullptr) memcpy(buffer, reply + kPayload, count);
  return HID_CMD_OK;
}

bool CHidCommandChannel::QueryLinkOnline() {
  if (!IsReceiverLink()) return true;
  BYTE reply[kSize];
  return RunSingle(CMD_RECEIVER_QUERY, 0, 0, reply) == HID_CMD_OK && TellsLinkOnline(reply);
}

bool CHidCommandChannel::QueryReceiverKind() {
  if (!IsReceiverLink()) return true;
  bool highSpeed = false;
  return QueryReceiverKind(highSpeed) == HID_CMD_OK && highSpeed;
}

HidCommandResult CHidCommandChannel::QueryReceiverKind(bool& highSpeed) {
  if (!IsReceiverLink()) {
    highSpeed = true;
    return HID_CMD_OK;
  }
  BYTE reply[kSize];
  HidCommandResult result = RunSingle(CMD_RECEIVER_QUERY, 0, 0, reply);
  if (result == HID_CMD_OK) result = StatusResult(reply);
  if (result != HID_CMD_OK) return result;
  highSpeed = reply[receiver_reply::kReceiverKind] == receiver_reply::kHighSpeedKind;
  return HID_CMD_OK;
}
