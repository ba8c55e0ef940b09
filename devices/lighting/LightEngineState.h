// The light state of a page that its light thread reads while the UI thread replaces it: the light
// parameters, the audio-light record, the two bytes of the page's light state that choose the step
// (mode and speed), and the running state of the steps. Every byte is its own atomic value, written and
// read whole; a step takes one snapshot of the parameters when it starts.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>

#include "LightTables.h"
#include "ProfileRecords.h"
#include "RelaxedAtomic.h"

// LightParams, byte by byte. Brightness and speed are clamped to their tables (0..4) as they come in.
class AtomicLightParams {
 public:
  void Store(const LightParams& params) {
    const LightParams clamped = WithClampedLevels(params);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&clamped);
    for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = bytes[i];
  }
  LightParams Load() const {
    LightParams params{};
    BYTE* bytes = reinterpret_cast<BYTE*>(&params);
    for (size_t i = 0; i < bytes_.size(); ++i) bytes[i] = bytes_[i];
    return params;
  }

 private:
  std::array<RelaxedAtomic<BYTE>, sizeof(LightParams)> bytes_{};
};

// AudioLightParams, byte by byte (the music styles read it on the light thread).
class AtomicAudioLightParams {
 public:
  void Store(const AudioLightParams& params) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&params);
    for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = bytes[i];
  }
  AudioLightParams Load() const {
    AudioLightParams params{};
    BYTE* bytes = reinterpret_cast<BYTE*>(&params);
    for (size_t i = 0; i < bytes_.size(); ++i) bytes[i] = bytes_[i];
    return params;
  }

 private:
  std::array<RelaxedAtomic<BYTE>, sizeof(AudioLightParams)> bytes_{};
};
static_assert(sizeof(AudioLightParams) == 9);

struct LightEngineState {
  // Of the page's light state block: the light mode that picks the step and the speed index (0..4)
  // that picks its pace. The page mirrors them here whenever its block changes.
  RelaxedAtomic<BYTE> mode{0};
  RelaxedAtomic<BYTE> speed{0};
  void SetMode(BYTE value) { mode = value; }
  void SetSpeed(BYTE value) { speed = ClampLightLevel(value); }

  // The steps' running state; each step gives it its own meaning.
  RelaxedAtomic<BYTE> phase{0};
  RelaxedAtomic<BYTE> colorIndex{0};
  RelaxedAtomic<BYTE> aux{0};  // the keyboard's music styles only
  RelaxedAtomic<BYTE> blinkOn{0};
  RelaxedAtomic<DWORD> blinkStamp{0};  // tick count of the last blink toggle
};
