// Process-wide values of the main window that other parts of the program read.
#pragma once
#include <windows.h>

#include <atomic>

extern std::atomic<HWND> g_hMainWnd;  // set by the main window before its workers start; read by any thread
extern int g_ScreenWidth;    // screen size at start-up, passed to the settings-block uploads
extern int g_ScreenHeight;
extern int g_bSystemAwake;   // 0 between a system suspend and the next resume (UI thread only)
extern int g_bFirmwareCurrent;  // set by the firmware-version check (UI thread only)
