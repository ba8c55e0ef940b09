// The light engine of the mouse pad and of the headset: the effect family plus their three own steps
// (a colour wave, a running light over the seven LED pairs, a per-LED fade). The two kinds share the
// steps and differ only in the colour wave's pace and in the headset having 13 LEDs.
#pragma once
#include <array>

#include "LightEngine.h"

class PadLightEngine : public LightEngine {
 public:
  static constexpr int kPairCount = 7;
  static constexpr std::array<std::array<int, 2>, kPairCount> kPairs = {
      {{1, 14}, {2, 13}, {3, 12}, {4, 11}, {5, 10}, {6, 9}, {7, 8}}};

  // kind is MousePad (15 LEDs) or Headset (13 LEDs).
  explicit PadLightEngine(LightDeviceKind kind) : LightEngine(kind, static_cast<size_t>(LightLedCount(kind))) {}

  void DeviceLightStep1();
  void DeviceLightStep2();
  void DeviceLightStep3();
  uint8_t StepCounter() const { return stepCounter_; }

 protected:
  void RunStep(LightStep step, DWORD now) override;

 private:
  bool IsHeadset() const { return kind_ == LightDeviceKind::Headset; }
  // The marker moves on every second call of steps 2 and 3.
  void AdvanceMarker(size_t length, bool up);
  // The colour of a lit LED: one colour, or the advancing hue unless the leading end is lit, in which
  // case keepLed keeps its own colour.
  LightRgb RunningColor(const LightParams& p, size_t keepLed);

  RelaxedAtomic<uint8_t> stepCounter_{0};
};
