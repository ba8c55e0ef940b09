// Our osConfLib through the program's own path to it: loaded from "SDK/x86/vista/" beside the
// executable, its exports resolved by name, the property protocol over the simulated endpoints, the
// failures a test sets, and the record of calls. The binary re-runs itself to read the environment
// settings in a fresh process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "osConfLibControl.h"
#include "plat/desktop_dir.h"
#include "windows.h"

namespace {

std::string g_self;

template <class Fn>
Fn Resolve(HMODULE m, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}

// The library as the headset page binds it.
struct Library {
  HMODULE module = nullptr;
  ConfLibInitFn ConfLibInit = nullptr;
  CreateDeviceListFn CreateDeviceList = nullptr;
  GetDeviceCountFn GetDeviceCount = nullptr;
  GetDeviceByIdFn GetDeviceById = nullptr;
  PropertyControlFn PropertyControl = nullptr;
  ConfLibUnInitFn ConfLibUnInit = nullptr;

  explicit Library(const wchar_t* folder = L"SDK/x86/vista/") {
    std::wstring path = plat::ProgramFolder() + folder + L"osConfLib.dll";
    module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return;
    ConfLibInit = Resolve<ConfLibInitFn>(module, "ConfLibInit");
    CreateDeviceList = Resolve<CreateDeviceListFn>(module, "CreateDeviceList");
    GetDeviceCount = Resolve<GetDeviceCountFn>(module, "GetDeviceCount");
    GetDeviceById = Resolve<GetDeviceByIdFn>(module, "GetDeviceById");
    PropertyControl = Resolve<PropertyControlFn>(module, "PropertyControl");
    ConfLibUnInit = Resolve<ConfLibUnInitFn>(module, "ConfLibUnInit");
  }
};

// One property call with the page's buffers: the value in the first four bytes of a zeroed 1024-byte
// first buffer, an optional second buffer (channel) or argument record; returns result and reply.
struct Answer {
  int result;
  std::string reply;
  bool operator==(const Answer&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Answer& a) { return o << a.result << " \"" << a.reply << "\""; }

class OsConfLibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.module);
    ASSERT_TRUE(control.ok());
    control.Reset();
  }
  // Initialises and takes the first endpoint of each flow, as the page would.
  void Start() {
    ASSERT_EQ(lib.ConfLibInit(), 0);
    ASSERT_EQ(lib.CreateDeviceList(), 0);
    ASSERT_EQ(lib.GetDeviceById(0, 0, &playback), 0);
    ASSERT_EQ(lib.GetDeviceById(1, 0, &capture), 0);
  }
  Answer Call(const OsConfIdentity& id, const wchar_t* name, int op, int32_t value = 0,
              std::vector<int32_t> second = {}) {
    std::vector<uint8_t> first(1024, 0), secondBuf(1024, 0);
    std::memcpy(first.data(), &value, 4);
    void* firstPtr = first.data();
    void* secondPtr = secondBuf.data();
    if (!second.empty()) std::memcpy(secondBuf.data(), second.data(), second.size() * 4);
    int r = lib.PropertyControl(id, name, &firstPtr, second.empty() ? nullptr : &secondPtr, op);
    std::string reply;
    for (size_t i = 0; op == 0 && i + 1 < first.size(); i += 2) {  // a set's buffer holds the value
      char16_t c;
      std::memcpy(&c, &first[i], 2);
      if (!c) break;
      reply.push_back(static_cast<char>(c));
    }
    return {r, reply};
  }
  static int32_t Float(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    return v;
  }

  Library lib;
  osconf::Control control{lib.module};
  OsConfIdentity playback{}, capture{};
};

TEST_F(OsConfLibTest, LoadsFromBothSdkFoldersWithEveryExportTheProgramResolves) {
  const char* exports[] = {"ConfLibInit",   "GetDeviceById", "PropertyControl", "RegisterCallbackFunction",
                           "GetDeviceCount", "CreateDeviceList", "ConfLibUnInit", "ShowAsioPanel",
                           "PlayTestSound", "StopTestSound", "CloseTestSound"};
  Library xp(L"SDK/x86/xp/");
  ASSERT_TRUE(xp.module);
  for (HMODULE m : {lib.module, xp.module})
    for (const char* name : exports) EXPECT_TRUE(GetProcAddress(m, name)) << name;
  FreeLibrary(xp.module);
}

