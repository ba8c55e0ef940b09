// The test side of our osConfLib: extra exports that set the simulated audio device up, make calls
// fail and read back the record of every call the program made. Tests load the library from the same
// path as the program (one copy per process) and reach these through osconf::Control.
//
// Outside tests, two environment variables serve a person or a test in another process:
//   OSCONFLIB_STATE  a JSON file read when the library is loaded:
//     {"endpoints": [{"flow": 0, "kind": 1, "state": 1, "features": "63,0,0,0,10,0,1",
//                     "values": {"EQ_Slider1": 3}, "missing": ["GetAAMaxVol"]}, ...],
//      "failures": [{"function": "PropertyControl", "property": "MuteControl", "operation": 1,
//                    "result": 9, "times": -1}]}
//     ("endpoints" replaces the default ones; each failure as OsConfTest_FailCall takes it);
//   OSCONFLIB_LOG    a file to which each call is appended as one line (the form of OsConfTest_CallText).
#pragma once
#include <stdint.h>
#include <uchar.h>

#include <string>
#include <vector>

#include "osConfLib.h"
#include "windows.h"

typedef struct OsConfCall {
  char function[32];          // the export's name
  int32_t result;
  int32_t flow, index;        // GetDeviceCount and GetDeviceById; -1 otherwise
  int32_t count;              // what GetDeviceCount answered; -1 otherwise
  OsConfIdentity identity;    // PropertyControl's argument, GetDeviceById's answer
  wchar_t property[64];       // PropertyControl's property name (cut to 63 characters)
  int32_t operation;          // 0 get, 1 set; -1 for the other exports
  int32_t valueInt;           // the first four bytes of the first buffer on entry, as an int
  float valueFloat;           // and as a float
  int32_t secondCount;        // ints read through the second argument: 0, 1 (channel) or 3 (arguments)
  int32_t second[3];
  char16_t reply[128];        // a get's answer as written into the first buffer (cut, terminated)
} OsConfCall;

// Back to the default device: one playback endpoint (kind 1) and one capture endpoint (kind 2), both
// active, with every property at its initial value; not initialised; no failures; an empty record.
OSCONF_API void OsConfTest_Reset(void);
OSCONF_API void OsConfTest_ClearEndpoints(void);
// Returns the new endpoint's serial (identity int 0), 0 for a flow other than 0 and 1.
OSCONF_API int OsConfTest_AddEndpoint(int flow, int kind, int state);
OSCONF_API int OsConfTest_RemoveEndpoint(int serial);
OSCONF_API int OsConfTest_SetEndpointState(int serial, int state);
// The "GetSupportFeature" answer of an endpoint (ASCII, at most 511 characters).
OSCONF_API int OsConfTest_SetFeatureReply(int serial, const char* text);
// Sets, reads or removes a value as the device holds it (a removed value fails its get with
// OSCONF_E_NO_VALUE until the program sets it). Results as PropertyControl's.
OSCONF_API int OsConfTest_SetValue(int serial, const wchar_t* property, double value);
OSCONF_API int OsConfTest_GetValue(int serial, const wchar_t* property, double* value);
OSCONF_API int OsConfTest_ClearValue(int serial, const wchar_t* property);
// The next `times` calls (-1: every call) of `function` ("PropertyControl", "ConfLibInit", ...) that
// match the property (null: any) and the operation (-1: any) answer `result` and change nothing.
OSCONF_API void OsConfTest_FailCall(const char* function, const wchar_t* property, int operation, int result,
                                    int times);
// The next successful get of the property writes these bytes (at most 1024) into the first buffer in
// place of its text: replies without a terminator or with stray bytes.
OSCONF_API void OsConfTest_SetRawReply(const wchar_t* property, const void* bytes, int size);
OSCONF_API int OsConfTest_IsInitialised(void);
OSCONF_API int OsConfTest_CallCount(void);
OSCONF_API int OsConfTest_GetCall(int index, OsConfCall* call);
// One line: "PropertyControl #2 set MuteControl int=1 -> 0", "GetDeviceCount flow=0 count=1 -> 0".
// Returns the length written (cut to capacity - 1), -1 for no such call.
OSCONF_API int OsConfTest_CallText(int index, char* text, int capacity);
OSCONF_API void OsConfTest_ClearCalls(void);

namespace osconf {

// The control exports resolved from a loaded copy of the library.
class Control {
 public:
  explicit Control(HMODULE module) {
#define OSCONF_RESOLVE(name)                                \
  name = reinterpret_cast<decltype(&::OsConfTest_##name)>( \
      reinterpret_cast<void (*)()>(GetProcAddress(module, "OsConfTest_" #name)))
    OSCONF_RESOLVE(Reset);
    OSCONF_RESOLVE(ClearEndpoints);
    OSCONF_RESOLVE(AddEndpoint);
    OSCONF_RESOLVE(RemoveEndpoint);
    OSCONF_RESOLVE(SetEndpointState);
    OSCONF_RESOLVE(SetFeatureReply);
    OSCONF_RESOLVE(SetValue);
    OSCONF_RESOLVE(GetValue);
    OSCONF_RESOLVE(ClearValue);
    OSCONF_RESOLVE(FailCall);
    OSCONF_RESOLVE(SetRawReply);
    OSCONF_RESOLVE(IsInitialised);
    OSCONF_RESOLVE(CallCount);
    OSCONF_RESOLVE(GetCall);
    OSCONF_RESOLVE(CallText);
    OSCONF_RESOLVE(ClearCalls);
#undef OSCONF_RESOLVE
  }
  bool ok() const { return Reset && ClearCalls && CallText && GetCall; }

  // Every call since the last ClearCalls, as text lines.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (int i = 0, n = CallCount(); i < n; ++i) {
      char line[512];
      if (CallText(i, line, sizeof line) >= 0) out.emplace_back(line);
    }
    return out;
  }
  std::vector<OsConfCall> Records() const {
    std::vector<OsConfCall> out(static_cast<size_t>(CallCount()));
    for (size_t i = 0; i < out.size(); ++i) GetCall(static_cast<int>(i), &out[i]);
    return out;
  }
  double Value(int serial, const wchar_t* property) const {
    double v = 0;
    return GetValue(serial, property, &v) == OSCONF_OK ? v : -1e9;
  }

  decltype(&::OsConfTest_Reset) Reset = nullptr;
  decltype(&::OsConfTest_ClearEndpoints) ClearEndpoints = nullptr;
  decltype(&::OsConfTest_AddEndpoint) AddEndpoint = nullptr;
  decltype(&::OsConfTest_RemoveEndpoint) RemoveEndpoint = nullptr;
  decltype(&::OsConfTest_SetEndpointState) SetEndpointState = nullptr;
  decltype(&::OsConfTest_SetFeatureReply) SetFeatureReply = nullptr;
  decltype(&::OsConfTest_SetValue) SetValue = nullptr;
  decltype(&::OsConfTest_GetValue) GetValue = nullptr;
  decltype(&::OsConfTest_ClearValue) ClearValue = nullptr;
  decltype(&::OsConfTest_FailCall) FailCall = nullptr;
  decltype(&::OsConfTest_SetRawReply) SetRawReply = nullptr;
  decltype(&::OsConfTest_IsInitialised) IsInitialised = nullptr;
  decltype(&::OsConfTest_CallCount) CallCount = nullptr;
  decltype(&::OsConfTest_GetCall) GetCall = nullptr;
  decltype(&::OsConfTest_CallText) CallText = nullptr;
  decltype(&::OsConfTest_ClearCalls) ClearCalls = nullptr;
};

}  // namespace osconf
