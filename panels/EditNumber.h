// Number fields of the panels: the number a typed text gives within its field's range, and an edit that
// shows the number taken from it, so that what the screen shows is what was written.
#pragma once
#include <UIlib.h>

// Reads a typed number: leading spaces and a sign accepted, reading stops at the first non-digit, empty or
// non-numeric text is 0; the result is clamped to [low, high].
int ReadEditNumber(LPCTSTR text, int low, int high);

// The edit's number within [low, high] (as ReadEditNumber reads it; a missing edit reads as empty text).
// When its text said otherwise (a number past the range, no digits, anything after the digits) the edit
// is rewritten to show the number, the caret after it.
int TakeEditNumber(DuiLib::CControlUI* edit, int low, int high);
