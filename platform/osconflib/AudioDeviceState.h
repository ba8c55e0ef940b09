// The simulated audio device behind our osConfLib: its endpoints with their property values, the
// library's initialisation and device list, the failures a test asked for, and the record of calls.
// One instance per loaded copy; every entry point takes its one lock.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "AudioPropertyTable.h"
#include "osConfLibControl.h"

namespace osconf {

class AudioDeviceState {
 public:
  static AudioDeviceState& Instance();

  // The exports.
  int Init();
  int UnInit();
  int CreateList();
  int Count(int flow, int* count);
  int ById(int flow, int index, OsConfIdentity* identity);
  int Property(const OsConfIdentity& identity, const wchar_t* name, void** first, void** second, int operation);
  int Other(const char* function, const OsConfIdentity* identity);  // the exports the program never calls
  int RegisterCallback(OsConfCallback callback, void* context);

  // The test side.
  void Reset();
  void ClearEndpoints();
  int AddEndpoint(int flow, int kind, int state);
  int RemoveEndpoint(int serial);
  int SetEndpointState(int serial, int state);
  int SetFeatureReply(int serial, const std::string& text);
  int SetValue(int serial, const wchar_t* property, double value);
  int GetValue(int serial, const wchar_t* property, double* value);
  int ClearValue(int serial, const wchar_t* property);
  void FailCall(const char* function, const wchar_t* property, int operation, int result, int times);
  void SetRawReply(const wchar_t* property, const void* bytes, int size);
  bool IsInitialised();
  int CallCount();
  bool GetCall(int index, OsConfCall* call);
  std::string CallText(int index);
  void ClearCalls();

  // Reads a scenario file (the OSCONFLIB_STATE format); false when it cannot be read.
  bool LoadScenario(const std::string& path);

 private:
  struct Endpoint {
    int serial = 0;
    int flow = 0;
    int kind = 0;
    int state = 1;
    std::u16string features;
    std::map<std::wstring, double> values;
  };
  struct Failure {
    std::string function;
    std::wstring property;  // empty: any
    int operation = -1;
    int result = 0;
    int times = -1;
  };

  AudioDeviceState();
  void ResetLocked();
  Endpoint* FindLocked(int serial);
  int AddLocked(int flow, int kind, int state);
  bool TakeFailureLocked(const char* function, const std::wstring& property, int operation, int* result);
  int SetValueLocked(Endpoint& e, const AudioProperty& p, double value);
  int PropertyLocked(OsConfCall& call, const OsConfIdentity& identity, const wchar_t* name, void** first,
                     void** second, int operation);
  int Finish(OsConfCall& call, int result);  // records the call, returns its result
  static std::string Describe(const OsConfCall& call);

  std::mutex mutex_;
  std::vector<Endpoint> endpoints_;
  std::vector<int> list_[2];  // serials of the device list by flow, as CreateDeviceList saw them
  bool initialised_ = false;
  bool listCreated_ = false;
  int nextSerial_ = 1;
  std::vector<Failure> failures_;
  std::map<std::wstring, std::vector<uint8_t>> rawReplies_;
  std::vector<OsConfCall> calls_;
  OsConfCallback callback_ = nullptr;
  void* callbackContext_ = nullptr;
  std::string logPath_;
};

}  // namespace osconf
