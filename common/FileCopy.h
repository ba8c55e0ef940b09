// Copies of the user's files: byte for byte into a temporary file beside the target, which then replaces
// the target, so that a missing source or a failed copy leaves the target as it was.
#pragma once
#include "UIString.h"

// True when the target now holds the source's bytes. On failure the reason is logged and the target is
// unchanged (no temporary file is left behind).
bool CopyFileReplacing(const DuiLib::CDuiString& source, const DuiLib::CDuiString& target);

// Moves a damaged file (or whatever stands in its place, a folder too) whole to the first free name of
// name + ".bad", ".bad.1", ".bad.2", ..., so that what the user had is kept, also beside an earlier
// damage, when a default takes its place. Logs both names, with the reason when one is given. True when
// moved; false when there was nothing at the path or it could not move (logged).
bool SetDamagedFileAside(const DuiLib::CDuiString& path, const wchar_t* reason = nullptr);

// The name SetDamagedFileAside would move the file to now; empty when every numbered name is taken.
DuiLib::CDuiString FreeSetAsidePath(const DuiLib::CDuiString& path);
