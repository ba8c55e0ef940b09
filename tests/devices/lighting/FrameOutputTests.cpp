// What the frame push shows and sends: button colours, the keyboard's light stream and colour banks,
// the headset's LED reports.
#include <gtest/gtest.h>

#include "FrameOutput.h"
#include "KeyboardCustomColors.h"

namespace {

LedPositionMap NoPositions() {
  LedPositionMap map;
  map.fill(255);
  return map;
}

TEST(FrameOutput, LightButtonColourSwapsGreenAndBlue) {
  const LightButtonColor c = LightButtonColorOf(LedFrame::Pack(0x11, 0x22, 0x33, 0x44));
  EXPECT_EQ(c.color, 0x223311u);
  EXPECT_EQ(c.alpha, 0x44);
}

TEST(FrameOutput, KeyboardStreamPlacesScaledColoursByPosition) {
  LedFrame frame(170);
  LedPositionMap positions = NoPositions();
  frame.Set(0, LedFrame::Pack(200, 100, 50, 128));
  positions[0] = 2;
  frame.Set(1, LedFrame::Pack(255, 255, 255, 255));  // no position: left out
  frame.Set(2, LedFrame::Pack(255, 255, 255, 255));
  positions[2] = 170;  // 3 x 170 + 2 lies outside: skipped
  frame.Set(3, LedFrame::Pack(9, 9, 9, 255));
  positions[3] = 169;
  const LightStreamBuffer stream = BuildKeyboardLightStream(frame, positions);
  LightStreamBuffer expected{};
  expected[6] = 100;
  expected[7] = 50;
  expected[8] = 25;
  expected[507] = expected[508] = expected[509] = 8;
  EXPECT_EQ(stream, expected);

  struct Case {
    int keys, bytes;
  };
  const Case lengths[] = {{104, 312}, {170, 510}, {171, 510}, {0, 0}, {-3, 0}};
  for (const Case& c : lengths) EXPECT_EQ(ColorBankLength(c.keys), c.bytes) << c.keys;
  EXPECT_TRUE(KeyboardStreamsFrame(29));
  EXPECT_TRUE(KeyboardStreamsFrame(30));
  EXPECT_FALSE(KeyboardStreamsFrame(20));
}

TEST(FrameOutput, ColourBanksRawScaledAndReadBack) {
  LedFrame frame(170);
  LedPositionMap positions = NoPositions();
  positions[5] = 0;
  positions[6] = 1;
  frame.Set(5, LedFrame::Pack(200, 100, 50, 128));
  const ColorBankImage raw = BuildColorBankImage(frame, positions, ColorBankForm::Raw);
  EXPECT_EQ(raw[0], 200);
  EXPECT_EQ(raw[1], 100);
  EXPECT_EQ(raw[2], 50);
  const ColorBankImage scaled = BuildColorBankImage(frame, positions, ColorBankForm::ScaledByAlpha);
  EXPECT_EQ(scaled[0], 100);

  ColorBankImage image{};
  image[3] = 7;
  image[4] = 8;
  image[5] = 9;
  frame.Set(6, LedFrame::Pack(1, 1, 1, 77));
  frame.Set(7, LedFrame::Pack(1, 1, 1, 77));  // no position: unchanged
  ApplyColorBankImage(frame, positions, image);
  EXPECT_EQ(frame.Get(6), LedFrame::Pack(7, 8, 9, 77));
  EXPECT_EQ(frame.Get(7), LedFrame::Pack(1, 1, 1, 77));
  EXPECT_EQ(frame.Get(5), LedFrame::Pack(0, 0, 0, 128));

  EXPECT_TRUE(IsCustomLightGroupValid(0));
  EXPECT_TRUE(IsCustomLightGroupValid(127));
  EXPECT_FALSE(IsCustomLightGroupValid(128));
  EXPECT_FALSE(IsCustomLightGroupValid(-1));
}

TEST(FrameOutput, HeadsetReports) {
  LedFrame frame(13);
  for (int led = 0; led < 13; ++led) frame.Set(led, LedFrame::Pack(10 + led, 40 + led, 80 + led, 255));
  frame.Set(12, LedFrame::Pack(255, 255, 255, 255));  // full white: limited to 247
  frame.Set(11, LedFrame::Pack(255, 255, 255, 0));    // alpha 0: dark
  const auto reports = BuildHeadsetLedReports(frame);
  const uint8_t order[12][2] = {{0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD}, {0x22, 0xAB}, {0x22, 0xAE},
                                {0x44, 0xAB}, {0x44, 0xAE}, {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF}};
  for (int n = 0; n < 12; ++n) {
    EXPECT_EQ(reports[n][0], 0xFF);
    EXPECT_EQ(reports[n][1], order[n][0]) << n;
    EXPECT_EQ(reports[n][2], order[n][1]) << n;
    EXPECT_EQ(reports[n][3], 0);
    for (int b = 11; b < 17; ++b) EXPECT_EQ(reports[n][b], 0) << n << "/" << b;
  }
  auto scaled = [](int v) { return static_cast<uint8_t>(v * 255 >> 8); };
  // Red of LEDs 0..6, then of LEDs 7..12 with LED 6 repeated in byte 10.
  const HeadsetLedReport redFirst = {0xFF, 0x22, 0xAA, 0, scaled(10), scaled(11), scaled(12), scaled(13),
                                     scaled(14), scaled(15), scaled(16), 0, 0, 0, 0, 0, 0};
  const HeadsetLedReport redSecond = {0xFF, 0x22, 0xAD, 0, scaled(17), scaled(18), scaled(19), scaled(20),
                                      0, 247, scaled(16), 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(reports[0], redFirst);
  EXPECT_EQ(reports[1], redSecond);
  EXPECT_EQ(reports[9][4], scaled(87)) << "blue of LED 7";
  EXPECT_EQ(reports[9][10], scaled(86)) << "blue of LED 6";
  EXPECT_EQ(HeadsetLedValue(255, 255), 247);
  EXPECT_EQ(HeadsetLedValue(255, 0), 0);
}

}  // namespace
