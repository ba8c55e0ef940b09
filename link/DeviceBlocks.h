// The information blocks that the device returns: command 0x03 and command 0x1A.
#pragma once
#include <windows.h>

#include <cstring>

// 34 bytes of command 0x03. Only the key count and the macro space are interpreted.
struct DeviceInfoBlock {
  static constexpr size_t kSize = 34;
  static constexpr size_t kKeyCount = 5;    // number of keys; the key table holds 3 bytes per key
  static constexpr size_t kMacroSpace = 6;  // macro space in units of 128 bytes
  BYTE bytes[kSize] = {};

  BYTE KeyCount() const { return bytes[kKeyCount]; }
  USHORT KeyTableSize() const { return static_cast<USHORT>(3 * bytes[kKeyCount]); }
  DWORD MacroSpaceBytes() const { return 128u * bytes[kMacroSpace]; }
};

// 6 bytes of command 0x1A read from offset 0.
struct PowerStatusBlock {
  static constexpr size_t kSize = 6;
  BYTE battery = 0;      // percent
  BYTE chargeState = 0;  // 0, 1, 2
  BYTE reserved = 0;
  BYTE link = 0;         // overwritten by the page: 1 on the 2.4 GHz link, 0 on the cable
  BYTE powerValue = 0;   // forwarded to the main window with WM_DEVICE_POWER_STATUS
  BYTE phoneKind = 0;    // kind of phone lying on a charging mouse pad (1, 2, 3)
};
static_assert(sizeof(PowerStatusBlock) == PowerStatusBlock::kSize, "the block is read byte for byte");

// Receiver answer to command 0xAA.
namespace receiver_reply {
constexpr size_t kOnline = 8;        // 0xFF when the device behind the receiver is online
constexpr size_t kReceiverKind = 9;  // 1: the high-speed-chip receiver
constexpr BYTE kOnlineValue = 0xFF;
constexpr BYTE kHighSpeedKind = 1;
}  // namespace receiver_reply
