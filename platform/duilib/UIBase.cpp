#include "UIBase.h"

#include <plat/local_messages.h>

#include <map>
#include <mutex>

#include "UIManager.h"

namespace DuiLib {

namespace {

// The library's own messages never come from another process: the menu's command record travels by
// pointer, and the window-init, clean-up and DPI posts are the paint manager's to itself. Kept in
// process from the program's start, before any window of the library exists.
[[maybe_unused]] const bool kLibraryMessagesKept = [] {
  for (UINT message : {WM_MENUCLICK, UIMSG_WINDOWINIT, UIMSG_CLEANUP, UIMSG_SET_DPI})
    plat::KeepMessageInProcess(message);
  return true;
}();

}  // namespace

// ---- CNotifyPump

const DUI_MSGMAP_ENTRY CNotifyPump::_messageEntries[] = {{L"", L"", DuiSig_end, nullptr}};
const DUI_MSGMAP CNotifyPump::messageMap = {&CNotifyPump::_GetBaseMessageMap, &CNotifyPump::_messageEntries[0]};
const DUI_MSGMAP* CNotifyPump::_GetBaseMessageMap() { return nullptr; }
const DUI_MSGMAP* CNotifyPump::GetMessageMap() const { return &CNotifyPump::messageMap; }

bool CNotifyPump::AddVirtualWnd(CDuiString strName, CNotifyPump* pObject) {
  if (m_VirtualWndMap.count(strName) != 0) return false;
  m_VirtualWndMap[strName] = pObject;
  return true;
}

bool CNotifyPump::RemoveVirtualWnd(CDuiString strName) { return m_VirtualWndMap.erase(strName) > 0; }

// The map's entries are members of the derived window, converted to pump members: the call is
// well-defined (the object holds the member), but the sanitizer's type check looks at the adjusted
// pointer and sees the window's first base there.
__attribute__((no_sanitize("vptr"))) bool CNotifyPump::LoopDispatch(TNotifyUI& msg) {
  const DUI_MSGMAP* map = GetMessageMap();
  while (map != nullptr) {
    for (const DUI_MSGMAP_ENTRY* e = map->lpEntries; e != nullptr && e->nSig != DuiSig_end; ++e) {
      if (msg.sType != e->sMsgType) continue;
      if (e->sCtrlName != nullptr && *e->sCtrlName != 0) {
        if (msg.pSender == nullptr || msg.pSender->GetName() != e->sCtrlName) continue;
      }
      (this->*(e->pfn))(msg);
      return true;
    }
    map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr;
  }
  return false;
}

void CNotifyPump::NotifyPump(TNotifyUI& msg) {
  if (!msg.sVirtualWnd.IsEmpty()) {
    auto it = m_VirtualWndMap.find(msg.sVirtualWnd);
    // The virtual window's map first; what it has no entry for goes on to this pump's own map.
    if (it != m_VirtualWndMap.end() && it->second != nullptr && it->second->LoopDispatch(msg)) return;
  }
  LoopDispatch(msg);
}

// ---- CWindowWnd

namespace {

// The value given to Close for a window, read by its modal loop once the window is gone.
std::mutex& CloseLock() {
  static std::mutex m;
  return m;
}
std::map<HWND, UINT>& CloseResults() {
  static std::map<HWND, UINT> m;
  return m;
}

}  // namespace

CWindowWnd::CWindowWnd() : m_OldWndProc(::DefWindowProcW) {}

// A window that outlives its object would call into freed memory: it is detached and destroyed.
CWindowWnd::~CWindowWnd() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) {
    ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    ::DestroyWindow(m_hWnd);
  }
  m_hWnd = nullptr;
}

HWND CWindowWnd::GetHWND() const { return m_hWnd; }
CWindowWnd::operator HWND() const { return m_hWnd; }

LPCTSTR CWindowWnd::GetSuperClassName() const { return nullptr; }
UINT CWindowWnd::GetClassStyle() const { return 0; }

bool CWindowWnd::RegisterWindowClass() {
  WNDCLASSEXW existing = {};
  existing.cbSize = sizeof(existing);
  if (::GetClassInfoExW(CPaintManagerUI::GetInstance(), GetWindowClassName(), &existing)) return true;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = GetClassStyle();
  wc.lpfnWndProc = CWindowWnd::__WndProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.lpszClassName = GetWindowClassName();
  return ::RegisterClassExW(&wc) != 0 ||
         ::GetClassInfoExW(CPaintManagerUI::GetInstance(), GetWindowClassName(), &existing);
}

bool CWindowWnd::RegisterSuperclass() { return RegisterWindowClass(); }

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
                        HMENU hMenu) {
  return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx,
                        int cy, HMENU hMenu) {
  if (!RegisterWindowClass()) return nullptr;
  m_hWnd = ::CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy, hwndParent, hMenu,
                             CPaintManagerUI::GetInstance(), this);
  return m_hWnd;
}

HWND CWindowWnd::CreateDuiWindow(HWND hwndParent, LPCTSTR pstrWindowName, DWORD dwStyle, DWORD dwExStyle) {
  return Create(hwndParent, pstrWindowName, dwStyle, dwExStyle, 0, 0, 0, 0, nullptr);
}

