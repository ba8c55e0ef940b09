// One packed colour per LED (red | green << 8 | blue << 16 | alpha << 24), written by a page's light
// thread and read by the frame push on the UI thread. Each entry is one atomic 32-bit value, so a reader
// sees either the old or the new colour of an LED, never a mix. The size is set while no light thread
// runs (when the page is built); reads and writes outside it do nothing and read as 0. The frame counts
// the writes that changed an entry, so that the push can tell a frame that stands still.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class LedFrame {
 public:
  LedFrame() = default;
  explicit LedFrame(size_t count) { Resize(count); }
  LedFrame(const LedFrame&) = delete;
  LedFrame& operator=(const LedFrame&) = delete;

  // Not thread-safe: only while no other thread uses the frame. Every entry becomes 0.
  void Resize(size_t count) {
    entries_ = count ? std::make_unique<std::atomic<uint32_t>[]>(count) : nullptr;
    count_ = count;
    Clear();
    Changed();
  }
  size_t Size() const { return count_; }

  uint32_t Get(size_t index) const {
    return index < count_ ? entries_[index].load(std::memory_order_relaxed) : 0;
  }
  void Set(size_t index, uint32_t packed) {
    if (index < count_ && entries_[index].exchange(packed, std::memory_order_relaxed) != packed) Changed();
  }
  // Replaces only the bits of mask, in one atomic step: a writer of the colour bytes and a writer of
  // the alpha byte of one entry never undo each other's change.
  void Update(size_t index, uint32_t mask, uint32_t bits) {
    if (index >= count_) return;
    uint32_t old = entries_[index].load(std::memory_order_relaxed);
    while (!entries_[index].compare_exchange_weak(old, (old & ~mask) | (bits & mask), std::memory_order_relaxed)) {
    }
    if (((old & ~mask) | (bits & mask)) != old) Changed();
  }
  void SetColorKeepAlpha(size_t index, uint8_t red, uint8_t green, uint8_t blue) {
    Update(index, kColorMask, Pack(red, green, blue, 0));
  }
  void SetAlphaKeepColor(size_t index, uint8_t alpha) { Update(index, kAlphaMask, Pack(0, 0, 0, alpha)); }

  void Clear() {
    for (size_t i = 0; i < count_; ++i) Set(i, 0);
  }
  // How many writes have changed an entry so far (a later reading differs when the frame changed since).
  uint32_t Changes() const { return changes_.load(); }

  static constexpr uint32_t kColorMask = 0x00FFFFFF;
  static constexpr uint32_t kAlphaMask = 0xFF000000;
  static constexpr uint32_t Pack(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    return uint32_t{red} | uint32_t{green} << 8 | uint32_t{blue} << 16 | uint32_t{alpha} << 24;
  }
  static constexpr uint8_t Red(uint32_t packed) { return packed & 0xFF; }
  static constexpr uint8_t Green(uint32_t packed) { return (packed >> 8) & 0xFF; }
  static constexpr uint8_t Blue(uint32_t packed) { return (packed >> 16) & 0xFF; }
  static constexpr uint8_t Alpha(uint32_t packed) { return (packed >> 24) & 0xFF; }

 private:
  // Ordered with the frame push's rest flag (LightEngine::RestFramePush).
  void Changed() { changes_.fetch_add(1); }

  std::unique_ptr<std::atomic<uint32_t>[]> entries_;
  size_t count_ = 0;
  std::atomic<uint32_t> changes_{0};
};
