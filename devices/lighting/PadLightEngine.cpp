#include "PadLightEngine.h"

#include "LightPaint.h"
#include "StringHelpers.h"

void PadLightEngine::RunStep(LightStep step, DWORD now) {
  switch (step) {
    case LightStep::Device1: DeviceLightStep1(); break;
    case LightStep::Device2: DeviceLightStep2(); break;
    case LightStep::Device3: DeviceLightStep3(); break;
    default: LightEngine::RunStep(step, now); break;
  }
}

void PadLightEngine::DeviceLightStep1() {
  const LightParams p = params_.Load();
  const uint8_t b = Alpha(p);
  if (p.MultiColor) {
    const BYTE phase = WrapStep(p.Direction, 192, state_.phase, 1);
    state_.phase = phase;
    const int hueStep = IsHeadset() ? 16 : 7;
    int h = phase + 1;  // may be 192: the wheel's copy of entry 0
    for (size_t i = 0; i < frame_.Size(); ++i) {
      frame_.Set(i, PackLight(ColorWheel[h], b));
      h = (h + hueStep) % 192;
    }
  } else {
    const BYTE phase = WrapStep(p.Direction, 96, state_.phase, IsHeadset() ? 3 : 1);
    state_.phase = phase;
    const int rampStep = IsHeadset() ? 10 : 7;
    int r = IsHeadset() ? phase : (phase + 1) % 96;
    for (size_t i = 0; i < frame_.Size(); ++i) {
      frame_.Set(i, PackLight(ColorOf(p), ScaleByte(b, BreathRamp[r])));
      r = (r + rampStep) % 96;
    }
  }
}

void PadLightEngine::AdvanceMarker(size_t length, bool up) {
  if (stepCounter_ >= 2) {
    stepCounter_ = 0;
    reactive_.MarkPressedLeds(frame_.Size());
    reactive_.RotateColumnPrefix(length, up);
  }
  stepCounter_ = static_cast<uint8_t>(stepCounter_ + 1);
}

LightRgb PadLightEngine::RunningColor(const LightParams& p, size_t keepLed) {
  if (!p.MultiColor) return ColorOf(p);
  const BYTE phase = static_cast<BYTE>(state_.phase + 12);
  state_.phase = phase;
  const size_t leadingLed = p.Direction != 0 ? 0 : frame_.Size() - 1;
  if (reactive_.Fade(leadingLed) != 0) return EntryRgb(frame_.Get(keepLed));
  return ColorWheel[WrapHue(phase)];
}

void PadLightEngine::DeviceLightStep2() {
  const LightParams p = params_.Load();
  const uint8_t b = Alpha(p);
  state_.phase = WrapStep(p.Direction, 192, state_.phase, 1);
  AdvanceMarker(8, p.Direction == 0);
  for (int g = 0; g < kPairCount; ++g) {
    reactive_.FadeReactiveLeds(g, p.LightMode);
    const LightRgb color = RunningColor(p, static_cast<size_t>(kPairs[g][0]));
    for (int led : kPairs[g])
      if (static_cast<size_t>(led) < frame_.Size()) frame_.Set(led, PackLight(color, ScaleByte(b, reactive_.Fade(g))));
  }
}

void PadLightEngine::DeviceLightStep3() {
  const LightParams p = params_.Load();
  const uint8_t b = Alpha(p);
  state_.phase = WrapStep(p.Direction, 192, state_.phase, 1);
  AdvanceMarker(23, p.Direction != 0);
  for (size_t i = 0; i < frame_.Size(); ++i) {
    reactive_.FadeReactiveLeds(i, p.LightMode);
    const LightRgb color = RunningColor(p, i);
    frame_.Set(i, PackLight(color, ScaleByte(b, reactive_.Fade(i))));
  }
}
