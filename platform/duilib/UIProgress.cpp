#include "UIProgress.h"

#include <algorithm>
#include <cwchar>

#include "UIManager.h"

namespace DuiLib {

CProgressUI::CProgressUI() { m_uTextStyle = DT_SINGLELINE | DT_CENTER; }

LPCTSTR CProgressUI::GetClass() const { return DUI_CTR_PROGRESS; }

LPVOID CProgressUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_PROGRESS) == 0) return static_cast<CProgressUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

bool CProgressUI::IsHorizontal() { return m_bHorizontal; }
void CProgressUI::SetHorizontal(bool bHorizontal) {
  m_bHorizontal = bHorizontal;
  Invalidate();
}
int CProgressUI::GetMinValue() const { return m_nMin; }
void CProgressUI::SetMinValue(int nMin) {
  m_nMin = nMin;
  if (m_nValue < m_nMin) m_nValue = m_nMin;
  Invalidate();
}
int CProgressUI::GetMaxValue() const { return m_nMax; }
void CProgressUI::SetMaxValue(int nMax) {
  m_nMax = nMax;
  if (m_nValue > m_nMax) m_nValue = m_nMax;
  Invalidate();
}
int CProgressUI::GetValue() const { return m_nValue; }
void CProgressUI::SetValue(int nValue) {
  if (m_nMax > m_nMin) nValue = std::clamp(nValue, m_nMin, m_nMax);
  else nValue = m_nMin;
  if (nValue == m_nValue) return;
  m_nValue = nValue;
  Invalidate();
}
bool CProgressUI::IsStretchForeImage() { return m_bStretchForeImage; }
void CProgressUI::SetStretchForeImage(bool bStretchForeImage) { m_bStretchForeImage = bStretchForeImage; }

void CProgressUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  if (name == L"hor") SetHorizontal(attr::ParseBool(pstrValue));
  else if (name == L"min") SetMinValue(attr::ParseInt(pstrValue));
  else if (name == L"max") SetMaxValue(attr::ParseInt(pstrValue));
  else if (name == L"value") SetValue(attr::ParseInt(pstrValue));
  else if (name == L"isstretchfore") SetStretchForeImage(attr::ParseBool(pstrValue));
  else CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CProgressUI::PaintStatusImage(HDC hDC) {
  if (m_sForeImage.IsEmpty() || m_nMax <= m_nMin) return;
  RECT rc = m_rcItem;
  int w = rc.right - rc.left;
  int h = rc.bottom - rc.top;
  if (m_bHorizontal)
    rc.right = rc.left + static_cast<LONG>(static_cast<long long>(m_nValue - m_nMin) * w / (m_nMax - m_nMin));
  else
    rc.top = rc.bottom - static_cast<LONG>(static_cast<long long>(m_nValue - m_nMin) * h / (m_nMax - m_nMin));
  CRenderEngine::DrawImageString(hDC, m_pManager, rc, m_rcPaint, m_sForeImage);
}

// ---- CSliderUI

CSliderUI::CSliderUI() { m_uTextStyle = DT_SINGLELINE | DT_CENTER; }

LPCTSTR CSliderUI::GetClass() const { return DUI_CTR_SLIDER; }
UINT CSliderUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

LPVOID CSliderUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_SLIDER) == 0) return static_cast<CSliderUI*>(this);
  return CProgressUI::GetInterface(pstrName);
}

void CSliderUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = 0;
}
int CSliderUI::GetChangeStep() { return m_nStep; }
void CSliderUI::SetChangeStep(int step) { m_nStep = step; }
void CSliderUI::SetThumbSize(SIZE szXY) { m_szThumb = szXY; }

