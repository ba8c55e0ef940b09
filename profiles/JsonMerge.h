// Three-way merge of JSON documents: two writers started from one document, and both sets of changes
// are to be kept. Used where two pages hold the same profile file.
#pragma once
#include <json/json.h>

// The result of `theirs` with the changes `mine` made to `base` applied on top: members and elements
// that only one side changed take that side's value; where both changed the same value, mine wins.
// Objects merge member by member, arrays of equal length element by element; anything else whole.
Json::Value MergeJsonChanges(const Json::Value& base, const Json::Value& mine, const Json::Value& theirs);
