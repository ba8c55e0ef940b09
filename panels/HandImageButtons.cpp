#include "HandImageButtons.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>

namespace DuiLib {

namespace {

bool IsZero(const RECT& rc) { return rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0; }

RECT ParseFourNumbers(const std::wstring& text) {
  LONG v[4] = {0, 0, 0, 0};
  const wchar_t* p = text.c_str();
  for (int i = 0; i < 4 && *p != 0; ++i) {
    wchar_t* end = nullptr;
    v[i] = static_cast<LONG>(wcstol(p, &end, 10));
    if (end == p) break;
    p = end;
    if (*p == L',') ++p;
  }
  return RECT{v[0], v[1], v[2], v[3]};
}

// Mouse enter and leave of both hand buttons: the hot state follows and the page hears of it.
void HandleHover(CButtonUI& button, UINT& state, CPaintManagerUI* manager, const TEventUI& event) {
  if (!button.IsEnabled()) return;
  bool enter = event.Type == UIEVENT_MOUSEENTER;
  if (enter)
    state |= UISTATE_HOT;
  else
    state &= ~UISTATE_HOT;
  if (manager != nullptr) manager->SendNotify(&button, enter ? L"msenter" : L"msleave");
  button.Invalidate();
}

bool IsHoverEvent(const TEventUI& event) {
  return event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE;
}

}  // namespace

// ---- Drawing shared by both buttons ---------------------------------------------------------------

void CHandImageDrawing::ParseImageString(LPCTSTR image, TDrawInfo& info) {
  info.Clear();
  std::wstring text = image == nullptr ? L"" : image;
  info.sDrawString = text.c_str();
  if (text.find(L'=') == std::wstring::npos) {
    info.sImageName = text.c_str();
    return;
  }
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eq = text.find(L'=', pos);
    if (eq == std::wstring::npos || eq + 1 >= text.size() || text[eq + 1] != L'\'') break;
    std::wstring key = text.substr(pos, eq - pos);
    size_t close = text.find(L'\'', eq + 2);
    if (close == std::wstring::npos) break;
    std::wstring value = text.substr(eq + 2, close - eq - 2);
    if (key == L"file" || key == L"res") {
      info.sImageName = value.c_str();
    } else if (key == L"restype") {
      info.sResType = value.c_str();
    } else if (key == L"dest") {
      info.rcDest = ParseFourNumbers(value);
    } else if (key == L"source") {
      info.rcSource = ParseFourNumbers(value);
    } else if (key == L"corner") {
      info.rcCorner = ParseFourNumbers(value);
    } else if (key == L"mask") {
      const wchar_t* digits = value.c_str();
      if (*digits == L'#') ++digits;
      info.dwMask = static_cast<DWORD>(wcstoul(digits, nullptr, 16));
    } else if (key == L"fade") {
      info.uFade = static_cast<BYTE>(wcstol(value.c_str(), nullptr, 10));
    } else if (key == L"hole") {
      info.bHole = value == L"true";
    } else if (key == L"xtiled") {
      info.bTiledX = value == L"true";
    } else if (key == L"ytiled") {
      info.bTiledY = value == L"true";
    } else if (key == L"hsl") {
      info.bHSL = value == L"true";
    }
    // Pairs are separated by single spaces; anything else ends the string.
    pos = close + 1;
    if (pos >= text.size() || text[pos] != L' ') break;
    ++pos;
  }
}

bool CHandImageDrawing::IsSkinFile(LPCTSTR name) {
  if (name == nullptr || *name == 0 || wcschr(name, L':') != nullptr) return false;
  return CPaintManagerUI::SkinFileExists(name);
}

bool CHandImageDrawing::DrawParsedImage(HDC hDC, CPaintManagerUI* manager, const RECT& rcButton,
                                        const RECT& rcPaint, const TDrawInfo& info) {
  if (info.sImageName.IsEmpty() || manager == nullptr) return false;
  const TImageInfo* image = manager->GetImageEx(info.sImageName, info.sResType, info.dwMask, info.bHSL);
  if (image == nullptr) return false;
  RECT dest = rcButton;
  if (!IsZero(info.rcDest)) {
    dest.left = rcButton.left + info.rcDest.left;
    dest.top = rcButton.top + info.rcDest.top;
    dest.right = std::min(rcButton.left + info.rcDest.right, rcButton.right);
    dest.bottom = std::min(rcButton.top + info.rcDest.bottom, rcButton.bottom);
  }
  RECT source = info.rcSource;
  if (IsZero(source)) source = RECT{0, 0, image->nX, image->nY};
  if (image->nX > 0 && source.right > image->nX) source.right = image->nX;
  if (image->nY > 0 && source.bottom > image->nY) source.bottom = image->nY;
  RECT meet;
  if (!IntersectRectUI(&meet, dest, rcButton)) return false;
  if (!IntersectRectUI(&meet, dest, rcPaint)) return false;
  bool alpha = manager->IsLayered() ? true : image->bAlpha;
  CRenderEngine::DrawImage(hDC, image->hBitmap, dest, rcPaint, source, info.rcCorner, alpha, info.uFade, info.bHole,
                           info.bTiledX, info.bTiledY);
  return true;
}

