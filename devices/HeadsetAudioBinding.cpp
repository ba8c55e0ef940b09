#include "HeadsetAudioBinding.h"

#include <afxwin.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "DebugLog.h"

namespace {

template <class Fn>
Fn Resolve(HMODULE module, const char* name) {
  FARPROC proc = GetProcAddress(module, name);
  if (proc == nullptr) DebugLog(std::wstring(L"osConfLib: no export ") + std::wstring(name, name + std::strlen(name)));
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

constexpr int kPlaybackFlow = 0;
constexpr int kCaptureFlow = 1;
constexpr int32_t kActiveState = 1;
constexpr int32_t kCaptureKind = 2;
// Playback kinds in the order of preference.
constexpr int32_t kPlaybackKinds[] = {1, 12, 7, 4};
constexpr int kFeatureItems = 7;
// The feature query's own buffer: twice a value buffer, the first half zeroed.
constexpr size_t kFeatureBufferSize = 2 * kAudioValueBufferSize;

}  // namespace

const wchar_t* const EqSliderNames[kEqSliderCount] = {
    L"EQ_Slider1", L"EQ_Slider2", L"EQ_Slider3", L"EQ_Slider4", L"EQ_Slider5",
    L"EQ_Slider6", L"EQ_Slider7", L"EQ_Slider8", L"EQ_Slider9", L"EQ_Slider10",
};

AudioEndpoint PlaybackEndpoint;
AudioEndpoint CaptureEndpoint;

ConfLibEntryPoints& ConfLib() {
  static ConfLibEntryPoints entryPoints;
  return entryPoints;
}

int IsVistaOrLater() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExW(&version)) return 1;
  return version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion > 2) ? 1 : 0;
}

std::wstring ConfLibPath(bool vistaOrLater) {
  WCHAR exe[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  if (length > MAX_PATH) length = MAX_PATH;
  std::wstring folder(exe, length);
  const size_t cut = folder.rfind(L'\\');
  folder = cut == std::wstring::npos ? std::wstring() : folder.substr(0, cut + 1);
  return folder + (vistaOrLater ? L"SDK/x86/vista/osConfLib.dll" : L"SDK/x86/xp/osConfLib.dll");
}

int LoadConfLib() {
  const std::wstring path = ConfLibPath(IsVistaOrLater() != 0);
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    DebugLog(L"osConfLib not loaded: " + path);
    return 0;
  }
  ConfLibEntryPoints& lib = ConfLib();
  lib.ConfLibInit = Resolve<ConfLibInitFn>(module, "ConfLibInit");
  lib.GetDeviceById = Resolve<GetDeviceByIdFn>(module, "GetDeviceById");
  lib.PropertyControl = Resolve<PropertyControlFn>(module, "PropertyControl");
  lib.RegisterCallbackFunction = Resolve<RegisterCallbackFunctionFn>(module, "RegisterCallbackFunction");
  lib.GetDeviceCount = Resolve<GetDeviceCountFn>(module, "GetDeviceCount");
  lib.CreateDeviceList = Resolve<CreateDeviceListFn>(module, "CreateDeviceList");
  lib.ConfLibUnInit = Resolve<ConfLibUnInitFn>(module, "ConfLibUnInit");
  lib.ShowAsioPanel = Resolve<ShowAsioPanelFn>(module, "ShowAsioPanel");
  lib.PlayTestSound = Resolve<PlayTestSoundFn>(module, "PlayTestSound");
  lib.StopTestSound = Resolve<StopTestSoundFn>(module, "StopTestSound");
  lib.CloseTestSound = Resolve<CloseTestSoundFn>(module, "CloseTestSound");
  return 1;
}

int CallConfLibInit() { return ConfLib().ConfLibInit ? ConfLib().ConfLibInit() : kConfLibMissing; }

int CallCreateDeviceList() { return ConfLib().CreateDeviceList ? ConfLib().CreateDeviceList() : kConfLibMissing; }

int AudioEndpointCount(int flow) {
  if (ConfLib().GetDeviceCount == nullptr) return 0;
  int count = 0;
  if (ConfLib().GetDeviceCount(flow, &count) != 0) return 0;
  if (count < 0) return 0;
  if (count > kMaxAudioEndpoints) {
    DebugLog(L"osConfLib counts " + std::to_wstring(count) + L" endpoints; the first " +
             std::to_wstring(kMaxAudioEndpoints) + L" are looked at");
    return kMaxAudioEndpoints;
  }
  return count;
}

bool AudioEndpointAt(int flow, int index, OsConfIdentity& identity) {
  identity = OsConfIdentity{};
  return ConfLib().GetDeviceById != nullptr && ConfLib().GetDeviceById(flow, index, &identity) == 0;
}

