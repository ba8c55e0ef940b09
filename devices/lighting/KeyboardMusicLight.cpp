// The keyboard's music light (mode 29, seven styles over the 25 band values of the audio-capture
// helper) and external colour (mode 30). All arithmetic is 64-bit, so no input value overflows it;
// 2000 is full scale.
#include <atomic>

#include "KeyboardLightEngine.h"
#include "LightPaint.h"
#include "StringHelpers.h"

namespace {

std::atomic<int32_t> g_beatAccumulator{0};

// 600 at silence, 0 at full scale, negative above it.
int64_t Loudness(int64_t v) { return 600 - v * 600 / 2000; }
// The same, but a value above full scale reads as 500.
int64_t ClampedLoudness(int64_t v) {
  const int64_t t = Loudness(v);
  return t < 0 ? 500 : t;
}

int64_t AverageClampedLoudness(const MusicLightBuffers::Spectrum& values) {
  int64_t sum = 0;
  for (int32_t v : values) sum += ClampedLoudness(v);
  return sum / static_cast<int64_t>(values.size());
}

// Bands of consecutive values: band i = the sum of its group / 3.
template <size_t N>
std::array<int64_t, N> Bands(const MusicLightBuffers::Spectrum& values, const std::array<int, N>& groups) {
  std::array<int64_t, N> bands{};
  size_t next = 0;
  for (size_t i = 0; i < N; ++i) {
    int64_t sum = 0;
    for (int k = 0; k < groups[i]; ++k) sum += values[next++];
    bands[i] = sum / 3;
  }
  return bands;
}

int MatrixLed(int column, int row) {
  if (column < 0 || column >= kKeyMatrixColumns || row < 0 || row >= kKeyMatrixRows) return kNoLed;
  return KeyMatrix[column][row];
}

}  // namespace

int32_t KeyboardLightEngine::BeatAccumulator() { return g_beatAccumulator.load(); }
void KeyboardLightEngine::ResetBeatAccumulator() { g_beatAccumulator.store(0); }

void KeyboardLightEngine::OnMusicSpectrum(const int32_t* values, size_t count) {
  music_.SetSpectrum(values, count);
  if (state_.mode != 29 || audio_.Load().AudioMode != 2) return;
  const auto spectrum = music_.TakeSpectrum();
  const int64_t level = 25 - AverageClampedLoudness(spectrum) * 25 / 600;
  const int64_t sum = g_beatAccumulator.load() + level;
  if (sum > 70) {
    g_beatAccumulator.store(0);
    MarkKeyColumnMode8(51, kPress);  // a beat starts a ripple at the centre key
  } else {
    g_beatAccumulator.store(static_cast<int32_t>(sum));
  }
}

void KeyboardLightEngine::OnMusicBands(const int32_t* values, size_t count) { music_.SetExternalColor(values, count); }

void KeyboardLightEngine::StepMusic() {
  switch (audio_.Load().AudioMode) {
    case 0: StepMusicStyle0(); break;
    case 1: StepMusicStyle1(); break;
    case 2: StepMusicStyle2(); break;
    case 3: StepMusicStyle3(); break;
    case 4: StepMusicStyle4(); break;
    case 5: StepMusicStyle5(); break;
    case 6: StepMusicStyle6(); break;
    default: break;  // the frame stays as it is
  }
}

void KeyboardLightEngine::PaintMusicCell(const LightParams& p, const AudioLightParams& a, int led, int outer,
                                         bool edge, bool lit, int hue, int* advancingHue) {
  if (edge || outer == kNoLed || reactive_.Fade(outer) < 10) reactive_.FadeReactiveLeds(led, 29);
  const uint8_t b = Alpha(p);
  const uint8_t level = reactive_.Fade(led);
  const bool foreground = lit || level >= 10;
  if (advancingHue != nullptr && foreground && a.SevenColorFlag) {
    *advancingHue = WrapHue(*advancingHue + 2);
    hue = *advancingHue;
  }
  const LightRgb fg = a.SevenColorFlag ? ColorWheel[hue] : LightRgb{a.FgColorR, a.FgColorG, a.FgColorB};
  if (lit) {
    reactive_.FadeLevels[led] = 255;
    frame_.Set(led, PackLight(fg, ScaleByte(b, 255)));
  } else if (level < 10) {
    frame_.Set(led, PackLight({a.BkColorR, a.BkColorG, a.BkColorB}, b));
  } else {
    frame_.Set(led, PackLight(fg, ScaleByte(b, level)));
  }
}

