// Synchronised lighting: one effect computed once per step and written into every LED of every page that
// takes part. CLightSync holds the settings the "same mode" action copies in (UI thread), the effect's own
// running state (worker only) and the worker's pacing; the pages are reached through ISyncLightPages, so
// that the steps are functions of the settings, the running state and the tick.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>

#include "RelaxedAtomic.h"

// The synchronised modes, as the "same mode" action maps every device type's own modes onto them.
enum SyncLightMode : BYTE { SyncBreathing = 0, SyncStatic = 1, SyncBlink = 2, SyncSpectrum = 3, SyncOff = 4 };

// Written on the UI thread, read by the worker byte by byte.
struct SyncLightState {
  RelaxedAtomic<BYTE> mode{0};  // above SyncOff: no step runs
  RelaxedAtomic<BYTE> brightness{0};
  RelaxedAtomic<BYTE> speed{0};
  RelaxedAtomic<BYTE> direction{0};  // 0: the breathing phase runs downwards
  RelaxedAtomic<BYTE> colourful{0};
  RelaxedAtomic<BYTE> red{0};
  RelaxedAtomic<BYTE> green{0};
  RelaxedAtomic<BYTE> blue{0};
};

// The worker's own running state; it survives between activations.
struct SyncEffectState {
  BYTE breathPhase = 0;       // 0..127
  BYTE breathColor = 0;       // 0..191
  BYTE spectrumColor = 0;     // 0..191
  bool blinkOn = false;
  BYTE blinkColor = 0;        // 0..191
  DWORD lastBlinkToggle = 0;  // tick count in ms
};

struct SyncColor {
  BYTE red = 0;
  BYTE green = 0;
  BYTE blue = 0;
  BYTE alpha = 0;
  bool operator==(const SyncColor&) const = default;
  // The word SetLedColor takes: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
  DWORD Packed() const {
    return red | static_cast<DWORD>(green) << 8 | static_cast<DWORD>(blue) << 16 | static_cast<DWORD>(alpha) << 24;
  }
};

// Counted ticks between two steps, by mode and speed; 0 = a step on every pass.
inline constexpr std::array<std::array<BYTE, 15>, 5> SyncPeriodTable = [] {
  std::array<std::array<BYTE, 15>, 5> rows{};
  for (auto& row : rows) {
    const BYTE head[5] = {8, 6, 4, 2, 1};
    for (int s = 0; s < 5; ++s) row[static_cast<size_t>(s)] = head[s];
  }
  return rows;
}();
inline BYTE SyncPeriod(BYTE mode, BYTE speed) {
  return mode < SyncPeriodTable.size() && speed < SyncPeriodTable[0].size() ? SyncPeriodTable[mode][speed] : 0;
}

// What the worker needs of the main window's pages.
class ISyncLightPages {
 public:
  virtual ~ISyncLightPages() = default;
  // Some page has its command channel open and takes part.
  virtual bool AnyPageTakesPart() = 0;
  // Every LED of every taking-part page gets the colour.
  virtual void SendSyncColorToPages(const SyncColor& color) = 0;
};

class CLightSync {
 public:
  SyncLightState& Settings() { return m_settings; }
  const SyncEffectState& Effect() const { return m_effect; }

  // The steps of the five modes (0..4): each computes the colour to send at the tick `now`.
  SyncColor StepBreathing();
  SyncColor StepStatic();
  SyncColor StepBlink(DWORD now);
  SyncColor StepSpectrum();
  SyncColor StepOff();

  // One pass of the worker after its 1 ms wait, at the tick `now`: false when no page takes part (the
  // worker then idles a second); otherwise the tick is counted and, when the mode's period is reached,
  // one step runs and its colour goes to the pages.
  bool Pass(ISyncLightPages& pages, DWORD now);
  // The worker's start: the tick it counts from.
  void Start(DWORD now) {
    m_last = now;
    m_counter = 0;
  }
  uint32_t Counter() const { return m_counter; }

 private:
  BYTE Alpha() const;
  SyncColor FixedColor(BYTE alpha) const;

  SyncLightState m_settings;
  SyncEffectState m_effect;
  DWORD m_last = 0;
  uint32_t m_counter = 0;
};