int AudioPropertyControl(const AudioEndpoint& endpoint, const wchar_t* property, void** first, void** second,
                         int operation) {
  if (ConfLib().PropertyControl == nullptr) return kConfLibMissing;
  return ConfLib().PropertyControl(endpoint.identity, property, first, second, operation);
}

void ChooseAudioEndpoints() {
  const int playbackCount = AudioEndpointCount(kPlaybackFlow);
  bool found = false;
  for (int32_t kind : kPlaybackKinds) {
    for (int i = 0; i < playbackCount && !found; ++i) {
      OsConfIdentity identity;
      if (!AudioEndpointAt(kPlaybackFlow, i, identity)) continue;
      if (identity.v[1] == kind && identity.v[3] == kActiveState) {
        PlaybackEndpoint.identity = identity;
        found = true;
      }
    }
    if (found) break;
  }
  const int captureCount = AudioEndpointCount(kCaptureFlow);
  for (int i = 0; i < captureCount; ++i) {
    OsConfIdentity identity;
    if (AudioEndpointAt(kCaptureFlow, i, identity) && identity.v[1] == kCaptureKind) {
      CaptureEndpoint.identity = identity;
      break;
    }
  }
  ReadSupportFeatures(CaptureEndpoint);
  ReadSupportFeatures(PlaybackEndpoint);
}

void ReadSupportFeatures(AudioEndpoint& endpoint) {
  if (!endpoint.IsPresent()) return;
  std::vector<uint8_t> buffer(kFeatureBufferSize, 0);
  void* first = buffer.data();
  if (AudioPropertyControl(endpoint, L"GetSupportFeature", &first, nullptr, 0) != 0) {
    DebugLog(L"osConfLib: GetSupportFeature failed");
    return;
  }
  const std::vector<std::wstring> items = SplitText(AudioReplyText(buffer.data(), buffer.size()), L",");
  if (items.size() < kFeatureItems) {
    DebugLog(L"osConfLib: a feature answer of fewer than seven items");
    AfxMessageBox(L"UpdateAPOAvailable failed!", MB_OK);
    return;
  }
  // An item that is no number reads as 0.
  int32_t values[kFeatureItems] = {};
  for (int i : {0, 4, 6})
    if (!ParseAudioInt(items[static_cast<size_t>(i)], values[i])) values[i] = 0;
  endpoint.featureFlags = values[0];
  endpoint.featureItem4 = values[4];
  endpoint.featureItem6 = values[6];
}

std::vector<std::wstring> SplitText(const std::wstring& text, const std::wstring& delimiters) {
  std::vector<std::wstring> pieces;
  size_t at = 0;
  while (at < text.size()) {
    at = text.find_first_not_of(delimiters, at);
    if (at == std::wstring::npos) break;
    size_t end = text.find_first_of(delimiters, at);
    if (end == std::wstring::npos) end = text.size();
    pieces.push_back(text.substr(at, end - at));
    at = end;
  }
  return pieces;
}

std::wstring AudioReplyText(uint8_t* buffer, size_t size) {
  const size_t units = size / sizeof(char16_t);
  if (buffer == nullptr || units == 0) return std::wstring();
  std::memset(buffer + (units - 1) * sizeof(char16_t), 0, sizeof(char16_t));
  std::wstring text;
  for (size_t i = 0; i < units; ++i) {
    char16_t unit;
    std::memcpy(&unit, buffer + i * sizeof(char16_t), sizeof(unit));
    if (unit == 0) break;
    text.push_back(static_cast<wchar_t>(unit));
  }
  return text;
}

namespace {

// The whole text is one number, with blanks around it at most.
bool OnlyBlanks(const wchar_t* at) {
  while (*at != 0 && std::iswspace(static_cast<wint_t>(*at))) ++at;
  return *at == 0;
}

}  // namespace

bool ParseAudioInt(const std::wstring& text, int32_t& value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  errno = 0;
  const long long parsed = std::wcstoll(text.c_str(), &end, 10);
  if (end == text.c_str() || errno != 0 || !OnlyBlanks(end) || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

bool ParseAudioFloat(const std::wstring& text, double& value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  errno = 0;
  const double parsed = std::wcstod(text.c_str(), &end);
  if (end == text.c_str() || errno != 0 || !OnlyBlanks(end) || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

int32_t ScalarToLevel(double scalar) {
  constexpr double kTolerance = 1e-6;
  double level = scalar * 100.0;
  level += level < 0 ? -kTolerance : kTolerance;
  if (level > INT32_MAX) return INT32_MAX;
  if (level < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(std::trunc(level));
}

void ClearAudioEndpoints() {
  PlaybackEndpoint = AudioEndpoint{};
  CaptureEndpoint = AudioEndpoint{};
}
