// CSelectPanelUI: the container of a device picture's key and light buttons. Dragging a rubber band
// over it marks the key buttons the band meets ("click_select_end" when the drag ends).
#pragma once
#include <UIlib.h>

namespace DuiLib {

class CSelectPanelUI : public CVerticalLayoutUI {
 public:
  CSelectPanelUI();
  ~CSelectPanelUI() override;
  static CControlUI* CreateControl();  // "CSelectPanelUI"

  LPCTSTR GetClass() const override;  // "SelectPanel"
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoEvent(TEventUI& event) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;

  bool IsPressed() const { return m_pressed != 0; }
  bool IsDragging() const { return m_dragging; }
  RECT GetSelectionRect() const { return m_selection; }

 private:
  int m_pressed = 0;
  bool m_dragging = false;
  POINT m_anchor = {0, 0};
  POINT m_current = {0, 0};
  RECT m_selection = {0, 0, 0, 0};
};

}  // namespace DuiLib
