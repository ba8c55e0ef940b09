// The check of a profile file the user imports, before it becomes one of the device's profiles: it must be
// a profile of the program's shape, and it is made to fit as a stored profile is when it is read
// (ProfileValueBounds.h), so that an import and a read of the same file give the device the same. An
// import keeps only what a profile of the device holds: members the template does not know, at any depth
// it describes, are dropped, and so are root members other than the name, the UUID and the one entry.
#pragma once
#include <json/json.h>

#include <string>

#include "ProfileValueBounds.h"

// Why an import is refused, as far as the user can act on it.
enum class ProfileImportRefusal {
  None,
  NotAProfile,   // no profile file at all: not JSON, no name or UUID, no "Device" entry
  OtherDevice,   // a profile of another device (or one this device's template cannot be compared with)
  NoLeftButton,  // a mouse profile in which no key gives the left click
};

struct ProfileImportProblem {
  ProfileImportRefusal reason = ProfileImportRefusal::None;
  std::string detail;  // for the log
};

// True when `imported` is an object with a "profilename", a "profileUUID" and a "Device" array whose
// first element is an object of the template's device kind, and `templateDoc` has the same "Device" entry
// to compare with; the entry is then made to fit. An entry is of the template's kind when it holds each of
// the template's tables and blocks (its array and object members: key table, lights, settings blocks) as
// the same type, every table the template fills with its length: a profile of another device has other
// tables. Key functions are those the device's key panel offers (`offers`, ProfileValueBounds.h). With
// `needsLeftButton` (a mouse) the key table must give some key the left click, which the key editor never
// takes away. False (with the reason) leaves the document as it was.
bool FitImportedProfile(Json::Value& imported, const Json::Value& templateDoc,
                        ProfileImportProblem* problem = nullptr, bool needsLeftButton = false,
                        const KeyFunctionOffer& offers = {});
