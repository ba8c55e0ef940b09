// The keyboard's colour modes: waves over columns, rows, keys and rings, colour cycles, twinkles,
// sparkles, the key trail and the sweep, with the keyboard's forms of breathing and static colour.
#include <algorithm>

#include "KeyboardLightEngine.h"
#include "LightPaint.h"
#include "StringHelpers.h"

namespace {

template <typename Paint>
void ForColumnLeds(int column, Paint paint) {
  for (uint8_t led : KeyMatrix[column])
    if (led != kNoLed) paint(led);
}

template <typename Paint>
void ForRowLeds(int row, Paint paint) {
  for (int c = 0; c < kKeyMatrixColumns; ++c)
    if (KeyMatrix[c][row] != kNoLed) paint(KeyMatrix[c][row]);
}

template <typename Paint>
void ForKeyOrderLeds(Paint paint) {
  for (uint8_t led : KeyOrder)
    if (led != kNoLed) paint(led);
}

template <typename Paint>
void ForGroupLeds(int group, Paint paint) {
  for (uint8_t entry : KeyGroups[group]) {
    const int led = FindLedByKeyCode(entry);
    if (led != kNoLed) paint(led);
  }
}

}  // namespace

// ---- set-ups

void KeyboardLightEngine::InitRainbowHues() {
  for (int i = 0; i < kKeyboardLedCount; ++i) reactive_.LedHues[i] = static_cast<uint8_t>(33 * (i + 1) % 192);
}

void KeyboardLightEngine::InitColumnLevels() {
  for (int c = 0; c < kKeyMatrixColumns; ++c)
    for (int e = 0; e < kColumnKeysWidth; ++e) {
      const uint8_t led = ColumnKeys[c][e];
      if (led == kNoEntry) continue;
      reactive_.FadeLevels[led] = ColumnLevels[6 * c + e];
      reactive_.LedHues[led] = static_cast<uint8_t>(7 * c);
    }
}

void KeyboardLightEngine::InitWaveHues() {
  for (int c = 0; c < kKeyMatrixColumns; ++c) {
    int v = 192 - 8 * c;
    for (int e = 0; e < kColumnKeysWidth; ++e) {
      v = v >= 35 ? v - 35 : v + 158;
      const uint8_t led = ColumnKeys[c][e];
      if (led == kNoEntry) continue;
      twinkle_[led] = static_cast<uint8_t>(v);
      reactive_.LedHues[led] = static_cast<uint8_t>(7 * c);
    }
  }
}

// ---- steps

void KeyboardLightEngine::StepBreathing() {
  const LightParams p = params_.Load();
  const uint8_t phase = static_cast<uint8_t>((state_.phase + 1) % 128);
  state_.phase = phase;
  const uint8_t alpha = ScaleByte(BreathCurve[phase], Alpha(p));
  for (int c = 0; c < kKeyMatrixColumns; ++c) {
    const uint32_t packed = PackLight(p.MultiColor ? ColorWheel[7 * c] : ColorOf(p), alpha);
    ForColumnLeds(c, [&](int led) { frame_.Set(led, packed); });
  }
}

void KeyboardLightEngine::StepStatic() {
  const LightParams p = params_.Load();
  if (!p.MultiColor) {
    FillFrame(frame_, PackLight(ColorOf(p), Alpha(p)));
    return;
  }
  for (int g = 0; g < kKeyGroupCount; ++g) {
    const uint32_t packed = PackLight(ColorWheel[138 - 12 * g], Alpha(p));
    ForGroupLeds(g, [&](int led) { frame_.Set(led, packed); });
  }
}

