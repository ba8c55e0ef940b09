#include "KeyboardProfiledata.h"

#include <algorithm>

#include "JsonValueAccess.h"

namespace {

struct SystemKey {
  const char* Key;
  WORD KeyboardSystemStages::*Field;
};

const SystemKey kSystemKeys[] = {
    {"Repeat", &KeyboardSystemStages::Repeat},       {"RepeatDelay", &KeyboardSystemStages::RepeatDelay},
    {"Key6Flag", &KeyboardSystemStages::Key6Flag},   {"PollingRate", &KeyboardSystemStages::PollingRate},
    {"WFlag", &KeyboardSystemStages::WFlag},         {"WinFlag", &KeyboardSystemStages::WinFlag},
};

bool IsValidGroup(int group) { return group >= 0 && group < CKeyboardProfiledata::kMaxCustomLightGroups; }

Json::Value& ColorGroups(Json::Value& document) {
  return JsonMember(JsonMember(document, "CustomLightMode"), "LightColorInfo");
}

void WriteColor(Json::Value& element, const KeyColor& color) {
  JsonMember(element, "Red") = color.Red;
  JsonMember(element, "Green") = color.Green;
  JsonMember(element, "Blue") = color.Blue;
  JsonMember(element, "Alpha") = color.Alpha;
}

}  // namespace

CKeyboardProfiledata::CKeyboardProfiledata() = default;
CKeyboardProfiledata::~CKeyboardProfiledata() = default;

KeyboardSystemStages CKeyboardProfiledata::GetSystemStages() {
  KeyboardSystemStages result{};
  if (!m_profile.isNull()) {
    Json::Value& system = JsonMember(m_profile, "SystemStages");
    if (system.isObject()) {
      for (const SystemKey& k : kSystemKeys) result.*k.Field = JsonWord(JsonMember(system, k.Key));
    }
  }
  m_systemStages = result;
  return result;
}

void CKeyboardProfiledata::SetSystemStages(const KeyboardSystemStages& stages) {
  m_systemStages = stages;
  for (const SystemKey& k : kSystemKeys) {
    JsonMember(JsonMember(m_profile, "SystemStages"), k.Key) = static_cast<Json::UInt>(stages.*k.Field);
  }
}

std::vector<KeyColor> CKeyboardProfiledata::GetLightColorInfo(int group, int keyCount) {
  if (keyCount < 0) keyCount = 0;
  std::vector<KeyColor> list;
  list.reserve(static_cast<size_t>(keyCount));
  if (!IsValidGroup(group)) {
    list.assign(static_cast<size_t>(keyCount), KeyColor{});
    m_keyColors = list;
    return list;
  }
  Json::Value& colors = JsonElement(ColorGroups(m_profile), static_cast<Json::ArrayIndex>(group));
  for (int k = 0; k < keyCount; ++k) {
    Json::Value& element = JsonElement(colors, static_cast<Json::ArrayIndex>(k));
    if (!element.isObject()) {
      // missing colour (or no colour at all): stored as zeros from now on
      element = Json::Value();
      WriteColor(element, KeyColor{});
      list.push_back(KeyColor{});
    } else {
      list.push_back(KeyColor{JsonByte(JsonMember(element, "Red")), JsonByte(JsonMember(element, "Green")),
                              JsonByte(JsonMember(element, "Blue")), JsonByte(JsonMember(element, "Alpha"))});
    }
  }
  m_keyColors = list;
  return list;
}

void CKeyboardProfiledata::SetLightColorInfo(const std::vector<KeyColor>& colors, int group) {
  m_keyColors = colors;
  if (!IsValidGroup(group) || colors.empty()) return;
  Json::Value& groupColors = JsonElement(ColorGroups(m_profile), static_cast<Json::ArrayIndex>(group));
  for (size_t k = 0; k < colors.size(); ++k) {
    WriteColor(JsonElement(groupColors, static_cast<Json::ArrayIndex>(k)), colors[k]);
  }
}

int CKeyboardProfiledata::GetLightColorGroupCount() const {
  const Json::Value& groups = JsonGet(JsonGet(m_profile, "CustomLightMode"), "LightColorInfo");
  return static_cast<int>(std::min<Json::ArrayIndex>(JsonArraySize(groups), kMaxCustomLightGroups));
}

int CKeyboardProfiledata::GetCustomLightModeGroupIndex() {
  Json::Value& index = JsonMember(JsonMember(m_profile, "CustomLightMode"), "CustomLightModeGroupIndex");
  // Bounded on the whole number: a 32-bit cut would turn 2^32 + 3 into group 3.
  int64_t group = index.isNull() ? 0 : JsonInteger(index);
  m_groupIndex = group >= 0 && group < kMaxCustomLightGroups ? static_cast<int>(group) : 0;
  return m_groupIndex;
}

void CKeyboardProfiledata::SetCustomLightModeGroupIndex(int group) {
  m_groupIndex = group;
  JsonMember(JsonMember(m_profile, "CustomLightMode"), "CustomLightModeGroupIndex") = group;
}
