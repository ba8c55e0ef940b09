// CKeyboardProfiledata: the keyboard page's profile object (the main window holds one too); adds
// the keyboard's system settings and the per-key colours of its custom light mode.
#pragma once
#include "BasicProfiledata.h"

// "SystemStages" of a keyboard profile; passed as three words: Repeat | RepeatDelay << 16,
// Key6Flag | PollingRate << 16, WFlag | WinFlag << 16.
struct KeyboardSystemStages {
  WORD Repeat;
  WORD RepeatDelay;
  WORD Key6Flag;
  WORD PollingRate;
  WORD WFlag;
  WORD WinFlag;

  static KeyboardSystemStages FromWords(DWORD w0, DWORD w1, DWORD w2) {
    return KeyboardSystemStages{static_cast<WORD>(w0), static_cast<WORD>(w0 >> 16), static_cast<WORD>(w1),
                                static_cast<WORD>(w1 >> 16), static_cast<WORD>(w2), static_cast<WORD>(w2 >> 16)};
  }
  void ToWords(DWORD words[3]) const {
    words[0] = Repeat | static_cast<DWORD>(RepeatDelay) << 16;
    words[1] = Key6Flag | static_cast<DWORD>(PollingRate) << 16;
    words[2] = WFlag | static_cast<DWORD>(WinFlag) << 16;
  }
};

// The colour of one key in the custom light mode.
struct KeyColor {
  BYTE Red;
  BYTE Green;
  BYTE Blue;
  BYTE Alpha;
};

class CKeyboardProfiledata : public CBasicProfiledata {
 public:
  // A group is chosen by a byte (the light settings' custom group): groups 0-255.
  static constexpr int kMaxCustomLightGroups = 256;

  CKeyboardProfiledata();
  ~CKeyboardProfiledata() override;

  KeyboardSystemStages GetSystemStages();
  void SetSystemStages(const KeyboardSystemStages& stages);

  // Exactly keyCount colours of the group; missing ones are created as zeros in the document.
  // A group outside 0-255 gives zeros and leaves the document alone.
  std::vector<KeyColor> GetLightColorInfo(int group, int keyCount);
  void SetLightColorInfo(const std::vector<KeyColor>& colors, int group);
  // How many groups the document holds colours for (its "LightColorInfo" list, at most the bound).
  int GetLightColorGroupCount() const;

  // "CustomLightModeGroupIndex"; 0 when missing or outside 0-255.
  int GetCustomLightModeGroupIndex();
  void SetCustomLightModeGroupIndex(int group);

 protected:
  KeyboardSystemStages m_systemStages{};
  std::vector<KeyColor> m_keyColors;
  int m_groupIndex = 0;
};
