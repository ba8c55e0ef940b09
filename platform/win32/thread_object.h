// Threads: the handle is signalled when the thread has ended; its exit code is kept.
#pragma once
#include "../include/plat/kernel_object.h"

namespace plat {

class ThreadObject : public KernelObject {
 public:
  bool IsWaitable() const override { return true; }
  // Under DispatcherLock().
  bool Signalled(DWORD) override { return ended_; }
  void EndLocked(DWORD exitCode) {
    ended_ = true;
    exitCode_ = exitCode;
    waiters.WakeLocked();
  }
  DWORD ExitCodeLocked() const { return ended_ ? exitCode_ : STILL_ACTIVE; }
  DWORD threadId = 0;  // set before the handle is handed out

 private:
  bool ended_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
};

// The object of the calling thread (created on first use for threads the layer did not start).
std::shared_ptr<ThreadObject> CurrentThreadObject();

}  // namespace plat
