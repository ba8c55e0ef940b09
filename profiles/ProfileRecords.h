// Plain records of a profile's light settings, as the profile data classes read and write them.
#pragma once
#include <windows.h>

// Light settings of a profile ("LightInfo"); the same record holds one "LightList" entry.
// Pages and panels pass it as four 32-bit words, byte i of the record in byte i % 4 of word i / 4.
struct LightParams {
  BYTE LightMode;    // "SelectItem" / "LEDREGMode"
  BYTE Brightness;   // "Light" / "LEDBrightness"
  BYTE Speed;        // "Speed" / "LEDSpeed"
  BYTE Direction;    // "Fx" / "LEDDirection" (0 or 1 in a LightList entry)
  BYTE MultiColor;   // "MultiColor" / "LEDMultiColor", 0 or 1
  BYTE Red;          // "Red" / "red"
  BYTE Green;        // "Green" / "green"
  BYTE Blue;         // "Blue" / "blue"
  BYTE Reserved1;    // not stored
  BYTE Reserved2;    // not stored
  BYTE Present;      // reserved in "LightInfo"; in a LightList entry 1 for an object, 0 for null
  BYTE SubMode;      // "ZZCCLedMode"
  BYTE CustomGroup;  // "CustomGroup"
  BYTE OldLedMode;   // "OldLedmode"

  static LightParams FromWords(DWORD w0, DWORD w1, DWORD w2, DWORD w3) {
    const DWORD words[4] = {w0, w1, w2, w3};
    LightParams p{};
    BYTE* bytes = reinterpret_cast<BYTE*>(&p);
    for (size_t i = 0; i < sizeof(LightParams); ++i) bytes[i] = static_cast<BYTE>(words[i / 4] >> (8 * (i % 4)));
    return p;
  }
  void ToWords(DWORD words[4]) const {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(this);
    for (int w = 0; w < 4; ++w) words[w] = 0;
    for (size_t i = 0; i < sizeof(LightParams); ++i) words[i / 4] |= static_cast<DWORD>(bytes[i]) << (8 * (i % 4));
  }
};
static_assert(sizeof(LightParams) == 14);

// One "LightList" entry.
using LightListRecord = LightParams;

// One step of a timed effect list (".light" file): the first eight light fields, then its timing.
struct LightEffectRecord {
  LightParams Light;
  int32_t Time;  // "Time", milliseconds
  int32_t Cyle;  // "Cyle"
};

// The audio-reactive light ("AudioLightInfo"); passed as three words: mode and background colour,
// foreground colour and the colourful flag, then the colour-type flag.
struct AudioLightParams {
  BYTE AudioMode;       // "AudioMode"
  BYTE BkColorR;        // "BkColorR"
  BYTE BkColorG;        // "BkColorG"
  BYTE BkColorB;        // "BkColorB"
  BYTE FgColorR;        // "FgColorR"
  BYTE FgColorG;        // "FgColorG"
  BYTE FgColorB;        // "FgColorB"
  BYTE SevenColorFlag;  // "7ColorFlags", 0 or 1
  BYTE ColorTypeFlag;   // "ColorTypeFlags", 0 or 1 (1 foreground, 0 background)

  static AudioLightParams FromWords(DWORD w0, DWORD w1, DWORD w2) {
    return AudioLightParams{static_cast<BYTE>(w0),       static_cast<BYTE>(w0 >> 8),  static_cast<BYTE>(w0 >> 16),
                            static_cast<BYTE>(w0 >> 24), static_cast<BYTE>(w1),       static_cast<BYTE>(w1 >> 8),
                            static_cast<BYTE>(w1 >> 16), static_cast<BYTE>(w1 >> 24), static_cast<BYTE>(w2)};
  }
  void ToWords(DWORD words[3]) const {
    words[0] = AudioMode | static_cast<DWORD>(BkColorR) << 8 | static_cast<DWORD>(BkColorG) << 16 |
               static_cast<DWORD>(BkColorB) << 24;
    words[1] = FgColorR | static_cast<DWORD>(FgColorG) << 8 | static_cast<DWORD>(FgColorB) << 16 |
               static_cast<DWORD>(SevenColorFlag) << 24;
    words[2] = ColorTypeFlag;
  }
};
