// The desktop bus: every process of ours that has top-level windows (or hooks) listens on a
// Unix-domain socket "bus-<pid>.sock" in plat::DesktopDirectory(). Window handles carry the owning
// process, so a handle sent in a message can be used by any process. FindWindowW, PostMessageW,
// SendMessageW(Timeout)W, WM_COPYDATA, HWND_BROADCAST and BroadcastSystemMessageW go through it;
// this header is the client side that desktopctl and tests use directly.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "../windows.h"
#include "automation.h"

namespace plat {

struct WindowRecord {
  HWND hwnd = nullptr;
  DWORD pid = 0;
  DWORD tid = 0;
  std::wstring cls;
  std::wstring title;
  bool shown = false;    // IsWindowVisible
  bool enabled = true;
  bool modal = false;    // runs a modal loop (our dialogs, the UI library's ShowModal) or owns a disabled owner
  HWND owner = nullptr;
  RECT rect{0, 0, 0, 0};
  DWORD style = 0;
};

// Top-level windows of every live process on the bus (this one first), in creation order per process.
// Sockets that no process answers any more are removed.
std::vector<WindowRecord> ListDesktopWindows();
std::optional<WindowRecord> DescribeWindow(HWND hwnd);

// PostMessageW that waits for the window's process to take the message, as a tool that reports the
// outcome does (PostMessageW itself returns once the message is on its way): FALSE with the error that
// process gave when it refused it or did not answer.
BOOL PostMessageConfirmed(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Automation of any window of the desktop (runs the provider on the window's thread).
// Without a provider, the tree is built from the window's child windows (name = control id).
bool AutomationTree(HWND hwnd, AutomationNode* tree, std::string* error);
// action: "click", "select", "value", "text" on a named control; or, with an empty control name:
// "close" (WM_CLOSE), "syscommand" (argument "close", "minimize", "maximize", "restore"),
// "key" (argument: a virtual-key name; passes the session's hooks, then WM_KEYDOWN/WM_KEYUP).
bool AutomationPerform(HWND hwnd, const std::wstring& control, const std::string& action,
                       const std::wstring& argument, std::string* error);

// Marks a window as running a modal loop (shown as "modal" in the window list).
void SetWindowModal(HWND hwnd, bool modal);

// Power and display events for every top-level window of every process: WM_POWERBROADCAST with
// PBT_APMSUSPEND / PBT_APMRESUMEAUTOMATIC, and WM_DISPLAYCHANGE after the screen size changes.
void SendPowerEvent(WPARAM pbtEvent);
void SendDisplayChange(int width, int height);
// WM_DPICHANGED (wParam = dpi in both words, lParam = the suggested rectangle) to every top-level window.
void SendDpiChange(int dpi);

// Tray icons of every process (Shell_NotifyIconW state).
struct TrayIconRecord {
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT flags = 0;
  UINT callbackMessage = 0;
  std::wstring tip;
  bool hasIcon = false;
};
std::vector<TrayIconRecord> ListTrayIcons();
// A click on the icon: posts its callback message with wParam = id and lParam = the mouse message
// (WM_LBUTTONUP, WM_RBUTTONUP, ...). False when the icon does not exist or has no callback message.
bool ClickTrayIcon(HWND hwnd, UINT id, UINT mouseMessage);

// What the layer recorded without effect, for tests.
struct MessageFilterRecord {
  HWND hwnd = nullptr;  // nullptr: ChangeWindowMessageFilter (process-wide)
  UINT message = 0;
  DWORD action = 0;
};
std::vector<MessageFilterRecord> RecordedMessageFilter();
size_t RecordedDeviceNotifications();

}  // namespace plat