void KeyboardLightEngine::StepColumnWave() {
  const LightParams p = params_.Load();
  const uint8_t b = Alpha(p);
  if (p.MultiColor) {
    const uint8_t phase = WrapStep(p.Direction, 192, state_.phase, 1);
    state_.phase = phase;
    int h = (phase + 1) % 192;
    for (int c = 0; c < kKeyMatrixColumns; ++c) {
      ForColumnLeds(c, [&](int led) { frame_.Set(led, PackLight(ColorWheel[h], b)); });
      h = (h + 7) % 192;
    }
  } else {
    const uint8_t phase = WrapStep(p.Direction, 96, state_.phase, 1);
    state_.phase = phase;
    int r = (phase + 1) % 96;
    for (int c = 0; c < kKeyMatrixColumns; ++c) {
      ForColumnLeds(c, [&](int led) { frame_.Set(led, PackLight(ColorOf(p), ScaleByte(b, BreathRamp[r]))); });
      r = (r + 7) % 96;
    }
  }
}

void KeyboardLightEngine::StepColumnCycle() {
  const LightParams p = params_.Load();
  const uint8_t b = Alpha(p);
  if (p.MultiColor) {
    const uint8_t phase = WrapStep(p.Direction, 192, state_.phase, 1);
    state_.phase = phase;
    int h = phase;
    for (int c = 0; c < kKeyMatrixColumns; ++c) {
      ForColumnLeds(c, [&](int led) { frame_.Set(led, PackLight(ColorWheel[h], b)); });
      h = (h + 2) % 192;
    }
  } else {
    const uint8_t phase = WrapStep(p.Direction, 128, state_.phase, 1);
    state_.phase = phase;
    int pulse = phase;
    for (int c = 0; c < kKeyMatrixColumns; ++c) {
      ForColumnLeds(c, [&](int led) { frame_.Set(led, PackLight(ColorOf(p), ScaleByte(b, PulseCurve[pulse]))); });
      pulse = (pulse + 7) % 128;
    }
  }
}

void KeyboardLightEngine::StepKeyWave() {
  const LightParams p = params_.Load();
  const uint8_t b = Alpha(p);
  if (p.MultiColor) {
    int h = WrapStep(p.Direction, 192, state_.phase, 1);
    state_.phase = static_cast<uint8_t>(h);
    ForKeyOrderLeds([&](int led) {
      frame_.Set(led, PackLight(ColorWheel[h], b));
      h = (h + 5) % 192;
    });
  } else {
    int r = WrapStep(p.Direction, 96, state_.phase, 1);
    state_.phase = static_cast<uint8_t>(r);
    ForKeyOrderLeds([&](int led) {
      frame_.Set(led, PackLight(ColorOf(p), ScaleByte(b, BreathRamp[r])));
      r = (r + 5) % 96;
    });
  }
}

void KeyboardLightEngine::StepSparkle() {
  const LightParams p = params_.Load();
  for (int k = 0; k < 6; ++k) {
    const uint8_t led = KeyOrder[SparklePicks[random_.Next() % kSparklePickCount]];
    if (led == kNoLed) continue;
    reactive_.LedHues[led] = random_.NextHue();
    reactive_.FadeLevels[led] = 255;
  }
  for (int i = 0; i < kKeyboardLedCount; ++i) {
    reactive_.FadeReactiveLeds(i, 10);
    PaintLed(p, i);
  }
}

void KeyboardLightEngine::StepPerKeyCycle() {
  const uint8_t b = Alpha(params_.Load());
  for (int i = 0; i < kKeyboardLedCount; ++i) {
    const uint8_t hue = static_cast<uint8_t>((reactive_.LedHues[i] + 1) % 192);
    reactive_.LedHues[i] = hue;
    frame_.Set(i, PackLight(ColorWheel[hue], b));
  }
}

void KeyboardLightEngine::StepRowWave() {
  const LightParams p = params_.Load();
  const uint8_t b = Alpha(p);
  const uint8_t phase = WrapStep(p.Direction, 192, state_.phase, 1);
  state_.phase = phase;
  int h = (phase + 1) % 192;
  for (int r = 0; r < kKeyMatrixRows; ++r) {
    ForRowLeds(r, [&](int led) { frame_.Set(led, PackLight(ColorWheel[h], b)); });
    h = (h + 24) % 192;
  }
}

