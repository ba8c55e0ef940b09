// Result codes of the command exchanges and the command builders.
#pragma once

enum HidCommandResult : int {
  HID_CMD_OK = 1,                // write and last read passed; for a builder every exchange passed
  HID_CMD_NO_REPLY = 0,          // channel closed (no I/O), read failed, timed out, or no reply matched
  HID_CMD_WRITE_FAILED = -1,     // the 64-byte write did not complete
  HID_CMD_NOT_REACHABLE = -101,  // receiver answered 0xAA (device unreachable), or a reply failed its CRC
  HID_CMD_STATUS_FF = -102,      // reply status byte 0xFF
  HID_CMD_STATUS_FE = -103,      // reply status byte 0xFE
  HID_CMD_BAD_BANK = -201,       // key-table write asked for a bank other than 0
};
