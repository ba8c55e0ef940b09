// The firmware images the simulated receiver's boot loader accepts. A real receiver's firmware is
// not ours to ship, so the tool's default build carries a test image of this form, which only the
// simulated boot loader takes:
//   0-3 "FLTI", 4-5 the firmware version (LE), 6-7 zero, 8-11 the image's own length (LE),
//   12 .. length-5 deterministic filler, length-4 .. length-1 CRC-32 of everything before it (LE).
// The boot loader may receive the image padded with zeros to a multiple of 4.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace devsim {

constexpr size_t kShippedTestImageLength = 17084;
constexpr uint16_t kShippedTestImageVersion = 0x0201;
constexpr size_t kTestImageMinLength = 16;

std::vector<uint8_t> MakeTestFirmwareImage(size_t length = kShippedTestImageLength,
                                           uint16_t version = kShippedTestImageVersion);

// true when received (possibly zero-padded) holds a whole test image; its version goes to *version.
bool CheckTestFirmwareImage(const std::vector<uint8_t>& received, uint16_t* version);

uint32_t Crc32(const uint8_t* data, size_t size);

}  // namespace devsim
