#include "UIContainer.h"

#include <algorithm>
#include <cwchar>

#include "UIManager.h"

namespace DuiLib {

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  m_bDelayedDestroy = false;
  RemoveAll();
}

LPCTSTR CContainerUI::GetClass() const { return DUI_CTR_CONTAINER; }

LPVOID CContainerUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_ICONTAINER) == 0) return static_cast<IContainerUI*>(this);
  if (wcscmp(pstrName, DUI_CTR_CONTAINER) == 0) return static_cast<CContainerUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const {
  if (iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) return nullptr;
  return m_items[iIndex];
}

int CContainerUI::GetItemIndex(CControlUI* pControl) const {
  auto it = std::find(m_items.begin(), m_items.end(), pControl);
  return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  int old = GetItemIndex(pControl);
  if (old < 0 || iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) return false;
  m_items.erase(m_items.begin() + old);
  m_items.insert(m_items.begin() + iIndex, pControl);
  NeedUpdate();
  return true;
}

int CContainerUI::GetCount() const { return static_cast<int>(m_items.size()); }

bool CContainerUI::Add(CControlUI* pControl) {
  return AddAt(pControl, static_cast<int>(m_items.size()));
}

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
  if (pControl == nullptr) return false;
  if (iIndex < 0 || iIndex > static_cast<int>(m_items.size())) return false;
  if (m_pManager != nullptr)
    m_pManager->InitControls(pControl, this);
  else
    pControl->SetManager(nullptr, this, false);
  m_items.insert(m_items.begin() + iIndex, pControl);
  pControl->SetInternVisible(IsVisible());
  NeedUpdate();
  return true;
}

void CContainerUI::DestroyChild(CControlUI* pControl, bool bDoNotDestroy) {
  if (bDoNotDestroy || !m_bAutoDestroy) return;
  if (m_bDelayedDestroy && m_pManager != nullptr)
    m_pManager->AddDelayedCleanup(pControl);
  else
    delete pControl;
}

bool CContainerUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  int i = GetItemIndex(pControl);
  if (i < 0) return false;
  return CContainerUI::RemoveAt(i, bDoNotDestroy);
}

bool CContainerUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  CControlUI* pControl = GetItemAt(iIndex);
  if (pControl == nullptr) return false;
  m_items.erase(m_items.begin() + iIndex);
  NeedUpdate();
  DestroyChild(pControl, bDoNotDestroy);
  return true;
}

void CContainerUI::RemoveAll() {
  std::vector<CControlUI*> items;
  items.swap(m_items);
  for (CControlUI* c : items) DestroyChild(c, false);
  NeedUpdate();
}

void CContainerUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SETFOCUS) {
    m_bFocused = true;
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    return;
  }
  if (event.Type == UIEVENT_SCROLLWHEEL && (m_bVScroll || m_bHScroll)) {
    if (GET_WHEEL_DELTA_WPARAM(event.wParam) > 0)
      LineUp();
    else
      LineDown();
    return;
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  CControlUI::SetVisible(bVisible);
  for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

void CContainerUI::SetMouseEnabled(bool bEnabled) { CControlUI::SetMouseEnabled(bEnabled); }

RECT CContainerUI::GetInset() const { return m_pManager ? m_pManager->ScaleRect(m_rcInset) : m_rcInset; }
void CContainerUI::SetInset(RECT rcInset) {
  m_rcInset = rcInset;
  NeedUpdate();
}
int CContainerUI::GetChildPadding() const {
  return m_pManager ? m_pManager->ScaleValue(m_iChildPadding) : m_iChildPadding;
}
void CContainerUI::SetChildPadding(int iPadding) {
  m_iChildPadding = iPadding;
  NeedUpdate();
}
UINT CContainerUI::GetChildAlign() const { return m_iChildAlign; }
void CContainerUI::SetChildAlign(UINT iAlign) {
  m_iChildAlign = iAlign;
  NeedUpdate();
}
UINT CContainerUI::GetChildVAlign() const { return m_iChildVAlign; }
void CContainerUI::SetChildVAlign(UINT iVAlign) {
  m_iChildVAlign = iVAlign;
  NeedUpdate();
}
bool CContainerUI::IsAutoDestroy() const { return m_bAutoDestroy; }
void CContainerUI::SetAutoDestroy(bool bAuto) { m_bAutoDestroy = bAuto; }
bool CContainerUI::IsDelayedDestroy() const { return m_bDelayedDestroy; }
void CContainerUI::SetDelayedDestroy(bool bDelayed) { m_bDelayedDestroy = bDelayed; }
bool CContainerUI::IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
void CContainerUI::SetMouseChildEnabled(bool bEnable) { m_bMouseChildEnabled = bEnable; }

int CContainerUI::FindSelectable(int iIndex, bool bForward) const {
  if (GetCount() == 0) return -1;
  iIndex = std::clamp(iIndex, 0, GetCount() - 1);
  if (bForward) {
    for (int i = iIndex; i < GetCount(); ++i)
      if (GetItemAt(i)->GetInterface(DUI_CTR_ILISTITEM) != nullptr && GetItemAt(i)->IsVisible() &&
          GetItemAt(i)->IsEnabled())
        return i;
    return -1;
  }
  for (int i = iIndex; i >= 0; --i)
    if (GetItemAt(i)->GetInterface(DUI_CTR_ILISTITEM) != nullptr && GetItemAt(i)->IsVisible() &&
        GetItemAt(i)->IsEnabled())
      return i;
  return FindSelectable(0, true);
}

RECT CContainerUI::InnerRect(RECT rc) const {
  RECT inset = GetInset();
  rc.left += inset.left;
  rc.top += inset.top;
  rc.right -= inset.right;
  rc.bottom -= inset.bottom;
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

void CContainerUI::SetFloatPos(int iIndex) {
  CControlUI* c = GetItemAt(iIndex);
  if (c == nullptr || !c->IsVisible()) return;
  SIZE xy = c->GetFixedXY();
  int cx = c->GetFixedWidth();
  int cy = c->GetFixedHeight();
  RECT rc = {m_rcItem.left + xy.cx, m_rcItem.top + xy.cy, m_rcItem.left + xy.cx + cx, m_rcItem.top + xy.cy + cy};
  c->SetPos(rc, false);
}

void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  RECT inner = InnerRect(m_rcItem);
  for (size_t i = 0; i < m_items.size(); ++i) {
    CControlUI* c = m_items[i];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(static_cast<int>(i));
      continue;
    }
    RECT pad = c->GetPadding();
    RECT r = {inner.left + pad.left, inner.top + pad.top, inner.right - pad.right, inner.bottom - pad.bottom};
    int cx = c->GetFixedWidth();
    int cy = c->GetFixedHeight();
    if (cx > 0) r.right = r.left + cx;
    if (cy > 0) r.bottom = r.top + cy;
    c->SetPos(r, false);
  }
}

void CContainerUI::Move(SIZE szOffset, bool bNeedInvalidate) {
  CControlUI::Move(szOffset, bNeedInvalidate);
  for (CControlUI* c : m_items)
    if (c->IsVisible()) c->Move(szOffset, false);
}

bool CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  CControlUI::DoPaint(hDC, rcPaint, pStopControl);
  // What the container shows is clipped to its own rectangle: the rows of a long list that lie scrolled
  // out of it cost a paint nothing, so painting follows what is seen rather than the list's length.
  RECT shown = {0, 0, 0, 0};
  const bool clips = IntersectRectUI(&shown, rcPaint, m_rcItem);
  for (CControlUI* c : m_items) {
    if (c == pStopControl) return false;
    if (!c->IsVisible()) continue;
    const RECT& pos = c->GetPos();
    if (clips && !IsRectEmptyUI(pos) && !IntersectRectUI(nullptr, shown, pos)) continue;
    if (!c->Paint(hDC, rcPaint, pStopControl)) return false;
  }
  return true;
}

void CContainerUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  if (name == L"inset") {
    SetInset(attr::ParseRect(pstrValue));
  } else if (name == L"mousechild") {
    SetMouseChildEnabled(attr::ParseBool(pstrValue));
  } else if (name == L"vscrollbar") {
    EnableScrollBar(attr::ParseBool(pstrValue), m_bHScroll);
  } else if (name == L"hscrollbar") {
    EnableScrollBar(m_bVScroll, attr::ParseBool(pstrValue));
  } else if (name == L"childpadding") {
    SetChildPadding(attr::ParseInt(pstrValue));
  } else if (name == L"childalign") {
    CDuiString v(pstrValue);
    if (v == L"left") SetChildAlign(DT_LEFT);
    else if (v == L"center") SetChildAlign(DT_CENTER);
    else if (v == L"right") SetChildAlign(DT_RIGHT);
  } else if (name == L"childvalign") {
    CDuiString v(pstrValue);
    if (v == L"top") SetChildVAlign(DT_TOP);
    else if (v == L"vcenter") SetChildVAlign(DT_VCENTER);
    else if (v == L"bottom") SetChildVAlign(DT_BOTTOM);
  } else if (name == L"autodestroy") {
    SetAutoDestroy(attr::ParseBool(pstrValue));
  } else if (name == L"delayeddestroy") {
    SetDelayedDestroy(attr::ParseBool(pstrValue));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  for (CControlUI* c : m_items) c->SetManager(pManager, this, bInit);
  CControlUI::SetManager(pManager, pParent, bInit);
}

CControlUI* CContainerUI::FindControl(bool (*Proc)(CControlUI*, LPVOID), LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
  if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
  if ((uFlags & UIFIND_HITTEST) != 0) {
    if (!PtInRectUI(m_rcItem, *static_cast<POINT*>(pData))) return nullptr;
    if (!m_bMouseChildEnabled) return m_bMouseEnabled && Proc(this, pData) ? this : nullptr;
  }
  if ((uFlags & UIFIND_ME_FIRST) != 0) {
    if (Proc(this, pData)) return this;
  }
  if ((uFlags & UIFIND_TOP_FIRST) != 0) {
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i) {
      CControlUI* found = m_items[i]->FindControl(Proc, pData, uFlags);
      if (found != nullptr) return found;
    }
  } else {
    for (CControlUI* c : m_items) {
      CControlUI* found = c->FindControl(Proc, pData, uFlags);
      if (found != nullptr) return found;
    }
  }
  if ((uFlags & UIFIND_ME_FIRST) != 0) return nullptr;
  if ((uFlags & UIFIND_HITTEST) != 0 && !m_bMouseEnabled) return nullptr;
  return Proc(this, pData) ? this : nullptr;
}

SIZE CContainerUI::GetScrollPos() const { return m_szScrollPos; }

SIZE CContainerUI::GetScrollRange() const {
  RECT inner = InnerRect(m_rcItem);
  SIZE sz = {std::max(0, m_cxContent - (inner.right - inner.left)),
             std::max(0, m_cyContent - (inner.bottom - inner.top))};
  return sz;
}

void CContainerUI::SetScrollPos(SIZE szPos, bool bMsg) {
  SIZE range = GetScrollRange();
  szPos.cx = std::clamp<LONG>(szPos.cx, 0, range.cx);
  szPos.cy = std::clamp<LONG>(szPos.cy, 0, range.cy);
  if (szPos.cx == m_szScrollPos.cx && szPos.cy == m_szScrollPos.cy) return;
  m_szScrollPos = szPos;
  SetPos(m_rcItem, true);
  if (bMsg && m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_SCROLL);
}

static int LineSize(const CContainerUI* c) {
  for (int i = 0; i < c->GetCount(); ++i) {
    int h = c->GetItemAt(i)->GetFixedHeight();
    if (h > 0) return h;
  }
  return 8;
}

void CContainerUI::LineUp() {
  SIZE p = m_szScrollPos;
  p.cy -= LineSize(this);
  SetScrollPos(p);
}
void CContainerUI::LineDown() {
  SIZE p = m_szScrollPos;
  p.cy += LineSize(this);
  SetScrollPos(p);
}
void CContainerUI::PageUp() {
  SIZE p = m_szScrollPos;
  p.cy -= std::max(1, GetHeight());
  SetScrollPos(p);
}
void CContainerUI::PageDown() {
  SIZE p = m_szScrollPos;
  p.cy += std::max(1, GetHeight());
  SetScrollPos(p);
}
void CContainerUI::HomeUp() {
  SIZE p = m_szScrollPos;
  p.cy = 0;
  SetScrollPos(p);
}
void CContainerUI::EndDown() {
  SIZE p = m_szScrollPos;
  p.cy = GetScrollRange().cy;
  SetScrollPos(p);
}
void CContainerUI::LineLeft() {
  SIZE p = m_szScrollPos;
  p.cx -= 8;
  SetScrollPos(p);
}
void CContainerUI::LineRight() {
  SIZE p = m_szScrollPos;
  p.cx += 8;
  SetScrollPos(p);
}
void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
  m_bVScroll = bEnableVertical;
  m_bHScroll = bEnableHorizontal;
  NeedUpdate();
}

