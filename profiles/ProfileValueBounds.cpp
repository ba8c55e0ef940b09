#include "ProfileValueBounds.h"

#include <algorithm>

#include "JsonValueAccess.h"
#include "KeyFunction.h"
#include "LightLevel.h"
#include "ProfileIndexMembers.h"

namespace {

constexpr int64_t kWordMax = 0xFFFF;
constexpr int64_t kByteMax = 0xFF;
constexpr int64_t kPackedFunctionMax = 0xFFFFFF;  // type << 16 | P1 << 8 | P2

struct NamedRange {
  const char* member;
  ProfileValueRange range;
};

// Members whose range is not a 16-bit word: the DPI the sliders offer, the packed key functions, the
// light levels (as every other source of them is clamped), the fields that fill one byte of a settings
// block, a light record or a colour, and the headset's signed values.
const NamedRange kRanges[] = {
    {"StageDPIX", {50, 26000}},
    {"StageDPIY", {50, 26000}},
    {"Assignment", {0, kPackedFunctionMax}},
    {"DefaultAssignment", {0, kPackedFunctionMax}},
    {"Light", {0, kMaxLightLevel}},
    {"Speed", {0, kMaxLightLevel}},
    {"LEDBrightness", {0, kMaxLightLevel}},
    {"LEDSpeed", {0, kMaxLightLevel}},
    {"Red", {0, kByteMax}},
    {"Green", {0, kByteMax}},
    {"Blue", {0, kByteMax}},
    {"StageColorR", {0, kByteMax}},
    {"StageColorG", {0, kByteMax}},
    {"StageColorB", {0, kByteMax}},
    {"BkColorR", {0, kByteMax}},
    {"BkColorG", {0, kByteMax}},
    {"BkColorB", {0, kByteMax}},
    {"FgColorR", {0, kByteMax}},
    {"FgColorG", {0, kByteMax}},
    {"FgColorB", {0, kByteMax}},
    {"SelectItem", {0, kByteMax}},
    {"Fx", {0, kByteMax}},
    {"MultiColor", {0, kByteMax}},
    {"ZZCCLedMode", {0, kByteMax}},
    {"CustomGroup", {0, kByteMax}},
    {"OldLedmode", {0, kByteMax}},
    {"StageActive", {0, kByteMax}},
    {"StageXY", {0, kByteMax}},
    {"CorrectPixThresh", {0, kByteMax}},
    {"CorrectMinSq", {0, kByteMax}},
    {"CorrectSelect", {0, kByteMax}},
    {"sleeptime", {0, kByteMax}},
    {"sleeptimeH", {0, kByteMax}},
    // The headset's equaliser bands as its sliders offer them, and its custom equaliser, -1 for none.
    {"value", {-24, 24}},
    {"CustomEqSeletIndex", {-1, kWordMax}},
};

bool HasOwnRange(const std::string& member) {
  for (const NamedRange& r : kRanges)
    if (member == r.member) return true;
  return false;
}

bool IsNumber(const Json::Value& v) { return v.isInt() || v.isUInt() || v.isInt64() || v.isUInt64() || v.isDouble(); }

class EntryFit {
 public:
  EntryFit(ProfileFit how, bool hasTemplate) : how_(how), hasTemplate_(hasTemplate) {}

  // Brings `value` into the shape and range of `pattern` (the template's member named `name`, in the
  // object named `block`; null when the template has none).
  void Fit(Json::Value& value, const Json::Value& pattern, const std::string& block, const std::string& name) {
    const bool numberLike = IsNumber(value) || value.isBool();
    if (pattern.isNull()) {
      // A member the template does not know is kept as it is (nothing reads it), unless its name has a
      // range of its own; without a template, every number is bounded by its name.
      if (value.isObject() || value.isArray()) FitMembers(value, pattern, name);
      if (numberLike && (!hasTemplate_ || HasOwnRange(name))) Clamp(value, block, name);
      return;
    }
    if (pattern.isObject() || pattern.isArray()) {
      if (value.type() == pattern.type())
        FitMembers(value, pattern, name);
      else if (how_ == ProfileFit::Import)
        Take(value, pattern, block, name);
      return;
    }
    if ((pattern.isBool() || IsNumber(pattern)) ? !numberLike : (pattern.isString() && !value.isString())) {
      // A value of another kind than the template's: the page could not show it.
      Take(value, pattern, block, name);
      return;
    }
    if (IsNumber(pattern)) Clamp(value, block, name);
  }

  std::string& Changed() { return changed_; }

