// The headset page's audio start-up, the defaults of properties the headset does not hold yet, the read
// of its audio state into the page, and the property calls with the page's value buffers.
#include <afxwin.h>
#include <dbt.h>

#include <cstring>
#include <string>

#include "DebugLog.h"
#include "MoraventHS7241Device.h"

namespace {

constexpr int kGet = 0;
constexpr int kSet = 1;

// KSCATEGORY_AUDIO {6994AD04-93EF-11D0-A3CC-00A0C9223196}
constexpr GUID kAudioInterfaceClass = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// The surround property's argument record.
AudioPropertyArgs SurroundArgs() {
  AudioPropertyArgs args;
  args.v[0] = 4;
  return args;
}

template <class T>
void PutValue(AudioValueBuffer& buffer, T value) {
  buffer.fill(0);
  std::memcpy(buffer.data(), &value, sizeof(value));
}

}  // namespace

// ---- Property calls ---------------------------------------------------------------------------------

int CMoraventHS7241Device::SetAudioInt(const AudioEndpoint& endpoint, const wchar_t* property, int32_t value) {
  PutValue(m_audioBuffers[B0], value);
  void* first = m_audioBuffers[B0].data();
  const int result = AudioPropertyControl(endpoint, property, &first, nullptr, kSet);
  if (result != 0) DebugLog(std::wstring(L"osConfLib: set of ") + property + L" failed (" + std::to_wstring(result) + L")");
  return result;
}

int CMoraventHS7241Device::SetAudioFloat(const AudioEndpoint& endpoint, const wchar_t* property, float value,
                                         int32_t channel) {
  PutValue(m_audioBuffers[B0], value);
  PutValue(m_audioBuffers[B1], channel);
  void* first = m_audioBuffers[B0].data();
  void* second = m_audioBuffers[B1].data();
  const int result = AudioPropertyControl(endpoint, property, &first, &second, kSet);
  if (result != 0) DebugLog(std::wstring(L"osConfLib: set of ") + property + L" failed (" + std::to_wstring(result) + L")");
  return result;
}

int CMoraventHS7241Device::GetAudio(const AudioEndpoint& endpoint, const wchar_t* property, AudioValueBuffer& first,
                                    Second second, int32_t channel, std::wstring* text) {
  first.fill(0);
  void* firstPointer = first.data();
  AudioPropertyArgs args = SurroundArgs();
  void* secondPointer = nullptr;
  if (second == Second::Channel) {
    PutValue(m_audioBuffers[B3], channel);
    secondPointer = m_audioBuffers[B3].data();
  } else if (second == Second::Surround) {
    secondPointer = &args;
  }
  const int result =
      AudioPropertyControl(endpoint, property, &firstPointer, second == Second::None ? nullptr : &secondPointer, kGet);
  // The answer is read from the page's own buffer, within its size, whatever the library did with the
  // pointer it was given.
  if (result == 0 && text != nullptr) *text = AudioReplyText(first.data(), first.size());
  return result;
}

bool CMoraventHS7241Device::GetAudioInt(const AudioEndpoint& endpoint, const wchar_t* property, int32_t& value) {
  std::wstring text;
  if (GetAudio(endpoint, property, m_audioBuffers[B2], Second::None, 0, &text) != 0) return false;
  if (ParseAudioInt(text, value)) return true;
  DebugLog(std::wstring(L"osConfLib: ") + property + L" answered no integer");
  return false;
}

bool CMoraventHS7241Device::GetAudioFloat(const AudioEndpoint& endpoint, const wchar_t* property, int32_t channel,
                                          double& value) {
  std::wstring text;
  if (GetAudio(endpoint, property, m_audioBuffers[B2], Second::Channel, channel, &text) != 0) return false;
  if (ParseAudioFloat(text, value)) return true;
  DebugLog(std::wstring(L"osConfLib: ") + property + L" answered no number");
  return false;
}

// ---- Start-up ---------------------------------------------------------------------------------------

void CMoraventHS7241Device::InitAudio() {
  if (!IsVistaOrLater()) {
    RegisterAudioNotification();
    RegisterWindowMessageW(L"winmm_devicechange");
  }
  if (LoadConfLib()) {
    const int result = CallConfLibInit();
    if (result != 0) {
      DebugLog(L"osConfLib: ConfLibInit failed (" + std::to_wstring(result) + L")");
      AfxMessageBox(L"ConfLibInit called failed!", MB_OK);
    }
  }
  CallCreateDeviceList();
  if (AudioEndpointCount(0) == 0) {
    DebugLog(L"osConfLib: no playback endpoint");
    return;
  }
  ChooseAudioEndpoints();
  ApplyAudioDefaults();
  ReadAudioState(0);
}