// The start-up the headset page makes, seen in the record: the default device has one active
// headset endpoint of each flow, and their feature lists have seven items.
TEST_F(OsConfLibTest, StartUpSequenceIsRecordedCallByCall) {
  int count = 0;
  EXPECT_EQ(lib.ConfLibInit(), 0);
  EXPECT_EQ(lib.CreateDeviceList(), 0);
  EXPECT_EQ(lib.GetDeviceCount(0, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(lib.GetDeviceById(0, 0, &playback), 0);
  EXPECT_EQ(lib.GetDeviceCount(1, &count), 0);
  EXPECT_EQ(lib.GetDeviceById(1, 0, &capture), 0);
  EXPECT_EQ(Call(capture, L"GetSupportFeature", 0).result, 0);
  EXPECT_EQ(Call(playback, L"GetSupportFeature", 0).result, 0);
  EXPECT_EQ(control.Calls(), (std::vector<std::string>{
                                 "ConfLibInit -> 0",
                                 "CreateDeviceList -> 0",
                                 "GetDeviceCount flow=0 count=1 -> 0",
                                 "GetDeviceById flow=0 index=0 identity=1,1,0,1 -> 0",
                                 "GetDeviceCount flow=1 count=1 -> 0",
                                 "GetDeviceById flow=1 index=0 identity=2,2,1,1 -> 0",
                                 "PropertyControl #2 get GetSupportFeature -> 0 \"131135,0,0,0,2,0,1\"",
                                 "PropertyControl #1 get GetSupportFeature -> 0 \"63,0,0,0,10,0,1\"",
                             }));
}

TEST_F(OsConfLibTest, DeviceListShowsEndpointsAsTheyWereWhenItWasMade) {
  control.ClearEndpoints();
  int speakers = control.AddEndpoint(0, 4, 1);
  int line = control.AddEndpoint(0, 7, 1);
  control.AddEndpoint(0, 1, 2);  // a headset that is disabled
  control.AddEndpoint(1, 2, 4);  // a microphone that is not present
  EXPECT_EQ(control.AddEndpoint(2, 2, 1), 0);
  int count = -1;
  EXPECT_EQ(lib.GetDeviceCount(0, &count), OSCONF_E_NOT_INITIALISED);
  EXPECT_EQ(count, -1);
  ASSERT_EQ(lib.ConfLibInit(), 0);
  EXPECT_EQ(lib.GetDeviceCount(0, &count), 0);
  EXPECT_EQ(count, 0);  // no list before CreateDeviceList
  ASSERT_EQ(lib.CreateDeviceList(), 0);
  control.AddEndpoint(0, 12, 1);  // after the list: not in it
  EXPECT_EQ(lib.GetDeviceCount(0, &count), 0);
  EXPECT_EQ(count, 3);
  OsConfIdentity id{};
  struct Row {
    int flow, index, result;
    OsConfIdentity identity;
  };
  const Row rows[] = {
      {0, 0, 0, {{speakers, 4, 0, 1}}}, {0, 1, 0, {{line, 7, 0, 1}}}, {0, 2, 0, {{3, 1, 0, 2}}},
      {1, 0, 0, {{4, 2, 1, 4}}},        {0, 3, OSCONF_E_NO_ENDPOINT, {}}, {0, -1, OSCONF_E_NO_ENDPOINT, {}},
      {2, 0, OSCONF_E_NO_ENDPOINT, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.flow) + "/" + std::to_string(r.index));
    id = OsConfIdentity{};
    EXPECT_EQ(lib.GetDeviceById(r.flow, r.index, &id), r.result);
    EXPECT_EQ(std::memcmp(&id, &r.identity, sizeof id), 0);
  }
  EXPECT_EQ(lib.GetDeviceById(0, 0, nullptr), OSCONF_E_BAD_ARGUMENT);
  // An endpoint removed from the machine: its index and its identity both fail.
  ASSERT_EQ(lib.GetDeviceById(0, 1, &id), 0);
  EXPECT_EQ(control.RemoveEndpoint(line), 0);
  EXPECT_EQ(lib.GetDeviceById(0, 1, &id), OSCONF_E_NO_ENDPOINT);
  EXPECT_EQ(Call(id, L"EQ_Slider1", 0).result, OSCONF_E_NO_ENDPOINT);
}

// The protocol, one call after the other on one device: what each call answers and what it leaves.
TEST_F(OsConfLibTest, PropertyCallsFollowTheProtocol) {
  Start();
  struct Row {
    bool onCapture;
    const wchar_t* name;
    int op;
    int32_t value;
    std::vector<int32_t> second;
    int result;
    std::string reply;
  };
  const Row rows[] = {
      {false, L"EQ_Slider1", 0, 0, {}, 0, "0"},
      {false, L"EQ_Slider4", 1, 3, {}, 0, ""},
      {false, L"EQ_Slider4", 0, 0, {}, 0, "3"},
      {false, L"EQ_Slider4", 1, -25, {}, OSCONF_E_OUT_OF_RANGE, ""},
      {false, L"EQ_Slider4", 0, 0, {}, 0, "3"},
      {false, L"EQ_Slider11", 0, 0, {}, OSCONF_E_UNKNOWN_PROPERTY, ""},
      {false, L"eq_slider1", 0, 0, {}, OSCONF_E_UNKNOWN_PROPERTY, ""},
      {false, L"MuteControl", 1, 1, {}, OSCONF_E_WRONG_FLOW, ""},
      {true, L"Enable_EQ_GFX", 0, 0, {}, OSCONF_E_WRONG_FLOW, ""},
      {false, L"VirtualSurroundEffectControl", 0, 0, {4, -1, 0}, 0, "0"},
      {false, L"VirtualSurroundEffectControl", 1, 0, {}, OSCONF_E_BAD_ARGUMENT, ""},
      {false, L"Enable_EQ_GFX", 2, 1, {}, OSCONF_E_BAD_ARGUMENT, ""},
      // Volumes: the scalar moves the level (-12..30 dB) and the reverse; the channel is required.
      {true, L"VolumeScalarControl", 0, 0, {-1}, 0, "0.75"},
      {true, L"VolumeScalarControl", 1, Float(0.57f), {-1}, 0, ""},
      {true, L"VolumeControl", 0, 0, {-1}, 0, "11.94"},
      {true, L"VolumeScalarControl", 1, Float(0.5f), {}, OSCONF_E_BAD_ARGUMENT, ""},
      {true, L"VolumeScalarControl", 1, Float(1.5f), {-1}, OSCONF_E_OUT_OF_RANGE, ""},
      {true, L"VolumeScalarControl", 0, 0, {2}, OSCONF_E_BAD_ARGUMENT, ""},
      {true, L"VolumeControl", 1, Float(30.0f), {-1}, 0, ""},
      {true, L"VolumeScalarControl", 0, 0, {-1}, 0, "1"},
      {true, L"AAVolumeControl", 0, 0, {1}, 0, "-11.25"},
      {true, L"AAMuteControl", 0, 0, {}, 0, "1"},
      {true, L"GetAAMaxVol", 0, 0, {}, 0, "12"},
      {true, L"GetAAMaxVol", 1, 20, {}, OSCONF_E_READ_ONLY, ""},
      {true, L"GetSupportFeature", 1, 0, {}, OSCONF_E_READ_ONLY, ""},
      {true, L"Enable_ENC_LFX", 0, 0, {0}, 0, "0"},
      {true, L"Enable_ENC_LFX", 0, 0, {}, OSCONF_E_BAD_ARGUMENT, ""},
      {true, L"Enable_ENC_LFX", 1, 0, {}, 0, ""},
      {true, L"MagicVoice_Selection", 1, 3, {}, 0, ""},
      {true, L"MagicVoice_Selection", 1, 4, {}, OSCONF_E_OUT_OF_RANGE, ""},
      {true, L"MagicVoice_Selection", 0, 0, {}, 0, "3"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name, r.name + wcslen(r.name)) + (r.op ? " set" : " get"));
    Answer a = Call(r.onCapture ? capture : playback, r.name, r.op, r.value, r.second);
    EXPECT_EQ(a.result, r.result);
    EXPECT_EQ(a.reply, r.reply);
  }
  // Null pointers are refused without a read.
  void* none = nullptr;
  EXPECT_EQ(lib.PropertyControl(playback, nullptr, &none, nullptr, 0), OSCONF_E_BAD_ARGUMENT);
  EXPECT_EQ(lib.PropertyControl(playback, L"EQ_Slider1", &none, nullptr, 0), OSCONF_E_BAD_ARGUMENT);
  EXPECT_EQ(lib.PropertyControl(playback, L"EQ_Slider1", nullptr, nullptr, 0), OSCONF_E_BAD_ARGUMENT);
  OsConfIdentity stale = playback;
  stale.v[2] = 1;  // a playback serial claimed as capture
  EXPECT_EQ(Call(stale, L"EQ_Slider1", 0).result, OSCONF_E_NO_ENDPOINT);
}

