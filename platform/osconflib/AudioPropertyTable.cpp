#include "AudioPropertyTable.h"

#include <iterator>

namespace osconf {

namespace {

using K = ValueKind;
using S = SecondArg;
constexpr int kPlayback = 0, kCapture = 1, kEither = -1;

// Capture level in dB from -12 to +30, monitor level from -34.5 to +12, both in steps of 1.5 dB.
const AudioProperty kProperties[] = {
    {L"GetSupportFeature", kEither, K::FeatureList, 0, 0, S::None, S::None, 0},
    {L"GetMaxVol", kCapture, K::ReadOnly, 0, 0, S::None, S::None, 30.0},
    {L"GetMinVol", kCapture, K::ReadOnly, 0, 0, S::None, S::None, -12.0},
    {L"GetVolStep", kCapture, K::ReadOnly, 0, 0, S::None, S::None, 1.5},
    {L"VolumeControl", kCapture, K::Float, -12.0, 30.0, S::Channel, S::Channel, 19.5},
    {L"MuteControl", kCapture, K::Int, 0, 1, S::None, S::None, 0},
    {L"VolumeScalarControl", kCapture, K::Float, 0.0, 1.0, S::Channel, S::Channel, 0.75},
    {L"GetAAMaxVol", kCapture, K::ReadOnly, 0, 0, S::None, S::None, 12.0},
    {L"GetAAMinVol", kCapture, K::ReadOnly, 0, 0, S::None, S::None, -34.5},
    {L"GetAAVolStep", kCapture, K::ReadOnly, 0, 0, S::None, S::None, 1.5},
    {L"AAVolumeControl", kCapture, K::Float, -34.5, 12.0, S::Channel, S::Channel, -11.25},
    {L"AAMuteControl", kCapture, K::Int, 0, 1, S::None, S::None, 1},
    {L"AAVolumeScalarControl", kCapture, K::Float, 0.0, 1.0, S::Channel, S::Channel, 0.5},
    {L"Enable_MAGICVOICE", kCapture, K::Int, 0, 1, S::None, S::None, 0},
    {L"MagicVoice_Selection", kCapture, K::Int, 0, 3, S::None, S::None, 0},
    {L"Enable_MICECHO", kCapture, K::Int, 0, 1, S::None, S::None, 0},
    {L"Enable_ENC_LFX", kCapture, K::Int, 0, 1, S::Channel, S::None, 0},
    {L"VirtualSurroundEffectControl", kPlayback, K::Int, 0, 1, S::Arguments, S::Arguments, 0},
    {L"Enable_EQ_GFX", kPlayback, K::Int, 0, 1, S::None, S::None, 0},
    {L"EQ_Slider1", kPlayback, K::Int, -24, 24, S::None, S::None, 0},
    {L"EQ_Slider2", kPlayback, K::Int, -24, 24, S::None, S::None, 0},
    {L"EQ_Slider3", kPlayback, K::Int, -24, 24, S::None, S::None, 0},
    {L"EQ_Slider4", kPlayback, K::Int, -24, 24, S::None, S::None, 0},
    {L"EQ_Slider5", kPlayback, K::Int, -24, 24, S::None, S::None, 0},
    {L"EQ_Slider6", kPlayback, K::Int, -24, 24, S::None, S::None, 0},
    {L"EQ_Slider7", kPlayback, K::Int, -24, 24, S::None, S::None, 0},
    {L"EQ_Slider8", kPlayback, K::Int, -24, 24, S::None, S::None, 0},
    {L"EQ_Slider9", kPlayback, K::Int, -24, 24, S::None, S::None, 0},
    {L"EQ_Slider10", kPlayback, K::Int, -24, 24, S::None, S::None, 0},
    {L"Enable_RFX_GFX", kPlayback, K::Int, 0, 1, S::None, S::None, 0},
    {L"RFX_ENVIRONMENT", kPlayback, K::Int, 0, 25, S::None, S::None, 0},
    {L"RFX_ROOMSIZE", kPlayback, K::Int, 0, 100, S::None, S::None, 0},
};

const VolumePair kPairs[] = {
    {L"VolumeScalarControl", L"VolumeControl", L"GetMinVol", L"GetMaxVol"},
    {L"AAVolumeScalarControl", L"AAVolumeControl", L"GetAAMinVol", L"GetAAMaxVol"},
};

}  // namespace

const AudioProperty* FindAudioProperty(const std::wstring& name) {
  for (const auto& p : kProperties)
    if (name == p.name) return &p;
  return nullptr;
}

const VolumePair* FindVolumePair(const std::wstring& name) {
  for (const auto& p : kPairs)
    if (name == p.scalar || name == p.level) return &p;
  return nullptr;
}

const AudioProperty* AudioProperties(int* count) {
  *count = static_cast<int>(std::size(kProperties));
  return kProperties;
}

}  // namespace osconf
