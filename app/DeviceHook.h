// CDeviceHook: the hook bridge of the main window. For key capture and macro recording it installs the
// program's own low-level keyboard hook and, beside it, the outside hook library Inputtap (which reports
// mouse buttons). The keyboard hook turns every key event into the registered message of its mode, sent to
// the target window (the record is valid during the call):
//   1 WM_HOOK_KEY_SINGLEKEY_MSG (key capture)          2 WM_HOOK_KEY_HITKEY_MSG
//   4 WM_HOOK_KEY_KBMACRO_MSG (record, append)         8 WM_HOOK_KEY_KBMACROPREVIOUS_MSG (insert before)
//   0x10 WM_HOOK_KEY_KBMACROLATER_MSG (insert after)   0x20 WM_HOOK_KEY_KBMACROSINGLE_MSG (replace)
//   0x100 / 0x200 / 0x400 WM_HOOK_MOU_SINGLEKEY_MSG / WM_HOOK_MOU_HITKEY_MSG / WM_HOOK_MOU_KBMACRO_MSG
// Only while the target window is in front are keys reported; while a capture or a recording runs (modes
// 1, 4, 8, 0x10, 0x20) they then go no further (Caps Lock, Num Lock and Scroll Lock excepted). Every other
// key goes on to the next hook. The state is process-wide, as a low-level hook procedure receives no object; it is touched on
// the UI thread only (the hook runs on the thread that installed it).
#pragma once
#include <windows.h>

class CDeviceHook {
 public:
  CDeviceHook();
  virtual ~CDeviceHook();
  CDeviceHook(const CDeviceHook&) = delete;
  CDeviceHook& operator=(const CDeviceHook&) = delete;

  // Removes what is installed, then installs the own hook (when lowLevel) and Inputtap (when outside) for
  // the mode and the window. 1 when installed; 0 when the own hook could not be installed (then nothing is).
  int SetHook(int mode, HWND window, int lowLevel, int outside);
  // Removes both; the result of removing the own hook (0 when none was installed).
  int Unhook();

  static LRESULT CALLBACK KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam);

  // The state, for the main window and tests.
  static bool IsKeyboardHookInstalled();
  static bool IsOutsideHookInstalled();
  static int GetMode();
  static HWND GetTargetWindow();
  // Whether the mode swallows keys (a key capture or a recording).
  static bool IsCaptureMode(int mode);
};
