#include "UIList.h"

#include <algorithm>
#include <cwchar>

#include "UIManager.h"

namespace DuiLib {

// ---- header

LPCTSTR CListHeaderItemUI::GetClass() const { return DUI_CTR_LISTHEADERITEM; }
LPVOID CListHeaderItemUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_LISTHEADERITEM) == 0) return this;
  return CButtonUI::GetInterface(pstrName);
}
LPCTSTR CListHeaderUI::GetClass() const { return DUI_CTR_LISTHEADER; }
LPVOID CListHeaderUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_LISTHEADER) == 0) return this;
  return CHorizontalLayoutUI::GetInterface(pstrName);
}

// ---- CListUI

CListUI::CListUI() { m_bVScroll = true; }

CListUI::~CListUI() { delete m_pHeader; }

LPCTSTR CListUI::GetClass() const { return DUI_CTR_LIST; }
UINT CListUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

LPVOID CListUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_LIST) == 0) return static_cast<CListUI*>(this);
  if (wcscmp(pstrName, DUI_CTR_ILISTOWNER) == 0) return static_cast<IListOwnerUI*>(this);
  if (wcscmp(pstrName, DUI_CTR_ILIST) == 0) return static_cast<CListUI*>(this);
  return CVerticalLayoutUI::GetInterface(pstrName);
}

CListHeaderUI* CListUI::GetHeader() const { return m_pHeader; }

void CListUI::Reindex(int from) {
  for (int i = from < 0 ? 0 : from; i < GetCount(); ++i) {
    IListItemUI* item = static_cast<IListItemUI*>(GetItemAt(i)->GetInterface(DUI_CTR_ILISTITEM));
    if (item != nullptr) item->SetIndex(i);
  }
}

bool CListUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
  if (pControl == nullptr) return false;
  if (pControl->GetInterface(DUI_CTR_LISTHEADER) != nullptr) {
    delete m_pHeader;
    m_pHeader = static_cast<CListHeaderUI*>(pControl->GetInterface(DUI_CTR_LISTHEADER));
    if (m_pManager != nullptr) m_pManager->InitControls(pControl, this);
    else pControl->SetManager(nullptr, this, false);
    return true;
  }
  if (!CVerticalLayoutUI::AddAt(pControl, iIndex)) return false;
  IListItemUI* item = static_cast<IListItemUI*>(pControl->GetInterface(DUI_CTR_ILISTITEM));
  if (item != nullptr) item->SetOwner(this);
  // Only the rows from the new one on move: filling a list row by row stays linear.
  Reindex(iIndex);
  if (m_iCurSel >= iIndex) ++m_iCurSel;
  for (int& s : m_aSelItems)
    if (s >= iIndex) ++s;
  return true;
}

bool CListUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  int index = GetItemIndex(pControl);
  if (index < 0) return false;
  return RemoveAt(index, bDoNotDestroy);
}

bool CListUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  if (GetItemAt(iIndex) == nullptr) return false;
  if (!CVerticalLayoutUI::RemoveAt(iIndex, bDoNotDestroy)) return false;
  Reindex(iIndex);
  if (iIndex == m_iCurSel) m_iCurSel = -1;
  else if (iIndex < m_iCurSel) --m_iCurSel;
  std::vector<int> sel;
  for (int s : m_aSelItems) {
    if (s == iIndex) continue;
    sel.push_back(s > iIndex ? s - 1 : s);
  }
  m_aSelItems = sel;
  return true;
}

void CListUI::RemoveAll() {
  m_iCurSel = -1;
  m_aSelItems.clear();
  CVerticalLayoutUI::RemoveAll();
}

bool CListUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  // The selection follows the rows it names, wherever the move puts them.
  CControlUI* selected = GetItemAt(m_iCurSel);
  std::vector<CControlUI*> selectedRows;
  for (int s : m_aSelItems) selectedRows.push_back(GetItemAt(s));
  if (!CVerticalLayoutUI::SetItemIndex(pControl, iIndex)) return false;
  Reindex();
  if (selected != nullptr) m_iCurSel = GetItemIndex(selected);
  m_aSelItems.clear();
  for (CControlUI* row : selectedRows)
    if (row != nullptr) m_aSelItems.push_back(GetItemIndex(row));
  return true;
}

