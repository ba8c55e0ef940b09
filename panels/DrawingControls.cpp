#include "DrawingControls.h"

#include <gdiplus.h>

#include <algorithm>
#include <cwchar>

namespace DuiLib {

namespace {

Gdiplus::Color OpaqueFromBgr(DWORD bgr) {
  return Gdiplus::Color(255, static_cast<BYTE>(bgr), static_cast<BYTE>(bgr >> 8), static_cast<BYTE>(bgr >> 16));
}

}  // namespace

// ---- CCircleProgressUI ----------------------------------------------------------------------------

CCircleProgressUI::CCircleProgressUI() = default;
CCircleProgressUI::~CCircleProgressUI() = default;

CControlUI* CCircleProgressUI::CreateControl() { return new CCircleProgressUI(); }

LPCTSTR CCircleProgressUI::GetClass() const { return L"CircleProgress"; }

LPVOID CCircleProgressUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName != nullptr && wcscmp(pstrName, L"CircleProgress") == 0) return this;
  return CProgressUI::GetInterface(pstrName);
}

int CCircleProgressUI::SweepDegrees() const {
  int range = m_nMax - m_nMin;
  if (range <= 0) return 0;
  float sweep = static_cast<float>(m_nValue) * 1.0f / static_cast<float>(range) * 360.0f;
  int degrees = static_cast<int>(sweep);
  return std::clamp(degrees, 0, 360);
}

void CCircleProgressUI::PaintBkColor(HDC hDC) {
  Gdiplus::Graphics graphics(hDC);
  Gdiplus::SolidBrush brush{Gdiplus::Color(m_dwBackColor)};
  graphics.FillPie(&brush, static_cast<INT>(m_rcItem.left), static_cast<INT>(m_rcItem.top), GetWidth(), GetHeight(),
                   0.0f, 360.0f);
}

void CCircleProgressUI::PaintForeColor(HDC hDC) {
  // An empty range has no progress to show.
  if (m_nMax - m_nMin <= 0) return;
  Gdiplus::Graphics graphics(hDC);
  const INT x = m_rcItem.left;
  const INT y = m_rcItem.top;
  const INT w = GetWidth();
  const INT h = GetHeight();
  Gdiplus::SolidBrush fore{Gdiplus::Color(m_dwForeColor)};
  graphics.FillPie(&fore, x, y, w, h, 90.0f, static_cast<Gdiplus::REAL>(SweepDegrees()));
  Gdiplus::SolidBrush white{Gdiplus::Color(0xFFFFFFFF)};
  graphics.FillPie(&white, x + kRingWidth, y + kRingWidth, w - 2 * kRingWidth, h - 2 * kRingWidth, 0.0f, 360.0f);
}

void CCircleProgressUI::PaintForeImage(HDC) {}

// ---- CAudioRecordUI -------------------------------------------------------------------------------

CAudioRecordUI::CAudioRecordUI() {
  for (int i = 0; i < kSampleCount; ++i) m_samples[i] = i < 256 ? i : 0;
}
CAudioRecordUI::~CAudioRecordUI() = default;

CControlUI* CAudioRecordUI::CreateControl() { return new CAudioRecordUI(); }

LPCTSTR CAudioRecordUI::GetClass() const { return L"AudioRecord"; }

LPVOID CAudioRecordUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName != nullptr && wcscmp(pstrName, L"AudioRecord") == 0) return this;
  return CLabelUI::GetInterface(pstrName);
}

void CAudioRecordUI::PaintBkColor(HDC hDC) {
  CRenderEngine::DrawColor(hDC, m_rcItem, GetAdjustColor(0xFFFFFFFF));
  const int width = GetWidth();
  const int height = GetHeight();
  for (int i = 0; i < kSampleCount && 2 * i < width; ++i) {
    LONG x = m_rcItem.left + 2 * i;
    LONG top = m_rcItem.top + height - (m_samples[i] * height) / kFullScale;
    CRenderEngine::DrawColor(hDC, RECT{x, top, x + 1, m_rcItem.bottom}, GetAdjustColor(0xFF000000));
  }
}

void CAudioRecordUI::PaintForeImage(HDC) {}

// ---- CChartViewUI ---------------------------------------------------------------------------------

