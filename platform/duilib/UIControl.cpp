#include "UIControl.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "UIManager.h"
#include "UIResourceManager.h"

namespace DuiLib {

namespace attr {

DWORD ParseColor(LPCTSTR value) {
  if (value == nullptr) return 0;
  while (*value == L' ') ++value;
  if (*value == L'#') ++value;
  if (value[0] == L'0' && (value[1] == L'x' || value[1] == L'X')) value += 2;
  return static_cast<DWORD>(wcstoul(value, nullptr, 16));
}

RECT ParseRect(LPCTSTR value) {
  RECT rc = {0, 0, 0, 0};
  if (value == nullptr) return rc;
  wchar_t* end = nullptr;
  LONG v[4] = {0, 0, 0, 0};
  const wchar_t* p = value;
  for (int i = 0; i < 4 && *p != 0; ++i) {
    v[i] = static_cast<LONG>(wcstol(p, &end, 10));
    if (end == p) break;
    p = end;
    while (*p == L',' || *p == L' ') ++p;
  }
  rc.left = v[0];
  rc.top = v[1];
  rc.right = v[2];
  rc.bottom = v[3];
  return rc;
}

SIZE ParseSize(LPCTSTR value) {
  SIZE sz = {0, 0};
  if (value == nullptr) return sz;
  wchar_t* end = nullptr;
  sz.cx = static_cast<LONG>(wcstol(value, &end, 10));
  if (end != nullptr) {
    while (*end == L',' || *end == L' ') ++end;
    sz.cy = static_cast<LONG>(wcstol(end, nullptr, 10));
  }
  return sz;
}

bool ParseBool(LPCTSTR value) { return value != nullptr && wcscmp(value, L"true") == 0; }

int ParseInt(LPCTSTR value) { return value == nullptr ? 0 : static_cast<int>(wcstol(value, nullptr, 10)); }

}  // namespace attr

bool PtInRectUI(const RECT& rc, POINT pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

bool IsRectEmptyUI(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

bool IntersectRectUI(RECT* out, const RECT& a, const RECT& b) {
  RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
  if (IsRectEmptyUI(r)) {
    if (out) *out = RECT{0, 0, 0, 0};
    return false;
  }
  if (out) *out = r;
  return true;
}

CControlUI::CControlUI() { m_bResourceText = CResourceManager::GetInstance()->IsDefaultResourceText(); }

CControlUI::~CControlUI() {
  if (m_pManager != nullptr) m_pManager->ReapObjects(this);
}

CDuiString CControlUI::GetName() const { return m_sName; }
void CControlUI::SetName(LPCTSTR pstrName) { m_sName = pstrName; }
LPCTSTR CControlUI::GetClass() const { return DUI_CTR_CONTROL; }

LPVOID CControlUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_CONTROL) == 0) return this;
  return nullptr;
}

UINT CControlUI::GetControlFlags() const { return 0; }

bool CControlUI::Activate() {
  if (!IsVisible()) return false;
  if (!IsEnabled()) return false;
  return true;
}

CPaintManagerUI* CControlUI::GetManager() const { return m_pManager; }

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  m_pManager = pManager;
  m_pParent = pParent;
  if (bInit && m_pParent) Init();
}

CControlUI* CControlUI::GetParent() const { return m_pParent; }

CDuiString CControlUI::GetText() const {
  if (!m_bResourceText) return m_sText;
  // Painting reads the text every time: it is looked up again only when the key or the tables changed.
  CResourceManager* resources = CResourceManager::GetInstance();
  const uint64_t generation = resources->TextGeneration();
  if (generation != m_resolvedGeneration || m_sResolvedKey != m_sText) {
    m_sResolvedText = resources->GetText(m_sText);
    m_sResolvedKey = m_sText;
    m_resolvedGeneration = generation;
  }
  return m_sResolvedText;
}

void CControlUI::SetText(LPCTSTR pstrText) {
  if (m_sText == pstrText) return;
  m_sText = pstrText;
  Invalidate();
}

bool CControlUI::IsResourceText() const { return m_bResourceText; }
void CControlUI::SetResourceText(bool bResource) {
  if (m_bResourceText == bResource) return;
  m_bResourceText = bResource;
  Invalidate();
}

