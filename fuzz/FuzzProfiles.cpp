// The profile loaders: a profile file's bytes loaded by each device page's profile object (a
// damaged entry is taken from the template), then every reader of the loaded document.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "FuzzSupport.h"
#include "Hs7241Profiledata.h"
#include "KeyboardProfiledata.h"
#include "MouseProfiledata.h"

namespace {

const char kTemplate[] =
    R"({"profilename":"Template","profileUUID":"t","Device":[{"LightInfo":{"SelectItem":3,"Light":2},)"
    R"("KeyList":[{"Assignment":1048832,"DefaultAssignment":1048832}]}]})";

template <class Profile>
void Load(Profile& profile, const std::string& bytes, int deviceIndex) {
  static const std::string templatePath = [] {
    std::string path = fuzz::ScratchPath("default.json");
    fuzz::WriteFile(path, reinterpret_cast<const uint8_t*>(kTemplate), sizeof kTemplate - 1);
    return path;
  }();
  const std::string path = fuzz::ScratchPath("p.Json");
  fuzz::WriteFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  profile.SetDefaultProfilePath(fuzz::WidePath(templatePath).c_str());
  profile.SetDeviceIndex(deviceIndex);
  profile.SetProfilePath(fuzz::WidePath(path).c_str());
  profile.LoadProfile(fuzz::WidePath(path).c_str());
  profile.LoadOtherProfile(fuzz::WidePath(path).c_str());
  profile.GetLightInfo();
  profile.GetAudioLightInfo();
  profile.GetLightList();
  profile.GetKeyList();
  profile.GetOtherProfileKeyList();
  profile.LoadConfig(fuzz::WidePath(path).c_str());
  profile.GetLightEffectList();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietDebugOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int deviceIndex = in.ConsumeIntegralInRange(-1, 3);
  const int pick = in.ConsumeIntegralInRange(-2, 300);
  const std::string bytes = in.ConsumeRemainingBytesAsString();

  CMouseProfiledata mouse;
  Load(mouse, bytes, deviceIndex);
  mouse.GetDpiStages();
  mouse.GetStageActive();
  mouse.GetSystemStages();
  mouse.GetCorrectInfo();

  CKeyboardProfiledata keyboard;
  Load(keyboard, bytes, deviceIndex);
  keyboard.GetSystemStages();
  keyboard.GetLightColorInfo(pick, pick);
  keyboard.GetCustomLightModeGroupIndex();

  CHs7241Profiledata headset;
  Load(headset, bytes, deviceIndex);
  headset.GetSystemSetStages();
  headset.GetEQHzValueInfo(pick);
  headset.GetCustomEQNameInfo();
  headset.GetCustomEQHzValueInfo(pick);
  return 0;
}
