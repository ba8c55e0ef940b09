// A device's key table and how it ties to a profile's key list (the mouse and the keyboard alike).
//
// The device holds 3 bytes (type, parameter 1, parameter 2) per hardware slot. A page finds which slot
// each logical key (key button) sits in at connect, from the table it read then: by the key's factory
// function, and for a key the device holds remapped, by the function the program last wrote into it. The
// key-table upload then writes each mapped key's function into its slot and leaves every other slot as
// the device had it. Macro references are renumbered in the order the keys first use them, which is the
// order in which the macro upload sends the macros.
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

// Which slot each logical key 0..rowCount-1 takes in a table of keyCount slots (-1: none). A slot goes to
// one key at most, so keys holding the same function keep their own slots. The factory layout puts
// logical key j in slot j. The passes, each over the keys in ascending order and the slots still free:
//   1. the key's factory slot, when it holds the key's factory function;
//   2. the key's factory slot, when it holds the function last written for the key (`written`, from the
//      profile; keys beyond it have none);
//   3. the first slot holding the key's factory function (a device that keeps its keys in another order);
//   4. the first slot holding the function last written for the key;
//      (3 and 4 take another key's factory slot only when that key's function is in a free slot other than
//      its own: the slot may hold what the profile no longer knows the device was given)
//   5. the key's factory slot, whatever it holds (the device was given something the profile no longer
//      knows of).
// A device that holds its factory rows, in any order, is so mapped by its factory functions alone.
std::vector<int> TieKeysToSlots(const BYTE* table, int keyCount, const FactoryKeyRow* factoryRows, size_t rowCount,
                                const std::vector<KeyFunction>& written);

// The mouse's map: marks logical keys 0..keyCount-1 without a slot, then gives each of the factory rows'
// keys its slot from TieKeysToSlots. Entries that this build does not touch stay.
void BuildSlotMap(const BYTE* table, int keyCount, SlotMap& slots, const std::vector<KeyFunction>& written = {},
                  const FactoryKeyRow* factoryRows = MouseDefaultKeyTable, size_t rowCount = MouseDefaultKeyCount);

// The keyboard's map: every logical key 0..rowCount-1 gets its slot from TieKeysToSlots, or kKeyboardNoSlot.
void BuildFactorySlotMap(const BYTE* table, int keyCount, const FactoryKeyRow* factoryRows, size_t rowCount,
                         SlotMap& slots, const std::vector<KeyFunction>& written = {});

// What the key-table upload writes for each key of the list when every key has a slot: macro keys with
// their macro's position in first-use order, a key calling a macro index not below macroCount its
// default. At connect this is what the device was last given for the keys of the stored profile.
std::vector<KeyFunction> WrittenFunctions(const std::vector<KeyAssignment>& keys, int macroCount);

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
