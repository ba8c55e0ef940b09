// What the program and the audio-capture helper agree on: the helper's window, the command message
// and the copy-data blocks in both directions.
#pragma once
#include <cstddef>
#include <cstdint>

namespace audiohelper {

// The helper's top-level window: the product key string followed by "AudioRecord" / "AUDIORECORD".
inline constexpr const wchar_t* kWindowClass = L"KORVA-R512ZedarAudioRecord";
inline constexpr const wchar_t* kWindowTitle = L"KORVA-R512ZedarAUDIORECORD";
// The registered command message (EBE19, not EBF19); wParam the command, lParam its value.
inline constexpr const wchar_t* kCommandMessage = L"{4695579F-999A-41d4-9FAF-EFFCE93EBE19}";

// Commands (wParam). 2, 4 and 5 are what the program sends when it ends; 6, 7 and 8 carry the
// red, green and blue slider values; 1 is the helper's own.
enum Command : uintptr_t {
  kResumeCapture = 1,  // spectra flow again after kStopCapture
  kStopCapture = 2,    // no more spectrum or keyboard blocks
  kReleaseTarget = 4,  // forget the window the blocks go to, until a style block names one again
  kQuit = 5,
  kSetRed = 6,
  kSetGreen = 7,
  kSetBlue = 8,
};

// WM_COPYDATA codes (dwData).
inline constexpr uintptr_t kCopySpectrum = 1;     // helper -> program: 500 int32 values
inline constexpr uintptr_t kCopyKeyboard = 2;     // helper -> program: 6 int32 values
inline constexpr uintptr_t kCopyAudioStyle = 10;  // program -> helper: 40 bytes, levels at 0, 4, 8

inline constexpr size_t kSpectrumValues = 500;
inline constexpr size_t kKeyboardValues = 6;
inline constexpr size_t kAudioStyleBytes = 40;

// The six keyboard values the helper sends: the external colour (0..255 each), the signal's
// loudness (0..1000), its strongest of 25 bands (0..24), and the number of spectra sent so far.
enum KeyboardValue { kRed, kGreen, kBlue, kLoudness, kPeakBand, kSequence };

}  // namespace audiohelper
