#include "MacroEvents.h"

#include "JsonValueAccess.h"
#include "KeyTables.h"
#include "StringHelpers.h"

namespace macro_events {

namespace {

constexpr int kFirstKeyRow = 8;        // KeyboardKeyTable rows 0-7 are the modifiers
constexpr int kMouseButtonRows = 10;   // MouseEventTable rows 0-9: buttons; 10-13: moves
constexpr int kFirstMoveRow = 10;
constexpr int kLastMoveRow = 13;
constexpr int kForwardDownRow = 6;
constexpr int kBackDownRow = 8;
constexpr WORD kFirstXButton = 1;   // back
constexpr WORD kSecondXButton = 2;  // forward

}  // namespace

bool ParseEvent(const DuiLib::CDuiString& text, Json::Value& event) {
  if (text.IsEmpty()) return false;
  Json::Value parsed;
  if (!Json::Reader().parse(WideToUtf8(text.GetData()), parsed, false) || !parsed.isObject()) return false;
  event = parsed;
  return true;
}

LPCWSTR EventNameKey(int type, int64_t button, bool down) {
  switch (type) {
    case 10:
      for (DWORD r = kFirstKeyRow; r < KeyboardKeyTable.Count; ++r) {
        const KeyFunction& f = KeyboardKeyTable[r];
        if (f.Type == KeyTypeKeyboard && f.P1 == 0 && f.P2 == button) return KeyboardKeyTable.NameOf(static_cast<int>(r));
      }
      return nullptr;
    case 9:
      for (DWORD r = 0; r < kFirstKeyRow && r < KeyboardKeyTable.Count; ++r) {
        const KeyFunction& f = KeyboardKeyTable[r];
        if (f.Type == KeyTypeKeyboard && f.P1 == button && f.P2 == 0) return KeyboardKeyTable.NameOf(static_cast<int>(r));
      }
      return nullptr;
    case 1:
      for (int r = 0; r < kMouseButtonRows; ++r)
        if (MouseEventTable[static_cast<size_t>(r)].P1 == button) return MouseEventTable.NameOf(r);
      return nullptr;
    case 4:
    case 5: {
      const int macroByte = type | (down ? 0x80 : 0);
      for (int r = kFirstMoveRow; r <= kLastMoveRow; ++r)
        if (MouseEventTable[static_cast<size_t>(r)].P2 == macroByte) return MouseEventTable.NameOf(r);
      return nullptr;
    }
    default:
      return nullptr;
  }
}

bool KeyAction(DWORD scanCode, bool extended, bool down, RecordedAction& action) {
  if (scanCode > 0xFF) return false;
  const int row = ScanCodeTable.Find(static_cast<BYTE>(scanCode), extended);
  if (row < 0 || static_cast<DWORD>(row) >= KeyboardKeyTable.Count) return false;
  const KeyFunction& f = KeyboardKeyTable[static_cast<size_t>(row)];
  if (f.P2 != 0) {
    action.type = 10;
    action.button = f.P2;
  } else if (f.P1 != 0) {
    action.type = 9;
    action.button = f.P1;
  } else {
    return false;
  }
  action.down = down;
  action.nameKey = KeyboardKeyTable.NameOf(row);
  action.keyboard = true;
  return true;
}

bool MouseAction(UINT message, DWORD mouseData, RecordedAction& action) {
  int row = -1;
  for (int r = 0; r < 6; ++r)
    if (row < 0 && MouseEventTable[static_cast<size_t>(r)].Code == message) row = r;
  if (row < 0 && (message == WM_XBUTTONDOWN || message == WM_XBUTTONUP)) {
    const int up = message == WM_XBUTTONUP ? 1 : 0;
    const WORD x = HIWORD(mouseData);
    if (x == kSecondXButton) row = kForwardDownRow + up;
    else if (x == kFirstXButton) row = kBackDownRow + up;
  }
  if (row < 0) return false;
  const KeyFunction& f = MouseEventTable[static_cast<size_t>(row)];
  action.type = f.P2 & 0x7F;
  action.button = f.P1;
  action.down = (f.P2 & 0x80) != 0;
  action.nameKey = MouseEventTable.NameOf(row);
  action.keyboard = false;
  return true;
}

Json::Value EventOf(const RecordedAction& action) {
  Json::Value event(Json::objectValue);
  event["Action"] = action.down ? "down" : "up";
  event["Button"] = action.button;
  event["Type"] = action.type;
  return event;
}

}  // namespace macro_events
