// A device's key table and how it ties to a profile's key list (the mouse and the keyboard alike).
//
// The device holds 3 bytes (type, parameter 1, parameter 2) per hardware slot. A page ties each logical
// key (key button) to its slot at connect, by the key count the device reports. The key-table upload then
// writes each mapped key's function into its slot and leaves every other slot as the device had it.
// Macro references are renumbered in the order the keys first use them, which is the order in which the
// macro upload sends the macros.
#pragma once
#include <windows.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "FactoryKeyTables.h"
#include "KeyFunction.h"

namespace key_slots {

constexpr int kMouseNoSlot = 0xAA;   // the mouse's mark of a logical key without a hardware slot
constexpr int kKeyboardNoSlot = 255;  // the keyboard's
constexpr int kMaxKeys = 170;        // the table holds at most 512 bytes: 170 keys of 3 bytes
constexpr size_t kTableBytes = 512;  // a page's copy of the device table

using SlotMap = std::map<int, int>;  // logical key -> hardware slot

// Which slot each logical key 0..rowCount-1 takes in a table of keyCount slots (-1: none). The models'
// factory layouts put logical key j in slot j, so a key whose slot exists on the device keeps it whatever
// the slot holds: a function the profile does not know of there (the device remapped, swapped or reset
// elsewhere) is the key's own, and the next key-table upload writes over it in the same slot. A key past
// the device's slots has none: every slot of the table is some key's own.
std::vector<int> TieKeysToSlots(int keyCount, size_t rowCount);

// The mouse's map: marks logical keys 0..keyCount-1 without a slot, then gives each of the factory rows'
// keys its slot from TieKeysToSlots. Entries that this build does not touch stay.
void BuildSlotMap(int keyCount, SlotMap& slots, size_t rowCount = MouseDefaultKeyCount);

// The keyboard's map: every logical key 0..rowCount-1 gets its slot from TieKeysToSlots, or kKeyboardNoSlot.
void BuildFactorySlotMap(int keyCount, size_t rowCount, SlotMap& slots);

// The macro indices that the mapped keys call (types 0x70 and 0x71, index below macroCount), in the order
// of first use. It walks the keys as BuildTable does, so the n-th index returned is the macro that the
// table calls with index n. Only the keys of the list take part (a page passes the keys it uploads).
std::vector<int> MacroRefs(const SlotMap& slots, int keyCount, const std::vector<KeyAssignment>& keys,
                           int macroCount);

// keyCount x 3 bytes: the device's table with every mapped key's function in its slot. A macro key gets its
// macro's position in MacroRefs order; a key calling a macro index not below macroCount gets its default
// function. Slots at or beyond keyCount are never written, and nothing is read past keyCount x 3 bytes of
// the device's table.
std::vector<BYTE> BuildTable(const BYTE* deviceTable, int keyCount, const SlotMap& slots,
                             const std::vector<KeyAssignment>& keys, int macroCount);

// The function a device's slot holds (its 3 bytes) as the key list keeps it for `key`: the key's default
// when it is that one, otherwise with the code of the first row of the function tables that holds it.
KeyFunction FunctionOf(const BYTE* slot, const KeyAssignment& key);

// The keys of the list below keyListSize without a slot below keyCount.
std::vector<int> UntiedKeys(const SlotMap& slots, int keyCount, size_t keyListSize);

// The keys of the list that BuildTable skips (no slot) although they hold a function other than their
// default: changes that cannot reach the device.
std::vector<int> SkippedChangedKeys(const SlotMap& slots, int keyCount, const std::vector<KeyAssignment>& keys);

// An upload's result once the table went out: a table written without a key that SkippedChangedKeys
// names is no success (logged with the keys).
int ResultWithSkippedKeys(const wchar_t* device, int result, const SlotMap& slots, int keyCount,
                          const std::vector<KeyAssignment>& keys);

// "3, 7, 12": keys for a log line.
std::wstring KeyNumbers(const std::vector<int>& keys);

// Logs the keys a connect could not tie to a slot once: later connects that find the same keys untied
// say nothing more, and a change of them is logged again.
class UntiedKeyLog {
 public:
  void Check(const wchar_t* device, const std::vector<int>& untied);

 private:
  std::vector<int> logged_;
};

inline bool IsMacroType(BYTE type) { return type == KeyTypeMacro || type == KeyTypeMacroRepeat; }

}  // namespace key_slots
