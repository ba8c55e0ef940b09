// CCmdTarget and CWnd: message maps, the window procedure behind our windows, and window calls that
// worker threads may make on a dialog owned by the user-interface thread.
#include <afxwin.h>
#include <commctrl.h>
#include <plat/local_messages.h>

#include <map>
#include <mutex>

#include "MfcInternal.h"

// ---------------------------------------------------------------------------------------------------
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const UINT code = message == WM_COMMAND ? HIWORD(wParam) : 0;
  const UINT id = message == WM_COMMAND ? LOWORD(wParam) : 0;
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
      if (entry->nMessage != message) continue;
      if (message == WM_COMMAND && (entry->nCode != code || id < entry->nID || id > entry->nLastID)) continue;
      LRESULT r = 0;
      if (entry->pfn(this, wParam, lParam, &r)) {
        if (result) *result = r;
        return TRUE;
      }
    }
    if (map->pfnGetBaseMap == nullptr) break;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------------------------------
namespace afx {
namespace {

// Its lParam is a call of this process: from the start, no other process may send it. The same holds
// for the standard controls' messages that read or write through a pointer in wParam or lParam, and
// for what stands for the user's input to a dialog: a command (the click of one of its controls, or
// the dialog manager's Enter and Escape) and a button's click.
[[maybe_unused]] const bool kRunMessageKept = [] {
  for (UINT msg : {static_cast<UINT>(WM_AFX_RUN), static_cast<UINT>(EM_GETSEL), static_cast<UINT>(EM_REPLACESEL),
                   static_cast<UINT>(PBM_GETRANGE), static_cast<UINT>(WM_COMMAND), static_cast<UINT>(BM_CLICK)})
    plat::KeepMessageInProcess(msg);
  return true;
}();

std::mutex g_windowsLock;
std::map<HWND, CWnd*>& Permanent() {
  static std::map<HWND, CWnd*> windows;
  return windows;
}

}  // namespace

thread_local CWnd* t_creating = nullptr;
// The message being handled, for Default(); one per thread, as the class library keeps it.
thread_local MSG t_current{};

void AttachPermanent(HWND hwnd, CWnd* wnd) {
  std::lock_guard<std::mutex> guard(g_windowsLock);
  Permanent()[hwnd] = wnd;
}

void DetachPermanent(HWND hwnd) {
  std::lock_guard<std::mutex> guard(g_windowsLock);
  Permanent().erase(hwnd);
}

LRESULT RunOnWindowThread(HWND hwnd, const std::function<LRESULT()>& call) {
  if (hwnd == nullptr || GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) return call();
  return ::SendMessageW(hwnd, WM_AFX_RUN, 0, reinterpret_cast<LPARAM>(&call));
}

bool HandleRunMessage(UINT message, LPARAM lParam, LRESULT* result) {
  if (message != WM_AFX_RUN) return false;
  const auto* call = reinterpret_cast<const std::function<LRESULT()>*>(lParam);
  *result = call ? (*call)() : 0;
  return true;
}

}  // namespace afx

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  std::lock_guard<std::mutex> guard(afx::g_windowsLock);
  auto it = afx::Permanent().find(hwnd);
  return it == afx::Permanent().end() ? nullptr : it->second;
}

LRESULT CALLBACK CWnd::AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (afx::HandleRunMessage(message, lParam, &result)) return result;
  CWnd* wnd = FromHandlePermanent(hwnd);
  if (wnd == nullptr && afx::t_creating != nullptr) {
    // The first message of a window that CreateWindowExW is making for this object.
    wnd = afx::t_creating;
    afx::t_creating = nullptr;
    wnd->m_hWnd = hwnd;
    afx::AttachPermanent(hwnd, wnd);
  }
  if (wnd == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  const MSG previous = afx::t_current;
  afx::t_current = MSG{hwnd, message, wParam, lParam, 0, {0, 0}};
  result = wnd->WindowProc(message, wParam, lParam);
  afx::t_current = previous;
  if (message == WM_NCDESTROY) {
    afx::DetachPermanent(hwnd);
    afx::ForgetWindow(hwnd);
    wnd->m_hWnd = nullptr;
    wnd->PostNcDestroy();
  }
  return result;
}

