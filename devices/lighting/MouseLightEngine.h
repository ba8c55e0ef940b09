// The mouse's light engine: the effect family plus its three own steps (a colour wave over its seven
// LED groups, a running light, and the per-LED flash that input 0x403 triggers in mode 6).
#pragma once
#include <array>

#include "LightEngine.h"

class MouseLightEngine : public LightEngine {
 public:
  static constexpr int kGroupCount = 7;
  // LEDs of each group, -1 = none.
  static constexpr std::array<std::array<int, 3>, kGroupCount> kGroups = {{
      {0, -1, 13}, {1, -1, 12}, {2, -1, 11}, {3, -1, 10}, {4, -1, 9}, {5, -1, 8}, {6, 14, 7}}};
  enum PressState : uint8_t { kNone = 0, kRising = 1, kFalling = 2 };

  MouseLightEngine() : LightEngine(LightDeviceKind::Mouse, 15) {}

  // Listener thread: in light mode 6 only, the LED's pressed state = flag, level 255 and a random hue.
  void SetReactiveLed(int led, uint8_t flag);
  // Input 0x403: SetReactiveLed(n, 1) for every LED.
  void TriggerReactiveLeds();
  uint8_t PressedState(int led) const { return led >= 0 && led < 15 ? pressed_[led].Load() : 0; }

  void DeviceLightStep1();
  void DeviceLightStep2();
  void DeviceLightStep3();

 protected:
  void RunStep(LightStep step, DWORD now) override;

 private:
  bool HasLed(int led) const { return led >= 0 && static_cast<size_t>(led) < frame_.Size(); }
  std::array<RelaxedAtomic<uint8_t>, 15> pressed_{};
};
