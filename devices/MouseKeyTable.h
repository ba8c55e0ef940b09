// The mouse's key table on the device side and how it ties to the profile's key list.
//
// The device holds 3 bytes (type, parameter 1, parameter 2) per hardware slot. The page finds which slot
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

namespace mouse_keys {

constexpr int kNoSlot = 0xAA;        // a logical key without a hardware slot
constexpr int kMaxKeys = 170;        // the table holds at most 512 bytes: 170 keys of 3 bytes
constexpr size_t kTableBytes = 512;  // the page's copy of the device table

using SlotMap = std::map<int, int>;  // logical key -> hardware slot

// Marks slots 0..keyCount-1 without a key, then maps each logical key j to the first slot below keyCount
// that holds factory row j (MouseDefaultKeyTable by default). Entries that this build does not touch stay.
void BuildSlotMap(const BYTE* table, int keyCount, SlotMap& slots,
                  const FactoryKeyRow* factoryRows = MouseDefaultKeyTable, size_t rowCount = MouseDefaultKeyCount);

// The macro indices that the mapped keys call (types 0x70 and 0x71, index below macroCount), in the order
// of first use. It walks the keys as BuildTable does, so the n-th index returned is the macro that the
// table calls with index n.
std::vector<int> MacroRefs(const SlotMap& slots, int keyCount, const std::vector<KeyAssignment>& keys,
                           int macroCount);

// keyCount x 3 bytes: the device's table with every mapped key's function in its slot. A macro key gets its
// macro's position in MacroRefs order; a key calling a macro index not below macroCount gets its default
// function. Slots at or beyond keyCount are never written.
std::vector<BYTE> BuildTable(const BYTE* deviceTable, int keyCount, const SlotMap& slots,
                             const std::vector<KeyAssignment>& keys, int macroCount);

inline bool IsMacroType(BYTE type) { return type == KeyTypeMacro || type == KeyTypeMacroRepeat; }

}  // namespace mouse_keys