int CListUI::GetCurSel() const { return m_iCurSel; }

bool CListUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
  if (iIndex == m_iCurSel && (!m_bMultiSel || m_aSelItems.size() <= 1)) return true;
  int old = m_iCurSel;
  for (int s : std::vector<int>(m_aSelItems)) {
    CControlUI* c = GetItemAt(s);
    IListItemUI* item = c ? static_cast<IListItemUI*>(c->GetInterface(DUI_CTR_ILISTITEM)) : nullptr;
    if (item != nullptr && s != iIndex) item->Select(false, false);
  }
  if (old >= 0 && old != iIndex) {
    CControlUI* c = GetItemAt(old);
    IListItemUI* item = c ? static_cast<IListItemUI*>(c->GetInterface(DUI_CTR_ILISTITEM)) : nullptr;
    if (item != nullptr) item->Select(false, false);
  }
  m_aSelItems.clear();
  m_iCurSel = -1;
  if (iIndex < 0) {
    Invalidate();
    return false;
  }
  CControlUI* c = GetItemAt(iIndex);
  if (c == nullptr || !c->IsEnabled()) return false;
  IListItemUI* item = static_cast<IListItemUI*>(c->GetInterface(DUI_CTR_ILISTITEM));
  if (item == nullptr) return false;
  m_iCurSel = iIndex;
  m_aSelItems.push_back(iIndex);
  item->Select(true, false);
  EnsureVisible(iIndex);
  if (bTakeFocus) c->SetFocus();
  if (m_pManager != nullptr && bTriggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, m_iCurSel, old);
  return true;
}

bool CListUI::SelectItemActivate(int iIndex) {
  if (!SelectItem(iIndex, true)) return false;
  CControlUI* c = GetItemAt(iIndex);
  if (c != nullptr) c->Activate();
  return true;
}

bool CListUI::SelectMultiItem(int iIndex, bool bTakeFocus) {
  if (!m_bMultiSel) return SelectItem(iIndex, bTakeFocus);
  CControlUI* c = GetItemAt(iIndex);
  if (c == nullptr || !c->IsEnabled()) return false;
  IListItemUI* item = static_cast<IListItemUI*>(c->GetInterface(DUI_CTR_ILISTITEM));
  if (item == nullptr) return false;
  if (std::find(m_aSelItems.begin(), m_aSelItems.end(), iIndex) != m_aSelItems.end()) return false;
  int old = m_iCurSel;
  m_aSelItems.push_back(iIndex);
  m_iCurSel = iIndex;
  item->SelectMulti(true);
  if (bTakeFocus) c->SetFocus();
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, m_iCurSel, old);
  return true;
}

void CListUI::SetMultiSelect(bool bMultiSel) {
  m_bMultiSel = bMultiSel;
  if (!bMultiSel) {
    int cur = m_iCurSel;
    UnSelectAllItems();
    if (cur >= 0) SelectItem(cur, false, false);
  }
}
bool CListUI::IsMultiSelect() const { return m_bMultiSel; }

bool CListUI::UnSelectItem(int iIndex, bool bOthers) {
  if (bOthers) {
    for (int s : std::vector<int>(m_aSelItems)) {
      if (s == iIndex) continue;
      CControlUI* c = GetItemAt(s);
      IListItemUI* item = c ? static_cast<IListItemUI*>(c->GetInterface(DUI_CTR_ILISTITEM)) : nullptr;
      if (item != nullptr) item->SelectMulti(false);
    }
    bool had = std::find(m_aSelItems.begin(), m_aSelItems.end(), iIndex) != m_aSelItems.end();
    m_aSelItems.clear();
    if (had) m_aSelItems.push_back(iIndex);
    m_iCurSel = had ? iIndex : -1;
    return true;
  }
  auto it = std::find(m_aSelItems.begin(), m_aSelItems.end(), iIndex);
  if (it == m_aSelItems.end()) return false;
  m_aSelItems.erase(it);
  CControlUI* c = GetItemAt(iIndex);
  IListItemUI* item = c ? static_cast<IListItemUI*>(c->GetInterface(DUI_CTR_ILISTITEM)) : nullptr;
  if (item != nullptr) item->SelectMulti(false);
  if (m_iCurSel == iIndex) m_iCurSel = m_aSelItems.empty() ? -1 : m_aSelItems.back();
  return true;
}