RECT CSliderUI::GetThumbRect() const {
  RECT rc = m_rcItem;
  int range = std::max(1, m_nMax - m_nMin);
  if (m_bHorizontal) {
    int left = rc.left + static_cast<int>(static_cast<long long>(m_nValue - m_nMin) *
                                          (rc.right - rc.left - m_szThumb.cx) / range);
    int top = (rc.bottom + rc.top - m_szThumb.cy) / 2;
    return RECT{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
  }
  int left = (rc.right + rc.left - m_szThumb.cx) / 2;
  int top = rc.bottom - m_szThumb.cy -
            static_cast<int>(static_cast<long long>(m_nValue - m_nMin) * (rc.bottom - rc.top - m_szThumb.cy) / range);
  return RECT{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
}

LPCTSTR CSliderUI::GetThumbImage() const { return m_sThumbImage; }
void CSliderUI::SetThumbImage(LPCTSTR pStrImage) { m_sThumbImage = pStrImage; }
LPCTSTR CSliderUI::GetThumbHotImage() const { return m_sThumbHotImage; }
void CSliderUI::SetThumbHotImage(LPCTSTR pStrImage) { m_sThumbHotImage = pStrImage; }
LPCTSTR CSliderUI::GetThumbPushedImage() const { return m_sThumbPushedImage; }
void CSliderUI::SetThumbPushedImage(LPCTSTR pStrImage) { m_sThumbPushedImage = pStrImage; }
void CSliderUI::SetCanSendMove(bool bCanSend) { m_bSendMove = bCanSend; }
bool CSliderUI::GetCanSendMove() const { return m_bSendMove; }

int CSliderUI::ValueAt(POINT pt) const {
  int range = m_nMax - m_nMin;
  if (m_bHorizontal) {
    int w = std::max(1, static_cast<int>(m_rcItem.right - m_rcItem.left - m_szThumb.cx));
    int x = std::clamp(static_cast<int>(pt.x - m_rcItem.left - m_szThumb.cx / 2), 0, w);
    return m_nMin + static_cast<int>(static_cast<long long>(range) * x / w);
  }
  int h = std::max(1, static_cast<int>(m_rcItem.bottom - m_rcItem.top - m_szThumb.cy));
  int y = std::clamp(static_cast<int>(m_rcItem.bottom - pt.y - m_szThumb.cy / 2), 0, h);
  return m_nMin + static_cast<int>(static_cast<long long>(range) * y / h);
}

void CSliderUI::UserSetValue(int nValue, bool bFinal) {
  SetValue(nValue);
  if (m_pManager == nullptr) return;
  if (bFinal)
    m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
  else if (m_bSendMove)
    m_pManager->SendNotify(this, DUI_MSGTYPE_MOVEVALUECHANGED);
}

void CSliderUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    else CProgressUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
    if (IsEnabled()) m_uButtonState |= UISTATE_CAPTURED;
    return;
  }
  if (event.Type == UIEVENT_BUTTONUP) {
    if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
      m_uButtonState &= ~UISTATE_CAPTURED;
      if (IsEnabled()) UserSetValue(ValueAt(event.ptMouse), true);
    }
    return;
  }
  if (event.Type == UIEVENT_MOUSEMOVE) {
    if ((m_uButtonState & UISTATE_CAPTURED) != 0) UserSetValue(ValueAt(event.ptMouse), false);
    return;
  }
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    if (!IsEnabled()) return;
    int delta = GET_WHEEL_DELTA_WPARAM(event.wParam) > 0 ? m_nStep : -m_nStep;
    UserSetValue(m_nValue + delta, true);
    return;
  }
  if (event.Type == UIEVENT_SETCURSOR) return;
  CProgressUI::DoEvent(event);
}

void CSliderUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  if (name == L"thumbimage") SetThumbImage(pstrValue);
  else if (name == L"thumbhotimage") SetThumbHotImage(pstrValue);
  else if (name == L"thumbpushedimage") SetThumbPushedImage(pstrValue);
  else if (name == L"thumbsize") SetThumbSize(attr::ParseSize(pstrValue));
  else if (name == L"step") SetChangeStep(attr::ParseInt(pstrValue));
  else if (name == L"sendmove") SetCanSendMove(attr::ParseBool(pstrValue));
  else CProgressUI::SetAttribute(pstrName, pstrValue);
}

void CSliderUI::PaintStatusImage(HDC hDC) {
  CProgressUI::PaintStatusImage(hDC);
  RECT thumb = GetThumbRect();
  LPCTSTR image = m_sThumbImage;
  if ((m_uButtonState & UISTATE_CAPTURED) != 0 && !m_sThumbPushedImage.IsEmpty()) image = m_sThumbPushedImage;
  if (image != nullptr && *image != 0) CRenderEngine::DrawImageString(hDC, m_pManager, thumb, m_rcPaint, image);
}

}  // namespace DuiLib
