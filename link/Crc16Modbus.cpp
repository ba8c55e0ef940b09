#include "Crc16Modbus.h"

// Indexed by the bit that falls out of the register: the polynomial is folded in only when it is 1.
static const USHORT kCrcFold[2] = {0x0000, 0xA001};

USHORT Crc16Modbus(const BYTE* bytes, size_t count) {
  USHORT crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    BYTE b = bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      USHORT out = static_cast<USHORT>((crc ^ b) & 1);
      crc = static_cast<USHORT>((crc >> 1) ^ kCrcFold[out]);
      b >>= 1;
    }
  }
  return crc;
}