void CListUI::SelectAllItems() {
  if (!m_bMultiSel) return;
  m_aSelItems.clear();
  for (int i = 0; i < GetCount(); ++i) {
    IListItemUI* item = static_cast<IListItemUI*>(GetItemAt(i)->GetInterface(DUI_CTR_ILISTITEM));
    if (item == nullptr || !GetItemAt(i)->IsEnabled()) continue;
    item->SelectMulti(true);
    m_aSelItems.push_back(i);
    m_iCurSel = i;
  }
}

void CListUI::UnSelectAllItems() {
  for (int s : m_aSelItems) {
    CControlUI* c = GetItemAt(s);
    IListItemUI* item = c ? static_cast<IListItemUI*>(c->GetInterface(DUI_CTR_ILISTITEM)) : nullptr;
    if (item != nullptr) item->SelectMulti(false);
  }
  m_aSelItems.clear();
  m_iCurSel = -1;
}

int CListUI::GetSelectItemCount() const { return static_cast<int>(m_aSelItems.size()); }

int CListUI::GetNextSelItem(int nItem) const {
  std::vector<int> sel = GetSelectedItems();
  for (int s : sel)
    if (s > nItem) return s;
  return -1;
}

std::vector<int> CListUI::GetSelectedItems() const {
  std::vector<int> sel = m_aSelItems;
  std::sort(sel.begin(), sel.end());
  return sel;
}

TListInfoUI* CListUI::GetListInfo() { return &m_ListInfo; }
bool CListUI::IsItemShowHtml() { return m_ListInfo.bShowHtml; }
void CListUI::SetItemShowHtml(bool bShowHtml) { m_ListInfo.bShowHtml = bShowHtml; }
void CListUI::SetItemFont(int index) { m_ListInfo.nFont = index; }
void CListUI::SetItemTextStyle(UINT uStyle) { m_ListInfo.uTextStyle = uStyle; }
void CListUI::SetItemTextPadding(RECT rc) { m_ListInfo.rcTextPadding = rc; }
void CListUI::SetItemTextColor(DWORD dwTextColor) { m_ListInfo.dwTextColor = dwTextColor; }
void CListUI::SetItemBkColor(DWORD dwBkColor) { m_ListInfo.dwBkColor = dwBkColor; }
void CListUI::SetItemBkImage(LPCTSTR pStrImage) { m_ListInfo.sBkImage = pStrImage; }
void CListUI::SetSelectedItemTextColor(DWORD dwTextColor) { m_ListInfo.dwSelectedTextColor = dwTextColor; }
void CListUI::SetSelectedItemBkColor(DWORD dwBkColor) { m_ListInfo.dwSelectedBkColor = dwBkColor; }
void CListUI::SetSelectedItemImage(LPCTSTR pStrImage) { m_ListInfo.sSelectedImage = pStrImage; }
void CListUI::SetHotItemTextColor(DWORD dwTextColor) { m_ListInfo.dwHotTextColor = dwTextColor; }
void CListUI::SetHotItemBkColor(DWORD dwBkColor) { m_ListInfo.dwHotBkColor = dwBkColor; }
void CListUI::SetHotItemImage(LPCTSTR pStrImage) { m_ListInfo.sHotImage = pStrImage; }
void CListUI::SetDisabledItemTextColor(DWORD dwTextColor) { m_ListInfo.dwDisabledTextColor = dwTextColor; }
void CListUI::SetDisabledItemBkColor(DWORD dwBkColor) { m_ListInfo.dwDisabledBkColor = dwBkColor; }
void CListUI::SetItemLineColor(DWORD dwLineColor) { m_ListInfo.dwLineColor = dwLineColor; }

void CListUI::EnsureVisible(int iIndex) {
  if (m_pManager != nullptr) m_pManager->UpdateLayout();
  EnsureChildVisible(iIndex);
}

void CListUI::Scroll(int dx, int dy) {
  SIZE p = GetScrollPos();
  p.cx += dx;
  p.cy += dy;
  SetScrollPos(p);
}

void CListUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_KEYDOWN) {
    switch (event.chKey) {
      case VK_UP: SelectItem(FindSelectable(m_iCurSel - 1, false), true); return;
      case VK_DOWN: SelectItem(FindSelectable(m_iCurSel + 1, true), true); return;
      case VK_HOME: SelectItem(FindSelectable(0, true), true); return;
      case VK_END: SelectItem(FindSelectable(GetCount() - 1, false), true); return;
      case VK_RETURN:
        if (m_iCurSel >= 0 && GetItemAt(m_iCurSel) != nullptr) GetItemAt(m_iCurSel)->Activate();
        return;
      default: break;
    }
  }
  CVerticalLayoutUI::DoEvent(event);
}

void CListUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  if (name == L"multiselect") SetMultiSelect(attr::ParseBool(pstrValue));
  else if (name == L"itemfont") m_ListInfo.nFont = attr::ParseInt(pstrValue);
  else if (name == L"itemalign") {
    CDuiString v(pstrValue);
    m_ListInfo.uTextStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
    if (v.Find(L"center") >= 0) m_ListInfo.uTextStyle |= DT_CENTER;
    else if (v.Find(L"right") >= 0) m_ListInfo.uTextStyle |= DT_RIGHT;
  } else if (name == L"itemendellipsis") {
    if (attr::ParseBool(pstrValue)) m_ListInfo.uTextStyle |= DT_END_ELLIPSIS;
    else m_ListInfo.uTextStyle &= ~DT_END_ELLIPSIS;
  } else if (name == L"itemtextpadding") SetItemTextPadding(attr::ParseRect(pstrValue));
  else if (name == L"itemtextcolor") SetItemTextColor(attr::ParseColor(pstrValue));
  else if (name == L"itembkcolor") SetItemBkColor(attr::ParseColor(pstrValue));
  else if (name == L"itembkimage") SetItemBkImage(pstrValue);
  else if (name == L"itemaltbk") m_ListInfo.bAlternateBk = attr::ParseBool(pstrValue);
  else if (name == L"itemselectedtextcolor") SetSelectedItemTextColor(attr::ParseColor(pstrValue));
  else if (name == L"itemselectedbkcolor") SetSelectedItemBkColor(attr::ParseColor(pstrValue));
  else if (name == L"itemselectedimage") SetSelectedItemImage(pstrValue);
  else if (name == L"itemhottextcolor") SetHotItemTextColor(attr::ParseColor(pstrValue));
  else if (name == L"itemhotbkcolor") SetHotItemBkColor(attr::ParseColor(pstrValue));
  else if (name == L"itemhotimage") SetHotItemImage(pstrValue);
  else if (name == L"itemdisabledtextcolor") SetDisabledItemTextColor(attr::ParseColor(pstrValue));
  else if (name == L"itemdisabledbkcolor") SetDisabledItemBkColor(attr::ParseColor(pstrValue));
  else if (name == L"itemlinecolor") SetItemLineColor(attr::ParseColor(pstrValue));
  else if (name == L"itemshowhtml") SetItemShowHtml(attr::ParseBool(pstrValue));
  else if (name == L"itemheight") m_ListInfo.uFixedHeight = static_cast<UINT>(attr::ParseInt(pstrValue));
  else CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
}

LPCTSTR CListExUI::GetClass() const { return DUI_CTR_LISTEX; }
LPVOID CListExUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_LISTEX) == 0) return static_cast<CListExUI*>(this);
  return CListUI::GetInterface(pstrName);
}
void CListExUI::InitListCtrl() {}

// ---- shared element behaviour

namespace {

// The user's mouse on a row: button down selects (Ctrl toggles in a multiple selection), button up
// reports "itemclick", a double click activates.
template <class Element>
bool ElementMouse(Element* self, IListOwnerUI* owner, int index, TEventUI& event, CPaintManagerUI* pm) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
      if (self->IsEnabled() && owner != nullptr) {
        CListUI* list = dynamic_cast<CListUI*>(owner);
        if (list != nullptr && list->IsMultiSelect() && GetKeyState(VK_CONTROL) < 0)
          self->SelectMulti(!self->IsSelected());
        else
          owner->SelectItem(index, true);
        self->Invalidate();
      }
      return true;
    case UIEVENT_BUTTONUP:
      if (self->IsEnabled() && pm != nullptr) pm->SendNotify(self, DUI_MSGTYPE_ITEMCLICK);
      return true;
    case UIEVENT_RBUTTONUP:
      if (self->IsEnabled() && pm != nullptr) pm->SendNotify(self, DUI_MSGTYPE_ITEMRCLICK);
      return true;
    case UIEVENT_DBLCLICK:
      if (self->IsEnabled()) self->Activate();
      return true;
    case UIEVENT_KEYDOWN:
      if (self->IsEnabled() && event.chKey == VK_RETURN) {
        self->Activate();
        return true;
      }
      return false;
    default:
      return false;
  }
}

