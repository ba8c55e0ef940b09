// The audio style dialog: four colour groups, each with a name and red, green and blue levels 0..9, and
// the selected group. It edits its own copy of the record; the opener takes it back after "okbtn"
// (modal result 1); its close button and the system close command end it with 0.
#pragma once
#include <UIlib.h>

#include "AudioLightGroups.h"

class MusicWnd : public DuiLib::WindowImplBase {
 public:
  static constexpr int kDefaultDpi = 96;

  void SetDPI(int dpi);
  void SetGroups(const AudioLightGroups& groups) { m_groups = groups; }
  AudioLightGroups GetGroups() const { return m_groups; }
  // The first selected group option (1..4) as 0..3; 0 when none is. Throws the skin's C string when an
  // option is missing from the layout.
  int GetSelectedGroup();
  void SetSliders(int red, int green, int blue);

  void Notify(DuiLib::TNotifyUI& msg) override;
  DUI_DECLARE_MESSAGE_MAP()

 protected:
  LPCTSTR GetWindowClassName() const override { return L"MusicWnd"; }
  void OnFinalMessage(HWND) override {}
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  DuiLib::CDuiString GetSkinFile() override { return L"music.xml"; }
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnWindowInit(DuiLib::TNotifyUI& msg);
  void OnSelectChanged(DuiLib::TNotifyUI& msg);
  void OnValueChanged(DuiLib::TNotifyUI& msg);
  void OnNoAction(DuiLib::TNotifyUI&) {}

 private:
  DuiLib::COptionUI* Option(int group);
  DuiLib::CSliderUI* Slider(int component);

  DuiLib::CControlUI* m_closeButton = nullptr;
  int m_dpi = kDefaultDpi;
  AudioLightGroups m_groups;
  DuiLib::COptionUI* m_options[AudioLightGroups::kGroups] = {};
  DuiLib::CSliderUI* m_sliders[3] = {};
};