DWORD CControlUI::GetBkColor() const { return m_dwBackColor; }
void CControlUI::SetBkColor(DWORD dwBackColor) {
  if (m_dwBackColor == dwBackColor) return;
  m_dwBackColor = dwBackColor;
  Invalidate();
}
DWORD CControlUI::GetBkColor2() const { return m_dwBackColor2; }
void CControlUI::SetBkColor2(DWORD dwBackColor) {
  m_dwBackColor2 = dwBackColor;
  Invalidate();
}
LPCTSTR CControlUI::GetBkImage() { return m_sBkImage; }
void CControlUI::SetBkImage(LPCTSTR pStrImage) {
  if (m_sBkImage == pStrImage) return;
  m_sBkImage = pStrImage;
  Invalidate();
}
DWORD CControlUI::GetFocusBorderColor() const { return m_dwFocusBorderColor; }
void CControlUI::SetFocusBorderColor(DWORD dwBorderColor) {
  m_dwFocusBorderColor = dwBorderColor;
  Invalidate();
}
DWORD CControlUI::GetBorderColor() const { return m_dwBorderColor; }
void CControlUI::SetBorderColor(DWORD dwBorderColor) {
  if (m_dwBorderColor == dwBorderColor) return;
  m_dwBorderColor = dwBorderColor;
  Invalidate();
}
int CControlUI::GetBorderSize() const { return m_pManager ? m_pManager->ScaleValue(m_nBorderSize) : m_nBorderSize; }
void CControlUI::SetBorderSize(int nSize) {
  if (m_nBorderSize == nSize) return;
  m_nBorderSize = nSize;
  Invalidate();
}
RECT CControlUI::GetBorderRect() const { return m_rcBorderSize; }
void CControlUI::SetBorderRect(RECT rc) {
  m_rcBorderSize = rc;
  Invalidate();
}
SIZE CControlUI::GetBorderRound() const { return m_cxyBorderRound; }
void CControlUI::SetBorderRound(SIZE cxyRound) {
  m_cxyBorderRound = cxyRound;
  Invalidate();
}
DWORD CControlUI::GetForeColor() const { return m_dwForeColor; }
void CControlUI::SetForeColor(DWORD dwForeColor) {
  m_dwForeColor = dwForeColor;
  Invalidate();
}
LPCTSTR CControlUI::GetForeImage() const { return m_sForeImage; }
void CControlUI::SetForeImage(LPCTSTR pStrImage) {
  if (m_sForeImage == pStrImage) return;
  m_sForeImage = pStrImage;
  Invalidate();
}

bool CControlUI::DrawImage(HDC hDC, LPCTSTR pStrImage, LPCTSTR pStrModify) {
  return CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, pStrImage, pStrModify);
}

DWORD CControlUI::GetAdjustColor(DWORD dwColor) const { return CRenderEngine::AdjustColor(dwColor, 180, 100, 100); }

const RECT& CControlUI::GetPos() const { return m_rcItem; }

RECT CControlUI::GetRelativePos() const {
  RECT rc = m_rcItem;
  if (m_pParent != nullptr) {
    const RECT& p = m_pParent->GetPos();
    rc.left -= p.left;
    rc.right -= p.left;
    rc.top -= p.top;
    rc.bottom -= p.top;
  }
  return rc;
}

void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  m_rcItem = rc;
  m_bUpdateNeeded = false;
  if (bNeedInvalidate) Invalidate();
}

void CControlUI::Move(SIZE szOffset, bool bNeedInvalidate) {
  m_rcItem.left += szOffset.cx;
  m_rcItem.right += szOffset.cx;
  m_rcItem.top += szOffset.cy;
  m_rcItem.bottom += szOffset.cy;
  if (bNeedInvalidate) Invalidate();
}

