// The keyboard's light engine: the effect family with the keyboard's own breathing and static colour,
// the modes that answer key presses and run ripples over the key matrix, the colour modes, the custom
// per-key colours (mode 20), and the music and external-colour modes driven by the audio-capture
// helper (29, 30). Key events arrive on the listener thread, music input on the UI thread, the steps
// run on the light thread; every byte they share is its own atomic cell.
#pragma once
#include <array>
#include <cstdint>

#include "KeySlotMap.h"
#include "KeyboardLightLayout.h"
#include "LightEngine.h"
#include "MusicLightBuffers.h"

class KeyboardLightEngine : public LightEngine {
 public:
  using ByteCells = std::array<RelaxedAtomic<uint8_t>, kKeyboardLedCount>;
  using ColumnCells = std::array<RelaxedAtomic<uint8_t>, kKeyMatrixColumns>;
  // The four wave-front buffers, one bit per row in one byte per column: A runs to lower columns and
  // rows, B to higher columns and lower rows, C to higher columns and rows, D to lower columns and
  // higher rows.
  enum Front { kA = 0, kB = 1, kC = 2, kD = 3 };
  enum KeyAction { kPress = 1, kRelease = 2 };
  enum HoldState : uint8_t { kHoldNone = 0, kHoldRising = 1, kHoldFalling = 2 };

  KeyboardLightEngine() : LightEngine(LightDeviceKind::Keyboard, kKeyboardLedCount) {}

  void SetAudioLightParams(const AudioLightParams& params) { audio_.Store(params); }
  AudioLightParams GetAudioLightParams() const { return audio_.Load(); }
  KeySlotMap& KeySlots() { return keySlots_; }
  MusicLightBuffers& Music() { return music_; }

  // The set-up of a light mode for ApplyLightSettings: when the mode changed (or is 20) the reactive
  // state is reset and the mode's start values are set; in mode 24 every hue becomes 0; the phase
  // becomes 0. Returns true when mode 20 was entered (the page then shows its custom colours).
  bool EnterLightMode(uint8_t previousMode, uint8_t mode);

  // Key events (listener thread): slot of input 0x500 + slot (press) or 0x600 + slot (release).
  void OnDeviceKeyEvent(int slot, int action);
  void DispatchKeyEvent(int led, int action);
  void MarkKeyFade(int led, int action);
  void MarkKeyColumnMode8(int led, int action);
  void MarkKeyColumnMode9(int led, int action) { MarkKeyColumnMode8(led, action); }
  void MarkKeyNeighbours(int led, int action);
  bool MarkNeighbourLed(int column, int row, int led) const;

  // Wave-front buffers.
  void DeviceLightStep1();  // reset
  void DeviceLightStep2();  // mark
  void DeviceLightStep3();  // move
  void SpreadColumnBuffers();
  void SeedFirstColumn();
  void SeedCenterColumn();
  uint8_t Front(int front, int column) const {
    return front >= 0 && front < 4 && column >= 0 && column < kKeyMatrixColumns ? fronts_[front][column].Load() : 0;
  }
  void SetFrontBits(int column, uint8_t bits);  // in all four buffers
  uint8_t Hold(int led) const { return Cell(hold_, led); }
  uint8_t Pressed(int led) const { return Cell(pressed_, led); }
  uint8_t StepByte() const { return stepByte_; }
  uint8_t TwinklePhase(int led) const { return Cell(twinkle_, led); }

  // Set-ups of the colour modes.
  void InitRainbowHues();
  void InitColumnLevels();
  void InitWaveHues();

  // Mode steps.
  void StepBreathing() override;
  void StepStatic() override;
  void StepColumnWave();
  void StepColumnCycle();
  void StepKeyWave();
  void StepKeyFade();
  void StepRipple();
  void StepRippleSpread();
  void StepSparkle();
  void StepPerKeyCycle();
  void StepRowWave();
  void StepCenterRipple();
  void StepSnakeTrace();
  void StepTwinkle();
  void StepEdgeRipple();
  void StepPresetColor();
  void StepGroupWave();
  void StepCustomColors();
  void StepKeyTrail();
  void StepTwinkleSlow();
  void StepSweep();

  // Music and external colour. OnMusicSpectrum and OnMusicBands copy as many values as count says
  // (at most 25 and 6; the rest are 0).
  void OnMusicSpectrum(const int32_t* values, size_t count);
  void OnMusicBands(const int32_t* values, size_t count);
  void ResetMusicBuffers() { music_.ResetMusicBuffers(); }
  void StepMusic();
  void StepMusicStyle0();
  void StepMusicStyle1();
  void StepMusicStyle2();
  void StepMusicStyle3();
  void StepMusicStyle4();
  void StepMusicStyle5();
  void StepMusicStyle6();
  void StepExternalColor();
  // The beat accumulator of the ripple style, one for the whole program.
  static int32_t BeatAccumulator();
  static void ResetBeatAccumulator();

 protected:
  void RunStep(LightStep step, DWORD now) override;

 private:
  static uint8_t Cell(const ByteCells& cells, int led) {
    return led >= 0 && led < kKeyboardLedCount ? cells[led].Load() : 0;
  }
  // LED i gets the colourful hue or the light colour, at alpha b x level >> 8.
  void PaintLed(const LightParams& p, int led);
  void FadeAndPaintAll(const LightParams& p);
  void LightSnakeLed(const LightParams& p, int led);
  // Music: one fade step unless the outer neighbour (170 = none) is lit, then paint the cell.
  void PaintMusicCell(const LightParams& p, const AudioLightParams& a, int led, int outer, bool edge, bool lit,
                      int hue, int* advancingHue = nullptr);

  std::array<ColumnCells, 4> fronts_{};
  ByteCells hold_{};
  ByteCells pressed_{};  // mode 25 only
  ByteCells twinkle_{};  // mode 22 only
  RelaxedAtomic<uint8_t> stepByte_{0};
  AtomicAudioLightParams audio_;
  MusicLightBuffers music_;
  KeySlotMap keySlots_;
};
