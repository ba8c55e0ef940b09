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

// No slot is the slot of two keys: a change of one would be written over the other.
void ExpectOneKeyPerSlot(const SlotMap& slots, int noSlot) {
  std::set<int> seen;
  for (auto [key, slot] : slots) {
    if (slot == noSlot) continue;
    EXPECT_TRUE(seen.insert(slot).second) << "slot " << slot << " again for key " << key;
  }
}

// Whatever the device's slots hold (its factory functions, in their order or not, functions the profile
// does not know of, a swap), each key is tied to its own slot, and a key changed afterwards is written
// into that slot and no other.
TEST(KeySlotTableTest, EveryMouseKeyKeepsItsOwnSlotWhateverTheDeviceHolds) {
  Bytes swapped = FactoryTable(11);
  Put(swapped, 3, {0x10, 0x08, 0});  // keys 3 and 4 (right, back) swapped on the device, the profile unaware
  Put(swapped, 4, {0x10, 0x02, 0});
  Bytes foreign = FactoryTable(11);
  Put(foreign, 4, {0x20, 0, 0x04});  // slot 4 holds a keyboard key instead of the back button
  Bytes dpiDownTwice = FactoryTable(11);
  Put(dpiDownTwice, 3, {0x13, 0x02, 0});  // key 6's factory function in key 3's slot as well
  Bytes disabledTwice = FactoryTable(11);
  Put(disabledTwice, 7, {0xA0, 0, 0});
  Put(disabledTwice, 8, {0xA0, 0, 0});
  struct Case {
    const char* name;
    Bytes table;
  };
  const Case tables[] = {
      {"factory order", FactoryTable(11)},
      {"keys 3 and 4 swapped", swapped},
      {"a function the profile does not know", foreign},
      {"another key's factory function twice", dpiDownTwice},
      {"two keys disabled", disabledTwice},
      {"rows in reverse order", FactoryTable(11, true)},
      {"an empty table", Bytes(kTableBytes, 0)},
  };
  for (const Case& c : tables) {
    SCOPED_TRACE(c.name);
    SlotMap slots;
    BuildSlotMap(11, slots);
    EXPECT_EQ(slots.size(), 11u);
    ExpectOneKeyPerSlot(slots, kMouseNoSlot);
    for (int j = 0; j < 11; ++j) EXPECT_EQ(slots[j], j) << "key " << j;
    // Key 3 remapped to K: slot 3 takes it, and every other key's slot its own function (key 4's back).
    auto keys = FactoryKeys();
    Assign(keys, 3, 0x20, 0, 0x0E);
    const Bytes factory = FactoryTable(11);
    Bytes expected(factory.begin(), factory.begin() + 33);
    Put(expected, 3, {0x20, 0, 0x0E});
    EXPECT_EQ(BuildTable(c.table.data(), 11, slots, keys, 0), expected);
  }
  // The key count decides which keys have a slot: the twelfth key of a device of 11 keys has none.
  struct CountCase {
    int keys;
    std::vector<std::pair<int, int>> expected;  // key -> slot
    size_t size;
  };
  const CountCase counts[] = {
      {11, {{0, 0}, {10, 10}}, 11},
      {12, {{0, 0}, {11, 11}}, 12},
      {0, {}, 0},
      {200, {{0, 0}, {11, 11}, {12, kMouseNoSlot}, {169, kMouseNoSlot}}, 170},  // cut to the table
  };
  for (const CountCase& c : counts) {
    SCOPED_TRACE(c.keys);
    SlotMap slots;
    BuildSlotMap(c.keys, slots);
    EXPECT_EQ(slots.size(), c.size);
    for (auto [key, slot] : c.expected) EXPECT_EQ(slots[key], slot) << "key " << key;
  }
  // Entries of an earlier build that a new one does not reach stay.
  SlotMap slots;
  BuildSlotMap(12, slots);
  BuildSlotMap(11, slots);
  EXPECT_EQ(slots[11], 11);
}

