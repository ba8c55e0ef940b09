// The band levels the main window feeds the music light with: the change of each spectrum block from the
// one before, averaged over groups of four bins into 25 keyboard and 10 mouse band levels that carry a
// quarter of their previous level, and the block counters that hand them to a page every third block.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

class AudioBandLevels {
 public:
  static constexpr size_t kSpectrumValues = 500;
  static constexpr size_t kKeyboardBands = 25;
  static constexpr size_t kMouseBands = 10;
  using Spectrum = std::array<int32_t, kSpectrumValues>;

  // A new block: both counters advance and the deltas to the previous block are taken.
  void TakeSpectrum(const int32_t* values);
  // For an attached keyboard (mouse) row: its bands are updated; true when a page is due, which restarts
  // the counter. PageInput() then holds the bands followed by zeros.
  bool UpdateKeyboard() { return Update(keyboardBands_.data(), kKeyboardBands, keyboardBlocks_); }
  bool UpdateMouse() { return Update(mouseBands_.data(), kMouseBands, mouseBlocks_); }
  const Spectrum& KeyboardInput();
  const Spectrum& MouseInput();

  // level = (level + sum of the values) / count, in 64-bit arithmetic; level unchanged for no values.
  static void UpdateBandLevel(const uint32_t* values, size_t count, uint32_t& level);

 private:
  bool Update(uint32_t* bands, size_t count, int& blocks);
  const Spectrum& Input(const uint32_t* bands, size_t count);

  Spectrum previous_{};
  std::array<uint32_t, kSpectrumValues> deltas_{};
  std::array<uint32_t, kKeyboardBands> keyboardBands_{};
  std::array<uint32_t, kMouseBands> mouseBands_{};
  int keyboardBlocks_ = 0;
  int mouseBlocks_ = 0;
  Spectrum input_{};
};
