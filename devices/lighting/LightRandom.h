// The random numbers of the light effects (sparkles, the hues of pressed keys, twinkles): a small
// generator of 15-bit values per page. The listener and light threads both draw from it; each draw is
// one atomic update, so no draw is ever torn or lost. Tests seed it to replay a sequence.
#pragma once
#include <atomic>
#include <cstdint>

class LightRandom {
 public:
  explicit LightRandom(uint32_t seed = 1) : state_(seed) {}
  void Seed(uint32_t seed) { state_.store(seed, std::memory_order_relaxed); }

  // 0..32767.
  int Next() {
    uint32_t old = state_.load(std::memory_order_relaxed);
    uint32_t next;
    do {
      next = old * 214013u + 2531011u;
    } while (!state_.compare_exchange_weak(old, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7FFF);
  }
  // A hue 0..191.
  uint8_t NextHue() { return static_cast<uint8_t>(Next() % 192); }

 private:
  std::atomic<uint32_t> state_;
};
