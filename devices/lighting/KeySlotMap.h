// The keyboard's map from LED (logical key 0..169) to its hardware key slot. The UI thread builds it at
// each connect and publishes it whole; the listener thread looks slots up in it. 255 = no slot, and a
// slot of 255 finds no LED.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>

class KeySlotMap {
 public:
  static constexpr size_t kLeds = 170;
  static constexpr uint8_t kNoSlot = 255;
  using Table = std::array<uint8_t, kLeds>;

  KeySlotMap() { table_.fill(kNoSlot); }
  void Publish(const Table& table) {
    std::lock_guard<std::mutex> guard(lock_);
    table_ = table;
  }
  Table Snapshot() const {
    std::lock_guard<std::mutex> guard(lock_);
    return table_;
  }
  // The first LED whose slot is the given one; -1 when none is (always for slot 255).
  int FindLed(int slot) const {
    if (slot < 0 || slot >= kNoSlot) return -1;
    std::lock_guard<std::mutex> guard(lock_);
    for (size_t i = 0; i < kLeds; ++i)
      if (table_[i] == slot) return static_cast<int>(i);
    return -1;
  }

 private:
  mutable std::mutex lock_;
  Table table_;
};
