// Names of profiles that the list adds. Every rule compares whole names without case against the
// names the list already shows, so that two profiles never differ by case alone.
#pragma once
#include <UIString.h>

#include <vector>

namespace ProfileNameRules {

using DuiLib::CDuiString;

// A device keeps at most this many profiles; new, copy and import refuse beyond it.
inline constexpr int kMaxProfiles = 50;

// True when a name other than the one at skipIndex equals the candidate without case.
bool IsNameTaken(const std::vector<CDuiString>& names, const CDuiString& candidate, int skipIndex = -1);

// "Profile%d" with the lowest free n of 1 or more.
CDuiString NewProfileName(const std::vector<CDuiString>& names);

// "%s copy" of the source, with " copy" appended again while the name is taken.
CDuiString CopyProfileName(const std::vector<CDuiString>& names, const CDuiString& source);

// The base name as it stands, or with "(1)", "(1)(2)", ... appended while it is taken. A base name that a
// rename would refuse (blank: a file named ".json") gives the name of a new profile instead.
CDuiString ImportProfileName(const std::vector<CDuiString>& names, const CDuiString& baseName);

}  // namespace ProfileNameRules
