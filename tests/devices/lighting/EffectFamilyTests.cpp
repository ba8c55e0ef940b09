// The effect family every device shares, the timed effect-list player and the per-key effects.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "LightPaint.h"
#include "LightTestSupport.h"
#include "MouseLightEngine.h"
#include "PadLightEngine.h"

namespace {

using lighttest::AllEqual;
using lighttest::Packed;
using lighttest::Params;
using lighttest::ParamsSpec;

constexpr LightRgb kColor{10, 20, 30};

TEST(EffectFamily, BaseStepsPaintEveryLed) {
  struct Case {
    const char* name;
    ParamsSpec params;
    BYTE phase, colorIndex;
    std::function<void(LightEngine&)> step;
    uint32_t led;  // every LED after the step
    BYTE phaseAfter, colorIndexAfter;
  };
  const Case cases[] = {
      {"static", {.brightness = 2}, 7, 0, [](LightEngine& e) { e.StepStatic(); }, Packed(kColor, 135), 7, 0},
      {"static brightness past the table", {.brightness = 9}, 0, 0, [](LightEngine& e) { e.StepStatic(); },
       Packed(kColor, 255), 0, 0},
      {"spectrum up", {.direction = 1}, 0, 0, [](LightEngine& e) { e.StepSpectrum(); },
       Packed(ColorWheel[1], 255), 1, 0},
      {"spectrum down wraps", {.direction = 0}, 0, 0, [](LightEngine& e) { e.StepSpectrum(); },
       Packed({255, 0, 0}, 255), 191, 0},
      {"breathing at the top", {.brightness = 3}, 63, 0, [](LightEngine& e) { e.StepBreathing(); },
       Packed(kColor, 255 * 195 >> 8), 64, 0},
      {"breathing new breath", {.multiColor = 1}, 127, 0, [](LightEngine& e) { e.StepBreathing(); },
       Packed(ColorWheel[16], 0), 0, 16},
      {"breathing hue 192 back to 0", {.multiColor = 1}, 127, 192, [](LightEngine& e) { e.StepBreathing(); },
       Packed(ColorWheel[0], 0), 0, 0},
      {"breathing down", {.direction = 0}, 0, 16, [](LightEngine& e) { e.StepBreathing(); },
       Packed(kColor, 0), 127, 16},
      {"palette breathing new breath", {}, 127, 3, [](LightEngine& e) { e.StepBreathingPalette(); },
       Packed(PaletteCycle4[0], 0), 0, 0},
      {"palette breathing after a wheel index", {}, 10, 160, [](LightEngine& e) { e.StepBreathingPalette(); },
       Packed(PaletteCycle4[0], ScaleByte(BreathCurve[11], 255)), 11, 160},
      {"off", {}, 5, 5, [](LightEngine& e) { e.StepOff(); }, 0, 5, 5},
  };
  for (const Case& c : cases) {
    MouseLightEngine engine;
    engine.SetLightParams(Params(c.params));
    engine.State().phase = c.phase;
    engine.State().colorIndex = c.colorIndex;
    engine.SetLedColor(3, 0x12345678);
    c.step(engine);
    EXPECT_TRUE(AllEqual(engine.Frame(), c.led)) << c.name << ": " << std::hex << engine.GetLedColor(0);
    EXPECT_EQ(engine.State().phase, c.phaseAfter) << c.name;
    EXPECT_EQ(engine.State().colorIndex, c.colorIndexAfter) << c.name;
  }
}

TEST(EffectFamily, ColourfulBreathingShowsHue192OncePerThirteenBreaths) {
  MouseLightEngine engine;
  engine.SetLightParams(Params({.multiColor = 1}));
  int at192 = 0;
  for (int step = 0; step < 13 * 128; ++step) {
    engine.StepBreathing();
    if (engine.State().phase == 0) at192 += engine.State().colorIndex == 192;
  }
  EXPECT_EQ(at192, 1);
  EXPECT_EQ(engine.State().colorIndex, 0);
}

TEST(EffectFamily, BlinkTogglesOnItsPeriod) {
  // Speed 0: 1600 ms; the blink time stamp starts at 0.
  struct Tick {
    DWORD now;
    uint32_t led;
    BYTE phase;
  };
  const Tick plain[] = {{0, 0, 0}, {1599, 0, 0}, {1600, Packed(kColor, 255), 16}, {3000, Packed(kColor, 255), 16},
                        {3200, 0, 32}};
  MouseLightEngine blink;
  blink.SetLightParams(Params({}));
  for (const Tick& t : plain) {
    blink.StepBlink(t.now);
    EXPECT_TRUE(AllEqual(blink.Frame(), t.led)) << t.now;
    EXPECT_EQ(blink.State().phase, t.phase) << t.now;
  }

  // Colourful at speed 4 (200 ms): the hue steps by 16 and wraps at 192.
  MouseLightEngine colourful;
  colourful.SetLightParams(Params({.speed = 4, .multiColor = 1}));
  colourful.State().phase = 176;
  colourful.StepBlink(200);
  EXPECT_TRUE(AllEqual(colourful.Frame(), Packed(ColorWheel[0], 255)));

  // The palette blink walks the four palette colours.
  MouseLightEngine palette;
  palette.SetLightParams(Params({.speed = 4}));
  palette.State().phase = 3;
  palette.StepBlinkPalette(200);
  EXPECT_TRUE(AllEqual(palette.Frame(), Packed(PaletteCycle4[0], 255)));
  palette.StepBlinkPalette(400);
  EXPECT_TRUE(AllEqual(palette.Frame(), 0));
  palette.StepBlinkPalette(600);
  EXPECT_TRUE(AllEqual(palette.Frame(), Packed(PaletteCycle4[2], 255)));
}

LightEffectRecord Entry(BYTE kind, BYTE speed, int32_t time, BYTE multiColor = 0, BYTE direction = 0) {
  LightEffectRecord entry{};
  entry.Light = Params({.mode = kind, .brightness = 4, .speed = speed, .direction = direction,
                        .multiColor = multiColor});
  entry.Time = time;
  return entry;
}

TEST(EffectListPlayer, EmptyListSwitchesTheLedsOff) {
  LedFrame frame(15);
  frame.Set(0, 0xFFFFFFFF);
  EffectListPlayer player;
  player.PlayLightEffectList(frame, 0, 0);
  EXPECT_TRUE(AllEqual(frame, 0));
}

TEST(EffectListPlayer, EntriesRunAtTheirPaceAndSwitchAfterTheirTime) {
  LedFrame frame(15);
  EffectListPlayer player;
  // Static at speed 0 (8 passes), for 100 ms; then spectrum at speed 4 (every pass).
  player.SetEffectList({Entry(EffectListPlayer::kStatic, 0, 100), Entry(EffectListPlayer::kSpectrum, 4, 0)});
  for (DWORD now = 0; now < 7; ++now) player.PlayLightEffectList(frame, 0, now);
  EXPECT_TRUE(AllEqual(frame, 0)) << "not due before the eighth pass";
  player.PlayLightEffectList(frame, 0, 7);
  EXPECT_TRUE(AllEqual(frame, Packed(kColor, 255)));
  EXPECT_EQ(player.GetIndex(), 0u);
  player.PlayLightEffectList(frame, 0, 101);  // 101 ms since the first pass: the next entry
  EXPECT_EQ(player.GetIndex(), 1u);
  // The phase carries over: static left it at 1, spectrum goes on from there.
  player.PlayLightEffectList(frame, 0, 101);
  EXPECT_TRUE(AllEqual(frame, Packed(ColorWheel[2], 255)));
  EXPECT_EQ(player.GetIndex(), 1u) << "Time 0 is left only once the tick count moved on";
  player.PlayLightEffectList(frame, 0, 102);
  EXPECT_EQ(player.GetIndex(), 0u);
}

TEST(EffectListPlayer, OneEntryListStaysAndBlinkFollowsThePageSpeed) {
  LedFrame frame(15);
  EffectListPlayer player;
  player.SetEffectList({Entry(EffectListPlayer::kBlink, 0, 0)});
  // Page speed 4: toggles every 200 ms whatever the entry's speed; it renders on every pass.
  player.PlayLightEffectList(frame, 4, 0);
  EXPECT_TRUE(AllEqual(frame, 0));
  frame.Set(0, 0x11111111);
  player.PlayLightEffectList(frame, 4, 100);
  EXPECT_TRUE(AllEqual(frame, 0));
  player.PlayLightEffectList(frame, 4, 200);
  EXPECT_TRUE(AllEqual(frame, Packed(kColor, 255)));
  EXPECT_EQ(player.GetIndex(), 0u);
}

TEST(EffectListPlayer, EntryLevelsAreClampedToTheirTables) {
  LedFrame frame(15);
  EffectListPlayer player;
  LightEffectRecord entry = Entry(EffectListPlayer::kStatic, 200, 1000);
  entry.Light.Brightness = 77;
  player.SetEffectList({entry});
  player.PlayLightEffectList(frame, 0, 0);  // speed 4: due at once; brightness 4
  EXPECT_TRUE(AllEqual(frame, Packed(kColor, 255)));
}

TEST(EffectListPlayer, WaveRenderer) {
  LedFrame frame(3);
  // One colour, phase 190, direction 0: p starts at 191, each LED moves 12 first.
  EffectListPlayer::EffectListWave(frame, Entry(EffectListPlayer::kWave, 0, 0), 190);
  EXPECT_EQ(frame.Get(0), Packed(kColor, ScaleByte(255, BreathRamp[11])));
  EXPECT_EQ(frame.Get(1), Packed(kColor, ScaleByte(255, BreathRamp[23])));
  // Colourful, direction 1, phase 0: p = 191 (192 - 0 wraps), then steps of 12 around the wheel.
  EffectListPlayer::EffectListWave(frame, Entry(EffectListPlayer::kWave, 0, 0, 1, 1), 0);
  EXPECT_EQ(frame.Get(0), Packed(ColorWheel[191], 255));
  EXPECT_EQ(frame.Get(1), Packed(ColorWheel[11], 255));
}

TEST(EffectListPlayer, UnknownKindLeavesTheFrame) {
  LedFrame frame(15);
  frame.Set(4, 0x01020304);
  EffectListPlayer player;
  player.SetEffectList({Entry(3, 0, 1000), Entry(9, 0, 1000)});
  for (DWORD now = 0; now < 20; ++now) player.PlayLightEffectList(frame, 0, now);
  EXPECT_EQ(frame.Get(4), 0x01020304u);
}

LightListRecord Key(BYTE kind, BYTE speed, BYTE multiColor = 0) {
  LightListRecord r = Params({.mode = kind, .brightness = 4, .speed = speed, .multiColor = multiColor});
  r.Present = 1;
  return r;
}

TEST(PerKeyEffects, EachKindOverTheModeAndAbsentEntriesKeepIt) {
  PadLightEngine pad(LightDeviceKind::MousePad);
  const uint32_t mode = 0x7F000000;
  std::vector<LightListRecord> list(15);  // absent entries: all zero
  list[1] = Key(PerKeyEffects::kBreathing, 0);
  list[2] = Key(PerKeyEffects::kStatic, 0);
  list[3] = Key(PerKeyEffects::kBlink, 4);
  list[4] = Key(PerKeyEffects::kCycle, 2);
  list[5] = Key(PerKeyEffects::kOff, 0);
  FillFrame(pad.Frame(), mode);
  pad.SetPerKeyList(list, 1000);
  // The restart runs one update of breathing, blink and cycle.
  EXPECT_EQ(pad.GetLedColor(1), Packed(kColor, ScaleByte(BreathCurve[4], 255)));
  EXPECT_EQ(pad.GetLedColor(3), Packed(kColor, 255)) << "now - 0 passed the period at once: on";
  EXPECT_EQ(pad.GetLedColor(2), mode);

  FillFrame(pad.Frame(), mode);
  pad.MixPerKeyEffects(1100);
  EXPECT_EQ(pad.GetLedColor(0), mode);
  EXPECT_EQ(pad.GetLedColor(1), Packed(kColor, ScaleByte(BreathCurve[8], 255)));
  EXPECT_EQ(pad.GetLedColor(2), Packed(kColor, 255));
  EXPECT_EQ(pad.GetLedColor(3), Packed(kColor, 255)) << "200 ms not yet passed";
  EXPECT_EQ(pad.GetLedColor(4), Packed(ColorWheel[0], 255)) << "cycle advances every 4th pass at speed 2";
  EXPECT_EQ(pad.GetLedColor(5), 0u);
  EXPECT_EQ(pad.GetLedColor(6), mode);
  pad.MixPerKeyEffects(1200);
  pad.MixPerKeyEffects(1200);
  EXPECT_EQ(pad.GetLedColor(3), 0u) << "off after its 200 ms";
  EXPECT_EQ(pad.GetLedColor(4), Packed(ColorWheel[1], 255));
}

TEST(PerKeyEffects, BreathingHueSettlesBetween191And192) {
  PadLightEngine pad(LightDeviceKind::MousePad);
  pad.SetPerKeyList({Key(PerKeyEffects::kBreathing, 4, 1)}, 0);  // 16 passes per breath
  for (int pass = 0; pass < 16 * 200; ++pass) pad.MixPerKeyEffects(0);
  std::set<uint32_t> colours;
  for (int pass = 0; pass < 16 * 4; ++pass) {
    pad.MixPerKeyEffects(0);
    colours.insert(pad.GetLedColor(0) & LedFrame::kColorMask);
  }
  EXPECT_EQ(colours, (std::set<uint32_t>{Packed(ColorWheel[191], 0), Packed(ColorWheel[192], 0)}));
}

TEST(PerKeyEffects, ListIsClampedToTheFrameAndToItsTables) {
  MouseLightEngine mouse;
  std::vector<LightListRecord> list(300, Key(PerKeyEffects::kStatic, 0));
  for (auto& entry : list) entry.Brightness = 200;
  mouse.SetPerKeyList(list, 0);
  EXPECT_EQ(mouse.PerKey().GetCount(), 170u);
  mouse.MixPerKeyEffects(0);  // walks 15 LEDs only
  EXPECT_TRUE(AllEqual(mouse.Frame(), Packed(kColor, 255)));
}

}  // namespace
