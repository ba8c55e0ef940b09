// The 21-byte light block of the mouse pad and the headset between the page's form and the device's.
#include <gtest/gtest.h>

#include "LightStateBlock.h"

namespace {

std::array<BYTE, 34> Read(BYTE mode, BYTE speed) {
  std::array<BYTE, 34> read{};
  for (size_t i = 0; i < read.size(); ++i) read[i] = static_cast<BYTE>(0x80 + i);
  read[1] = mode;
  read[3] = speed;
  return read;
}

TEST(LightStateBlock, AReadTakesTheFirstIndexOfItsModeValueAndTurnsTheSpeed) {
  const std::vector<int> values{0, 3, 5, 3, 9};
  struct Case {
    BYTE deviceMode, deviceSpeed;
    BYTE pageMode, pageSpeed;
  } cases[] = {
      {3, 1, 1, 3},   // a value that occurs twice: its first index
      {9, 0, 4, 4},
      {0, 4, 0, 0},
      {7, 2, 7, 2},   // a value that is not in the list stays as it is
      {5, 200, 2, 0},  // a speed beyond the table counts as the slowest
  };
  for (const Case& c : cases) {
    const LightStateBlock block = LightStateBlock::FromDevice(Read(c.deviceMode, c.deviceSpeed), 6, values);
    EXPECT_EQ(block.Mode(), c.pageMode) << int(c.deviceMode);
    EXPECT_EQ(block.Speed(), c.pageSpeed) << int(c.deviceSpeed);
    EXPECT_EQ(block.bytes[0], 6);
    EXPECT_EQ(block.bytes[4], 0x84);
    EXPECT_EQ(block.bytes[20], 0x80 + 20);
  }
}

TEST(LightStateBlock, AnUploadTurnsTheIndexIntoItsValueAndKeepsTheDevicesBytes) {
  const std::vector<int> values{10, 11, 12};
  LightStateBlock block = LightStateBlock::FromDevice(Read(11, 3), 2, values);
  LightParams params{};
  params.LightMode = 2;
  params.Brightness = 3;
  params.Speed = 1;
  params.MultiColor = 1;
  params.Red = 1, params.Green = 2, params.Blue = 3;
  params.Direction = 1;  // the block has no place for it
  block.PutLight(params);
  std::array<BYTE, 21> expected{};
  const auto read = Read(11, 3);
  std::copy_n(read.begin(), 21, expected.begin());
  expected[0] = 2;
  expected[1] = 12, expected[2] = 3, expected[3] = 3, expected[5] = 1, expected[6] = 1, expected[7] = 2, expected[8] = 3;
  EXPECT_EQ(block.ToDevice(values), expected);
  // An index the list has no value for goes as it is.
  block.bytes[1] = 5;
  EXPECT_EQ(block.ToDevice(values)[1], 5);
  EXPECT_EQ(block.ToDevice({})[1], 5);

  // Taking the kept bytes of another read leaves the page's own.
  std::array<BYTE, 34> other{};
  other.fill(0xEE);
  block.TakeKeptBytes(other);
  EXPECT_EQ(block.bytes[4], 0xEE);
  EXPECT_EQ(block.bytes[9], 0xEE);
  EXPECT_EQ(block.bytes[20], 0xEE);
  EXPECT_EQ(block.bytes[0], 2);
  EXPECT_EQ(block.bytes[8], 3);
}

}  // namespace
