#include "ProfileImport.h"

#include <algorithm>
#include <cstring>

#include "JsonValueAccess.h"
#include "KeyFunction.h"
#include "LightLevel.h"
#include "ProfileIndexMembers.h"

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

// Why `entry` is no entry of the pattern's device kind; empty when it is one.
std::string OtherKindReason(const Json::Value& entry, const Json::Value& pattern) {
  for (const std::string& member : pattern.getMemberNames()) {
    const Json::Value& expected = pattern[member];
    if (!expected.isArray() && !expected.isObject()) continue;
    const Json::Value& held = JsonGet(entry, member.c_str());
    if (held.type() != expected.type()) return "its \"" + member + "\" is not of this device's kind";
    if (expected.isArray() && !expected.empty() && held.size() != expected.size())
      return "its \"" + member + "\" holds " + std::to_string(held.size()) + " entries, this device's " +
             std::to_string(expected.size());
  }
  return {};
}

bool HasLeftButton(const Json::Value& keyList) {
  for (Json::ArrayIndex i = 0; i < keyList.size(); ++i) {
    const DWORD packed = static_cast<DWORD>(JsonInteger(JsonGet(keyList[i], "Assignment")));
    if (KeyFunction::FromPacked(static_cast<WORD>(i), packed).IsLeftButton()) return true;
  }
  return false;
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

bool FitImportedProfile(Json::Value& imported, const Json::Value& templateDoc, ProfileImportProblem* problem,
                        bool needsLeftButton) {
  auto refuse = [&](ProfileImportRefusal reason, const std::string& why) {
    if (problem != nullptr) *problem = ProfileImportProblem{reason, why};
    return false;
  };
  using enum ProfileImportRefusal;
  if (!imported.isObject()) return refuse(NotAProfile, "not a JSON object");
  if (JsonGet(imported, "profilename").isNull() || JsonGet(imported, "profileUUID").isNull())
    return refuse(NotAProfile, "no \"profilename\" or \"profileUUID\"");
  if (!JsonGet(JsonGet(imported, "Device"), 0u).isObject()) return refuse(NotAProfile, "no \"Device\" entry");
  const Json::Value& pattern = JsonGet(JsonGet(templateDoc, "Device"), 0u);
  if (!pattern.isObject()) return refuse(OtherDevice, "the device's profile template has no \"Device\" entry");
  if (const std::string why = OtherKindReason(imported["Device"][0u], pattern); !why.empty())
    return refuse(OtherDevice, why);
  Json::Value entry = imported["Device"][0u];
  Fit(entry, pattern, "Device");
  BoundProfileIndexMembers(entry);
  if (needsLeftButton && !HasLeftButton(JsonGet(entry, "KeyList")))
    return refuse(NoLeftButton, "no key gives the left click");
  imported["Device"][0u] = std::move(entry);
  return true;
}
