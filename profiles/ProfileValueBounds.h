// The ranges of a profile entry's values and the bounding of an entry to them, one set of rules for an
// imported profile and for every stored one that is read: the entry takes the shape of the device's
// template (what it lacks or holds as something else is the template's, each list as long as the
// template's), each number within the range of the device byte or the page control it fills, each index
// member within its options (ProfileIndexMembers.h), each key function one the device's key panel shows.
#pragma once
#include <json/json.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "KeyFunction.h"

// The range an integer member of a profile entry holds, by its name.
struct ProfileValueRange {
  int64_t low;
  int64_t high;
};
ProfileValueRange ProfileValueRangeOf(const std::string& member);

// Whether the key panel of the profile's device shows a key function as what it is and builds it back,
// so that the device is given what the page shows. Empty: the function's type is one of the panel's.
using KeyFunctionOffer = std::function<bool(const KeyFunction&)>;

// What the page of the profile's device lists beyond its template: the key functions its key panel shows
// (KeyFunctionOffer), and the light modes of its light panel (0 while they are not known: a mode is then
// bounded by its byte alone). A light mode the list does not hold is taken as its first mode.
struct PageOffers {
  PageOffers(KeyFunctionOffer keys = {}, int modes = 0) : keyFunctions(std::move(keys)), lightModes(modes) {}
  KeyFunctionOffer keyFunctions;
  int lightModes;
};

enum class ProfileFit {
  // A stored profile as it is read: members the template does not know are kept (nothing reads them).
  Stored,
  // An import: the entry keeps only what a profile of the device holds; members the template (or the form
  // of a list the template leaves empty) does not know are dropped.
  Import,
};

// Brings `entry` (a profile's "Device" entry) within its bounds, `pattern` (the template's entry, or null
// when there is none) giving the shape and the kind of each value: a member that is missing or of another
// kind takes the template's value, a list is completed from the template's or cut to its length. A key's
// default is the template's; a key function the panel does not offer (`offers`) becomes the key's default,
// and a light mode it does not list its first mode.
// Returns what it changed ("block.member, ..."), empty when the entry was within its bounds; `otherKind`
// (when given) receives those of them that held a value of another kind than the template's (a block that
// is no object, a number that is text, a key function that is no number), empty when none did.
std::string FitProfileEntry(Json::Value& entry, const Json::Value& pattern, ProfileFit how,
                            const PageOffers& offers = {}, std::string* otherKind = nullptr);

// Whether some key of a profile's key table gives the left click.
bool GivesLeftButton(const Json::Value& keyList);
// A mouse keeps its left click, as its key editor never takes it away: when no key of the entry gives it,
// each key whose default is the left click gets its default back. Returns what it changed ("KeyList.Assignment
// of keys ..."), empty when some key gave it.
std::string KeepLeftButton(Json::Value& entry);
