// The keyboard's music styles (mode 29), the beat detection and the external colour (mode 30).
#include <gtest/gtest.h>

#include <vector>

#include "KeyboardLightEngine.h"
#include "LightTestSupport.h"

namespace {

using lighttest::Packed;
using lighttest::Params;

constexpr LightRgb kBackground{1, 2, 3};
constexpr LightRgb kForeground{200, 100, 50};
const uint32_t kDark = Packed(kBackground, 255);
const uint32_t kLit = Packed(kForeground, 254);  // b x 255 >> 8

struct Music {
  explicit Music(BYTE audioMode) {
    engine.SetLightParams(Params({.mode = 29, .brightness = 4, .direction = 1}));
    engine.State().SetMode(29);
    engine.EnterLightMode(0, 29);
    AudioLightParams audio{audioMode, kBackground.red, kBackground.green, kBackground.blue,
                           kForeground.red, kForeground.green, kForeground.blue, 0, 1};
    engine.SetAudioLightParams(audio);
    KeyboardLightEngine::ResetBeatAccumulator();
  }
  void Spectrum(std::vector<int32_t> values) {
    values.resize(25);
    engine.OnMusicSpectrum(values.data(), values.size());
  }
  uint32_t At(int led) const { return engine.GetLedColor(led); }
  KeyboardLightEngine engine;
};

std::vector<int32_t> All(int32_t v) { return std::vector<int32_t>(25, v); }

TEST(KeyboardMusicLight, BarsPerColumn) {
  Music silence(0);
  silence.Spectrum(All(0));
  silence.engine.StepMusicStyle0();
  for (int c = 0; c < kKeyMatrixColumns; ++c)
    for (uint8_t led : KeyMatrix[c])
      if (led != kNoLed) {
        EXPECT_EQ(silence.At(led), kDark) << int(led);
      }
  EXPECT_EQ(silence.At(150), 0u) << "LEDs off the matrix are not touched";

  struct Case {
    int32_t value;
    std::vector<uint32_t> rows;  // column 3, rows 0..5: LEDs 1, 23, 44, 65, 85, 20
  };
  const Case cases[] = {{2000, {kDark, kLit, kLit, kLit, kLit, kLit}}, {3000, {kLit, kLit, kLit, kLit, kLit, kLit}}};
  for (const Case& c : cases) {
    Music m(0);
    std::vector<int32_t> values(25, 0);
    values[3] = c.value;
    m.Spectrum(values);
    m.engine.StepMusicStyle0();
    for (int r = 0; r < kKeyMatrixRows; ++r) EXPECT_EQ(m.At(KeyMatrix[3][r]), c.rows[r]) << c.value << " row " << r;
    EXPECT_EQ(m.At(KeyMatrix[4][5]), kDark);
  }
}

TEST(KeyboardMusicLight, MirroredBarsPerRow) {
  Music silence(1);
  silence.Spectrum(All(0));
  silence.engine.StepMusicStyle1();
  EXPECT_EQ(silence.At(43), kDark);
  EXPECT_EQ(silence.At(59), kDark);

  Music full(1);
  full.Spectrum(All(2000));
  full.engine.StepMusicStyle1();
  // Row 2: columns 2..8 and 9..19 light.
  const std::pair<int, bool> row2[] = {{1, false}, {2, true}, {8, true}, {9, true}, {19, true}, {20, false}};
  for (const auto& [column, lit] : row2) EXPECT_EQ(full.At(KeyMatrix[column][2]), lit ? kLit : kDark) << column;
}

TEST(KeyboardMusicLight, RingsFollowTheLoudness) {
  Music loud(3);
  loud.Spectrum(All(2000));
  loud.engine.StepMusicStyle3();
  EXPECT_EQ(loud.engine.State().phase, 0) << "k = 0 leaves the hue";
  EXPECT_EQ(loud.At(51), Packed(ColorWheel[9], 254));
  EXPECT_EQ(loud.At(41), Packed(ColorWheel[108], 254));

  Music quiet(3);
  quiet.engine.State().phase = 180;
  quiet.Spectrum(All(0));
  quiet.engine.StepMusicStyle3();
  EXPECT_EQ(quiet.engine.State().phase, 0) << "k = 20: 180 + 20 reaches 192";
  EXPECT_EQ(quiet.At(51), 0u);
}

TEST(KeyboardMusicLight, FireFillsAColumnOnceItsBottomIsDark) {
  Music m(4);
  // The band of column 3 is value (C + 1 + 3) mod 25 = 4.
  std::vector<int32_t> values(25, 0);
  values[4] = 2000;
  m.Spectrum(values);
  m.engine.StepMusicStyle4();
  EXPECT_EQ(m.engine.Reactive().Fade(KeyMatrix[3][0]), 0);
  for (int r = 1; r < kKeyMatrixRows; ++r) EXPECT_EQ(m.engine.Reactive().Fade(KeyMatrix[3][r]), 255) << r;
  EXPECT_EQ(m.At(KeyMatrix[3][1]), kDark) << "the frame shows the colour from before the fire";
  EXPECT_TRUE(m.engine.Music().LatchSet(3));
  m.engine.StepMusicStyle4();  // the top of the bar fades, the rest holds
  EXPECT_EQ(m.engine.Reactive().Fade(KeyMatrix[3][1]), 210);
  EXPECT_EQ(m.engine.Reactive().Fade(KeyMatrix[3][2]), 255);
  EXPECT_EQ(m.At(KeyMatrix[3][1]), Packed(kForeground, 210 * 255 >> 8));
}

TEST(KeyboardMusicLight, SixBandBars) {
  Music low(5);
  std::vector<int32_t> values(25, 0);
  values[0] = values[1] = 3000;  // band 0 = 6000 / 3: full scale on the bottom row
  low.Spectrum(values);
  low.engine.StepMusicStyle5();
  EXPECT_EQ(low.At(KeyMatrix[20][5]), kLit);
  EXPECT_EQ(low.At(KeyMatrix[21][5]), kDark);
  EXPECT_EQ(low.At(KeyMatrix[2][0]), kDark);

  Music unused(5);
  values.assign(25, 0);
  values[24] = 100000;
  unused.Spectrum(values);
  unused.engine.StepMusicStyle5();
  EXPECT_EQ(unused.At(KeyMatrix[0][5]), kDark);

  Music alternating(6);
  alternating.Spectrum(All(0));
  alternating.engine.StepMusicStyle6();
  for (int r : {1, 3, 5}) {
    EXPECT_EQ(alternating.At(KeyMatrix[0][r]), kLit) << "odd row " << r;
    EXPECT_EQ(alternating.At(KeyMatrix[1][r]), kDark) << "odd row " << r;
  }
  for (int r : {2, 4}) EXPECT_EQ(alternating.At(KeyMatrix[0][r]), kDark) << "even row " << r;
}

TEST(KeyboardMusicLight, BeatsStartARippleAtTheCentreKey) {
  Music loud(2);
  loud.Spectrum(All(2000));  // 25 per call: the third call passes 70
  loud.Spectrum(All(2000));
  EXPECT_EQ(loud.engine.Front(KeyboardLightEngine::kA, 10), 0);
  EXPECT_EQ(KeyboardLightEngine::BeatAccumulator(), 50);
  loud.Spectrum(All(2000));
  EXPECT_EQ(loud.engine.Front(KeyboardLightEngine::kA, 10), 0x04);
  EXPECT_EQ(KeyboardLightEngine::BeatAccumulator(), 0);

  Music quiet(2);
  for (int call = 0; call < 10; ++call) quiet.Spectrum(All(0));
  EXPECT_EQ(KeyboardLightEngine::BeatAccumulator(), 0);

  Music otherMode(2);
  otherMode.engine.State().SetMode(7);
  for (int call = 0; call < 3; ++call) otherMode.Spectrum(All(2000));
  EXPECT_EQ(otherMode.engine.Front(KeyboardLightEngine::kA, 10), 0);
  EXPECT_EQ(otherMode.engine.Music().TakeSpectrum()[0], 2000) << "kept for the next style step";
}

TEST(KeyboardMusicLight, ExternalColourAndUnknownStyle) {
  Music m(7);
  const int32_t bands[6] = {0x1FF, 0x80, 0, 5, 6, 7};
  m.engine.OnMusicBands(bands, 6);
  m.engine.StepExternalColor();
  EXPECT_EQ(m.At(0), Packed({255, 128, 0}, 255));
  EXPECT_EQ(m.At(169), Packed({255, 128, 0}, 255));
  m.engine.StepMusic();  // audio mode 7: nothing
  EXPECT_EQ(m.At(0), Packed({255, 128, 0}, 255));
}

TEST(MusicLightBuffers, BlocksAreCopiedOnlyAsFarAsTheirSize) {
  MusicLightBuffers buffers;
  const std::vector<int32_t> big(500, 9);
  struct Case {
    const int32_t* values;
    size_t count;
    size_t copied;
  };
  const int32_t three[3] = {1, 2, 3};
  const Case cases[] = {{three, 3, 3}, {big.data(), big.size(), 25}, {nullptr, 25, 0}, {three, 0, 0}};
  for (const Case& c : cases) {
    buffers.SetSpectrum(big.data(), 25);
    buffers.SetSpectrum(c.values, c.count);
    const auto spectrum = buffers.TakeSpectrum();
    for (size_t i = 0; i < spectrum.size(); ++i)
      EXPECT_EQ(spectrum[i], i < c.copied ? c.values[i] : 0) << c.count << " value " << i;
    EXPECT_EQ(buffers.TakeSpectrum()[0], 0) << "taking clears";
  }
  buffers.SetExternalColor(three, 2);
  EXPECT_EQ(buffers.ExternalValue(1), 2);
  EXPECT_EQ(buffers.ExternalValue(2), 0);
  buffers.ResetMusicBuffers();
  EXPECT_EQ(buffers.LatchValue(0), 0x01010101);
}

}  // namespace