 private:
  void FitMembers(Json::Value& value, const Json::Value& pattern, const std::string& name) {
    const Json::Value& none = Json::Value::nullSingleton();
    if (value.isObject()) {
      if (how_ == ProfileFit::Import && pattern.isObject())
        for (const std::string& member : pattern.getMemberNames())
          if (!value.isMember(member)) value[member] = pattern[member];
      for (const std::string& member : value.getMemberNames())
        Fit(value[member], pattern.isObject() && pattern.isMember(member) ? pattern[member] : none, name, member);
      return;
    }
    if (!value.isArray()) return;
    if (pattern.isArray() && pattern.empty()) return;  // a list the template leaves empty has no pattern to follow
    // An import completes a short list from the template, so that every key or stage has its record.
    if (how_ == ProfileFit::Import && pattern.isArray())
      for (Json::ArrayIndex i = value.size(); i < pattern.size(); ++i) value.append(pattern[i]);
    for (Json::ArrayIndex i = 0; i < value.size(); ++i)
      Fit(value[i], pattern.isArray() ? pattern[std::min(i, pattern.size() - 1)] : none, name, name);
  }
  void Clamp(Json::Value& value, const std::string& block, const std::string& name) {
    const ProfileValueRange range = ProfileValueRangeOf(name);
    const int64_t n = std::clamp(JsonInteger(value), range.low, range.high);
    if (value.isIntegral() && !value.isBool() && JsonInteger(value) == n) return;
    value = Json::Value(static_cast<Json::Int64>(n));
    Note(block, name);
  }
  void Take(Json::Value& value, const Json::Value& pattern, const std::string& block, const std::string& name) {
    value = pattern;
    Note(block, name);
  }
  void Note(const std::string& block, const std::string& name) {
    const std::string what = block + "." + name;
    if (changed_.find(what) != std::string::npos) return;
    changed_ += (changed_.empty() ? "" : ", ") + what;
  }

  ProfileFit how_;
  bool hasTemplate_;
  std::string changed_;
};

bool IsOfferedFunction(const Json::Value& packed) {
  if (!IsNumber(packed) && !packed.isBool()) return false;
  const int64_t n = JsonInteger(packed);
  return n >= 0 && n <= kPackedFunctionMax && IsKeyFunctionType(static_cast<BYTE>(n >> 16));
}

// A key function of a type the key panel does not offer (nothing the device could be given as the page
// shows it) becomes the key's default; a default of no such type the template's default for the key.
std::string BoundKeyFunctions(Json::Value& entry, const Json::Value& pattern) {
  if (!entry.isObject() || !entry.isMember("KeyList") || !entry["KeyList"].isArray()) return {};
  Json::Value* keys = &entry["KeyList"];
  const Json::Value& patternKeys = JsonGet(pattern, "KeyList");
  std::string changed;
  for (Json::ArrayIndex i = 0; i < keys->size(); ++i) {
    Json::Value& key = (*keys)[i];
    if (!key.isObject()) continue;
    const Json::Value& templateDefault = JsonGet(JsonGet(patternKeys, i), "DefaultAssignment");
    if (key.isMember("DefaultAssignment") && !IsOfferedFunction(JsonGet(key, "DefaultAssignment")) &&
        IsOfferedFunction(templateDefault))
      key["DefaultAssignment"] = templateDefault;
    if (!key.isMember("Assignment") || IsOfferedFunction(key["Assignment"])) continue;
    const Json::Value& own = JsonGet(key, "DefaultAssignment");
    const Json::Value& fallback = IsOfferedFunction(own) ? own : templateDefault;
    if (!IsOfferedFunction(fallback)) continue;  // nothing better to give it
    key["Assignment"] = fallback;
    changed += (changed.empty() ? "" : ", ") + std::to_string(i);
  }
  return changed.empty() ? changed : "KeyList.Assignment of keys " + changed;
}

void Append(std::string& to, const std::string& more) {
  if (!more.empty()) to += (to.empty() ? "" : ", ") + more;
}

}  // namespace

ProfileValueRange ProfileValueRangeOf(const std::string& member) {
  for (const NamedRange& r : kRanges)
    if (member == r.member) return r.range;
  return {0, kWordMax};
}

std::string FitProfileEntry(Json::Value& entry, const Json::Value& pattern, ProfileFit how) {
  // Key functions are looked at before the clamp: -1 or 2^40 is no function, not 00 00 00 or FF FF FF.
  std::string changed = BoundKeyFunctions(entry, pattern);
  EntryFit fit(how, pattern.isObject());
  fit.Fit(entry, pattern.isObject() ? pattern : Json::Value::nullSingleton(), "", "Device");
  Append(changed, fit.Changed());
  Append(changed, BoundProfileIndexMembers(entry));
  return changed;
}
