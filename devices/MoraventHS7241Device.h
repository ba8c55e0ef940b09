// CMoraventHS7241Device: the settings page of the USB headset and the object that talks to it. It drives
// the headset's 13 LEDs through the light engine and its 17-byte LED reports, reads the headset's light
// block when the headset asks for a sync and writes it back after a light change, listens to the
// headset's consumer collection, and keeps the audio settings (equaliser, microphone, monitor, magic
// voice) through the vendor audio library (HeadsetAudioBinding.h).
//
// Files: MoraventHS7241Device.cpp (page, profile, light, block, power), HeadsetAudioState.cpp (the audio
// start-up and the read of the audio state), HeadsetAudioSettings.cpp (the user's audio operations).
//
// Threads: everything runs on the user-interface thread except the light thread (the engine, which reads
// the light state's mode and speed as atomic bytes) and the listener (the base's, which hands sync
// requests to the user-interface thread).
#pragma once
#include <array>
#include <vector>

#include "HeadsetAudioBinding.h"
#include "Hs7241Profiledata.h"
#include "MoraventUSBDevice.h"
#include "MousePadSettingsBlock.h"
#include "PadLightEngine.h"

class CMagicControlUI;
class CVoice7241ControlUI;

// The headset keeps its 21-byte block as the mouse pad does, and sends it the same way.
using HeadsetSettingsBlock = MousePadSettingsBlock;

class CMoraventHS7241Device : public CMoraventUSBDevice {
 public:
  static constexpr int kLedCount = 13;
  static constexpr DWORD kSyncDelayMs = 500;
  static constexpr int kMagicVoiceCount = 4;

  CMoraventHS7241Device();
  ~CMoraventHS7241Device() override;

  static DuiLib::CControlUI* CreateControl();
  LPCTSTR GetClass() const override;

  // ---- The page's operations ---------------------------------------------------------------------
  void InitPage() override;
  void BuildPage() override;
  int ApplyLightSettings() override;
  void OnDeviceConnected() override;
  void OnSyncRequest() override;
  PowerReading ReadPowerReading() override;
  int ReloadProfile() override;
  void TakeProfileRecords() override;
  void RefreshControls() override;
  void LoadDefaultProfile() override;
  // Writes the light state of on-board profile `profile` (21 bytes at profile x 64); the other words
  // are not used. 1 when written; 0 with the channel closed, when the bytes the device keeps could not
  // be read first, or for a profile outside the settings area; otherwise the first failure.
  int UploadProfileBlock(int profile, DWORD unused1 = 0, DWORD unused2 = 0, DWORD unused3 = 0,
                         DWORD unused4 = 0) override;
  void LoadNameLists() override;
  void SetProfilePaths() override;
  CDuiString GetProfileName() override;
  void SaveProfile() override;
  void SetProfileIndex(int index) override;
  void SetLightParams(DWORD w0, DWORD w1, DWORD w2, DWORD w3) override;
  LightParams GetLightParams() override;

  // Reads the current profile and its block into the light state; the second argument is not used.
  // 1 when both reads passed; otherwise the light state stays as it was and the result is 0.
  int ReadProfileSettings(int* currentProfile = nullptr, int unused = 10);
  // The power block (command 0x1A) to the power panel and the main window.
  // The frame push of the headset: the light buttons, then the twelve LED reports.
  void SendLedFrame() { PushLedFrame(); }

  // ---- Audio start-up and state (HeadsetAudioState.cpp) ---------------------------------------------
  void InitAudio();
  int RegisterAudioNotification();
  void ApplyAudioDefaults();
  void ReadAudioState(int unused = 0);

  // ---- The user's audio operations (HeadsetAudioSettings.cpp) ---------------------------------------
  void SelectEqPreset(int n);
  void SetEqBand(int band);
  // 1 saved, 0 the name exists, -1 nothing saved (no selection, or 20 custom equalisers).
  int SaveCustomEq();
  void DeleteCustomEq();
  void ApplyCustomEq();
  void SetMicInVolume();
  void SetMicMonitorVolume();
  void ToggleMicInMute();
  void ToggleMicMonitorMute();
  void ToggleMagicVoice();
  void SelectMagicVoice(int n);

  // ---- State for the main window and tests -----------------------------------------------------------
  CHs7241Profiledata& Profile() { return m_profile; }
  CBasicProfiledata* ProfileData() override { return &m_profile; }
  HeadsetSystemSetStages GetSystemSetStages() const { return m_systemSetStages; }
  const std::vector<int>& GetBandList() const { return m_bandList; }
  const std::vector<CDuiString>& GetCustomEqNames() const { return m_customEqNames; }
  const HeadsetSettingsBlock& GetLightState() const { return m_lightState; }
  int IsMicInMuted() const { return m_micInMute; }
  int IsMicMonitorMuted() const { return m_micMonitorMute; }
  HDEVNOTIFY GetAudioNotification() const { return m_audioNotification; }
  CVoice7241ControlUI* GetVoicePanel() const { return m_voicePanel; }
  CMagicControlUI* GetMagicPanel() const { return m_magicPanel; }
  PadLightEngine& LightEngineOf() { return *m_padLightEngine; }

 private:
  // The light state changed: the light thread's mode and speed follow it.
  void MirrorLightState();
  // The catch-up writes the block (the bytes the device keeps read first, unless this connection has).
  ScreenWrite PlanScreenWrite(unsigned parts, const ScreenWrite* sameParts) override;
  // Stores the settings record in the profile document and writes the profile file.
  void StoreAndSave();
  // CustomEqSeletIndex when it names one of the custom equalisers, else -1.
  int SelectedCustomEqIndex() const;
  void ShowBands();

  // Property calls with the page's value buffers: a set with its value in B0 (a second buffer B1 with
  // its channel int for the volumes), a get into `first` with an optional second argument.
  enum class Second { None, Channel, Surround };
  int SetAudioInt(const AudioEndpoint& endpoint, const wchar_t* property, int32_t value);
  int SetAudioFloat(const AudioEndpoint& endpoint, const wchar_t* property, float value, int32_t channel);
  int GetAudio(const AudioEndpoint& endpoint, const wchar_t* property, AudioValueBuffer& first, Second second,
               int32_t channel, std::wstring* text);
  bool GetAudioInt(const AudioEndpoint& endpoint, const wchar_t* property, int32_t& value);
  bool GetAudioFloat(const AudioEndpoint& endpoint, const wchar_t* property, int32_t channel, double& value);

  CHs7241Profiledata m_profile;
  CVoice7241ControlUI* m_voicePanel = nullptr;
  CMagicControlUI* m_magicPanel = nullptr;
  HeadsetSystemSetStages m_systemSetStages{};
  PadLightEngine* m_padLightEngine = nullptr;  // the page's engine (the base owns it)
  HeadsetSettingsBlock m_lightState;
  // The bytes the device keeps in its block (4 and 9..20) were read on this connection.
  bool m_keptBytesRead = false;
  bool m_lightApplied = false;  // the first apply starts the running marker whatever the mode
  HDEVNOTIFY m_audioNotification = nullptr;
  int m_micMonitorMute = 0;
  int m_micInMute = 0;
  // B0 and B1 carry the values of sets, B2 and B3 those of gets, B4 the playback defaults.
  enum AudioBufferIndex { B0, B1, B2, B3, B4, kAudioBufferCount };
  std::array<AudioValueBuffer, kAudioBufferCount> m_audioBuffers{};
  std::vector<int> m_bandList;
  std::vector<CDuiString> m_customEqNames;
};
