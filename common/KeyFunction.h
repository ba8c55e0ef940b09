// KeyFunction: the 6-byte function of one device key (what the key does), and KeyAssignment: the
// current and the default function of one key of a profile.
#pragma once
#include <windows.h>

// The type byte of a KeyFunction, with what its parameters carry.
enum KeyFunctionType : BYTE {
  KeyTypeNone = 0x00,         // shown on the key panel's default page
  KeyTypeMouseButton = 0x10,  // P1 button bit: 0x01 left, 0x02 right, 0x04 middle, 0x08 back, 0x10 forward
  KeyTypeSwing = 0x11,        // P1 delay << 4 | speed; P2 bit 7 right, bits 0-6 repeat count
  KeyTypeWheel = 0x12,        // P1 delay << 4 | speed; P2 signed count, positive up
  KeyTypeDpi = 0x13,          // P1 1 up, 2 down, 3 cycle
  KeyTypeFire = 0x14,         // P1 interval, P2 count
  KeyTypeReportRate = 0x15,   // P1 3 (cycle)
  KeyTypeDpiShift = 0x16,
  KeyTypeKeyboard = 0x20,     // P1 HID modifier bits, P2 HID keyboard usage
  KeyTypeShortcut = 0x22,     // P2 shortcut index 0-8
  KeyTypeShowWindow = 0x23,
  KeyTypeConsumer = 0x30,     // P1, P2 HID consumer usage, low byte first
  KeyTypeSystem = 0x40,       // P1 0x01 power, 0x02 sleep, 0x04 wake-up
  KeyTypeMacro = 0x70,        // P1 macro index, P2 repeat mode 0-3
  KeyTypeMacroRepeat = 0x71,  // P1 macro index, P2 repeat count
  KeyTypeGun = 0x72,          // P1 gun index 0-3
  KeyTypeSpecial = 0xA0,      // P1 0x00 off, 0x01 FN, 0x02 smart key, 0x1B GM
  KeyTypeComboPage = 0xB0,    // opens the combination-key page without a row
  KeyTypeMKey = 0xD0,         // P1 0xA2, P2 1-5 (M1-M5)
};

// The types the key panel offers, on a page of their own or in the key lists (KeyTypeNone is none: no
// page builds it, a key shows it as its default).
inline constexpr BYTE kKeyFunctionTypes[] = {
    KeyTypeMouseButton, KeyTypeSwing,      KeyTypeWheel,    KeyTypeDpi,    KeyTypeFire,        KeyTypeReportRate,
    KeyTypeDpiShift,    KeyTypeKeyboard,   KeyTypeShortcut, KeyTypeShowWindow, KeyTypeConsumer, KeyTypeSystem,
    KeyTypeMacro,       KeyTypeMacroRepeat, KeyTypeGun,     KeyTypeSpecial, KeyTypeComboPage,   KeyTypeMKey,
};
constexpr bool IsKeyFunctionType(BYTE type) {
  for (BYTE known : kKeyFunctionTypes)
    if (known == type) return true;
  return false;
}

struct KeyFunction {
  WORD Code;  // which row or key the function belongs to; carries no function data
  BYTE Type;  // KeyFunctionType
  BYTE P1;
  BYTE P2;
  BYTE P3;    // 0 in every table row; used by no function type

  // Same function: type, P1 and P2 equal (code and P3 are ignored).
  bool IsSameFunction(const KeyFunction& other) const {
    return Type == other.Type && P1 == other.P1 && P2 == other.P2;
  }

  // The mouse's left click, of which the key editor always leaves one.
  bool IsLeftButton() const { return Type == KeyTypeMouseButton && P1 == 0x01 && P2 == 0; }

  // The form a profile's "KeyList" stores: type << 16 | P1 << 8 | P2.
  DWORD Packed() const { return static_cast<DWORD>(Type) << 16 | static_cast<DWORD>(P1) << 8 | P2; }
  static KeyFunction FromPacked(WORD code, DWORD packed) {
    return KeyFunction{code, static_cast<BYTE>(packed >> 16), static_cast<BYTE>(packed >> 8),
                       static_cast<BYTE>(packed), 0};
  }
};
static_assert(sizeof(KeyFunction) == 6);

struct KeyAssignment {
  KeyFunction Current;  // "Assignment"
  KeyFunction Default;  // "DefaultAssignment"
};
static_assert(sizeof(KeyAssignment) == 12);