const DWORD CChartViewUI::kPalette[kPaletteSize] = {
    0xF5963F, 0x015AFF, 0xC0F46A, 0x6AEAF5, 0x977BFC, 0x3FF5A2, 0xFC909D, 0xFC90D2, 0xCBB07F,
    0x71C4F4, 0x85C2A2, 0x1717BD, 0xB317BD, 0xBD1761, 0xBD2B17, 0x4C8812, 0x127988, 0x122688,
};

CChartViewUI::CChartViewUI() = default;
CChartViewUI::~CChartViewUI() = default;

CControlUI* CChartViewUI::CreateControl() { return new CChartViewUI(); }

void CChartViewUI::AddItem(LPCTSTR text, double value) { m_items.push_back(Item{text, value}); }

void CChartViewUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CControlUI::SetAttribute(pstrName, pstrValue);
  if (pstrName == nullptr || pstrValue == nullptr) return;
  if (wcscmp(pstrName, L"view") == 0) {
    if (wcscmp(pstrValue, L"pie") == 0) m_view = ViewPie;
    if (wcscmp(pstrValue, L"histpgram") == 0) m_view = ViewHistogram;
  } else if (wcscmp(pstrName, L"shadowimage") == 0) {
    m_shadowImage = pstrValue;
  } else if (wcscmp(pstrName, L"shadowimageheight") == 0) {
    m_shadowImageHeight = static_cast<int>(wcstol(pstrValue, nullptr, 10));
  } else if (wcscmp(pstrName, L"pillarimage") == 0) {
    m_pillarImage = pstrValue;
  } else if (wcscmp(pstrName, L"pillarimagewidth") == 0) {
    m_pillarWidth = static_cast<int>(wcstol(pstrValue, nullptr, 10));
  } else if (wcscmp(pstrName, L"showhtml") == 0) {
    m_showHtml = wcscmp(pstrValue, L"true") == 0;
  } else if (wcscmp(pstrName, L"showtext") == 0) {
    m_showText = wcscmp(pstrValue, L"true") == 0;
  } else if (wcscmp(pstrName, L"font") == 0) {
    m_font = static_cast<int>(wcstol(pstrValue, nullptr, 10));
  }
}

bool CChartViewUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  RECT meet;
  if (!IntersectRectUI(&meet, rcPaint, m_rcItem)) return true;
  CControlUI::DoPaint(hDC, rcPaint, pStopControl);
  // The chart's own drawing is this control's on the paint record.
  CControlUI* previous = m_pManager ? m_pManager->GetPaintingControl() : nullptr;
  if (m_pManager) m_pManager->SetPaintingControl(this);
  if (m_view == ViewPie)
    DoPaintPie(hDC, rcPaint);
  else if (m_view == ViewHistogram)
    DoPaintHistogram(hDC, rcPaint);
  if (m_pManager) m_pManager->SetPaintingControl(previous);
  return true;
}

void CChartViewUI::DrawItemText(HDC hDC, RECT rc, const CDuiString& text, UINT style) {
  if (m_showHtml) {
    int links = 0;
    CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, text, m_textColor, nullptr, nullptr, links, m_font, style);
  } else {
    CRenderEngine::DrawText(hDC, m_pManager, rc, text, m_textColor, m_font, style);
  }
}