void KeyboardLightEngine::StepMusicStyle0() {
  const LightParams p = params_.Load();
  const AudioLightParams a = audio_.Load();
  const auto v = music_.TakeSpectrum();
  state_.phase = WrapStep(p.Direction, 192, state_.phase, 1);
  if (state_.aux > 30) {
    state_.aux = 0;
    state_.colorIndex = WrapStep(p.Direction, 25, state_.colorIndex, 1);
  }
  state_.aux = static_cast<uint8_t>(state_.aux + 1);
  int h = state_.phase;
  for (int c = 0; c < kKeyMatrixColumns; ++c) {
    const int64_t n = (Loudness(v[c]) + 100) * 6 / 600;
    h = WrapHue(h + 10);
    for (int r = 0; r < kKeyMatrixRows; ++r) {
      const int led = KeyMatrix[c][r];
      if (led == kNoLed) continue;
      PaintMusicCell(p, a, led, MatrixLed(c, r - 1), r == 0, r >= n, h);
    }
  }
}

void KeyboardLightEngine::StepMusicStyle1() {
  const LightParams p = params_.Load();
  const AudioLightParams a = audio_.Load();
  const auto v = music_.TakeSpectrum();
  state_.phase = WrapStep(p.Direction, 192, state_.phase, 1);
  state_.colorIndex = WrapStep(p.Direction, 25, state_.colorIndex, 1);
  int i = state_.colorIndex % 25;
  for (int r = 0; r < kKeyMatrixRows; ++r) {
    i = (i + 3) % 25;
    const int64_t left = (ClampedLoudness(v[i]) + 100) * 12 / 600;
    const int64_t right = (ClampedLoudness(v[2 * r + 1]) + 100) * 12 / 600;
    int h = state_.phase;
    for (int c = 0; c < kKeyMatrixColumns; ++c) {
      h = WrapHue(h + 7);
      const int led = KeyMatrix[c][r];
      if (led == kNoLed) continue;
      if (c <= 8) PaintMusicCell(p, a, led, MatrixLed(c - 1, r), c == 0, c >= left, h);
      else PaintMusicCell(p, a, led, MatrixLed(c + 1, r), c >= 21, c - 9 <= 12 - right, h);
    }
  }
}

void KeyboardLightEngine::StepMusicStyle2() {
  const LightParams p = params_.Load();
  const AudioLightParams a = audio_.Load();
  const uint8_t b = Alpha(p);
  DeviceLightStep2();
  DeviceLightStep3();
  const LightRgb fgColor{a.FgColorR, a.FgColorG, a.FgColorB};
  for (int i = 0; i < kKeyboardLedCount; ++i) {
    reactive_.FadeReactiveLeds(i, p.LightMode);
    const uint8_t hue = WrapStep(1, 192, reactive_.LedHues[i], 9);
    reactive_.LedHues[i] = hue;
    const uint8_t level = reactive_.Fade(i);
    if (level < 10) frame_.Set(i, PackLight({a.BkColorR, a.BkColorG, a.BkColorB}, b));
    else frame_.Set(i, PackLight(a.SevenColorFlag ? ColorWheel[hue] : fgColor, ScaleByte(b, level)));
  }
}

void KeyboardLightEngine::StepMusicStyle3() {
  const LightParams p = params_.Load();
  const uint8_t b = Alpha(p);
  const auto v = music_.TakeSpectrum();
  const int64_t k = AverageClampedLoudness(v) * 20 / 600;  // 0 loud .. 20 silent
  state_.phase = WrapStep(p.Direction, 192, state_.phase, static_cast<BYTE>(k));
  int h = state_.phase;
  for (int g = 0; g < kKeyGroupCount; ++g) {
    h = WrapHue(h + 9);
    for (uint8_t entry : KeyGroups[g]) {
      const int led = FindLedByKeyCode(entry);
      if (led == kNoLed) continue;
      if (g < 20 - k) {
        reactive_.FadeLevels[led] = 255;
        frame_.Set(led, PackLight(ColorWheel[h], ScaleByte(b, 255)));
      } else {
        reactive_.FadeReactiveLeds(led, 0);
        frame_.Update(led, LedFrame::kAlphaMask, LedFrame::Pack(0, 0, 0, ScaleByte(b, reactive_.Fade(led))));
      }
    }
  }
}

