// The process's table of messages that never arrive from another process.
#include "../include/plat/local_messages.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <set>

namespace plat {
namespace {

// The system's part, there from the process's start.
constexpr UINT kSystemMessages[] = {
    // The window's life: only the window manager of this process creates, destroys and ends a window
    // or its thread's loop.
    WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY, WM_QUIT,
    // A pointer into the sender's memory in lParam (WM_TIMER: the timer's procedure). WM_COPYDATA
    // crosses only as a sent copy of its bytes, which the bus builds here.
    WM_SETTEXT, WM_GETTEXT, WM_GETMINMAXINFO, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_COPYDATA,
    WM_NOTIFY, WM_NCCALCSIZE, WM_INITDIALOG, WM_TIMER, WM_DEVICECHANGE, WM_DPICHANGED,
    // A drawing object, icon, font or menu of this process in wParam or lParam.
    WM_ERASEBKGND, WM_SETFONT, WM_SETICON, WM_INITMENUPOPUP, WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC,
    // The system's notices that programs act on: the machine going to sleep and waking, the screen
    // changed, the window activated, shown or hidden, the mouse over it or gone. Only the system sends
    // them, inside the process: the desktop's own power and display requests post them there. From a
    // peer a suspend would leave every device unattended until a real resume.
    WM_POWERBROADCAST, WM_DISPLAYCHANGE, WM_ACTIVATE, WM_SHOWWINDOW, WM_MOUSEHOVER, WM_MOUSELEAVE,
    // The user's input and what the system makes of it: a peer's click would press a control where no
    // user could (behind a modal window, on a hidden page). The user's input comes through the
    // desktop's own input requests, which act only where a user could.
    WM_INPUT, WM_CONTEXTMENU, WM_HOTKEY, WM_APPCOMMAND, WM_IME_CHAR, WM_IME_KEYDOWN, WM_IME_KEYUP,
    WM_NCMOUSEHOVER, WM_NCMOUSELEAVE};

// The same for whole ranges of input: keys and characters, the mouse over the client area and over
// the frame.
constexpr struct {
  UINT first, last;
} kInputRanges[] = {{WM_KEYFIRST, WM_KEYLAST}, {WM_MOUSEFIRST, WM_MOUSELAST}, {WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK}};

// A child window's part: its life and commands (a close would destroy a control under the program's
// feet), its size, place and state, and the messages that drive a control (edit, button, scroll bar,
// combo box, static, list box, and the common controls' range from WM_USER: a progress bar's position).
constexpr UINT kChildWindowMessages[] = {
    WM_CLOSE,         WM_SYSCOMMAND,   WM_SIZE,          WM_MOVE,         WM_SIZING,
    WM_MOVING,        WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE, WM_ENABLE,       WM_SETREDRAW,
    WM_SETFOCUS,      WM_KILLFOCUS,    WM_CANCELMODE,    WM_CHILDACTIVATE, WM_STYLECHANGING,
    WM_STYLECHANGED,  WM_HSCROLL,      WM_VSCROLL};

constexpr struct {
  UINT first, last;
} kControlRanges[] = {{0x00B0, 0x00FF}, {0x0140, 0x01FF}, {WM_USER, 0x7FFF}};

std::mutex g_lock;
std::set<UINT>& Registered() {
  static auto* messages = new std::set<UINT>;
  return *messages;
}

}  // namespace

void KeepMessageInProcess(UINT msg) {
  std::lock_guard<std::mutex> g(g_lock);
  Registered().insert(msg);
}

bool IsProcessLocalMessage(UINT msg) {
  if (std::find(std::begin(kSystemMessages), std::end(kSystemMessages), msg) != std::end(kSystemMessages))
    return true;
  for (const auto& range : kInputRanges)
    if (msg >= range.first && msg <= range.last) return true;
  std::lock_guard<std::mutex> g(g_lock);
  return Registered().count(msg) != 0;
}

bool IsChildWindowLocalMessage(UINT msg) {
  if (std::find(std::begin(kChildWindowMessages), std::end(kChildWindowMessages), msg) !=
      std::end(kChildWindowMessages))
    return true;
  for (const auto& range : kControlRanges)
    if (msg >= range.first && msg <= range.last) return true;
  return IsProcessLocalMessage(msg);
}

}  // namespace plat
