// CLightControlUI: the light panel of every device page: the light-mode list, the brightness and speed
// sliders, the direction, the colour (edits, palette, swatch, preset buttons, seven-colour check), the
// keyboard's sub-mode and custom-group lists and the audio-reactive colours. The page gives it its
// device type and mode names when it builds and shows its settings in it; the main window's light
// actions read the panel back. The panel enables only the areas the selected mode uses on its device.
//
// Controls are found by name under the panel on first use and kept. A missing control makes a setter do
// nothing and a getter answer its default; the audio operations that need their controls throw a C string
// naming what is missing (the main window's light actions catch it and log it).
#pragma once
#include <UIlib.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "ProfileRecords.h"

// What a page hands the panel for its mode list: the language keys (item n is mode n), their visible
// flags, and the maxima of the brightness and speed sliders.
struct LightModeList {
  std::vector<DuiLib::CDuiString> keys;
  std::vector<int> visible;
  int brightnessMax = 4;
  int speedMax = 4;
};

class CLightControlUI : public DuiLib::CHorizontalLayoutUI {
 public:
  static DuiLib::CControlUI* CreateControl();

  CLightControlUI() = default;
  ~CLightControlUI() override = default;

  // ---- Set-up ----
  void SetDeviceType(int type) { m_deviceType = type; }
  int GetDeviceType() const { return m_deviceType; }
  void SetLightModes(const LightModeList& modes);

  // ---- Showing settings (no notifications) ----
  void SetLightInfo(LightParams params);
  // Throws " SetAudioLightInfo control is NULL" without the audio-mode list or the audio swatch (after
  // the record is stored).
  void SetAudioLightInfo(DWORD word0, DWORD word1, BYTE colorType);
  void SelectLightMode(int mode);
  void SetSameModeEnabled(bool enabled);
  void SetBrightness(int value);
  void SetSpeed(int value);
  void SetRedText(LPCTSTR text);
  void SetGreenText(LPCTSTR text);
  void SetBlueText(LPCTSTR text);
  void SelectZZCCMode(int item);
  void SelectCustomMode(int item);
  // Selects the colour in the palette and gives the swatch the same background.
  void SetPaletteColor(DWORD color);
  void SetSwatchColor(DWORD color);
  void SetSevenColor(bool on);
  // 1: "deng_FXL_check" selected, 0: "deng_FXR_check"; nothing unless both exist.
  void SetDirection(int direction);

  // ---- Reading values ----
  int GetLightMode();   // -1 without the list
  int GetZZCCMode();
  int GetCustomMode();
  int GetBrightness();  // 0 without the slider
  int GetSpeed();
  DuiLib::CDuiString GetRedText();  // empty without the edit
  DuiLib::CDuiString GetGreenText();
  DuiLib::CDuiString GetBlueText();
  DWORD GetPaletteColor();           // 0xFF000000 without the palette
  DWORD GetPresetColor(int n);       // background of "color_option_" + n, 0 without it
  bool IsSevenColor();
  // Throws "GetAudioLightInfo control is NULL" without one of its five controls.
  AudioLightParams GetAudioLightInfo(bool takeColor);
  DWORD GetLightAudioColor(int n);   // background of "audiocolor_option_" + n, 0 without it
  DWORD GetAudioPaletteColor();      // 0xFF000000 without the palette
  // The text of "deng_audioedit_R" (0), "_G" (1) or "_B" (2), empty for any other i; throws
  // "GetLightAudioColor control is NULL" when one of the three is missing.
  DuiLib::CDuiString GetAudioColorEditText(int i);
  const AudioLightParams& StoredAudioLightInfo() const { return m_audioLight; }

  // ---- Mode-dependent layout ----
  // Type 1 keyboard, 2 mouse, 3 mouse pad, 4 and 7 headset, 5 the fifth table; others change nothing.
  void UpdateLightModeUI(int type, int mode);
  // "deng_same_mode" is visible only when both the argument and the same-mode flag are set.
  void ShowSameModeOption(bool show);

  // The 32-bit colour of three colour bytes, as the palette and the swatch take it.
  static DWORD ColorOf(BYTE red, BYTE green, BYTE blue) {
    return 0xFF000000 | static_cast<DWORD>(red) << 16 | static_cast<DWORD>(green) << 8 | blue;
  }

 private:
  DuiLib::CControlUI* Find(LPCTSTR name);
  template <class T>
  T* FindAs(LPCTSTR name) {
    return dynamic_cast<T*>(Find(name));
  }
  void SetEnabledOf(LPCTSTR name, bool enabled);
  void SetVisibleOf(LPCTSTR name, bool visible);
  void SetTextOf(LPCTSTR name, LPCTSTR text);
  int SelectedItemOf(LPCTSTR name);
  void SelectItemOf(LPCTSTR name, int item);
  DuiLib::CDuiString TextOf(LPCTSTR name);
  DWORD BackgroundOf(const std::wstring& name);

  int m_deviceType = 0;
  bool m_sameModeEnabled = false;
  AudioLightParams m_audioLight{};
  std::map<std::wstring, DuiLib::CControlUI*> m_controls;  // found controls, by name
};
