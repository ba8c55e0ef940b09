#include "LightSync.h"

#include "LightTables.h"
#include "StringHelpers.h"

BYTE CLightSync::Alpha() const { return BrightnessAlpha(m_settings.brightness); }

SyncColor CLightSync::FixedColor(BYTE alpha) const {
  return {m_settings.red, m_settings.green, m_settings.blue, alpha};
}

namespace {
SyncColor WheelColor(BYTE index, BYTE alpha) {
  const LightRgb& rgb = ColorWheel[index];
  return {rgb.red, rgb.green, rgb.blue, alpha};
}
}  // namespace

SyncColor CLightSync::StepBreathing() {
  m_effect.breathPhase = WrapStep(m_settings.direction != 0, 128, m_effect.breathPhase, 1);
  const BYTE alpha = ScaleByte(Alpha(), BreathCurve[m_effect.breathPhase]);
  if (m_settings.colourful == 0) return FixedColor(alpha);
  if (m_effect.breathPhase <= 1) m_effect.breathColor = WrapStep(1, kColorWheelHues, m_effect.breathColor, 16);
  return WheelColor(m_effect.breathColor, alpha);
}

SyncColor CLightSync::StepStatic() { return FixedColor(Alpha()); }

SyncColor CLightSync::StepBlink(DWORD now) {
  if (now - m_effect.lastBlinkToggle >= static_cast<DWORD>(SyncPeriod(SyncBlink, m_settings.speed)) * 200u) {
    m_effect.blinkOn = !m_effect.blinkOn;
    m_effect.lastBlinkToggle = now;
    m_effect.blinkColor = static_cast<BYTE>(m_effect.blinkColor + 14);
    if (m_effect.blinkColor >= kColorWheelHues) m_effect.blinkColor = 0;
  }
  if (!m_effect.blinkOn) return {};
  return m_settings.colourful != 0 ? WheelColor(m_effect.blinkColor, Alpha()) : FixedColor(Alpha());
}

SyncColor CLightSync::StepSpectrum() {
  m_effect.spectrumColor = WrapStep(1, kColorWheelHues, m_effect.spectrumColor, 1);
  return WheelColor(m_effect.spectrumColor, Alpha());
}

SyncColor CLightSync::StepOff() { return {}; }

bool CLightSync::Pass(ISyncLightPages& pages, DWORD now) {
  if (!pages.AnyPageTakesPart()) return false;
  if (now - m_last > 1) {
    m_last = now;
    ++m_counter;
  }
  const BYTE mode = m_settings.mode;
  if (mode > SyncOff || SyncPeriod(mode, m_settings.speed) > m_counter) return true;
  m_counter = 0;
  SyncColor color;
  switch (mode) {
    case SyncBreathing: color = StepBreathing(); break;
    case SyncStatic: color = StepStatic(); break;
    case SyncBlink: color = StepBlink(now); break;
    case SyncSpectrum: color = StepSpectrum(); break;
    default: color = StepOff(); break;
  }
  pages.SendSyncColorToPages(color);
  return true;
}
