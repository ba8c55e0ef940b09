#include "UIColorPalette.h"

#include <algorithm>
#include <cwchar>

#include "UIManager.h"

namespace DuiLib {

CColorPaletteUI::CColorPaletteUI() = default;

LPCTSTR CColorPaletteUI::GetClass() const { return DUI_CTR_COLORPALETTE; }

LPVOID CColorPaletteUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_COLORPALETTE) == 0) return static_cast<CColorPaletteUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

DWORD CColorPaletteUI::GetSelectColor() const { return m_dwSelectColor; }

void CColorPaletteUI::SetSelectColor(DWORD dwColor) {
  m_dwSelectColor = dwColor;
  Invalidate();
}

void CColorPaletteUI::UserSelectColor(DWORD dwColor) {
  SetSelectColor(dwColor);
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_COLORCHANGED);
}

void CColorPaletteUI::SetPalletHeight(int nHeight) { m_nPalletHeight = nHeight; }
int CColorPaletteUI::GetPalletHeight() const { return m_nPalletHeight; }
void CColorPaletteUI::SetBarHeight(int nHeight) { m_nBarHeight = nHeight; }
int CColorPaletteUI::GetBarHeight() const { return m_nBarHeight; }
void CColorPaletteUI::SetThumbImage(LPCTSTR pszImage) { m_strThumbImage = pszImage; }
LPCTSTR CColorPaletteUI::GetThumbImage() const { return m_strThumbImage; }

// Hue across the width, from full colour at the top to black at the bottom.
DWORD CColorPaletteUI::ColorAt(POINT pt) const {
  int w = std::max(1, static_cast<int>(m_rcItem.right - m_rcItem.left));
  int h = std::max(1, static_cast<int>(m_rcItem.bottom - m_rcItem.top));
  double hue = 6.0 * std::clamp(static_cast<int>(pt.x - m_rcItem.left), 0, w - 1) / w;
  double value = 1.0 - static_cast<double>(std::clamp(static_cast<int>(pt.y - m_rcItem.top), 0, h - 1)) / h;
  int sector = static_cast<int>(hue);
  double f = hue - sector;
  double r = 0, g = 0, b = 0;
  switch (sector) {
    case 0: r = 1; g = f; break;
    case 1: r = 1 - f; g = 1; break;
    case 2: g = 1; b = f; break;
    case 3: g = 1 - f; b = 1; break;
    case 4: r = f; b = 1; break;
    default: r = 1; b = 1 - f; break;
  }
  auto c = [value](double x) { return static_cast<DWORD>(x * value * 255.0 + 0.5); };
  return 0xFF000000 | (c(r) << 16) | (c(g) << 8) | c(b);
}

void CColorPaletteUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled()) {
    m_bDragging = true;
    return;
  }
  if (event.Type == UIEVENT_MOUSEMOVE && m_bDragging) {
    SetSelectColor(ColorAt(event.ptMouse));
    return;
  }
  if (event.Type == UIEVENT_BUTTONUP && m_bDragging) {
    m_bDragging = false;
    UserSelectColor(ColorAt(event.ptMouse));
    return;
  }
  CControlUI::DoEvent(event);
}

void CColorPaletteUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  if (name == L"palletheight") SetPalletHeight(attr::ParseInt(pstrValue));
  else if (name == L"barheight") SetBarHeight(attr::ParseInt(pstrValue));
  else if (name == L"thumbimage") SetThumbImage(pstrValue);
  else if (name == L"selectcolor") SetSelectColor(attr::ParseColor(pstrValue));
  else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CColorPaletteUI::PaintBkColor(HDC hDC) {
  CControlUI::PaintBkColor(hDC);
  CRenderEngine::DrawColor(hDC, m_rcItem, m_dwSelectColor);
}

}  // namespace DuiLib
