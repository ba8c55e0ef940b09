#include "MouseLightEngine.h"

#include <algorithm>

#include "LightPaint.h"
#include "StringHelpers.h"

void MouseLightEngine::RunStep(LightStep step, DWORD now) {
  switch (step) {
    case LightStep::Device1: DeviceLightStep1(); break;
    case LightStep::Device2: DeviceLightStep2(); break;
    case LightStep::Device3: DeviceLightStep3(); break;
    default: LightEngine::RunStep(step, now); break;
  }
}

void MouseLightEngine::SetReactiveLed(int led, uint8_t flag) {
  if (params_.Load().LightMode != 6 || led < 0 || led >= 15) return;
  pressed_[led] = flag;
  reactive_.FadeLevels[led] = 255;
  reactive_.LedHues[led] = random_.NextHue();
}

void MouseLightEngine::TriggerReactiveLeds() {
  for (int n = 0; n < static_cast<int>(GetLedCount()); ++n) SetReactiveLed(n, 1);
}

void MouseLightEngine::DeviceLightStep1() {
  const LightParams p = params_.Load();
  const uint8_t b = Alpha(p);
  if (p.MultiColor) {
    const BYTE phase = WrapStep(p.Direction, 192, state_.phase, 1);
    state_.phase = phase;
    int h = (phase + 1) % 192;
    for (const auto& group : kGroups) {
      for (int led : group)
        if (HasLed(led)) frame_.Set(led, PackLight(ColorWheel[h], b));
      h = (h + 7) % 192;
    }
  } else {
    const BYTE phase = WrapStep(p.Direction, 96, state_.phase, 1);
    state_.phase = phase;
    int r = (phase + 1) % 96;
    for (const auto& group : kGroups) {
      for (int led : group)
        if (HasLed(led)) frame_.Set(led, PackLight(ColorOf(p), ScaleByte(b, BreathRamp[r])));
      r = (r + 7) % 96;
    }
  }
}

void MouseLightEngine::DeviceLightStep2() {
  const LightParams p = params_.Load();
  const uint8_t b = Alpha(p);
  state_.phase = WrapStep(p.Direction, 192, state_.phase, 1);
  reactive_.MarkPressedLeds(9);
  reactive_.RotateColumnBuffer(p.Direction != 0);
  for (int g = 0; g < kGroupCount; ++g) {
    reactive_.FadeReactiveLeds(g, p.LightMode);
    LightRgb color = ColorOf(p);
    if (p.MultiColor) {
      const BYTE phase = static_cast<BYTE>(state_.phase + 12);
      state_.phase = phase;
      const int h = WrapHue(phase);
      const uint8_t leading = p.Direction != 0 ? reactive_.Fade(0) : reactive_.Fade(6);
      if (leading != 0) {
        const int first = kGroups[g][0];
        if (!HasLed(first)) continue;
        color = EntryRgb(frame_.Get(first));
      } else {
        color = ColorWheel[h];
      }
    }
    for (int led : kGroups[g])
      if (HasLed(led)) frame_.Set(led, PackLight(color, ScaleByte(b, reactive_.Fade(g))));
  }
}

void MouseLightEngine::DeviceLightStep3() {
  const LightParams p = params_.Load();
  const uint8_t b = Alpha(p);
  for (size_t i = 0; i < frame_.Size() && i < pressed_.size(); ++i) {
    uint8_t state = pressed_[i];
    int level = reactive_.FadeLevels[i];
    if (state == kRising && level < 255) level = std::min(level + 15, 255);
    if (state == kRising && level == 255) state = kFalling;
    if (state == kFalling && level > 0) level = std::max(level - 15, 0);
    pressed_[i] = state;
    reactive_.FadeLevels[i] = static_cast<uint8_t>(level);
    const LightRgb color = p.MultiColor ? ColorWheel[reactive_.LedHues[i]] : ColorOf(p);
    frame_.Set(i, PackLight(color, ScaleByte(b, static_cast<unsigned>(level))));
  }
}
