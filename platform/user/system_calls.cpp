// Calls that reach the whole desktop (BroadcastSystemMessage) or that the headless desktop only
// records: the window-message filter, device notifications, COM and OLE start-up.
#include <atomic>
#include <mutex>
#include <vector>

#include "../include/objbase.h"
#include "../include/plat/desktop_bus.h"
#include "bus_client.h"
#include "user_state.h"

namespace plat::user {
namespace {

struct Records {
  std::mutex mutex;
  std::vector<MessageFilterRecord> filter;
  size_t deviceNotifications = 0;
  uintptr_t nextNotification = 0x7C000010;
};

Records& Rec() {
  static Records* r = new Records;
  return *r;
}

long Broadcast(DWORD flags, LPDWORD recipients, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Applications are the only recipients on this desktop; other components answer nothing.
  if (recipients && *recipients != BSM_ALLCOMPONENTS && !(*recipients & BSM_APPLICATIONS)) return 1;
  if (recipients) *recipients = BSM_APPLICATIONS;
  if (flags & BSF_POSTMESSAGE) {
    BroadcastPost(msg, wParam, lParam, (flags & BSF_IGNORECURRENTTASK) != 0);
    return 1;
  }
  BroadcastSend(msg, wParam, lParam, SMTO_ABORTIFHUNG, 5000, (flags & BSF_IGNORECURRENTTASK) != 0);
  return 1;
}

}  // namespace
}  // namespace plat::user

namespace plat {

std::vector<MessageFilterRecord> RecordedMessageFilter() {
  auto& r = user::Rec();
  std::lock_guard<std::mutex> lk(r.mutex);
  return r.filter;
}

size_t RecordedDeviceNotifications() {
  auto& r = user::Rec();
  std::lock_guard<std::mutex> lk(r.mutex);
  return r.deviceNotifications;
}

}  // namespace plat

using namespace plat::user;

long WINAPI BroadcastSystemMessageW(DWORD flags, LPDWORD recipients, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Broadcast(flags, recipients, msg, wParam, lParam);
}

long WINAPI BroadcastSystemMessageA(DWORD flags, LPDWORD recipients, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Broadcast(flags, recipients, msg, wParam, lParam);
}

// Every process here runs as the same user at the same level: the filter is kept, messages pass.
BOOL WINAPI ChangeWindowMessageFilter(UINT msg, DWORD flag) {
  if (flag != MSGFLT_ADD && flag != MSGFLT_REMOVE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& r = Rec();
  std::lock_guard<std::mutex> lk(r.mutex);
  r.filter.push_back({nullptr, msg, flag});
  return TRUE;
}

BOOL WINAPI ChangeWindowMessageFilterEx(HWND hwnd, UINT msg, DWORD action, PCHANGEFILTERSTRUCT status) {
  if (!IsWindow(hwnd) || action > MSGFLT_DISALLOW || (status && status->cbSize < sizeof(CHANGEFILTERSTRUCT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (status) status->ExtStatus = 0;  // MSGFLTINFO_NONE
  auto& r = Rec();
  std::lock_guard<std::mutex> lk(r.mutex);
  r.filter.push_back({hwnd, msg, action});
  return TRUE;
}

HDEVNOTIFY WINAPI RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD) {
  if (!recipient || !filter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto& r = Rec();
  std::lock_guard<std::mutex> lk(r.mutex);
  ++r.deviceNotifications;
  r.nextNotification += 0x10;
  return reinterpret_cast<HDEVNOTIFY>(r.nextNotification);
}

BOOL WINAPI UnregisterDeviceNotification(HDEVNOTIFY handle) { return handle ? TRUE : FALSE; }
