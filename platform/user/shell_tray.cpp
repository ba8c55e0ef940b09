// The tray: Shell_NotifyIconW keeps each icon's state; a click (desktopctl tray-click, or a test)
// posts the icon's callback message with wParam = the icon id and lParam = the mouse message.
#include <algorithm>
#include <mutex>
#include <vector>

#include "../include/shellapi.h"
#include "user_services.h"
#include "user_state.h"

namespace plat::user {
namespace {

struct TrayTable {
  std::mutex mutex;
  std::vector<TrayIconRecord> icons;
};

TrayTable& Tray() {
  static TrayTable* t = new TrayTable;
  return *t;
}

}  // namespace

std::vector<TrayIconRecord> LocalTrayIcons() {
  auto& t = Tray();
  std::lock_guard<std::mutex> lk(t.mutex);
  return t.icons;
}

bool LocalClickTrayIcon(HWND hwnd, UINT id, UINT mouseMessage) {
  UINT callback = 0;
  {
    auto& t = Tray();
    std::lock_guard<std::mutex> lk(t.mutex);
    auto it = std::find_if(t.icons.begin(), t.icons.end(),
                           [&](const TrayIconRecord& r) { return r.hwnd == hwnd && r.id == id; });
    if (it == t.icons.end() || !(it->flags & NIF_MESSAGE)) return false;
    callback = it->callbackMessage;
  }
  return PostMessageW(hwnd, callback, id, static_cast<LPARAM>(mouseMessage)) != FALSE;
}

void ForgetWindowTrayIcons(HWND hwnd) {
  auto& t = Tray();
  std::lock_guard<std::mutex> lk(t.mutex);
  t.icons.erase(std::remove_if(t.icons.begin(), t.icons.end(), [&](const TrayIconRecord& r) { return r.hwnd == hwnd; }),
                t.icons.end());
}

}  // namespace plat::user

BOOL WINAPI Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
  using namespace plat::user;
  if (!data || !IsWindow(data->hWnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& t = Tray();
  std::lock_guard<std::mutex> lk(t.mutex);
  auto it = std::find_if(t.icons.begin(), t.icons.end(),
                         [&](const plat::TrayIconRecord& r) { return r.hwnd == data->hWnd && r.id == data->uID; });
  auto apply = [&](plat::TrayIconRecord& r) {
    r.flags |= data->uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
    if (data->uFlags & NIF_MESSAGE) r.callbackMessage = data->uCallbackMessage;
    if (data->uFlags & NIF_ICON) r.hasIcon = data->hIcon != nullptr;
    if (data->uFlags & NIF_TIP) r.tip.assign(data->szTip, wcsnlen(data->szTip, 128));
  };
  switch (message) {
    case NIM_ADD: {
      if (it != t.icons.end()) return FALSE;
      plat::TrayIconRecord r;
      r.hwnd = data->hWnd;
      r.id = data->uID;
      apply(r);
      t.icons.push_back(r);
      EnsureBusServer();
      return TRUE;
    }
    case NIM_MODIFY:
      if (it == t.icons.end()) return FALSE;
      apply(*it);
      return TRUE;
    case NIM_DELETE:
      if (it == t.icons.end()) return FALSE;
      t.icons.erase(it);
      return TRUE;
    case NIM_SETFOCUS:
    case NIM_SETVERSION:
      return it != t.icons.end();
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}
