#include "PageEventWindow.h"

#include <mutex>

#include "DebugLog.h"
#include "WindowMessages.h"

namespace {

constexpr LPCWSTR kClassName = L"PericonfPageEventWindow";

}  // namespace

CPageEventWindow::CPageEventWindow(Handler handler) : m_handler(std::move(handler)) {
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &CPageEventWindow::WindowProc;
    wc.lpszClassName = kClassName;
    if (RegisterClassW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      DebugLog(L"page event window class not registered\n");
  });
  m_hWnd = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (m_hWnd == nullptr) {
    DebugLog(L"page event window not created\n");
    return;
  }
  SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CPageEventWindow::~CPageEventWindow() {
  if (m_hWnd == nullptr) return;
  SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
  DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
}

bool CPageEventWindow::Post(WPARAM wParam, LPARAM lParam) const {
  return m_hWnd != nullptr && PostMessageW(m_hWnd, WM_PAGE_EVENT, wParam, lParam) != FALSE;
}

LRESULT CALLBACK CPageEventWindow::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_PAGE_EVENT: {
      // Only this process's threads post it (the desktop bus hands a message-only window nothing from
      // another process).
      auto* self = reinterpret_cast<CPageEventWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
      if (self != nullptr && self->m_handler) self->m_handler(wParam, lParam);
      return 0;
    }
    case WM_NCCREATE:
    case WM_CREATE:
    case WM_DESTROY:
    case WM_NCDESTROY: return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    default:
      // Nothing else does anything here, a close or a system command included: the window lives as
      // long as its page, and only the page's end destroys it.
      return 0;
  }
}
