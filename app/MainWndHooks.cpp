// CMainWnd: the hook bridge. Entry points of the dispatch; the keyboard hook and macro recording fill them.
#include "MainWnd.h"

// True when the message was one of the hook messages (and is handled).
bool CMainWnd::DispatchHookMessage(UINT, WPARAM, LPARAM) { return false; }

void CMainWnd::OnKeyCaptureHook(WPARAM) {}

void CMainWnd::StopMacroRecording() {}
