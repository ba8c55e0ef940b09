// CMagicControlUI: the headset's magic-voice panel: a switch that turns the voice effect on or off and four
// mutually exclusive effect options. The headset page fills it from its profile and reads it back when the
// user changes it; the panel only shows the state.
#pragma once
#include <UIlib.h>
#include <windows.h>

class CMagicControlUI : public DuiLib::CHorizontalLayoutUI {
 public:
  static constexpr int kModeCount = 4;  // "magic_option_1" .. "magic_option_4"

  static DuiLib::CControlUI* CreateControl();

  CMagicControlUI() = default;
  ~CMagicControlUI() override = default;

  void SetDeviceType(int type) { m_deviceType = type; }
  int GetDeviceType() const { return m_deviceType; }
  // Enables or disables "magic_option_layout"; nothing when it is missing.
  void EnableMagicOptions(bool enabled);
  // Sets "magic_enable_option" without a notification and enables the options to match.
  void SetMagicEnabled(bool enabled);
  bool IsMagicEnabled();
  // Clears the four options, then selects "magic_option_" + mode for mode 1..4; 0 and any other value
  // leave all four clear (and store 0).
  void SelectMagicMode(int mode);
  int GetMagicMode() const { return m_mode; }

 private:
  DuiLib::CControlUI* FindByName(LPCTSTR name) const;
  DuiLib::COptionUI* FindModeOption(int mode);
  DuiLib::COptionUI* EnableOption();

  int m_deviceType = 0;
  int m_mode = 0;
  DuiLib::CControlUI* m_optionLayout = nullptr;
  DuiLib::COptionUI* m_enableOption = nullptr;
  DuiLib::COptionUI* m_lastModeOption = nullptr;
};
