#include "DeviceHook.h"

#include <atomic>

#include "DebugLog.h"
#include "Inputtap.h"
#include "WindowMessages.h"

namespace {

std::atomic<HHOOK> g_hook{nullptr};
std::atomic<bool> g_outside{false};
std::atomic<HWND> g_window{nullptr};
std::atomic<int> g_mode{0};

UINT MessageForMode(int mode) {
  switch (mode) {
    case 0x1: return WM_HOOK_KEY_SINGLEKEY_MSG;
    case 0x2: return WM_HOOK_KEY_HITKEY_MSG;
    case 0x4: return WM_HOOK_KEY_KBMACRO_MSG;
    case 0x8: return WM_HOOK_KEY_KBMACROPREVIOUS_MSG;
    case 0x10: return WM_HOOK_KEY_KBMACROLATER_MSG;
    case 0x20: return WM_HOOK_KEY_KBMACROSINGLE_MSG;
    case 0x100: return WM_HOOK_MOU_SINGLEKEY_MSG;
    case 0x200: return WM_HOOK_MOU_HITKEY_MSG;
    case 0x400: return WM_HOOK_MOU_KBMACRO_MSG;
    default: return 0;
  }
}

bool IsLockKey(DWORD vk) { return vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL; }

}  // namespace

CDeviceHook::CDeviceHook() = default;

CDeviceHook::~CDeviceHook() { Unhook(); }

bool CDeviceHook::IsCaptureMode(int mode) {
  return mode == 0x1 || mode == 0x4 || mode == 0x8 || mode == 0x10 || mode == 0x20;
}

int CDeviceHook::SetHook(int mode, HWND window, int lowLevel, int outside) {
  if (HHOOK old = g_hook.exchange(nullptr)) UnhookWindowsHookEx(old);
  if (g_outside.exchange(false)) UnInstallHook(window);
  if (lowLevel) {
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, &CDeviceHook::KeyboardHookProc, GetModuleHandleW(nullptr), 0);
    if (hook == nullptr) {
      DebugLog(L"the keyboard hook could not be installed");
      return 0;
    }
    g_hook = hook;
  }
  if (outside) {
    if (!InstallHook(window, mode)) DebugLog(L"the mouse hook library refused its hook");
    g_outside = true;
  }
  g_window = window;
  g_mode = mode;
  return 1;
}

int CDeviceHook::Unhook() {
  int result = 0;
  if (HHOOK hook = g_hook.exchange(nullptr)) result = UnhookWindowsHookEx(hook);
  UnInstallHook(g_window.load());
  g_outside = false;
  return result;
}

LRESULT CALLBACK CDeviceHook::KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code < 0 || lParam == 0) return CallNextHookEx(g_hook.load(), code, wParam, lParam);
  const HWND window = g_window.load();
  // Keys typed into another application are that application's: they are neither reported nor held.
  if (window == nullptr || GetForegroundWindow() != window) return CallNextHookEx(g_hook.load(), code, wParam, lParam);
  if (code == HC_ACTION) {
    if (const UINT message = MessageForMode(g_mode.load())) SendMessageW(window, message, wParam, lParam);
  }
  const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  // The handler may have ended the capture or the recording: a key is held back only while one runs.
  const bool holding = g_hook.load() != nullptr && IsCaptureMode(g_mode.load());
  if (!holding || IsLockKey(key->vkCode)) return CallNextHookEx(g_hook.load(), code, wParam, lParam);
  return 1;
}

bool CDeviceHook::IsKeyboardHookInstalled() { return g_hook.load() != nullptr; }
bool CDeviceHook::IsOutsideHookInstalled() { return g_outside.load(); }
int CDeviceHook::GetMode() { return g_mode.load(); }
HWND CDeviceHook::GetTargetWindow() { return g_window.load(); }
