#include "WindowMessages.h"

#include <plat/local_messages.h>

#include <mutex>
#include <string>

#include "DebugLog.h"
#include "ProductKey.h"

namespace {

constexpr int kRowCount = static_cast<int>(RegisteredMessageId::Count);

// Registered names in table order.
const LPCWSTR kNames[kRowCount] = {
    L"WM_HOOK_KEY_SINGLEKEY_MSG",
    L"WM_HOOK_KEY_HITKEY_MSG",
    L"WM_HOOK_KEY_KBMACRO_MSG",
    L"WM_HOOK_KEY_MSMACRO_MSG",
    L"WM_HOOK_KEY_KBMACROSINGLE_MSG",
    L"WM_HOOK_KEY_KBMACROPREVIOUS_MSG",
    L"WM_HOOK_KEY_KBMACROLATER_MSG",
    L"WM_HOOK_MOU_SINGLEKEY_MSG",
    L"WM_HOOK_MOU_HITKEY_MSG",
    L"WM_HOOK_MOU_KBMACRO_MSG",
    L"WM_HOOK_MOU_MSMACRO_MSG",
    L"WM_HOOK_KEY_MSMACROSINGLE_MSG",
    L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG",
    L"WM_HOOK_KEY_MSMACROLATER_MSG",
    L"UWM_MOUSERBUTTONDOWN_USER_MSG",
    L"UWM_MOUSELBUTTONUP_USER_MSG",
    L"UWM_MOUSELBUTTONDOWN_USER_MSG",
    L"UWM_MOUSERBUTTONUP_USER_MSG",
    L"UWM_MOUSERBUTTONDOWN_USER_MSG",
    L"UWM_MOUSEMOVE_USER_MSG",
    L"Game_Start",
    L"Game_End",
    L"Game_Kill",
    L"Game_Death",
    kProductKeyString,
    L"{1234567890}",
    L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}",
    L"{4695579F-999A-41d4-9FAF-EFFCE93EBF16}",
    L"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}",
    L"{4695579F-999A-41d4-9FAF-EFFCE93EBF18}",
    L"{4695579F-999A-41d4-9FAF-EFFCE93EBE19}",
};

// The program's messages that never come from another process: every fixed number of the program.
// Their senders are its own threads, pages, panels and windows, the UI library's tray icon and menu
// (the desktop delivers a click on the tray icon inside the process), or nobody at all; their
// parameters are records, calls or indices of this process, or the window's orders to itself. From a
// peer they would steer it: swallow every key of the desktop, hide the plugged mice, raise the
// firmware question (whose "cancel" ends the program), switch the language, open the settings window.
// What other programs send stays open: the program's registered messages and the copy-data blocks.
constexpr UINT kInProcessMessages[] = {
    WM_TRAY_NOTIFY, WM_KEY_CAPTURE_HOOK, WM_MENU_CLICK, WM_UPDATE_THREAD_CALL, WM_UI_DPI_NOTIFY,
    WM_SHOW_SETTING_PROGRESS, WM_LANGUAGE_CHANGED, WM_DEVICE_ATTACH, WM_DEVICE_DETACH, WM_UPDATE_DOWNLOADED,
    WM_OPEN_UPDATE_WINDOW, WM_UPDATE_BADGE_CLEAR, WM_SAVE_FAILED, WM_DEVICE_SILENT, WM_DEVICE_PROFILE_TAKEN, WM_DEVICE_PROFILE_INDEX,
    WM_DEVICE_POWER_STATUS, WM_LINK_STATE, WM_FIRMWARE_VERSION, WM_PAGE_EVENT};

struct Table {
  UINT values[kRowCount] = {};
};

const Table& Registered() {
  static std::once_flag once;
  static Table table;
  std::call_once(once, [] {
    for (int i = 0; i < kRowCount; ++i) {
      table.values[i] = RegisterWindowMessageW(kNames[i]);
      if (table.values[i] == 0)
        DebugLog(std::wstring(L"RegisterWindowMessage failed: ") + kNames[i] + L"\n");
    }
    for (UINT message : kInProcessMessages) plat::KeepMessageInProcess(message);
    // The hook and mouse rows carry the address of a record of the hook that sends them.
    for (int row = 0; row < kFilteredHookRows; ++row)
      if (table.values[row] != 0) plat::KeepMessageInProcess(table.values[row]);
  });
  return table;
}

bool ValidRow(RegisteredMessageId id) {
  int row = static_cast<int>(id);
  return row >= 0 && row < kRowCount;
}

}  // namespace

UINT RegisteredMessageValue(RegisteredMessageId id) {
  return ValidRow(id) ? Registered().values[static_cast<int>(id)] : 0;
}

LPCWSTR RegisteredMessageName(RegisteredMessageId id) {
  return ValidRow(id) ? kNames[static_cast<int>(id)] : L"";
}

void RegisterWindowMessages() { Registered(); }

std::vector<UINT> WindowMessageFilterList() {
  std::vector<UINT> list = {WM_SHOW_INSTANCE_MSG, WM_UPGRADE_TOOL_STATUS_MSG, WM_UPDATE_STATUS_MSG,
                            WM_LIGHT_CONTROL_STATE_MSG, WM_MODEL_LIST_REQUEST_MSG};
  for (int row = 0; row < kFilteredHookRows; ++row)
    list.push_back(RegisteredMessageValue(static_cast<RegisteredMessageId>(row)));
  return list;
}

int AdmitFilteredWindowMessages() {
  int admitted = 0;
  for (UINT message : WindowMessageFilterList()) {
    if (message != 0 && ChangeWindowMessageFilter(message, MSGFLT_ADD)) {
      ++admitted;
    } else {
      DebugLog(L"ChangeWindowMessageFilter failed: " + std::to_wstring(message) + L"\n");
    }
  }
  return admitted;
}
