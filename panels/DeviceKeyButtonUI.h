// CDeviceKeyButtonUI: one key or light zone on the picture of a device. The page paints the zone's LED
// colour over it (the light image with a colour overlay), shows set and unset overlays, and marks keys
// whose assignment it changed; the selection panel marks the keys inside its rubber band. A double
// click sends "dbclick".
#pragma once
#include <UIlib.h>

namespace DuiLib {

class CDeviceKeyButtonUI : public CButtonUI {
 public:
  CDeviceKeyButtonUI();
  ~CDeviceKeyButtonUI() override;

  // Factory registered under "CDeviceKeyButtonUI".
  static CControlUI* CreateControl();

  LPCTSTR GetClass() const override;  // "DeviceKeyButton"
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoInit() override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintBkColor(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;

  void SetLightImage(LPCTSTR image);
  CDuiString GetLightImage() const { return m_lightImage; }
  void SetKeySetImage(LPCTSTR image);
  CDuiString GetKeySetImage() const { return m_keySetImage; }
  void SetKeyUnsetImage(LPCTSTR image);
  CDuiString GetKeyUnsetImage() const { return m_keyUnsetImage; }

  // The light overlay (colour with red in the low byte, alpha, on); shows at the next repaint.
  void SetLightColor(DWORD color, int alpha, BYTE on);
  DWORD GetLightColor() const { return m_lightColor; }
  int GetLightAlpha() const { return m_lightAlpha; }
  bool IsLightOn() const { return m_lightOn; }

  // These repaint only when the value changes.
  void SetKeySetImageHidden(bool hidden);
  bool IsKeySetImageHidden() const { return m_keySetImageHidden != 0; }
  void SetKeyUnsetImageHidden(bool hidden);
  bool IsKeyUnsetImageHidden() const { return m_keyUnsetImageHidden != 0; }
  void SetChanged(bool changed);
  bool IsChanged() const { return m_changed != 0; }

  void SetBandSelected(bool selected) { m_bandSelected = selected ? 1 : 0; }
  bool IsBandSelected() const { return m_bandSelected != 0; }

  // The control's own visibility flag (not the virtual query).
  bool IsShown() const { return IsOwnVisible(); }

 protected:
  void PaintLightImage(HDC hDC);

  CDuiString m_lightImage;
  CDuiString m_keySetImage;
  CDuiString m_keyUnsetImage;
  int m_keySetImageHidden = 1;
  int m_keyUnsetImageHidden = 1;
  int m_changed = 0;
  bool m_lightOn = false;
  DWORD m_lightColor = 0xFF;
  int m_lightAlpha = 200;
  int m_bandSelected = 0;
};

}  // namespace DuiLib
