// Spectra of a generated sound for the audio-capture helper: blocks of 1024 samples at 44.1 kHz,
// Hann-windowed, whose first 500 FFT magnitudes become the 500 values of a spectrum block (a
// full-scale sine gives about 4000 at its bin). Deterministic: block n of a signal and seed is always
// the same, so a test can compute what the helper sent.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "devsim/AudioHelperProtocol.h"

namespace devsim {

enum class AudioSignal {
  Music,    // a beat at 120 bpm: kick, a bass line and a melody that change with the beat, hi-hats
  Tone,     // a steady sine at half scale on bin 23 (about 990 Hz), whole cycles per block: every
            // block the same
  Noise,    // white noise at a quarter of full scale
  Silence,  // zeros
};

std::optional<AudioSignal> AudioSignalFromName(const std::string& name);

using SpectrumBlock = std::array<int32_t, audiohelper::kSpectrumValues>;

class AudioSpectrumGenerator {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kBlockSamples = 1024;

  explicit AudioSpectrumGenerator(AudioSignal signal, uint32_t seed = 1) : signal_(signal), seed_(seed) {}

  // The spectrum of block `index` (its samples start at index x 1024).
  SpectrumBlock Block(uint64_t index) const;
  // Loudness of block `index`, 0..1000 (the RMS of its samples, full scale 1000).
  int32_t Loudness(uint64_t index) const;

 private:
  std::array<double, kBlockSamples> Samples(uint64_t index) const;
  AudioSignal signal_;
  uint32_t seed_;
};

// The strongest of 25 bands of a spectrum (band b sums values 5b..5b+3, as the program groups them).
int32_t PeakBand(const SpectrumBlock& spectrum);

}  // namespace devsim
