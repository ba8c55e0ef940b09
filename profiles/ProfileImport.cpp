#include "ProfileImport.h"

#include <algorithm>
#include <cstring>

#include "JsonValueAccess.h"
#include "LightLevel.h"

namespace {

constexpr int64_t kWordMax = 0xFFFF;
constexpr int64_t kByteMax = 0xFF;

// Byte fields of the settings blocks and the light records.
const char* const kByteMembers[] = {
    "Red",       "Green",      "Blue",        "StageColorR", "StageColorG",      "StageColorB",
    "SelectItem", "Fx",        "MultiColor",  "ZZCCLedMode",
    "CustomGroup", "OldLedmode", "StageActive", "StageXY",   "CorrectPixThresh", "CorrectMinSq",
    "CorrectSelect",
};

bool IsNumber(const Json::Value& v) { return v.isInt() || v.isUInt() || v.isInt64() || v.isUInt64() || v.isDouble(); }

// Brings `value` into the shape of `pattern` (a member of the template named `name`).
void Fit(Json::Value& value, const Json::Value& pattern, const std::string& name) {
  if (pattern.isObject()) {
    if (!value.isObject()) {
      value = pattern;
      return;
    }
    for (const std::string& member : pattern.getMemberNames()) {
      if (!value.isMember(member)) {
        value[member] = pattern[member];
        continue;
      }
      Fit(value[member], pattern[member], member);
    }
    return;
  }
  if (pattern.isArray()) {
    if (!value.isArray()) {
      value = pattern;
      return;
    }
    if (pattern.empty()) return;  // a list the template leaves empty has no pattern to follow
    // A short list is completed from the template, so that every key or stage has its record.
    for (Json::ArrayIndex i = value.size(); i < pattern.size(); ++i) value.append(pattern[i]);
    for (Json::ArrayIndex i = 0; i < value.size(); ++i)
      Fit(value[i], pattern[std::min(i, pattern.size() - 1)], name);
    return;
  }
  if (pattern.isBool()) {
    if (!value.isBool() && !IsNumber(value)) value = pattern;
    return;
  }
  if (IsNumber(pattern)) {
    if (!IsNumber(value) && !value.isBool()) {
      value = pattern;
      return;
    }
    const ProfileValueRange range = ProfileValueRangeOf(name);
    const int64_t n = std::clamp(JsonInteger(value), range.low, range.high);
    value = Json::Value(static_cast<Json::Int64>(n));
    return;
  }
  if (pattern.isString() && !value.isString()) value = pattern;
}

}  // namespace

ProfileValueRange ProfileValueRangeOf(const std::string& member) {
  if (member == "StageDPIX" || member == "StageDPIY") return {50, 26000};
  if (member == "Assignment" || member == "DefaultAssignment") return {0, 0xFFFFFF};
  // Brightness levels and speed indices, as every other source of them is clamped.
  if (member == "Light" || member == "Speed" || member == "LEDBrightness" || member == "LEDSpeed")
    return {0, kMaxLightLevel};
  for (const char* byteMember : kByteMembers)
    if (member == byteMember) return {0, kByteMax};
  return {0, kWordMax};
}

bool FitImportedProfile(Json::Value& imported, const Json::Value& templateDoc, std::string* problem) {
  auto refuse = [&](const char* why) {
    if (problem != nullptr) *problem = why;
    return false;
  };
  if (!imported.isObject()) return refuse("not a JSON object");
  if (JsonGet(imported, "profilename").isNull() || JsonGet(imported, "profileUUID").isNull())
    return refuse("no \"profilename\" or \"profileUUID\"");
  if (!JsonGet(JsonGet(imported, "Device"), 0u).isObject()) return refuse("no \"Device\" entry");
  const Json::Value& pattern = JsonGet(JsonGet(templateDoc, "Device"), 0u);
  if (!pattern.isObject()) return refuse("the device's profile template has no \"Device\" entry");
  Fit(imported["Device"][0u], pattern, "Device");
  return true;
}
