#include "DeviceKeyButtonUI.h"

#include <cwchar>

namespace DuiLib {

CDeviceKeyButtonUI::CDeviceKeyButtonUI() = default;
CDeviceKeyButtonUI::~CDeviceKeyButtonUI() = default;

CControlUI* CDeviceKeyButtonUI::CreateControl() { return new CDeviceKeyButtonUI(); }

LPCTSTR CDeviceKeyButtonUI::GetClass() const { return L"DeviceKeyButton"; }

LPVOID CDeviceKeyButtonUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName != nullptr && wcscmp(pstrName, L"DeviceKeyButton") == 0) return this;
  return CButtonUI::GetInterface(pstrName);
}

void CDeviceKeyButtonUI::DoInit() {}

void CDeviceKeyButtonUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_DBLCLICK) {
    if (HitTest(event.ptMouse) && IsEnabled()) {
      m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
      if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_DBCLICK);
      Invalidate();
    }
    return;
  }
  CButtonUI::DoEvent(event);
}

void CDeviceKeyButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (_wcsicmp(pstrName, L"lightimage") == 0) {
    SetLightImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"keysetimage") == 0) {
    SetKeySetImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"keyunsetimage") == 0) {
    SetKeyUnsetImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"gmnametextcolor") == 0) {
    // Accepted for the layouts that carry it; the button draws no name.
  } else {
    CButtonUI::SetAttribute(pstrName, pstrValue);
  }
}

void CDeviceKeyButtonUI::SetLightImage(LPCTSTR image) {
  m_lightImage = image;
  Invalidate();
}

void CDeviceKeyButtonUI::SetKeySetImage(LPCTSTR image) {
  m_keySetImage = image;
  Invalidate();
}

void CDeviceKeyButtonUI::SetKeyUnsetImage(LPCTSTR image) {
  m_keyUnsetImage = image;
  Invalidate();
}

void CDeviceKeyButtonUI::SetLightColor(DWORD color, int alpha, BYTE on) {
  m_lightColor = color;
  m_lightAlpha = alpha;
  m_lightOn = on != 0;
}

void CDeviceKeyButtonUI::SetKeySetImageHidden(bool hidden) {
  int value = hidden ? 1 : 0;
  if (value == m_keySetImageHidden) return;
  m_keySetImageHidden = value;
  Invalidate();
}

void CDeviceKeyButtonUI::SetKeyUnsetImageHidden(bool hidden) {
  int value = hidden ? 1 : 0;
  if (value == m_keyUnsetImageHidden) return;
  m_keyUnsetImageHidden = value;
  Invalidate();
}

void CDeviceKeyButtonUI::SetChanged(bool changed) {
  int value = changed ? 1 : 0;
  if (value == m_changed) return;
  m_changed = value;
  Invalidate();
}

void CDeviceKeyButtonUI::PaintBkColor(HDC hDC) { CButtonUI::PaintBkColor(hDC); }

void CDeviceKeyButtonUI::PaintLightImage(HDC hDC) {
  CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, m_lightImage, nullptr, m_lightColor,
                                 m_lightAlpha, m_lightOn);
}

void CDeviceKeyButtonUI::PaintStatusImage(HDC hDC) {
  CButtonUI::PaintStatusImage(hDC);
  if (m_lightOn && !m_lightImage.IsEmpty()) PaintLightImage(hDC);
  if (!m_keyUnsetImageHidden && !m_keyUnsetImage.IsEmpty()) DrawImage(hDC, m_keyUnsetImage);
  if (!m_keySetImageHidden && !m_keySetImage.IsEmpty()) DrawImage(hDC, m_keySetImage);
}

}  // namespace DuiLib
