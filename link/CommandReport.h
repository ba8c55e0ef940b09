// Layout of the 64-byte command report and the helpers every exchange uses on it.
#pragma once
#include <windows.h>

#include <string>

namespace command_report {
constexpr size_t kSize = 64;
constexpr BYTE kReportId = 0x04;
constexpr size_t kChecksumLow = 1;   // bytes 1-2, low byte first: checksum, or CRC on the light stream
constexpr size_t kCommand = 3;
constexpr size_t kLength = 4;
constexpr size_t kOffsetLow = 5;     // bytes 5-6, low byte first
constexpr size_t kStatus = 7;
constexpr size_t kPayload = 8;
constexpr size_t kMaxPayload = kSize - kPayload;  // 56
constexpr size_t kCrcFirst = 3;      // the CRC covers bytes 3-31
constexpr size_t kCrcCount = 29;
constexpr BYTE kStatusFF = 0xFF;
constexpr BYTE kStatusFE = 0xFE;
constexpr BYTE kNotReachable = 0xAA;  // receiver: the device behind it does not answer
// Every reply of the devices echoes its request's command, length and offset (bytes 3-6), for every
// command, commands without payload with length and offset 0; the receiver's word that the device behind
// it is out of reach carries 0xAA in byte 3, and in bytes 4-6 whatever the receiver puts there.
constexpr size_t kEchoFirst = kCommand;
constexpr size_t kEchoEnd = kStatus;  // one past the echoed bytes
}  // namespace command_report

// Sum of bytes 3-63 into bytes 1-2 (low byte first), kept to 16 bits.
void StoreReportChecksum(BYTE* report);
USHORT ReportChecksum(const BYTE* report);

// Crc16Modbus of bytes 3-31 into bytes 1-2, and its check on a reply.
void StoreReportCrc(BYTE* report);
bool ReportCrcMatches(const BYTE* report);

// Whether `reply` answers `request`: the same command, length and offset.
bool AnswersRequest(const BYTE* reply, const BYTE* request);
// Whether `reply`, read through the receiver for `request`, is the receiver's word that the device behind
// it is out of reach: command 0xAA, whatever its bytes 4-6 hold, and not the answer to a 0xAA request
// itself.
bool TellsNotReachable(const BYTE* reply, const BYTE* request);
// Whether `reply`, the receiver's answer to a 0xAA request, tells that the device behind it is online:
// byte 8 is 0xFF and the status marks no error.
bool TellsLinkOnline(const BYTE* reply);

// One line of the hex dump of 32 report bytes, as the diagnostics show every request and reply.
std::wstring FormatHexDumpLine(const BYTE* bytes32);
