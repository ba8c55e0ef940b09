// Safe access to JSON documents read from files. Files may hold any JSON: a member of the wrong type
// counts as missing where a container is expected and reads as 0 where a number is expected, and
// nothing here lets a JsonCpp exception escape.
#pragma once
#include <json/json.h>

#include <cstdint>
#include <string>

// Writable lookups, following the library's writable member access: a missing member is added with
// a null value (a null parent becomes an object or an array padded with nulls). A parent of another
// type counts as missing: it is replaced by the container before the member is added.
Json::Value& JsonMember(Json::Value& parent, const char* key);
Json::Value& JsonElement(Json::Value& parent, Json::ArrayIndex index);

// Read-only lookups: a null value for a member that is missing or whose parent has another type.
const Json::Value& JsonGet(const Json::Value& parent, const char* key);
const Json::Value& JsonGet(const Json::Value& parent, Json::ArrayIndex index);

// Number of elements of an array; 0 for any other value.
Json::ArrayIndex JsonArraySize(const Json::Value& value);

// Scalars: integers as they are, booleans as 0 or 1, reals truncated toward zero (0 when out of the
// 64-bit range); null, strings, arrays and objects read as 0. Callers cut the result to their width.
int64_t JsonInteger(const Json::Value& value);
inline int32_t JsonInt(const Json::Value& value) { return static_cast<int32_t>(JsonInteger(value)); }
inline uint8_t JsonByte(const Json::Value& value) { return static_cast<uint8_t>(JsonInteger(value)); }
inline uint16_t JsonWord(const Json::Value& value) { return static_cast<uint16_t>(JsonInteger(value)); }

// A flag: true for true and for any non-zero number; false for everything else.
bool JsonFlag(const Json::Value& value);

// The text of a scalar: a string as it is, a number or boolean in its JSON spelling; "" otherwise.
std::string JsonText(const Json::Value& value);