void CContainerUI::EnsureChildVisible(int iIndex) {
  CControlUI* c = GetItemAt(iIndex);
  if (c == nullptr) return;
  RECT inner = InnerRect(m_rcItem);
  const RECT& rc = c->GetPos();
  SIZE p = m_szScrollPos;
  if (rc.top < inner.top)
    p.cy -= inner.top - rc.top;
  else if (rc.bottom > inner.bottom)
    p.cy += rc.bottom - inner.bottom;
  else
    return;
  SetScrollPos(p, false);
}

int CContainerUI::GetContentHeight() const { return m_cyContent; }

// Vertical layout: fixed heights first, the rest shared among the children without one.
LPCTSTR CVerticalLayoutUI::GetClass() const { return DUI_CTR_VERTICALLAYOUT; }
LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_VERTICALLAYOUT) == 0) return static_cast<CVerticalLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  RECT inner = InnerRect(m_rcItem);
  int width = inner.right - inner.left;
  int height = inner.bottom - inner.top;
  int nAdjustables = 0, cyFixed = 0, nEstimate = 0;
  for (CControlUI* c : m_items) {
    if (!c->IsVisible() || c->IsFloat()) continue;
    SIZE sz = c->EstimateSize(SIZE{width, height});
    RECT pad = c->GetPadding();
    if (sz.cy == 0) {
      ++nAdjustables;
    } else {
      sz.cy = std::clamp(static_cast<int>(sz.cy), c->GetMinHeight(), c->GetMaxHeight());
    }
    cyFixed += sz.cy + pad.top + pad.bottom;
    ++nEstimate;
  }
  cyFixed += std::max(0, nEstimate - 1) * GetChildPadding();
  int cyExpand = nAdjustables > 0 && !m_bVScroll ? std::max(0, (height - cyFixed) / nAdjustables) : 0;
  int y = inner.top - m_szScrollPos.cy;
  int total = 0;
  for (size_t i = 0; i < m_items.size(); ++i) {
    CControlUI* c = m_items[i];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(static_cast<int>(i));
      continue;
    }
    RECT pad = c->GetPadding();
    SIZE sz = c->EstimateSize(SIZE{width, height});
    int cy = sz.cy == 0 ? cyExpand : sz.cy;
    cy = std::clamp(cy, c->GetMinHeight(), c->GetMaxHeight());
    int cx = sz.cx == 0 ? width - pad.left - pad.right : sz.cx;
    cx = std::clamp(cx, c->GetMinWidth(), c->GetMaxWidth());
    int x = inner.left + pad.left;
    if (sz.cx != 0) {
      if (m_iChildAlign == DT_CENTER) x = inner.left + (width - cx) / 2;
      else if (m_iChildAlign == DT_RIGHT) x = inner.right - pad.right - cx;
    }
    RECT r = {x, y + pad.top, x + cx, y + pad.top + cy};
    c->SetPos(r, false);
    y += cy + pad.top + pad.bottom + GetChildPadding();
    total += cy + pad.top + pad.bottom + GetChildPadding();
  }
  m_cyContent = std::max(0, total - GetChildPadding());
  m_cxContent = width;
}

