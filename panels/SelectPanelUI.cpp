#include "SelectPanelUI.h"

#include <algorithm>
#include <cwchar>

#include "DeviceKeyButtonUI.h"

namespace DuiLib {

CSelectPanelUI::CSelectPanelUI() = default;
CSelectPanelUI::~CSelectPanelUI() = default;

CControlUI* CSelectPanelUI::CreateControl() { return new CSelectPanelUI(); }

LPCTSTR CSelectPanelUI::GetClass() const { return L"SelectPanel"; }

LPVOID CSelectPanelUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName != nullptr && wcscmp(pstrName, L"SelectPanel") == 0) return this;
  return CVerticalLayoutUI::GetInterface(pstrName);
}

void CSelectPanelUI::DoEvent(TEventUI& event) {
  CVerticalLayoutUI::DoEvent(event);
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        m_pressed = 1;
        m_anchor = event.ptMouse;
      }
      break;
    case UIEVENT_BUTTONUP:
      m_pressed = 0;
      if (m_dragging) {
        m_dragging = false;
        for (CControlUI* child : m_items) {
          if (child == nullptr || wcscmp(child->GetClass(), L"DeviceKeyButton") != 0) continue;
          RECT meet;
          static_cast<CDeviceKeyButtonUI*>(child)->SetBandSelected(IntersectRectUI(&meet, child->GetPos(), m_selection));
        }
        NeedUpdate();
        if (m_pManager != nullptr) m_pManager->SendNotify(this, L"click_select_end");
      }
      break;
    case UIEVENT_MOUSEMOVE:
      if (m_pressed) m_dragging = true;
      if (m_dragging) {
        m_current = event.ptMouse;
        m_selection.left = std::min(m_anchor.x, m_current.x);
        m_selection.right = std::max(m_anchor.x, m_current.x);
        m_selection.top = std::min(m_anchor.y, m_current.y);
        m_selection.bottom = std::max(m_anchor.y, m_current.y);
        NeedUpdate();
      }
      break;
    default:
      break;
  }
}

bool CSelectPanelUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  return CVerticalLayoutUI::DoPaint(hDC, rcPaint, pStopControl);
}

}  // namespace DuiLib
