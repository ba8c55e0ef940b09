// What each device kind's frame push shows and sends, as pure functions of the frame: the colour of a
// light button, the keyboard's light stream (command 0x12) and the headset's twelve LED reports.
#pragma once
#include <array>
#include <cstdint>

#include "KeyboardCustomColors.h"
#include "LedFrame.h"

// A light button's SetLightColor arguments: colour red | blue << 8 | green << 16 and the alpha.
struct LightButtonColor {
  uint32_t color;
  uint8_t alpha;
};
LightButtonColor LightButtonColorOf(uint32_t entry);

// The keyboard streams its frame only in the music and external-colour modes.
constexpr bool KeyboardStreamsFrame(uint8_t lightMode) { return lightMode == 29 || lightMode == 30; }

// The 512-byte stream buffer: colours scaled by alpha at 3 x position of every LED that has one; the
// bytes to send are ColorBankLength(key count).
using LightStreamBuffer = ColorBankImage;
LightStreamBuffer BuildKeyboardLightStream(const LedFrame& frame, const LedPositionMap& positions);

// The headset's LED reports for HidD_SetOutputReport, in the order they are sent.
inline constexpr int kHeadsetLedReportSize = 17;
inline constexpr int kHeadsetLedReportCount = 12;
using HeadsetLedReport = std::array<uint8_t, kHeadsetLedReportSize>;
std::array<HeadsetLedReport, kHeadsetLedReportCount> BuildHeadsetLedReports(const LedFrame& frame);
// (component x alpha) >> 8, at most 247.
uint8_t HeadsetLedValue(uint8_t component, uint8_t alpha);
