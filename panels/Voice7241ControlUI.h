// CVoice7241ControlUI: the headset's audio panel: thirteen equaliser options (twelve presets and the
// custom equaliser), ten band sliders, the named custom equalisers with a name edit, and the microphone
// input and monitor, each with an on/off switch and a level slider. The panel holds no audio state: the
// headset page fills it from the profile, reads values back from it and drives the headset.
//
// Controls are found by name on first use and kept; a setter whose control is missing does nothing, a
// getter of a level or an index answers -1, the count 0 and a text the empty string.
#pragma once
#include <UIlib.h>
#include <windows.h>

class CVoice7241ControlUI : public DuiLib::CHorizontalLayoutUI {
 public:
  static constexpr int kEqTypeCount = 13;  // "7241_eq_option_1" .. "7241_eq_option_13"
  static constexpr int kCustomEqType = 13;
  static constexpr int kBandCount = 10;    // "7241_eq_hz_slider_0" .. "7241_eq_hz_slider_9"
  static constexpr int kCustomEqItemHeight = 30;

  static DuiLib::CControlUI* CreateControl();

  CVoice7241ControlUI() = default;
  ~CVoice7241ControlUI() override = default;

  void SetDeviceType(int type) { m_deviceType = type; }
  int GetDeviceType() const { return m_deviceType; }

  // Clears the thirteen options, then selects "7241_eq_option_" + type for type 1..13 (no notification);
  // 0 and any other value leave all clear (and store 0).
  void SelectEqType(int type);
  int GetEqType() const { return m_eqType; }
  void EnableCustomEq(bool enabled);

  void SetEqBandValue(int band, int value);
  int GetEqBandValue(int band);

  // The switches: selected = on (not muted); set without a notification.
  void SetMicInEnabled(bool on);
  void SetMicMonitorEnabled(bool on);
  void SetMicInLevel(int value);
  int GetMicInLevel();
  void SetMicMonitorLevel(int value);
  int GetMicMonitorLevel();

  void SetCustomEqNameText(LPCTSTR text);
  DuiLib::CDuiString GetCustomEqNameText();

  // The custom equalisers of "custom_eq_name_combo": names shown as typed, never as language keys.
  void AddCustomEq(LPCTSTR name);
  int GetCustomEqIndex();
  int GetCustomEqCount();
  // Selects an item without the focus and without a notification (-1: none), then empties the name edit.
  void SelectCustomEq(int index);
  void RemoveCustomEq(int index);
  void ClearCustomEqs();
  // The item's text; empty for an index outside the list.
  DuiLib::CDuiString GetCustomEqName(int index);

 private:
  DuiLib::CControlUI* Find(LPCTSTR name);
  DuiLib::CControlUI* Kept(DuiLib::CControlUI*& cache, LPCTSTR name);
  DuiLib::COptionUI* EqOption(int type);
  DuiLib::CProgressUI* BandSlider(int band);
  DuiLib::COptionUI* Option(DuiLib::CControlUI*& cache, LPCTSTR name);
  DuiLib::CProgressUI* Slider(DuiLib::CControlUI*& cache, LPCTSTR name);
  DuiLib::CComboUI* Combo();

  int m_deviceType = 0;
  int m_eqType = 0;
  DuiLib::COptionUI* m_lastEqOption = nullptr;
  DuiLib::CProgressUI* m_lastBandSlider = nullptr;
  DuiLib::CControlUI* m_customEqLayout = nullptr;
  DuiLib::CControlUI* m_micInOption = nullptr;
  DuiLib::CControlUI* m_micInSlider = nullptr;
  DuiLib::CControlUI* m_micMonitorOption = nullptr;
  DuiLib::CControlUI* m_micMonitorSlider = nullptr;
  DuiLib::CControlUI* m_nameEdit = nullptr;
  DuiLib::CControlUI* m_nameCombo = nullptr;
};
