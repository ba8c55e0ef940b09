#include "bus_fields.h"

namespace plat::user {
namespace {

const Json::Value& Null() {
  static const Json::Value* null = new Json::Value;
  return *null;
}

}  // namespace

BusFields::BusFields(const Json::Value& frame) : frame_(frame) {
  if (!frame_.isObject()) fault_ = "not an object";
}

bool BusFields::Has(const char* key) const { return frame_.isObject() && frame_.isMember(key); }

void BusFields::Fault(const char* key, const char* what) {
  if (fault_.empty()) fault_ = std::string("member \"") + key + "\" " + what;
}

const Json::Value* BusFields::Member(const char* key) {
  if (!ok()) return nullptr;
  const Json::Value* v = frame_.find(key, key + std::char_traits<char>::length(key));
  if (!v) Fault(key, "is missing");
  return v;
}

std::string BusFields::Text(const char* key) {
  const Json::Value* v = Member(key);
  if (!v) return {};
  if (!v->isString()) {
    Fault(key, "is not a string");
    return {};
  }
  return v->asString();
}

bool BusFields::Flag(const char* key) {
  const Json::Value* v = Member(key);
  if (!v) return false;
  if (!v->isBool()) {
    Fault(key, "is not a boolean");
    return false;
  }
  return v->asBool();
}

int64_t BusFields::Signed(const char* key, int64_t min, int64_t max) {
  const Json::Value* v = Member(key);
  if (!v) return 0;
  // isInt64 holds for integers and for reals with an integral value inside the range, so that
  // asInt64 cannot throw; booleans and strings are not numbers here.
  if (v->isBool() || !v->isInt64()) {
    Fault(key, v->isNumeric() && !v->isBool() ? "is out of range" : "is not an integer");
    return 0;
  }
  int64_t n = v->asInt64();
  if (n < min || n > max) {
    Fault(key, "is out of range");
    return 0;
  }
  return n;
}

uint64_t BusFields::Unsigned(const char* key, uint64_t max) {
  const Json::Value* v = Member(key);
  if (!v) return 0;
  if (v->isBool() || !v->isUInt64()) {
    Fault(key, v->isNumeric() && !v->isBool() ? "is out of range" : "is not an integer");
    return 0;
  }
  uint64_t n = v->asUInt64();
  if (n > max) {
    Fault(key, "is out of range");
    return 0;
  }
  return n;
}

HWND BusFields::Window(const char* key) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(Unsigned(key, UINTPTR_MAX)));
}

const Json::Value& BusFields::Array(const char* key) {
  const Json::Value* v = Member(key);
  if (!v) return Null();
  if (!v->isArray()) {
    Fault(key, "is not an array");
    return Null();
  }
  return *v;
}

const Json::Value& BusFields::Object(const char* key) {
  const Json::Value* v = Member(key);
  if (!v) return Null();
  if (!v->isObject()) {
    Fault(key, "is not an object");
    return Null();
  }
  return *v;
}

}  // namespace plat::user
