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
