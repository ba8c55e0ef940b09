// CMainWnd: the keyboard's performance settings changed in the window (polling rate, repeat rate and
// delay, Windows-key lock, W and six-key flags). Entry points routed by the notification tables; they act
// once the keyboard page exists, each on a current page of the keyboard family only.
#include "MainWnd.h"

using namespace DuiLib;

void CMainWnd::OnKeyboardPollingRateSelect(int) {}

void CMainWnd::OnRepeatRateChanged() {}

void CMainWnd::OnRepeatDelaySelect(int) {}

void CMainWnd::OnWinLockOption() {}

void CMainWnd::OnWFlagOption() {}

void CMainWnd::On6FlagOption() {}

void CMainWnd::ClearKeyboardRepeatInput() {}
