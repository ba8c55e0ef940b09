// The message pump of the clock helpers, for a test thread that owns windows (it needs the user library).
#pragma once
#include <windows.h>

#include "ClockTestSupport.h"

namespace clocktest {

// Runs this thread's sent and posted messages and the timers that came due; true when none is left.
inline bool HandleMessages() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT) == WAIT_TIMEOUT;
}

}  // namespace clocktest
