// CMainWnd: the macro actions (record, list, files, action list editing, the action menu's commands).
// Entry points routed by the notification tables and the menu; the macro work fills them.
#include "MainWnd.h"

using namespace DuiLib;

void CMainWnd::OnRecordButton() {}

void CMainWnd::AddMacro() {}

void CMainWnd::DeleteMacro() {}

void CMainWnd::RenameMacro() {}

void CMainWnd::SaveCurrentMacro() {}

void CMainWnd::ReloadCurrentMacro() {}

void CMainWnd::ExportMacro() {}

void CMainWnd::ImportMacro() {}

void CMainWnd::MoveMacroActionUp() {}

void CMainWnd::MoveMacroActionDown() {}

void CMainWnd::MoveMacroActionToTop() {}

void CMainWnd::MoveMacroActionToBottom() {}

void CMainWnd::DeleteMacroAction() {}

void CMainWnd::ClearMacroActions() {}

void CMainWnd::AddMacroMoveX(int) {}

void CMainWnd::AddMacroMoveY(int) {}

void CMainWnd::OnMacroSelected() {}

// The macro items of the macro action menu, on the current keyboard or mouse page's macro panel.
void CMainWnd::RunMacroMenuCommand(LPCWSTR) {}
