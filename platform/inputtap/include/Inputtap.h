// Inputtap: the outside hook library that reports mouse input to a window of this process as
// registered hook messages. Installed beside the program's own keyboard hook, with the same mode.
//
// For each mouse event of the session's input source it sends, synchronously (the record is valid
// only during the call), to the window given to InstallHook:
//   - a mouse button down or up (left, right, middle, X): the macro message of the mode
//       4 "WM_HOOK_KEY_MSMACRO_MSG", 8 "WM_HOOK_KEY_MSMACROPREVIOUS_MSG",
//       0x10 "WM_HOOK_KEY_MSMACROLATER_MSG", 0x20 "WM_HOOK_KEY_MSMACROSINGLE_MSG",
//       0x400 "WM_HOOK_MOU_MSMACRO_MSG"; other modes send no macro message;
//   - in every mode, after it: "UWM_MOUSELBUTTONDOWN_USER_MSG", "UWM_MOUSELBUTTONUP_USER_MSG",
//     "UWM_MOUSERBUTTONDOWN_USER_MSG", "UWM_MOUSERBUTTONUP_USER_MSG" or "UWM_MOUSEMOVE_USER_MSG".
// wParam is the mouse message (WM_LBUTTONDOWN, ..., WM_XBUTTONUP, WM_MOUSEMOVE), lParam the address
// of a MOUSEHOOKSTRUCTEX: pt in screen coordinates, mouseData with the X button (1 or 2) in its
// high word (the wheel delta for WM_MOUSEWHEEL), hwnd null, wHitTestCode HTNOWHERE.
// The events are never swallowed: every one goes on to the next hook.
#pragma once
#include "windows.h"

#define INPUTTAP_API extern "C" __attribute__((visibility("default")))

// Installs the hook on the calling thread, which must pump messages; the window must belong to this
// process (its record is a pointer into this process). A second call replaces the window and the
// mode and keeps one hook. Returns 1 when installed, 0 when refused.
INPUTTAP_API int InstallHook(HWND window, int mode);

// Removes the hook, whichever window it reports to. Returns 1 when one was removed, 0 when none was
// installed.
INPUTTAP_API int UnInstallHook(HWND window);
