#include "KeySlotTable.h"

#include <algorithm>

namespace key_slots {

namespace {

int ClampedKeyCount(int keyCount) { return std::clamp(keyCount, 0, kMaxKeys); }

// Calls fn(j, slot) for every logical key j below the key list's size that has a slot inside the table.
template <class Fn>
void ForEachMappedKey(const SlotMap& slots, size_t keyListSize, int keyCount, Fn fn) {
  for (const auto& [key, slot] : slots) {
    if (key < 0 || static_cast<size_t>(key) >= keyListSize) {
      if (key >= 0) break;  // the map is ordered: no later key is in the list either
      continue;
    }
    if (slot < 0 || slot >= keyCount) continue;
    fn(static_cast<size_t>(key), slot);
  }
}

// The first slot below m that holds the row; -1 when none does.
int FirstSlotOf(const BYTE* table, int m, const FactoryKeyRow& row) {
  for (int k = 0; k < m; ++k) {
    const BYTE* slot = table + 3 * k;
    if (slot[0] == row.Type && slot[1] == row.Param1 && slot[2] == row.Param2) return k;
  }
  return -1;
}

}  // namespace

void BuildSlotMap(const BYTE* table, int keyCount, SlotMap& slots, const FactoryKeyRow* factoryRows,
                  size_t rowCount) {
  const int m = ClampedKeyCount(keyCount);
  for (int i = 0; i < m; ++i) slots[i] = kMouseNoSlot;
  for (size_t j = 0; j < rowCount; ++j) {
    const int k = FirstSlotOf(table, m, factoryRows[j]);
    if (k >= 0) slots[static_cast<int>(j)] = k;
  }
}

void BuildFactorySlotMap(const BYTE* table, int keyCount, const FactoryKeyRow* factoryRows, size_t rowCount,
                         SlotMap& slots) {
  const int m = ClampedKeyCount(keyCount);
  slots.clear();
  for (size_t j = 0; j < rowCount; ++j) {
    const int k = FirstSlotOf(table, m, factoryRows[j]);
    slots[static_cast<int>(j)] = k >= 0 ? k : kKeyboardNoSlot;
  }
}

std::vector<int> MacroRefs(const SlotMap& slots, int keyCount, const std::vector<KeyAssignment>& keys,
                           int macroCount) {
  std::vector<int> refs;
  ForEachMappedKey(slots, keys.size(), ClampedKeyCount(keyCount), [&](size_t j, int) {
    const KeyFunction& f = keys[j].Current;
    if (!IsMacroType(f.Type) || f.P1 >= macroCount) return;
    if (std::find(refs.begin(), refs.end(), f.P1) == refs.end()) refs.push_back(f.P1);
  });
  return refs;
}

std::vector<BYTE> BuildTable(const BYTE* deviceTable, int keyCount, const SlotMap& slots,
                             const std::vector<KeyAssignment>& keys, int macroCount) {
  const int m = ClampedKeyCount(keyCount);
  std::vector<BYTE> table(deviceTable, deviceTable + 3 * m);
  std::vector<int> used;
  ForEachMappedKey(slots, keys.size(), m, [&](size_t j, int slot) {
    KeyFunction f = keys[j].Current;
    if (IsMacroType(f.Type)) {
      if (f.P1 < macroCount) {
        auto at = std::find(used.begin(), used.end(), f.P1);
        if (at == used.end()) at = used.insert(used.end(), f.P1);
        f.P1 = static_cast<BYTE>(at - used.begin());
      } else {
        f = keys[j].Default;
      }
    }
    BYTE* b = table.data() + 3 * slot;
    b[0] = f.Type;
    b[1] = f.P1;
    b[2] = f.P2;
  });
  return table;
}

}  // namespace key_slots
