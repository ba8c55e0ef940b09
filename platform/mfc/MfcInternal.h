// What the parts of the class library share among themselves.
#pragma once
#include <afxwin.h>

#include <functional>
#include <string>

namespace afx {

// Sent to a window of ours to run a call on the window's own thread (the lParam is the call).
constexpr UINT WM_AFX_RUN = 0x037E;

// Runs call on the thread that owns hwnd (at once when that is this thread) and returns its result.
LRESULT RunOnWindowThread(HWND hwnd, const std::function<LRESULT()>& call);
// Handles WM_AFX_RUN for a window procedure; true when message was one.
bool HandleRunMessage(UINT message, LPARAM lParam, LRESULT* result);

// Which object a window of ours belongs to; t_creating is the object whose window is being created.
void AttachPermanent(HWND hwnd, CWnd* wnd);
void DetachPermanent(HWND hwnd);
extern thread_local CWnd* t_creating;

// Registers the window classes of the dialog and the standard controls once; the class a template
// names ("Button", "Edit", "Static", PROGRESS_CLASSW) maps to the class actually registered.
void RegisterClasses();
const wchar_t* DialogClassName();
const wchar_t* ControlClassName(const wchar_t* templateClass);

// What a control created from a template is: its template class, id and parent.
void NoteControl(HWND hwnd, const wchar_t* templateClass, int id, HWND parent, const wchar_t* text);
std::wstring ControlText(HWND hwnd);
int ControlProgressPos(HWND hwnd);

// The system menu of a window (separators have id 0 and no text).
struct MenuItem {
  UINT flags;
  UINT_PTR id;
  std::wstring text;
};
std::vector<MenuItem> SystemMenuItems(HWND hwnd);
void ForgetWindow(HWND hwnd);

}  // namespace afx