TEST_F(OsConfLibTest, RecordShowsValuesAndSecondArgumentsAsSent) {
  Start();
  control.ClearCalls();
  Call(capture, L"VolumeScalarControl", 1, Float(0.75f), {-1});
  Call(capture, L"MuteControl", 1, 1);
  Call(playback, L"VirtualSurroundEffectControl", 0, 0, {4, -1, 0});
  Call(capture, L"AAVolumeControl", 0, 0, {1});
  EXPECT_EQ(control.Calls(), (std::vector<std::string>{
                                 "PropertyControl #2 set VolumeScalarControl float=0.75 second=-1 -> 0",
                                 "PropertyControl #2 set MuteControl int=1 -> 0",
                                 "PropertyControl #1 get VirtualSurroundEffectControl second=4,-1,0 -> 0 \"0\"",
                                 "PropertyControl #2 get AAVolumeControl second=1 -> 0 \"-11.25\"",
                             }));
  auto records = control.Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_FLOAT_EQ(records[0].valueFloat, 0.75f);
  EXPECT_EQ(records[1].valueInt, 1);
  EXPECT_EQ(std::wstring(records[1].property), L"MuteControl");
  EXPECT_EQ(records[2].secondCount, 3);
  EXPECT_EQ(control.Value(capture.v[0], L"MuteControl"), 1);
  EXPECT_EQ(control.Value(capture.v[0], L"VolumeControl"), 19.5);
}