HWND CWindowWnd::Subclass(HWND hWnd) {
  m_OldWndProc = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
  if (m_OldWndProc == nullptr) m_OldWndProc = ::DefWindowProcW;
  ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CWindowWnd::__WndProc));
  ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_bSubclassed = true;
  m_hWnd = hWnd;
  return m_hWnd;
}

void CWindowWnd::Unsubclass() {
  if (!m_bSubclassed || m_hWnd == nullptr) return;
  ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_OldWndProc));
  m_OldWndProc = ::DefWindowProcW;
  m_bSubclassed = false;
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  if (m_hWnd == nullptr || !::IsWindow(m_hWnd)) return;
  ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::ShowModal() {
  HWND hWnd = m_hWnd;
  if (hWnd == nullptr || !::IsWindow(hWnd)) return 0;
  HWND hWndParent = ::GetWindow(hWnd, GW_OWNER);
  ::ShowWindow(hWnd, SW_SHOWNORMAL);
  if (hWndParent != nullptr) ::EnableWindow(hWndParent, FALSE);
  m_bModal = true;
  // The object may delete itself when its window goes (OnFinalMessage): only locals are used below.
  MSG msg = {};
  while (::IsWindow(hWnd)) {
    BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  if (hWndParent != nullptr) {
    ::EnableWindow(hWndParent, TRUE);
    ::SetFocus(hWndParent);
  }
  UINT result = 0;
  std::lock_guard<std::mutex> lock(CloseLock());
  auto it = CloseResults().find(hWnd);
  if (it != CloseResults().end()) {
    result = it->second;
    CloseResults().erase(it);
  }
  return result;
}

void CWindowWnd::Close(UINT nRet) {
  if (m_hWnd == nullptr || !::IsWindow(m_hWnd)) return;
  {
    std::lock_guard<std::mutex> lock(CloseLock());
    CloseResults()[m_hWnd] = nRet;
  }
  ::PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(nRet), 0L);
}

void CWindowWnd::CenterWindow() {
  if (m_hWnd == nullptr || !::IsWindow(m_hWnd)) return;
  RECT rcDlg = {};
  ::GetWindowRect(m_hWnd, &rcDlg);
  RECT rcArea = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  MONITORINFO mi = {};
  mi.cbSize = sizeof(mi);
  HMONITOR monitor = ::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST);
  if (monitor != nullptr && ::GetMonitorInfoW(monitor, &mi)) rcArea = mi.rcWork;
  RECT rcCenter = rcArea;
  HWND hWndCenter = ::GetWindow(m_hWnd, GW_OWNER);
  if (hWndCenter != nullptr && ::IsWindowVisible(hWndCenter) && !::IsIconic(hWndCenter))
    ::GetWindowRect(hWndCenter, &rcCenter);
  int w = rcDlg.right - rcDlg.left;
  int h = rcDlg.bottom - rcDlg.top;
  int x = (rcCenter.left + rcCenter.right) / 2 - w / 2;
  int y = (rcCenter.top + rcCenter.bottom) / 2 - h / 2;
  if (x < rcArea.left) x = rcArea.left;
  else if (x + w > rcArea.right) x = rcArea.right - w;
  if (y < rcArea.top) y = rcArea.top;
  else if (y + h > rcArea.bottom) y = rcArea.bottom - h;
  ::SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT nRes) {
  HICON icon = ::LoadIconW(CPaintManagerUI::GetInstance(), MAKEINTRESOURCEW(nRes));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT rc = {};
  if (!::GetClientRect(m_hWnd, &rc)) return;
  if (cx != -1) rc.right = cx;
  if (cy != -1) rc.bottom = cy;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_CLOSE) {
    ::DestroyWindow(m_hWnd);
    return 0;
  }
  return ::CallWindowProcW(m_OldWndProc, m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND /*hWnd*/) {}

LRESULT CALLBACK CWindowWnd::__WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* pThis = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  if (pThis == nullptr && (uMsg == WM_NCCREATE || uMsg == WM_CREATE) && lParam != 0) {
    LPCREATESTRUCTW lpcs = reinterpret_cast<LPCREATESTRUCTW>(lParam);
    pThis = static_cast<CWindowWnd*>(lpcs->lpCreateParams);
    if (pThis != nullptr) {
      pThis->m_hWnd = hWnd;
      ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pThis));
      // A new window starts without a close value, so that Close calls made before ShowModal count.
      std::lock_guard<std::mutex> lock(CloseLock());
      CloseResults().erase(hWnd);
    }
  }
  if (pThis == nullptr) return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
  if (uMsg == WM_NCDESTROY) {
    LRESULT lRes = pThis->HandleMessage(uMsg, wParam, lParam);
    ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
    if (pThis->m_bSubclassed) pThis->Unsubclass();
    if (!pThis->m_bModal) {
      // Only a modal loop reads the close value of a window that is gone.
      std::lock_guard<std::mutex> lock(CloseLock());
      CloseResults().erase(hWnd);
    }
    pThis->m_hWnd = nullptr;
    pThis->OnFinalMessage(hWnd);
    return lRes;
  }
  return pThis->HandleMessage(uMsg, wParam, lParam);
}

}  // namespace DuiLib
