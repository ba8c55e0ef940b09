// CMainWnd: the key-assignment actions and the key and light selection over the device picture. Entry
// points routed by the notification tables; the key-assignment work fills them.
#include "MainWnd.h"

using namespace DuiLib;

void CMainWnd::OnKeyButtonClick(int) {}

void CMainWnd::AssignPanelFunctionToKey() {}

void CMainWnd::ShowKeyDefault() {}

void CMainWnd::CancelKeyEdit() {}

void CMainWnd::UploadKeyAssignments() {}

void CMainWnd::OnKeyFunctionSelect() {}

void CMainWnd::OnMacroRepeatSelect() {}

void CMainWnd::OnModifierCheck(int) {}

void CMainWnd::ApplyKeySelection(CControlUI*) {}

void CMainWnd::ApplyLightKeySelection(CControlUI*) {}

void CMainWnd::SetPageSaveButtons(CMoraventUSBDevice*, bool) {}
