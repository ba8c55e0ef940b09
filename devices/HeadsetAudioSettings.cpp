// The user's audio operations of the headset page: equaliser presets, band sliders and custom
// equalisers, microphone and monitor volume and mute, and magic voice. Each talks to the audio library,
// updates its panel, keeps the settings record in the profile and writes the profile file.
#include <string>

#include "DebugLog.h"
#include "HeadsetEqPresets.h"
#include "MagicControlUI.h"
#include "MoraventHS7241Device.h"
#include "Voice7241ControlUI.h"

namespace {

constexpr int kCustomEq = CHs7241Profiledata::kCustomEqType;
constexpr int kBands = CHs7241Profiledata::kBandCount;
constexpr int kAllChannels = -1;
constexpr int kFirstChannel = 0;
constexpr int kSecondChannel = 1;

}  // namespace

// ---- Equaliser ------------------------------------------------------------------------------------------

void CMoraventHS7241Device::SelectEqPreset(int n) {
  if (n == kCustomEq) {
    m_systemSetStages.EqType = kCustomEq;
    if (m_voicePanel != nullptr) {
      m_voicePanel->SelectEqType(kCustomEq);
      m_voicePanel->EnableCustomEq(true);
    }
    ApplyCustomEq();
    SaveProfile();
    return;
  }
  const HeadsetEqBands* preset = HeadsetEqPreset(n);
  if (preset == nullptr) return;
  SetAudioInt(PlaybackEndpoint, L"Enable_EQ_GFX", 1);
  for (int i = 0; i < kBands; ++i) {
    const int value = (*preset)[static_cast<size_t>(i)];
    if (m_voicePanel != nullptr) m_voicePanel->SetEqBandValue(i, value);
    m_bandList[static_cast<size_t>(i)] = value;
    SetAudioInt(PlaybackEndpoint, EqSliderNames[i], value);
  }
  m_systemSetStages.EqType = n;
  if (m_voicePanel != nullptr) {
    m_voicePanel->SelectEqType(n);
    m_voicePanel->EnableCustomEq(false);
  }
  m_profile.SetSystemSetStages(m_systemSetStages);
  m_profile.SetEQHzValueInfo(n, m_bandList);
  SaveProfile();
}

void CMoraventHS7241Device::SetEqBand(int band) {
  if (band < 0 || band >= kBands || m_voicePanel == nullptr) return;
  if (m_systemSetStages.EqType != kCustomEq) {
    m_systemSetStages.EqType = kCustomEq;
    m_voicePanel->SelectEqType(kCustomEq);
    m_voicePanel->SelectCustomEq(-1);
    m_voicePanel->EnableCustomEq(true);
  }
  // Only the headset hears the band; the profile changes when a custom equaliser is saved.
  SetAudioInt(PlaybackEndpoint, EqSliderNames[band], m_voicePanel->GetEqBandValue(band));
}

int CMoraventHS7241Device::SaveCustomEq() {
  if (m_voicePanel == nullptr) return -1;
  CVoice7241ControlUI& voice = *m_voicePanel;
  const CDuiString name = voice.GetCustomEqNameText();
  int index = -1;
  if (name.IsEmpty()) {
    index = voice.GetCustomEqIndex();
    if (index < 0 || index >= CHs7241Profiledata::kMaxCustomEqs) return -1;
  } else {
    const int count = voice.GetCustomEqCount();
    if (count >= CHs7241Profiledata::kMaxCustomEqs) return -1;
    for (int i = 0; i < count; ++i)
      if (voice.GetCustomEqName(i).CompareNoCase(name) == 0) return 0;
    voice.AddCustomEq(name);
    m_customEqNames.push_back(name);
    index = voice.GetCustomEqCount() - 1;
  }
  for (int i = 0; i < kBands; ++i) m_bandList[static_cast<size_t>(i)] = voice.GetEqBandValue(i);
  m_systemSetStages.CustomEqSeletIndex = index;
  if (!name.IsEmpty()) voice.SelectCustomEq(index);
  m_profile.SetSystemSetStages(m_systemSetStages);
  m_profile.SetCustomEQHzValueInfo(index, m_bandList);
  if (!name.IsEmpty()) m_profile.SetCustomEQNameInfo(m_customEqNames);
  SaveProfile();
  return 1;
}

void CMoraventHS7241Device::DeleteCustomEq() {
  if (m_voicePanel == nullptr) return;
  CVoice7241ControlUI& voice = *m_voicePanel;
  const int removed = voice.GetCustomEqIndex();
  if (removed < 0) return;
  voice.RemoveCustomEq(removed);
  const int count = voice.GetCustomEqCount();
  // Every remaining name keeps its own values.
  for (int i = removed; i < count; ++i) m_profile.SetCustomEQHzValueInfo(i, m_profile.GetCustomEQHzValueInfo(i + 1));
  if (count > 0) {
    m_customEqNames.clear();
    for (int i = 0; i < count; ++i) m_customEqNames.push_back(voice.GetCustomEqName(i));
    m_systemSetStages.CustomEqSeletIndex = 0;
    voice.SelectCustomEq(0);
    m_profile.SetSystemSetStages(m_systemSetStages);
    m_bandList = m_profile.GetCustomEQHzValueInfo(0);
  } else {
    m_customEqNames.clear();
    m_systemSetStages.EqType = 1;
    voice.SelectEqType(1);
    m_profile.SetSystemSetStages(m_systemSetStages);
    m_bandList = m_profile.GetEQHzValueInfo(1);
    voice.EnableCustomEq(false);
  }
  m_bandList.resize(kBands, 0);
  ShowBands();
  m_profile.SetCustomEQNameInfo(m_customEqNames);
  SaveProfile();
}

