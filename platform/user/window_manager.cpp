// Window classes and windows: creation and destruction with their messages, the state the system's
// code reads back (shown, rectangle, style, enabled, owner, focus, activation), and DefWindowProcW.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "../include/plat/clock.h"
#include "../include/plat/desktop_bus.h"
#include "../include/plat/desktop_settings.h"
#include "bus_client.h"
#include "user_services.h"
#include "user_state.h"

#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif
#ifndef ERROR_INVALID_INDEX
#define ERROR_INVALID_INDEX 1413L
#endif

namespace plat::user {
namespace {

std::shared_ptr<WndClass> FindClassLocked(LPCWSTR name) {
  if (!name) return nullptr;
  auto& classes = S().classes;
  if (IS_INTRESOURCE(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto& [key, c] : classes)
      if (c->atom == atom) return c;
    return nullptr;
  }
  auto it = classes.find(Lower(name));
  return it == classes.end() ? nullptr : it->second;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Screen origin of a window's client area (no frames here: the client area is the whole window).
POINT OriginLocked(const Window& w) {
  POINT p{w.rect.left, w.rect.top};
  const Window* cur = &w;
  for (int depth = 0; depth < 64 && (cur->style & WS_CHILD); ++depth) {
    auto parent = WindowLocked(cur->parent);
    if (!parent) break;
    p.x += parent->rect.left;
    p.y += parent->rect.top;
    cur = parent.get();
  }
  return p;
}

std::shared_ptr<Window> PseudoWindow(uint64_t seq) {
  HWND h = MakeHwnd(seq);
  RECT rect;
  std::wstring cls;
  if (seq == kTaskbarSeq) {
    rect = plat::GetDesktopSettings().taskbar;
    cls = L"Shell_TrayWnd";
  } else {
    auto s = plat::GetDesktopSettings();
    rect = RECT{0, 0, s.screenWidth, s.screenHeight};
    cls = L"#32769";
  }
  std::lock_guard<std::mutex> lk(Mutex());
  auto& w = S().windows[h];
  if (!w) {
    w = std::make_shared<Window>();
    w->hwnd = h;
    w->tid = 0;
    w->cls = std::make_shared<WndClass>();
    w->cls->name = cls;
    w->style = WS_POPUP | WS_VISIBLE;
    w->seq = seq;
  }
  w->rect = rect;  // follows the settings
  return w;
}

void Activate(HWND hwnd) {
  HWND old;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    auto w = WindowLocked(hwnd);
    if (!w || w->tid == 0 || !IsTopLevelLocked(*w)) return;
    old = S().active;
    if (old == hwnd) return;
    S().active = hwnd;
  }
  if (old) NotifyWindow(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
  NotifyWindow(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
}

// The owner that takes the activation from an owned window that goes: a shown, enabled, not
// minimised top-level window of this process. Null otherwise.
HWND OwnerTakingActivationLocked(const Window& w) {
  auto owner = w.owner ? WindowLocked(w.owner) : nullptr;
  if (!owner || !IsTopLevelLocked(*owner)) return nullptr;
  if (!(owner->style & WS_VISIBLE) || (owner->style & (WS_DISABLED | WS_MINIMIZE))) return nullptr;
  return owner->hwnd;
}

// The active window is hidden or destroyed: as on Windows, its owner becomes active when it can take
// input (a modal window re-enables its owner before it goes).
void DeactivateIf(HWND hwnd) {
  bool was;
  HWND heir = nullptr;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    was = S().active == hwnd;
    if (was) {
      S().active = nullptr;
      if (auto w = WindowLocked(hwnd)) heir = OwnerTakingActivationLocked(*w);
    }
  }
  if (was) NotifyWindow(hwnd, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(heir));
  if (heir) Activate(heir);
}

void SendSize(HWND hwnd, WPARAM kind) {
  RECT r{};
  {
    std::lock_guard<std::mutex> lk(Mutex());
    auto w = WindowLocked(hwnd);
    if (!w) return;
    r = w->rect;
  }
  NotifyWindow(hwnd, WM_SIZE, kind, MAKELPARAM(Width(r), Height(r)));
}

}  // namespace

// A display change: as on Windows, a maximised window fills the new work area and stays maximised;
// a minimised or hidden window keeps its state.
void RefitMaximisedWindows() {
  RECT work = plat::DesktopWorkArea();
  std::vector<HWND> refit;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    for (auto& [h, w] : S().windows) {
      if (!IsTopLevelLocked(*w) || !(w->style & WS_MAXIMIZE)) continue;
      const RECT& r = w->rect;
      if (r.left == work.left && r.top == work.top && r.right == work.right && r.bottom == work.bottom) continue;
      w->rect = work;
      refit.push_back(h);
    }
  }
  for (HWND h : refit) {
    NotifyWindow(h, WM_MOVE, 0, MAKELPARAM(work.left, work.top));
    SendSize(h, SIZE_MAXIMIZED);
  }
}

namespace {

void DestroyTree(HWND hwnd) {
  std::vector<HWND> owned, children;
  DWORD self = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> lk(Mutex());
    auto w = WindowLocked(hwnd);
    if (!w || w->destroying) return;
    w->destroying = true;
    w->style &= ~WS_VISIBLE;
    for (auto& [h, other] : S().windows) {
      if (other->destroying || other->tid != self) continue;
      if (other->owner == hwnd && !(other->style & WS_CHILD)) owned.push_back(h);
      if (other->parent == hwnd && (other->style & WS_CHILD)) children.push_back(h);
    }
  }
  for (HWND h : owned) DestroyTree(h);
  DeactivateIf(hwnd);
  CallProc(hwnd, WM_DESTROY, 0, 0);
  for (HWND h : children) DestroyTree(h);
  CallProc(hwnd, WM_NCDESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> lk(Mutex());
    auto& s = S();
    KillWindowTimersLocked(hwnd);
    for (auto& [tid, q] : s.queues) {
      q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                      q->posted.end());
      if (q->focus == hwnd) q->focus = nullptr;
    }
    if (s.capture == hwnd) s.capture = nullptr;
    if (s.active == hwnd) s.active = nullptr;
    s.windows.erase(hwnd);
  }
  ForgetWindowAutomation(hwnd);
  ForgetWindowTrayIcons(hwnd);
}