CWnd::~CWnd() {
  if (m_hWnd != nullptr && !attachedOnly_ && FromHandlePermanent(m_hWnd) == this) afx::DetachPermanent(m_hWnd);
}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CWnd::Attach(HWND hwnd) {
  if (hwnd == nullptr) return FALSE;
  m_hWnd = hwnd;
  attachedOnly_ = true;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  CWnd* item = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
  return item ? Attach(item->m_hWnd) : FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND) {
    // A command in the name of a disabled control does nothing, however it came (the dialog manager's
    // Enter for a disabled default button, a post of this process): no user could have clicked it.
    const CWnd* control = GetDlgItem(LOWORD(wParam));
    if (control != nullptr && control->m_hWnd != nullptr && !::IsWindowEnabled(control->m_hWnd)) {
      *result = 0;
      return TRUE;
    }
    if (OnCommand(wParam, lParam)) {
      *result = 0;
      return TRUE;
    }
    return FALSE;
  }
  return DispatchMessageMap(message, wParam, lParam, result);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  return DispatchMessageMap(WM_COMMAND, wParam, lParam, nullptr);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}


LRESULT CWnd::Default() {
  return DefWindowProc(afx::t_current.message, afx::t_current.wParam, afx::t_current.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
    // The system close asks the window to close, as the window manager's default does.
    SendMessage(WM_CLOSE);
    return 0;
  }
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

void CWnd::OnSysCommand(UINT id, LPARAM lParam) { DefWindowProc(WM_SYSCOMMAND, id, lParam); }
void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }
void CWnd::OnTimer(UINT_PTR id) { DefWindowProc(WM_TIMER, id, 0); }
void CWnd::OnClose() { DefWindowProc(WM_CLOSE, 0, 0); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

void CWnd::SetWindowText(LPCWSTR text) { ::SendMessageW(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }

int CWnd::GetWindowText(LPWSTR text, int size) const {
  return static_cast<int>(::SendMessageW(m_hWnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

void CWnd::GetWindowText(CString& text) const {
  const int length = GetWindowTextLength();
  std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
  GetWindowText(buffer.data(), length + 1);
  buffer.resize(static_cast<size_t>(length));
  text = CString(buffer);
}

int CWnd::GetWindowTextLength() const { return static_cast<int>(::SendMessageW(m_hWnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL CWnd::EnableWindow(BOOL enable) {
  HWND hwnd = m_hWnd;
  return static_cast<BOOL>(afx::RunOnWindowThread(hwnd, [hwnd, enable] { return ::EnableWindow(hwnd, enable); }));
}

BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }

BOOL CWnd::ShowWindow(int command) {
  HWND hwnd = m_hWnd;
  return static_cast<BOOL>(afx::RunOnWindowThread(hwnd, [hwnd, command] { return ::ShowWindow(hwnd, command); }));
}

BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }

void CWnd::Invalidate(BOOL erase) {
  HWND hwnd = m_hWnd;
  afx::RunOnWindowThread(hwnd, [hwnd, erase] { return ::InvalidateRect(hwnd, nullptr, erase); });
}

BOOL CWnd::RedrawWindow() {
  HWND hwnd = m_hWnd;
  return static_cast<BOOL>(afx::RunOnWindowThread(hwnd, [hwnd] { return ::InvalidateRect(hwnd, nullptr, TRUE); }));
}

namespace {

BOOL ModifyLong(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
  return static_cast<BOOL>(afx::RunOnWindowThread(hwnd, [=] {
    const DWORD style = static_cast<DWORD>(::GetWindowLongW(hwnd, index));
    const DWORD changed = (style & ~remove) | add;
    if (changed == style) return LRESULT{FALSE};
    ::SetWindowLongW(hwnd, index, static_cast<LONG>(changed));
    if (flags != 0)
      ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return LRESULT{TRUE};
  }));
}

}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) { return ModifyLong(m_hWnd, GWL_STYLE, remove, add, flags); }
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  return ModifyLong(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }

// Timers belong to the window's thread: a worker that arms or kills one has that thread do it.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) {
  HWND hwnd = m_hWnd;
  return static_cast<UINT_PTR>(
      afx::RunOnWindowThread(hwnd, [=] { return static_cast<LRESULT>(::SetTimer(hwnd, id, elapse, proc)); }));
}

BOOL CWnd::KillTimer(UINT_PTR id) {
  HWND hwnd = m_hWnd;
  return static_cast<BOOL>(afx::RunOnWindowThread(hwnd, [=] { return static_cast<LRESULT>(::KillTimer(hwnd, id)); }));
}

namespace afx {
namespace {
std::mutex g_iconLock;
std::map<std::pair<HWND, BOOL>, HICON>& Icons() {
  static std::map<std::pair<HWND, BOOL>, HICON> icons;
  return icons;
}
}  // namespace
}  // namespace afx

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  std::lock_guard<std::mutex> guard(afx::g_iconLock);
  HICON& slot = afx::Icons()[{m_hWnd, bigIcon ? TRUE : FALSE}];
  HICON old = slot;
  slot = icon;
  return old;
}

HICON CWnd::GetIcon(BOOL bigIcon) const {
  std::lock_guard<std::mutex> guard(afx::g_iconLock);
  auto it = afx::Icons().find({m_hWnd, bigIcon ? TRUE : FALSE});
  return it == afx::Icons().end() ? nullptr : it->second;
}

CMenu* CWnd::GetSystemMenu(BOOL revert) {
  HMENU menu = ::GetSystemMenu(m_hWnd, revert);
  if (menu == nullptr) return nullptr;
  systemMenu_.m_hMenu = menu;
  return &systemMenu_;
}

CWnd* CWnd::GetDlgItem(int id) const {
  auto bound = bound_.find(id);
  if (bound != bound_.end()) return bound->second;
  auto child = children_.find(id);
  return child == children_.end() ? nullptr : child->second.get();
}

int CWnd::GetDlgCtrlID() const { return static_cast<int>(::GetWindowLongPtrW(m_hWnd, GWLP_ID)); }

CWnd* CWnd::GetParent() const { return FromHandlePermanent(::GetParent(m_hWnd)); }

BOOL CWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return FALSE;
  HWND hwnd = m_hWnd;
  for (auto& [id, child] : children_)
    if (child->m_hWnd) ::DestroyWindow(child->m_hWnd);
  const BOOL destroyed = ::DestroyWindow(hwnd);
  // The window layer has sent WM_NCDESTROY by now; make sure nothing points at the old window.
  afx::DetachPermanent(hwnd);
  afx::ForgetWindow(hwnd);
  m_hWnd = nullptr;
  for (auto& [id, wnd] : bound_) wnd->m_hWnd = nullptr;
  bound_.clear();
  children_.clear();
  return destroyed;
}

void AFXAPI DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (control.m_hWnd != nullptr) return;
  CWnd* dialog = dx->m_pDlgWnd;
  auto child = dialog->children_.find(id);
  if (child == dialog->children_.end()) return;
  control.m_hWnd = child->second->m_hWnd;
  control.attachedOnly_ = true;
  dialog->bound_[id] = &control;
}

// ---------------------------------------------------------------------------------------------------
CPaintDC::CPaintDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::BeginPaint(hwnd_, &m_ps); }
CPaintDC::~CPaintDC() { ::EndPaint(hwnd_, &m_ps); }

BOOL CDC::DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
