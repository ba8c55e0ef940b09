#include "FactoryKeyTables.h"

#include <gtest/gtest.h>

#include <tuple>

#include "KeyTables.h"

namespace {

using Row = std::tuple<int, int, int>;

Row Of(const FactoryKeyRow& r) { return {r.Type, r.Param1, r.Param2}; }

TEST(FactoryKeyTables, MouseRowsInLogicalKeyOrder) {
  const Row expected[MouseDefaultKeyCount] = {
      {0x10, 0x10, 0}, {0x10, 0x01, 0}, {0x10, 0x04, 0}, {0x10, 0x02, 0}, {0x10, 0x08, 0}, {0x13, 0x01, 0},
      {0x13, 0x02, 0}, {0x13, 0x03, 0}, {0x15, 0x03, 0}, {0xA0, 0x1B, 0}, {0x16, 0x90, 1}, {0x14, 0x78, 2},
  };
  for (int k = 0; k < MouseDefaultKeyCount; ++k) EXPECT_EQ(Of(MouseDefaultKeyTable[k]), expected[k]) << "key " << k;
}

// The rows that are not a plain key, the empty positions, and every plain key found in the keyboard key
// table: a wrong usage would name no key, or another key's title.
TEST(FactoryKeyTables, KeyboardPositions) {
  const std::pair<int, Row> special[] = {
      {0, {0x20, 0, 0x29}},      {15, {0x20, 0, 0x48}},     {16, {0xA0, 0x1B, 0}},    {17, {0xA0, 0x24, 0}},
      {84, {0x20, 0x02, 0}},     {95, {0x20, 0x20, 0}},     {105, {0x20, 0x01, 0}},   {106, {0x20, 0x08, 0}},
      {107, {0x20, 0x04, 0}},    {109, {0x20, 0x40, 0}},    {110, {0xA0, 0x01, 0}},   {111, {0x20, 0, 0x65}},
      {112, {0x20, 0x10, 0}},    {120, {0xD0, 0xA2, 1}},    {124, {0xD0, 0xA2, 5}},   {125, {0x20, 0x80, 0}},
  };
  for (const auto& [position, row] : special) EXPECT_EQ(Of(KeyboardPositionTable[position]), row) << position;
  for (int position : {18, 19, 20, 104, 126, 127, 128, 169})
    EXPECT_EQ(Of(KeyboardPositionTable[position]), Row(0x20, 0, 0)) << position;

  int named = 0;
  for (int position = 0; position < KeyboardPositionCount; ++position) {
    const FactoryKeyRow& r = KeyboardPositionTable[position];
    if (Of(r) == Row(0x20, 0, 0) || position == 17) continue;  // no key, and the one key without a title
    const int row = KeyboardKeyTable.FindFunction(static_cast<BYTE>(r.Type), static_cast<BYTE>(r.Param1),
                                                  static_cast<BYTE>(r.Param2));
    EXPECT_GE(row, 0) << "position " << position;
    ++named;
  }
  EXPECT_EQ(named, 121);  // positions 0-125 less the four empty ones and position 17
}

}  // namespace
