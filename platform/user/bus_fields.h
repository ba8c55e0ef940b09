// Typed reads of the members of a bus frame (a request or a reply from another process). Nothing
// here throws: the first missing member, member of another type or number out of range is kept as
// the frame's fault, and every read after it gives a zero value, so a handler reads what it needs
// and then answers the fault once.
#pragma once
#include <json/json.h>

#include <cstdint>
#include <string>

#include "windows.h"

namespace plat::user {

class BusFields {
 public:
  // A value that is not an object has the fault "not an object" from the start.
  explicit BusFields(const Json::Value& frame);

  bool Has(const char* key) const;
  std::string Text(const char* key);
  bool Flag(const char* key);
  // Integers only (a real with a fraction, a boolean or a string is a fault), within [min, max].
  int64_t Signed(const char* key, int64_t min, int64_t max);
  uint64_t Unsigned(const char* key, uint64_t max);
  UINT Uint(const char* key) { return static_cast<UINT>(Unsigned(key, 0xFFFFFFFFu)); }
  int Int(const char* key) { return static_cast<int>(Signed(key, INT32_MIN, INT32_MAX)); }
  HWND Window(const char* key);
  // The member when it is an array / object; a null value (iterating over nothing) after a fault.
  const Json::Value& Array(const char* key);
  const Json::Value& Object(const char* key);

  bool ok() const { return fault_.empty(); }
  const std::string& fault() const { return fault_; }

 private:
  const Json::Value* Member(const char* key);
  void Fault(const char* key, const char* what);

  const Json::Value& frame_;
  std::string fault_;
};

}  // namespace plat::user
