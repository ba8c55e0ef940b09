// How the devices seal a command report: bytes 1-2 hold the checksum over bytes 3-63, except a light-stream
// report (0x12) through a receiver, which carries the CRC-16/MODBUS over bytes 3-31 instead; both low byte
// first. Replies follow their own command byte, so a refused or stray light-stream reply keeps the CRC.
#pragma once
#include <cstdint>
#include <vector>

#include "devsim/devsim.h"

namespace devsim {

constexpr uint8_t kLightStreamCommand = 0x12;

inline uint16_t SealValue(const uint8_t* report64, bool viaReceiver) {
  if (viaReceiver && report64[3] == kLightStreamCommand) return Crc16Modbus(report64 + 3, 29);
  return CommandChecksum(report64);
}

inline bool IsSealed(const std::vector<uint8_t>& report, bool viaReceiver) {
  uint16_t v = SealValue(report.data(), viaReceiver);
  return report[1] == (v & 0xFF) && report[2] == (v >> 8);
}

inline std::vector<uint8_t> Sealed(std::vector<uint8_t> report, bool viaReceiver) {
  uint16_t v = SealValue(report.data(), viaReceiver);
  report[1] = static_cast<uint8_t>(v & 0xFF);
  report[2] = static_cast<uint8_t>(v >> 8);
  return report;
}

}  // namespace devsim
