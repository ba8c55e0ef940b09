#include "AudioBandLevels.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr size_t kBinsPerBand = 5;  // of each five bins the first four count
constexpr size_t kBinsUsed = 4;
constexpr int kBlocksPerPageCall = 2;  // a page is fed when the counter is above this

}  // namespace

void AudioBandLevels::TakeSpectrum(const int32_t* values) {
  ++keyboardBlocks_;
  ++mouseBlocks_;
  for (size_t i = 0; i < kSpectrumValues; ++i) {
    const int64_t delta = static_cast<int64_t>(values[i]) - previous_[i];
    deltas_[i] = static_cast<uint32_t>(std::min<int64_t>(std::llabs(delta), std::numeric_limits<uint32_t>::max()));
    previous_[i] = values[i];
  }
}

void AudioBandLevels::UpdateBandLevel(const uint32_t* values, size_t count, uint32_t& level) {
  if (count == 0) return;
  uint64_t sum = level;
  for (size_t i = 0; i < count; ++i) sum += values[i];
  level = static_cast<uint32_t>(sum / count);
}

bool AudioBandLevels::Update(uint32_t* bands, size_t count, int& blocks) {
  for (size_t b = 0; b < count; ++b) UpdateBandLevel(&deltas_[kBinsPerBand * b], kBinsUsed, bands[b]);
  if (blocks <= kBlocksPerPageCall) return false;
  blocks = 0;
  return true;
}

const AudioBandLevels::Spectrum& AudioBandLevels::Input(const uint32_t* bands, size_t count) {
  input_.fill(0);
  for (size_t b = 0; b < count; ++b)
    input_[b] = static_cast<int32_t>(std::min<uint32_t>(bands[b], std::numeric_limits<int32_t>::max()));
  return input_;
}

const AudioBandLevels::Spectrum& AudioBandLevels::KeyboardInput() { return Input(keyboardBands_.data(), kKeyboardBands); }
const AudioBandLevels::Spectrum& AudioBandLevels::MouseInput() { return Input(mouseBands_.data(), kMouseBands); }
