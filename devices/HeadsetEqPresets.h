// The band values of the headset's twelve built-in equaliser presets, band 1 ("EQ_Slider1") first.
#pragma once
#include <array>

inline constexpr int kHeadsetEqPresetCount = 12;
using HeadsetEqBands = std::array<int, 10>;
extern const HeadsetEqBands HeadsetEqPresetTable[kHeadsetEqPresetCount];

// Preset n (1..12); nullptr for any other number.
const HeadsetEqBands* HeadsetEqPreset(int n);