void CChartViewUI::DoPaintPie(HDC hDC, const RECT&) {
  if (m_items.empty()) return;
  double sum = 0;
  for (const Item& item : m_items) sum += item.value;
  // Parts that add up to nothing have no shares to show.
  if (!(sum > 0)) return;
  const int legend = m_showText ? kLegendWidth : 0;
  const int box = kLegendBox;
  const int n = static_cast<int>(m_items.size());
  const int left = m_rcItem.left;
  const int top = m_rcItem.top;
  const int availableWidth = GetWidth() - (legend + 10);
  const int availableHeight = GetHeight() - 10;
  const int d = std::min(availableWidth, availableHeight);
  const int x = left + (availableWidth - d) / 2 + 5;
  const int y = top + (availableHeight - d) / 2 + 5;
  int legendTop = std::max(top + (availableHeight - n * box - n * 4) / 2, top + 5);

  Gdiplus::Graphics graphics(hDC);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::SolidBrush outerShadow{Gdiplus::Color(30, 30, 30, 30)};
  graphics.FillEllipse(&outerShadow, x - 4, y - 4, d + 8, d + 8);
  Gdiplus::SolidBrush innerShadow{Gdiplus::Color(100, 100, 100, 100)};
  graphics.FillEllipse(&innerShadow, x - 1, y - 1, d + 2, d + 2);

  float start = 0;
  for (int j = 0; j < n; ++j) {
    Gdiplus::SolidBrush brush{OpaqueFromBgr(kPalette[j % kPaletteSize])};
    auto sweep = static_cast<float>(m_items[j].value / sum * 360.0);
    graphics.FillPie(&brush, x, y, d, d, start, sweep);
    start += sweep;
  }
  if (!m_showText) return;
  for (int j = 0; j < n; ++j) {
    RECT entry = {x + d + 10, legendTop, x + d + 10 + legend + box, legendTop + box};
    RECT meet;
    if (IntersectRectUI(&meet, entry, m_rcItem)) {
      Gdiplus::SolidBrush brush{OpaqueFromBgr(kPalette[j % kPaletteSize])};
      graphics.FillRectangle(&brush, entry.left, entry.top, box, box);
      RECT text = entry;
      text.left += box + 5;
      DrawItemText(hDC, text, m_items[j].text, DT_VCENTER | DT_SINGLELINE);
    }
    legendTop += box + 4;
  }
}

void CChartViewUI::DoPaintHistogram(HDC hDC, const RECT& rcPaint) {
  const int band = m_showText ? kTextBandHeight : 0;
  if (!m_shadowImage.IsEmpty()) {
    RECT shadow = {m_rcItem.left, m_rcItem.bottom - m_shadowImageHeight - band, m_rcItem.right, m_rcItem.bottom - band};
    if (!CRenderEngine::DrawImageString(hDC, m_pManager, shadow, rcPaint, m_shadowImage)) m_shadowImage.Empty();
  }
  if (m_items.empty()) return;
  // A pillar is at least one pixel wide: the spacing divides by the width.
  const int pillarWidth = std::max(m_pillarWidth, 1);
  double max = 0;
  for (const Item& item : m_items) max = std::max(max, item.value);
  const int plot = GetHeight() - band;
  const int gap = (GetWidth() / pillarWidth) * 2;
  int offset = gap;
  for (const Item& item : m_items) {
    if (!m_pillarImage.IsEmpty()) {
      int pillar = max > 0 ? static_cast<int>(plot * item.value / max) : 0;
      RECT rc = {m_rcItem.left + offset, m_rcItem.bottom - band - pillar, m_rcItem.left + offset + pillarWidth,
                 m_rcItem.bottom - band};
      if (!CRenderEngine::DrawImageString(hDC, m_pManager, rc, rcPaint, m_pillarImage)) m_pillarImage.Empty();
    }
    if (m_showText) {
      RECT text = {m_rcItem.left + offset - gap, m_rcItem.bottom - band, m_rcItem.left + offset + pillarWidth + gap,
                   m_rcItem.bottom};
      DrawItemText(hDC, text, item.text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    offset += gap + pillarWidth;
  }
}

// ---- CWndUI ----------------------------------------------------------------------------------------

CWndUI::CWndUI() = default;
CWndUI::~CWndUI() = default;

CControlUI* CWndUI::CreateControl() { return new CWndUI(); }

LPCTSTR CWndUI::GetClass() const { return L"Wnd"; }

void CWndUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  PlaceWindow();
}

void CWndUI::SetVisible(bool bVisible) {
  CControlUI::SetVisible(bVisible);
  PlaceWindow();
}

void CWndUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  PlaceWindow();
}

void CWndUI::Attach(HWND hWnd) {
  m_hWnd = hWnd;
  PlaceWindow();
}

void CWndUI::PlaceWindow() {
  if (m_hWnd == nullptr || !IsWindow(m_hWnd)) return;
  if (m_pManager != nullptr) {
    RECT rc = m_rcItem;
    HWND paint = m_pManager->GetPaintWindow();
    if (paint != nullptr && !IsChild(paint, m_hWnd)) {
      RECT origin = {0, 0, 0, 0};
      GetWindowRect(paint, &origin);
      rc.left += origin.left;
      rc.right += origin.left;
      rc.top += origin.top;
      rc.bottom += origin.top;
    }
    SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(m_hWnd, IsVisible() ? SW_SHOW : SW_HIDE);
}

}  // namespace DuiLib
