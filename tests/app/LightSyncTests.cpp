// Synchronised lighting's steps and pacing: each step as a function of the settings, the running state and
// the tick; the worker's pass against a stand-in for the main window's pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "LightSync.h"
#include "LightTables.h"

namespace {

struct FakePages : ISyncLightPages {
  bool takesPart = true;
  std::vector<SyncColor> sent;
  bool AnyPageTakesPart() override { return takesPart; }
  void SendSyncColorToPages(const SyncColor& color) override { sent.push_back(color); }
};

struct Settings {
  BYTE mode, brightness, speed, direction, colourful, red, green, blue;
};

void Use(CLightSync& sync, const Settings& s) {
  SyncLightState& st = sync.Settings();
  st.mode = s.mode;
  st.brightness = s.brightness;
  st.speed = s.speed;
  st.direction = s.direction;
  st.colourful = s.colourful;
  st.red = s.red;
  st.green = s.green;
  st.blue = s.blue;
}

SyncColor Wheel(size_t i, BYTE alpha) { return {ColorWheel[i].red, ColorWheel[i].green, ColorWheel[i].blue, alpha}; }

TEST(LightSyncSteps, EachModeAsATableOfSteps) {
  struct Case {
    const char* what;
    Settings settings;
    std::vector<SyncColor> expected;  // the colours of the first steps, one step every 100 ms
  };
  const BYTE full = 255;
  const std::vector<Case> cases = {
      {"static: the fixed colour at the brightness level", {SyncStatic, 2, 0, 0, 0, 10, 20, 30},
       {{10, 20, 30, 135}, {10, 20, 30, 135}}},
      {"brightness above the table reads as its last level", {SyncStatic, 9, 0, 0, 0, 1, 2, 3},
       {{1, 2, 3, full}}},
      {"breathing upwards: the phase from 1, alpha from the curve",
       {SyncBreathing, 4, 0, 1, 0, 5, 6, 7},
       {{5, 6, 7, ScaleByte(255, BreathCurve[1])}, {5, 6, 7, ScaleByte(255, BreathCurve[2])}}},
      {"breathing downwards: the phase wraps to 127", {SyncBreathing, 4, 0, 0, 0, 5, 6, 7},
       {{5, 6, 7, ScaleByte(255, BreathCurve[127])}, {5, 6, 7, ScaleByte(255, BreathCurve[126])}}},
      {"breathing colourful: the colour moves 16 at phase 1", {SyncBreathing, 4, 0, 1, 1, 0, 0, 0},
       {Wheel(16, ScaleByte(255, BreathCurve[1])), Wheel(16, ScaleByte(255, BreathCurve[2]))}},
      {"spectrum: one wheel entry per step", {SyncSpectrum, 4, 0, 0, 0, 0, 0, 0}, {Wheel(1, full), Wheel(2, full)}},
      {"off: black, alpha 0", {SyncOff, 4, 0, 0, 0, 9, 9, 9}, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"blink at speed 5: a toggle on every step", {SyncBlink, 4, 5, 0, 0, 10, 20, 30},
       {{10, 20, 30, full}, {0, 0, 0, 0}, {10, 20, 30, full}}},
      {"blink colourful: the colour moves 14 per toggle", {SyncBlink, 3, 7, 0, 1, 0, 0, 0},
       {Wheel(14, 195), {0, 0, 0, 0}, Wheel(42, 195)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLightSync sync;
    Use(sync, c.settings);
    DWORD now = 10000;
    for (const SyncColor& want : c.expected) {
      now += 100;
      SyncColor got;
      switch (c.settings.mode) {
        case SyncBreathing: got = sync.StepBreathing(); break;
        case SyncStatic: got = sync.StepStatic(); break;
        case SyncBlink: got = sync.StepBlink(now); break;
        case SyncSpectrum: got = sync.StepSpectrum(); break;
        default: got = sync.StepOff(); break;
      }
      EXPECT_EQ(got, want);
    }
  }
}

TEST(LightSyncSteps, ColourfulBreathingMovesTheColourAtPhaseZeroAndOneEitherWay) {
  for (BYTE direction : {0, 1}) {
    SCOPED_TRACE(direction);
    CLightSync sync;
    Use(sync, {SyncBreathing, 4, 0, direction, 1, 0, 0, 0});
    std::vector<int> moves;  // the phases after which the colour index changed
    BYTE index = sync.Effect().breathColor;
    for (int step = 0; step < 128; ++step) {
      sync.StepBreathing();
      if (sync.Effect().breathColor != index) moves.push_back(sync.Effect().breathPhase);
      index = sync.Effect().breathColor;
    }
    std::vector<int> sorted = moves;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1}));
    EXPECT_EQ(index, 32) << "32 entries per breath";
  }
}

TEST(LightSyncSteps, BlinkAtSpeedZeroTogglesOnlyAfter1600Ms) {
  CLightSync sync;
  Use(sync, {SyncBlink, 4, 0, 0, 0, 1, 2, 3});
  EXPECT_EQ(sync.StepBlink(1600).alpha, 255);  // 1600 ms since the start: on
  EXPECT_EQ(sync.StepBlink(3199).alpha, 255);  // not yet
  EXPECT_EQ(sync.StepBlink(3200).alpha, 0);
  EXPECT_EQ(sync.Effect().lastBlinkToggle, 3200u);
}

TEST(LightSyncPacing, StepsFollowThePeriodTableOfCountedTicks) {
  struct Case {
    const char* what;
    BYTE mode, speed;
    int passes;         // one pass every 2 ms
    size_t steps;       // colours sent
  };
  const std::vector<Case> cases = {
      {"speed 0: a step every 8 counted ticks", SyncStatic, 0, 40, 5},
      {"speed 4: a step every counted tick", SyncStatic, 4, 40, 40},
      {"speed 9 (period 0): a step on every pass", SyncOff, 9, 40, 40},
      {"speed beyond the table: a step on every pass", SyncStatic, 200, 10, 10},
      {"a mode above 4 runs nothing", 7, 0, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLightSync sync;
    Use(sync, {c.mode, 4, c.speed, 0, 0, 1, 1, 1});
    FakePages pages;
    DWORD now = 5000;
    sync.Start(now);
    for (int i = 0; i < c.passes; ++i) {
      now += 2;
      EXPECT_TRUE(sync.Pass(pages, now));
    }
    EXPECT_EQ(pages.sent.size(), c.steps);
  }
}

TEST(LightSyncPacing, IdleAndSameMillisecondPassesCountNothing) {
  CLightSync sync;
  Use(sync, {7, 4, 0, 0, 0, 0, 0, 0});
  FakePages pages;
  sync.Start(100);
  EXPECT_TRUE(sync.Pass(pages, 101));  // 1 ms: not counted
  EXPECT_EQ(sync.Counter(), 0u);
  EXPECT_TRUE(sync.Pass(pages, 103));
  EXPECT_TRUE(sync.Pass(pages, 110));
  EXPECT_EQ(sync.Counter(), 2u) << "a mode above 4 keeps counting";
  pages.takesPart = false;
  EXPECT_FALSE(sync.Pass(pages, 200));
  EXPECT_EQ(sync.Counter(), 2u);
  EXPECT_TRUE(pages.sent.empty());
}

TEST(LightSyncPacing, PackedColourIsTheFormSetLedColorTakes) {
  EXPECT_EQ((SyncColor{0x11, 0x22, 0x33, 0x44}.Packed()), 0x44332211u);
}

}  // namespace
