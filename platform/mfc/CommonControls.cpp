// The standard controls a dialog is built from: push buttons and group boxes, static texts, the edit
// control and the progress bar. Each keeps its state here; text changes also reach the window
// layer's own copy, so that every reader of the window text sees the same.
#include <afxwin.h>
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "MfcInternal.h"

namespace afx {
namespace {

enum class Kind { Button, Static, Edit, Progress };

struct ControlState {
  Kind kind = Kind::Static;
  int id = -1;
  HWND parent = nullptr;
  std::wstring text;
  // edit
  int selStart = 0;
  int selEnd = 0;
  int limit = 32767;
  // progress
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  // button
  int check = 0;
};

std::mutex g_lock;
std::map<HWND, ControlState>& Controls() {
  static std::map<HWND, ControlState> controls;
  return controls;
}

// The window layer keeps "#32770" and the plain control names for its own standard dialogs, so the
// class library's windows go by names of their own; automation still reports the template's class.
struct ClassNames {
  std::wstring dialog = L"AfxDialog";
  std::wstring button = L"AfxButton";
  std::wstring edit = L"AfxEdit";
  std::wstring stat = L"AfxStatic";
  std::wstring progress = PROGRESS_CLASSW;
};
ClassNames& Names() {
  static ClassNames names;
  return names;
}

Kind KindOf(const std::wstring& templateClass) {
  std::wstring lower(templateClass);
  for (auto& c : lower) c = static_cast<wchar_t>(towlower(c));
  if (lower == L"button") return Kind::Button;
  if (lower == L"edit") return Kind::Edit;
  if (lower == PROGRESS_CLASSW) return Kind::Progress;
  return Kind::Static;
}

void SyncWindowText(HWND hwnd, const std::wstring& text) {
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

LRESULT TextMessage(HWND hwnd, ControlState& state, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_SETTEXT: {
      const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
      state.text = text ? text : L"";
      state.selStart = state.selEnd = 0;
      return TRUE;
    }
    case WM_GETTEXT: {
      if (wParam == 0) return 0;
      auto* out = reinterpret_cast<wchar_t*>(lParam);
      const size_t copy = std::min(state.text.size(), static_cast<size_t>(wParam) - 1);
      std::copy_n(state.text.begin(), copy, out);
      out[copy] = L'\0';
      return static_cast<LRESULT>(copy);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(state.text.size());
    default:
      break;
  }
  static_cast<void>(hwnd);
  *handled = false;
  return 0;
}

LRESULT EditMessage(ControlState& s, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  const int length = static_cast<int>(s.text.size());
  switch (message) {
    case EM_SETSEL: {
      int start = static_cast<int>(wParam);
      int end = static_cast<int>(lParam);
      if (start == -1) {  // removes the selection, the caret stays
        s.selStart = s.selEnd;
        return 0;
      }
      if (end == -1) end = length;
      start = std::clamp(start, 0, length);
      end = std::clamp(end, 0, length);
      if (start > end) std::swap(start, end);
      s.selStart = start;
      s.selEnd = end;
      return 0;
    }
    case EM_GETSEL:
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(s.selStart);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(s.selEnd);
      return MAKELONG(s.selStart, s.selEnd);
    case EM_REPLACESEL: {
      const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
      std::wstring insert = text ? text : L"";
      const int kept = length - (s.selEnd - s.selStart);
      // As typing would: what does not fit under the limit is not inserted.
      const int room = std::max(0, s.limit - kept);
      if (static_cast<int>(insert.size()) > room) insert.resize(static_cast<size_t>(room));
      s.text.replace(static_cast<size_t>(s.selStart), static_cast<size_t>(s.selEnd - s.selStart), insert);
      s.selStart = s.selEnd = s.selStart + static_cast<int>(insert.size());
      return 0;
    }
    case EM_SETLIMITTEXT:
      s.limit = wParam == 0 ? 0x7FFFFFFE : static_cast<int>(wParam);
      return 0;
    case EM_GETLIMITTEXT:
      return s.limit;
    case EM_GETLINECOUNT: {
      LRESULT lines = 1;
      for (wchar_t c : s.text)
        if (c == L'\n') ++lines;
      return lines;
    }
    case EM_SETREADONLY:
      return TRUE;
    default:
      *handled = false;
      return 0;
  }
}

LRESULT ProgressMessage(ControlState& s, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  const int previous = s.pos;
  switch (message) {
    case PBM_SETRANGE: {
      const LRESULT old = MAKELONG(s.low, s.high);
      s.low = static_cast<short>(LOWORD(lParam));
      s.high = static_cast<short>(HIWORD(lParam));
      s.pos = std::clamp(s.pos, std::min(s.low, s.high), std::max(s.low, s.high));
      return old;
    }
    case PBM_SETRANGE32: {
      const LRESULT old = MAKELONG(s.low, s.high);
      s.low = static_cast<int>(wParam);
      s.high = static_cast<int>(lParam);
      s.pos = std::clamp(s.pos, std::min(s.low, s.high), std::max(s.low, s.high));
      return old;
    }
    case PBM_GETRANGE:
      if (lParam) {
        auto* range = reinterpret_cast<PBRANGE*>(lParam);
        range->iLow = s.low;
        range->iHigh = s.high;
      }
      return wParam ? s.low : s.high;
    case PBM_SETPOS:
      s.pos = std::clamp(static_cast<int>(wParam), std::min(s.low, s.high), std::max(s.low, s.high));
      return previous;
    case PBM_DELTAPOS:
      s.pos = std::clamp(s.pos + static_cast<int>(wParam), std::min(s.low, s.high), std::max(s.low, s.high));
      return previous;
    case PBM_SETSTEP: {
      const int old = s.step;
      s.step = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT:
      s.pos += s.step;
      if (s.pos > s.high) s.pos = s.low + (s.pos - s.high);  // wraps, as the control does
      return previous;
    case PBM_GETPOS:
      return s.pos;
    default:
      *handled = false;
      return 0;
  }
}

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleRunMessage(message, lParam, &result)) return result;

  if (message == WM_NCCREATE || message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    if (create != nullptr) {
      std::lock_guard<std::mutex> guard(g_lock);
      auto& state = Controls()[hwnd];
      if (create->lpszClass && !IS_INTRESOURCE(create->lpszClass)) {
        const std::wstring cls(create->lpszClass);
        state.kind = cls == Names().button     ? Kind::Button
                     : cls == Names().edit     ? Kind::Edit
                     : cls == Names().progress ? Kind::Progress
                                               : Kind::Static;
      }
      if (message == WM_NCCREATE && create->lpszName) state.text = create->lpszName;
      state.id = static_cast<int>(reinterpret_cast<INT_PTR>(create->hMenu));
      state.parent = create->hwndParent;
    }
    return message == WM_NCCREATE ? DefWindowProcW(hwnd, message, wParam, lParam) : 0;
  }
  if (message == WM_NCDESTROY) {
    {
      std::lock_guard<std::mutex> guard(g_lock);
      Controls().erase(hwnd);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  bool handled = false;
  HWND notifyParent = nullptr;
  int notifyId = 0;
  bool textChanged = false;
  std::wstring newText;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = Controls().find(hwnd);
    if (it != Controls().end()) {
      ControlState& state = it->second;
      const std::wstring before = state.text;
      result = TextMessage(hwnd, state, message, wParam, lParam, &handled);
      if (!handled && state.kind == Kind::Edit) result = EditMessage(state, message, wParam, lParam, &handled);
      if (!handled && state.kind == Kind::Progress) result = ProgressMessage(state, message, wParam, lParam, &handled);
      if (!handled && state.kind == Kind::Button) {
        handled = true;
        switch (message) {
          case BM_CLICK:
            notifyParent = state.parent;
            notifyId = state.id;
            break;
          case BM_GETCHECK: result = state.check; break;
          case BM_SETCHECK: state.check = static_cast<int>(wParam); break;
          case BM_GETSTATE: result = state.check; break;
          case BM_SETSTATE:
          case BM_SETSTYLE: break;
          default: handled = false; break;
        }
      }
      if (state.text != before) {
        textChanged = true;
        newText = state.text;
      }
    }
  }
  if (textChanged) SyncWindowText(hwnd, newText);
  if (notifyParent != nullptr) {
    // A click reaches the parent only from an enabled button, as a mouse click would.
    if (IsWindowEnabled(hwnd))
      SendMessageW(notifyParent, WM_COMMAND, MAKEWPARAM(notifyId, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
    return 0;
  }
  if (handled) return result;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterOne(std::wstring& name, const wchar_t* fallback, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name.c_str();
  if (RegisterClassExW(&wc)) return true;
  // Someone else has the name: ours then goes by a name of its own.
  name = fallback;
  wc.lpszClassName = name.c_str();
  return RegisterClassExW(&wc) != 0;
}

}  // namespace

void RegisterClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterOne(Names().dialog, L"AfxDialog2", &CWnd::AfxWndProc);
    RegisterOne(Names().button, L"AfxButton2", &ControlProc);
    RegisterOne(Names().edit, L"AfxEdit2", &ControlProc);
    RegisterOne(Names().stat, L"AfxStatic2", &ControlProc);
    RegisterOne(Names().progress, L"AfxProgress", &ControlProc);
  });
}

const wchar_t* DialogClassName() {
  RegisterClasses();
  return Names().dialog.c_str();
}

const wchar_t* ControlClassName(const wchar_t* templateClass) {
  RegisterClasses();
  switch (KindOf(templateClass)) {
    case Kind::Button: return Names().button.c_str();
    case Kind::Edit: return Names().edit.c_str();
    case Kind::Progress: return Names().progress.c_str();
    case Kind::Static: return Names().stat.c_str();
  }
  return Names().stat.c_str();
}

void NoteControl(HWND hwnd, const wchar_t* templateClass, int id, HWND parent, const wchar_t* text) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto& state = Controls()[hwnd];
  state.kind = KindOf(templateClass);
  state.id = id;
  state.parent = parent;
  state.text = text ? text : L"";
}

std::wstring ControlText(HWND hwnd) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = Controls().find(hwnd);
  return it == Controls().end() ? std::wstring() : it->second.text;
}

int ControlProgressPos(HWND hwnd) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = Controls().find(hwnd);
  return it == Controls().end() ? 0 : it->second.pos;
}

}  // namespace afx

namespace {
std::atomic<DWORD> g_commonControls{0};
}

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  g_commonControls |= init->dwICC;
  afx::RegisterClasses();
  return TRUE;
}

void WINAPI InitCommonControls() { afx::RegisterClasses(); }
