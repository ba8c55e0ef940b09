// The exports of our osConfLib: the eleven the program resolves by name, and the test side.
#include <string>

#include "AudioDeviceState.h"

using osconf::AudioDeviceState;

namespace {
AudioDeviceState& Device() { return AudioDeviceState::Instance(); }
}  // namespace

OSCONF_API int ConfLibInit(void) { return Device().Init(); }
OSCONF_API int ConfLibUnInit(void) { return Device().UnInit(); }
OSCONF_API int CreateDeviceList(void) { return Device().CreateList(); }
OSCONF_API int GetDeviceCount(int flow, int* count) { return Device().Count(flow, count); }
OSCONF_API int GetDeviceById(int flow, int index, OsConfIdentity* identity) {
  return Device().ById(flow, index, identity);
}
OSCONF_API int PropertyControl(OsConfIdentity identity, const wchar_t* property, void** first, void** second,
                               int operation) {
  return Device().Property(identity, property, first, second, operation);
}
OSCONF_API int RegisterCallbackFunction(OsConfCallback callback, void* context) {
  return Device().RegisterCallback(callback, context);
}
OSCONF_API int ShowAsioPanel(void*) { return Device().Other("ShowAsioPanel", nullptr); }
OSCONF_API int PlayTestSound(OsConfIdentity identity) { return Device().Other("PlayTestSound", &identity); }
OSCONF_API int StopTestSound(OsConfIdentity identity) { return Device().Other("StopTestSound", &identity); }
OSCONF_API int CloseTestSound(OsConfIdentity identity) { return Device().Other("CloseTestSound", &identity); }

OSCONF_API void OsConfTest_Reset(void) { Device().Reset(); }
OSCONF_API void OsConfTest_ClearEndpoints(void) { Device().ClearEndpoints(); }
OSCONF_API int OsConfTest_AddEndpoint(int flow, int kind, int state) { return Device().AddEndpoint(flow, kind, state); }
OSCONF_API int OsConfTest_RemoveEndpoint(int serial) { return Device().RemoveEndpoint(serial); }
OSCONF_API int OsConfTest_SetEndpointState(int serial, int state) { return Device().SetEndpointState(serial, state); }
OSCONF_API int OsConfTest_SetFeatureReply(int serial, const char* text) {
  return Device().SetFeatureReply(serial, text ? text : "");
}
OSCONF_API int OsConfTest_SetValue(int serial, const wchar_t* property, double value) {
  return Device().SetValue(serial, property, value);
}
OSCONF_API int OsConfTest_GetValue(int serial, const wchar_t* property, double* value) {
  return Device().GetValue(serial, property, value);
}
OSCONF_API int OsConfTest_ClearValue(int serial, const wchar_t* property) { return Device().ClearValue(serial, property); }
OSCONF_API void OsConfTest_FailCall(const char* function, const wchar_t* property, int operation, int result,
                                    int times) {
  Device().FailCall(function, property, operation, result, times);
}
OSCONF_API void OsConfTest_SetRawReply(const wchar_t* property, const void* bytes, int size) {
  Device().SetRawReply(property, bytes, size);
}
OSCONF_API int OsConfTest_IsInitialised(void) { return Device().IsInitialised() ? 1 : 0; }
OSCONF_API int OsConfTest_CallCount(void) { return Device().CallCount(); }
OSCONF_API int OsConfTest_GetCall(int index, OsConfCall* call) { return Device().GetCall(index, call) ? 1 : 0; }
OSCONF_API int OsConfTest_CallText(int index, char* text, int capacity) {
  if (!text || capacity <= 0 || index < 0 || index >= Device().CallCount()) return -1;
  std::string line = Device().CallText(index);
  size_t n = std::min(line.size(), static_cast<size_t>(capacity - 1));
  line.copy(text, n);
  text[n] = 0;
  return static_cast<int>(n);
}
OSCONF_API void OsConfTest_ClearCalls(void) { Device().ClearCalls(); }
