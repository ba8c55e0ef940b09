// The constant tables of key functions and their language keys. Pages, panels and labels offer
// their rows as choices, find the row of a key's function to name it, and turn hook events into
// key rows and macro events. Every look-up is a linear scan from row 0 that stops at the first match.
#pragma once
#include <windows.h>

#include "KeyFunction.h"

constexpr int KeyNameTableSize = 220;
constexpr int GunNameTableSize = 4;

// Language keys; a function's text is the UI library's language text of its key.
extern const wchar_t* const KeyNameTable[KeyNameTableSize];
// Names of the four recoil patterns (gun index 0-3 of KeyTypeGun).
extern const wchar_t* const GunNameTable[GunNameTableSize];

struct KeyFunctionTable {
  DWORD Count;
  const KeyFunction* Rows;
  int NameBase;  // KeyNameTable index of row 0

  const KeyFunction& operator[](size_t row) const { return Rows[row]; }
  const KeyFunction* begin() const { return Rows; }
  const KeyFunction* end() const { return Rows + Count; }

  // First row with the same function (type, P1, P2); -1 when none.
  int FindFunction(const KeyFunction& function) const;
  int FindFunction(BYTE type, BYTE p1, BYTE p2) const;
  // First row at or after `from` with this code; -1 when none.
  int FindCode(WORD code, int from = 0) const;
  // The language key of a row; nullptr outside the table.
  const wchar_t* NameOf(int row) const;
};

extern const KeyFunctionTable ComboKeyTable;       // 11 rows: right-Ctrl shortcuts (open, new, undo ...)
extern const KeyFunctionTable ShortcutKeyTable;    // 9 rows: shortcut functions by index, codes 0x21-0x29
extern const KeyFunctionTable MouseKeyTable;       // 15 rows: the mouse keys' function list
extern const KeyFunctionTable SystemKeyTable;      // 3 rows: power, sleep, wake-up
extern const KeyFunctionTable ReportRateKeyTable;  // 1 row: report-rate cycle
extern const KeyFunctionTable MediaKeyTable;       // 18 rows: consumer usages
extern const KeyFunctionTable DpiKeyTable;         // 3 rows: DPI up, down, cycle
extern const KeyFunctionTable KeyboardKeyTable;    // 142 rows, code = Windows virtual-key code
extern const KeyFunctionTable MouseButtonTable;    // 5 rows: left, middle, right, forward, back
extern const KeyFunctionTable MouseEventTable;     // 15 rows: mouse events for macros (code = message)

// Virtual-key code 0xFF marks a key without a virtual key of its own.
constexpr WORD VirtualKeyNone = 0xFF;

struct ScanCodeRow {
  WORD VirtualKey;
  BYTE ScanCode;  // PC scan code set 1 make code, without the 0xE0 prefix
  BYTE Extended;  // 1 when the make code has the 0xE0 prefix
};
static_assert(sizeof(ScanCodeRow) == 4);

struct ScanCodeTableData {
  DWORD Count;
  const ScanCodeRow* Rows;

  const ScanCodeRow& operator[](size_t row) const { return Rows[row]; }
  const ScanCodeRow* begin() const { return Rows; }
  const ScanCodeRow* end() const { return Rows + Count; }

  // The KeyboardKeyTable row of a hook event's scan code and extended flag; -1 when none.
  int Find(BYTE scanCode, bool extended) const;
};

// Row i describes KeyboardKeyTable row i (rows 0-112).
extern const ScanCodeTableData ScanCodeTable;
