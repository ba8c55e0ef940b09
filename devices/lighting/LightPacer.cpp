#include "LightPacer.h"

#include <algorithm>

namespace {

bool CountsThenSteps(LightDeviceKind kind) {
  return kind == LightDeviceKind::MousePad || kind == LightDeviceKind::Headset;
}

}  // namespace

LightPacer::LightPacer(LightEngine& engine, uint32_t tickUs)
    : engine_(engine),
      tickUs_(std::max<uint32_t>(tickUs, 1000)),
      ticksPerPass_(CountsThenSteps(engine.Kind()) ? 2 : 1),
      countsEveryPass_(CountsThenSteps(engine.Kind()) || tickUs_ >= 2000) {}

void LightPacer::Start(uint64_t nowMs) {
  engine_.StartPacing(static_cast<DWORD>(nowMs));
  nextCount_ = TickOf(nowMs) + 1;
  pendingStep_ = sleptFor_ = kNoPass;
  steadyDrawn_ = false;
}

void LightPacer::Resume(uint64_t nowMs) {
  // A counted pass whose step is still to come goes on first.
  const uint64_t now = TickOf(nowMs);
  if (pendingStep_ != kNoPass && pendingStep_ <= now) pendingStep_ = kNoPass;
  nextCount_ = pendingStep_ != kNoPass ? pendingStep_ + 1 : now + 1;
  sleptFor_ = kNoPass;
  steadyDrawn_ = false;  // the frame was written by others meanwhile
}

uint64_t LightPacer::LastCounted(uint64_t tick) const {
  const uint64_t now = Reading(tick);
  return now - static_cast<DWORD>(static_cast<DWORD>(now) - engine_.LastCountedTick());
}

uint64_t LightPacer::DueStep() const {
  const uint64_t stepOffset = ticksPerPass_ - 1;
  const int ticks = engine_.StepTicks();
  const uint32_t count = engine_.TickCount();
  if (ticks < 0 || count >= static_cast<uint32_t>(ticks)) return nextCount_ + stepOffset;
  const uint64_t need = static_cast<uint32_t>(ticks) - count;
  if (countsEveryPass_) return nextCount_ + (need - 1) * ticksPerPass_ + stepOffset;
  // 1 ms ticks: a pass counts once the reading moved on by 2 ms since the last counted one.
  const uint64_t first = std::max(LastCounted(nextCount_) + 2, Reading(nextCount_));
  return TickOf(first + 2 * (need - 1));
}

bool LightPacer::PendingStepMatters() const {
  if (pendingStep_ == kNoPass) return false;
  const int ticks = engine_.StepTicks();
  return engine_.PaintsEveryPass() || ticks < 0 || engine_.TickCount() >= static_cast<uint32_t>(ticks);
}

void LightPacer::CountPasses(uint64_t first, uint64_t last, int stepTicks, bool lastStepToCome) {
  if (first > last) return;
  uint64_t counted;
  DWORD lastTick = engine_.LastCountedTick();
  if (countsEveryPass_) {
    counted = (last - first) / ticksPerPass_ + 1;
    lastTick = static_cast<DWORD>(Reading(last));  // read by the keyboard's and the mouse's count only
  } else {
    const uint64_t from = std::max(LastCounted(first) + 2, Reading(first));
    const uint64_t to = Reading(last);
    counted = from > to ? 0 : (to - from) / 2 + 1;
    if (counted > 0) lastTick = static_cast<DWORD>(from + 2 * (counted - 1));
  }
  uint64_t count = engine_.TickCount();
  if (stepTicks >= 0 && counted > 0) {
    // Each step set the count to 0 when it reached the step's ticks; the last pass's step, when it is
    // still to come, has not yet.
    const uint64_t stepped = lastStepToCome ? counted - 1 : counted;
    const auto ticks = static_cast<uint64_t>(stepTicks);
    if (stepped > 0) count = ticks == 0 ? 0 : count < ticks ? (count + stepped) % ticks : (stepped - 1) % ticks;
    if (lastStepToCome) ++count;
  } else {
    count += counted;
  }
  engine_.SetPacing(static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX)), lastTick);
}

uint64_t LightPacer::NextWake() {
  if (PendingStepMatters()) {
    sleptFor_ = pendingStep_;
  } else if (engine_.PaintsEveryPass()) {
    pendingStep_ = kNoPass;
    sleptFor_ = nextCount_ + ticksPerPass_ - 1;
  } else if (steadyDrawn_ && engine_.IsSteady()) {
    pendingStep_ = kNoPass;
    sleptFor_ = kNoPass;
    sleptStepTicks_ = engine_.StepTicks();
  } else {
    pendingStep_ = kNoPass;
    sleptFor_ = DueStep();
  }
  return sleptFor_ == kNoPass ? kNoPass : Reading(sleptFor_);
}

uint64_t LightPacer::PausedWake() {
  sleptFor_ = PendingStepMatters() ? pendingStep_ : kNoPass;
  return sleptFor_ == kNoPass ? kNoPass : Reading(sleptFor_);
}

void LightPacer::Wake(uint64_t nowMs, bool byEvent) {
  const uint64_t now = TickOf(nowMs);
  const bool drawn = steadyDrawn_ && sleptFor_ == kNoPass;
  if (byEvent) steadyDrawn_ = false;
  const bool due = sleptFor_ != kNoPass && sleptFor_ <= now;
  if (nextCount_ <= now) {
    const uint64_t lastCount = nextCount_ + (now - nextCount_) / ticksPerPass_ * ticksPerPass_;
    const uint64_t step = lastCount + ticksPerPass_ - 1;
    CountPasses(nextCount_, lastCount, drawn ? sleptStepTicks_ : -1, step > now);
    nextCount_ = lastCount + ticksPerPass_;
    if (step > now) pendingStep_ = step;  // counted just now; it steps on the next tick
  }
  if (!due) return;
  engine_.Dispatch(static_cast<DWORD>(Reading(now)));
  steadyDrawn_ = engine_.IsSteady();
  nextCount_ = now + 1;
  pendingStep_ = kNoPass;
}