TEST_F(OsConfLibTest, FailuresAnswerTheirResultAndChangeNothing) {
  control.FailCall("ConfLibInit", nullptr, -1, 0x80004005, 1);
  EXPECT_EQ(lib.ConfLibInit(), static_cast<int>(0x80004005));
  EXPECT_EQ(control.IsInitialised(), 0);
  EXPECT_EQ(lib.CreateDeviceList(), OSCONF_E_NOT_INITIALISED);
  EXPECT_EQ(Call(OsConfIdentity{{2, 2, 1, 1}}, L"MuteControl", 0).result, OSCONF_E_NOT_INITIALISED);
  Start();  // the failure was for one call only

  control.FailCall("PropertyControl", L"MuteControl", 1, 9, -1);
  EXPECT_EQ(Call(capture, L"MuteControl", 1, 1).result, 9);
  EXPECT_EQ(Call(capture, L"MuteControl", 1, 1).result, 9);
  EXPECT_EQ(Call(capture, L"MuteControl", 0), (Answer{0, "0"}));  // gets still work
  EXPECT_EQ(control.Value(capture.v[0], L"MuteControl"), 0);

  // A value the device does not hold fails its get until the program sets it.
  EXPECT_EQ(control.ClearValue(capture.v[0], L"GetAAMaxVol"), 0);
  EXPECT_EQ(Call(capture, L"GetAAMaxVol", 0).result, OSCONF_E_NO_VALUE);
  EXPECT_EQ(control.ClearValue(playback.v[0], L"Enable_RFX_GFX"), 0);
  EXPECT_EQ(Call(playback, L"Enable_RFX_GFX", 0).result, OSCONF_E_NO_VALUE);
  EXPECT_EQ(Call(playback, L"Enable_RFX_GFX", 1, 0).result, 0);
  EXPECT_EQ(Call(playback, L"Enable_RFX_GFX", 0), (Answer{0, "0"}));

  // After ConfLibUnInit nothing answers until the next ConfLibInit.
  EXPECT_EQ(lib.ConfLibUnInit(), 0);
  EXPECT_EQ(Call(playback, L"EQ_Slider1", 0).result, OSCONF_E_NOT_INITIALISED);
  int count = 0;
  EXPECT_EQ(lib.GetDeviceCount(0, &count), OSCONF_E_NOT_INITIALISED);
}

