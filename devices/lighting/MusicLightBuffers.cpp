#include "MusicLightBuffers.h"

void MusicLightBuffers::SetSpectrum(const int32_t* values, size_t count) {
  if (values == nullptr) count = 0;
  for (size_t i = 0; i < kBands; ++i) spectrum_[i] = i < count ? values[i] : 0;
}

MusicLightBuffers::Spectrum MusicLightBuffers::TakeSpectrum() {
  Spectrum values{};
  for (size_t i = 0; i < kBands; ++i) {
    values[i] = spectrum_[i];
    spectrum_[i] = 0;
  }
  return values;
}

void MusicLightBuffers::SetExternalColor(const int32_t* values, size_t count) {
  if (values == nullptr) count = 0;
  for (size_t i = 0; i < kExternal; ++i) external_[i] = i < count ? values[i] : 0;
}

void MusicLightBuffers::ResetMusicBuffers() {
  for (auto& value : spectrum_) value = 0;
  for (auto& latch : latches_) latch = 0x01010101;
}