int CMoraventHS7241Device::RegisterAudioNotification() {
  if (m_audioNotification != nullptr) {
    UnregisterDeviceNotification(m_audioNotification);
    m_audioNotification = nullptr;
  }
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof(filter);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = kAudioInterfaceClass;
  m_audioNotification = RegisterDeviceNotificationW(GetMainWindow(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (m_audioNotification == nullptr) DebugLog(L"audio device notification not registered");
  return m_audioNotification != nullptr ? 1 : 0;
}

void CMoraventHS7241Device::ApplyAudioDefaults() {
  const AudioEndpoint& playback = PlaybackEndpoint;
  const AudioEndpoint& capture = CaptureEndpoint;
  AudioValueBuffer& b2 = m_audioBuffers[B2];

  // Surround off.
  if (GetAudio(playback, L"VirtualSurroundEffectControl", b2, Second::Surround, 0, nullptr) != 0) {
    PutValue(m_audioBuffers[B0], int32_t{0});
    AudioPropertyArgs args = SurroundArgs();
    void* first = m_audioBuffers[B0].data();
    void* second = &args;
    AudioPropertyControl(playback, L"VirtualSurroundEffectControl", &first, &second, kSet);
  }
  if (GetAudio(capture, L"Enable_ENC_LFX", b2, Second::Channel, 0, nullptr) != 0)
    SetAudioInt(capture, L"Enable_ENC_LFX", 0);
  if (GetAudio(capture, L"VolumeControl", b2, Second::Channel, -1, nullptr) != 0)
    SetAudioFloat(capture, L"VolumeControl", 0.0f, -1);

  // The equaliser and the room effect, in their own buffer.
  std::vector<const wchar_t*> playbackSwitches{L"Enable_EQ_GFX"};
  playbackSwitches.insert(playbackSwitches.end(), std::begin(EqSliderNames), std::end(EqSliderNames));
  for (const wchar_t* name : {L"Enable_RFX_GFX", L"RFX_ENVIRONMENT", L"RFX_ROOMSIZE"}) playbackSwitches.push_back(name);
  AudioValueBuffer& b4 = m_audioBuffers[B4];
  for (const wchar_t* property : playbackSwitches) {
    if (GetAudio(playback, property, b4, Second::None, 0, nullptr) == 0) continue;
    PutValue(b4, int32_t{0});
    void* first = b4.data();
    AudioPropertyControl(playback, property, &first, nullptr, kSet);
  }

  if (GetAudio(capture, L"MuteControl", b2, Second::None, 0, nullptr) != 0) SetAudioInt(capture, L"MuteControl", 0);
  if (GetAudio(capture, L"VolumeScalarControl", b2, Second::Channel, -1, nullptr) != 0)
    SetAudioFloat(capture, L"VolumeScalarControl", 0.0f, -1);
  if (GetAudio(capture, L"AAVolumeControl", b2, Second::Channel, 0, nullptr) != 0)
    SetAudioFloat(capture, L"AAVolumeControl", 0.0f, 0);
  if (GetAudio(capture, L"AAMuteControl", b2, Second::None, 0, nullptr) != 0) SetAudioInt(capture, L"AAMuteControl", 0);
  if (GetAudio(capture, L"AAVolumeScalarControl", b2, Second::Channel, 0, nullptr) != 0)
    SetAudioFloat(capture, L"AAVolumeScalarControl", 0.0f, 0);
  for (const wchar_t* property : {L"Enable_MAGICVOICE", L"MagicVoice_Selection"})
    if (GetAudio(capture, property, b2, Second::None, 0, nullptr) != 0) SetAudioInt(capture, property, 0);
}

// ---- The headset's audio state ------------------------------------------------------------------------

void CMoraventHS7241Device::ReadAudioState(int) {
  const AudioEndpoint& capture = CaptureEndpoint;
  AudioValueBuffer& b2 = m_audioBuffers[B2];
  HeadsetSystemSetStages& s = m_systemSetStages;

  for (const wchar_t* property : {L"GetMaxVol", L"GetMinVol", L"GetVolStep"})
    GetAudio(capture, property, b2, Second::None, 0, nullptr);
  GetAudio(capture, L"VolumeControl", b2, Second::Channel, -1, nullptr);
  int32_t mute = 0;
  if (GetAudioInt(capture, L"MuteControl", mute)) {
    m_micInMute = mute;
    s.MicInSelect = mute == 0 ? 1 : 0;
  }
  double scalar = 0;
  if (GetAudioFloat(capture, L"VolumeScalarControl", -1, scalar)) s.MicInValue = ScalarToLevel(scalar);

  // Without a monitor the monitor values and the band reads are left out.
  if (GetAudio(capture, L"GetAAMaxVol", b2, Second::None, 0, nullptr) == 0) {
    for (const wchar_t* property : {L"GetAAMinVol", L"GetAAVolStep"}) GetAudio(capture, property, b2, Second::None, 0, nullptr);
    GetAudio(capture, L"AAVolumeControl", b2, Second::Channel, 0, nullptr);
    if (GetAudioInt(capture, L"AAMuteControl", mute)) {
      m_micMonitorMute = mute;
      s.MicMoniterSelect = mute == 0 ? 1 : 0;
    }
    if (GetAudioFloat(capture, L"AAVolumeScalarControl", 0, scalar)) s.MicMoniterValue = ScalarToLevel(scalar);
    for (const wchar_t* property : EqSliderNames) GetAudio(PlaybackEndpoint, property, b2, Second::None, 0, nullptr);
  }

  int32_t value = 0;
  if (GetAudioInt(capture, L"Enable_MAGICVOICE", value) && (capture.featureFlags & kMagicVoiceFeature) != 0)
    s.MagicEnable = value;
  if (GetAudioInt(capture, L"MagicVoice_Selection", value) && value >= 0 && value < kMagicVoiceCount)
    s.MagicType = value + 1;
}