// Replies stay inside the 1024 bytes of the first buffer: a long feature list is cut and terminated,
// and a raw reply set by a test may fill the buffer without a terminator but never pass its end.
TEST_F(OsConfLibTest, RepliesStayWithinTheFirstBuffer) {
  Start();
  std::string longList(700, '7');
  ASSERT_EQ(control.SetFeatureReply(capture.v[0], longList.c_str()), 0);
  std::vector<uint8_t> buffer(2048, 0xEE);
  std::memset(buffer.data(), 0, 1024);
  void* first = buffer.data();
  ASSERT_EQ(lib.PropertyControl(capture, L"GetSupportFeature", &first, nullptr, 0), 0);
  EXPECT_EQ(buffer[1020], '7');
  EXPECT_EQ(buffer[1022], 0);
  EXPECT_EQ(buffer[1023], 0);
  EXPECT_EQ(buffer[1024], 0xEE);

  std::vector<uint8_t> raw(1500, '5');
  control.SetRawReply(L"MuteControl", raw.data(), static_cast<int>(raw.size()));
  std::fill(buffer.begin(), buffer.end(), 0xEE);
  ASSERT_EQ(lib.PropertyControl(capture, L"MuteControl", &first, nullptr, 0), 0);
  EXPECT_EQ(buffer[1023], '5');
  EXPECT_EQ(buffer[1024], 0xEE);
  EXPECT_EQ(Call(capture, L"MuteControl", 0), (Answer{0, "0"}));  // the raw reply was for one get
}

// In a fresh process: the device described by OSCONFLIB_STATE, and every call in OSCONFLIB_LOG.
TEST(OsConfLibEnvironment, ScenarioFileSetsTheDeviceAndLogFileRecordsTheCalls) {
  auto dir = std::filesystem::temp_directory_path() / ("osconf-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "state.json") << R"({"endpoints": [
      {"flow": 0, "kind": 4, "state": 1},
      {"flow": 0, "kind": 7, "state": 1, "values": {"EQ_Slider2": -6}},
      {"flow": 1, "kind": 2, "state": 1, "features": "9,,2,3,4,5,6,7", "missing": ["GetAAMaxVol"]}],
    "failures": [{"function": "PropertyControl", "property": "MuteControl", "operation": 1, "result": 9}]})";
  std::string cmd = "OSCONFLIB_STATE='" + (dir / "state.json").string() + "' OSCONFLIB_LOG='" +
                    (dir / "calls.log").string() + "' '" + g_self + "' --scenario-child";
  int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream log(dir / "calls.log");
  std::vector<std::string> lines;
  for (std::string l; std::getline(log, l);) lines.push_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "ConfLibInit -> 0",
                       "CreateDeviceList -> 0",
                       "GetDeviceCount flow=0 count=2 -> 0",
                       "GetDeviceById flow=0 index=1 identity=2,7,0,1 -> 0",
                       "PropertyControl #2 get EQ_Slider2 -> 0 \"-6\"",
                       "GetDeviceById flow=1 index=0 identity=3,2,1,1 -> 0",
                       "PropertyControl #3 get GetSupportFeature -> 0 \"9,,2,3,4,5,6,7\"",
                       "PropertyControl #3 get GetAAMaxVol -> 8",
                       "PropertyControl #3 set MuteControl int=1 -> 9",
                   }));
  std::filesystem::remove_all(dir);
}

int ScenarioChild() {
  Library lib;
  if (!lib.module) return 2;
  int count = 0;
  OsConfIdentity playback{}, capture{};
  lib.ConfLibInit();
  lib.CreateDeviceList();
  lib.GetDeviceCount(0, &count);
  lib.GetDeviceById(0, 1, &playback);
  std::vector<uint8_t> buf(1024, 0);
  void* first = buf.data();
  lib.PropertyControl(playback, L"EQ_Slider2", &first, nullptr, 0);
  lib.GetDeviceById(1, 0, &capture);
  lib.PropertyControl(capture, L"GetSupportFeature", &first, nullptr, 0);
  lib.PropertyControl(capture, L"GetAAMaxVol", &first, nullptr, 0);
  std::fill(buf.begin(), buf.end(), 0);
  buf[0] = 1;
  lib.PropertyControl(capture, L"MuteControl", &first, nullptr, 1);
  return 0;
}

}  // namespace


int main(int argc, char** argv) {
  g_self = std::filesystem::canonical("/proc/self/exe").string();
  if (argc == 2 && std::string(argv[1]) == "--scenario-child") return ScenarioChild();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
