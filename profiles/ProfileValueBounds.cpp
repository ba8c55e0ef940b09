#include "ProfileValueBounds.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_set>
#include <vector>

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
// block, a light record or a colour (the key colours and the per-key lights too), and the headset's signed
// values.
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
    {"Alpha", {0, kByteMax}},
    {"red", {0, kByteMax}},
    {"green", {0, kByteMax}},
    {"blue", {0, kByteMax}},
    {"LEDREGMode", {0, kByteMax}},
    {"LEDDirection", {0, kByteMax}},
    {"LEDMultiColor", {0, kByteMax}},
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
    // The keyboard's repeat rate as its slider offers it.
    {"Repeat", {0, 31}},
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

// The key functions, which the key pass bounds on its own: -1 or 2^40 is no function, not 00 00 00 or FF FF FF.
bool IsKeyFunctionMember(const std::string& block, const std::string& name) {
  return block == "KeyList" && (name == "Assignment" || name == "DefaultAssignment");
}

// A number within [low, high], or the nearer end: a real beyond the 64-bit range is one end, not 0.
int64_t ClampedNumber(const Json::Value& value, int64_t low, int64_t high) {
  if (value.isDouble()) {
    const double d = value.asDouble();
    if (!(d > static_cast<double>(low))) return low;
    if (!(d < static_cast<double>(high))) return high;
  } else if (value.isUInt64() && !value.isInt64()) {
    return high;  // above the 64-bit signed range
  }
  return std::clamp(JsonInteger(value), low, high);
}

// The form the readers give the elements of the lists that the templates leave empty or null (the
// keyboard's key colours, the per-key lights, the headset's equaliser bands and names), in place of the
// template's: such a list may hold any number of elements, and a null element is the readers' "none".
struct ListForm {
  const char* list;
  bool ofElements;  // the form of each element of the list, not of the list itself
  Json::Value form;
};

Json::Value ObjectOfZeros(std::initializer_list<const char*> members) {
  Json::Value v(Json::objectValue);
  for (const char* m : members) v[m] = 0;
  return v;
}

Json::Value ListOf(const Json::Value& element) {
  Json::Value list(Json::arrayValue);
  list.append(element);
  return list;
}

const Json::Value* FormOf(const std::string& name, bool element) {
  static const std::vector<ListForm> forms = [] {
    const Json::Value colour = ObjectOfZeros({"Red", "Green", "Blue", "Alpha"});
    const Json::Value light = ObjectOfZeros(
        {"LEDREGMode", "LEDBrightness", "LEDSpeed", "LEDDirection", "LEDMultiColor", "red", "green", "blue"});
    const Json::Value bands = ListOf(ObjectOfZeros({"value"}));
    Json::Value customName(Json::objectValue);
    customName["Name"] = "";
    return std::vector<ListForm>{
        {"LightColorInfo", false, ListOf(ListOf(colour))},  // groups of key colours
        {"LightList", false, ListOf(light)},
        {"EQHzValueInfo", true, bands},                      // one preset's bands
        {"CustomEQHzValueInfo", false, ListOf(bands)},
        {"CustomEQNameInfo", false, ListOf(customName)},
    };
  }();
  for (const ListForm& f : forms)
    if (name == f.list && element == f.ofElements) return &f.form;
  return nullptr;
}

class EntryFit {
 public:
  EntryFit(ProfileFit how, bool hasTemplate) : how_(how), hasTemplate_(hasTemplate) {}

  void FitEntry(Json::Value& entry, const Json::Value& pattern) { Fit(entry, pattern, "", "Device", false, false); }

  std::string& Changed() { return changed_; }
  std::string& OtherKind() { return otherKind_; }

 private:
  // Brings `value` into the shape and range of `pattern` (the template's member or element named `name`,
  // in the object or list named `block`; null when the template has none). Within a list's form
  // (`formed`) elements may be null, and the lists any length.
  void Fit(Json::Value& value, const Json::Value& pattern, const std::string& block, const std::string& name,
           bool element, bool formed) {
    if (IsKeyFunctionMember(block, name)) return;
    if (!formed && (pattern.isNull() || (pattern.isArray() && pattern.empty()))) {
      if (const Json::Value* form = FormOf(name, element)) {
        if (value.isNull()) return;  // none, as the template holds it (or the readers' none)
        if (value.type() != form->type())
          Take(value, pattern, block, name);
        else
          FitMembers(value, *form, name, true);
        return;
      }
    }
    if (formed && element && value.isNull()) return;
    const Json::Value& replacement = formed && element ? Json::Value::nullSingleton() : pattern;
    const bool numberLike = IsNumber(value) || value.isBool();
    if (pattern.isNull()) {
      // A member the template does not know is kept as it is (nothing reads it), unless its name has a
      // range of its own; without a template, every number is bounded by its name.
      if (value.isObject() || value.isArray()) FitMembers(value, pattern, name, formed);
      if (numberLike && (!hasTemplate_ || HasOwnRange(name))) Clamp(value, block, name);
      return;
    }
    if (pattern.isObject() || pattern.isArray()) {
      if (value.type() == pattern.type())
        FitMembers(value, pattern, name, formed);
      else
        Take(value, replacement, block, name);
      return;
    }
    if ((pattern.isBool() || IsNumber(pattern)) ? !numberLike : (pattern.isString() && !value.isString())) {
      // A value of another kind than the template's: the page could not show it.
      Take(value, replacement, block, name);
      return;
    }
    // An option member is bounded by its options (BoundProfileIndexMembers), which see what the file holds.
    if (IsNumber(pattern) && !IsOptionMember(block, name)) Clamp(value, block, name);
  }

