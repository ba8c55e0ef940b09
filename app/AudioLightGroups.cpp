#include "AudioLightGroups.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "JsonValueAccess.h"
#include "StringHelpers.h"

namespace {

const char* const kNameKeys[AudioLightGroups::kGroups] = {"nStyleName1", "nStyleName2", "nStyleName3", "nStyleName4"};
const char* const kLevelKeys[AudioLightGroups::kGroups][3] = {{"nStyleR0", "nStyleG0", "nStyleB0"},
                                                              {"nStyleR1", "nStyleG1", "nStyleB1"},
                                                              {"nStyleR2", "nStyleG2", "nStyleB2"},
                                                              {"nStyleR3", "nStyleG3", "nStyleB3"}};

// A number clamped to 0..max; anything else reads as 0.
uint8_t ClampedNumber(const Json::Value& value, int64_t max) {
  if (!value.isNumeric() || value.isBool()) return 0;
  return static_cast<uint8_t>(std::clamp<int64_t>(JsonInteger(value), 0, max));
}

void PutLevel(uint8_t* at, uint32_t level) { std::memcpy(at, &level, sizeof level); }

}  // namespace

AudioLightGroups AudioLightGroups::FromDevice(const Json::Value& device) {
  AudioLightGroups groups;
  const Json::Value& info = JsonGet(device, "AudioLightInfo");
  if (!info.isObject()) return groups;
  groups.selected = ClampedNumber(JsonGet(info, "nAudioStyle"), kGroups - 1);
  for (int g = 0; g < kGroups; ++g) {
    const Json::Value& name = JsonGet(info, kNameKeys[g]);
    if (name.isString()) groups.name[static_cast<size_t>(g)] = Utf8ToDuiString(name.asString());
    for (int c = 0; c < 3; ++c)
      groups.colour[static_cast<size_t>(g)][static_cast<size_t>(c)] = ClampedNumber(JsonGet(info, kLevelKeys[g][c]), kMaxLevel);
  }
  return groups;
}

Json::Value AudioLightGroups::ToAudioLightInfo() const {
  Json::Value info(Json::objectValue);
  info["nAudioStyle"] = selected;
  for (int g = 0; g < kGroups; ++g) {
    info[kNameKeys[g]] = WideToUtf8(name[static_cast<size_t>(g)].GetData());
    for (int c = 0; c < 3; ++c) info[kLevelKeys[g][c]] = colour[static_cast<size_t>(g)][static_cast<size_t>(c)];
  }
  return info;
}

AudioStyleBlock BuildAudioStyleBlock(const AudioLightGroups& groups) {
  AudioStyleBlock block{};
  const auto& c = groups.colour[std::min<size_t>(groups.selected, AudioLightGroups::kGroups - 1)];
  PutLevel(&block[0], c[0]);
  PutLevel(&block[4], c[1] == 0 ? 1u : c[1]);
  PutLevel(&block[8], c[2]);
  return block;
}
