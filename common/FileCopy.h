// Copies of the user's files: byte for byte into a temporary file beside the target, which then replaces
// the target, so that a missing source or a failed copy leaves the target as it was.
#pragma once
#include "UIString.h"

// True when the target now holds the source's bytes. On failure the reason is logged and the target is
// unchanged (no temporary file is left behind).
bool CopyFileReplacing(const DuiLib::CDuiString& source, const DuiLib::CDuiString& target);

// Renames a damaged file to its name + ".bad" (replacing an older one) so that what the user had is kept
// when a default takes its place. True when renamed; false when there was no file or it could not move.
bool SetDamagedFileAside(const DuiLib::CDuiString& path);