bool CHandImageDrawing::DrawImageClipped(HDC hDC, CPaintManagerUI* manager, LPCTSTR image, const RECT& rcButton,
                                         const RECT& rcPaint, LPCTSTR fallbackName) {
  if (image == nullptr || *image == 0 || manager == nullptr) return false;
  const TDrawInfo* managed = manager->GetDrawInfo(image);
  TDrawInfo info;
  if (managed != nullptr && IsSkinFile(managed->sImageName)) {
    info = *managed;
  } else if (fallbackName != nullptr && managed != nullptr) {
    info = *managed;
    info.sImageName = fallbackName;
  } else {
    ParseImageString(image, info);
  }
  return DrawParsedImage(hDC, manager, rcButton, rcPaint, info);
}

// ---- CHandImgButtonUI -----------------------------------------------------------------------------

CHandImgButtonUI::CHandImgButtonUI() = default;
CHandImgButtonUI::~CHandImgButtonUI() = default;

CControlUI* CHandImgButtonUI::CreateControl() { return new CHandImgButtonUI(); }

LPCTSTR CHandImgButtonUI::GetClass() const { return L"HandImgButton"; }

LPVOID CHandImgButtonUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName != nullptr && wcscmp(pstrName, L"HandImgButton") == 0) return this;
  return CButtonUI::GetInterface(pstrName);
}

void CHandImgButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (_wcsicmp(pstrName, L"handimage") == 0)
    SetHandImage(pstrValue);
  else if (_wcsicmp(pstrName, L"deletenormalimage") == 0)
    SetDeleteNormalImage(pstrValue);
  else if (_wcsicmp(pstrName, L"deletehotimage") == 0)
    SetDeleteHotImage(pstrValue);
  else
    CButtonUI::SetAttribute(pstrName, pstrValue);
}

void CHandImgButtonUI::SetHandImage(LPCTSTR image) {
  m_handImage = image;
  Invalidate();
}

RECT CHandImgButtonUI::BadgeRect() const {
  auto scale = [this](int v) { return m_pManager != nullptr ? m_pManager->ScaleValue(v) : v; };
  RECT rc;
  rc.left = m_rcItem.right - scale(30);
  rc.top = m_rcItem.bottom - scale(29);
  rc.right = rc.left + scale(20);
  rc.bottom = rc.top + scale(20);
  return rc;
}

void CHandImgButtonUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (HitTest(event.ptMouse) && IsEnabled()) {
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if ((m_uButtonState & UISTATE_CAPTURED) == 0) return;
      if (HitTest(event.ptMouse)) Activate();
      m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
      Invalidate();
      return;
    case UIEVENT_MOUSEMOVE:
      SetBadgeImage(PtInRectUI(BadgeRect(), event.ptMouse) ? m_deleteHotImage : m_deleteNormalImage);
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        if (HitTest(event.ptMouse))
          m_uButtonState |= UISTATE_PUSHED;
        else
          m_uButtonState &= ~UISTATE_PUSHED;
      }
      Invalidate();
      return;
    default:
      break;
  }
  if (IsHoverEvent(event)) HandleHover(*this, m_uButtonState, m_pManager, event);
  CButtonUI::DoEvent(event);
}

void CHandImgButtonUI::PaintStatusImage(HDC hDC) {
  CButtonUI::PaintStatusImage(hDC);
  CHandImageDrawing::DrawImageClipped(hDC, m_pManager, m_handImage, m_rcItem, m_rcPaint);
}

// ---- CHandImgSelectButtonUI -----------------------------------------------------------------------

namespace {

struct CursorName {
  LPCTSTR name;
  WORD id;
};

const CursorName kCursors[] = {
    {L"arrow", 32512},    {L"ibeam", 32513},    {L"wait", 32514},     {L"cross", 32515},  {L"uparrow", 32516},
    {L"size", 32640},     {L"icon", 32641},     {L"sizenwse", 32642}, {L"sizenesw", 32643}, {L"sizewe", 32644},
    {L"sizens", 32645},   {L"sizeall", 32646},  {L"no", 32648},       {L"hand", 32649},
};

}  // namespace

