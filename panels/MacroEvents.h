// The macro events of the macro panel as data: reading their texts, naming them, and turning hook events
// into them. A macro event is {"Type", "Action" "down"/"up", "Button", "Delay"}:
//   Type 10 a keyboard key (Button: HID usage)      Type 9 a modifier key (Button: HID modifier bit)
//   Type 1  a mouse button (Button: button bit)     Type 4 / 5 a horizontal / vertical move (Button: pixels;
//   "down" is left / up, "up" right / down)         Types 2 and 3 carry no names.
#pragma once
#include <windows.h>
#include <json/json.h>

#include <cstdint>
#include <string>

#include "UIString.h"

namespace macro_events {

// An action row's user data: true with the event when it is a JSON object.
bool ParseEvent(const DuiLib::CDuiString& text, Json::Value& event);

// The language key that names an event's key, button or move direction; nullptr when the tables have none.
LPCWSTR EventNameKey(int type, int64_t button, bool down);

// What a key or mouse event of the hooks becomes.
struct RecordedAction {
  int type = 0;
  int button = 0;
  bool down = false;
  LPCWSTR nameKey = nullptr;
  bool keyboard = false;  // names take the keyboard style, else the mouse style
};

// A key of the low-level keyboard hook (its scan code and extended flag); false for a key the scan-code
// table does not hold or whose row is no key.
bool KeyAction(DWORD scanCode, bool extended, bool down, RecordedAction& action);
// A mouse button message (513/514 left, 516/517 right, 519/520 middle, 523/524 with the X button in the
// high word of mouseData: 2 forward, 1 back); false for any other.
bool MouseAction(UINT message, DWORD mouseData, RecordedAction& action);
// The event of an action, without its delay.
Json::Value EventOf(const RecordedAction& action);

}  // namespace macro_events
