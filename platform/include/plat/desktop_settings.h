// Screen, monitor, taskbar, cursor and key state of the headless desktop. Read by GetSystemMetrics,
// MonitorFromWindow/GetMonitorInfoW, SystemParametersInfoW(SPI_GETWORKAREA), FindWindowW(L"Shell_TrayWnd")
// + GetWindowRect, GetCursorPos and GetKeyState.
//
// Defaults: a 1920 x 1080 screen, the taskbar along the bottom 40 pixels (0,1040,1920,1080), the cursor
// at the centre. Environment settings, read once:
//   WIN32_SCREEN_SIZE=1600x900      WIN32_TASKBAR_RECT=0,0,1920,40      WIN32_CURSOR_POS=100,200
//   WIN32_KEYS_TOGGLED=0x14,0x90    (virtual keys whose toggle bit starts on)
// desktopctl "display" changes the screen of every process and sends WM_DISPLAYCHANGE.
#pragma once
#include "../windows.h"

namespace plat {

struct DesktopSettings {
  int screenWidth = 1920;
  int screenHeight = 1080;
  RECT taskbar{0, 1040, 1920, 1080};
  POINT cursor{960, 540};
};

DesktopSettings GetDesktopSettings();
// The work area: the screen less the taskbar when the taskbar lies along one edge.
RECT DesktopWorkArea();

// Changes for this process. SetScreenSize keeps a taskbar that spans an edge on that edge.
void SetScreenSize(int width, int height);
void SetTaskbarRect(const RECT& rect);
void SetCursorPosition(POINT point);
void SetKeyState(DWORD vk, bool down, bool toggled);
// Back to the defaults and the environment settings (tests).
void ResetDesktopSettings();

}  // namespace plat
