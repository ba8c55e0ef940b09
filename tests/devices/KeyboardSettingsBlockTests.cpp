// The keyboard's 34-byte settings block both ways: which bytes an upload writes from the profile and which
// it gives back as read, and what a read takes from the device.
#include <gtest/gtest.h>

#include <vector>

#include "KeyboardSettingsBlock.h"

namespace {

using Bytes = std::vector<BYTE>;
using B = KeyboardSettingsBlock;

// A block as a device might hold it: every byte distinct.
Bytes Raw() {
  Bytes b(B::kSize);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<BYTE>(0x40 + i);
  return b;
}

LightParams Light(BYTE mode, BYTE brightness, BYTE speed) {
  LightParams p{};
  p.LightMode = mode;
  p.Brightness = brightness;
  p.Speed = speed;
  p.Direction = 1;
  p.MultiColor = 1;
  p.Red = 10;
  p.Green = 20;
  p.Blue = 30;
  p.SubMode = 7;
  p.CustomGroup = 3;
  p.Reserved1 = 0x99;  // bytes a block has no place for
  p.OldLedMode = 0x98;
  return p;
}

TEST(KeyboardSettingsBlockTest, AnUploadWritesTheProfilesBytesAndKeepsTheRest) {
  const std::vector<int> values = {0, 2, 4, 29, 30, 9};
  struct Case {
    const char* name;
    LightParams light;
    std::vector<std::pair<size_t, BYTE>> expected;  // bytes that differ from the copy
  };
  const KeyboardSystemStages stages{31, 2, 1, 0x0103, 1, 0x0100};  // high bytes are not sent
  const std::vector<std::pair<size_t, BYTE>> fromStages = {{19, 1}, {20, 1}, {21, 0}, {22, 3}};
  auto with = [&](std::vector<std::pair<size_t, BYTE>> light) {
    light.insert(light.end(), fromStages.begin(), fromStages.end());
    return light;
  };
  const std::vector<Case> cases = {
      {"mode 2 sends its device value 4, speed 0 goes as 4", Light(2, 3, 0),
       with({{1, 4}, {2, 3}, {3, 4}, {4, 1}, {5, 1}, {6, 10}, {7, 20}, {8, 30}, {16, 0}, {18, 7}, {25, 3}})},
      {"speed 3 goes as 1", Light(0, 0, 3),
       with({{1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 10}, {7, 20}, {8, 30}, {16, 0}, {18, 7}, {25, 3}})},
      {"device value 29 goes as 0xFE", Light(3, 4, 4),
       with({{1, 0xFE}, {2, 4}, {3, 0}, {4, 1}, {5, 1}, {6, 10}, {7, 20}, {8, 30}, {16, 0}, {18, 7}, {25, 3}})},
      {"device value 30 goes as 0xFE", Light(4, 4, 4),
       with({{1, 0xFE}, {2, 4}, {3, 0}, {4, 1}, {5, 1}, {6, 10}, {7, 20}, {8, 30}, {16, 0}, {18, 7}, {25, 3}})},
      {"a mode beyond the list goes as its own number", Light(6, 1, 1),
       with({{1, 6}, {2, 1}, {3, 3}, {4, 1}, {5, 1}, {6, 10}, {7, 20}, {8, 30}, {16, 0}, {18, 7}, {25, 3}})},
      {"levels above 4 go as level 4", Light(5, 9, 200),
       with({{1, 9}, {2, 4}, {3, 0}, {4, 1}, {5, 1}, {6, 10}, {7, 20}, {8, 30}, {16, 0}, {18, 7}, {25, 3}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    B block;
    const Bytes raw = Raw();
    std::copy(raw.begin(), raw.end(), block.bytes);
    block.PutSystemStages(stages);
    block.PutLight(c.light, values);
    Bytes expected = raw;
    for (auto [at, value] : c.expected) expected[at] = value;
    EXPECT_EQ(Bytes(block.bytes, block.bytes + B::kSize), expected);
  }
}

TEST(KeyboardSettingsBlockTest, AReadTakesTheModesPositionTheLevelsAndTheSwitches) {
  const std::vector<int> values = {0, 2, 4, 6};
  struct Case {
    const char* name;
    BYTE mode, brightness, speed;
    BYTE copyMode, brightnessLevel, speedLevel;
  };
  const std::vector<Case> cases = {
      {"value 4 is at position 2", 4, 2, 1, 2, 2, 3},
      {"value 5 is in no entry and reads as the first mode", 5, 0, 4, 0, 0, 0},
      {"0xFE stays for the page to keep its mode", 0xFE, 4, 0, 0xFE, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes raw = Raw();
    raw[1] = c.mode;
    raw[2] = c.brightness;
    raw[3] = c.speed;
    raw[19] = 1, raw[20] = 0, raw[21] = 1;
    const B copy = B::FromDevice(raw.data(), 2, values);
    EXPECT_EQ(copy.bytes[0], 2);
    EXPECT_EQ(copy.bytes[1], c.copyMode);
    EXPECT_EQ(copy.bytes[16], 0);
    EXPECT_EQ(copy.BrightnessLevel(), c.brightnessLevel);
    EXPECT_EQ(copy.SpeedLevel(), c.speedLevel);
    // Everything else is the device's.
    for (size_t i : {4u, 5u, 9u, 15u, 17u, 22u, 33u}) EXPECT_EQ(copy.bytes[i], raw[i]) << i;

    KeyboardSystemStages stages{31, 3, 9, 2, 9, 9};
    copy.GetSystemStages(stages);
    EXPECT_EQ(stages.Repeat, 31);
    EXPECT_EQ(stages.RepeatDelay, 3);
    EXPECT_EQ(stages.PollingRate, 2);  // written, never read back
    EXPECT_EQ(stages.WFlag, 1);
    EXPECT_EQ(stages.Key6Flag, 0);
    EXPECT_EQ(stages.WinFlag, 1);
  }
}

TEST(KeyboardSettingsBlockTest, ThePositionOfAValueThatTwoEntriesHoldIsTheFirst) {
  Bytes raw = Raw();
  raw[1] = 7;
  EXPECT_EQ(B::FromDevice(raw.data(), 0, {1, 7, 7}).bytes[1], 1);
  // A position is one byte: entries past 255 are not searched, so the value reads as the first mode.
  std::vector<int> long_list(300, 0);
  long_list[299] = 7;
  EXPECT_EQ(B::FromDevice(raw.data(), 0, long_list).bytes[1], 0);
}

}  // namespace