void KeyboardLightEngine::StepMusicStyle4() {
  const LightParams p = params_.Load();
  const AudioLightParams a = audio_.Load();
  const uint8_t b = Alpha(p);
  const auto v = music_.TakeSpectrum();
  state_.phase = WrapStep(p.Direction, 192, state_.phase, 1);
  if (state_.aux > 10) {
    state_.aux = 0;
    state_.colorIndex = WrapStep(p.Direction, 25, state_.colorIndex, 0);
  }
  state_.aux = static_cast<uint8_t>(state_.aux + 1);
  // The colour index may hold 25 (or another mode's value): the band index stays inside the 25 values.
  int i = state_.colorIndex % 25;
  const LightRgb fgColor{a.FgColorR, a.FgColorG, a.FgColorB};
  for (int c = 0; c < kKeyMatrixColumns; ++c) {
    i = (i + 1) % 25;
    const int64_t n = (Loudness(v[i]) + 100) * 6 / 600;
    const int bottom = KeyMatrix[c][kKeyMatrixRows - 1];
    for (int r = 0; r < kKeyMatrixRows; ++r) {
      if (bottom == kNoLed) continue;
      if (music_.LatchSet(c) && reactive_.Fade(bottom) < 10) music_.SetLatch(c, false);
      const int led = KeyMatrix[c][r];
      if (led == kNoLed) continue;
      const int above = MatrixLed(c, r - 1);
      if (r == 0 || above == kNoLed || reactive_.Fade(above) < 5) reactive_.FadeReactiveLeds(led, 29);
      const uint8_t level = reactive_.Fade(led);
      const uint32_t packed =
          level < 10 ? PackLight({a.BkColorR, a.BkColorG, a.BkColorB}, b)
                     : PackLight(a.SevenColorFlag ? ColorWheel[reactive_.Hue(led)] : fgColor, ScaleByte(b, level));
      if (r >= n && !music_.LatchSet(c)) {
        reactive_.FadeLevels[led] = 255;
        music_.SetLatch(c, true);
      }
      frame_.Set(led, packed);
    }
  }
}

void KeyboardLightEngine::StepMusicStyle5() {
  const LightParams p = params_.Load();
  const AudioLightParams a = audio_.Load();
  const auto bands = Bands(music_.TakeSpectrum(), std::array<int, 6>{2, 3, 3, 4, 5, 7});
  state_.phase = WrapStep(p.Direction, 192, state_.phase, 1);
  state_.colorIndex = WrapStep(p.Direction, 8, state_.colorIndex, 1);
  for (int r = 0; r < kKeyMatrixRows; ++r) {
    const int64_t n = 23 - (ClampedLoudness(bands[5 - r]) + 100) * 23 / 600;
    int h = state_.phase;
    for (int c = 0; c < kKeyMatrixColumns; ++c) {
      h = WrapHue(h + 3);
      const int led = KeyMatrix[c][r];
      if (led == kNoLed) continue;
      PaintMusicCell(p, a, led, MatrixLed(c + 1, r), c >= 21, c <= n, h);
    }
  }
}

void KeyboardLightEngine::StepMusicStyle6() {
  const LightParams p = params_.Load();
  const AudioLightParams a = audio_.Load();
  const auto bands = Bands(music_.TakeSpectrum(), std::array<int, 6>{2, 2, 3, 4, 5, 5});
  state_.phase = WrapStep(p.Direction, 192, state_.phase, 1);
  state_.colorIndex = WrapStep(p.Direction, 25, state_.colorIndex, 1);
  for (int r = 0; r < kKeyMatrixRows; ++r) {
    const int64_t n = ClampedLoudness(bands[r]) * 23 / 600;
    int h = state_.phase;
    for (int c = 0; c < kKeyMatrixColumns; ++c) {
      const int led = KeyMatrix[c][r];
      if (led == kNoLed) continue;
      if (r % 2 == 1) PaintMusicCell(p, a, led, MatrixLed(c + 1, r), c >= 21, c <= 23 - n, h, &h);
      else PaintMusicCell(p, a, led, MatrixLed(c - 1, r), c <= 1, c >= n, h, &h);
    }
  }
}

void KeyboardLightEngine::StepExternalColor() {
  const uint8_t b = Alpha(params_.Load());
  const uint32_t packed = LedFrame::Pack(static_cast<uint8_t>(music_.ExternalValue(0)),
                                         static_cast<uint8_t>(music_.ExternalValue(1)),
                                         static_cast<uint8_t>(music_.ExternalValue(2)), b);
  FillFrame(frame_, packed);
}