// A hidden row gives up its selection, and the owner's current one if it was that.
void ElementDropSelectionWhenHidden(bool visible, bool& selected, IListOwnerUI* owner, int index) {
  if (!visible && selected) {
    selected = false;
    if (owner != nullptr && owner->GetCurSel() == index) owner->SelectItem(-1, false, false);
  }
}

template <class Element>
bool ElementSelect(Element* self, bool& selected, IListOwnerUI* owner, int index, bool bSelect,
                   bool bTriggerEvent) {
  if (!self->IsEnabled()) return false;
  if (bSelect == selected) return true;
  selected = bSelect;
  if (bSelect && owner != nullptr && owner->GetCurSel() != index) owner->SelectItem(index, false, bTriggerEvent);
  self->Invalidate();
  return true;
}

template <class Element>
bool ElementSelectMulti(Element* self, bool& selected, IListOwnerUI* owner, int index, bool bSelect) {
  if (!self->IsEnabled()) return false;
  if (bSelect == selected) return true;
  selected = bSelect;
  if (bSelect && owner != nullptr) owner->SelectMultiItem(index);
  else if (!bSelect && owner != nullptr) owner->UnSelectItem(index);
  self->Invalidate();
  return true;
}

}  // namespace

// ---- CListElementUI

CListElementUI::CListElementUI() = default;
LPCTSTR CListElementUI::GetClass() const { return DUI_CTR_LISTELEMENT; }
UINT CListElementUI::GetControlFlags() const { return UIFLAG_WANTRETURN; }
LPVOID CListElementUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_ILISTITEM) == 0) return static_cast<IListItemUI*>(this);
  if (wcscmp(pstrName, DUI_CTR_LISTELEMENT) == 0) return static_cast<CListElementUI*>(this);
  return CControlUI::GetInterface(pstrName);
}
void CListElementUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = 0;
}
int CListElementUI::GetIndex() const { return m_iIndex; }
void CListElementUI::SetIndex(int iIndex) { m_iIndex = iIndex; }
IListOwnerUI* CListElementUI::GetOwner() { return m_pOwner; }
void CListElementUI::SetOwner(CControlUI* pOwner) {
  m_pOwner = pOwner ? static_cast<IListOwnerUI*>(pOwner->GetInterface(DUI_CTR_ILISTOWNER)) : nullptr;
}
void CListElementUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  CControlUI::SetVisible(bVisible);
  ElementDropSelectionWhenHidden(IsVisible(), m_bSelected, m_pOwner, m_iIndex);
}
bool CListElementUI::IsSelected() const { return m_bSelected; }
bool CListElementUI::Select(bool bSelect, bool bTriggerEvent) {
  return ElementSelect(this, m_bSelected, m_pOwner, m_iIndex, bSelect, bTriggerEvent);
}
bool CListElementUI::SelectMulti(bool bSelect) {
  return ElementSelectMulti(this, m_bSelected, m_pOwner, m_iIndex, bSelect);
}
bool CListElementUI::IsExpanded() const { return false; }
bool CListElementUI::Expand(bool /*bExpand*/) { return false; }
void CListElementUI::Invalidate() { CControlUI::Invalidate(); }
bool CListElementUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}
void CListElementUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pOwner != nullptr) m_pOwner->DoEvent(event);
    else CControlUI::DoEvent(event);
    return;
  }
  if (ElementMouse(this, m_pOwner, m_iIndex, event, m_pManager)) return;
  if (event.Type == UIEVENT_MOUSEENTER) {
    if (IsEnabled()) m_uButtonState |= UISTATE_HOT;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    m_uButtonState &= ~UISTATE_HOT;
    Invalidate();
    return;
  }
  if (m_pOwner != nullptr && event.Type == UIEVENT_KEYDOWN) {
    m_pOwner->DoEvent(event);
    return;
  }
  CControlUI::DoEvent(event);
}
void CListElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (wcscmp(pstrName, L"selected") == 0) Select(attr::ParseBool(pstrValue), false);
  else CControlUI::SetAttribute(pstrName, pstrValue);
}
void CListElementUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
  if (m_pOwner == nullptr) return;
  TListInfoUI* info = m_pOwner->GetListInfo();
  DWORD color = info->dwBkColor;
  if (!IsEnabled()) color = info->dwDisabledBkColor;
  else if (m_bSelected) color = info->dwSelectedBkColor;
  else if ((m_uButtonState & UISTATE_HOT) != 0) color = info->dwHotBkColor;
  if (color != 0) CRenderEngine::DrawColor(hDC, rcItem, color);
  const CDuiString& image = m_bSelected ? info->sSelectedImage : info->sBkImage;
  if (!image.IsEmpty()) DrawImage(hDC, image);
}

