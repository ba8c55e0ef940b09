#include "KeySlotTable.h"

#include <algorithm>

#include "DebugLog.h"
#include "HidCommandResult.h"
#include "KeyTables.h"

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

bool HasSlot(const SlotMap& slots, int key, int keyCount) {
  const auto at = slots.find(key);
  return at != slots.end() && at->second >= 0 && at->second < keyCount;
}

// Gives macro keys the index under which the macro upload sends their macro: the order of first use.
class MacroNumbering {
 public:
  explicit MacroNumbering(int macroCount) : count_(macroCount) {}

  // The function as the key table holds it; a key calling a macro the list does not have gets its default.
  KeyFunction Written(const KeyAssignment& key) {
    KeyFunction f = key.Current;
    if (!IsMacroType(f.Type)) return f;
    if (f.P1 >= count_) return key.Default;
    auto at = std::find(used_.begin(), used_.end(), f.P1);
    if (at == used_.end()) at = used_.insert(used_.end(), f.P1);
    f.P1 = static_cast<BYTE>(at - used_.begin());
    return f;
  }
  const std::vector<int>& Used() const { return used_; }

 private:
  int count_;
  std::vector<int> used_;
};

}  // namespace

std::vector<int> TieKeysToSlots(int keyCount, size_t rowCount) {
  const int m = ClampedKeyCount(keyCount);
  std::vector<int> slotOf(rowCount, -1);
  for (size_t j = 0; j < rowCount && static_cast<int>(j) < m; ++j) slotOf[j] = static_cast<int>(j);
  return slotOf;
}

void BuildSlotMap(int keyCount, SlotMap& slots, size_t rowCount) {
  const int m = ClampedKeyCount(keyCount);
  for (int i = 0; i < m; ++i) slots[i] = kMouseNoSlot;
  const std::vector<int> tied = TieKeysToSlots(m, rowCount);
  for (size_t j = 0; j < tied.size(); ++j)
    if (tied[j] >= 0) slots[static_cast<int>(j)] = tied[j];
}

void BuildFactorySlotMap(int keyCount, size_t rowCount, SlotMap& slots) {
  const std::vector<int> tied = TieKeysToSlots(keyCount, rowCount);
  slots.clear();
  for (size_t j = 0; j < tied.size(); ++j) slots[static_cast<int>(j)] = tied[j] >= 0 ? tied[j] : kKeyboardNoSlot;
}

std::vector<int> MacroRefs(const SlotMap& slots, int keyCount, const std::vector<KeyAssignment>& keys,
                           int macroCount) {
  MacroNumbering numbering(macroCount);
  ForEachMappedKey(slots, keys.size(), ClampedKeyCount(keyCount), [&](size_t j, int) { numbering.Written(keys[j]); });
  return numbering.Used();
}

std::vector<BYTE> BuildTable(const BYTE* deviceTable, int keyCount, const SlotMap& slots,
                             const std::vector<KeyAssignment>& keys, int macroCount) {
  const int m = ClampedKeyCount(keyCount);
  std::vector<BYTE> table(deviceTable, deviceTable + 3 * m);
  MacroNumbering numbering(macroCount);
  ForEachMappedKey(slots, keys.size(), m, [&](size_t j, int slot) {
    const KeyFunction f = numbering.Written(keys[j]);
    BYTE* b = table.data() + 3 * slot;
    b[0] = f.Type;
    b[1] = f.P1;
    b[2] = f.P2;
  });
  return table;
}

KeyFunction FunctionOf(const BYTE* slot, const KeyAssignment& key) {
  KeyFunction function{key.Current.Code, slot[0], slot[1], slot[2], 0};
  if (function.IsSameFunction(key.Default)) return key.Default;
  if (function.IsSameFunction(key.Current)) return key.Current;
  for (const KeyFunctionTable* table : {&MouseKeyTable, &MouseButtonTable, &KeyboardKeyTable, &MediaKeyTable, &DpiKeyTable,
                                        &SystemKeyTable, &ReportRateKeyTable, &ShortcutKeyTable, &ComboKeyTable}) {
    const int row = table->FindFunction(function);
    if (row >= 0) {
      function.Code = (*table)[static_cast<size_t>(row)].Code;
      break;
    }
  }
  return function;
}

std::vector<int> UntiedKeys(const SlotMap& slots, int keyCount, size_t keyListSize) {
  std::vector<int> untied;
  const int m = ClampedKeyCount(keyCount);
  for (size_t j = 0; j < keyListSize; ++j)
    if (!HasSlot(slots, static_cast<int>(j), m)) untied.push_back(static_cast<int>(j));
  return untied;
}

std::vector<int> SkippedChangedKeys(const SlotMap& slots, int keyCount, const std::vector<KeyAssignment>& keys) {
  std::vector<int> skipped;
  const int m = ClampedKeyCount(keyCount);
  for (size_t j = 0; j < keys.size(); ++j) {
    if (HasSlot(slots, static_cast<int>(j), m) || keys[j].Current.IsSameFunction(keys[j].Default)) continue;
    skipped.push_back(static_cast<int>(j));
  }
  return skipped;
}

int ResultWithSkippedKeys(const wchar_t* device, int result, const SlotMap& slots, int keyCount,
                          const std::vector<KeyAssignment>& keys) {
  if (result != HID_CMD_OK) return result;
  const std::vector<int> skipped = SkippedChangedKeys(slots, keyCount, keys);
  if (skipped.empty()) return result;
  DebugLog(std::wstring(device) + L" key table written without keys " + KeyNumbers(skipped) +
           L": they have no slot on this device");
  return HID_CMD_NO_REPLY;
}

std::wstring KeyNumbers(const std::vector<int>& keys) {
  std::wstring text;
  for (int key : keys) text += (text.empty() ? L"" : L", ") + std::to_wstring(key);
  return text;
}

void UntiedKeyLog::Check(const wchar_t* device, const std::vector<int>& untied) {
  if (untied == logged_) return;
  logged_ = untied;
  if (untied.empty()) return;
  DebugLog(std::wstring(device) + L" keys without a slot on this device: " + KeyNumbers(untied) +
           L"; their functions cannot be written");
}

}  // namespace key_slots
