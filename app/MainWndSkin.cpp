// CMainWnd: the skin frame opened by "skinbtn". Entry point of the routing; the skin frame fills it.
#include "MainWnd.h"

using namespace DuiLib;

void CMainWnd::OpenSkinFrame(CControlUI*) {}
