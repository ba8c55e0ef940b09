// The mouse's 96-byte settings block both ways: each profile value into its bytes (the rest kept as the
// device gave them), and each device byte back into the page's values, with the value tables' edges.
#include <gtest/gtest.h>
#include <plat/debug.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MouseSettingsBlock.h"

namespace {

// The device values of the light modes as the shipped light-name file lists them.
const std::vector<int> kDeviceValues = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const std::vector<int> kShuffledValues = {5, 9, 1, 7};

// A block as a device could have left it: every byte differs from its neighbours.
MouseSettingsBlock DeviceBlock() {
  MouseSettingsBlock b;
  for (size_t i = 0; i < MouseSettingsBlock::kSize; ++i) b.bytes[i] = static_cast<BYTE>(0xA0 + i);
  return b;
}

struct UploadInput {
  LightParams light{};
  MouseSystemStages system{};
  std::vector<DpiStageRecord> stages;
  std::vector<int> deviceValues = kDeviceValues;
};

struct UploadCase {
  const char* name;
  std::function<void(UploadInput&)> change;
  std::map<size_t, BYTE> expected;  // bytes that differ from the device block; every other byte is kept
  bool logged = false;              // a value outside its table was reported
};

MouseSettingsBlock Upload(const UploadInput& in, bool withLight, bool withSystem) {
  MouseSettingsBlock b = DeviceBlock();
  if (withLight) b.PutLight(in.light, in.deviceValues);
  if (withSystem) b.PutSystemStages(in.system);
  b.PutDpiStages(in.stages);
  return b;
}

TEST(MouseSettingsBlockTest, EachProfileValueGoesIntoItsBytesAndTheRestIsKept) {
  // Base light: mode 3, brightness 2, speed 1, direction 1, colourful, colour 10/20/30.
  auto baseLight = [](UploadInput& in) {
    in.light.LightMode = 3;
    in.light.Brightness = 2;
    in.light.Speed = 1;
    in.light.Direction = 1;
    in.light.MultiColor = 1;
    in.light.Red = 10;
    in.light.Green = 20;
    in.light.Blue = 30;
  };
  const std::map<size_t, BYTE> lightBytes = {{1, 3}, {2, 2}, {3, 3}, {4, 1}, {5, 1}, {6, 10}, {7, 20}, {8, 30}, {9, 0}};
  auto with = [](std::map<size_t, BYTE> base, std::map<size_t, BYTE> changes) {
    for (auto& [k, v] : changes) base[k] = v;
    return base;
  };
  const std::vector<UploadCase> cases = {
      {"light bytes 1-9", baseLight, lightBytes},
      {"speed 0 uploads 4, speed 4 uploads 0",
       [&](UploadInput& in) { baseLight(in); in.light.Speed = 4; }, with(lightBytes, {{3, 0}})},
      {"mode 12 and above uploads the device value of mode 0",
       [&](UploadInput& in) { baseLight(in); in.light.LightMode = 12; in.deviceValues = kShuffledValues; },
       with(lightBytes, {{1, 5}})},
      {"the device-value list gives byte 1",
       [&](UploadInput& in) { baseLight(in); in.light.LightMode = 3; in.deviceValues = kShuffledValues; },
       with(lightBytes, {{1, 7}})},
      {"a mode beyond a short list falls back to the first value",
       [&](UploadInput& in) { baseLight(in); in.light.LightMode = 6; in.deviceValues = kShuffledValues; },
       with(lightBytes, {{1, 5}}), true},
      {"an empty list sends 0",
       [&](UploadInput& in) { baseLight(in); in.deviceValues.clear(); }, with(lightBytes, {{1, 0}}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::DebugCapture capture;
    UploadInput in;
    c.change(in);
    MouseSettingsBlock b = Upload(in, true, false);
    MouseSettingsBlock kept = DeviceBlock();
    for (size_t i = 0; i < MouseSettingsBlock::kSize; ++i) {
      auto e = c.expected.find(i);
      EXPECT_EQ(b.bytes[i], e != c.expected.end() ? e->second : kept.bytes[i]) << "byte " << i;
    }
    EXPECT_EQ(capture.Contains("outside its table"), c.logged);
  }
}

TEST(MouseSettingsBlockTest, SystemSettingsGoIntoTheirBytesByTheTables) {
  auto base = [](UploadInput& in) {
    MouseSystemStages& s = in.system;
    s.StageActive = 2;
    s.ReportSelectItem24K = 4;
    s.ReportSelectItemUSB = 5;
    s.SilentAltitudeItem = 1;
    s.MotionSync = 1;
    s.LinearCalibration = 1;
    s.DeepSleepOff = 1;
    s.sleeptime = 0x1234;  // the low byte goes
    s.sleeptimeH = 7;
    s.KeyDelay = 2;
    s.DormancyTime = 4;
    s.AntiShake = 3;       // no byte of its own
    s.MouseSpeed = 10;
  };
  const std::map<size_t, BYTE> bytes = {{11, 2}, {94, 4}, {95, 5}, {13, 1}, {74, 1}, {10, 1}, {93, 1},
                                        {68, 0x34}, {69, 7}, {72, 5}, {70, 0x58}, {71, 0x02}};
  auto with = [&](std::map<size_t, BYTE> changes, std::vector<size_t> keptOnes = {}) {
    std::map<size_t, BYTE> e = bytes;
    for (auto& [k, v] : changes) e[k] = v;
    for (size_t k : keptOnes) e.erase(k);
    return e;
  };
  const std::vector<UploadCase> cases = {
      {"every byte", base, bytes},
      {"dormancy 0 uploads 0x00 0x00", [&](UploadInput& in) { base(in); in.system.DormancyTime = 0; },
       with({{70, 0}, {71, 0}})},
      {"dormancy 6 uploads 1200", [&](UploadInput& in) { base(in); in.system.DormancyTime = 6; },
       with({{70, 0xB0}, {71, 0x04}})},
      {"dormancy 7 keeps bytes 70-71", [&](UploadInput& in) { base(in); in.system.DormancyTime = 7; },
       with({}, {70, 71})},
      {"key delay 0 uploads 1, 4 uploads 9", [&](UploadInput& in) { base(in); in.system.KeyDelay = 4; },
       with({{72, 9}})},
      {"key delay 5 keeps byte 72", [&](UploadInput& in) { base(in); in.system.KeyDelay = 5; }, with({}, {72})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UploadInput in;
    c.change(in);
    MouseSettingsBlock b = Upload(in, false, true);
    MouseSettingsBlock kept = DeviceBlock();
    for (size_t i = 0; i < MouseSettingsBlock::kSize; ++i) {
      auto e = c.expected.find(i);
      EXPECT_EQ(b.bytes[i], e != c.expected.end() ? e->second : kept.bytes[i]) << "byte " << i;
    }
  }
}

TEST(MouseSettingsBlockTest, DpiStagesFillTheirNineBytesAndMissingStagesAreKept) {
  std::vector<DpiStageRecord> stages = {
      {1, 0, 400, 400, 255, 0, 0}, {0, 1, 1250, 26000, 1, 2, 3}, {1, 0, 50, 50, 9, 8, 7}};
  MouseSettingsBlock b = DeviceBlock();
  b.PutDpiStages(stages);
  const std::vector<BYTE> expected = {1, 0, 0x90, 0x01, 0x90, 0x01, 255, 0, 0,
                                      0, 1, 0xE2, 0x04, 0x90, 0x65, 1, 2, 3,
                                      1, 0, 50, 0, 50, 0, 9, 8, 7};
  EXPECT_EQ(std::vector<BYTE>(b.bytes + 14, b.bytes + 41), expected);
  MouseSettingsBlock kept = DeviceBlock();
  EXPECT_EQ(std::vector<BYTE>(b.bytes + 41, b.bytes + 68), std::vector<BYTE>(kept.bytes + 41, kept.bytes + 68));

  // Stages beyond the sixth have no bytes.
  std::vector<DpiStageRecord> eight(8, DpiStageRecord{1, 1, 800, 800, 4, 5, 6});
  MouseSettingsBlock c = DeviceBlock();
  c.PutDpiStages(eight);
  EXPECT_EQ(c.bytes[67], 6);
  EXPECT_EQ(c.bytes[68], kept.bytes[68]);
}

struct ReadCase {
  const char* name;
  std::map<size_t, BYTE> bytes;
  std::vector<int> deviceValues;
  BYTE mode, brightness, speed;
  std::function<void(const MouseSystemStages&)> check;
  bool logged = false;
};

TEST(MouseSettingsBlockTest, DeviceBytesReadBackIntoThePageValues) {
  auto none = [](const MouseSystemStages&) {};
  const std::vector<ReadCase> cases = {
      {"byte 1 equal to the value of entry 3 gives mode 3", {{1, 7}, {2, 1}, {3, 1}}, kShuffledValues, 3, 1, 3, none},
      {"the first match wins", {{1, 5}, {2, 0}, {3, 4}}, {2, 5, 5}, 1, 0, 0, none},
      {"byte 1 in no entry falls back to mode 0", {{1, 0x42}, {2, 4}, {3, 0}}, kShuffledValues, 0, 4, 4, none, true},
      {"system bytes",
       {{1, 5}, {11, 3}, {13, 1}, {10, 1}, {74, 1}, {93, 1}, {68, 20}, {69, 2}, {95, 4}, {94, 5}, {72, 7}, {70, 0x58}},
       kShuffledValues, 0, 0, 4,
       [](const MouseSystemStages& s) {
         EXPECT_EQ(s.StageActive, 3);
         EXPECT_EQ(s.SilentAltitudeItem, 1);
         EXPECT_EQ(s.LinearCalibration, 1);
         EXPECT_EQ(s.MotionSync, 1);
         EXPECT_EQ(s.DeepSleepOff, 1);
         EXPECT_EQ(s.sleeptime, 20);
         EXPECT_EQ(s.sleeptimeH, 2);
         EXPECT_EQ(s.ReportSelectItemUSB, 4);
         EXPECT_EQ(s.ReportSelectItem24K, 5);
         EXPECT_EQ(s.KeyDelay, 3);
         EXPECT_EQ(s.DormancyTime, 4);
         EXPECT_EQ(s.AntiShake, 9);  // no byte: unchanged
       }},
      {"a key-delay byte of 6 reads as 0; dormancy 0xB0 as 6 whatever byte 71 says",
       {{1, 5}, {72, 6}, {70, 0xB0}, {71, 0x77}}, kShuffledValues, 0, 0, 4,
       [](const MouseSystemStages& s) {
         EXPECT_EQ(s.KeyDelay, 0);
         EXPECT_EQ(s.DormancyTime, 6);
       }},
      {"a dormancy byte outside the table leaves DormancyTime", {{1, 5}, {70, 0x13}}, kShuffledValues, 0, 0, 4,
       [](const MouseSystemStages& s) { EXPECT_EQ(s.DormancyTime, 5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::DebugCapture capture;
    MouseSettingsBlock b;
    for (auto& [k, v] : c.bytes) b.bytes[k] = v;
    EXPECT_EQ(b.LightModeIndex(c.deviceValues), c.mode);
    EXPECT_EQ(b.BrightnessLevel(), c.brightness);
    EXPECT_EQ(b.SpeedLevel(), c.speed);
    MouseSystemStages s{};
    s.AntiShake = 9;
    s.DormancyTime = 5;
    b.GetSystemStages(s);
    c.check(s);
    EXPECT_EQ(!capture.Lines().empty(), c.logged);
  }
}

TEST(MouseSettingsBlockTest, EveryTableValueRoundTrips) {
  for (WORD i = 0; i < 7; ++i) {
    MouseSettingsBlock b;
    MouseSystemStages s{};
    s.DormancyTime = i;
    s.KeyDelay = i % 5;
    b.PutSystemStages(s);
    MouseSystemStages back{};
    b.GetSystemStages(back);
    EXPECT_EQ(back.DormancyTime, i);
    EXPECT_EQ(back.KeyDelay, i % 5);
  }
  for (BYTE mode = 0; mode < 12; ++mode) {
    for (BYTE level = 0; level <= 4; ++level) {
      MouseSettingsBlock b;
      LightParams p{};
      p.LightMode = mode;
      p.Brightness = level;
      p.Speed = level;
      b.PutLight(p, kDeviceValues);
      EXPECT_EQ(b.LightModeIndex(kDeviceValues), mode);
      EXPECT_EQ(b.BrightnessLevel(), level);
      EXPECT_EQ(b.SpeedLevel(), level);
    }
  }
}

}  // namespace
