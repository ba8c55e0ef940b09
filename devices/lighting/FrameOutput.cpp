#include "FrameOutput.h"

#include <algorithm>

LightButtonColor LightButtonColorOf(uint32_t entry) {
  const uint32_t color = uint32_t{LedFrame::Red(entry)} | uint32_t{LedFrame::Blue(entry)} << 8 |
                         uint32_t{LedFrame::Green(entry)} << 16;
  return {color, LedFrame::Alpha(entry)};
}

LightStreamBuffer BuildKeyboardLightStream(const LedFrame& frame, const LedPositionMap& positions) {
  return BuildColorBankImage(frame, positions, ColorBankForm::ScaledByAlpha);
}

uint8_t HeadsetLedValue(uint8_t component, uint8_t alpha) {
  return static_cast<uint8_t>(std::min((component * alpha) >> 8, 247));
}

std::array<HeadsetLedReport, kHeadsetLedReportCount> BuildHeadsetLedReports(const LedFrame& frame) {
  enum Component { kRed, kGreen, kBlue };
  auto value = [&](size_t led, Component c) {
    const uint32_t e = frame.Get(led);
    const uint8_t component = c == kRed ? LedFrame::Red(e) : c == kGreen ? LedFrame::Green(e) : LedFrame::Blue(e);
    return HeadsetLedValue(component, LedFrame::Alpha(e));
  };
  // Each colour of each half goes to both targets.
  struct Order {
    uint8_t target;
    uint8_t tag;
  };
  static constexpr Order kOrder[kHeadsetLedReportCount] = {
      {0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD}, {0x22, 0xAB}, {0x22, 0xAE},
      {0x44, 0xAB}, {0x44, 0xAE}, {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF}};
  std::array<HeadsetLedReport, kHeadsetLedReportCount> reports{};
  for (int n = 0; n < kHeadsetLedReportCount; ++n) {
    HeadsetLedReport& report = reports[n];
    report[0] = 0xFF;
    report[1] = kOrder[n].target;
    report[2] = kOrder[n].tag;
    const int tagIndex = kOrder[n].tag - 0xAA;  // 0..2 first half, 3..5 second half
    const Component c = static_cast<Component>(tagIndex % 3);
    if (tagIndex < 3) {
      for (size_t led = 0; led < 7; ++led) report[4 + led] = value(led, c);
    } else {
      for (size_t led = 7; led < 13; ++led) report[4 + led - 7] = value(led, c);
      report[10] = value(6, c);
    }
  }
  return reports;
}