int CControlUI::GetWidth() const { return m_rcItem.right - m_rcItem.left; }
int CControlUI::GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
int CControlUI::GetX() const { return m_rcItem.left; }
int CControlUI::GetY() const { return m_rcItem.top; }
RECT CControlUI::GetPadding() const { return m_pManager ? m_pManager->ScaleRect(m_rcPadding) : m_rcPadding; }
void CControlUI::SetPadding(RECT rcPadding) {
  m_rcPadding = rcPadding;
  NeedParentUpdate();
}
SIZE CControlUI::GetFixedXY() const { return m_pManager ? m_pManager->ScaleSize(m_cXY) : m_cXY; }
void CControlUI::SetFixedXY(SIZE szXY) {
  m_cXY = szXY;
  NeedParentUpdate();
}
int CControlUI::GetFixedWidth() const {
  return m_pManager ? m_pManager->ScaleValue(m_cxyFixed.cx) : m_cxyFixed.cx;
}
void CControlUI::SetFixedWidth(int cx) {
  if (cx < 0) return;
  m_cxyFixed.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetFixedHeight() const {
  return m_pManager ? m_pManager->ScaleValue(m_cxyFixed.cy) : m_cxyFixed.cy;
}
void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_cxyFixed.cy = cy;
  NeedParentUpdate();
}
int CControlUI::GetMinWidth() const { return m_pManager ? m_pManager->ScaleValue(m_cxyMin.cx) : m_cxyMin.cx; }
void CControlUI::SetMinWidth(int cx) {
  if (cx < 0) return;
  m_cxyMin.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetMaxWidth() const { return m_pManager ? m_pManager->ScaleValue(m_cxyMax.cx) : m_cxyMax.cx; }
void CControlUI::SetMaxWidth(int cx) {
  if (cx < 0) return;
  m_cxyMax.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetMinHeight() const { return m_pManager ? m_pManager->ScaleValue(m_cxyMin.cy) : m_cxyMin.cy; }
void CControlUI::SetMinHeight(int cy) {
  if (cy < 0) return;
  m_cxyMin.cy = cy;
  NeedParentUpdate();
}
int CControlUI::GetMaxHeight() const { return m_pManager ? m_pManager->ScaleValue(m_cxyMax.cy) : m_cxyMax.cy; }
void CControlUI::SetMaxHeight(int cy) {
  if (cy < 0) return;
  m_cxyMax.cy = cy;
  NeedParentUpdate();
}
bool CControlUI::IsFloat() const { return m_bFloat; }
void CControlUI::SetFloat(bool bFloat) {
  if (m_bFloat == bFloat) return;
  m_bFloat = bFloat;
  NeedParentUpdate();
}

SIZE CControlUI::EstimateSize(SIZE /*szAvailable*/) {
  SIZE sz = {GetFixedWidth(), GetFixedHeight()};
  return sz;
}

bool CControlUI::HitTest(POINT pt) const {
  if (IsRectEmptyUI(m_rcItem)) return pt.x == m_rcItem.left && pt.y == m_rcItem.top;
  return PtInRectUI(m_rcItem, pt);
}

CDuiString CControlUI::GetToolTip() const {
  if (!m_bResourceText) return m_sToolTip;
  return CDuiString(CResourceManager::GetInstance()->GetText(m_sToolTip));
}
void CControlUI::SetToolTip(LPCTSTR pstrText) {
  CDuiString s(pstrText);
  s.Replace(L"<n>", L"\r\n");
  m_sToolTip = s;
}
void CControlUI::SetToolTipWidth(int nWidth) { m_nTooltipWidth = nWidth; }
int CControlUI::GetToolTipWidth() { return m_nTooltipWidth; }
CDuiString CControlUI::GetUserToolTitle() const {
  if (!m_bResourceText) return m_sUserToolTitle;
  return CDuiString(CResourceManager::GetInstance()->GetText(m_sUserToolTitle));
}
void CControlUI::SetUserToolTitle(LPCTSTR pstrText) { m_sUserToolTitle = pstrText; }
CDuiString CControlUI::GetUserToolText() const {
  if (!m_bResourceText) return m_sUserToolText;
  return CDuiString(CResourceManager::GetInstance()->GetText(m_sUserToolText));
}
void CControlUI::SetUserToolText(LPCTSTR pstrText) { m_sUserToolText = pstrText; }
WORD CControlUI::GetCursor() const { return m_wCursor; }
void CControlUI::SetCursor(WORD wCursor) { m_wCursor = wCursor; }
TCHAR CControlUI::GetShortcut() const { return m_chShortcut; }
void CControlUI::SetShortcut(TCHAR ch) { m_chShortcut = ch; }
bool CControlUI::IsContextMenuUsed() const { return m_bMenuUsed; }
void CControlUI::SetContextMenuUsed(bool bMenuUsed) { m_bMenuUsed = bMenuUsed; }
const CDuiString& CControlUI::GetUserData() { return m_sUserData; }
void CControlUI::SetUserData(LPCTSTR pstrText) { m_sUserData = pstrText; }
UINT_PTR CControlUI::GetTag() const { return m_pTag; }
void CControlUI::SetTag(UINT_PTR pTag) { m_pTag = pTag; }

bool CControlUI::IsVisible() const { return m_bVisible && m_bInternVisible; }

void CControlUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  bool v = IsVisible();
  m_bVisible = bVisible;
  if (m_bFocused) m_bFocused = false;
  if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
  if (IsVisible() != v) NeedParentUpdate();
}

void CControlUI::SetInternVisible(bool bVisible) {
  m_bInternVisible = bVisible;
  if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

bool CControlUI::IsEnabled() const { return m_bEnabled; }
void CControlUI::SetEnabled(bool bEnable) {
  if (m_bEnabled == bEnable) return;
  m_bEnabled = bEnable;
  Invalidate();
}
bool CControlUI::IsMouseEnabled() const { return m_bMouseEnabled; }
void CControlUI::SetMouseEnabled(bool bEnabled) { m_bMouseEnabled = bEnabled; }
bool CControlUI::IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
void CControlUI::SetKeyboardEnabled(bool bEnabled) { m_bKeyboardEnabled = bEnabled; }
bool CControlUI::IsFocused() const { return m_bFocused; }
void CControlUI::SetFocus() {
  if (m_pManager != nullptr) m_pManager->SetFocus(this);
}

CDuiString CControlUI::GetVirtualWnd() const {
  if (!m_sVirtualWnd.IsEmpty()) return m_sVirtualWnd;
  if (m_pParent != nullptr) return m_pParent->GetVirtualWnd();
  return CDuiString();
}
void CControlUI::SetVirtualWnd(LPCTSTR pstrValue) { m_sVirtualWnd = pstrValue; }

CControlUI* CControlUI::FindControl(bool (*Proc)(CControlUI*, LPVOID), LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
  if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
  if ((uFlags & UIFIND_HITTEST) != 0 && (!m_bMouseEnabled || !PtInRectUI(m_rcItem, *static_cast<POINT*>(pData))))
    return nullptr;
  return Proc(this, pData) ? this : nullptr;
}

void CControlUI::Invalidate() {
  if (!IsVisible()) return;
  if (m_pManager != nullptr) m_pManager->Invalidate(m_rcItem);
}

bool CControlUI::IsUpdateNeeded() const { return m_bUpdateNeeded; }

void CControlUI::NeedUpdate() {
  if (!IsVisible()) return;
  m_bUpdateNeeded = true;
  Invalidate();
  if (m_pManager != nullptr) m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
  if (GetParent()) {
    GetParent()->NeedUpdate();
    GetParent()->Invalidate();
  } else {
    NeedUpdate();
  }
  if (m_pManager != nullptr) m_pManager->NeedUpdate();
}

void CControlUI::Init() { DoInit(); }
void CControlUI::DoInit() {}

void CControlUI::Event(TEventUI& event) { DoEvent(event); }

void CControlUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SETCURSOR) return;
  if (event.Type == UIEVENT_SETFOCUS) {
    m_bFocused = true;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_TIMER) {
    if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
    return;
  }
  if (event.Type == UIEVENT_CONTEXTMENU) {
    if (IsContextMenuUsed() && m_pManager != nullptr) {
      m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
      return;
    }
  }
  if (m_pParent != nullptr) m_pParent->DoEvent(event);
}

