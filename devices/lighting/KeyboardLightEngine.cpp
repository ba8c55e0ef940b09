// The keyboard's dispatch, its mode set-ups, its key events and the ripple modes on the wave-front
// buffers. The colour modes, the custom colours and the music modes are in their own files.
#include "KeyboardLightEngine.h"

#include <algorithm>

#include "LightPaint.h"
#include "StringHelpers.h"

namespace {

// The places around a pressed key, with how much a press raises them and a release lowers them.
struct Neighbour {
  int dc, dr;
  int rise, fall;
};
constexpr Neighbour kNeighbours[] = {
    {0, -1, 150, 15}, {0, 1, 150, 15}, {-1, 0, 150, 15}, {1, 0, 150, 15},
    {0, -2, 90, 90},  {0, 2, 90, 90},  {-1, -1, 90, 90}, {-1, 1, 90, 90},
    {1, -1, 90, 90},  {1, 1, 90, 90},  {-2, 0, 60, 90},  {2, 0, 60, 90},
};

// The LED at a place, or kNoLed outside the matrix.
int MatrixLed(int column, int row) {
  if (column < 0 || column >= kKeyMatrixColumns || row < 0 || row >= kKeyMatrixRows) return kNoLed;
  return KeyMatrix[column][row];
}

}  // namespace

void KeyboardLightEngine::RunStep(LightStep step, DWORD now) {
  switch (step) {
    case LightStep::ColumnWave: StepColumnWave(); break;
    case LightStep::ColumnCycle: StepColumnCycle(); break;
    case LightStep::KeyWave: StepKeyWave(); break;
    case LightStep::KeyFade: StepKeyFade(); break;
    case LightStep::Ripple: StepRipple(); break;
    case LightStep::RippleSpread: StepRippleSpread(); break;
    case LightStep::Sparkle: StepSparkle(); break;
    case LightStep::PerKeyCycle: StepPerKeyCycle(); break;
    case LightStep::RowWave: StepRowWave(); break;
    case LightStep::CenterRipple: StepCenterRipple(); break;
    case LightStep::SnakeTrace: StepSnakeTrace(); break;
    case LightStep::Twinkle: StepTwinkle(); break;
    case LightStep::EdgeRipple: StepEdgeRipple(); break;
    case LightStep::PresetColor: StepPresetColor(); break;
    case LightStep::GroupWave: StepGroupWave(); break;
    case LightStep::CustomColors: StepCustomColors(); break;
    case LightStep::KeyTrail: StepKeyTrail(); break;
    case LightStep::TwinkleSlow: StepTwinkleSlow(); break;
    case LightStep::Sweep: StepSweep(); break;
    case LightStep::Music: StepMusic(); break;
    case LightStep::ExternalColor: StepExternalColor(); break;
    default: LightEngine::RunStep(step, now); break;
  }
}

bool KeyboardLightEngine::EnterLightMode(uint8_t previousMode, uint8_t mode) {
  const bool changed = mode != previousMode || mode == 20;
  if (changed) {
    DeviceLightStep1();
    switch (mode) {
      case 13: SeedCenterColumn(); break;
      case 15: InitColumnLevels(); break;
      case 16: SeedFirstColumn(); break;
      case 20: break;  // the page loads the custom colours
      case 22: InitWaveHues(); break;
      default: InitRainbowHues(); break;
    }
  }
  if (mode == 24)
    for (auto& hue : reactive_.LedHues) hue = 0;
  state_.phase = 0;
  return changed && mode == 20;
}

void KeyboardLightEngine::PaintLed(const LightParams& p, int led) {
  const LightRgb color = p.MultiColor ? ColorWheel[reactive_.Hue(led)] : ColorOf(p);
  frame_.Set(led, PackLight(color, ScaleByte(Alpha(p), reactive_.Fade(led))));
}

void KeyboardLightEngine::FadeAndPaintAll(const LightParams& p) {
  for (int i = 0; i < kKeyboardLedCount; ++i) {
    reactive_.FadeReactiveLeds(i, p.LightMode);
    PaintLed(p, i);
  }
}

// ---- key events

void KeyboardLightEngine::OnDeviceKeyEvent(int slot, int action) {
  if (action != kPress && action != kRelease) return;
  const int led = keySlots_.FindLed(slot);
  if (led >= 0) DispatchKeyEvent(led, action);
}

void KeyboardLightEngine::DispatchKeyEvent(int led, int action) {
  switch (params_.Load().LightMode) {
    case 25: MarkKeyNeighbours(led, action); break;
    case 8: MarkKeyColumnMode8(led, action); break;
    case 7: MarkKeyFade(led, action); break;
    case 9: MarkKeyColumnMode9(led, action); break;
    default: break;
  }
}

void KeyboardLightEngine::MarkKeyFade(int led, int action) {
  if (led < 0 || led >= kKeyboardLedCount) return;
  hold_[led] = static_cast<uint8_t>(action);
  reactive_.FadeLevels[led] = 255;
  reactive_.LedHues[led] = random_.NextHue();
}

