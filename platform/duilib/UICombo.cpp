#include "UICombo.h"

#include <cwchar>

#include "UIManager.h"

namespace DuiLib {

CComboUI::CComboUI() {
  m_ListInfo.uFixedHeight = 0;
}

LPCTSTR CComboUI::GetClass() const { return DUI_CTR_COMBO; }

LPVOID CComboUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_COMBO) == 0) return static_cast<CComboUI*>(this);
  if (wcscmp(pstrName, DUI_CTR_ILISTOWNER) == 0) return static_cast<IListOwnerUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

UINT CComboUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

CDuiString CComboUI::GetText() const {
  CControlUI* item = GetItemAt(m_iCurSel);
  if (item == nullptr) return CDuiString();
  return item->GetText();
}

void CComboUI::SetEnabled(bool bEnable) {
  CContainerUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = 0;
}

int CComboUI::GetCurSel() const { return m_iCurSel; }

void CComboUI::Reindex(int from) {
  for (int i = from < 0 ? 0 : from; i < GetCount(); ++i) {
    IListItemUI* item = static_cast<IListItemUI*>(GetItemAt(i)->GetInterface(DUI_CTR_ILISTITEM));
    if (item != nullptr) item->SetIndex(i);
  }
}

bool CComboUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
  if (iIndex == m_iCurSel) return true;
  int old = m_iCurSel;
  if (m_iCurSel >= 0) {
    CControlUI* c = GetItemAt(m_iCurSel);
    IListItemUI* item = c ? static_cast<IListItemUI*>(c->GetInterface(DUI_CTR_ILISTITEM)) : nullptr;
    m_iCurSel = -1;
    if (item != nullptr) item->Select(false, false);
  }
  if (iIndex < 0 || iIndex >= GetCount()) {
    Invalidate();
    return false;
  }
  CControlUI* c = GetItemAt(iIndex);
  IListItemUI* item = static_cast<IListItemUI*>(c->GetInterface(DUI_CTR_ILISTITEM));
  if (item == nullptr || !c->IsEnabled()) return false;
  m_iCurSel = iIndex;
  item->Select(true, false);
  if (bTakeFocus) SetFocus();
  Invalidate();
  if (m_pManager != nullptr && bTriggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, m_iCurSel, old);
  return true;
}

bool CComboUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  CControlUI* selected = GetItemAt(m_iCurSel);
  if (!CContainerUI::SetItemIndex(pControl, iIndex)) return false;
  Reindex();
  if (selected != nullptr) m_iCurSel = GetItemIndex(selected);
  return true;
}

bool CComboUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CContainerUI::AddAt(pControl, iIndex)) return false;
  IListItemUI* item = static_cast<IListItemUI*>(pControl->GetInterface(DUI_CTR_ILISTITEM));
  if (item != nullptr) item->SetOwner(this);
  // Only the items from the new one on move: filling a combo item by item stays linear.
  Reindex(iIndex);
  if (m_iCurSel >= iIndex) ++m_iCurSel;
  return true;
}

bool CComboUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  int index = GetItemIndex(pControl);
  if (index < 0) return false;
  return RemoveAt(index, bDoNotDestroy);
}

bool CComboUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  if (GetItemAt(iIndex) == nullptr) return false;
  if (!CContainerUI::RemoveAt(iIndex, bDoNotDestroy)) return false;
  Reindex(iIndex);
  if (iIndex == m_iCurSel) m_iCurSel = -1;
  else if (iIndex < m_iCurSel) --m_iCurSel;
  Invalidate();
  return true;
}

void CComboUI::RemoveAll() {
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

bool CComboUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
  return true;
}

bool CComboUI::GetShowText() const { return m_bShowText; }
void CComboUI::SetShowText(bool flag) { m_bShowText = flag; }
RECT CComboUI::GetTextPadding() const { return m_rcTextPadding; }
void CComboUI::SetTextPadding(RECT rc) { m_rcTextPadding = rc; }
LPCTSTR CComboUI::GetNormalImage() const { return m_sNormalImage; }
void CComboUI::SetNormalImage(LPCTSTR pStrImage) { m_sNormalImage = pStrImage; }
LPCTSTR CComboUI::GetHotImage() const { return m_sHotImage; }
void CComboUI::SetHotImage(LPCTSTR pStrImage) { m_sHotImage = pStrImage; }
LPCTSTR CComboUI::GetPushedImage() const { return m_sPushedImage; }
void CComboUI::SetPushedImage(LPCTSTR pStrImage) { m_sPushedImage = pStrImage; }
LPCTSTR CComboUI::GetFocusedImage() const { return m_sFocusedImage; }
void CComboUI::SetFocusedImage(LPCTSTR pStrImage) { m_sFocusedImage = pStrImage; }
LPCTSTR CComboUI::GetDisabledImage() const { return m_sDisabledImage; }
void CComboUI::SetDisabledImage(LPCTSTR pStrImage) { m_sDisabledImage = pStrImage; }
SIZE CComboUI::GetDropBoxSize() const { return m_szDropBox; }
void CComboUI::SetDropBoxSize(SIZE szDropBox) { m_szDropBox = szDropBox; }

