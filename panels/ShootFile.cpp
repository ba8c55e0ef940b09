#include "ShootFile.h"

#include <cwctype>
#include <limits>
#include <string>

#include "JsonValueAccess.h"
#include "MacroEventBounds.h"
#include "StringHelpers.h"

namespace {

constexpr const char* kEvents = "Events";

bool IsDown(const Json::Value& action) {
  if (!action.isString()) return false;
  const std::string text = action.asString();
  return text.size() == 4 && (text[0] | 0x20) == 'd' && (text[1] | 0x20) == 'o' && (text[2] | 0x20) == 'w' &&
         (text[3] | 0x20) == 'n';
}

const char* DirectionText(bool down) { return down ? "down" : "up"; }

void SetEvent(Json::Value& event, int type, bool down, int button, int delay) {
  JsonMember(event, "Type") = type;
  JsonMember(event, "Action") = DirectionText(down);
  JsonMember(event, "Button") = button;
  JsonMember(event, "Delay") = delay;
}

// Replaces a member by its bounded integer; true when that changed it.
bool ConformNumber(Json::Value& event, const char* key, int max) {
  if (!event.isMember(key)) return false;
  Json::Value& member = event[key];
  const int bounded = ShootFile::Bound(ShootFile::NumberOf(member), max);
  if (member.isInt() && member.asInt() == bounded) return false;
  member = bounded;
  return true;
}

}  // namespace

DuiLib::CDuiString ShootFile::FileName(int gun) {
  DuiLib::CDuiString name;
  name.Format(L"ShootData_%d.Shoot", gun);
  return name;
}

bool ShootFile::HasShape(const Json::Value& document) {
  return document.isObject() && document.isMember(kEvents) && document[kEvents].isArray();
}

int64_t ShootFile::LeadingInteger(const wchar_t* text) {
  if (text == nullptr) return 0;
  while (*text != 0 && std::iswspace(static_cast<wint_t>(*text))) ++text;
  bool negative = false;
  if (*text == L'+' || *text == L'-') negative = *text++ == L'-';
  int64_t value = 0;
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 10;
  for (; *text >= L'0' && *text <= L'9'; ++text) {
    if (value > kLimit) return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    value = value * 10 + (*text - L'0');
  }
  return negative ? -value : value;
}

int64_t ShootFile::NumberOf(const Json::Value& value) {
  // As the upload reads it into the device form: the editor shows what the mouse plays.
  return MacroEventNumber(value);
}

ShootBullet ShootFile::ReadBullet(const Json::Value& document, int bullet) {
  ShootBullet values;
  if (bullet < 0 || bullet >= kBulletCount) return values;
  const Json::Value& events = JsonGet(document, kEvents);
  const auto first = static_cast<Json::ArrayIndex>(bullet * kEventsPerBullet);
  const Json::Value& horizontal = JsonGet(events, first + 2);
  const Json::Value& vertical = JsonGet(events, first + 3);
  values.moveLeft = IsDown(JsonGet(horizontal, "Action"));
  values.horizontal = Bound(NumberOf(JsonGet(horizontal, "Button")), kMaxDistance);
  values.moveUp = IsDown(JsonGet(vertical, "Action"));
  values.vertical = Bound(NumberOf(JsonGet(vertical, "Button")), kMaxDistance);
  values.delay = Bound(NumberOf(JsonGet(vertical, "Delay")), kMaxDelay);
  return values;
}

void ShootFile::WriteBullet(Json::Value& document, int bullet, const ShootBullet& values) {
  if (bullet < 0 || bullet >= kBulletCount) return;
  if (!HasShape(document)) {
    document = Json::Value(Json::objectValue);
    document[kEvents] = Json::Value(Json::arrayValue);
  }
  Json::Value& events = document[kEvents];
  const auto first = static_cast<Json::ArrayIndex>(bullet * kEventsPerBullet);
  const int x = Bound(values.horizontal, kMaxDistance);
  const int y = Bound(values.vertical, kMaxDistance);
  const int delay = Bound(values.delay, kMaxDelay);
  SetEvent(JsonElement(events, first), 1, true, 1, 10);
  SetEvent(JsonElement(events, first + 1), 1, false, 1, 0);
  SetEvent(JsonElement(events, first + 2), 4, values.moveLeft, x, 5);
  SetEvent(JsonElement(events, first + 3), 5, values.moveUp, y, delay);
  SetEvent(JsonElement(events, first + 4), 4, values.moveLeft, 0, 0);
  SetEvent(JsonElement(events, first + 5), 5, values.moveUp, 0, 0);
}

bool ShootFile::Conform(Json::Value& document) {
  if (!HasShape(document)) return false;
  Json::Value& events = document[kEvents];
  bool changed = false;
  if (events.size() > kEventCount) {
    Json::Value kept(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < kEventCount; ++i) kept.append(events[i]);
    events = std::move(kept);
    changed = true;
  }
  for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
    Json::Value& event = events[i];
    if (!event.isObject()) continue;
    changed |= ConformNumber(event, "Type", kMaxType);
    changed |= ConformNumber(event, "Button", kMaxDistance);
    changed |= ConformNumber(event, "Delay", kMaxDelay);
    if (event.isMember("Action")) {
      const char* direction = DirectionText(IsDown(event["Action"]));
      if (!event["Action"].isString() || event["Action"].asString() != direction) {
        event["Action"] = direction;
        changed = true;
      }
    }
  }
  return changed;
}
