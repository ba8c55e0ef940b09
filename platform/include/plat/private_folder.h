// A folder only its user may enter, for files that another user must not plant or swap (the stand-in
// for a folder whose access list names its owner alone).
#pragma once
#include "../windows.h"

namespace plat {

// Makes sure the folder exists as a real folder (not a link) that belongs to the calling user and that
// nobody else may enter: a missing one (its parent must exist) is created with mode 0700, an existing
// one of the user's own is narrowed to 0700. False, with the last error set, when the folder cannot be
// made or belongs to someone else.
bool CreatePrivateFolder(LPCWSTR path);

}  // namespace plat
