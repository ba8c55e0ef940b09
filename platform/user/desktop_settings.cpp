// Screen, monitor, work area, cursor and key state of the headless desktop, from settings.
#include "../include/plat/desktop_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "user_state.h"

namespace plat {
namespace {

struct SettingsState {
  std::mutex mutex;
  bool loaded = false;
  DesktopSettings settings;
  SHORT keys[256] = {};  // 0x8000 down, 0x0001 toggled
};

SettingsState& St() {
  static SettingsState* s = new SettingsState;
  return *s;
}

void LoadLocked(SettingsState& s) {
  if (s.loaded) return;
  s.loaded = true;
  s.settings = DesktopSettings{};
  std::memset(s.keys, 0, sizeof s.keys);
  if (const char* v = std::getenv("WIN32_SCREEN_SIZE")) {
    int w = 0, h = 0;
    if (std::sscanf(v, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
      s.settings.screenWidth = w;
      s.settings.screenHeight = h;
      s.settings.taskbar = RECT{0, h - 40, w, h};
      s.settings.cursor = POINT{w / 2, h / 2};
    }
  }
  if (const char* v = std::getenv("WIN32_TASKBAR_RECT")) {
    RECT r;
    if (std::sscanf(v, "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom) == 4) s.settings.taskbar = r;
  }
  if (const char* v = std::getenv("WIN32_CURSOR_POS")) {
    POINT p;
    if (std::sscanf(v, "%d,%d", &p.x, &p.y) == 2) s.settings.cursor = p;
  }
  if (const char* v = std::getenv("WIN32_KEYS_TOGGLED")) {
    std::string list(v);
    size_t pos = 0;
    while (pos < list.size()) {
      size_t end = list.find(',', pos);
      if (end == std::string::npos) end = list.size();
      unsigned long vk = std::strtoul(list.substr(pos, end - pos).c_str(), nullptr, 0);
      if (vk < 256) s.keys[vk] |= 1;
      pos = end + 1;
    }
  }
}

}  // namespace

DesktopSettings GetDesktopSettings() {
  auto& s = St();
  std::lock_guard<std::mutex> lk(s.mutex);
  LoadLocked(s);
  return s.settings;
}

RECT DesktopWorkArea() {
  DesktopSettings d = GetDesktopSettings();
  RECT work{0, 0, d.screenWidth, d.screenHeight};
  const RECT& t = d.taskbar;
  bool spansX = t.left <= 0 && t.right >= d.screenWidth;
  bool spansY = t.top <= 0 && t.bottom >= d.screenHeight;
  if (spansX && t.top <= 0 && t.bottom < d.screenHeight) work.top = t.bottom;             // along the top
  else if (spansX && t.bottom >= d.screenHeight && t.top > 0) work.bottom = t.top;        // along the bottom
  else if (spansY && t.left <= 0 && t.right < d.screenWidth) work.left = t.right;         // at the left
  else if (spansY && t.right >= d.screenWidth && t.left > 0) work.right = t.left;         // at the right
  return work;
}

void SetScreenSize(int width, int height) {
  auto& s = St();
  std::lock_guard<std::mutex> lk(s.mutex);
  LoadLocked(s);
  RECT& t = s.settings.taskbar;
  int oldW = s.settings.screenWidth, oldH = s.settings.screenHeight;
  bool spansX = t.left <= 0 && t.right >= oldW;
  bool spansY = t.top <= 0 && t.bottom >= oldH;
  if (spansX) {
    t.right = width;
    if (t.bottom >= oldH && t.top > 0) {
      int h = t.bottom - t.top;
      t.bottom = height;
      t.top = height - h;
    }
  } else if (spansY) {
    t.bottom = height;
    if (t.right >= oldW && t.left > 0) {
      int w = t.right - t.left;
      t.right = width;
      t.left = width - w;
    }
  }
  s.settings.screenWidth = width;
  s.settings.screenHeight = height;
}

void SetTaskbarRect(const RECT& rect) {
  auto& s = St();
  std::lock_guard<std::mutex> lk(s.mutex);
  LoadLocked(s);
  s.settings.taskbar = rect;
}

void SetCursorPosition(POINT point) {
  auto& s = St();
  std::lock_guard<std::mutex> lk(s.mutex);
  LoadLocked(s);
  s.settings.cursor = point;
}

void SetKeyState(DWORD vk, bool down, bool toggled) {
  if (vk >= 256) return;
  auto& s = St();
  std::lock_guard<std::mutex> lk(s.mutex);
  LoadLocked(s);
  s.keys[vk] = static_cast<SHORT>((down ? 0x8000 : 0) | (toggled ? 1 : 0));
}

void ResetDesktopSettings() {
  auto& s = St();
  std::lock_guard<std::mutex> lk(s.mutex);
  s.loaded = false;
  LoadLocked(s);
}

namespace user {

// A key event of the input source that no hook swallowed: down sets the state, a press toggles.
void ApplyKeyEvent(DWORD vk, bool up) {
  if (vk >= 256) return;
  auto& s = St();
  std::lock_guard<std::mutex> lk(s.mutex);
  LoadLocked(s);
  SHORT& k = s.keys[vk];
  if (up) {
    k = static_cast<SHORT>(k & 1);
  } else {
    bool wasDown = (k & 0x8000) != 0;
    k = static_cast<SHORT>(0x8000 | (wasDown ? (k & 1) : ((k & 1) ^ 1)));
  }
}

SHORT KeyStateOf(int vk) {
  auto& s = St();
  std::lock_guard<std::mutex> lk(s.mutex);
  LoadLocked(s);
  auto get = [&](int v) -> SHORT { return v >= 0 && v < 256 ? s.keys[v] : 0; };
  switch (vk) {
    case VK_SHIFT: return static_cast<SHORT>(get(VK_SHIFT) | get(VK_LSHIFT) | get(VK_RSHIFT));
    case VK_CONTROL: return static_cast<SHORT>(get(VK_CONTROL) | get(VK_LCONTROL) | get(VK_RCONTROL));
    case VK_MENU: return static_cast<SHORT>(get(VK_MENU) | get(VK_LMENU) | get(VK_RMENU));
    default: return get(vk);
  }
}

}  // namespace user
}  // namespace plat

int WINAPI GetSystemMetrics(int index) {
  auto d = plat::GetDesktopSettings();
  RECT work = plat::DesktopWorkArea();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return d.screenWidth;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return d.screenHeight;
    case SM_CXFULLSCREEN: return work.right - work.left;
    case SM_CYFULLSCREEN: return work.bottom - work.top;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}

// One monitor: the whole screen.
static HMONITOR PrimaryMonitor() { return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001)); }

HMONITOR WINAPI MonitorFromWindow(HWND, DWORD) { return PrimaryMonitor(); }

BOOL WINAPI GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  if (monitor != PrimaryMonitor() || !info || info->cbSize < sizeof(MONITORINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto d = plat::GetDesktopSettings();
  info->rcMonitor = RECT{0, 0, d.screenWidth, d.screenHeight};
  info->rcWork = plat::DesktopWorkArea();
  info->dwFlags = MONITORINFOF_PRIMARY;
  return TRUE;
}

BOOL WINAPI SystemParametersInfoW(UINT action, UINT, PVOID data, UINT) {
  if (action == SPI_GETWORKAREA && data) {
    *static_cast<RECT*>(data) = plat::DesktopWorkArea();
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL WINAPI SetProcessDPIAware() { return TRUE; }

BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  *point = plat::GetDesktopSettings().cursor;
  return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y) {
  plat::SetCursorPosition(POINT{x, y});
  return TRUE;
}

SHORT WINAPI GetKeyState(int virtKey) { return plat::user::KeyStateOf(virtKey); }

SHORT WINAPI GetAsyncKeyState(int virtKey) {
  return static_cast<SHORT>(plat::user::KeyStateOf(virtKey) & 0x8000);
}