namespace {

struct CursorName {
  const wchar_t* name;
  WORD id;
};
const CursorName kCursors[] = {
    {L"arrow", 32512}, {L"ibeam", 32513}, {L"wait", 32514}, {L"cross", 32515}, {L"uparrow", 32516},
    {L"size", 32640}, {L"icon", 32641}, {L"sizenwse", 32642}, {L"sizenesw", 32643}, {L"sizewe", 32644},
    {L"sizens", 32645}, {L"sizeall", 32646}, {L"no", 32648}, {L"hand", 32649},
};

}  // namespace

void CControlUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  if (name == L"pos") {
    RECT rc = attr::ParseRect(pstrValue);
    SIZE szXY = {rc.left >= 0 ? rc.left : rc.right, rc.top >= 0 ? rc.top : rc.bottom};
    SetFixedXY(szXY);
    m_rcFloat = rc;
    SetFixedWidth(rc.right - rc.left);
    SetFixedHeight(rc.bottom - rc.top);
  } else if (name == L"padding") {
    SetPadding(attr::ParseRect(pstrValue));
  } else if (name == L"bkcolor" || name == L"bkcolor1") {
    SetBkColor(attr::ParseColor(pstrValue));
  } else if (name == L"bkcolor2") {
    SetBkColor2(attr::ParseColor(pstrValue));
  } else if (name == L"bordercolor") {
    SetBorderColor(attr::ParseColor(pstrValue));
  } else if (name == L"focusbordercolor") {
    SetFocusBorderColor(attr::ParseColor(pstrValue));
  } else if (name == L"bordersize") {
    CDuiString v(pstrValue);
    if (v.Find(L',') < 0) {
      SetBorderSize(attr::ParseInt(pstrValue));
      SetBorderRect(RECT{0, 0, 0, 0});
    } else {
      SetBorderRect(attr::ParseRect(pstrValue));
    }
  } else if (name == L"borderround") {
    SetBorderRound(attr::ParseSize(pstrValue));
  } else if (name == L"bkimage") {
    SetBkImage(pstrValue);
  } else if (name == L"foreimage") {
    SetForeImage(pstrValue);
  } else if (name == L"forecolor") {
    SetForeColor(attr::ParseColor(pstrValue));
  } else if (name == L"width") {
    SetFixedWidth(attr::ParseInt(pstrValue));
  } else if (name == L"height") {
    SetFixedHeight(attr::ParseInt(pstrValue));
  } else if (name == L"minwidth") {
    SetMinWidth(attr::ParseInt(pstrValue));
  } else if (name == L"minheight") {
    SetMinHeight(attr::ParseInt(pstrValue));
  } else if (name == L"maxwidth") {
    SetMaxWidth(attr::ParseInt(pstrValue));
  } else if (name == L"maxheight") {
    SetMaxHeight(attr::ParseInt(pstrValue));
  } else if (name == L"name") {
    SetName(pstrValue);
  } else if (name == L"resourcetext") {
    SetResourceText(attr::ParseBool(pstrValue));
  } else if (name == L"text") {
    SetText(pstrValue);
  } else if (name == L"tooltip") {
    SetToolTip(pstrValue);
  } else if (name == L"usertooltitle") {
    SetUserToolTitle(pstrValue);
  } else if (name == L"usertooltext") {
    SetUserToolText(pstrValue);
  } else if (name == L"userdata") {
    SetUserData(pstrValue);
  } else if (name == L"enabled") {
    SetEnabled(attr::ParseBool(pstrValue));
  } else if (name == L"mouse") {
    SetMouseEnabled(attr::ParseBool(pstrValue));
  } else if (name == L"keyboard") {
    SetKeyboardEnabled(attr::ParseBool(pstrValue));
  } else if (name == L"visible") {
    SetVisible(attr::ParseBool(pstrValue));
  } else if (name == L"float") {
    SetFloat(attr::ParseBool(pstrValue));
  } else if (name == L"shortcut") {
    SetShortcut(pstrValue[0]);
  } else if (name == L"menu") {
    SetContextMenuUsed(attr::ParseBool(pstrValue));
  } else if (name == L"virtualwnd") {
    SetVirtualWnd(pstrValue);
  } else if (name == L"tooltipwidth") {
    SetToolTipWidth(attr::ParseInt(pstrValue));
  } else if (name == L"cursor") {
    CDuiString v(pstrValue);
    v.MakeLower();
    for (const CursorName& c : kCursors)
      if (v == c.name) SetCursor(c.id);
  } else if (name == L"style") {
    LPCTSTR style = m_pManager != nullptr ? m_pManager->GetStyle(pstrValue) : CPaintManagerUI::GetSharedStyle(pstrValue);
    if (style != nullptr) ApplyAttributeList(style);
    // Kept as the last style applied, like any other attribute.
    for (auto& kv : m_aUnknownAttributes) {
      if (kv.first == name) {
        kv.second = pstrValue;
        return;
      }
    }
    m_aUnknownAttributes.emplace_back(name, CDuiString(pstrValue));
  } else {
    for (auto& kv : m_aUnknownAttributes) {
      if (kv.first == name) {
        kv.second = pstrValue;
        return;
      }
    }
    m_aUnknownAttributes.emplace_back(name, CDuiString(pstrValue));
  }
}

