// The device's numbers of the light modes and the page's mode indices: the "value" list of the light-name
// file maps a mode index (the position in the list) to the number that the device stores for that mode.
#pragma once
#include <windows.h>

#include <vector>

// The position of the first entry that holds a device's light-mode number, or -1 when none does. A
// position is one byte: entries past 255 are not searched.
int FindLightModeIndex(const std::vector<int>& values, int number);

// A light-mode number read from a device as the page's mode index, the same on every page: a number that
// no entry holds is logged with its source and reads as the first mode.
BYTE DeviceLightModeIndex(const wchar_t* source, const std::vector<int>& values, int number);

// A profile's light mode as one of the modes the page lists (`listedModes`: its built-in modes, then the
// user's own effect lists where the page offers them): another is logged with its source and taken as the
// first mode, as the mode list shows no selection for it. True when the mode was changed. A page whose
// name lists are not read yet (no modes) takes the mode as it is.
bool TakeListedLightMode(const wchar_t* source, BYTE& mode, size_t listedModes);
