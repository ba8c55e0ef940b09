// The light engine of one device page: the state the page holds for its lighting (LED frame, light
// parameters, light-state bytes, reactive buffers, timed effect list, per-key effects) and the light
// steps that turn it into frames. Every step is a function of that state and the tick count it is
// given; nothing here calls the platform, so the steps run the same on the light thread and in tests.
//
// Threads: the light thread runs StartPacing once, then CountTick and Dispatch on every pass; the UI
// thread replaces the parameters and the lists; the listener threads mark reactive LEDs. The bytes they
// share are atomic; the effect list and the per-key list have their own locks.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "EffectListPlayer.h"
#include "LedFrame.h"
#include "LightEngineState.h"
#include "LightModeRoutes.h"
#include "LightRandom.h"
#include "PerKeyEffects.h"
#include "ReactiveBuffers.h"

class LightEngine {
 public:
  static constexpr size_t kMaxLeds = 170;

  LightEngine(LightDeviceKind kind, size_t ledCount);
  virtual ~LightEngine() = default;
  LightEngine(const LightEngine&) = delete;
  LightEngine& operator=(const LightEngine&) = delete;

  LightDeviceKind Kind() const { return kind_; }

  LedFrame& Frame() { return frame_; }
  const LedFrame& Frame() const { return frame_; }
  LightEngineState& State() { return state_; }
  const LightEngineState& State() const { return state_; }
  ReactiveBuffers& Reactive() { return reactive_; }
  const ReactiveBuffers& Reactive() const { return reactive_; }
  EffectListPlayer& EffectList() { return effectList_; }
  PerKeyEffects& PerKey() { return perKey_; }
  LightRandom& Random() { return random_; }

  // Only while no light thread runs: at most 170 LEDs; every entry becomes 0.
  void SetLedCount(size_t count);
  size_t GetLedCount() const { return frame_.Size(); }
  // From any thread; an index outside the frame is ignored, and reads as 0.
  void SetLedColor(int index, uint32_t packed);
  uint32_t GetLedColor(int index) const;

  // Brightness and speed are clamped to 0..4 here.
  void SetLightParams(const LightParams& params) { params_.Store(params); }
  LightParams GetLightParams() const { return params_.Load(); }
  // Replace the timed effect list (under its lock, index 0) and the per-key list (under its lock,
  // restarting and painting the per-key effects once at tick count now).
  void SetEffectList(std::vector<LightEffectRecord> list) { effectList_.SetEffectList(std::move(list)); }
  void SetPerKeyList(std::vector<LightListRecord> list, DWORD now) {
    perKey_.SetLightList(std::move(list), frame_, now);
  }
  // Whether the program drives the device's lighting (the frame push shows and sends nothing while it
  // is off) and whether the main window is active (the push repaints only then). Both start on.
  void SetHostLightControl(bool on) { hostLightControl_ = on; }
  bool IsHostLightControl() const { return hostLightControl_; }
  void SetWindowActive(bool active) { windowActive_ = active; }
  bool IsWindowActive() const { return windowActive_; }

  // Clears the reactive buffers and puts one running marker at LED 0 for the running-light steps.
  void StartRunningMarker();

  // The light thread's side. StartPacing: count 0, the last counted tick = now.
  void StartPacing(DWORD now);
  // Counts a tick: the mouse pad and headset on every pass, the keyboard and mouse only when the tick
  // count moved on by more than 1 ms since the last counted tick.
  void CountTick(DWORD now);
  // Runs the current mode's step when its ticks are due (or plays the effect list), then mixes the
  // per-key effects (not on the mouse).
  void Dispatch(DWORD now);
  void Pass(DWORD now) {
    CountTick(now);
    Dispatch(now);
  }
  uint32_t TickCount() const { return count_; }
  DWORD LastCountedTick() const { return lastTick_; }
  // The count and the last counted tick after passes counted at once (LightPacer).
  void SetPacing(uint32_t count, DWORD lastTick) {
    count_ = count;
    lastTick_ = lastTick;
  }
  // What the current mode asks of the thread: the ticks its step waits (-1: no step of its own, the
  // effect list plays); whether something is painted on every pass (an effect list with entries, a
  // per-key effect); whether its steps repeat their frame until a setting changes (a static colour,
  // off, an empty effect list).
  int StepTicks() const;
  bool PaintsEveryPass() const;
  bool IsSteady() const;

  // How far the light thread is: the waits it has begun, and the tick count at which the last one ends
  // unless an event ends it first (UINT64_MAX: only an event). Tests on the virtual clock follow it to
  // know when a pass is done.
  struct ThreadProgress {
    std::atomic<uint64_t> waits{0};
    std::atomic<uint64_t> wakeDue{UINT64_MAX};
  };
  ThreadProgress& Progress() { return progress_; }
  const ThreadProgress& Progress() const { return progress_; }

  // The frame push's pace (UI thread). The tick count at which the light thread runs its next pass
  // that may change the frame (UINT64_MAX: only a change of settings, a pause or the channel wakes it);
  // the light thread publishes it before each wait.
  static constexpr uint64_t kNoStepDue = UINT64_MAX;
  uint64_t NextStepDue() const { return nextStepDue_.load(); }
  void PublishNextStepDue(uint64_t tickCount) { nextStepDue_.store(tickCount); }
  // The push rests until the frame changes: true when nothing has changed since the push that read
  // changes `seen` (LedFrame::Changes); then the light thread's next change of the frame ends the rest
  // (EndFramePushRest is true once for it). False, and no rest, when the frame changed meanwhile.
  bool RestFramePush(uint32_t seen);
  bool EndFramePushRest() { return framePushResting_.load() && framePushResting_.exchange(false); }

  // The effect family. StepBreathing and StepStatic have keyboard forms.
  virtual void StepStatic();
  virtual void StepBreathing();
  void StepBreathingPalette();
  void StepSpectrum();
  void StepBlink(DWORD now);
  void StepBlinkPalette(DWORD now);
  void StepOff();
  void PlayLightEffectList(DWORD now);
  void MixPerKeyEffects(DWORD now);
  // One step of a route as the thread runs it (the pages' step operations); a step the kind does not
  // have does nothing.
  void RunLightStep(LightStep step, DWORD now) { RunStep(step, now); }

 protected:
  // Runs one step of the route; the device classes handle their own steps and pass the rest on.
  virtual void RunStep(LightStep step, DWORD now);
  uint8_t Alpha(const LightParams& p) const { return BrightnessAlpha(p.Brightness); }
  static LightRgb ColorOf(const LightParams& p) { return {p.Red, p.Green, p.Blue}; }

  LightDeviceKind kind_;
  LedFrame frame_;
  AtomicLightParams params_;
  LightEngineState state_;
  ReactiveBuffers reactive_;
  EffectListPlayer effectList_;
  PerKeyEffects perKey_;
  LightRandom random_;
  RelaxedAtomic<bool> hostLightControl_{true};
  RelaxedAtomic<bool> windowActive_{true};

 private:
  bool BlinkDue(DWORD now, BYTE speed);

  ThreadProgress progress_;
  std::atomic<uint64_t> nextStepDue_{kNoStepDue};
  std::atomic<bool> framePushResting_{false};
  // Pacing, the light thread's only.
  uint32_t count_ = 0;
  DWORD lastTick_ = 0;
};
