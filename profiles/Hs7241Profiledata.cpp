#include "Hs7241Profiledata.h"

#include "JsonValueAccess.h"
#include "StringHelpers.h"

namespace {

struct SettingKey {
  const char* Key;
  int32_t HeadsetSystemSetStages::*Field;
};

const SettingKey kSettingKeys[] = {
    {"MagicEnable", &HeadsetSystemSetStages::MagicEnable},
    {"MagicType", &HeadsetSystemSetStages::MagicType},
    {"EqType", &HeadsetSystemSetStages::EqType},
    {"CustomEqSeletIndex", &HeadsetSystemSetStages::CustomEqSeletIndex},
    {"MicInSelect", &HeadsetSystemSetStages::MicInSelect},
    {"MicInValue", &HeadsetSystemSetStages::MicInValue},
    {"MicMoniterSelect", &HeadsetSystemSetStages::MicMoniterSelect},
    {"MicMoniterValue", &HeadsetSystemSetStages::MicMoniterValue},
};

// Preset of an equaliser number other than 13: 1 to 12 as they are, everything else preset 1.
Json::ArrayIndex PresetIndex(int eqType) {
  unsigned e = static_cast<unsigned>(eqType);
  return (e == 0 || e > 13) ? 1 : e;
}

bool IsValidCustomIndex(int index) { return index >= 0 && index < CHs7241Profiledata::kMaxCustomEqs; }

}  // namespace

CHs7241Profiledata::CHs7241Profiledata() = default;
CHs7241Profiledata::~CHs7241Profiledata() = default;

HeadsetSystemSetStages CHs7241Profiledata::GetSystemSetStages() {
  HeadsetSystemSetStages result{};
  if (!m_profile.isNull()) {
    Json::Value& settings = JsonMember(m_profile, "SystemSetStages");
    if (settings.isObject()) {
      for (const SettingKey& k : kSettingKeys) result.*k.Field = JsonInt(JsonMember(settings, k.Key));
    }
  }
  m_systemSetStages = result;
  return result;
}

void CHs7241Profiledata::SetSystemSetStages(const HeadsetSystemSetStages& stages) {
  for (const SettingKey& k : kSettingKeys) {
    JsonMember(JsonMember(m_profile, "SystemSetStages"), k.Key) = static_cast<Json::Int>(stages.*k.Field);
  }
  m_systemSetStages = stages;
}

void CHs7241Profiledata::SetSystemSetStages(int magicEnable, int magicType, int eqType, int customEqSeletIndex,
                                            int micInSelect, int micInValue, int micMoniterSelect,
                                            int micMoniterValue) {
  SetSystemSetStages(HeadsetSystemSetStages{magicEnable, magicType, eqType, customEqSeletIndex, micInSelect,
                                            micInValue, micMoniterSelect, micMoniterValue});
}

// Each band tests the block afresh: once the first missing band is written the block exists, so a
// block that was missing altogether ends with band 0 at 0 and the other bands added as null.
std::vector<int> CHs7241Profiledata::ReadBands(const char* key, Json::ArrayIndex index) {
  std::vector<int> bands;
  for (Json::ArrayIndex b = 0; b < static_cast<Json::ArrayIndex>(kBandCount); ++b) {
    Json::Value& block = JsonMember(m_profile, key);
    bool missing = !block.isArray() || !JsonElement(block, index).isArray();
    Json::Value& band = JsonElement(JsonElement(block, index), b);
    if (missing) {
      JsonMember(band, "value") = 0;
      bands.push_back(0);
    } else {
      bands.push_back(JsonInt(JsonMember(band, "value")));
    }
  }
  return bands;
}

void CHs7241Profiledata::WriteBands(const char* key, Json::ArrayIndex index, const std::vector<int>& bands) {
  for (size_t b = 0; b < bands.size() && b < static_cast<size_t>(kBandCount); ++b) {
    Json::Value& band = JsonElement(JsonElement(JsonMember(m_profile, key), index), static_cast<Json::ArrayIndex>(b));
    JsonMember(band, "value") = bands[b];
  }
}

std::vector<int> CHs7241Profiledata::GetEQHzValueInfo(int eqType) {
  if (eqType == kCustomEqType) return std::vector<int>();
  return ReadBands("EQHzValueInfo", PresetIndex(eqType));
}

void CHs7241Profiledata::SetEQHzValueInfo(int eqType, const std::vector<int>& bands) {
  if (eqType == kCustomEqType) return;
  WriteBands("EQHzValueInfo", PresetIndex(eqType), bands);
}

std::vector<DuiLib::CDuiString> CHs7241Profiledata::GetCustomEQNameInfo() {
  std::vector<DuiLib::CDuiString> names;
  Json::Value& list = JsonMember(m_profile, "CustomEQNameInfo");
  if (!list.isArray()) return names;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    names.push_back(Utf8ToDuiString(JsonText(JsonMember(list[i], "Name"))));
  }
  return names;
}

void CHs7241Profiledata::SetCustomEQNameInfo(const std::vector<DuiLib::CDuiString>& names) {
  Json::Value list;  // an empty list is stored as null
  for (const DuiLib::CDuiString& name : names) {
    Json::Value entry(Json::objectValue);
    entry["Name"] = WideToUtf8(name);
    list.append(entry);
  }
  JsonMember(m_profile, "CustomEQNameInfo") = list;
}

std::vector<int> CHs7241Profiledata::GetCustomEQHzValueInfo(int index) {
  if (!IsValidCustomIndex(index)) return std::vector<int>(kBandCount, 0);
  return ReadBands("CustomEQHzValueInfo", static_cast<Json::ArrayIndex>(index));
}

void CHs7241Profiledata::SetCustomEQHzValueInfo(int index, const std::vector<int>& bands) {
  if (!IsValidCustomIndex(index)) return;
  WriteBands("CustomEQHzValueInfo", static_cast<Json::ArrayIndex>(index), bands);
}