// ---- CListLabelElementUI

LPCTSTR CListLabelElementUI::GetClass() const { return DUI_CTR_LISTLABELELEMENT; }
LPVOID CListLabelElementUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_LISTLABELELEMENT) == 0) return static_cast<CListLabelElementUI*>(this);
  return CListElementUI::GetInterface(pstrName);
}
void CListLabelElementUI::DoEvent(TEventUI& event) { CListElementUI::DoEvent(event); }
SIZE CListLabelElementUI::EstimateSize(SIZE szAvailable) {
  SIZE sz = CControlUI::EstimateSize(szAvailable);
  if (sz.cy == 0 && m_pOwner != nullptr) sz.cy = static_cast<LONG>(m_pOwner->GetListInfo()->uFixedHeight);
  if (sz.cy == 0) sz.cy = 20;
  return sz;
}
bool CListLabelElementUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* /*pStopControl*/) {
  m_rcPaint = rcPaint;
  CControlUI* previous = m_pManager ? m_pManager->GetPaintingControl() : nullptr;
  if (m_pManager) m_pManager->SetPaintingControl(this);
  DrawItemBk(hDC, m_rcItem);
  DrawItemText(hDC, m_rcItem);
  if (m_pManager) m_pManager->SetPaintingControl(previous);
  return true;
}
void CListLabelElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
  CDuiString text = GetText();
  if (text.IsEmpty()) return;
  TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  DWORD color = info ? info->dwTextColor : 0xFF000000;
  if (info && m_bSelected) color = info->dwSelectedTextColor;
  if (info && !IsEnabled()) color = info->dwDisabledTextColor;
  RECT rc = rcItem;
  CRenderEngine::DrawText(hDC, m_pManager, rc, text, color, info ? info->nFont : -1,
                          info ? info->uTextStyle : DT_SINGLELINE | DT_VCENTER);
}

// ---- CListTextElementUI

LPCTSTR CListTextElementUI::GetClass() const { return DUI_CTR_LISTTEXTELEMENT; }
LPVOID CListTextElementUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_LISTTEXTELEMENT) == 0) return static_cast<CListTextElementUI*>(this);
  return CListLabelElementUI::GetInterface(pstrName);
}
CDuiString CListTextElementUI::GetText(int iIndex) const {
  if (iIndex == 0) return CListLabelElementUI::GetText();
  if (iIndex < 0 || iIndex >= static_cast<int>(m_aTexts.size())) return CDuiString();
  return m_aTexts[iIndex];
}
void CListTextElementUI::SetText(int iIndex, LPCTSTR pstrText) {
  if (iIndex < 0) return;
  if (static_cast<int>(m_aTexts.size()) <= iIndex) m_aTexts.resize(iIndex + 1);
  m_aTexts[iIndex] = pstrText;
  if (iIndex == 0) CListLabelElementUI::SetText(pstrText);
  Invalidate();
}
void CListTextElementUI::SetOwner(CControlUI* pOwner) { CListElementUI::SetOwner(pOwner); }

// ---- CListContainerElementUI

