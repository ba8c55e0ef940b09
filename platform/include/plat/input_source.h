// The session's input source: key and mouse events that a test or desktopctl "types" reach the
// low-level hooks (WH_KEYBOARD_LL, WH_MOUSE_LL) and mouse hooks (WH_MOUSE) of every process of the
// desktop, newest hook first, each run on the thread that installed it.
#pragma once
#include <string>

#include "../windows.h"

namespace plat {

struct KeyEvent {
  DWORD vk = 0;
  DWORD scanCode = 0;    // set-1 scan code; KeyEventFor fills it from the key table
  DWORD flags = 0;       // LLKHF_EXTENDED, LLKHF_ALTDOWN; LLKHF_UP is set from `up`
  bool up = false;       // key release (WM_KEYUP / WM_SYSKEYUP)
};

// A key event for a virtual key with its scan code and extended flag (right Ctrl/Alt, arrows, ...).
KeyEvent KeyEventFor(DWORD vk, bool up);

// Runs the keyboard hooks of every process on the bus (this one included) in hook order; a hook
// that returns nonzero swallows the key and the later hooks do not see it. Returns true when swallowed.
// Unswallowed keys update the key state that GetKeyState/GetAsyncKeyState read.
bool FeedKeyEvent(const KeyEvent& event);
// The same for this process's hooks only.
bool FeedKeyEventLocal(const KeyEvent& event);

struct MouseEvent {
  UINT message = WM_MOUSEMOVE;  // WM_MOUSEMOVE, WM_LBUTTONDOWN, ..., WM_MOUSEWHEEL, WM_XBUTTONDOWN
  POINT pt{0, 0};               // screen point; also becomes the cursor position
  HWND hwnd = nullptr;          // window under the point (MOUSEHOOKSTRUCT::hwnd)
  DWORD mouseData = 0;          // wheel delta in the high word, or the X button
};

// Runs WH_MOUSE_LL hooks (MSLLHOOKSTRUCT) and WH_MOUSE hooks (MOUSEHOOKSTRUCTEX: point, window,
// mouse data) of every process; returns true when a hook swallowed the event.
bool FeedMouseEvent(const MouseEvent& event);
bool FeedMouseEventLocal(const MouseEvent& event);

// Virtual-key names as desktopctl accepts them ("A", "F5", "RETURN", "LCONTROL", "0x41") and back.
bool VirtualKeyFromName(const std::string& name, DWORD* vk);
std::string VirtualKeyName(DWORD vk);

}  // namespace plat