void KeyboardLightEngine::MarkKeyColumnMode8(int led, int action) {
  int column, row;
  if (action != kPress || !FindKeyMatrixPlace(led, column, row)) return;
  SetFrontBits(column, static_cast<uint8_t>(1u << row));
}

bool KeyboardLightEngine::MarkNeighbourLed(int column, int row, int led) const {
  auto pressedOther = [&](int c, int r) {
    const int n = MatrixLed(c, r);
    return n != kNoLed && n != led && pressed_[n] != 0;
  };
  if (pressedOther(column, row)) return true;
  for (const Neighbour& nb : kNeighbours)
    if (pressedOther(column + nb.dc, row + nb.dr)) return true;
  return false;
}

void KeyboardLightEngine::MarkKeyNeighbours(int led, int action) {
  int c, r;
  if (!FindKeyMatrixPlace(led, c, r)) return;
  if (action == kPress) {
    hold_[led] = kHoldRising;
    pressed_[led] = 1;
    reactive_.FadeLevels[led] = 255;
    for (const Neighbour& nb : kNeighbours) {
      const int n = MatrixLed(c + nb.dc, r + nb.dr);
      if (n == kNoLed) continue;
      hold_[n] = kHoldRising;
      reactive_.FadeLevels[n] = static_cast<uint8_t>(std::min(reactive_.FadeLevels[n] + nb.rise, 255));
    }
  } else if (action == kRelease) {
    for (const Neighbour& nb : kNeighbours) {
      const int n = MatrixLed(c + nb.dc, r + nb.dr);
      if (n == kNoLed || MarkNeighbourLed(c + nb.dc, r + nb.dr, led)) continue;
      hold_[n] = kHoldFalling;
      reactive_.FadeLevels[n] = static_cast<uint8_t>(std::max(reactive_.FadeLevels[n] - nb.fall, 0));
    }
    if (!MarkNeighbourLed(c, r, led)) hold_[led] = kHoldFalling;
    pressed_[led] = 0;
  }
}

// ---- wave-front buffers

void KeyboardLightEngine::SetFrontBits(int column, uint8_t bits) {
  if (column < 0 || column >= kKeyMatrixColumns) return;
  for (auto& front : fronts_) front[column] = static_cast<uint8_t>(front[column] | bits);
}

void KeyboardLightEngine::DeviceLightStep1() {
  state_.phase = 0;
  stepByte_ = 0;
  for (int i = 0; i < kKeyboardLedCount; ++i) {
    reactive_.LedHues[i] = 0;
    reactive_.FadeLevels[i] = 0;
    hold_[i] = kHoldNone;
  }
  for (auto& front : fronts_)
    for (auto& cell : front) cell = 0;
  ResetMusicBuffers();
}

void KeyboardLightEngine::DeviceLightStep2() {
  const bool colourful = params_.Load().MultiColor != 0;
  for (int c = 0; c < kKeyMatrixColumns; ++c) {
    const uint8_t bits = fronts_[kA][c] | fronts_[kB][c] | fronts_[kC][c] | fronts_[kD][c];
    for (int r = 0; r < kKeyMatrixRows; ++r) {
      const int led = KeyMatrix[c][r];
      if (!(bits & (1u << r)) || led == kNoLed) continue;
      reactive_.FadeLevels[led] = 255;
      if (colourful) reactive_.LedHues[led] = random_.NextHue();
    }
  }
}

void KeyboardLightEngine::DeviceLightStep3() {
  auto& a = fronts_[kA];
  auto& b = fronts_[kB];
  auto& c = fronts_[kC];
  auto& d = fronts_[kD];
  auto up = [](uint8_t v) { return static_cast<uint8_t>(v << 1); };
  auto down = [](uint8_t v) { return static_cast<uint8_t>(v >> 1); };
  constexpr int last = kKeyMatrixColumns - 1;

  a[0] = down(a[0]);
  for (int i = 1; i <= last; ++i) {
    a[i - 1] = a[i - 1] | a[i];
    a[i] = down(a[i]);
  }
  d[0] = up(d[0]);
  for (int i = 1; i <= last; ++i) {
    d[i - 1] = d[i - 1] | d[i];
    d[i] = up(d[i]);
  }
  b[last] = down(b[last]);
  for (int i = last - 1; i >= 0; --i) {
    b[i + 1] = b[i + 1] | b[i];
    b[i] = down(b[i]);
  }
  c[last] = up(c[last]);
  for (int i = last - 1; i >= 0; --i) {
    c[i + 1] = c[i + 1] | c[i];
    c[i] = up(c[i]);
  }
}

void KeyboardLightEngine::SpreadColumnBuffers() {
  auto& d = fronts_[kD];
  auto& b = fronts_[kB];
  constexpr int last = kKeyMatrixColumns - 1;
  for (auto& cell : fronts_[kA]) cell = 0;
  for (int i = 1; i <= last; ++i) d[i - 1] = d[i].Load();
  d[last] = 0;
  for (int i = last - 1; i >= 0; --i) b[i + 1] = b[i].Load();
  b[0] = 0;
  for (auto& cell : fronts_[kC]) cell = 0;
}

