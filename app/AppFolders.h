// The program's folders: the shipped defaults beside the executable and the user's own data folder.
#pragma once
#include <UIlib.h>

// The instance folder followed by "DefaultData\".
DuiLib::CDuiString GetDefaultDataFolder();
// The local application-data folder, "\" and the product folder "KORVA-R512Zedar" (created when
// missing; a failure is logged), then "\".
DuiLib::CDuiString GetUserDataFolder();
