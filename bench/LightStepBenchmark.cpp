// CPU per light frame: one light-thread pass (the mode's step, due on every pass at speed 4, and the
// per-key mixing) for each mode of the keyboard (170 LEDs), the mouse, the mouse pad and the headset.
#include <benchmark/benchmark.h>

#include <array>
#include <type_traits>
#include <vector>

#include "KeyboardLightEngine.h"
#include "MouseLightEngine.h"
#include "PadLightEngine.h"

namespace {

LightParams Colourful(BYTE mode) {
  LightParams p{};
  p.LightMode = mode;
  p.Brightness = 3;
  p.Speed = 4;
  p.Direction = 1;
  p.MultiColor = 1;
  p.Red = 200;
  p.Green = 100;
  p.Blue = 50;
  return p;
}

void Prepare(LightEngine& engine, BYTE mode) {
  engine.SetLightParams(Colourful(mode));
  engine.State().SetMode(mode);
  engine.State().SetSpeed(4);
  LightEffectRecord wave{};
  wave.Light = Colourful(EffectListPlayer::kWave);
  wave.Time = 500;
  engine.SetEffectList({wave});
  engine.StartRunningMarker();
}

void KeyboardStep(benchmark::State& state) {
  const BYTE mode = static_cast<BYTE>(state.range(0));
  KeyboardLightEngine engine;
  Prepare(engine, mode);
  engine.SetAudioLightParams(AudioLightParams{static_cast<BYTE>(state.range(1)), 1, 2, 3, 200, 100, 50, 1, 1});
  engine.EnterLightMode(0xFF, mode);
  KeySlotMap::Table slots;
  for (size_t i = 0; i < slots.size(); ++i) slots[i] = static_cast<uint8_t>(i);
  engine.KeySlots().Publish(slots);
  std::array<int32_t, 25> spectrum{};
  DWORD now = 0;
  for (auto _ : state) {
    now += 16;
    if ((now & 0xFF) == 0) engine.OnDeviceKeyEvent(static_cast<int>((now >> 8) % 170), (now >> 8) % 2 ? 2 : 1);
    if (mode == 29) {
      for (size_t i = 0; i < spectrum.size(); ++i) spectrum[i] = static_cast<int32_t>((now * (i + 3)) % 2400);
      engine.OnMusicSpectrum(spectrum.data(), spectrum.size());
    }
    engine.Pass(now);
    benchmark::DoNotOptimize(engine.GetLedColor(51));
  }
}

void KeyboardArgs(benchmark::internal::Benchmark* b) {
  for (int mode = 0; mode <= 30; ++mode)
    if (mode != 29) b->Args({mode, 0});
  for (int style = 0; style <= 6; ++style) b->Args({29, style});
}
BENCHMARK(KeyboardStep)->Apply(KeyboardArgs)->ArgNames({"mode", "style"});

void KeyboardPerKeyMix(benchmark::State& state) {
  KeyboardLightEngine engine;
  Prepare(engine, 6);
  std::vector<LightListRecord> list(170);
  for (size_t i = 0; i < list.size(); ++i) {
    list[i] = Colourful(static_cast<BYTE>(i % 5));
    list[i].Present = 1;
  }
  engine.SetPerKeyList(list, 0);
  DWORD now = 0;
  for (auto _ : state) {
    now += 16;
    engine.Pass(now);
    benchmark::DoNotOptimize(engine.GetLedColor(51));
  }
}
BENCHMARK(KeyboardPerKeyMix);

template <typename Engine, typename... Args>
void DeviceStep(benchmark::State& state, Args... args) {
  Engine engine(args...);
  const BYTE mode = static_cast<BYTE>(state.range(0));
  Prepare(engine, mode);
  DWORD now = 0;
  for (auto _ : state) {
    now += 16;
    if constexpr (std::is_same_v<Engine, MouseLightEngine>) {
      if ((now & 0x3FF) == 0) engine.TriggerReactiveLeds();
    }
    engine.Pass(now);
    benchmark::DoNotOptimize(engine.GetLedColor(0));
  }
}

void MouseStep(benchmark::State& state) { DeviceStep<MouseLightEngine>(state); }
void PadStep(benchmark::State& state) { DeviceStep<PadLightEngine>(state, LightDeviceKind::MousePad); }
void HeadsetStep(benchmark::State& state) { DeviceStep<PadLightEngine>(state, LightDeviceKind::Headset); }
BENCHMARK(MouseStep)->DenseRange(0, 10)->ArgName("mode");
BENCHMARK(PadStep)->DenseRange(0, 8)->ArgName("mode");
BENCHMARK(HeadsetStep)->DenseRange(0, 8)->ArgName("mode");

}  // namespace
