// CMainWnd: the firmware-version check with the upgrade packages, and the model list of the tool window.
// Entry points of the dispatch; the firmware check fills them (a declined upgrade ends the program
// through ExitProgram).
#include "MainWnd.h"

void CMainWnd::CheckFirmwareUpgrade(WPARAM, LPARAM) {}

void CMainWnd::SendModelList() {}
