// The start-up code of the runtime: calls wWinMain on the process's first thread. A termination signal
// (Ctrl-C, a service stop) becomes the program's end request, so it leaves by its orderly way out.
#include <plat/termination_signals.h>

#include "AppGlobals.h"
#include "Periconf.h"
#include "WindowMessages.h"

int main() {
  plat::WatchTerminationSignals([] {
    HWND window = g_hMainWnd.load();
    if (window == nullptr) return false;  // no window yet (or any more): nothing to put in order
    PostMessageW(window, WM_UPDATE_STATUS_MSG, 4, 0);
    return true;
  });
  return wWinMain(GetModuleHandleW(nullptr), nullptr, const_cast<LPWSTR>(L""), SW_SHOWNORMAL);
}
