// Events: manual-reset events stay set until reset; auto-reset events are consumed by the wait that
// returns them.
#pragma once
#include "../include/plat/kernel_object.h"

namespace plat {

class Event : public KernelObject {
 public:
  Event(bool manualReset, bool initialState) : manualReset_(manualReset), set_(initialState) {}
  bool IsWaitable() const override { return true; }
  // These three are called with DispatcherLock() held.
  bool Signalled(DWORD) override { return set_; }
  bool Acquire(DWORD) override {
    if (!manualReset_) set_ = false;
    return true;
  }
  void SetLocked(bool set) { set_ = set; }

 private:
  const bool manualReset_;
  bool set_;
};

}  // namespace plat
