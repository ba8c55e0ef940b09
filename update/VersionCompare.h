// Version texts: numbers separated by dots, compared number by number, so that "2.0" is newer than
// "1.9.9" and "1.2" equals "1.2.0". Each number is read from its leading digits in the base (10 or 16);
// a part without digits counts as 0, a number too large for 64 bits as the largest.
#pragma once
#include "UIString.h"

// Negative when a is older than b, 0 when they are equal, positive when a is newer.
int CompareVersions(const DuiLib::CDuiString& a, const DuiLib::CDuiString& b, int base);
