// CMainWnd: the profile actions (restore defaults, new, delete, copy, rename, import, export, apply and
// reset a profile; the profile menu and the operation tabs). Entry points routed by the notification
// tables; the profile work fills them.
#include "MainWnd.h"

using namespace DuiLib;

void CMainWnd::RestoreDeviceDefaults() {}

void CMainWnd::NewProfile() {}

void CMainWnd::DeleteProfile() {}

void CMainWnd::ExportProfile() {}

void CMainWnd::ImportProfile() {}

void CMainWnd::CopyProfile() {}

void CMainWnd::ResetProfile() {}

void CMainWnd::RenameProfile() {}

// Runs for TIMER_PROFILE_APPLY, 400 ms after the last selection in "device_profile_combo".
void CMainWnd::ApplySelectedProfile() {}

void CMainWnd::ToggleProfileMenu() {}

void CMainWnd::SelectOperationTab(int) {}
