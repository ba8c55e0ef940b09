// The headset's binding to the vendor audio-configuration library osConfLib: loading it from the "SDK"
// folder beside the program, its entry points resolved by name, the two endpoints the headset uses (one
// playback, one capture) with their feature flags, and the property calls with their value buffers.
//
// The entry points and the endpoint records are process-wide and shared by every headset page; they are
// used on the user-interface thread only. A missing library or export makes every call of it fail
// without being made.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "osConfLib.h"

// One endpoint as the library describes it: the identity GetDeviceById fills (int 1 the kind code,
// int 3 the state code) and three items of its "GetSupportFeature" answer.
struct AudioEndpoint {
  OsConfIdentity identity{};
  int32_t featureFlags = 0;  // item 0; kMagicVoiceFeature on the capture endpoint: magic voice works
  int32_t featureItem4 = 0;
  int32_t featureItem6 = 0;

  int32_t KindCode() const { return identity.v[1]; }
  int32_t StateCode() const { return identity.v[3]; }
  bool IsPresent() const { return KindCode() > 0; }
};
static_assert(sizeof(AudioEndpoint) == 28);

inline constexpr int32_t kMagicVoiceFeature = 0x20000;

// The three ints of a property's argument record; the surround property is called with {4, -1, 0}.
struct AudioPropertyArgs {
  int32_t v[3] = {-1, -1, 0};
};
static_assert(sizeof(AudioPropertyArgs) == sizeof(OsConfPropertyArgs));

// A value buffer of the headset page: sets carry their value in the first four bytes, gets receive the
// value as UTF-16 decimal text.
inline constexpr size_t kAudioValueBufferSize = 1024;
using AudioValueBuffer = std::array<uint8_t, kAudioValueBufferSize>;

// The ten band properties in band order.
inline constexpr int kEqSliderCount = 10;
extern const wchar_t* const EqSliderNames[kEqSliderCount];

// The eleven exports, resolved by name; null when the library or the export is missing.
struct ConfLibEntryPoints {
  ConfLibInitFn ConfLibInit = nullptr;
  GetDeviceByIdFn GetDeviceById = nullptr;
  PropertyControlFn PropertyControl = nullptr;
  RegisterCallbackFunctionFn RegisterCallbackFunction = nullptr;
  GetDeviceCountFn GetDeviceCount = nullptr;
  CreateDeviceListFn CreateDeviceList = nullptr;
  ConfLibUnInitFn ConfLibUnInit = nullptr;
  ShowAsioPanelFn ShowAsioPanel = nullptr;
  PlayTestSoundFn PlayTestSound = nullptr;
  StopTestSoundFn StopTestSound = nullptr;
  CloseTestSoundFn CloseTestSound = nullptr;
};
ConfLibEntryPoints& ConfLib();

// The endpoint of the equaliser, surround and room-effect properties, and the endpoint of the
// microphone, monitor and voice-effect properties. A record whose kind code is 0 stands for none.
extern AudioEndpoint PlaybackEndpoint;
extern AudioEndpoint CaptureEndpoint;

// The result of a call that could not be made (library or export missing).
inline constexpr int kConfLibMissing = -1;
// At most this many endpoints of one flow are looked at, whatever the library counts.
inline constexpr int kMaxAudioEndpoints = 64;

// 1 when the Windows major version is above 5, or 5 with a minor version above 2.
int IsVistaOrLater();
// The library's path: the program's folder + "SDK/x86/vista/osConfLib.dll" (or ".../xp/..." before
// Vista).
std::wstring ConfLibPath(bool vistaOrLater);
// Loads the library and resolves the exports; 1 when it is loaded. Loading again keeps one copy.
int LoadConfLib();

// The calls; a missing export answers kConfLibMissing.
int CallConfLibInit();
int CallCreateDeviceList();
// The number of endpoints of a flow (0 playback, 1 capture), clamped to 0..kMaxAudioEndpoints; 0 on failure.
int AudioEndpointCount(int flow);
bool AudioEndpointAt(int flow, int index, OsConfIdentity& identity);
int AudioPropertyControl(const AudioEndpoint& endpoint, const wchar_t* property, void** first, void** second,
                         int operation);

// Playback: the first active endpoint of kind 1, else 12, else 7, else 4; capture: the first of kind 2.
// A record for which nothing is found keeps its contents. Then the features of capture and playback.
void ChooseAudioEndpoints();
// The feature items of an endpoint from "GetSupportFeature"; nothing for a record without an endpoint.
void ReadSupportFeatures(AudioEndpoint& endpoint);
// Pieces of the text between runs of delimiter characters; runs give no empty pieces.
std::vector<std::wstring> SplitText(const std::wstring& text, const std::wstring& delimiters);

// A get's answer: the UTF-16 text in the buffer, read only within its size and up to its first zero
// unit; the buffer's last unit is forced to zero first.
std::wstring AudioReplyText(uint8_t* buffer, size_t size);
bool ParseAudioInt(const std::wstring& text, int32_t& value);
bool ParseAudioFloat(const std::wstring& text, double& value);
// A level from a scalar 0..1: value x 100 truncated toward zero (0.755 gives 75), read with a tolerance
// for the float the library keeps (0.29 gives 29).
int32_t ScalarToLevel(double scalar);

// Forgets the endpoints (both records zero); the next ChooseAudioEndpoints starts afresh.
void ClearAudioEndpoints();
