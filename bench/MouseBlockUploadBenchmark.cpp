// Host work of one settings-block upload of the mouse page: filling the 96-byte block from the profile, and
// the exchanges of the session against the simulated mouse answering at once (the 10 ms pause before the
// closing 0x02 is the device's, not the host's, and is left out). Items are exchanges, so the rate reads as
// exchanges per second and the time per item as the host's cost of one exchange.
#include <benchmark/benchmark.h>
#include <plat/debug.h>

#include <memory>
#include <string>

#include "HidCommandChannel.h"
#include "MouseProfiledata.h"
#include "MouseSettingsBlock.h"
#include "devsim/devsim.h"

namespace {

const std::vector<int> kDeviceValues = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

CMouseProfiledata& TemplateProfile() {
  static CMouseProfiledata profile;
  static bool loaded = false;
  if (!loaded) {
    std::string path = std::string(PERICONF_DEFAULT_DATA_DIR) + "/mouse.Json";
    profile.LoadProfile(DuiLib::CDuiString(std::wstring(path.begin(), path.end()).c_str()));
    loaded = true;
  }
  return profile;
}

MouseSettingsBlock FillBlock(CMouseProfiledata& profile, const MouseSettingsBlock& kept) {
  MouseSettingsBlock block = kept;
  const std::vector<DpiStageRecord> stages = profile.GetDpiStages();
  const MouseSystemStages system = profile.GetSystemStages();
  block.PutActiveStage(profile.GetStageActive());
  block.PutSystemStages(system);
  block.PutDpiStages(stages);
  block.PutLight(profile.GetLightInfo(), kDeviceValues);
  block.bytes[0] = 0;
  return block;
}

void BM_MouseBlockFill(benchmark::State& state) {
  CMouseProfiledata& profile = TemplateProfile();
  MouseSettingsBlock kept;
  for (auto _ : state) {
    MouseSettingsBlock block = FillBlock(profile, kept);
    benchmark::DoNotOptimize(block.bytes[20]);
  }
}
BENCHMARK(BM_MouseBlockFill);

// The session up to the closing 0x02: on the cable 0x01 and two chunks of 0x06; through the receiver a
// query before each step and four chunks.
void BM_MouseBlockSession(benchmark::State& state) {
  const bool receiver = state.range(0) != 0;
  // Every exchange is logged as a hex dump; the lines are made but go nowhere, so a terminal's speed does
  // not count.
  plat::SetDebugSink([](const std::string&) {});
  auto mouse = receiver ? devsim::AttachReceiverMouse() : devsim::AttachWiredMouse();
  CHidCommandChannel channel;
  if (!channel.OpenDevice(mouse->CommandPath().c_str(), receiver ? 6 : 2)) {
    state.SkipWithError("the simulated mouse did not open");
    return;
  }
  CMouseProfiledata& profile = TemplateProfile();
  MouseSettingsBlock kept;
  const int exchanges = receiver ? 8 : 3;
  for (auto _ : state) {
    MouseSettingsBlock block = FillBlock(profile, kept);
    bool ok = channel.QueryLinkOnline() && channel.BeginSession() == HID_CMD_OK && channel.QueryLinkOnline() &&
              channel.WriteConfig(block.bytes, 96, 0) == HID_CMD_OK && channel.QueryLinkOnline();
    if (!ok) {
      state.SkipWithError("an exchange failed");
      break;
    }
    mouse->ClearCapture();
  }
  plat::SetDebugSink(nullptr);
  state.SetItemsProcessed(state.iterations() * exchanges);
  state.SetLabel(receiver ? "receiver, 8 exchanges" : "cable, 3 exchanges");
}
BENCHMARK(BM_MouseBlockSession)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
