// The program's two data folders: the shipped defaults beside the executable and the user's product
// folder under the local application data. Both end with a separator.
#pragma once
#include <UIlib.h>

// The executable's folder + "DefaultData\".
DuiLib::CDuiString DefaultDataFolder();
// The local application data + "KORVA-R512Zedar\", created when missing (a failure is logged).
DuiLib::CDuiString UserDataFolder(HWND owner);
