#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CommandReport.h"
#include "Crc16Modbus.h"
#include "HidCommandChannel.h"
#include "HidInterfaceRecord.h"

namespace {

TEST(Crc16ModbusTest, CheckValueOverDigits) {
  const char* digits = "123456789";
  EXPECT_EQ(Crc16Modbus(reinterpret_cast<const BYTE*>(digits), 9), 0x4B37);
  EXPECT_EQ(Crc16Modbus(nullptr, 0), 0xFFFF);
}

TEST(CommandReportTest, ChecksumSumsBytes3To63KeptTo16Bits) {
  BYTE report[64] = {};
  report[0] = 0x04;
  report[1] = 0x77;  // old checksum bytes are not part of the sum
  report[2] = 0x88;
  for (int i = 3; i < 64; ++i) report[i] = 0xFF;  // 61 x 0xFF = 0x3CC3
  StoreReportChecksum(report);
  EXPECT_EQ(report[1], 0xC3);
  EXPECT_EQ(report[2], 0x3C);
  EXPECT_EQ(report[0], 0x04);
}

TEST(CommandReportTest, CrcCoversBytes3To31Only) {
  BYTE report[64] = {};
  report[3] = 0x12;
  report[4] = 0x18;
  for (int i = 8; i < 32; ++i) report[i] = static_cast<BYTE>(i);
  StoreReportCrc(report);
  USHORT crc = Crc16Modbus(report + 3, 29);
  EXPECT_EQ(report[1], crc & 0xFF);
  EXPECT_EQ(report[2], crc >> 8);
  EXPECT_TRUE(ReportCrcMatches(report));
  report[40] ^= 0xFF;  // outside the covered range
  EXPECT_TRUE(ReportCrcMatches(report));
  report[31] ^= 0x01;
  EXPECT_FALSE(ReportCrcMatches(report));
}

TEST(CommandReportTest, CrcWithOneOfTwoBytesRightFails) {
  BYTE report[64] = {};
  report[3] = 0x12;
  StoreReportCrc(report);
  BYTE lowWrong[64];
  memcpy(lowWrong, report, 64);
  lowWrong[1] ^= 0x01;
  BYTE highWrong[64];
  memcpy(highWrong, report, 64);
  highWrong[2] ^= 0x80;
  EXPECT_FALSE(ReportCrcMatches(lowWrong));
  EXPECT_FALSE(ReportCrcMatches(highWrong));
}

TEST(CommandReportTest, HexDumpLineGroupsOfFour) {
  BYTE bytes[32];
  for (int i = 0; i < 32; ++i) bytes[i] = static_cast<BYTE>(i * 9);
  std::wstring expected =
      L"00 09 12 1b   24 2d 36 3f   48 51 5a 63   6c 75 7e 87  90 99 a2 ab  b4 bd c6 cf  d8 e1 ea f3  fc 05 0e 17";
  EXPECT_EQ(FormatHexDumpLine(bytes), expected);
}

struct PathCase {
  const wchar_t* path;
  USHORT vid, pid, iface, collection;
};

TEST(PathParsingTest, Table) {
  const PathCase cases[] = {
      // The wired mouse's command collection.
      {L"\\\\?\\hid#vid_320f&pid_225a&mi_01&col04#7&1a2b3c4d&0&0003#{4d1e55b2-f16f-11cf-88cb-001111000030}",
       0x320F, 0x225A, 1, 4},
      // Capitals, as some systems write them.
      {L"\\\\?\\HID#VID_320F&PID_2260&MI_02&COL01#7&AB&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}", 0x320F,
       0x2260, 2, 1},
      // A device with one interface and one collection.
      {L"\\\\?\\hid#vid_046d&pid_c077#6&2&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", 0x046D, 0xC077, 0, 0},
      // Digits of either case; digits end at the first other character.
      {L"\\\\?\\hid#vid_aBcD&pid_12g4&mi_0a&col1F#x", 0xABCD, 0x12, 0x0A, 0x1F},
      // A token followed by something that is no digit.
      {L"\\\\?\\hid#vid_&pid_zz&mi_-1&col 2#x", 0, 0, 0, 0},
      // Wider than 16 bits: the low 16 bits are kept.
      {L"\\\\?\\hid#vid_1320f&pid_fff225a&mi_10001&col12345678#x", 0x320F, 0x225A, 1, 0x5678},
      // Nothing at all.
      {L"", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "path " << std::wstring(c.path).size());
    EXPECT_EQ(ParsePathVid(c.path), c.vid);
    EXPECT_EQ(ParsePathPid(c.path), c.pid);
    EXPECT_EQ(ParsePathInterface(c.path), c.iface);
    EXPECT_EQ(ParsePathCollection(c.path), c.collection);
  }
  EXPECT_EQ(ParsePathVid(nullptr), 0);
}

TEST(PathParsingTest, InterfaceTokenNeedsItsAmpersand) {
  // "mi_" inside another word must not count as the interface part.
  EXPECT_EQ(ParsePathInterface(L"\\\\?\\hid#vid_320f&pid_225a#semi_05#x"), 0);
  EXPECT_EQ(ParseHexAfterToken(L"&col12345678", L"&col"), 0x12345678u);
}

TEST(HidInterfaceRecordTest, SameInterfaceIgnoresStateAndPath) {
  HidInterfaceRecord a(0x320F, 0x225A, 1, 4, 2, 0, 0, 0xFF1C, 0x92, 1, 6);
  HidInterfaceRecord b = a;
  b.attached = 1;
  b.paired = 0;
  b.partnerRow = 9;
  b.devicePath = L"\\\\?\\hid#vid_320f&pid_225a&mi_01&col04#1#x";
  EXPECT_TRUE(a.IsSameInterface(b));
  EXPECT_TRUE(b.IsSameInterface(a));

  HidInterfaceRecord c = a;
  c.subType = 0xFF;
  EXPECT_FALSE(a.IsSameInterface(c));
  HidInterfaceRecord fields[8] = {a, a, a, a, a, a, a, a};
  fields[0].vendorId++;
  fields[1].productId++;
  fields[2].interfaceNumber++;
  fields[3].collectionNumber++;
  fields[4].interfaceType++;
  fields[5].subType++;
  fields[6].usagePage++;
  fields[7].usage++;
  for (const auto& f : fields) EXPECT_FALSE(a.IsSameInterface(f));
}

TEST(HidInterfaceRecordTest, DefaultIsZeroAndCopyOwnsPath) {
  HidInterfaceRecord empty;
  EXPECT_EQ(empty.vendorId, 0);
  EXPECT_EQ(empty.partnerRow, 0);
  EXPECT_TRUE(empty.devicePath.IsEmpty());
  HidInterfaceRecord original(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
  original.devicePath = L"path-a";
  HidInterfaceRecord copy(original);
  original.devicePath = L"path-b";
  EXPECT_EQ(copy.devicePath, L"path-a");
  EXPECT_EQ(copy.partnerRow, 11);
  HidInterfaceRecord assigned;
  assigned = copy;
  EXPECT_EQ(assigned.devicePath, L"path-a");
  EXPECT_EQ(assigned.usage, 9);
}

TEST(CommandChannelSettingsTest, TableSizeAndLinkMode) {
  CHidCommandChannel channel;
  EXPECT_EQ(channel.GetTableSize(), 512);
  EXPECT_EQ(channel.SetTableSize(33), 1);
  EXPECT_EQ(channel.SetTableSize(513), 0);
  EXPECT_EQ(channel.GetTableSize(), 33);
  EXPECT_EQ(channel.SetTableSize(512), 1);
  EXPECT_EQ(channel.GetTableSize(), 512);

  EXPECT_FALSE(channel.IsReceiverLink());
  EXPECT_EQ(channel.GetChunkSize(), 56);
  channel.SetLinkMode(2);
  EXPECT_TRUE(channel.IsReceiverLink());
  EXPECT_EQ(channel.GetChunkSize(), 24);
  for (int kind : {0, 3, 1}) {
    channel.SetLinkMode(2);
    channel.SetLinkMode(kind);
    EXPECT_EQ(channel.GetLinkMode(), CHidCommandChannel::LINK_CABLE);
    EXPECT_EQ(channel.GetChunkSize(), 56);
  }
}

}  // namespace
