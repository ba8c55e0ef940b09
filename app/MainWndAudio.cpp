// CMainWnd: the audio-capture helper's window and the audio style dialog. Entry points of the routing;
// audio-reactive lighting fills them.
#include "MainWnd.h"

using namespace DuiLib;

// The helper's top-level window, or nullptr when it does not run.
HWND CMainWnd::FindAudioHelper() { return nullptr; }

void CMainWnd::OpenAudioStyleWindow() {}
