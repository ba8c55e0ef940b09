// The keyboard's custom per-key colours (light mode 20) as far as they are not device I/O: the colour
// bank image that commands 0x0B and 0x0A carry, the group check, and the frame operations of painting,
// filling and loading. The page does the bank transfers, the profile and the panel.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "KeyboardProfiledata.h"
#include "LedFrame.h"

inline constexpr int kColorBankSize = 512;
// A bank's device offset is group x 512 in a 16-bit field: group 128 would land in bank 0 again.
inline constexpr int kCustomLightGroupCount = 128;
inline constexpr bool IsCustomLightGroupValid(int group) { return group >= 0 && group < kCustomLightGroupCount; }

using ColorBankImage = std::array<uint8_t, kColorBankSize>;
using LedPositionMap = std::array<uint8_t, 170>;  // LED -> stream position, 255 = none

enum class ColorBankForm { Raw, ScaledByAlpha };

// Bytes of a bank (and of a light stream) for the key count of the device information: three per key,
// at most 510 (170 keys); 0 for none.
int ColorBankLength(int keyCount);

// The image of the frame: three bytes (R, G, B) at 3 x position for every LED whose position is at most
// 169; raw colours or colours scaled by their alpha ((component x alpha) >> 8). The rest is 0.
ColorBankImage BuildColorBankImage(const LedFrame& frame, const LedPositionMap& positions, ColorBankForm form);
// Every LED with a position at most 169 takes R, G, B from the image; its alpha stays.
void ApplyColorBankImage(LedFrame& frame, const LedPositionMap& positions, const ColorBankImage& image);

// The profile's group colours into the frame (LEDs past the list become 0), and back.
void LoadCustomLightColors(LedFrame& frame, const std::vector<KeyColor>& colors);
std::vector<KeyColor> CustomLightColorsOf(const LedFrame& frame);

// One LED's colour (alpha kept); false for an LED outside the frame. The colour bytes change in one
// atomic step apart from the alpha that the light thread sets, so neither undoes the other.
bool PaintCustomLightKey(LedFrame& frame, int led, uint8_t red, uint8_t green, uint8_t blue);
// Every LED's colour, or black (alphas kept).
void FillCustomLightColor(LedFrame& frame, bool on, uint8_t red, uint8_t green, uint8_t blue);
