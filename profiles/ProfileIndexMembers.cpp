#include "ProfileIndexMembers.h"

#include "JsonValueAccess.h"

namespace {

struct IndexMember {
  const char* block;
  const char* member;
  int options;  // kSwitch: a switch, on for any value but 0, as the page shows it
};
constexpr int kSwitch = -1;

// One row per index member of the mouse, keyboard, mouse pad and headset templates. The names do not
// repeat across the templates, so a block and a member tell the row whatever the device.
const IndexMember kIndexMembers[] = {
    // Mouse: the six polling rates, the six DPI stages with their switches, the sensor and power options,
    // the three time combos.
    {"ReportStages", "StageActive", 6},
    {"SystemStages", "ReportSelectItemUSB", 6},
    {"SystemStages", "ReportSelectItem24K", 6},
    {"DPIStages", "StageActive", 6},
    {"StageDPIs", "StageActive", kSwitch},
    {"StageDPIs", "StageXY", kSwitch},
    {"SystemStages", "LinearCalibration", 2},
    {"SystemStages", "SilentAltitudeItem", 2},
    {"SystemStages", "DeepSleepOff", 2},
    {"SystemStages", "MotionSync", kSwitch},
    {"SystemStages", "SensorLif", kSwitch},
    {"SystemStages", "PointerPrecision", kSwitch},
    {"SystemStages", "ScorllPage", kSwitch},
    {"SystemStages", "DormancyTime", 7},
    {"SystemStages", "KeyDelay", 5},
    {"SystemStages", "AntiShake", 4},
    // Keyboard: five polling rates, four repeat delays, the three key switches, the audio light, the
    // custom colour groups the light panel lists (the profile may keep colours of more; none can be shown
    // or chosen).
    {"SystemStages", "PollingRate", 5},
    {"SystemStages", "RepeatDelay", 4},
    {"SystemStages", "WinFlag", kSwitch},
    {"SystemStages", "WFlag", kSwitch},
    {"SystemStages", "Key6Flag", kSwitch},
    {"AudioLightInfo", "AudioMode", 4},
    {"AudioLightInfo", "7ColorFlags", kSwitch},
    {"AudioLightInfo", "ColorTypeFlags", kSwitch},
    {"LightInfo", "CustomGroup", 3},
    // Every light record: the sub-modes, the two directions, the colourful switch (the light mode is
    // bounded by the modes the page lists, PageOffers).
    {"LightInfo", "ZZCCLedMode", 4},
    {"LightInfo", "Fx", 2},
    {"LightInfo", "MultiColor", kSwitch},
    // Headset: no magic voice or one of four, no equaliser or one of thirteen, the three switches.
    {"SystemSetStages", "MagicType", 5},
    {"SystemSetStages", "EqType", 14},
    {"SystemSetStages", "MagicEnable", kSwitch},
    {"SystemSetStages", "MicInSelect", kSwitch},
    {"SystemSetStages", "MicMoniterSelect", kSwitch},
};

const IndexMember* RowOf(const std::string& block, const std::string& member) {
  for (const IndexMember& m : kIndexMembers)
    if (block == m.block && member == m.member) return &m;
  return nullptr;
}

bool IsNumber(const Json::Value& v) { return v.isInt() || v.isUInt() || v.isInt64() || v.isUInt64() || v.isDouble(); }

// The template's choice for a member, when it is one of the options; else the first option.
Json::Int64 FallbackOf(const Json::Value& templateValue, int options) {
  if (!IsNumber(templateValue)) return 0;
  const int64_t n = JsonInteger(templateValue);
  return n >= 0 && n < options ? n : 0;
}

// Whether the number names one of `options` options, and which, as the page shows it (a real cut to its
// whole part). A real beyond every integer, and an unsigned one beyond the signed range, names none: taken
// as a 64-bit integer it would read as 0 or as a negative number.
bool NamesAnOption(const Json::Value& held, int options, int64_t& n) {
  if (held.type() == Json::realValue) {
    const double d = held.asDouble();
    if (!(d > -1.0 && d < static_cast<double>(options))) return false;  // also infinite or not a number
    n = static_cast<int64_t>(d);
    return true;
  }
  if (held.isUInt64() && !held.isInt64()) return false;
  n = JsonInteger(held);
  return n >= 0 && n < options;
}

// `pattern` is the template's value at the same place (null where it has none).
void Bound(Json::Value& value, const Json::Value& pattern, const std::string& block, std::string& changed) {
  if (value.isArray()) {
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) Bound(value[i], JsonGet(pattern, i), block, changed);
    return;
  }
  if (!value.isObject()) return;
  for (const std::string& member : value.getMemberNames()) {
    Json::Value& held = value[member];
    if (held.isObject() || held.isArray()) {
      Bound(held, JsonGet(pattern, member.c_str()), member, changed);
      continue;
    }
    const IndexMember* row = RowOf(block, member);
    // A truth value is read as the number 0 or 1 (JsonInteger): it stands as that number, as the page shows it.
    if (row == nullptr || !(IsNumber(held) || held.isBool())) continue;
    if (row->options == kSwitch) {
      // On for any value but 0, a real beyond every integer too, as the page shows it.
      const int64_t on = JsonFlag(held) ? 1 : 0;
      if (held.isIntegral() && JsonInteger(held) == on) continue;
      held = Json::Int64{on};
    } else {
      int64_t n = 0;
      const bool within = NamesAnOption(held, row->options, n);
      if (within && held.isIntegral()) continue;
      // An option as the page shows it, a whole number; one beyond the list is the template's choice.
      held = within ? Json::Int64{n} : FallbackOf(JsonGet(pattern, member.c_str()), row->options);
    }
    if (changed.find(block + "." + member) != std::string::npos) continue;
    changed += (changed.empty() ? "" : ", ") + block + "." + member;
  }
}

}  // namespace

bool IsOptionMember(const std::string& block, const std::string& member) {
  const IndexMember* row = RowOf(block, member);
  return row != nullptr && row->options != kSwitch;
}

bool IsSwitchMember(const std::string& block, const std::string& member) {
  const IndexMember* row = RowOf(block, member);
  return row != nullptr && row->options == kSwitch;
}

std::string BoundProfileIndexMembers(Json::Value& entry, const Json::Value& pattern) {
  std::string changed;
  Bound(entry, pattern, "Device", changed);
  return changed;
}
