// The feature report that switches the receiver from its application firmware into its boot loader.
// The receiver's firmware (and the simulator that plays it) takes command 0x06 only with the guard
// bytes below; they are one constant of that firmware, the same in every build.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t kModeSwitchReportLength = 65;
constexpr uint8_t kModeSwitchReportId = 0x00;
constexpr uint8_t kModeSwitchCommand = 0x06;
constexpr uint8_t kModeSwitchGuard[2] = {0x5A, 0xA5};

// Byte 0 report id 0, byte 1 the command, bytes 2-3 the guard, the rest zero.
inline std::array<uint8_t, kModeSwitchReportLength> BuildModeSwitchReport() {
  std::array<uint8_t, kModeSwitchReportLength> report{};
  report[0] = kModeSwitchReportId;
  report[1] = kModeSwitchCommand;
  report[2] = kModeSwitchGuard[0];
  report[3] = kModeSwitchGuard[1];
  return report;
}
