// CRedioMacroButtonUI: a plain button that also carries the name of the pulsing image of the macro
// recorder. While its pulse runs (timer 100, every 50 ms) the normal image fades between 255 and 80.
#pragma once
#include <UIlib.h>

namespace DuiLib {

inline constexpr UINT TIMER_RECORD_PULSE = 100;

class CRedioMacroButtonUI : public CButtonUI {
 public:
  static constexpr UINT kPulsePeriodMs = 50;

  CRedioMacroButtonUI();
  ~CRedioMacroButtonUI() override;
  static CControlUI* CreateControl();  // "CRedioMacroButtonUI"

  LPCTSTR GetClass() const override;  // "RedioMacroButton"
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoInit() override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC hDC) override;

  void SetRedioImage(LPCTSTR image) { m_pulseImage = image; }
  CDuiString GetRedioImage() const { return m_pulseImage; }
  // Starts or stops the pulse (its timer on the button's paint manager).
  void SetPulse(bool on);
  bool IsPulsing() const { return m_pulse; }
  int GetFade() const { return m_fade; }
  void OnPulseTimer(UINT id);

 private:
  CDuiString m_pulseImage;
  int m_fade = 255;
  int m_fadeDirection = 0;  // 0 falling, 1 rising
  bool m_pulse = false;
};

}  // namespace DuiLib