CDuiString CControlUI::GetAttribute(LPCTSTR pstrName) const {
  for (const auto& kv : m_aUnknownAttributes)
    if (kv.first == pstrName) return kv.second;
  return CDuiString();
}

CControlUI* CControlUI::ApplyAttributeList(LPCTSTR pstrList) {
  if (pstrList == nullptr) return this;
  const wchar_t* p = pstrList;
  while (*p != 0) {
    while (*p == L' ' || *p == L'\t' || *p == L'\r' || *p == L'\n') ++p;
    if (*p == 0) break;
    CDuiString sName;
    while (*p != 0 && *p != L'=' && *p != L' ') sName += *p++;
    while (*p == L' ') ++p;
    if (*p != L'=') break;
    ++p;
    while (*p == L' ') ++p;
    wchar_t quote = *p;
    if (quote != L'"' && quote != L'\'') break;
    ++p;
    CDuiString sValue;
    while (*p != 0 && *p != quote) sValue += *p++;
    if (*p != quote) break;
    ++p;
    SetAttribute(sName, sValue);
  }
  return this;
}

bool CControlUI::Paint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  if (pStopControl == this) return false;
  return DoPaint(hDC, rcPaint, pStopControl);
}

bool CControlUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* /*pStopControl*/) {
  if (!IntersectRectUI(&m_rcPaint, rcPaint, m_rcItem)) m_rcPaint = m_rcItem;
  CControlUI* previous = m_pManager ? m_pManager->GetPaintingControl() : nullptr;
  if (m_pManager) m_pManager->SetPaintingControl(this);
  PaintBkColor(hDC);
  PaintBkImage(hDC);
  PaintStatusImage(hDC);
  PaintForeColor(hDC);
  PaintForeImage(hDC);
  PaintText(hDC);
  PaintBorder(hDC);
  if (m_pManager) m_pManager->SetPaintingControl(previous);
  return true;
}

