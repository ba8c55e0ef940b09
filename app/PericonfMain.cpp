// The start-up code of the runtime: calls wWinMain on the process's first thread. A termination signal
// (Ctrl-C, a service stop) becomes the program's end request, so it leaves by its orderly way out.
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "AppGlobals.h"
#include "Periconf.h"
#include "WindowMessages.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &byte, 1);
}

void WatchTerminationSignals() {
  if (pipe(g_signalPipe) != 0) return;
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  std::thread([] {
    char byte = 0;
    while (read(g_signalPipe[0], &byte, 1) == 1) {
      HWND window = g_hMainWnd.load();
      if (window != nullptr) PostMessageW(window, WM_UPDATE_STATUS_MSG, 4, 0);
      else _exit(0);  // no window yet (or any more): nothing to put in order
    }
  }).detach();
}

}  // namespace

int main() {
  WatchTerminationSignals();
  return wWinMain(GetModuleHandleW(nullptr), nullptr, const_cast<LPWSTR>(L""), SW_SHOWNORMAL);
}