// Horizontal layout: the same along the width.
LPCTSTR CHorizontalLayoutUI::GetClass() const { return DUI_CTR_HORIZONTALLAYOUT; }
LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_HORIZONTALLAYOUT) == 0) return static_cast<CHorizontalLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  RECT inner = InnerRect(m_rcItem);
  int width = inner.right - inner.left;
  int height = inner.bottom - inner.top;
  int nAdjustables = 0, cxFixed = 0, nEstimate = 0;
  for (CControlUI* c : m_items) {
    if (!c->IsVisible() || c->IsFloat()) continue;
    SIZE sz = c->EstimateSize(SIZE{width, height});
    RECT pad = c->GetPadding();
    if (sz.cx == 0)
      ++nAdjustables;
    else
      sz.cx = std::clamp(static_cast<int>(sz.cx), c->GetMinWidth(), c->GetMaxWidth());
    cxFixed += sz.cx + pad.left + pad.right;
    ++nEstimate;
  }
  cxFixed += std::max(0, nEstimate - 1) * GetChildPadding();
  int cxExpand = nAdjustables > 0 && !m_bHScroll ? std::max(0, (width - cxFixed) / nAdjustables) : 0;
  int x = inner.left - m_szScrollPos.cx;
  if (nAdjustables == 0 && m_iChildAlign == DT_CENTER) x += std::max(0, (width - cxFixed) / 2);
  if (nAdjustables == 0 && m_iChildAlign == DT_RIGHT) x += std::max(0, width - cxFixed);
  int total = 0;
  for (size_t i = 0; i < m_items.size(); ++i) {
    CControlUI* c = m_items[i];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(static_cast<int>(i));
      continue;
    }
    RECT pad = c->GetPadding();
    SIZE sz = c->EstimateSize(SIZE{width, height});
    int cx = sz.cx == 0 ? cxExpand : sz.cx;
    cx = std::clamp(cx, c->GetMinWidth(), c->GetMaxWidth());
    int cy = sz.cy == 0 ? height - pad.top - pad.bottom : sz.cy;
    cy = std::clamp(cy, c->GetMinHeight(), c->GetMaxHeight());
    int y = inner.top + pad.top;
    if (sz.cy != 0) {
      if (m_iChildVAlign == DT_VCENTER) y = inner.top + (height - cy) / 2;
      else if (m_iChildVAlign == DT_BOTTOM) y = inner.bottom - pad.bottom - cy;
    }
    RECT r = {x + pad.left, y, x + pad.left + cx, y + cy};
    c->SetPos(r, false);
    x += cx + pad.left + pad.right + GetChildPadding();
    total += cx + pad.left + pad.right + GetChildPadding();
  }
  m_cxContent = std::max(0, total - GetChildPadding());
  m_cyContent = height;
}

// Tab layout: one child shown at a time.
LPCTSTR CTabLayoutUI::GetClass() const { return DUI_CTR_TABLAYOUT; }
LPVOID CTabLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_TABLAYOUT) == 0) return static_cast<CTabLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

bool CTabLayoutUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CContainerUI::AddAt(pControl, iIndex)) return false;
  if (m_iCurSel == -1 && pControl->IsOwnVisible()) {
    m_iCurSel = GetItemIndex(pControl);
  } else {
    if (m_iCurSel >= iIndex && m_iCurSel != -1 && GetItemIndex(pControl) <= m_iCurSel) ++m_iCurSel;
    pControl->SetVisible(false);
  }
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  int index = GetItemIndex(pControl);
  if (index < 0) return false;
  if (!CContainerUI::RemoveAt(index, bDoNotDestroy)) return false;
  if (m_iCurSel == index) {
    if (GetCount() > 0) {
      m_iCurSel = 0;
      GetItemAt(0)->SetVisible(true);
    } else {
      m_iCurSel = -1;
    }
    NeedParentUpdate();
  } else if (m_iCurSel > index) {
    --m_iCurSel;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
  NeedParentUpdate();
}

int CTabLayoutUI::GetCurSel() const { return m_iCurSel; }

bool CTabLayoutUI::SelectItem(int iIndex, bool bTriggerEvent) {
  if (iIndex < 0 || iIndex >= GetCount()) return false;
  if (iIndex == m_iCurSel) return true;
  int old = m_iCurSel;
  m_iCurSel = iIndex;
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == iIndex);
  NeedParentUpdate();
  if (m_pManager != nullptr && bTriggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_TABSELECT, m_iCurSel, old);
  return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* pControl, bool bTriggerEvent) {
  int index = GetItemIndex(pControl);
  if (index < 0) return false;
  return SelectItem(index, bTriggerEvent);
}

void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  RECT inner = InnerRect(m_rcItem);
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    RECT pad = c->GetPadding();
    RECT r = {inner.left + pad.left, inner.top + pad.top, inner.right - pad.right, inner.bottom - pad.bottom};
    c->SetPos(r, false);
  }
}

void CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (wcscmp(pstrName, L"selectedid") == 0)
    SelectItem(attr::ParseInt(pstrValue), false);
  else
    CContainerUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace DuiLib
