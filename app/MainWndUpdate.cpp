// CMainWnd: the settings and update window. Entry point of the menu and the dispatch; the settings
// window fills it (and keeps its handle in m_SettingsWnd while it runs).
#include "MainWnd.h"

void CMainWnd::OpenSettingsWindow(int) {}
