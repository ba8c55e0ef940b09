// The devices' factory key functions: what each key position of the mouse and the keyboard does when the
// device leaves the factory. One copy, shared by the device pages (their key slot maps are found by these
// functions in the device's key table) and by the simulator (whose devices start with them). No
// dependencies, so that both sides can link it.
#pragma once
#include <cstdint>

// One factory function: the three bytes a key table slot holds, as 32-bit integers.
struct FactoryKeyRow {
  int32_t Type;
  int32_t Param1;
  int32_t Param2;
};

// The mouse's factory functions in logical key order.
constexpr int MouseDefaultKeyCount = 12;
extern const FactoryKeyRow MouseDefaultKeyTable[MouseDefaultKeyCount];

// The keyboard's factory function per key position (= key-button index). A position without a key holds
// (0x20, 0, 0).
constexpr int KeyboardPositionCount = 170;
extern const FactoryKeyRow KeyboardPositionTable[KeyboardPositionCount];