TListInfoUI* CComboUI::GetListInfo() { return &m_ListInfo; }
void CComboUI::SetItemFont(int index) { m_ListInfo.nFont = index; }
void CComboUI::SetItemTextStyle(UINT uStyle) { m_ListInfo.uTextStyle = uStyle; }
void CComboUI::SetItemTextColor(DWORD dwTextColor) { m_ListInfo.dwTextColor = dwTextColor; }
void CComboUI::SetSelectedItemTextColor(DWORD dwTextColor) { m_ListInfo.dwSelectedTextColor = dwTextColor; }
void CComboUI::SetHotItemTextColor(DWORD dwTextColor) { m_ListInfo.dwHotTextColor = dwTextColor; }

// The items live in the drop box, which a headless combo never opens: they get no place of their own.
void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) { CControlUI::SetPos(rc, bNeedInvalidate); }

void CComboUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    else CContainerUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = event.Type == UIEVENT_SETFOCUS;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_BUTTONDOWN) {
    if (IsEnabled()) {
      Activate();
      m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
    }
    return;
  }
  if (event.Type == UIEVENT_BUTTONUP) {
    m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
    return;
  }
  if (event.Type == UIEVENT_KEYDOWN) {
    if (event.chKey == VK_UP) {
      SelectItem(FindSelectable(m_iCurSel - 1, false));
      return;
    }
    if (event.chKey == VK_DOWN) {
      SelectItem(FindSelectable(m_iCurSel + 1, true));
      return;
    }
  }
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    bool down = GET_WHEEL_DELTA_WPARAM(event.wParam) < 0;
    SelectItem(FindSelectable(m_iCurSel + (down ? 1 : -1), down));
    return;
  }
  if (event.Type == UIEVENT_MOUSEENTER) {
    m_uButtonState |= UISTATE_HOT;
    return;
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    m_uButtonState &= ~UISTATE_HOT;
    return;
  }
  CControlUI::DoEvent(event);
}

void CComboUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  if (name == L"textpadding") SetTextPadding(attr::ParseRect(pstrValue));
  else if (name == L"showtext") SetShowText(attr::ParseBool(pstrValue));
  else if (name == L"normalimage") SetNormalImage(pstrValue);
  else if (name == L"hotimage") SetHotImage(pstrValue);
  else if (name == L"pushedimage") SetPushedImage(pstrValue);
  else if (name == L"focusedimage") SetFocusedImage(pstrValue);
  else if (name == L"disabledimage") SetDisabledImage(pstrValue);
  else if (name == L"dropboxsize") SetDropBoxSize(attr::ParseSize(pstrValue));
  else if (name == L"itemfont") m_ListInfo.nFont = attr::ParseInt(pstrValue);
  else if (name == L"itemtextcolor") SetItemTextColor(attr::ParseColor(pstrValue));
  else if (name == L"itemselectedtextcolor") SetSelectedItemTextColor(attr::ParseColor(pstrValue));
  else if (name == L"itemhottextcolor") SetHotItemTextColor(attr::ParseColor(pstrValue));
  else if (name == L"itemselectedbkcolor") m_ListInfo.dwSelectedBkColor = attr::ParseColor(pstrValue);
  else if (name == L"itemhotbkcolor") m_ListInfo.dwHotBkColor = attr::ParseColor(pstrValue);
  else if (name == L"itembkcolor") m_ListInfo.dwBkColor = attr::ParseColor(pstrValue);
  else if (name == L"itemtextpadding") m_ListInfo.rcTextPadding = attr::ParseRect(pstrValue);
  else if (name == L"textcolor") m_ListInfo.dwTextColor = attr::ParseColor(pstrValue);
  else CContainerUI::SetAttribute(pstrName, pstrValue);
}

bool CComboUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  return CControlUI::DoPaint(hDC, rcPaint, pStopControl);
}

void CComboUI::PaintStatusImage(HDC hDC) {
  if (!IsEnabled() && !m_sDisabledImage.IsEmpty()) DrawImage(hDC, m_sDisabledImage);
  else if ((m_uButtonState & UISTATE_PUSHED) != 0 && !m_sPushedImage.IsEmpty()) DrawImage(hDC, m_sPushedImage);
  else if ((m_uButtonState & UISTATE_HOT) != 0 && !m_sHotImage.IsEmpty()) DrawImage(hDC, m_sHotImage);
  else if (IsFocused() && !m_sFocusedImage.IsEmpty()) DrawImage(hDC, m_sFocusedImage);
  else if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
}

void CComboUI::PaintText(HDC hDC) {
  if (!m_bShowText) return;
  CDuiString text = GetText();
  if (text.IsEmpty()) return;
  RECT rc = m_rcItem;
  rc.left += m_rcTextPadding.left;
  rc.right -= m_rcTextPadding.right;
  rc.top += m_rcTextPadding.top;
  rc.bottom -= m_rcTextPadding.bottom;
  CRenderEngine::DrawText(hDC, m_pManager, rc, text, m_ListInfo.dwTextColor, m_ListInfo.nFont,
                          DT_SINGLELINE | DT_VCENTER);
}

}  // namespace DuiLib