TEST(KeySlotTableTest, MacrosAreNumberedInTheOrderTheKeysFirstUseThem) {
  Bytes device = FactoryTable(11);
  SlotMap slots;
  BuildSlotMap(11, slots);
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
}

TEST(KeySlotTableTest, KeysWithoutASlotAndSlotsWithoutAKeyAreLeftAlone) {
  Bytes device = FactoryTable(11);
  Put(device, 4, {0x20, 0, 0x1E});
  SlotMap slots;
  BuildSlotMap(11, slots);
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

TEST(KeySlotTableTest, EveryKeyboardKeyKeepsItsOwnSlotOr255) {
  auto swap = [](Bytes t, int a, int b) {
    std::swap_ranges(t.begin() + 3 * a, t.begin() + 3 * a + 3, t.begin() + 3 * b);
    return t;
  };
  Bytes twice = KeyboardFactoryTable();
  twice[3 * 1] = 0x20, twice[3 * 1 + 1] = 0, twice[3 * 1 + 2] = 0x29;  // slot 1 holds Esc as well
  Bytes foreign = KeyboardFactoryTable();
  foreign[3 * 64 + 2] = 0x05;  // the A key's slot holds B
  struct Case {
    const char* name;
    Bytes table;
  };
  const Case tables[] = {
      {"factory table", KeyboardFactoryTable()},
      {"A and B swapped, the profile unaware", swap(KeyboardFactoryTable(), 64, 89)},
      {"Esc and slot 60's key swapped", swap(KeyboardFactoryTable(), 0, 60)},
      {"Esc in slots 0 and 1", twice},
      {"a foreign function", foreign},
  };
  for (const Case& c : tables) {
    SCOPED_TRACE(c.name);
    SlotMap slots{{200, 7}};  // an entry of nothing the keyboard has goes
    BuildFactorySlotMap(170, KeyboardPositionCount, slots);
    EXPECT_EQ(slots.size(), 170u);
    ExpectOneKeyPerSlot(slots, kKeyboardNoSlot);
    // Positions without a key (18, 104, 126, ...) share (0x20, 0, 0), each in a slot of its own.
    for (int j = 0; j < 170; ++j) EXPECT_EQ(slots[j], j) << "key " << j;
    // The A key remapped to K lands in its own slot; B's slot gets B.
    std::vector<KeyAssignment> keys(170);
    for (int j = 0; j < 170; ++j) {
      const KeyFunction f{static_cast<WORD>(j), static_cast<BYTE>(KeyboardPositionTable[j].Type),
                          static_cast<BYTE>(KeyboardPositionTable[j].Param1),
                          static_cast<BYTE>(KeyboardPositionTable[j].Param2), 0};
      keys[static_cast<size_t>(j)] = KeyAssignment{f, f};
    }
    Assign(keys, 64, 0x20, 0, 0x0E);
    const Bytes factory = KeyboardFactoryTable();
    Bytes expected(factory.begin(), factory.begin() + 3 * 170);
    Put(expected, 64, {0x20, 0, 0x0E});
    EXPECT_EQ(BuildTable(c.table.data(), 170, slots, keys, 0), expected);
  }
  struct CountCase {
    int keys;
    std::vector<std::pair<int, int>> expected;  // key -> slot
  };
  const CountCase counts[] = {
      {100, {{99, 99}, {100, kKeyboardNoSlot}, {18, 18}}},  // slots at or beyond the key count are none
      {0, {{0, kKeyboardNoSlot}, {169, kKeyboardNoSlot}}},
  };
  for (const CountCase& c : counts) {
    SCOPED_TRACE(c.keys);
    SlotMap slots;
    BuildFactorySlotMap(c.keys, KeyboardPositionCount, slots);
    EXPECT_EQ(slots.size(), 170u);
    for (auto [key, slot] : c.expected) EXPECT_EQ(slots[key], slot) << "key " << key;
  }
}

}  // namespace
