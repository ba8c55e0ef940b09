// The timed effect list of a page (the user's ".light" effects) and its player. The UI thread replaces
// the list under the effect-list lock; the light thread advances the index under it and renders a copy
// of the current entry outside it. The player's running state belongs to the light thread.
#pragma once
#include <windows.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "LedFrame.h"
#include "ProfileRecords.h"

class EffectListPlayer {
 public:
  // Entry kinds.
  enum Kind : BYTE { kBreathing = 0, kStatic = 1, kBlink = 2, kWave = 4, kSpectrum = 5 };

  // Replaces the list (brightness and speed of each entry clamped to 0..4) and starts it at index 0;
  // the player keeps its phase and counter.
  void SetEffectList(std::vector<LightEffectRecord> list);
  size_t GetCount() const;
  size_t GetIndex() const;

  // One pass of the player at tick count now; pageSpeed is the speed of the page's light parameters,
  // which paces the list's blink.
  void PlayLightEffectList(LedFrame& frame, BYTE pageSpeed, DWORD now);

  // Entry renderers: every LED of the frame.
  static void EffectListStatic(LedFrame& frame, const LightEffectRecord& entry);
  void EffectListBreathing(LedFrame& frame, const LightEffectRecord& entry, BYTE phase) const;
  void EffectListBlink(LedFrame& frame, const LightEffectRecord& entry, BYTE phase, BYTE pageSpeed, DWORD now);
  static void EffectListWave(LedFrame& frame, const LightEffectRecord& entry, BYTE phase);
  static void EffectListSpectrum(LedFrame& frame, const LightEffectRecord& entry, BYTE phase);

  int Phase() const { return phase_; }
  int Counter() const { return counter_; }

 private:
  mutable std::mutex lock_;  // the effect-list lock: list, index, count
  std::vector<LightEffectRecord> list_;
  size_t index_ = 0;
  size_t count_ = 0;

  // Running state of the light thread.
  int counter_ = 0;
  int phase_ = 0;
  bool started_ = false;
  DWORD lastSwitch_ = 0;
  BYTE blinkOn_ = 0;
  BYTE blinkColorIndex_ = 0;
  DWORD blinkStamp_ = 0;
  // Nothing advances it, so a colourful breathing entry shows wheel entry 0.
  BYTE breathColorIndex_ = 0;
};