void KeyboardLightEngine::SeedFirstColumn() { SetFrontBits(1, 0x01); }
void KeyboardLightEngine::SeedCenterColumn() { SetFrontBits(9, 0x40); }

// ---- reactive and ripple modes

void KeyboardLightEngine::StepKeyFade() {
  const LightParams p = params_.Load();
  for (int i = 0; i < kKeyboardLedCount; ++i) {
    const int level = reactive_.FadeLevels[i];
    if (hold_[i] == kHoldRising) reactive_.FadeLevels[i] = static_cast<uint8_t>(std::min(level + 15, 255));
    else if (hold_[i] == kHoldFalling) reactive_.FadeLevels[i] = static_cast<uint8_t>(std::max(level - 5, 0));
    PaintLed(p, i);
  }
}

void KeyboardLightEngine::StepRipple() {
  const LightParams p = params_.Load();
  DeviceLightStep2();
  DeviceLightStep3();
  for (int i = 0; i < kKeyboardLedCount; ++i) {
    reactive_.FadeReactiveLeds(i, p.LightMode);
    reactive_.LedHues[i] = WrapStep(1, 192, reactive_.LedHues[i], 7);
    PaintLed(p, i);
  }
}

void KeyboardLightEngine::StepRippleSpread() {
  const LightParams p = params_.Load();
  DeviceLightStep2();
  SpreadColumnBuffers();
  FadeAndPaintAll(p);
}

void KeyboardLightEngine::StepCenterRipple() {
  const LightParams p = params_.Load();
  const uint8_t v = Front(kA, 9) | Front(kB, 9) | Front(kC, 9) | Front(kD, 9);
  if (v == 0x01) SetFrontBits(9, 0x01);
  else if (v == 0x40) SetFrontBits(9, 0x40);
  if (stepByte_ > 1) {
    stepByte_ = 0;
    DeviceLightStep2();
    DeviceLightStep3();
  }
  stepByte_ = static_cast<uint8_t>(stepByte_ + 1);
  FadeAndPaintAll(p);
}

void KeyboardLightEngine::StepEdgeRipple() {
  const LightParams p = params_.Load();
  constexpr int last = kKeyMatrixColumns - 1;
  if ((Front(kA, 1) | Front(kB, 1) | Front(kC, 1) | Front(kD, 1)) == 0x01) SetFrontBits(1, 0x01);
  if ((Front(kA, last) | Front(kB, last) | Front(kC, last) | Front(kD, last)) == 0x40) SetFrontBits(last, 0x40);
  DeviceLightStep2();
  DeviceLightStep3();
  for (uint8_t led : KeyOrder) {
    if (led == kNoLed) continue;
    reactive_.FadeReactiveLeds(led, p.LightMode);
    PaintLed(p, led);
  }
}

void KeyboardLightEngine::LightSnakeLed(const LightParams& p, int led) {
  if (led < 0 || led >= kKeyboardLedCount) return;
  reactive_.FadeLevels[led] = 255;
  if (p.MultiColor) reactive_.LedHues[led] = random_.NextHue();
}

void KeyboardLightEngine::StepSnakeTrace() {
  const LightParams p = params_.Load();
  const uint8_t phase = state_.phase;
  switch (stepByte_) {
    case 0:
      // A phase left by another mode past the last row ends the fill.
      if (phase < kSnakeFillRows)
        for (uint8_t led : SnakeFill[phase])
          if (led != kNoEntry) LightSnakeLed(p, led);
      if (phase + 1 >= kSnakeFillRows) {
        state_.phase = 0;
        stepByte_ = 1;
      } else {
        state_.phase = static_cast<uint8_t>(phase + 1);
      }
      break;
    case 1:
      if (phase > 30) {
        if (reactive_.Fade(72) == 0) {
          stepByte_ = 2;
          state_.phase = 0;
        }
      } else {
        for (uint8_t led : SnakePairs[phase % kSnakePairCount]) LightSnakeLed(p, led);
        state_.phase = static_cast<uint8_t>(phase + 1);
      }
      break;
    case 2:
      MarkKeyColumnMode8(52, kPress);
      stepByte_ = 3;
      break;
    case 3:
      DeviceLightStep2();
      DeviceLightStep3();
      if (reactive_.Fade(124) != 0) stepByte_ = 4;
      break;
    case 4:
      if (reactive_.Fade(124) == 0) {
        stepByte_ = 0;
        state_.phase = 0;
      }
      break;
    default:
      break;
  }
  FadeAndPaintAll(p);
}

// ---- custom colours (mode 20)

void KeyboardLightEngine::StepCustomColors() {
  // Only the alpha byte changes: a colour the user paints meanwhile on the UI thread stays.
  const uint8_t b = Alpha(params_.Load());
  for (size_t i = 0; i < frame_.Size(); ++i) frame_.SetAlphaKeepColor(i, b);
}
