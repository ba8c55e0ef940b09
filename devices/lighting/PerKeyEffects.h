// The per-key effects of a page: one small effect per LED from the profile's "LightList" (breathing,
// static, blink, cycle, off), painted over the page's light mode. The list and every per-LED state live
// under the page's per-key lock: the UI thread replaces the list, the light thread mixes the effects.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "LedFrame.h"
#include "ProfileRecords.h"

class PerKeyEffects {
 public:
  static constexpr size_t kMaxEntries = 170;
  enum Kind : BYTE { kBreathing = 0, kStatic = 1, kBlink = 2, kCycle = 3, kOff = 4 };

  // Replaces the list (at most 170 entries; brightness and speed clamped to 0..4), restarts the timed
  // effects and runs one update of each of them into the frame, all under the lock.
  void SetLightList(std::vector<LightListRecord> list, LedFrame& frame, DWORD now);
  // One mixing pass: breathing, static, cycle, blink, off, under the lock.
  void MixPerKeyEffects(LedFrame& frame, DWORD now);
  size_t GetCount() const;
  // Whether an entry within the first leds paints anything (the mixing then changes the frame by itself).
  bool HasEffects(size_t leds) const;

 private:
  // Each walks the list as far as the frame has LEDs.
  void PerKeyBreathing(LedFrame& frame, bool reset);
  void PerKeyStatic(LedFrame& frame);
  void PerKeyBlink(LedFrame& frame, bool reset, DWORD now);
  void PerKeyCycle(LedFrame& frame, bool reset);
  void PerKeyOff(LedFrame& frame);
  size_t Walk(const LedFrame& frame) const;

  mutable std::mutex lock_;  // the per-key lock: the list and every array below
  std::vector<LightListRecord> list_;
  std::array<BYTE, kMaxEntries> breathPhase_{};
  std::array<BYTE, kMaxEntries> breathColorIndex_{};
  std::array<BYTE, kMaxEntries> blinkOn_{};
  std::array<BYTE, kMaxEntries> blinkColorIndex_{};
  std::array<DWORD, kMaxEntries> blinkStamp_{};
  std::array<DWORD, kMaxEntries> blinkPeriod_{};
  std::array<BYTE, kMaxEntries> cycleDivider_{};
  std::array<BYTE, kMaxEntries> cycleCounter_{};
  std::array<BYTE, kMaxEntries> cycleColorIndex_{};
};
