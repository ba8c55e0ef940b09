// The tool's pure parts: DevCfg.ini fields, log lines, the transfer's packets and progress, the
// mode-switch report and the test firmware image.
#include <gtest/gtest.h>

#include <cstdarg>
#include <utility>
#include <string>
#include <vector>

#include "DeviceConfig.h"
#include "IapPackets.h"
#include "LogLine.h"
#include "ModeSwitchReport.h"
#include "devsim/ReceiverFirmwareImage.h"

namespace {

TEST(HexPairToByte, DigitsOfEitherCaseAndRefusals) {
  struct Case {
    char high, low;
    bool ok;
    BYTE value;
  } cases[] = {{'0', '0', true, 0x00}, {'3', '2', true, 0x32}, {'0', 'F', true, 0x0F}, {'f', 'e', true, 0xFE},
               {'A', 'b', true, 0xAB}, {'9', '9', true, 0x99}, {'G', '0', false, 0}, {'0', 'g', false, 0},
               {' ', '1', false, 0},   {'\0', '0', false, 0}, {'/', ':', false, 0}, {'@', '`', false, 0}};
  for (const auto& c : cases) {
    BYTE byte = 0x5C;
    EXPECT_EQ(HexPairToByte(c.high, c.low, byte), c.ok) << c.high << c.low;
    EXPECT_EQ(byte, c.ok ? c.value : 0x5C) << c.high << c.low;  // unchanged on refusal
  }
}

DevCfgFields Parse(const std::string& text, bool* ok) {
  DevCfgFields fields;
  *ok = ParseDevCfg(reinterpret_cast<const BYTE*>(text.data()), text.size(), fields);
  return fields;
}

TEST(ParseDevCfg, FieldsAtFixedPositions) {
  struct Case {
    std::string text;
    bool ok;
    WORD vid, pid;
    std::string fragment;
  } cases[] = {
      {"320F 2260 mi_02", true, 0x320F, 0x2260, "mi_02"},
      {"320f-2260-mi_02", true, 0x320F, 0x2260, "mi_02"},     // separators are not read
      {"1A86 FE07 mi_01&col", true, 0x1A86, 0xFE07, "mi_01&col"},
      {"320F 2260 mi_02\r\n", true, 0x320F, 0x2260, "mi_02"},  // a trailing line end is trimmed
      {"320F 2260 mi_02\n", true, 0x320F, 0x2260, "mi_02"},
      {"320F 2260 ", true, 0x320F, 0x2260, ""},
      {"0000 2260 mi_02", true, 0x0000, 0x2260, "mi_02"},
      {std::string("320F 2260 mi\0_02", 16), true, 0x320F, 0x2260, "mi"},  // up to the first zero byte
      {"320F 2260 0123456789", true, 0x320F, 0x2260, "0123456789"},
      {"32G0 2260 mi_02", false, 0, 0, ""},
      {"320F 22x0 mi_02", false, 0, 0, ""},
      {"320F", false, 0, 0, ""},  // the product id is missing
      {"", false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    bool ok = false;
    const DevCfgFields fields = Parse(c.text, &ok);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(fields.vendorId, c.vid) << c.text;
    EXPECT_EQ(fields.productId, c.pid) << c.text;
    EXPECT_EQ(fields.fragment, c.fragment) << c.text;
  }
}

std::string Line(const SYSTEMTIME& time, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = FormatLogLine(time, format, args);
  va_end(args);
  return line;
}

TEST(FormatLogLine, TimeStampTextAndLineEnd) {
  SYSTEMTIME time{};
  time.wHour = 9;
  time.wMinute = 5;
  time.wSecond = 7;
  time.wMilliseconds = 42;
  EXPECT_EQ(Line(time, "IAP upgrade fail![Err#%02d]", 15), "09:05:07:042>> IAP upgrade fail![Err#15]\r\n");
  const char* empty = "";
  EXPECT_EQ(Line(time, empty), "\r\n");
}

TEST(FormatLogLine, LongTextIsCutToTheBuffer) {
  SYSTEMTIME time{};
  const std::string text(6000, 'x');
  const std::string line = Line(time, "%s", text.c_str());
  // The line, its "\r\n" and the terminating zero fill the 5,120-byte buffer exactly.
  EXPECT_EQ(line.size(), kLogLineBufferSize - 1);
  EXPECT_EQ(line.substr(0, 15), "00:00:00:000>> ");
  EXPECT_EQ(line.substr(line.size() - 3), "x\r\n");
  const std::string fits(kLogLineBufferSize - 1 - 15 - 2, 'y');
  EXPECT_EQ(Line(time, "%s", fits.c_str()).size(), kLogLineBufferSize - 1);
  EXPECT_EQ(Line(time, "%s", fits.c_str()).find('y'), 15u);
}

struct Pass {
  std::vector<std::vector<BYTE>> packets;
};

Pass Packets(BYTE command, const std::vector<BYTE>& image) {
  Pass pass;
  const DWORD length = static_cast<DWORD>(image.size());
  for (DWORD offset = 0; offset < length;) {
    BYTE packet[36];
    const DWORD size = BuildIapDataPacket(command, image.data(), length, offset, packet);
    pass.packets.emplace_back(packet, packet + size);
    offset += size - 4;
  }
  return pass;
}

TEST(IapPackets, ShippedImageMakes534PacketsTheLastOf28Bytes) {
  std::vector<BYTE> image(17084);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<BYTE>(i * 7);
  const Pass pass = Packets(kIapCmdFirstPass, image);
  ASSERT_EQ(pass.packets.size(), 534u);
  for (size_t i = 0; i + 1 < pass.packets.size(); ++i) ASSERT_EQ(pass.packets[i][1], 32);
  const auto& last = pass.packets.back();
  EXPECT_EQ(last.size(), 32u);
  EXPECT_EQ(last[0], 0x80);
  EXPECT_EQ(last[1], 28);
  EXPECT_EQ(last[2] | (last[3] << 8), 17056);
  EXPECT_EQ(std::vector<BYTE>(last.begin() + 4, last.end()), std::vector<BYTE>(image.end() - 28, image.end()));
  const auto& second = pass.packets[1];
  EXPECT_EQ(second[2], 32);  // offset low byte first
  EXPECT_EQ(second[3], 0);
}

TEST(IapPackets, FullImageEndsWithAFullPacketAtOffset65504) {
  std::vector<BYTE> image(65536, 0xA5);
  const Pass pass = Packets(kIapCmdSecondPass, image);
  ASSERT_EQ(pass.packets.size(), 2048u);
  const auto& last = pass.packets.back();
  EXPECT_EQ(last[0], 0x82);
  EXPECT_EQ(last[1], 32);
  EXPECT_EQ(last[2] | (last[3] << 8), 65504);
}

TEST(IapPackets, CommandPackets) {
  EXPECT_EQ(std::vector<BYTE>(kIapOpenPacket, kIapOpenPacket + 4), (std::vector<BYTE>{0x81, 0x02, 0x00, 0x00}));
  EXPECT_EQ(std::vector<BYTE>(kIapClosePacket, kIapClosePacket + 4), (std::vector<BYTE>{0x83, 0x02, 0x00, 0x00}));
  EXPECT_EQ(std::vector<BYTE>(kIapFinalPacket, kIapFinalPacket + 3), (std::vector<BYTE>{0x84, 0x01, 0x01}));
}

TEST(IapPassProgress, StaysInsideItsPhase) {
  for (DWORD length : {4u, 28u, 32u, 17084u, 65536u}) {
    LONG previous = 0;
    for (DWORD sent = 0; sent < length; sent += (length > 32 ? 32 : 4)) {
      const LONG first = IapPassProgress(kIapCmdFirstPass, sent, length);
      const LONG second = IapPassProgress(kIapCmdSecondPass, sent, length);
      EXPECT_GE(first, 10);
      EXPECT_LE(first, 54);
      EXPECT_GE(second, 55);
      EXPECT_LE(second, 89);
      EXPECT_GE(first, previous);
      previous = first;
    }
  }
  EXPECT_EQ(IapPassProgress(kIapCmdFirstPass, 0, 17084), 10);
  EXPECT_EQ(IapPassProgress(kIapCmdFirstPass, 8544, 17084), 32);  // 8544*4500/17084 = 2250 -> 22
  EXPECT_EQ(IapPassProgress(kIapCmdSecondPass, 17056, 17084), 89);
  // The wait for the receiver's return after the final command: by the time it took of its bound.
  const std::pair<ULONGLONG, LONG> check[] = {{0, 90}, {999, 90}, {1000, 91}, {5000, 95}, {9999, 99}, {10000, 99},
                                              {25000, 99}};
  for (const auto& [elapsed, progress] : check) EXPECT_EQ(IapReturnCheckProgress(elapsed, 10000), progress) << elapsed;
}

TEST(ModeSwitchReport, LayoutOfThe65Bytes) {
  const auto report = BuildModeSwitchReport();
  ASSERT_EQ(report.size(), 65u);
  EXPECT_EQ(report[0], 0x00);
  EXPECT_EQ(report[1], 0x06);
  EXPECT_EQ(report[2], kModeSwitchGuard[0]);
  EXPECT_EQ(report[3], kModeSwitchGuard[1]);
  for (size_t i = 4; i < report.size(); ++i) EXPECT_EQ(report[i], 0) << i;
}

TEST(TestFirmwareImage, OnlyWholeImagesAreAccepted) {
  const auto image = devsim::MakeTestFirmwareImage();
  ASSERT_EQ(image.size(), 17084u);
  uint16_t version = 0;
  EXPECT_TRUE(devsim::CheckTestFirmwareImage(image, &version));
  EXPECT_EQ(version, devsim::kShippedTestImageVersion);

  auto odd = devsim::MakeTestFirmwareImage(17083, 0x0305);
  odd.resize(17084, 0);  // padded by the tool to a multiple of 4
  EXPECT_TRUE(devsim::CheckTestFirmwareImage(odd, &version));
  EXPECT_EQ(version, 0x0305);

  auto corrupted = image;
  corrupted[5000] ^= 0x01;
  EXPECT_FALSE(devsim::CheckTestFirmwareImage(corrupted, nullptr));
  auto cut = image;
  cut.resize(17080);
  EXPECT_FALSE(devsim::CheckTestFirmwareImage(cut, nullptr));
  auto dirtyPadding = image;
  dirtyPadding.push_back(1);
  EXPECT_FALSE(devsim::CheckTestFirmwareImage(dirtyPadding, nullptr));
  EXPECT_FALSE(devsim::CheckTestFirmwareImage(std::vector<uint8_t>(17084, 0), nullptr));
}

}  // namespace
