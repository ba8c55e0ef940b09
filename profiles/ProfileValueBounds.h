// The ranges of a profile entry's values and the bounding of an entry to them, one set of rules for an
// imported profile and for every stored one that is read: each number within the range of the device
// byte or the page control it fills, each index member within its options (ProfileIndexMembers.h), each
// key function of a type the key panel offers.
#pragma once
#include <json/json.h>

#include <cstdint>
#include <string>

// The range an integer member of a profile entry holds, by its name.
struct ProfileValueRange {
  int64_t low;
  int64_t high;
};
ProfileValueRange ProfileValueRangeOf(const std::string& member);

enum class ProfileFit {
  // An import: the entry takes the template's shape; what it lacks, or holds as something else than the
  // template does, is taken from the template, and short lists are completed from it.
  Import,
  // A stored profile as it is read: only the values it holds are bounded (a value of another kind than
  // the template's is taken from the template); its members and list lengths stay as they are.
  Stored,
};

// Brings `entry` (a profile's "Device" entry) within its bounds, `pattern` (the template's entry, or null
// when there is none) giving the kind of each value. A key function ("Assignment") of a type the key
// panel does not offer becomes the key's default. Returns what it changed ("block.member, ..."), empty
// when the entry was within its bounds.
std::string FitProfileEntry(Json::Value& entry, const Json::Value& pattern, ProfileFit how);