  void FitMembers(Json::Value& value, const Json::Value& pattern, const std::string& name, bool formed) {
    const Json::Value& none = Json::Value::nullSingleton();
    if (value.isObject()) {
      if (pattern.isObject()) {
        // A member the template has and the entry lacks is the template's (a null one the readers' none).
        for (const std::string& member : pattern.getMemberNames())
          if (!value.isMember(member) && !pattern[member].isNull()) {
            value[member] = pattern[member];
            Note(name, member);
          }
        // An import keeps only what the device's profile holds.
        if (how_ == ProfileFit::Import)
          for (const std::string& member : value.getMemberNames())
            if (!pattern.isMember(member)) {
              value.removeMember(member);
              Note(name, member);
            }
      }
      for (const std::string& member : value.getMemberNames())
        Fit(value[member], pattern.isObject() && pattern.isMember(member) ? pattern[member] : none, name, member,
            false, formed);
      return;
    }
    if (!value.isArray()) return;
    if (!pattern.isArray() || pattern.empty()) {
      for (Json::ArrayIndex i = 0; i < value.size(); ++i) Fit(value[i], none, name, name, true, formed);
      return;
    }
    if (!formed && value.size() != pattern.size()) {
      // The device's list: as many keys, stages or presets as the template's, the missing ones its own.
      for (Json::ArrayIndex i = value.size(); i < pattern.size(); ++i) value.append(pattern[i]);
      value.resize(pattern.size());
      Note(name, "length");
    }
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) Fit(value[i], pattern[formed ? 0u : i], name, name, true, formed);
  }
  void Clamp(Json::Value& value, const std::string& block, const std::string& name) {
    const ProfileValueRange range = ProfileValueRangeOf(name);
    const int64_t n = ClampedNumber(value, range.low, range.high);
    if (value.isIntegral() && !value.isBool() && JsonInteger(value) == n) return;
    value = Json::Value(static_cast<Json::Int64>(n));
    Note(block, name);
  }
  void Take(Json::Value& value, const Json::Value& pattern, const std::string& block, const std::string& name) {
    value = pattern;
    Note(block, name);
    const std::string what = block + "." + name;
    if (otherKind_.find(what) == std::string::npos) otherKind_ += (otherKind_.empty() ? "" : ", ") + what;
  }
  // Each changed member is told once, however often it changed: a set, so that a file of many members
  // costs a look-up each, not a search of all that was told before.
  void Note(const std::string& block, const std::string& name) {
    std::string what = block + "." + name;
    if (!noted_.insert(what).second) return;
    changed_ += (changed_.empty() ? "" : ", ") + what;
  }

  ProfileFit how_;
  bool hasTemplate_;
  std::string changed_;
  std::string otherKind_;
  std::unordered_set<std::string> noted_;
};

constexpr int64_t kNoFunction = -1;

// The packed function a value holds, or kNoFunction when it holds none: not a number, or beyond 24 bits.
int64_t PackedFunctionOf(const Json::Value& v) {
  if (!IsNumber(v)) return kNoFunction;
  if (v.isDouble() && !(v.asDouble() >= 0 && v.asDouble() <= static_cast<double>(kPackedFunctionMax))) return kNoFunction;
  if (v.isUInt64() && !v.isInt64()) return kNoFunction;
  const int64_t n = JsonInteger(v);
  return n >= 0 && n <= kPackedFunctionMax ? n : kNoFunction;
}

bool IsOffered(int64_t packed, Json::ArrayIndex key, const KeyFunctionOffer& offers) {
  if (packed == kNoFunction) return false;
  const KeyFunction f = KeyFunction::FromPacked(static_cast<WORD>(key), static_cast<DWORD>(packed));
  return offers ? offers(f) : IsKeyFunctionType(f.Type);
}

