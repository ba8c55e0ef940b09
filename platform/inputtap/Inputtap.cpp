// The hook library over the platform's low-level mouse hook (WH_MOUSE_LL). It links nothing of the
// platform itself: the program that loads it supplies the user calls, so the hook lives in the same
// hook table as the program's own keyboard hook.
#include "Inputtap.h"

#include <unistd.h>

#include <mutex>

namespace {

constexpr UINT kSendTimeoutMs = 1000;  // a target on another thread that stops pumping lets the event pass

struct MessageIds {
  UINT macro[5] = {};  // by mode 4, 8, 0x10, 0x20, 0x400
  UINT lButtonDown = 0, lButtonUp = 0, rButtonDown = 0, rButtonUp = 0, mouseMove = 0;
};

struct HookState {
  std::mutex mutex;
  HHOOK hook = nullptr;
  HWND window = nullptr;
  int mode = 0;
  MessageIds ids;
};

HookState& State() {
  static HookState* s = new HookState;  // outlives every hook call during exit
  return *s;
}

MessageIds RegisterIds() {
  MessageIds ids;
  ids.macro[0] = RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACRO_MSG");
  ids.macro[1] = RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG");
  ids.macro[2] = RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACROLATER_MSG");
  ids.macro[3] = RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACROSINGLE_MSG");
  ids.macro[4] = RegisterWindowMessageW(L"WM_HOOK_MOU_MSMACRO_MSG");
  ids.lButtonDown = RegisterWindowMessageW(L"UWM_MOUSELBUTTONDOWN_USER_MSG");
  ids.lButtonUp = RegisterWindowMessageW(L"UWM_MOUSELBUTTONUP_USER_MSG");
  ids.rButtonDown = RegisterWindowMessageW(L"UWM_MOUSERBUTTONDOWN_USER_MSG");
  ids.rButtonUp = RegisterWindowMessageW(L"UWM_MOUSERBUTTONUP_USER_MSG");
  ids.mouseMove = RegisterWindowMessageW(L"UWM_MOUSEMOVE_USER_MSG");
  return ids;
}

UINT MacroMessage(const MessageIds& ids, int mode) {
  switch (mode) {
    case 0x4: return ids.macro[0];
    case 0x8: return ids.macro[1];
    case 0x10: return ids.macro[2];
    case 0x20: return ids.macro[3];
    case 0x400: return ids.macro[4];
    default: return 0;
  }
}

bool IsButtonMessage(WPARAM m) {
  switch (m) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONDOWN: case WM_RBUTTONUP:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_XBUTTONDOWN: case WM_XBUTTONUP:
      return true;
    default:
      return false;
  }
}

UINT UserMessage(const MessageIds& ids, WPARAM m) {
  switch (m) {
    case WM_LBUTTONDOWN: return ids.lButtonDown;
    case WM_LBUTTONUP: return ids.lButtonUp;
    case WM_RBUTTONDOWN: return ids.rButtonDown;
    case WM_RBUTTONUP: return ids.rButtonUp;
    case WM_MOUSEMOVE: return ids.mouseMove;
    default: return 0;
  }
}

void Send(HWND window, UINT msg, WPARAM wParam, MOUSEHOOKSTRUCTEX* record) {
  if (!msg) return;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, msg, wParam, reinterpret_cast<LPARAM>(record), SMTO_NORMAL, kSendTimeoutMs,
                      &ignored);
}

LRESULT CALLBACK MouseHookProc(int code, WPARAM wParam, LPARAM lParam) {
  auto& s = State();
  HHOOK hook;
  HWND window;
  int mode;
  MessageIds ids;
  {
    std::lock_guard<std::mutex> lk(s.mutex);
    hook = s.hook;
    window = s.window;
    mode = s.mode;
    ids = s.ids;
  }
  if (code == HC_ACTION && lParam && window) {
    const auto* ll = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    MOUSEHOOKSTRUCTEX record{};
    record.pt = ll->pt;
    record.hwnd = nullptr;
    record.wHitTestCode = HTNOWHERE;
    record.dwExtraInfo = ll->dwExtraInfo;
    record.mouseData = ll->mouseData;
    if (IsButtonMessage(wParam)) Send(window, MacroMessage(ids, mode), wParam, &record);
    Send(window, UserMessage(ids, wParam), wParam, &record);
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

INPUTTAP_API int InstallHook(HWND window, int mode) {
  DWORD pid = 0;
  if (!window || !IsWindow(window) || !GetWindowThreadProcessId(window, &pid) ||
      pid != static_cast<DWORD>(getpid())) {
    OutputDebugStringW(L"Inputtap: InstallHook refused: not a window of this process");
    return 0;
  }
  MessageIds ids = RegisterIds();
  auto& s = State();
  std::lock_guard<std::mutex> lk(s.mutex);
  if (!s.hook) {
    s.hook = SetWindowsHookExW(WH_MOUSE_LL, MouseHookProc, nullptr, 0);
    if (!s.hook) {
      OutputDebugStringW(L"Inputtap: SetWindowsHookEx failed");
      return 0;
    }
  }
  s.window = window;
  s.mode = mode;
  s.ids = ids;
  return 1;
}

INPUTTAP_API int UnInstallHook(HWND) {
  auto& s = State();
  std::lock_guard<std::mutex> lk(s.mutex);
  s.window = nullptr;
  s.mode = 0;
  if (!s.hook) return 0;
  UnhookWindowsHookEx(s.hook);
  s.hook = nullptr;
  return 1;
}