CHandImgSelectButtonUI::CHandImgSelectButtonUI() = default;
CHandImgSelectButtonUI::~CHandImgSelectButtonUI() = default;

CControlUI* CHandImgSelectButtonUI::CreateControl() { return new CHandImgSelectButtonUI(); }

LPCTSTR CHandImgSelectButtonUI::GetClass() const { return L"HandImgSelectButton"; }

LPVOID CHandImgSelectButtonUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName != nullptr && wcscmp(pstrName, L"HandImgSelectButton") == 0) return this;
  return CButtonUI::GetInterface(pstrName);
}

void CHandImgSelectButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (_wcsicmp(pstrName, L"handimage") == 0) {
    SetHandImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"cursor") == 0 && pstrValue != nullptr && *pstrValue != 0) {
    for (const CursorName& cursor : kCursors) {
      if (_wcsicmp(pstrValue, cursor.name) == 0) {
        SetCursor(cursor.id);
        break;
      }
    }
  } else {
    CButtonUI::SetAttribute(pstrName, pstrValue);
  }
}

void CHandImgSelectButtonUI::SetHandImage(LPCTSTR path) {
  m_imagePath = path;
  LoadHandImage();
  Invalidate();
}

void CHandImgSelectButtonUI::LoadHandImage() {
  int width = 0;
  int height = 0;
  if (m_pManager != nullptr) {
    const TImageInfo* image = m_pManager->GetImageEx(m_imagePath);
    if (image == nullptr) return;
    width = image->nX;
    height = image->nY;
  } else {
    // Not in a window yet: the picture's size is read from its file.
    TImageInfo* image = const_cast<TImageInfo*>(CRenderEngine::LoadImage(m_imagePath.GetData()));
    if (image == nullptr) return;
    width = image->nX;
    height = image->nY;
    CRenderEngine::FreeImage(image);
  }
  m_imageWidth = width;
  m_imageHeight = height;
  int buttonWidth = m_rcItem.right - m_rcItem.left;
  int buttonHeight = m_rcItem.bottom - m_rcItem.top;
  m_source = RECT{0, 0, buttonWidth, buttonHeight};
  if (buttonWidth >= width && buttonHeight >= height)
    m_drawString = m_imagePath;
  else
    UpdateDrawString();
}

void CHandImgSelectButtonUI::UpdateDrawString() {
  std::wstring s = L"file='" + std::wstring(m_imagePath.GetData()) + L"' source='" + std::to_wstring(m_source.left) +
                   L"," + std::to_wstring(m_source.top) + L"," + std::to_wstring(m_source.right) + L"," +
                   std::to_wstring(m_source.bottom) + L"'";
  m_drawString = s.c_str();
}

void CHandImgSelectButtonUI::PanImage(POINT pt) {
  if (!m_dragging) return;
  LONG dx = pt.x - m_lastPoint.x;
  LONG dy = pt.y - m_lastPoint.y;
  // One axis: the window moves over the picture and stops at its near edge without changing size.
  auto pan = [](LONG delta, LONG& low, LONG& high, int extent) {
    if (delta < 0) {
      if (high < extent) {
        low -= delta;
        high -= delta;
      }
    } else if (low > 0) {
      if (delta < low) {
        low -= delta;
        high -= delta;
      } else {
        high -= low;
        low = 0;
      }
    }
  };
  pan(dx, m_source.left, m_source.right, m_imageWidth);
  pan(dy, m_source.top, m_source.bottom, m_imageHeight);
  m_lastPoint = pt;
  UpdateDrawString();
}

void CHandImgSelectButtonUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (HitTest(event.ptMouse) && IsEnabled()) {
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        m_lastPoint = event.ptMouse;
        Invalidate();
      }
      m_dragging = true;
      return;
    case UIEVENT_BUTTONUP:
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
      }
      m_dragging = false;
      return;
    case UIEVENT_MOUSEMOVE:
      PanImage(event.ptMouse);
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        if (HitTest(event.ptMouse))
          m_uButtonState |= UISTATE_PUSHED;
        else
          m_uButtonState &= ~UISTATE_PUSHED;
      }
      Invalidate();
      return;
    default:
      break;
  }
  if (IsHoverEvent(event)) HandleHover(*this, m_uButtonState, m_pManager, event);
  CButtonUI::DoEvent(event);
}

void CHandImgSelectButtonUI::PaintStatusImage(HDC hDC) {
  CButtonUI::PaintStatusImage(hDC);
  CHandImageDrawing::DrawImageClipped(hDC, m_pManager, m_drawString, m_rcItem, m_rcPaint, m_imagePath);
}

}  // namespace DuiLib
