// System menus (kept per window, with the items a dialog's system menu starts with) and icon drawing
// (recorded: nothing is drawn on a screen).
#include <afxwin.h>

#include <map>
#include <memory>
#include <mutex>

#include "MfcInternal.h"

namespace afx {
namespace {

struct Menu {
  std::vector<MenuItem> items;
};

std::mutex g_menuLock;
std::map<HWND, std::unique_ptr<Menu>>& Menus() {
  static std::map<HWND, std::unique_ptr<Menu>> menus;
  return menus;
}

std::vector<MenuItem> DefaultSystemMenu() {
  return {{MF_STRING, SC_RESTORE, L"&Restore"},  {MF_STRING, SC_MOVE, L"&Move"},
          {MF_STRING, SC_SIZE, L"&Size"},        {MF_STRING, SC_MINIMIZE, L"Mi&nimize"},
          {MF_STRING, SC_MAXIMIZE, L"Ma&ximize"}, {MF_SEPARATOR, 0, L""},
          {MF_STRING, SC_CLOSE, L"&Close\tAlt+F4"}};
}

Menu* FindMenu(HMENU handle) {
  for (auto& [hwnd, menu] : Menus())
    if (reinterpret_cast<HMENU>(menu.get()) == handle) return menu.get();
  return nullptr;
}

}  // namespace

std::vector<MenuItem> SystemMenuItems(HWND hwnd) {
  std::lock_guard<std::mutex> guard(g_menuLock);
  auto it = Menus().find(hwnd);
  return it == Menus().end() ? DefaultSystemMenu() : it->second->items;
}

void ForgetWindow(HWND hwnd) {
  std::lock_guard<std::mutex> guard(g_menuLock);
  Menus().erase(hwnd);
}

}  // namespace afx

HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) return nullptr;
  std::lock_guard<std::mutex> guard(afx::g_menuLock);
  auto& slot = afx::Menus()[hwnd];
  if (revert) {
    slot.reset();
    afx::Menus().erase(hwnd);
    return nullptr;
  }
  if (!slot) {
    slot = std::make_unique<afx::Menu>();
    slot->items = afx::DefaultSystemMenu();
  }
  return reinterpret_cast<HMENU>(slot.get());
}

BOOL WINAPI AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  std::lock_guard<std::mutex> guard(afx::g_menuLock);
  afx::Menu* found = afx::FindMenu(menu);
  if (found == nullptr) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (flags & MF_SEPARATOR)
    found->items.push_back({flags, 0, L""});
  else
    found->items.push_back({flags, id, text ? text : L""});
  return TRUE;
}

int WINAPI GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> guard(afx::g_menuLock);
  afx::Menu* found = afx::FindMenu(menu);
  return found ? static_cast<int>(found->items.size()) : -1;
}

BOOL WINAPI DrawIcon(HDC, int, int, HICON icon) { return icon != nullptr; }