CListContainerElementUI::CListContainerElementUI() = default;
LPCTSTR CListContainerElementUI::GetClass() const { return DUI_CTR_LISTCONTAINERELEMENT; }
UINT CListContainerElementUI::GetControlFlags() const { return UIFLAG_WANTRETURN; }
LPVOID CListContainerElementUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_ILISTITEM) == 0) return static_cast<IListItemUI*>(this);
  if (wcscmp(pstrName, DUI_CTR_LISTCONTAINERELEMENT) == 0) return static_cast<CListContainerElementUI*>(this);
  return CHorizontalLayoutUI::GetInterface(pstrName);
}
int CListContainerElementUI::GetIndex() const { return m_iIndex; }
void CListContainerElementUI::SetIndex(int iIndex) { m_iIndex = iIndex; }
IListOwnerUI* CListContainerElementUI::GetOwner() { return m_pOwner; }
void CListContainerElementUI::SetOwner(CControlUI* pOwner) {
  m_pOwner = pOwner ? static_cast<IListOwnerUI*>(pOwner->GetInterface(DUI_CTR_ILISTOWNER)) : nullptr;
}
void CListContainerElementUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  CContainerUI::SetVisible(bVisible);
  ElementDropSelectionWhenHidden(IsVisible(), m_bSelected, m_pOwner, m_iIndex);
}
void CListContainerElementUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = 0;
}
bool CListContainerElementUI::IsSelected() const { return m_bSelected; }
bool CListContainerElementUI::Select(bool bSelect, bool bTriggerEvent) {
  return ElementSelect(this, m_bSelected, m_pOwner, m_iIndex, bSelect, bTriggerEvent);
}
bool CListContainerElementUI::SelectMulti(bool bSelect) {
  return ElementSelectMulti(this, m_bSelected, m_pOwner, m_iIndex, bSelect);
}
bool CListContainerElementUI::IsExpanded() const { return false; }
bool CListContainerElementUI::Expand(bool /*bExpand*/) { return false; }
void CListContainerElementUI::Invalidate() { CControlUI::Invalidate(); }
bool CListContainerElementUI::Activate() {
  if (!CContainerUI::Activate()) return false;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}
void CListContainerElementUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pOwner != nullptr) m_pOwner->DoEvent(event);
    else CContainerUI::DoEvent(event);
    return;
  }
  if (ElementMouse(this, m_pOwner, m_iIndex, event, m_pManager)) return;
  if (event.Type == UIEVENT_CONTEXTMENU) {
    if (IsContextMenuUsed() && m_pManager != nullptr)
      m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
    return;
  }
  if (event.Type == UIEVENT_MOUSEENTER) {
    if (IsEnabled()) m_uButtonState |= UISTATE_HOT;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    m_uButtonState &= ~UISTATE_HOT;
    Invalidate();
    return;
  }
  if (m_pOwner != nullptr && event.Type == UIEVENT_KEYDOWN) {
    m_pOwner->DoEvent(event);
    return;
  }
  CContainerUI::DoEvent(event);
}
void CListContainerElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (wcscmp(pstrName, L"selected") == 0) Select(attr::ParseBool(pstrValue), false);
  else CHorizontalLayoutUI::SetAttribute(pstrName, pstrValue);
}
bool CListContainerElementUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  CControlUI* previous = m_pManager ? m_pManager->GetPaintingControl() : nullptr;
  if (m_pManager) m_pManager->SetPaintingControl(this);
  DrawItemBk(hDC, m_rcItem);
  if (m_pManager) m_pManager->SetPaintingControl(previous);
  return CContainerUI::DoPaint(hDC, rcPaint, pStopControl);
}
void CListContainerElementUI::DrawItemText(HDC /*hDC*/, const RECT& /*rcItem*/) {}
void CListContainerElementUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
  if (m_pOwner == nullptr) return;
  TListInfoUI* info = m_pOwner->GetListInfo();
  DWORD color = info->dwBkColor;
  if (!IsEnabled()) color = info->dwDisabledBkColor;
  else if (m_bSelected) color = info->dwSelectedBkColor;
  else if ((m_uButtonState & UISTATE_HOT) != 0) color = info->dwHotBkColor;
  if (color != 0) CRenderEngine::DrawColor(hDC, rcItem, color);
}

}  // namespace DuiLib
