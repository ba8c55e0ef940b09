// DeviceType codes: what a page, an interface row, a list entry or the light panel is about.
#pragma once

enum DeviceType : int {
  DeviceTypeNone = 0,
  DeviceTypeKeyboard = 1,
  DeviceTypeMouse = 2,
  DeviceTypeMousePad = 3,
  DeviceTypeAudio = 4,            // known to the list entry and the light panel (the headset's table)
  DeviceTypeHub = 5,              // known to the list entry
  DeviceTypeMouseReceiver = 6,    // interface rows: the mouse through its 2.4 GHz receiver
  DeviceTypeHeadset = 7,
  DeviceTypeKeyboardReceiver = 9  // interface rows: the keyboard through its 2.4 GHz receiver
};

// A row of either link belongs to the page of the cable's type.
inline constexpr bool IsReceiverInterfaceType(int type) {
  return type == DeviceTypeMouseReceiver || type == DeviceTypeKeyboardReceiver;
}
