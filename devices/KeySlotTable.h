// A device's key table and how it ties to a profile's key list (the mouse and the keyboard alike).
//
// The device holds 3 bytes (type, parameter 1, parameter 2) per hardware slot. A page finds which slot
// each logical key (key button) sits in by looking up the key's factory function in the table it read at
// connect; the key-table upload then writes each mapped key's function into its slot and leaves every
// other slot as the device had it. Macro references are renumbered in the order the keys first use them,
// which is the order in which the macro upload sends the macros.
#pragma once
#include <windows.h>

#include <cstddef>
#include <map>
#include <vector>

#include "FactoryKeyTables.h"
#include "KeyFunction.h"

namespace key_slots {

constexpr int kMouseNoSlot = 0xAA;   // the mouse's mark of a logical key without a hardware slot
constexpr int kKeyboardNoSlot = 255;  // the keyboard's
constexpr int kMaxKeys = 170;        // the table holds at most 512 bytes: 170 keys of 3 bytes
constexpr size_t kTableBytes = 512;  // a page's copy of the device table

using SlotMap = std::map<int, int>;  // logical key -> hardware slot

// The mouse's map: marks logical keys 0..keyCount-1 without a slot, then maps each logical key j to the
// first slot below keyCount that holds factory row j. Entries that this build does not touch stay.
void BuildSlotMap(const BYTE* table, int keyCount, SlotMap& slots,
                  const FactoryKeyRow* factoryRows = MouseDefaultKeyTable, size_t rowCount = MouseDefaultKeyCount);

// The keyboard's map: every logical key 0..rowCount-1 gets the first slot below keyCount that holds its
// factory row, or kKeyboardNoSlot. Keys whose rows are equal all get the first slot holding that function.
void BuildFactorySlotMap(const BYTE* table, int keyCount, const FactoryKeyRow* factoryRows, size_t rowCount,
                         SlotMap& slots);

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

inline bool IsMacroType(BYTE type) { return type == KeyTypeMacro || type == KeyTypeMacroRepeat; }

}  // namespace key_slots