void KeyboardLightEngine::StepTwinkle() {
  const LightParams p = params_.Load();
  const uint8_t b = Alpha(p);
  ForKeyOrderLeds([&](int led) {
    int level = reactive_.FadeLevels[led] + 2;
    if (level >= kPulseCurveLength) {
      level = 0;
      reactive_.LedHues[led] = random_.NextHue();
    }
    reactive_.FadeLevels[led] = static_cast<uint8_t>(level);
    const LightRgb color = p.MultiColor ? ColorWheel[reactive_.Hue(led)] : ColorOf(p);
    frame_.Set(led, PackLight(color, ScaleByte(b, PulseCurve[level])));
  });
}

void KeyboardLightEngine::StepTwinkleSlow() {
  const LightParams p = params_.Load();
  const uint8_t b = Alpha(p);
  ForKeyOrderLeds([&](int led) {
    int phase = twinkle_[led] + 1;
    if (phase >= kPulseCurveLength) {
      phase = 0;
      reactive_.LedHues[led] = random_.NextHue();
    }
    twinkle_[led] = static_cast<uint8_t>(phase);
    const LightRgb color = p.MultiColor ? ColorWheel[reactive_.Hue(led)] : ColorOf(p);
    frame_.Set(led, PackLight(color, ScaleByte(b, PulseCurve[phase])));
  });
}

void KeyboardLightEngine::StepPresetColor() {
  const LightParams p = params_.Load();
  static constexpr uint8_t kPresetHues[] = {174, 25, 70, 95};
  const uint8_t hue = p.SubMode >= 1 && p.SubMode <= 3 ? kPresetHues[p.SubMode] : kPresetHues[0];
  state_.phase = hue;
  FillFrame(frame_, PackLight(ColorWheel[hue], Alpha(p)));
}

void KeyboardLightEngine::StepGroupWave() {
  const LightParams p = params_.Load();
  const uint8_t b = Alpha(p);
  const uint8_t phase = WrapStep(p.Direction, 192, state_.phase, 1);
  state_.phase = phase;
  int h = phase;
  for (int g = 0; g < kKeyGroupCount; ++g) {
    h = (h + 7) % 192;
    ForGroupLeds(g, [&](int led) { frame_.Set(led, PackLight(ColorWheel[h], b)); });
  }
}

void KeyboardLightEngine::StepKeyTrail() {
  const LightParams p = params_.Load();
  constexpr int kLastPosition = kTrailOrderLength - 1;
  // A phase left by another mode past the trail's end starts the walk at its end.
  int phase = std::min<int>(state_.phase, kLastPosition);
  auto light = [&](int position) {
    const uint8_t led = TrailOrder[position];
    if (led != kNoLed) reactive_.FadeLevels[led] = 254;
  };
  if (p.Direction != 0) {
    if (phase > kLastPosition - 1) {
      phase = 0;
    } else {
      light(phase);
      ++phase;
    }
  } else if (phase == 0) {
    phase = kLastPosition;
  } else {
    light(phase);
    --phase;
  }
  state_.phase = static_cast<uint8_t>(phase);
  ForKeyOrderLeds([&](int led) {
    reactive_.FadeReactiveLeds(led, 21);
    PaintLed(p, led);
  });
}

void KeyboardLightEngine::StepSweep() {
  const LightParams p = params_.Load();
  const uint8_t b = Alpha(p);
  const uint8_t phase = WrapStep(p.Direction, kSweepPathRows, state_.phase, 1);
  state_.phase = phase;
  for (uint8_t led : SweepPath[phase]) {
    if (led == kNoLed) continue;
    reactive_.FadeLevels[led] = 255;
    reactive_.LedHues[led] = 0;
  }
  for (int i = 0; i < kKeyboardLedCount; ++i) {
    const int level = std::max(reactive_.FadeLevels[i] - 5, 0);
    const int hue = std::min(reactive_.LedHues[i] + 3, 255);
    reactive_.FadeLevels[i] = static_cast<uint8_t>(level);
    reactive_.LedHues[i] = static_cast<uint8_t>(hue);
    if (p.MultiColor) frame_.Set(i, PackLight(ColorWheel[hue], b));
    else frame_.Set(i, PackLight(ColorOf(p), ScaleByte(b, static_cast<unsigned>(level))));
  }
}
