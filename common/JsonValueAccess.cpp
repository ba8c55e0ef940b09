#include "JsonValueAccess.h"

#include <cmath>

namespace {

const Json::Value& NullValue() {
  static const Json::Value null;
  return null;
}

}  // namespace

Json::Value& JsonMember(Json::Value& parent, const char* key) {
  if (!parent.isNull() && !parent.isObject()) parent = Json::Value(Json::objectValue);
  return parent[key];
}

Json::Value& JsonElement(Json::Value& parent, Json::ArrayIndex index) {
  if (!parent.isNull() && !parent.isArray()) parent = Json::Value(Json::arrayValue);
  return parent[index];
}

const Json::Value& JsonGet(const Json::Value& parent, const char* key) {
  if (!parent.isObject()) return NullValue();
  const Json::Value* found = parent.find(key, key + std::char_traits<char>::length(key));
  return found != nullptr ? *found : NullValue();
}

const Json::Value& JsonGet(const Json::Value& parent, Json::ArrayIndex index) {
  if (!parent.isArray() || index >= parent.size()) return NullValue();
  return parent[index];
}

Json::ArrayIndex JsonArraySize(const Json::Value& value) { return value.isArray() ? value.size() : 0; }

int64_t JsonInteger(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
      return static_cast<int64_t>(value.asLargestInt());
    case Json::uintValue:
      return static_cast<int64_t>(value.asLargestUInt());
    case Json::booleanValue:
      return value.asBool() ? 1 : 0;
    case Json::realValue: {
      double d = value.asDouble();
      if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return 0;
      return static_cast<int64_t>(d);
    }
    default:
      return 0;
  }
}

bool JsonFlag(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::booleanValue:
    case Json::realValue:
      return value.asBool();
    default:
      return false;
  }
}

std::string JsonText(const Json::Value& value) {
  switch (value.type()) {
    case Json::stringValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::booleanValue:
    case Json::realValue:
      try {
        return value.asString();
      } catch (const std::exception&) {
        return std::string();
      }
    default:
      return std::string();
  }
}
