#include "LightEngine.h"

#include <algorithm>

#include "LightPaint.h"
#include "StringHelpers.h"

LightEngine::LightEngine(LightDeviceKind kind, size_t ledCount) : kind_(kind) { SetLedCount(ledCount); }

void LightEngine::SetLedCount(size_t count) { frame_.Resize(std::min(count, kMaxLeds)); }

void LightEngine::SetLedColor(int index, uint32_t packed) {
  if (index >= 0) frame_.Set(static_cast<size_t>(index), packed);
}

uint32_t LightEngine::GetLedColor(int index) const {
  return index >= 0 ? frame_.Get(static_cast<size_t>(index)) : 0;
}

void LightEngine::StartRunningMarker() {
  reactive_.ClearReactiveBuffers();
  reactive_.ColumnBuffer[0] = 1;
}

void LightEngine::StartPacing(DWORD now) {
  count_ = 0;
  lastTick_ = now;
}

void LightEngine::CountTick(DWORD now) {
  if (kind_ == LightDeviceKind::MousePad || kind_ == LightDeviceKind::Headset) {
    ++count_;
  } else if (now - lastTick_ > 1) {
    ++count_;
    lastTick_ = now;
  }
}

void LightEngine::Dispatch(DWORD now) {
  const LightModeRoute* route = FindLightModeRoute(kind_, state_.mode);
  if (route == nullptr) {
    PlayLightEffectList(now);
  } else if (count_ >= LightRouteTicks(kind_, *route, state_.speed)) {
    count_ = 0;
    RunStep(route->step, now);
  }
  if (kind_ != LightDeviceKind::Mouse) MixPerKeyEffects(now);
}

int LightEngine::StepTicks() const {
  const LightModeRoute* route = FindLightModeRoute(kind_, state_.mode);
  return route == nullptr ? -1 : LightRouteTicks(kind_, *route, state_.speed);
}

bool LightEngine::PaintsEveryPass() const {
  if (FindLightModeRoute(kind_, state_.mode) == nullptr && effectList_.GetCount() > 0) return true;
  return kind_ != LightDeviceKind::Mouse && perKey_.HasEffects(frame_.Size());
}

bool LightEngine::IsSteady() const {
  if (PaintsEveryPass()) return false;
  const LightModeRoute* route = FindLightModeRoute(kind_, state_.mode);
  return route == nullptr || route->step == LightStep::Static || route->step == LightStep::Off;
}

bool LightEngine::RestFramePush(uint32_t seen) {
  // The flag goes up before the frame is looked at again: a change after the look finds it up and ends
  // the rest; one before the look is seen here.
  framePushResting_.store(true);
  if (frame_.Changes() == seen) return true;
  framePushResting_.store(false);
  return false;
}

void LightEngine::RunStep(LightStep step, DWORD now) {
  switch (step) {
    case LightStep::Static: StepStatic(); break;
    case LightStep::Breathing: StepBreathing(); break;
    case LightStep::BreathingPalette: StepBreathingPalette(); break;
    case LightStep::Spectrum: StepSpectrum(); break;
    case LightStep::Blink: StepBlink(now); break;
    case LightStep::BlinkPalette: StepBlinkPalette(now); break;
    case LightStep::Off: StepOff(); break;
    default: break;  // a step this kind does not have
  }
}

void LightEngine::StepStatic() {
  const LightParams p = params_.Load();
  FillFrame(frame_, PackLight(ColorOf(p), Alpha(p)));
}

void LightEngine::StepBreathing() {
  const LightParams p = params_.Load();
  const BYTE phase = WrapStep(p.Direction, 128, state_.phase, 1);
  state_.phase = phase;
  if (phase == 0) {
    const BYTE next = static_cast<BYTE>(state_.colorIndex + 16);
    state_.colorIndex = next > 192 ? 0 : next;
  }
  const LightRgb color = p.MultiColor ? ColorWheel[state_.colorIndex] : ColorOf(p);
  FillFrame(frame_, PackLight(color, ScaleByte(BreathCurve[phase], Alpha(p))));
}

void LightEngine::StepBreathingPalette() {
  const LightParams p = params_.Load();
  const BYTE phase = WrapStep(p.Direction, 128, state_.phase, 1);
  state_.phase = phase;
  if (phase == 0) {
    const BYTE next = static_cast<BYTE>(state_.colorIndex + 1);
    state_.colorIndex = next > 3 ? 0 : next;
  }
  // Another mode may have left a wheel index here: read it as the palette's first colour.
  const BYTE index = state_.colorIndex;
  FillFrame(frame_, PackLight(PaletteCycle4[index > 3 ? 0 : index], ScaleByte(BreathCurve[phase], Alpha(p))));
}

void LightEngine::StepSpectrum() {
  const LightParams p = params_.Load();
  const BYTE phase = WrapStep(p.Direction, 192, state_.phase, 1);
  state_.phase = phase;
  FillFrame(frame_, PackLight(ColorWheel[phase], Alpha(p)));
}

bool LightEngine::BlinkDue(DWORD now, BYTE speed) {
  if (now - state_.blinkStamp < BlinkPeriodMs(LightSpeedTable::PadHeadset, speed)) return false;
  state_.blinkOn = !state_.blinkOn;
  state_.blinkStamp = now;
  return true;
}

void LightEngine::StepBlink(DWORD now) {
  const LightParams p = params_.Load();
  if (BlinkDue(now, p.Speed)) {
    const int phase = state_.phase + 16;
    state_.phase = static_cast<BYTE>(phase >= 192 ? 0 : phase);
  }
  if (!state_.blinkOn) {
    FillFrame(frame_, 0);
    return;
  }
  const LightRgb color = p.MultiColor ? ColorWheel[state_.phase] : ColorOf(p);
  FillFrame(frame_, PackLight(color, Alpha(p)));
}

void LightEngine::StepBlinkPalette(DWORD now) {
  const LightParams p = params_.Load();
  if (BlinkDue(now, p.Speed)) {
    const BYTE phase = static_cast<BYTE>(state_.phase + 1);
    state_.phase = phase > 3 ? 0 : phase;
  }
  if (!state_.blinkOn) {
    FillFrame(frame_, 0);
    return;
  }
  const BYTE index = state_.phase;
  FillFrame(frame_, PackLight(PaletteCycle4[index > 3 ? 0 : index], Alpha(p)));
}

void LightEngine::StepOff() { FillFrame(frame_, 0); }

void LightEngine::PlayLightEffectList(DWORD now) {
  effectList_.PlayLightEffectList(frame_, params_.Load().Speed, now);
}

void LightEngine::MixPerKeyEffects(DWORD now) { perKey_.MixPerKeyEffects(frame_, now); }
