#include "CommandReport.h"

#include <cstring>
#include <cwchar>

#include "Crc16Modbus.h"
#include "DeviceBlocks.h"

using namespace command_report;

USHORT ReportChecksum(const BYTE* report) {
  DWORD sum = 0;
  for (size_t i = kCommand; i < kSize; ++i) sum += report[i];
  return static_cast<USHORT>(sum & 0xFFFF);
}

void StoreReportChecksum(BYTE* report) {
  USHORT sum = ReportChecksum(report);
  report[kChecksumLow] = static_cast<BYTE>(sum & 0xFF);
  report[kChecksumLow + 1] = static_cast<BYTE>((sum >> 8) & 0xFF);
}

void StoreReportCrc(BYTE* report) {
  USHORT crc = Crc16Modbus(report + kCrcFirst, kCrcCount);
  report[kChecksumLow] = static_cast<BYTE>(crc & 0xFF);
  report[kChecksumLow + 1] = static_cast<BYTE>((crc >> 8) & 0xFF);
}

bool ReportCrcMatches(const BYTE* report) {
  USHORT crc = Crc16Modbus(report + kCrcFirst, kCrcCount);
  return report[kChecksumLow] == static_cast<BYTE>(crc & 0xFF) &&
         report[kChecksumLow + 1] == static_cast<BYTE>((crc >> 8) & 0xFF);
}

bool AnswersRequest(const BYTE* reply, const BYTE* request) {
  return memcmp(reply + kEchoFirst, request + kEchoFirst, kEchoEnd - kEchoFirst) == 0;
}

bool TellsNotReachable(const BYTE* reply, const BYTE* request) {
  return reply[kCommand] == kNotReachable && request[kCommand] != kNotReachable;
}

bool TellsLinkOnline(const BYTE* reply) {
  return reply[receiver_reply::kOnline] == receiver_reply::kOnlineValue && reply[kStatus] != kStatusFF &&
         reply[kStatus] != kStatusFE;
}

std::wstring FormatHexDumpLine(const BYTE* b) {
  wchar_t line[160];
  swprintf(line, sizeof(line) / sizeof(line[0]),
           L"%02x %02x %02x %02x   %02x %02x %02x %02x   %02x %02x %02x %02x   %02x %02x %02x %02x  "
           L"%02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x",
           b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15],
           b[16], b[17], b[18], b[19], b[20], b[21], b[22], b[23], b[24], b[25], b[26], b[27], b[28], b[29],
           b[30], b[31]);
  return line;
}
