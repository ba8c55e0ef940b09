// Helpers of the link tests: expected command reports, and calls that run while the virtual clock is driven.
#pragma once
#include <plat/clock.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

#include "../common/ClockTestSupport.h"
#include "devsim/devsim.h"

namespace linktest {

using Bytes = std::vector<uint8_t>;

// Payload D0, D1, ... with values that differ from their index, so that a misplaced byte shows.
inline Bytes Pattern(size_t count, uint8_t seed = 0x40) {
  Bytes data(count);
  for (size_t i = 0; i < count; ++i) data[i] = static_cast<uint8_t>(seed + 3 * i + 1);
  return data;
}

// A request as it must appear on the wire: header, then the given 56 payload-area bytes, checksum last.
inline Bytes Request(uint8_t command, uint8_t length, uint16_t offset, const Bytes& payloadArea = {}) {
  Bytes report(64, 0);
  report[0] = 0x04;
  report[3] = command;
  report[4] = length;
  report[5] = static_cast<uint8_t>(offset & 0xFF);
  report[6] = static_cast<uint8_t>(offset >> 8);
  for (size_t i = 0; i < payloadArea.size() && 8 + i < 64; ++i) report[8 + i] = payloadArea[i];
  uint16_t sum = devsim::CommandChecksum(report.data());
  report[1] = static_cast<uint8_t>(sum & 0xFF);
  report[2] = static_cast<uint8_t>(sum >> 8);
  return report;
}

inline Bytes Slice(const Bytes& data, size_t from, size_t count) {
  return Bytes(data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(from + count));
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Runs fn on its own thread and moves the virtual clock on in steps until it has returned.
template <class Fn>
auto RunDrivingClock(Fn fn, uint64_t stepMs = 100) {
  clocktest::Call call(fn);
  EXPECT_TRUE(call.EndsAsTimePasses(stepMs)) << "the call did not end";
  return call.Result();
}

// Waits in real time (bounded) until pred holds.
template <class Pred>
bool WaitUntil(Pred pred) {
  return clocktest::WaitUntil(pred);
}

}  // namespace linktest
