#include "ListItemControls.h"

#include <cwchar>

using namespace DuiLib;

namespace {

constexpr LPCWSTR kComboEditLayout = L"XML\\CustomControlXML\\ComboEditElementItem.xml";

bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }

}  // namespace

// ---- CCloudShareListItemUI ----------------------------------------------------------------------------

CControlUI* CCloudShareListItemUI::CreateControl() { return new CCloudShareListItemUI; }

LPVOID CCloudShareListItemUI::GetInterface(LPCTSTR pstrName) { return CListContainerElementUI::GetInterface(pstrName); }

bool CCloudShareListItemUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}

void CCloudShareListItemUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_MOUSEENTER && IsEnabled()) {
    m_uButtonState |= UISTATE_HOT;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_MOUSELEAVE && IsHot()) {
    m_uButtonState &= ~UISTATE_HOT;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_CONTEXTMENU) {
    // Without its context menu the request ends here: it is not passed on either.
    if (IsContextMenuUsed() && m_pManager != nullptr)
      m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
    return;
  }
  CListContainerElementUI::DoEvent(event);
}

void CCloudShareListItemUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
  CListContainerElementUI::DrawItemBk(hDC, rcItem);
  if (IsSelected() || !IsHot() || m_pOwner == nullptr) return;
  const TListInfoUI* info = m_pOwner->GetListInfo();
  if (info == nullptr || info->sHotImage.IsEmpty()) return;
  CRenderEngine::DrawRect(hDC, rcItem, 1, info->dwLineColor);  // solid
}

// ---- CComboEditContainerElementUI --------------------------------------------------------------------------

namespace DuiLib {

CControlUI* CComboEditContainerElementUI::CreateControl() { return new CComboEditContainerElementUI; }

CComboEditContainerElementUI::~CComboEditContainerElementUI() { RemoveAll(); }

LPVOID CComboEditContainerElementUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName != nullptr && wcscmp(pstrName, L"ComboEditContainerElement") == 0) return this;
  return CListContainerElementUI::GetInterface(pstrName);
}

void CComboEditContainerElementUI::DoInit() {
  CDialogBuilder builder;
  CControlUI* content = builder.Create(kComboEditLayout, nullptr, nullptr, m_pManager, nullptr);
  RemoveAll();
  m_text1 = m_text2 = m_delayEdit = nullptr;
  if (content == nullptr) {
    OutputDebugStringW(L"the combo-edit row's layout could not be built");
    return;
  }
  Add(content);
  // Looked up inside this row: a window holds many rows with these names.
  if (m_pManager == nullptr) return;
  m_text1 = m_pManager->FindSubControlByName(this, L"text1");
  m_text2 = m_pManager->FindSubControlByName(this, L"text2");
  m_delayEdit = m_pManager->FindSubControlByName(this, L"delay_edit");
}

void CComboEditContainerElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (wcscmp(pstrName, L"normalimage") == 0 || wcscmp(pstrName, L"hotimage") == 0 ||
      wcscmp(pstrName, L"selectedimage") == 0)
    return;
  CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CComboEditContainerElementUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pOwner != nullptr) m_pOwner->DoEvent(event);
    else CContainerUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) {
        Activate();
        Invalidate();
      }
      return;
    case UIEVENT_KEYDOWN:
      if (event.chKey == VK_RETURN && IsEnabled()) {
        Activate();
        Invalidate();
        if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        if (GetKeyState(VK_CONTROL) < 0) SelectMulti(!IsSelected());
        else Select();
      }
      return;
    case UIEVENT_BUTTONUP:
      if (IsEnabled() && m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK);
      return;
    case UIEVENT_MOUSEMOVE:
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        m_uButtonState |= UISTATE_HOT;
        Invalidate();
        return;
      }
      break;
    case UIEVENT_MOUSELEAVE:
      if (IsHot()) {
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
        return;
      }
      break;
    case UIEVENT_TIMER:
      if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
      return;
    case UIEVENT_CONTEXTMENU:
      if (IsContextMenuUsed()) {
        if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
        return;
      }
      break;
    default:
      break;
  }
  if (m_pOwner != nullptr) m_pOwner->DoEvent(event);
  else CControlUI::DoEvent(event);
}

void CComboEditContainerElementUI::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED ||
      (msg.sType == DUI_MSGTYPE_RETURN && msg.pSender != nullptr && msg.pSender == m_delayEdit))
    m_changed = true;
}

}  // namespace DuiLib
