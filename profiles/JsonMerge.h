// Three-way merge of JSON documents: two writers started from one document, and both sets of changes
// are to be kept. Used where two pages hold the same profile file.
#pragma once
#include <json/json.h>

// The result of `theirs` with the changes `mine` made to `base` applied on top: members and elements
// that only one side changed take that side's value; where both changed the same value, mine wins.
// Objects merge member by member, arrays of equal length element by element; anything else whole.
// Values compare as the file holds them: numbers by their value, whatever type the reader or a writer
// gave them (jsoncpp's Int 400 and UInt 400 are one number), objects and arrays member by member.
Json::Value MergeJsonChanges(const Json::Value& base, const Json::Value& mine, const Json::Value& theirs);

// Whether two documents hold the same values, numbers compared as numbers.
bool SameJsonValue(const Json::Value& a, const Json::Value& b);
