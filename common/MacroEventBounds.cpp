#include "MacroEventBounds.h"

#include <algorithm>
#include <limits>
#include <string>

#include "JsonValueAccess.h"

namespace {

constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

int64_t LeadingInteger(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const int digit = text[at] - '0';
    if (value > (kMax64 - digit) / 10) return negative ? kMin64 : kMax64;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

}  // namespace

int64_t MacroEventNumber(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
      return value.asInt64();
    case Json::uintValue:
      return value.isInt64() ? value.asInt64() : kMax64;
    case Json::realValue: {
      const double d = value.asDouble();
      if (d >= 9.2e18) return kMax64;
      if (d <= -9.2e18) return kMin64;
      return d == d ? static_cast<int64_t>(d) : 0;  // a NaN names no number
    }
    case Json::stringValue:
      return LeadingInteger(value.asString());
    default:
      return 0;
  }
}

int MacroEventMember(const Json::Value& value, int max) {
  return static_cast<int>(std::clamp<int64_t>(MacroEventNumber(value), 0, max));
}

MacroEventValues MacroEventValues::Of(const Json::Value& event) {
  MacroEventValues values;
  if (!event.isObject()) return values;
  const Json::Value& action = JsonGet(event, "Action");
  values.down = action.isString() && action.asString() == "down";
  values.type = MacroEventMember(JsonGet(event, "Type"), kMaxType);
  values.button = MacroEventMember(JsonGet(event, "Button"), kMaxButton);
  values.delay = MacroEventMember(JsonGet(event, "Delay"), kMaxDelay);
  return values;
}

Json::Value MacroEventValues::ToJson() const { return WrittenOver(Json::Value(Json::objectValue)); }

Json::Value MacroEventValues::WrittenOver(const Json::Value& event) const {
  Json::Value written = event.isObject() ? event : Json::Value(Json::objectValue);
  written["Action"] = down ? "down" : "up";
  written["Button"] = button;
  written["Delay"] = std::to_string(delay);
  written["Type"] = type;
  return written;
}
