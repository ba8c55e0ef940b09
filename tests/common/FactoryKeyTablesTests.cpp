#include "FactoryKeyTables.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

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

// Every position as the table is written down: a plain two-digit value is the key of that HID usage
// (0x20, 0, usage), "00" a position without a key, other rows type/parameter 1/parameter 2.
TEST(FactoryKeyTables, KeyboardPositionsAsListed) {
  const char* const rows[] = {
      "29 3A 3B 3C 3D 3E 3F 40 41 42 43 44 45 46 47 48",
      "A0/1B/00 A0/24/00 00 00 00 35 1E 1F 20 21 22 23 24 25 26 27",
      "2D 2E 2A 49 4A 4B 53 54 55 56 2B 14 1A 08 15 17",
      "1C 18 0C 12 13 2F 30 31 4C 4D 4E 5F 60 61 32 39",
      "04 16 07 09 0A 0B 0D 0E 0F 33 34 28 5C 5D 5E 8A",
      "8B 90 91 88 20/02/00 1D 1B 06 19 05 11 10 36 37 38 20/20/00",
      "52 59 5A 5B 87 89 64 85 00 20/01/00 20/08/00 20/04/00 2C 20/40/00 A0/01/00 65",
      "20/10/00 50 51 4F 62 63 58 57 D0/A2/01 D0/A2/02 D0/A2/03 D0/A2/04 D0/A2/05 20/80/00 00 00",
  };
  std::vector<Row> listed;
  for (const char* line : rows) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      if (word.size() == 2) {
        listed.emplace_back(0x20, 0, std::stoi(word, nullptr, 16));
      } else {
        listed.emplace_back(std::stoi(word.substr(0, 2), nullptr, 16), std::stoi(word.substr(3, 2), nullptr, 16),
                            std::stoi(word.substr(6, 2), nullptr, 16));
      }
    }
  }
  ASSERT_EQ(listed.size(), 128u);
  listed.resize(KeyboardPositionCount, Row(0x20, 0, 0));  // 128-169: no key
  for (int position = 0; position < KeyboardPositionCount; ++position)
    EXPECT_EQ(Of(KeyboardPositionTable[position]), listed[static_cast<size_t>(position)]) << "position " << position;

  // Every key but the one without a name (position 17) is a row of the keyboard key table.
  for (int position = 0; position < KeyboardPositionCount; ++position) {
    const FactoryKeyRow& r = KeyboardPositionTable[position];
    if (Of(r) == Row(0x20, 0, 0) || position == 17) continue;
    EXPECT_GE(KeyboardKeyTable.FindFunction(static_cast<BYTE>(r.Type), static_cast<BYTE>(r.Param1),
                                            static_cast<BYTE>(r.Param2)),
              0)
        << "position " << position;
  }
}

}  // namespace
