// When a page's light thread passes, on the one clock. The light thread of the design passes once per
// clock tick (the mouse pad and the headset once per two: they wait again between counting and
// stepping), counts its ticks and runs the mode's step when as many have passed as its speed table
// gives; most passes only count. The pacer keeps that schedule of passes and their counts exactly but
// lets the thread sleep from one due step to the next, counting the passes it slept through when it
// wakes. It passes on every tick while something is painted on every pass (an effect list with entries,
// a per-key effect), and a steady mode (a static colour, off, an empty effect list) is drawn once, after
// which only a change wakes the thread. Missed ticks are not made up: a late wake counts what came and
// steps once.
//
// Ticks are counted from the clock's epoch: tick k reads k x tickUs / 1000 ms. The clock's tick is
// 1 ms (every reading follows the one before) or at least 2 ms (every pass counts).
#pragma once
#include <cstdint>

#include "LightEngine.h"

class LightPacer {
 public:
  static constexpr uint64_t kNoPass = UINT64_MAX;

  LightPacer(LightEngine& engine, uint32_t tickUs);

  // The thread starts at tick count now: count 0, the first pass counts on the next tick (and steps
  // on it, or one tick later on the mouse pad and the headset).
  void Start(uint64_t nowMs);
  // After a pause (synchronised lighting, the channel closed) at now: the count kept its value, and the
  // passes go on from the next tick.
  void Resume(uint64_t nowMs);
  // The tick count to wake at for the next pass that may change the frame, or kNoPass when only a
  // change of settings is to wake the thread.
  uint64_t NextWake();
  // The same while paused: a pass of the mouse pad or the headset that counted before the pause still
  // steps (kNoPass when there is none that would do anything).
  uint64_t PausedWake();
  // The thread woke at now: by its time-out, or by an event (a change of settings; a steady mode is
  // then drawn again). The passes that have come are counted, and the due one runs.
  void Wake(uint64_t nowMs, bool byEvent);

  uint64_t Reading(uint64_t tick) const { return tick * tickUs_ / 1000; }
  // The tick whose reading now is (the latest tick that has come).
  uint64_t TickOf(uint64_t nowMs) const { return (nowMs * 1000 + tickUs_ - 1) / tickUs_; }

 private:
  // The tick at which the pass runs the step that the current mode is due for.
  uint64_t DueStep() const;
  // Whether the step of the pass that counted before now has anything to do.
  bool PendingStepMatters() const;
  // Counts the passes that count at first, first + ticksPerPass_, ... up to last. With stepTicks >= 0
  // the steady mode's steps (which would have drawn the same frame) are taken to have run at their
  // passes, but for the last one's when it is still to come.
  void CountPasses(uint64_t first, uint64_t last, int stepTicks, bool lastStepToCome);
  // The 64-bit reading of the engine's last counted tick (a 32-bit tick count), near tick.
  uint64_t LastCounted(uint64_t tick) const;

  LightEngine& engine_;
  const uint64_t tickUs_;
  const uint64_t ticksPerPass_;   // 2 on the mouse pad and the headset: a pass counts, then steps
  const bool countsEveryPass_;    // the mouse pad and headset, or a clock tick of 2 ms or more
  uint64_t nextCount_ = 0;        // the tick at which the next pass counts
  uint64_t pendingStep_ = kNoPass;  // the tick of a counted pass's step still to run
  uint64_t sleptFor_ = kNoPass;   // the tick the thread sleeps for
  int sleptStepTicks_ = -1;       // the steady mode's step ticks while it sleeps drawn
  bool steadyDrawn_ = false;
};