// The default of a key is the template's (no writer changes it; the panel's default page gives it back);
// without a template, one the panel offers. A key's function is one the panel offers, or its default;
// another becomes the default (what the page shows for it is what the device is given).
std::string BoundKeyFunctions(Json::Value& entry, const Json::Value& pattern, const KeyFunctionOffer& offers,
                              std::string& otherKind) {
  if (!entry.isObject() || !entry.isMember("KeyList") || !entry["KeyList"].isArray()) return {};
  Json::Value& keys = entry["KeyList"];
  const Json::Value& patternKeys = JsonGet(pattern, "KeyList");
  std::string defaults, functions;
  auto note = [](std::string& list, Json::ArrayIndex key) { list += (list.empty() ? "" : ", ") + std::to_string(key); };
  for (Json::ArrayIndex i = 0; i < keys.size(); ++i) {
    Json::Value& key = keys[i];
    if (!key.isObject()) continue;
    // A function that is no number at all is of another kind than any key's.
    for (const char* member : {"Assignment", "DefaultAssignment"}) {
      const Json::Value& held = JsonGet(key, member);
      if (!held.isNull() && !IsNumber(held) && !held.isBool() &&
          otherKind.find(std::string("KeyList.") + member) == std::string::npos)
        otherKind += (otherKind.empty() ? "KeyList." : ", KeyList.") + std::string(member);
    }
    const int64_t templateDefault = PackedFunctionOf(JsonGet(JsonGet(patternKeys, i), "DefaultAssignment"));
    const Json::Value& ownDefault = JsonGet(key, "DefaultAssignment");
    int64_t fallback = PackedFunctionOf(ownDefault);
    if (templateDefault != kNoFunction ? fallback != templateDefault || !ownDefault.isIntegral()
                                       : key.isMember("DefaultAssignment") && !IsOffered(fallback, i, offers)) {
      if (templateDefault != kNoFunction) {
        key["DefaultAssignment"] = static_cast<Json::Int64>(templateDefault);
        note(defaults, i);
      }
      fallback = templateDefault;
    }
    const Json::Value& current = JsonGet(key, "Assignment");
    const int64_t packed = PackedFunctionOf(current);
    const bool kept = packed != kNoFunction && (packed == fallback || IsOffered(packed, i, offers));
    if (kept && !current.isIntegral()) {
      key["Assignment"] = static_cast<Json::Int64>(packed);  // the number as the page shows it
      note(functions, i);
    } else if (!kept && fallback != kNoFunction) {
      key["Assignment"] = static_cast<Json::Int64>(fallback);
      note(functions, i);
    }
  }
  std::string changed;
  if (!defaults.empty()) changed = "KeyList.DefaultAssignment of keys " + defaults;
  if (!functions.empty()) changed += (changed.empty() ? "" : ", ") + std::string("KeyList.Assignment of keys ") + functions;
  return changed;
}

// The light mode as one of the modes the page lists: another shows no mode in the list while it would
// reach the device as a mode number of its own. It is taken as the first mode, as the page takes it.
std::string BoundLightMode(Json::Value& entry, int lightModes) {
  if (lightModes <= 0 || !JsonGet(entry, "LightInfo").isObject() || !IsNumber(JsonGet(entry["LightInfo"], "SelectItem")))
    return {};
  Json::Value& mode = entry["LightInfo"]["SelectItem"];
  if (mode.isIntegral() && JsonInteger(mode) >= 0 && JsonInteger(mode) < lightModes) return {};
  mode = Json::Int64{0};
  return "LightInfo.SelectItem";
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

std::string FitProfileEntry(Json::Value& entry, const Json::Value& pattern, ProfileFit how,
                            const PageOffers& offers, std::string* otherKind) {
  EntryFit fit(how, pattern.isObject());
  fit.FitEntry(entry, pattern.isObject() ? pattern : Json::Value::nullSingleton());
  std::string changed = std::move(fit.Changed());
  Append(changed, BoundKeyFunctions(entry, pattern, offers.keyFunctions, fit.OtherKind()));
  Append(changed, BoundProfileIndexMembers(entry, pattern));
  // After the byte's range: a mode past every integer is the byte's end first, then past the list.
  const std::string lightMode = BoundLightMode(entry, offers.lightModes);
  if (!lightMode.empty() && changed.find(lightMode) == std::string::npos) Append(changed, lightMode);
  if (otherKind != nullptr) *otherKind = std::move(fit.OtherKind());
  return changed;
}

bool GivesLeftButton(const Json::Value& keyList) {
  for (Json::ArrayIndex i = 0; i < JsonArraySize(keyList); ++i) {
    const DWORD packed = static_cast<DWORD>(JsonInteger(JsonGet(keyList[i], "Assignment")));
    if (KeyFunction::FromPacked(static_cast<WORD>(i), packed).IsLeftButton()) return true;
  }
  return false;
}

std::string KeepLeftButton(Json::Value& entry) {
  if (!entry.isObject() || !entry["KeyList"].isArray() || GivesLeftButton(entry["KeyList"])) return {};
  Json::Value& keys = entry["KeyList"];
  std::string restored;
  for (Json::ArrayIndex i = 0; i < keys.size(); ++i) {
    if (!keys[i].isObject()) continue;
    const Json::Value& keyDefault = JsonGet(keys[i], "DefaultAssignment");
    const DWORD packed = static_cast<DWORD>(JsonInteger(keyDefault));
    if (!keyDefault.isIntegral() || !KeyFunction::FromPacked(static_cast<WORD>(i), packed).IsLeftButton()) continue;
    keys[i]["Assignment"] = keyDefault;
    restored += (restored.empty() ? "" : ", ") + std::to_string(i);
  }
  return restored.empty() ? restored : "KeyList.Assignment of keys " + restored;
}