std::optional<WindowRecord> Foreign(HWND hwnd) {
  if (!IsForeignHwnd(hwnd)) return std::nullopt;
  return plat::DescribeWindow(hwnd);
}

bool Matches(const Window& w, LPCWSTR cls, LPCWSTR title) {
  if (cls && !IS_INTRESOURCE(cls) && !EqualNoCase(w.cls->name, cls)) return false;
  if (cls && IS_INTRESOURCE(cls) && w.cls->atom != static_cast<ATOM>(reinterpret_cast<uintptr_t>(cls))) return false;
  if (title && !EqualNoCase(w.title, title)) return false;
  return true;
}

// How long looking up windows waits for all other processes together: on a thread with windows,
// which nobody's input reaches while it waits, well within a moment the user would notice; elsewhere
// (a tool, the start-up before the first window) as long as a quick request may take.
constexpr int kFindWindowOnWindowThreadMs = 100;
constexpr int kFindWindowMs = 3000;

}  // namespace
}  // namespace plat::user

using namespace plat::user;

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lk(Mutex());
  if (FindClassLocked(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WndClass>();
  c->name = IS_INTRESOURCE(wc->lpszClassName) ? L"#" + std::to_wstring(reinterpret_cast<uintptr_t>(wc->lpszClassName))
                                              : std::wstring(wc->lpszClassName);
  c->atom = S().nextAtom++;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = std::max(0, wc->cbWndExtra);
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->iconSmall = wc->hIconSm;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  S().classes[Lower(c->name)] = c;
  return c->atom;
}

ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) return 0;
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                 wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE) {
  std::lock_guard<std::mutex> lk(Mutex());
  auto c = FindClassLocked(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  for (auto& [h, w] : S().windows)
    if (w->cls == c) {
      SetLastError(ERROR_BUSY);  // a window of the class still exists
      return FALSE;
    }
  S().classes.erase(Lower(c->name));
  return TRUE;
}

BOOL WINAPI GetClassInfoExW(HINSTANCE, LPCWSTR className, LPWNDCLASSEXW wc) {
  std::lock_guard<std::mutex> lk(Mutex());
  auto c = FindClassLocked(className);
  if (!c || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  wc->lpszMenuName = nullptr;
  wc->lpszClassName = className;
  wc->hIconSm = c->iconSmall;
  return TRUE;
}

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  auto q = CurrentQueue();
  auto w = std::make_shared<Window>();
  {
    std::lock_guard<std::mutex> lk(Mutex());
    w->cls = FindClassLocked(className);
    if (!w->cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (parent == HWND_MESSAGE) {
      w->messageOnly = true;
    } else if (style & WS_CHILD) {
      auto p = WindowLocked(parent);
      if (!p || p->tid == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      w->parent = parent;
      w->id = reinterpret_cast<LONG_PTR>(menu);
    } else if (parent) {
      // The owner of a top-level window is the top-level window above the given one.
      HWND owner = parent;
      for (int depth = 0; depth < 64; ++depth) {
        auto p = WindowLocked(owner);
        if (!p || !(p->style & WS_CHILD)) break;
        owner = p->parent;
      }
      w->owner = owner;
    }
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = 640;
      height = 480;
    }
    w->hwnd = MakeHwnd(S().nextSeq);
    w->seq = S().nextSeq++;
    w->tid = q->tid;
    w->proc = w->cls->proc;
    w->title = windowName ? windowName : L"";
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    w->restoreRect = w->rect;
    w->instance = instance;
    w->extra.assign(static_cast<size_t>(w->cls->wndExtra), 0);
    w->iconBig = w->cls->icon;
    w->iconSmall = w->cls->iconSmall;
    S().windows[w->hwnd] = w;
  }
  HWND hwnd = w->hwnd;
  CREATESTRUCTW cs{param, instance, menu, parent == HWND_MESSAGE ? nullptr : parent, height, width, y, x,
                   static_cast<LONG>(style), windowName, className, exStyle};
  if (!CallProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyTree(hwnd);
    return nullptr;
  }
  if (CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyTree(hwnd);
    return nullptr;
  }
  if (!WindowPtr(hwnd)) return nullptr;  // destroyed while being created
  SendSize(hwnd, SIZE_RESTORED);
  CallProc(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  if (style & WS_VISIBLE) ShowWindow(hwnd, (style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
  if (!(style & WS_CHILD) && parent != HWND_MESSAGE) EnsureBusServer();
  return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
  auto w = WindowPtr(hwnd);
  if (!w || w->tid == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->tid != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);  // only the owner thread destroys a window
    return FALSE;
  }
  DestroyTree(hwnd);
  return TRUE;
}

LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
    case WM_NCACTIVATE:
    case WM_QUERYENDSESSION:
    case WM_POWERBROADCAST:
    case WM_DEVICECHANGE:
    case WM_ERASEBKGND:
      return TRUE;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
        // A hidden window (one kept in the tray) has nothing on the screen to minimise: it stays hidden.
        case SC_MINIMIZE:
          if (IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4) SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SETTEXT: {
      std::lock_guard<std::mutex> lk(Mutex());
      auto w = WindowLocked(hwnd);
      if (!w) return FALSE;
      w->title = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      return TRUE;
    }
    case WM_GETTEXT: {
      std::lock_guard<std::mutex> lk(Mutex());
      auto w = WindowLocked(hwnd);
      if (!w || wParam == 0 || !lParam) return 0;
      size_t n = std::min<size_t>(w->title.size(), wParam - 1);
      auto* out = reinterpret_cast<LPWSTR>(lParam);
      std::wmemcpy(out, w->title.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> lk(Mutex());
      auto w = WindowLocked(hwnd);
      return w ? static_cast<LRESULT>(w->title.size()) : 0;
    }
    case WM_SETICON: {
      std::lock_guard<std::mutex> lk(Mutex());
      auto w = WindowLocked(hwnd);
      if (!w) return 0;
      HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
      HICON old = slot;
      slot = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
      std::lock_guard<std::mutex> lk(Mutex());
      auto w = WindowLocked(hwnd);
      if (!w) return 0;
      return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    }
    case WM_PAINT:
      ValidateRect(hwnd, nullptr);
      return 0;
    default:
      return 0;
  }
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index) {
  std::lock_guard<std::mutex> lk(Mutex());
  auto w = WindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  std::lock_guard<std::mutex> lk(Mutex());
  auto w = WindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      old = reinterpret_cast<LONG_PTR>(w->owner);
      w->owner = reinterpret_cast<HWND>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWL_STYLE:
      old = static_cast<LONG>(w->style);
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG WINAPI GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }
LONG WINAPI SetWindowLongW(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

BOOL WINAPI IsWindow(HWND hwnd) {
  if (IsForeignHwnd(hwnd)) return Foreign(hwnd).has_value();
  // A window stays a window until WM_NCDESTROY has been handled (its WM_DESTROY handler may still
  // remove its tray icon or kill its timers).
  std::lock_guard<std::mutex> lk(Mutex());
  return WindowLocked(hwnd) != nullptr;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
  if (auto f = Foreign(hwnd)) return f->shown;
  std::lock_guard<std::mutex> lk(Mutex());
  auto w = WindowLocked(hwnd);
  for (int depth = 0; w && depth < 64; ++depth) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!(w->style & WS_CHILD)) return TRUE;
    w = WindowLocked(w->parent);
  }
  return w ? TRUE : FALSE;
}

static DWORD StyleOf(HWND hwnd) {
  if (auto f = Foreign(hwnd)) return f->style;
  std::lock_guard<std::mutex> lk(Mutex());
  auto w = WindowLocked(hwnd);
  return w ? w->style : 0;
}

BOOL WINAPI IsIconic(HWND hwnd) { return (StyleOf(hwnd) & WS_MINIMIZE) ? TRUE : FALSE; }
BOOL WINAPI IsZoomed(HWND hwnd) { return (StyleOf(hwnd) & WS_MAXIMIZE) ? TRUE : FALSE; }

BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
  std::lock_guard<std::mutex> lk(Mutex());
  auto w = WindowLocked(hwnd);
  for (int depth = 0; w && (w->style & WS_CHILD) && depth < 64; ++depth) {
    if (w->parent == parent) return TRUE;
    w = WindowLocked(w->parent);
  }
  return FALSE;
}

BOOL WINAPI ShowWindow(HWND hwnd, int command) {
  bool wasVisible, nowVisible;
  bool activate = false, deactivate = false;
  WPARAM sizeKind = SIZE_RESTORED;
  bool sizeChanged = false;
  DWORD owner;
  {
    RECT work = plat::DesktopWorkArea();
    std::lock_guard<std::mutex> lk(Mutex());
    auto w = WindowLocked(hwnd);
    if (!w || w->tid == 0 || w->destroying) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    owner = w->tid;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    bool topLevel = IsTopLevelLocked(*w);
    auto restore = [&] {
      if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) {
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        w->rect = w->restoreRect;
        sizeChanged = true;
        sizeKind = SIZE_RESTORED;
      }
    };
    auto remember = [&] {
      if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->restoreRect = w->rect;
    };
    switch (command) {
      case SW_HIDE:
        w->style &= ~WS_VISIBLE;
        deactivate = true;
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
      case SW_SHOWDEFAULT:
        restore();
        w->style |= WS_VISIBLE;
        activate = topLevel;
        break;
      case SW_SHOWNOACTIVATE:
        restore();
        w->style |= WS_VISIBLE;
        break;
      case SW_SHOW:
        w->style |= WS_VISIBLE;
        activate = topLevel;
        break;
      case SW_SHOWNA:
        w->style |= WS_VISIBLE;
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
      case SW_SHOWMINNOACTIVE:
        if (!(w->style & WS_MINIMIZE)) {
          remember();
          w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
          sizeChanged = true;
          sizeKind = SIZE_MINIMIZED;
        }
        // SW_MINIMIZE leaves a hidden window hidden; the two SHOWMIN commands show it minimised.
        if (command != SW_MINIMIZE || wasVisible) w->style |= WS_VISIBLE;
        if (command == SW_SHOWMINIMIZED) activate = topLevel;
        else deactivate = true;
        break;
      case SW_MAXIMIZE:
        if (!(w->style & WS_MAXIMIZE)) {
          remember();
          w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
          w->rect = work;
          sizeChanged = true;
          sizeKind = SIZE_MAXIMIZED;
        }
        w->style |= WS_VISIBLE;
        activate = topLevel;
        break;
      default:
        break;
    }
    nowVisible = (w->style & WS_VISIBLE) != 0;
    if (nowVisible && !wasVisible) {
      w->dirty = true;
      w->dirtyRect = RECT{0, 0, Width(w->rect), Height(w->rect)};
    }
  }
  if (nowVisible != wasVisible) NotifyWindow(hwnd, WM_SHOWWINDOW, nowVisible ? TRUE : FALSE, 0);
  if (sizeChanged) SendSize(hwnd, sizeKind);
  if (deactivate) DeactivateIf(hwnd);
  if (activate) Activate(hwnd);
  // A window shown from another thread is to be painted by its own.
  if (nowVisible && !wasVisible && owner != GetCurrentThreadId()) WakeThread(owner);
  return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
  bool paint;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    auto w = WindowLocked(hwnd);
    if (!w) return FALSE;
    paint = w->dirty && (w->style & WS_VISIBLE);
  }
  if (paint) {
    NotifyWindow(hwnd, WM_PAINT, 0, 0);
    std::lock_guard<std::mutex> lk(Mutex());
    if (auto w = WindowLocked(hwnd)) w->dirty = false;
  }
  return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  bool moved = false, sized = false;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    auto w = WindowLocked(hwnd);
    if (!w || w->tid == 0) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (!(flags & SWP_NOZORDER)) {
      w->lastInsertAfter = insertAfter;
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      else if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    }
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE) && (x != r.left || y != r.top)) {
      r = RECT{x, y, x + Width(r), y + Height(r)};
      moved = true;
    }
    if (!(flags & SWP_NOSIZE) && (cx != Width(r) || cy != Height(r))) {
      r.right = r.left + std::max(0, cx);
      r.bottom = r.top + std::max(0, cy);
      sized = true;
    }
    w->rect = r;
    if (moved || sized) w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  if (moved) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    NotifyWindow(hwnd, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
  }
  if (sized) SendSize(hwnd, SIZE_RESTORED);
  if (!(flags & SWP_NOACTIVATE) && !(flags & SWP_HIDEWINDOW) && IsWindowVisible(hwnd)) Activate(hwnd);
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  if (auto f = Foreign(hwnd)) {
    *rect = f->rect;
    return TRUE;
  }
  if (hwnd == MakeHwnd(kTaskbarSeq)) PseudoWindow(kTaskbarSeq);
  if (hwnd == MakeHwnd(kDesktopSeq)) PseudoWindow(kDesktopSeq);
  std::lock_guard<std::mutex> lk(Mutex());
  auto w = WindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  POINT o = OriginLocked(*w);
  *rect = RECT{o.x, o.y, o.x + Width(w->rect), o.y + Height(w->rect)};
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return FALSE;
  *rect = RECT{0, 0, Width(r), Height(r)};
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point) {
  RECT r;
  if (!point || !GetWindowRect(hwnd, &r)) return FALSE;
  point->x += r.left;
  point->y += r.top;
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point) {
  RECT r;
  if (!point || !GetWindowRect(hwnd, &r)) return FALSE;
  point->x -= r.left;
  point->y -= r.top;
  return TRUE;
}

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD, BOOL, DWORD) { return rect ? TRUE : FALSE; }

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  bool changed;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    auto w = WindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
    changed = wasDisabled == static_cast<bool>(enable);
  }
  if (changed) NotifyWindow(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
  if (auto f = Foreign(hwnd)) return f->enabled;
  std::lock_guard<std::mutex> lk(Mutex());
  auto w = WindowLocked(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
  bool any = false;
  // Threads of other windows that now have a paint waiting; a window that was dirty already had one.
  std::vector<DWORD> painters;
  const DWORD self = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> lk(Mutex());
    for (auto& [h, w] : S().windows) {
      if (hwnd && h != hwnd) continue;
      if (w->tid == 0) continue;
      RECT full{0, 0, Width(w->rect), Height(w->rect)};
      RECT r = rect ? *rect : full;
      if (w->dirty) {
        w->dirtyRect = RECT{std::min(w->dirtyRect.left, r.left), std::min(w->dirtyRect.top, r.top),
                            std::max(w->dirtyRect.right, r.right), std::max(w->dirtyRect.bottom, r.bottom)};
      } else {
        w->dirtyRect = r;
        if (w->tid != self && std::find(painters.begin(), painters.end(), w->tid) == painters.end())
          painters.push_back(w->tid);
      }
      w->dirty = true;
      any = true;
    }
  }
  for (DWORD tid : painters) WakeThread(tid);
  return any || !hwnd ? TRUE : FALSE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT*) {
  std::lock_guard<std::mutex> lk(Mutex());
  auto w = WindowLocked(hwnd);
  if (!w) return FALSE;
  w->dirty = false;
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  std::lock_guard<std::mutex> lk(Mutex());
  auto w = WindowLocked(hwnd);
  const bool dirty = w && w->dirty;
  if (rect) *rect = dirty ? w->dirtyRect : RECT{0, 0, 0, 0};
  return dirty ? TRUE : FALSE;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  std::lock_guard<std::mutex> lk(Mutex());
  auto w = WindowLocked(hwnd);
  if (!w || !paint) return nullptr;
  std::memset(paint, 0, sizeof *paint);
  paint->hdc = reinterpret_cast<HDC>(hwnd);  // nothing is drawn: the window stands for its own device context
  paint->fErase = TRUE;
  paint->rcPaint = w->dirty ? w->dirtyRect : RECT{0, 0, Width(w->rect), Height(w->rect)};
  w->dirty = false;
  return paint->hdc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }
HDC WINAPI GetDC(HWND hwnd) { return reinterpret_cast<HDC>(hwnd ? hwnd : MakeHwnd(kDesktopSeq)); }
int WINAPI ReleaseDC(HWND, HDC) { return 1; }

HWND WINAPI SetFocus(HWND hwnd) {
  auto q = CurrentQueue();
  HWND old;
  HWND toActivate = nullptr;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    if (hwnd) {
      auto w = WindowLocked(hwnd);
      if (!w || w->tid != q->tid) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    old = q->focus;
    if (old && !WindowLocked(old)) old = nullptr;
    if (hwnd) {
      // As on Windows, the focus brings its top-level window to the front; hidden or disabled, a
      // window takes no input and stays behind.
      auto top = WindowLocked(hwnd);
      for (int depth = 0; top && (top->style & WS_CHILD) && depth < 64; ++depth) top = WindowLocked(top->parent);
      if (top && top->hwnd != S().active && IsTopLevelLocked(*top) && (top->style & WS_VISIBLE) &&
          !(top->style & (WS_DISABLED | WS_MINIMIZE)))
        toActivate = top->hwnd;
    }
    if (old == hwnd && !toActivate) return old;
    q->focus = hwnd;
  }
  if (toActivate) Activate(toActivate);
  if (old == hwnd) return old;
  if (old) CallProc(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd) CallProc(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND WINAPI GetFocus() {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lk(Mutex());
  return q->focus && WindowLocked(q->focus) ? q->focus : nullptr;
}

HWND WINAPI GetActiveWindow() {
  std::lock_guard<std::mutex> lk(Mutex());
  return S().active;
}

HWND WINAPI SetActiveWindow(HWND hwnd) {
  HWND old = GetActiveWindow();
  Activate(hwnd);
  return old;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
  if (!WindowPtr(hwnd)) return FALSE;
  Activate(hwnd);
  return TRUE;
}

HWND WINAPI GetForegroundWindow() { return GetActiveWindow(); }

BOOL WINAPI BringWindowToTop(HWND hwnd) { return SetForegroundWindow(hwnd); }

HWND WINAPI GetParent(HWND hwnd) {
  if (auto f = Foreign(hwnd)) return (f->style & WS_POPUP) ? f->owner : nullptr;
  std::lock_guard<std::mutex> lk(Mutex());
  auto w = WindowLocked(hwnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND WINAPI SetParent(HWND child, HWND parent) {
  std::lock_guard<std::mutex> lk(Mutex());
  auto w = WindowLocked(child);
  if (!w) return nullptr;
  HWND old = (w->style & WS_CHILD) ? w->parent : nullptr;
  w->parent = parent;
  if (parent) w->style |= WS_CHILD;
  else w->style &= ~WS_CHILD;
  return old;
}

HWND WINAPI GetWindow(HWND hwnd, UINT command) {
  std::lock_guard<std::mutex> lk(Mutex());
  auto w = WindowLocked(hwnd);
  if (!w) return nullptr;
  if (command == GW_OWNER) return w->owner;
  std::vector<std::pair<uint64_t, HWND>> siblings;
  HWND parent = command == GW_CHILD ? hwnd : ((w->style & WS_CHILD) ? w->parent : nullptr);
  for (auto& [h, other] : S().windows) {
    if (other->tid == 0 || other->destroying) continue;
    bool under = parent ? ((other->style & WS_CHILD) && other->parent == parent) : IsTopLevelLocked(*other);
    if (under) siblings.emplace_back(other->seq, h);
  }
  std::sort(siblings.begin(), siblings.end());
  if (siblings.empty()) return nullptr;
  if (command == GW_CHILD || command == GW_HWNDFIRST) return siblings.front().second;
  if (command == GW_HWNDNEXT) {
    for (size_t i = 0; i + 1 < siblings.size(); ++i)
      if (siblings[i].second == hwnd) return siblings[i + 1].second;
  }
  return nullptr;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
  std::lock_guard<std::mutex> lk(Mutex());
  auto w = WindowLocked(hwnd);
  if (!w) return nullptr;
  if (flags == GA_PARENT) return (w->style & WS_CHILD) ? w->parent : nullptr;
  for (int depth = 0; depth < 64 && (w->style & WS_CHILD); ++depth) {
    auto p = WindowLocked(w->parent);
    if (!p) break;
    w = p;
  }
  if (flags == GA_ROOTOWNER) {
    for (int depth = 0; depth < 64 && w->owner; ++depth) {
      auto o = WindowLocked(w->owner);
      if (!o) break;
      w = o;
    }
  }
  return w->hwnd;
}

HWND WINAPI GetDesktopWindow() { return PseudoWindow(kDesktopSeq)->hwnd; }

// The window's own thread asks the window (WM_GETTEXT, as controls keep their text themselves);
// other threads and processes read the caption the window system keeps.
static bool OwnThreadWindow(HWND hwnd) {
  if (IsForeignHwnd(hwnd)) return false;
  DWORD self = GetCurrentThreadId();
  std::lock_guard<std::mutex> lk(Mutex());
  auto w = WindowLocked(hwnd);
  return w && w->tid == self;
}

int WINAPI GetWindowTextW(HWND hwnd, LPWSTR text, int size) {
  if (!text || size <= 0) return 0;
  if (OwnThreadWindow(hwnd)) {
    text[0] = 0;
    return static_cast<int>(CallProc(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
  }
  std::wstring title;
  if (auto f = Foreign(hwnd)) {
    title = f->title;
  } else {
    auto w = WindowPtr(hwnd);
    if (!w) {
      text[0] = 0;
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    std::lock_guard<std::mutex> lk(Mutex());
    title = w->title;
  }
  size_t n = std::min<size_t>(title.size(), static_cast<size_t>(size - 1));
  std::wmemcpy(text, title.data(), n);
  text[n] = 0;
  return static_cast<int>(n);
}

int WINAPI GetWindowTextLengthW(HWND hwnd) {
  if (OwnThreadWindow(hwnd)) return static_cast<int>(CallProc(hwnd, WM_GETTEXTLENGTH, 0, 0));
  if (auto f = Foreign(hwnd)) return static_cast<int>(f->title.size());
  auto w = WindowPtr(hwnd);
  if (!w) return 0;
  std::lock_guard<std::mutex> lk(Mutex());
  return static_cast<int>(w->title.size());
}

BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (IsForeignHwnd(hwnd) || !WindowPtr(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int WINAPI GetClassNameW(HWND hwnd, LPWSTR name, int size) {
  if (!name || size <= 0) return 0;
  std::wstring cls;
  if (auto f = Foreign(hwnd)) {
    cls = f->cls;
  } else {
    auto w = WindowPtr(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    cls = w->cls->name;
  }
  size_t n = std::min<size_t>(cls.size(), static_cast<size_t>(size - 1));
  std::wmemcpy(name, cls.data(), n);
  name[n] = 0;
  return static_cast<int>(n);
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  if (auto f = Foreign(hwnd)) {
    if (processId) *processId = f->pid;
    return f->tid;
  }
  auto w = WindowPtr(hwnd);
  if (!w) {
    if (processId) *processId = 0;
    return 0;
  }
  if (processId) *processId = HwndProcess(hwnd);
  return w->tid;
}

HWND WINAPI FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  if (!parent && (className && !IS_INTRESOURCE(className) && EqualNoCase(className, L"Shell_TrayWnd")) &&
      (!windowName || !*windowName) && !childAfter)
    return PseudoWindow(kTaskbarSeq)->hwnd;
  std::vector<std::pair<uint64_t, HWND>> local;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    for (auto& [h, w] : S().windows) {
      if (w->tid == 0 || w->destroying) continue;
      bool under;
      if (parent == HWND_MESSAGE) under = w->messageOnly;
      else if (parent) under = (w->style & WS_CHILD) && w->parent == parent;
      else under = IsTopLevelLocked(*w);
      if (under) local.emplace_back(w->seq, h);
    }
  }
  std::sort(local.begin(), local.end());
  bool passed = childAfter == nullptr;
  for (auto& [seq, h] : local) {
    if (!passed) {
      passed = h == childAfter;
      continue;
    }
    auto w = WindowPtr(h);
    if (!w) continue;
    std::unique_lock<std::mutex> lk(Mutex());
    if (Matches(*w, className, windowName)) return h;
  }
  if (parent || (className && IS_INTRESOURCE(className))) return nullptr;
  // Other processes' top-level windows, through the bus. A window's thread asks for a moment only: a
  // peer that does not answer in it is not found, and the window goes on.
  bool windowThread = false;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    const DWORD self = GetCurrentThreadId();
    for (auto& [h, w] : S().windows)
      if (w->tid == self && !w->destroying) windowThread = true;
  }
  for (auto& rec : PeerWindowRecords(windowThread ? kFindWindowOnWindowThreadMs : kFindWindowMs)) {
    if (!IsForeignHwnd(rec.hwnd)) continue;
    if (!passed) {
      passed = rec.hwnd == childAfter;
      continue;
    }
    if (className && !EqualNoCase(rec.cls, className)) continue;
    if (windowName && !EqualNoCase(rec.title, windowName)) continue;
    return rec.hwnd;
  }
  return nullptr;
}

HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  return FindWindowExW(nullptr, nullptr, className, windowName);
}

HWND WINAPI SetCapture(HWND hwnd) {
  std::lock_guard<std::mutex> lk(Mutex());
  HWND old = S().capture;
  S().capture = hwnd;
  return old;
}

BOOL WINAPI ReleaseCapture() {
  std::lock_guard<std::mutex> lk(Mutex());
  S().capture = nullptr;
  return TRUE;
}

HWND WINAPI GetCapture() {
  std::lock_guard<std::mutex> lk(Mutex());
  return S().capture;
}

BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT track) { return track ? TRUE : FALSE; }

// Icons and cursors are handles without pixels; each resource name gives one stable value.
static HANDLE ResourceHandle(HINSTANCE instance, LPCWSTR name, UINT type) {
  static std::mutex m;
  static std::map<std::wstring, uintptr_t>* names = new std::map<std::wstring, uintptr_t>;
  std::wstring key = std::to_wstring(type) + L":" + std::to_wstring(reinterpret_cast<uintptr_t>(instance)) + L":" +
                     (IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<uintptr_t>(name))
                                           : std::wstring(name ? name : L""));
  std::lock_guard<std::mutex> lk(m);
  auto& v = (*names)[key];
  if (!v) v = 0x7E000000u + names->size() * 0x10;
  return reinterpret_cast<HANDLE>(v);
}

HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return static_cast<HICON>(ResourceHandle(instance, name, IMAGE_ICON));
}
HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  return static_cast<HCURSOR>(ResourceHandle(instance, name, IMAGE_CURSOR));
}
HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int, int, UINT) {
  return ResourceHandle(instance, name, type);
}
BOOL WINAPI DestroyIcon(HICON icon) { return icon ? TRUE : FALSE; }

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  static std::atomic<HCURSOR> current{nullptr};
  return current.exchange(cursor);
}
