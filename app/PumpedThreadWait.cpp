#include "PumpedThreadWait.h"

PumpedWaitEnd WaitForThreadPumping(HANDLE thread, DWORD waitMs, DWORD limitMs, const std::function<void()>& onSlow) {
  const DWORD start = GetTickCount();
  bool toldSlow = false, quitSeen = false;
  int quitCode = 0;
  PumpedWaitEnd end = PumpedWaitEnd::TimedOut;
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= limitMs) break;
    const DWORD step = elapsed < waitMs ? waitMs - elapsed : limitMs - elapsed;
    const DWORD woke = MsgWaitForMultipleObjects(1, &thread, FALSE, step, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) {
      end = PumpedWaitEnd::Ended;
      break;
    }
    if (woke == WAIT_OBJECT_0 + 1) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          quitSeen = true;
          quitCode = static_cast<int>(msg.wParam);
          continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    } else if (woke == WAIT_TIMEOUT) {
      if (!toldSlow && GetTickCount() - start >= waitMs) {
        if (onSlow) onSlow();
        toldSlow = true;
      }
    } else {
      end = PumpedWaitEnd::Failed;
      break;
    }
  }
  if (quitSeen) PostQuitMessage(quitCode);
  return end;
}
