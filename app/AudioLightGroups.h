// The audio style of audio-reactive lighting: four named colour groups with red, green and blue levels
// 0..9 and the selected group, as "AudioLightInfo" of AudioFile.json keeps them, and the style block the
// audio-capture helper takes.
#pragma once
#include <json/json.h>
#include <windows.h>

#include <array>
#include <cstdint>

#include <UIlib.h>

struct AudioLightGroups {
  static constexpr int kGroups = 4;
  static constexpr int kMaxLevel = 9;
  uint8_t selected = 0;
  std::array<DuiLib::CDuiString, kGroups> name{};
  std::array<std::array<uint8_t, 3>, kGroups> colour{};  // red, green, blue levels

  // From a "Device" object; a missing or wrongly typed key reads as its default, and the selection and the
  // levels are clamped to their ranges.
  static AudioLightGroups FromDevice(const Json::Value& device);
  // The "AudioLightInfo" object with all 17 keys.
  Json::Value ToAudioLightInfo() const;
};

// The 40-byte style block of the selected group: red, green, blue as unsigned 32-bit values (a green of 0
// is sent as 1), the rest zero.
using AudioStyleBlock = std::array<uint8_t, 40>;
AudioStyleBlock BuildAudioStyleBlock(const AudioLightGroups& groups);
