// The members of a profile entry that pick one of a list of options the page offers (a polling rate, a
// DPI stage, an item of a time combo, a switch), with the number of options of each. A value outside its
// options would reach the device as it stands while the page shows another option, or none: such a value
// is taken as the template's choice, as a value of another kind is (the first option where the template
// has none within the options); a switch, which the page shows on for any value but 0, is taken as on.
#pragma once
#include <json/json.h>

#include <string>

// Brings every index member of `entry` (a profile's "Device" entry, of any device kind) within its
// options; a member is known by its name and the name of the object it stands in ("ReportStages",
// "SystemStages", the elements of "StageDPIs", ...). `pattern` is the template's entry (null without
// one). Returns the names ("block.member") of those it changed, empty when all were within.
std::string BoundProfileIndexMembers(Json::Value& entry, const Json::Value& pattern);

// Whether the member picks one of a list of options (a switch does not): such a value is bounded by its
// options alone, not first by the range of its number.
bool IsOptionMember(const std::string& block, const std::string& member);
// Whether the member is a switch, on for any value but 0.
bool IsSwitchMember(const std::string& block, const std::string& member);
