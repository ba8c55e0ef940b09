// The Windows version that GetVersionExW reports: 6.1 (Windows 7, the version the program was built
// for), or the environment setting WIN32_WINDOWS_VERSION=major.minor (read once), or what a test sets
// for this process.
#pragma once
#include "../windows.h"

namespace plat {

void SetWindowsVersion(DWORD major, DWORD minor);
// Back to the setting or the default.
void ResetWindowsVersion();

}  // namespace plat
