// The key slot maps of the mouse and the keyboard from the device's table, the macro references in
// first-use order and the key table that the upload writes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "HidCommandResult.h"
#include "KeySlotTable.h"

namespace {

using namespace key_slots;
using Bytes = std::vector<BYTE>;

const FactoryKeyRow* const kRows = MouseDefaultKeyTable;

Bytes FactoryTable(int keys, bool reversed = false) {
  Bytes t(kTableBytes, 0);
  for (int j = 0; j < 12 && j < keys; ++j) {
    int slot = reversed ? keys - 1 - j : j;
    t[3 * slot] = static_cast<BYTE>(kRows[j].Type);
    t[3 * slot + 1] = static_cast<BYTE>(kRows[j].Param1);
    t[3 * slot + 2] = static_cast<BYTE>(kRows[j].Param2);
  }
  return t;
}

std::vector<KeyAssignment> FactoryKeys(size_t count = 11) {
  std::vector<KeyAssignment> keys(count);
  for (size_t j = 0; j < count; ++j) {
    KeyFunction f{static_cast<WORD>(j), static_cast<BYTE>(kRows[j].Type), static_cast<BYTE>(kRows[j].Param1),
                  static_cast<BYTE>(kRows[j].Param2), 0};
    keys[j] = KeyAssignment{f, f};
  }
  return keys;
}

void Assign(std::vector<KeyAssignment>& keys, size_t j, BYTE type, BYTE p1, BYTE p2 = 0) {
  keys[j].Current.Type = type;
  keys[j].Current.P1 = p1;
  keys[j].Current.P2 = p2;
}

void Put(Bytes& table, int slot, Bytes f) { std::copy(f.begin(), f.end(), table.begin() + 3 * slot); }

// The functions last written: the factory rows, with the changes given.
std::vector<KeyFunction> Written(std::vector<std::pair<int, Bytes>> changes, size_t count = 11) {
  std::vector<KeyFunction> written;
  for (const KeyAssignment& key : FactoryKeys(count)) written.push_back(key.Current);
  for (const auto& [key, f] : changes) written[static_cast<size_t>(key)] = KeyFunction{0, f[0], f[1], f[2], 0};
  return written;
}

// No slot is the slot of two keys: a change of one would be written over the other.
void ExpectOneKeyPerSlot(const SlotMap& slots, int noSlot) {
  std::set<int> seen;
  for (auto [key, slot] : slots) {
    if (slot == noSlot) continue;
    EXPECT_TRUE(seen.insert(slot).second) << "slot " << slot << " again for key " << key;
  }
}

TEST(KeySlotTableTest, SlotMapFindsEachFactoryRow) {
  struct Case {
    const char* name;
    Bytes table;
    int keys;
    std::vector<std::pair<int, int>> expected;  // key -> slot
    size_t size;
    std::vector<KeyFunction> written = {};  // what the profile says the device was last given
  };
  Bytes foreign = FactoryTable(11);
  Put(foreign, 4, {0x20, 0, 0x04});  // slot 4 holds a keyboard key instead of the back button
  const Bytes dpiDown = {0x13, 0x02, 0};  // key 6's factory function
  Bytes dpiDownTwice = FactoryTable(11);
  Put(dpiDownTwice, 3, dpiDown);
  Bytes swappedAway = dpiDownTwice;
  Put(swappedAway, 6, {0x30, 0xE9, 0});  // and key 6 holds Volume+
  Bytes disabledTwice = FactoryTable(11);
  Put(disabledTwice, 7, {0xA0, 0, 0});
  Put(disabledTwice, 8, {0xA0, 0, 0});
  Bytes reversedRemapped = FactoryTable(12, true);
  Put(reversedRemapped, 11, {0x20, 0x10, 0x06});  // key 0 (in slot 11) holds Ctrl+C
  const std::vector<Case> cases = {
      {"factory order, 11 keys", FactoryTable(11), 11,
       {{0, 0}, {3, 3}, {10, 10}, {11, kMouseNoSlot}}, 11},
      {"twelve rows in reverse order", FactoryTable(12, true), 12, {{0, 11}, {5, 6}, {11, 0}}, 12},
      {"a remapped key the profile does not know keeps its factory slot", foreign, 11, {{3, 3}, {4, 4}, {5, 5}}, 11},
      {"a key holding another key's factory function does not lose it its slot", dpiDownTwice, 11,
       {{3, 3}, {6, 6}}, 11, Written({{3, dpiDown}})},
      {"nor when the profile does not know of it", dpiDownTwice, 11, {{3, 3}, {6, 6}}, 11},
      {"nor when that key is remapped too", swappedAway, 11, {{3, 3}, {6, 6}}, 11,
       Written({{3, dpiDown}, {6, {0x30, 0xE9, 0}}})},
      {"nor when the profile knows of neither", swappedAway, 11, {{3, 3}, {6, 6}}, 11, Written({})},
      {"two keys disabled keep their own slots", disabledTwice, 11, {{7, 7}, {8, 8}, {9, 9}}, 11,
       Written({{7, {0xA0, 0, 0}}, {8, {0xA0, 0, 0}}})},
      {"a remapped key of a reversed table is found by its last function", reversedRemapped, 12,
       {{0, 11}, {1, 10}, {11, 0}}, 12, Written({{0, {0x20, 0x10, 0x06}}}, 12)},
      {"no keys", FactoryTable(11), 0, {}, 0},
      {"a count above 170 is cut to the table", FactoryTable(12), 200, {{0, 0}, {11, 11}, {169, kMouseNoSlot}}, 170},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SlotMap slots;
    BuildSlotMap(c.table.data(), c.keys, slots, c.written);
    EXPECT_EQ(slots.size(), c.size);
    ExpectOneKeyPerSlot(slots, kMouseNoSlot);
    for (auto [key, slot] : c.expected) {
      if (slot == kMouseNoSlot && slots.count(key) == 0) continue;
      EXPECT_EQ(slots[key], slot) << "key " << key;
    }
  }
  // Entries of an earlier build that a new one does not reach stay.
  SlotMap slots;
  BuildSlotMap(FactoryTable(12).data(), 12, slots);
  BuildSlotMap(FactoryTable(11).data(), 11, slots);
  EXPECT_EQ(slots[11], 11);
}

TEST(KeySlotTableTest, MacrosAreNumberedInTheOrderTheKeysFirstUseThem) {
  Bytes device = FactoryTable(11);
  SlotMap slots;
  BuildSlotMap(device.data(), 11, slots);
  auto keys = FactoryKeys();
  Assign(keys, 2, 0x70, 4, 1);
  Assign(keys, 3, 0x71, 1, 5);
  Assign(keys, 5, 0x70, 4, 0);
  Assign(keys, 6, 0x70, 9, 0);  // index beyond the five macros: its default function goes
  Assign(keys, 1, 0x20, 0x02, 0x04);

  EXPECT_EQ(MacroRefs(slots, 11, keys, 5), (std::vector<int>{4, 1}));

  Bytes table = BuildTable(device.data(), 11, slots, keys, 5);
  ASSERT_EQ(table.size(), 33u);
  Bytes expected = Bytes(device.begin(), device.begin() + 33);
  auto put = [&](int slot, Bytes f) { std::copy(f.begin(), f.end(), expected.begin() + 3 * slot); };
  put(1, {0x20, 0x02, 0x04});
  put(2, {0x70, 0, 1});
  put(3, {0x71, 1, 5});
  put(5, {0x70, 0, 0});
  put(6, {0x13, 0x02, 0});
  EXPECT_EQ(table, expected);
  // What a later connect takes the device to hold for each key of this list.
  const std::vector<KeyFunction> written = WrittenFunctions(keys, 5);
  ASSERT_EQ(written.size(), keys.size());
  for (size_t j = 0; j < written.size(); ++j)
    EXPECT_EQ(Bytes(table.begin() + 3 * j, table.begin() + 3 * j + 3),
              (Bytes{written[j].Type, written[j].P1, written[j].P2})) << "key " << j;
}

TEST(KeySlotTableTest, KeysWithoutASlotAndSlotsWithoutAKeyAreLeftAlone) {
  Bytes device = FactoryTable(11);
  Put(device, 4, {0x20, 0, 0x1E});
  SlotMap slots;
  BuildSlotMap(device.data(), 11, slots);
  slots[4] = kMouseNoSlot;  // a key the connect could not tie to a slot
  auto keys = FactoryKeys();
  EXPECT_TRUE(SkippedChangedKeys(slots, 11, keys).empty());  // it holds its default: nothing is lost
  EXPECT_EQ(ResultWithSkippedKeys(L"mouse", HID_CMD_OK, slots, 11, keys), HID_CMD_OK);
  Assign(keys, 4, 0x70, 0, 0);  // not mapped: neither uploaded nor counted
  EXPECT_TRUE(MacroRefs(slots, 11, keys, 3).empty());
  Bytes table = BuildTable(device.data(), 11, slots, keys, 3);
  EXPECT_EQ(Bytes(table.begin() + 12, table.begin() + 15), (Bytes{0x20, 0, 0x1E}));
  // The upload says that its change did not reach the device; a failure stays the failure it was.
  EXPECT_EQ(SkippedChangedKeys(slots, 11, keys), (std::vector<int>{4}));
  EXPECT_EQ(UntiedKeys(slots, 11, keys.size()), (std::vector<int>{4}));
  EXPECT_EQ(ResultWithSkippedKeys(L"mouse", HID_CMD_OK, slots, 11, keys), HID_CMD_NO_REPLY);
  EXPECT_EQ(ResultWithSkippedKeys(L"mouse", HID_CMD_BAD_BANK, slots, 11, keys), HID_CMD_BAD_BANK);

  // A map entry that points past the table (from an earlier, larger device) is never written.
  slots[2] = 40;
  Assign(keys, 2, 0x70, 1, 0);
  EXPECT_TRUE(MacroRefs(slots, 11, keys, 3).empty());
  EXPECT_EQ(BuildTable(device.data(), 11, slots, keys, 3).size(), 33u);

  // A shorter key list than the map: keys beyond it are not touched.
  auto few = FactoryKeys(3);
  Assign(few, 0, 0x10, 0x02, 0);
  Bytes t = BuildTable(device.data(), 11, slots, few, 0);
  EXPECT_EQ(Bytes(t.begin(), t.begin() + 3), (Bytes{0x10, 0x02, 0}));
  EXPECT_EQ(Bytes(t.begin() + 9, t.end()), Bytes(device.begin() + 9, device.begin() + 33));
}


// The keyboard's table as it leaves the factory: position k's function in slot k.
Bytes KeyboardFactoryTable() {
  Bytes t(kTableBytes, 0);
  for (int k = 0; k < KeyboardPositionCount; ++k) {
    t[3 * k] = static_cast<BYTE>(KeyboardPositionTable[k].Type);
    t[3 * k + 1] = static_cast<BYTE>(KeyboardPositionTable[k].Param1);
    t[3 * k + 2] = static_cast<BYTE>(KeyboardPositionTable[k].Param2);
  }
  return t;
}

TEST(KeySlotTableTest, EveryKeyboardKeyGetsASlotOfItsOwnOr255) {
  Bytes twice = KeyboardFactoryTable();
  twice[3 * 1] = 0x20, twice[3 * 1 + 1] = 0, twice[3 * 1 + 2] = 0x29;  // slot 1 holds Esc as well
  Bytes foreign = KeyboardFactoryTable();
  foreign[3 * 64 + 2] = 0x05;  // the A key's slot holds B
  Bytes swapped = KeyboardFactoryTable();
  std::swap_ranges(swapped.begin(), swapped.begin() + 3, swapped.begin() + 3 * 60);  // Esc and slot 60's key
  struct Case {
    const char* name;
    Bytes table;
    int keys;
    std::vector<std::pair<int, int>> expected;  // key -> slot
  };
  const std::vector<Case> cases = {
      {"factory table", KeyboardFactoryTable(), 170, {{0, 0}, {17, 17}, {110, 110}, {125, 125}}},
      // Positions without a key share (0x20, 0, 0), each in a slot of its own.
      {"rows without a key", KeyboardFactoryTable(), 170, {{18, 18}, {19, 19}, {104, 104}, {126, 126}, {169, 169}}},
      {"Esc in slots 0 and 1", twice, 170, {{0, 0}, {1, 1}}},
      {"a foreign function", foreign, 170, {{64, 64}, {89, 89}}},
      {"two keys in each other's slots", swapped, 170, {{0, 60}, {60, 0}, {1, 1}}},
      {"slots at or beyond the key count are not searched", KeyboardFactoryTable(), 100, {{99, 99}, {100, kKeyboardNoSlot}, {18, 18}}},
      {"no keys", KeyboardFactoryTable(), 0, {{0, kKeyboardNoSlot}, {169, kKeyboardNoSlot}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SlotMap slots{{200, 7}};  // an entry of nothing the keyboard has goes
    BuildFactorySlotMap(c.table.data(), c.keys, KeyboardPositionTable, KeyboardPositionCount, slots);
    EXPECT_EQ(slots.size(), 170u);
    ExpectOneKeyPerSlot(slots, kKeyboardNoSlot);
    for (auto [key, slot] : c.expected) EXPECT_EQ(slots[key], slot) << "key " << key;
  }
}

}  // namespace
