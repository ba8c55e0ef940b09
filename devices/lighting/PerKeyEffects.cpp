#include "PerKeyEffects.h"

#include <algorithm>

#include "LightPaint.h"

namespace {

LightRgb EntryColor(const LightListRecord& entry) { return {entry.Red, entry.Green, entry.Blue}; }

}  // namespace

void PerKeyEffects::SetLightList(std::vector<LightListRecord> list, LedFrame& frame, DWORD now) {
  if (list.size() > kMaxEntries) list.resize(kMaxEntries);
  for (LightListRecord& entry : list) entry = WithClampedLevels(entry);
  std::lock_guard<std::mutex> guard(lock_);
  list_ = std::move(list);
  PerKeyBreathing(frame, true);
  PerKeyBlink(frame, true, now);
  PerKeyCycle(frame, true);
}

void PerKeyEffects::MixPerKeyEffects(LedFrame& frame, DWORD now) {
  std::lock_guard<std::mutex> guard(lock_);
  PerKeyBreathing(frame, false);
  PerKeyStatic(frame);
  PerKeyCycle(frame, false);
  PerKeyBlink(frame, false, now);
  PerKeyOff(frame);
}

size_t PerKeyEffects::GetCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return list_.size();
}

bool PerKeyEffects::HasEffects(size_t leds) const {
  std::lock_guard<std::mutex> guard(lock_);
  const size_t n = std::min(list_.size(), leds);
  for (size_t i = 0; i < n; ++i)
    if (list_[i].Present) return true;
  return false;
}

size_t PerKeyEffects::Walk(const LedFrame& frame) const { return std::min(list_.size(), frame.Size()); }

void PerKeyEffects::PerKeyBreathing(LedFrame& frame, bool reset) {
  if (reset) {
    const size_t leds = std::min(frame.Size(), kMaxEntries);
    std::fill_n(breathPhase_.begin(), leds, 0);
    std::fill_n(breathColorIndex_.begin(), leds, 0);
  }
  for (size_t i = 0, n = Walk(frame); i < n; ++i) {
    const LightListRecord& entry = list_[i];
    if (!entry.Present || entry.LightMode != kBreathing) continue;
    const LightRgb color = entry.MultiColor ? ColorWheel[breathColorIndex_[i]] : EntryColor(entry);
    breathPhase_[i] = static_cast<BYTE>(breathPhase_[i] + entry.Speed + 4);
    if (breathPhase_[i] >= 128) {
      breathPhase_[i] = 0;
      if (++breathColorIndex_[i] > 192) breathColorIndex_[i] = 191;
    }
    frame.Set(i, PackLight(color, ScaleByte(BreathCurve[breathPhase_[i]], BrightnessAlpha(entry.Brightness))));
  }
}

void PerKeyEffects::PerKeyStatic(LedFrame& frame) {
  for (size_t i = 0, n = Walk(frame); i < n; ++i) {
    const LightListRecord& entry = list_[i];
    if (entry.LightMode == kStatic) frame.Set(i, PackLight(EntryColor(entry), BrightnessAlpha(entry.Brightness)));
  }
}

void PerKeyEffects::PerKeyBlink(LedFrame& frame, bool reset, DWORD now) {
  const size_t n = Walk(frame);
  if (reset) {
    for (size_t i = 0; i < n; ++i) {
      blinkStamp_[i] = 0;
      blinkColorIndex_[i] = 0;
      blinkOn_[i] = 0;
      blinkPeriod_[i] = BlinkPeriodMs(LightSpeedTable::PerKey, list_[i].Speed);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    // Every entry keeps time, whatever its kind; only blink entries paint.
    if (now - blinkStamp_[i] >= blinkPeriod_[i]) {
      blinkOn_[i] = !blinkOn_[i];
      blinkStamp_[i] = now;
      const int index = blinkColorIndex_[i] + 14;
      blinkColorIndex_[i] = static_cast<BYTE>(index >= 192 ? 0 : index);
    }
    const LightListRecord& entry = list_[i];
    if (entry.LightMode != kBlink) continue;
    if (!blinkOn_[i]) {
      frame.Set(i, 0);
      continue;
    }
    const LightRgb color = entry.MultiColor ? ColorWheel[blinkColorIndex_[i]] : EntryColor(entry);
    frame.Set(i, PackLight(color, BrightnessAlpha(entry.Brightness)));
  }
}

void PerKeyEffects::PerKeyCycle(LedFrame& frame, bool reset) {
  const size_t n = Walk(frame);
  if (reset) {
    for (size_t i = 0; i < n; ++i) {
      if (!list_[i].Present) continue;
      cycleColorIndex_[i] = 0;
      cycleCounter_[i] = 0;
      cycleDivider_[i] = LightSpeedTicks(LightSpeedTable::PerKey, 2, list_[i].Speed);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const LightListRecord& entry = list_[i];
    if (!entry.Present || entry.LightMode != kCycle) continue;
    if (++cycleCounter_[i] >= cycleDivider_[i]) {
      cycleCounter_[i] = 0;
      const int index = cycleColorIndex_[i] + 1;
      cycleColorIndex_[i] = static_cast<BYTE>(index >= 192 ? 0 : index);
    }
    frame.Set(i, PackLight(ColorWheel[cycleColorIndex_[i]], BrightnessAlpha(entry.Brightness)));
  }
}

void PerKeyEffects::PerKeyOff(LedFrame& frame) {
  for (size_t i = 0, n = Walk(frame); i < n; ++i)
    if (list_[i].LightMode == kOff) frame.Set(i, 0);
}
