// The input of the keyboard's music and external-colour light: the band values and the colour that
// the main window passes on from the audio-capture helper (UI thread), taken by the light thread's
// music steps. Each value is its own atomic cell; a step may take a block that is half replaced.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "RelaxedAtomic.h"

class MusicLightBuffers {
 public:
  static constexpr size_t kBands = 25;
  static constexpr size_t kColumns = 23;
  static constexpr size_t kExternal = 6;
  using Spectrum = std::array<int32_t, kBands>;

  // Copies as many values as count says, at most 25; the rest become 0.
  void SetSpectrum(const int32_t* values, size_t count);
  // The 25 values, and the buffer cleared: a step without new input sees silence.
  Spectrum TakeSpectrum();
  // Copies as many values as count says, at most 6; the rest become 0.
  void SetExternalColor(const int32_t* values, size_t count);
  int32_t ExternalValue(size_t i) const { return i < kExternal ? external_[i].Load() : 0; }

  // Spectrum 0 and every column latch set (each of its bytes 1).
  void ResetMusicBuffers();
  bool LatchSet(size_t column) const { return column < kColumns && latches_[column].Load() != 0; }
  void SetLatch(size_t column, bool on) {
    if (column < kColumns) latches_[column] = on ? 1 : 0;
  }
  int32_t LatchValue(size_t column) const { return column < kColumns ? latches_[column].Load() : 0; }

 private:
  std::array<RelaxedAtomic<int32_t>, kBands> spectrum_{};
  std::array<RelaxedAtomic<int32_t>, kColumns> latches_{};
  std::array<RelaxedAtomic<int32_t>, kExternal> external_{};
};
