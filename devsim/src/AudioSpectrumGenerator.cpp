#include "devsim/AudioSpectrumGenerator.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace devsim {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A small deterministic hash (the same on every library), for noise and the beat's notes.
uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

double Uniform(uint32_t seed, uint64_t n) {  // -1..1
  uint32_t h = Mix(seed ^ Mix(static_cast<uint32_t>(n) ^ Mix(static_cast<uint32_t>(n >> 32) + 0x9E3779B9u)));
  return static_cast<double>(h) / 2147483647.5 - 1.0;
}

void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> w(std::cos(-2 * kPi / static_cast<double>(len)), std::sin(-2 * kPi / static_cast<double>(len)));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wn(1);
      for (size_t k = 0; k < len / 2; ++k) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wn;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        wn *= w;
      }
    }
  }
}

// The music: 120 bpm, so a beat every 22050 samples; notes chosen per beat from the seed.
double MusicSample(uint32_t seed, uint64_t n) {
  const double t = static_cast<double>(n) / AudioSpectrumGenerator::kSampleRate;
  const uint64_t beatLength = AudioSpectrumGenerator::kSampleRate / 2;
  const uint64_t beat = n / beatLength;
  const double inBeat = static_cast<double>(n % beatLength) / AudioSpectrumGenerator::kSampleRate;
  static const double kBass[] = {55.0, 65.41, 73.42, 82.41, 98.0};
  static const double kMelody[] = {440.0, 523.25, 587.33, 659.25, 783.99, 880.0, 1046.5};
  const uint32_t pick = Mix(seed * 2654435761u + static_cast<uint32_t>(beat));
  double kick = 0.8 * std::exp(-inBeat * 18.0) * std::sin(2 * kPi * (60.0 - 30.0 * inBeat) * inBeat);
  double bass = 0.35 * std::sin(2 * kPi * kBass[pick % 5] * t);
  double melody = 0.25 * std::exp(-inBeat * 3.0) * std::sin(2 * kPi * kMelody[(pick >> 8) % 7] * t);
  double offBeat = std::fmod(inBeat + 0.25, 0.5);  // hi-hats halfway between the beats
  double hat = 0.2 * std::exp(-offBeat * 60.0) * Uniform(seed + 17, n);
  return kick + bass + melody + hat;
}

}  // namespace

std::optional<AudioSignal> AudioSignalFromName(const std::string& name) {
  if (name == "music") return AudioSignal::Music;
  if (name == "tone") return AudioSignal::Tone;
  if (name == "noise") return AudioSignal::Noise;
  if (name == "silence") return AudioSignal::Silence;
  return std::nullopt;
}

std::array<double, AudioSpectrumGenerator::kBlockSamples> AudioSpectrumGenerator::Samples(uint64_t index) const {
  std::array<double, kBlockSamples> s{};
  const uint64_t first = index * kBlockSamples;
  for (int i = 0; i < kBlockSamples; ++i) {
    const uint64_t n = first + static_cast<uint64_t>(i);
    switch (signal_) {
      case AudioSignal::Music: s[i] = MusicSample(seed_, n); break;
      case AudioSignal::Tone: s[i] = 0.5 * std::sin(2 * kPi * 23.0 * static_cast<double>(n % kBlockSamples) / kBlockSamples); break;
      case AudioSignal::Noise: s[i] = 0.25 * Uniform(seed_, n); break;
      case AudioSignal::Silence: s[i] = 0; break;
    }
  }
  return s;
}

SpectrumBlock AudioSpectrumGenerator::Block(uint64_t index) const {
  auto samples = Samples(index);
  std::vector<std::complex<double>> a(kBlockSamples);
  for (int i = 0; i < kBlockSamples; ++i) {
    double hann = 0.5 - 0.5 * std::cos(2 * kPi * i / (kBlockSamples - 1));
    a[static_cast<size_t>(i)] = samples[static_cast<size_t>(i)] * hann;
  }
  Fft(a);
  SpectrumBlock out{};
  // A Hann-windowed sine of amplitude A peaks at A x N / 4: scale that to A x 4000.
  const double scale = 4.0 / kBlockSamples * 4000.0;
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int32_t>(std::lround(std::abs(a[i]) * scale));
  return out;
}

int32_t AudioSpectrumGenerator::Loudness(uint64_t index) const {
  auto samples = Samples(index);
  double sum = 0;
  for (double v : samples) sum += v * v;
  double rms = std::sqrt(sum / kBlockSamples);
  return static_cast<int32_t>(std::lround(std::min(1.0, rms) * 1000.0));
}

int32_t PeakBand(const SpectrumBlock& spectrum) {
  int32_t best = 0;
  int64_t bestSum = -1;
  for (int32_t b = 0; b < 25; ++b) {
    int64_t sum = 0;
    for (int k = 0; k < 4; ++k) sum += spectrum[static_cast<size_t>(5 * b + k)];
    if (sum > bestSum) {
      bestSum = sum;
      best = b;
    }
  }
  return best;
}

}  // namespace devsim