void CMoraventHS7241Device::ApplyCustomEq() {
  if (m_voicePanel == nullptr) return;
  const int index = m_voicePanel->GetCustomEqIndex();
  if (index < 0 || index >= CHs7241Profiledata::kMaxCustomEqs) return;
  m_bandList = m_profile.GetCustomEQHzValueInfo(index);
  m_bandList.resize(kBands, 0);
  SetAudioInt(PlaybackEndpoint, L"Enable_EQ_GFX", 1);
  ShowBands();
  for (int i = 0; i < kBands; ++i) SetAudioInt(PlaybackEndpoint, EqSliderNames[i], m_bandList[static_cast<size_t>(i)]);
  m_systemSetStages.CustomEqSeletIndex = index;
  StoreAndSave();
}

// ---- Microphone and monitor ---------------------------------------------------------------------------

void CMoraventHS7241Device::SetMicInVolume() {
  const int level = m_voicePanel != nullptr ? m_voicePanel->GetMicInLevel() : -1;
  if (SetAudioFloat(CaptureEndpoint, L"VolumeScalarControl", static_cast<float>(level / 100.0), kAllChannels) != 0) {
    // The slider goes back to the level the headset has.
    if (m_voicePanel != nullptr) m_voicePanel->SetMicInLevel(m_systemSetStages.MicInValue);
    return;
  }
  GetAudio(CaptureEndpoint, L"VolumeControl", m_audioBuffers[B2], Second::Channel, kAllChannels, nullptr);
  m_systemSetStages.MicInValue = level;
  StoreAndSave();
}

void CMoraventHS7241Device::SetMicMonitorVolume() {
  const int level = m_voicePanel != nullptr ? m_voicePanel->GetMicMonitorLevel() : -1;
  if (SetAudioFloat(CaptureEndpoint, L"AAVolumeScalarControl", static_cast<float>(level / 100.0), kFirstChannel) != 0) {
    if (m_voicePanel != nullptr) m_voicePanel->SetMicMonitorLevel(m_systemSetStages.MicMoniterValue);
    return;
  }
  GetAudio(CaptureEndpoint, L"AAVolumeControl", m_audioBuffers[B2], Second::Channel, kSecondChannel, nullptr);
  m_systemSetStages.MicMoniterValue = level;
  StoreAndSave();
}

void CMoraventHS7241Device::ToggleMicInMute() {
  m_micInMute = m_micInMute != 0 ? 0 : 1;
  if (m_voicePanel != nullptr) m_voicePanel->SetMicInEnabled(m_micInMute == 0);
  if (SetAudioInt(CaptureEndpoint, L"MuteControl", m_micInMute) != 0) {
    // The switch shows what the headset still has.
    m_micInMute = m_micInMute != 0 ? 0 : 1;
    if (m_voicePanel != nullptr) m_voicePanel->SetMicInEnabled(m_micInMute == 0);
    return;
  }
  m_systemSetStages.MicInSelect = m_micInMute == 0 ? 1 : 0;
  StoreAndSave();
}

void CMoraventHS7241Device::ToggleMicMonitorMute() {
  m_micMonitorMute = m_micMonitorMute != 0 ? 0 : 1;
  if (m_voicePanel != nullptr) m_voicePanel->SetMicMonitorEnabled(m_micMonitorMute == 0);
  if (SetAudioInt(CaptureEndpoint, L"AAMuteControl", m_micMonitorMute) != 0) {
    m_micMonitorMute = m_micMonitorMute != 0 ? 0 : 1;
    if (m_voicePanel != nullptr) m_voicePanel->SetMicMonitorEnabled(m_micMonitorMute == 0);
    return;
  }
  m_systemSetStages.MicMoniterSelect = m_micMonitorMute == 0 ? 1 : 0;
  StoreAndSave();
}

// ---- Magic voice ----------------------------------------------------------------------------------------

void CMoraventHS7241Device::ToggleMagicVoice() {
  const int on = m_magicPanel != nullptr && m_magicPanel->IsMagicEnabled() ? 1 : 0;
  if (m_magicPanel != nullptr) m_magicPanel->EnableMagicOptions(on != 0);
  SetAudioInt(CaptureEndpoint, L"Enable_MAGICVOICE", on);
  if (on) SetAudioInt(CaptureEndpoint, L"Enable_MICECHO", 0);
  m_systemSetStages.MagicEnable = on;
  StoreAndSave();
}

void CMoraventHS7241Device::SelectMagicVoice(int n) {
  if (n < 1 || n > kMagicVoiceCount) {
    if (n != 0) DebugLog(L"headset: no magic voice " + std::to_wstring(n));
    return;
  }
  SetAudioInt(CaptureEndpoint, L"MagicVoice_Selection", n - 1);
  m_systemSetStages.MagicType = n;
  if (m_magicPanel != nullptr) m_magicPanel->SelectMagicMode(n);
  StoreAndSave();
}
