// CRC-16/MODBUS: initial 0xFFFF, reflected polynomial 0xA001, no final exclusive-or (check value 0x4B37).
#pragma once
#include <windows.h>

USHORT Crc16Modbus(const BYTE* bytes, size_t count);
