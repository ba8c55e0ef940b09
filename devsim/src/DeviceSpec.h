// What sets the kinds of device apart for the command engine: the sizes of their data areas, where a
// profile's settings block lies, and how the device leaves the factory.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devsim/devsim.h"

namespace devsim {

constexpr size_t kAreaCount = 10;
using AreaSet = std::array<std::vector<uint8_t>, kAreaCount>;

inline std::vector<uint8_t>& AreaOf(AreaSet& areas, Area area) { return areas[static_cast<size_t>(area)]; }

// Where the pages find a profile's settings: read as readLength bytes at profile x readStride (0x05),
// written as writeLength bytes at profile x writeStride (0x06).
struct SettingsLayout {
  size_t readStride, readLength;
  size_t writeStride, writeLength;
  int stageByte;  // byte of the read block that the device's stage button changes; -1: none
};

struct DeviceSpec {
  std::array<size_t, kAreaCount> areaSizes;  // by Area; the macro area follows information byte 6
  SettingsLayout settings;
  // Fills the zeroed areas with the factory state.
  void (*factory)(AreaSet& areas);
};

// The headset's, for its state class beside its LEDs.
const DeviceSpec& HeadsetSpec();

}  // namespace devsim
