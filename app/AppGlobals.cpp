#include "AppGlobals.h"

std::atomic<HWND> g_hMainWnd{nullptr};
int g_ScreenWidth = 0;
int g_ScreenHeight = 0;
int g_bSystemAwake = 1;
int g_bFirmwareCurrent = 0;