void CControlUI::PaintBkColor(HDC hDC) {
  if (m_dwBackColor == 0) return;
  if (m_dwBackColor2 != 0)
    CRenderEngine::DrawGradient(hDC, m_rcItem, m_dwBackColor, m_dwBackColor2, true, 16);
  else
    CRenderEngine::DrawColor(hDC, m_rcItem, m_dwBackColor);
}

void CControlUI::PaintBkImage(HDC hDC) {
  if (m_sBkImage.IsEmpty()) return;
  DrawImage(hDC, m_sBkImage);
}

void CControlUI::PaintStatusImage(HDC /*hDC*/) {}

void CControlUI::PaintForeColor(HDC hDC) {
  if (m_dwForeColor != 0) CRenderEngine::DrawColor(hDC, m_rcItem, m_dwForeColor);
}

void CControlUI::PaintForeImage(HDC hDC) {
  if (!m_sForeImage.IsEmpty()) DrawImage(hDC, m_sForeImage);
}

void CControlUI::PaintText(HDC /*hDC*/) {}

void CControlUI::PaintBorder(HDC hDC) {
  DWORD color = (m_bFocused && m_dwFocusBorderColor != 0) ? m_dwFocusBorderColor : m_dwBorderColor;
  if (color == 0) return;
  int size = GetBorderSize();
  if (size > 0) {
    if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0)
      CRenderEngine::DrawRoundRect(hDC, m_rcItem, m_cxyBorderRound.cx, m_cxyBorderRound.cy, size, color);
    else
      CRenderEngine::DrawRect(hDC, m_rcItem, size, color);
  } else if (m_rcBorderSize.left > 0 || m_rcBorderSize.top > 0 || m_rcBorderSize.right > 0 ||
             m_rcBorderSize.bottom > 0) {
    CRenderEngine::DrawRect(hDC, m_rcItem, 1, color);
  }
}

void CControlUI::DoPostPaint(HDC /*hDC*/, const RECT& /*rcPaint*/) {}

}  // namespace DuiLib
