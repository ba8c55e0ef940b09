#include "EffectListPlayer.h"

#include "LightPaint.h"

namespace {

LightRgb EntryColor(const LightEffectRecord& entry) {
  return {entry.Light.Red, entry.Light.Green, entry.Light.Blue};
}

uint8_t Ticks(size_t row, BYTE speed) { return LightSpeedTicks(LightSpeedTable::PadHeadset, row, speed); }

}  // namespace

void EffectListPlayer::SetEffectList(std::vector<LightEffectRecord> list) {
  for (LightEffectRecord& entry : list) entry.Light = WithClampedLevels(entry.Light);
  std::lock_guard<std::mutex> guard(lock_);
  list_ = std::move(list);
  count_ = list_.size();
  index_ = 0;
}

size_t EffectListPlayer::GetCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return count_;
}

size_t EffectListPlayer::GetIndex() const {
  std::lock_guard<std::mutex> guard(lock_);
  return index_;
}

void EffectListPlayer::PlayLightEffectList(LedFrame& frame, BYTE pageSpeed, DWORD now) {
  if (!started_) {
    started_ = true;
    lastSwitch_ = now;
  }
  LightEffectRecord entry;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (index_ >= count_) index_ = 0;
    if (list_.empty()) {
      FillFrame(frame, 0);
      return;
    }
    entry = list_[index_];
  }

  ++counter_;
  const BYTE s = entry.Light.Speed;
  switch (entry.Light.LightMode) {
    case kBreathing:
      if (counter_ >= Ticks(2, s)) {
        phase_ = (phase_ + 1) % 128;
        counter_ = 0;
        EffectListBreathing(frame, entry, static_cast<BYTE>(phase_));
      }
      break;
    case kStatic:
      if (counter_ >= Ticks(3, s)) {
        phase_ = (phase_ + 1) % 9;
        counter_ = 0;
        EffectListStatic(frame, entry);
      }
      break;
    case kBlink:
      // Renders on every pass: the entry's pace only resets the counter.
      phase_ = (phase_ + 1) % 128;
      if (counter_ >= Ticks(4, s)) counter_ = 0;
      EffectListBlink(frame, entry, static_cast<BYTE>(phase_), pageSpeed, now);
      break;
    case kWave:
      if (counter_ >= Ticks(4, s)) {
        phase_ = (phase_ + 1) % 192;
        counter_ = 0;
        EffectListWave(frame, entry, static_cast<BYTE>(phase_));
      }
      break;
    case kSpectrum:
      if (counter_ >= LightSpeedTicks(LightSpeedTable::Keyboard, 1, s)) {
        phase_ = (phase_ + 1) % 192;
        counter_ = 0;
        EffectListSpectrum(frame, entry, static_cast<BYTE>(phase_));
      }
      break;
    default:  // kind 3 and unknown kinds render nothing: the LEDs keep their state
      break;
  }
  if (counter_ == 255) counter_ = 0;

  if (now - lastSwitch_ > static_cast<DWORD>(entry.Time)) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (++index_ >= count_) index_ = 0;
    }
    lastSwitch_ = now;
  }
}

void EffectListPlayer::EffectListStatic(LedFrame& frame, const LightEffectRecord& entry) {
  FillFrame(frame, PackLight(EntryColor(entry), BrightnessAlpha(entry.Light.Brightness)));
}

void EffectListPlayer::EffectListBreathing(LedFrame& frame, const LightEffectRecord& entry, BYTE phase) const {
  const LightRgb color = entry.Light.MultiColor ? ColorWheel[breathColorIndex_] : EntryColor(entry);
  FillFrame(frame, PackLight(color, ScaleByte(BreathCurve[phase % 128], BrightnessAlpha(entry.Light.Brightness))));
}

void EffectListPlayer::EffectListBlink(LedFrame& frame, const LightEffectRecord& entry, BYTE phase, BYTE pageSpeed,
                                       DWORD now) {
  if (now - blinkStamp_ >= BlinkPeriodMs(LightSpeedTable::PadHeadset, pageSpeed)) {
    blinkOn_ = !blinkOn_;
    blinkStamp_ = now;
    const int index = phase + 14;
    blinkColorIndex_ = static_cast<BYTE>(index >= 192 ? 0 : index);
  }
  if (!blinkOn_) {
    FillFrame(frame, 0);
    return;
  }
  const LightRgb color = entry.Light.MultiColor ? ColorWheel[blinkColorIndex_] : EntryColor(entry);
  FillFrame(frame, PackLight(color, BrightnessAlpha(entry.Light.Brightness)));
}

void EffectListPlayer::EffectListWave(LedFrame& frame, const LightEffectRecord& entry, BYTE phase) {
  const uint8_t bl = BrightnessAlpha(entry.Light.Brightness);
  int p = entry.Light.Direction == 0 ? (phase + 1) % 192 : 192 - phase;
  if (p >= 192) p = 191;
  for (size_t i = 0; i < frame.Size(); ++i) {
    if (entry.Light.MultiColor) {
      frame.Set(i, PackLight(ColorWheel[p], bl));
      p = (p + 12) % 192;
    } else {
      p = (p + 12) % 96;
      frame.Set(i, PackLight(EntryColor(entry), ScaleByte(bl, BreathRamp[p])));
    }
  }
}

void EffectListPlayer::EffectListSpectrum(LedFrame& frame, const LightEffectRecord& entry, BYTE phase) {
  FillFrame(frame, PackLight(ColorWheel[phase], BrightnessAlpha(entry.Light.Brightness)));
}
