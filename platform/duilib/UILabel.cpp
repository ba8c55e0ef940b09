#include "UILabel.h"

#include <cwchar>

#include "UIContainer.h"
#include "UIManager.h"

namespace DuiLib {

// ---- CLabelUI

CLabelUI::CLabelUI() = default;

LPCTSTR CLabelUI::GetClass() const { return DUI_CTR_LABEL; }

LPVOID CLabelUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_LABEL) == 0) return static_cast<CLabelUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

void CLabelUI::SetTextStyle(UINT uStyle) {
  m_uTextStyle = uStyle;
  Invalidate();
}
UINT CLabelUI::GetTextStyle() const { return m_uTextStyle; }
void CLabelUI::SetTextColor(DWORD dwTextColor) {
  m_dwTextColor = dwTextColor;
  Invalidate();
}
DWORD CLabelUI::GetTextColor() const { return m_dwTextColor; }
void CLabelUI::SetDisabledTextColor(DWORD dwTextColor) {
  m_dwDisabledTextColor = dwTextColor;
  Invalidate();
}
DWORD CLabelUI::GetDisabledTextColor() const { return m_dwDisabledTextColor; }
void CLabelUI::SetFont(int index) {
  m_iFont = index;
  Invalidate();
}
int CLabelUI::GetFont() const { return m_iFont; }
RECT CLabelUI::GetTextPadding() const {
  return m_pManager ? m_pManager->ScaleRect(m_rcTextPadding) : m_rcTextPadding;
}
void CLabelUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Invalidate();
}
bool CLabelUI::IsShowHtml() { return m_bShowHtml; }
void CLabelUI::SetShowHtml(bool bShowHtml) {
  m_bShowHtml = bShowHtml;
  Invalidate();
}
bool CLabelUI::GetAutoCalcWidth() const { return m_bAutoCalcWidth; }
void CLabelUI::SetAutoCalcWidth(bool bAutoCalcWidth) { m_bAutoCalcWidth = bAutoCalcWidth; }

SIZE CLabelUI::EstimateSize(SIZE szAvailable) {
  SIZE sz = CControlUI::EstimateSize(szAvailable);
  if (m_bAutoCalcWidth && sz.cx == 0) {
    SIZE text = CRenderEngine::GetTextSize(nullptr, m_pManager, GetText(), m_iFont, m_uTextStyle);
    RECT pad = GetTextPadding();
    sz.cx = text.cx + pad.left + pad.right;
  }
  return sz;
}

static void ApplyAlign(UINT& style, const CDuiString& v) {
  if (v.Find(L"left") >= 0) style = (style & ~(DT_CENTER | DT_RIGHT)) | DT_LEFT;
  if (v.Find(L"center") >= 0 && v.Find(L"vcenter") < 0) style = (style & ~(DT_LEFT | DT_RIGHT)) | DT_CENTER;
  if (v.Find(L"right") >= 0) style = (style & ~(DT_LEFT | DT_CENTER)) | DT_RIGHT;
  if (v.Find(L"top") >= 0) style = (style & ~(DT_BOTTOM | DT_VCENTER)) | DT_TOP;
  if (v.Find(L"vcenter") >= 0) style = (style & ~(DT_TOP | DT_BOTTOM)) | DT_VCENTER;
  if (v.Find(L"bottom") >= 0) style = (style & ~(DT_TOP | DT_VCENTER)) | DT_BOTTOM;
}

void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  if (name == L"align" || name == L"valign") {
    ApplyAlign(m_uTextStyle, CDuiString(pstrValue));
  } else if (name == L"endellipsis") {
    if (attr::ParseBool(pstrValue))
      m_uTextStyle |= DT_END_ELLIPSIS;
    else
      m_uTextStyle &= ~DT_END_ELLIPSIS;
  } else if (name == L"wordbreak" || name == L"multiline") {
    if (attr::ParseBool(pstrValue)) {
      m_uTextStyle &= ~DT_SINGLELINE;
      m_uTextStyle |= DT_WORDBREAK;
    } else {
      m_uTextStyle &= ~DT_WORDBREAK;
      m_uTextStyle |= DT_SINGLELINE;
    }
  } else if (name == L"font") {
    SetFont(attr::ParseInt(pstrValue));
  } else if (name == L"textcolor") {
    SetTextColor(attr::ParseColor(pstrValue));
  } else if (name == L"disabledtextcolor") {
    SetDisabledTextColor(attr::ParseColor(pstrValue));
  } else if (name == L"textpadding") {
    SetTextPadding(attr::ParseRect(pstrValue));
  } else if (name == L"showhtml") {
    SetShowHtml(attr::ParseBool(pstrValue));
  } else if (name == L"autocalcwidth") {
    SetAutoCalcWidth(attr::ParseBool(pstrValue));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

void CLabelUI::PaintText(HDC hDC) {
  CDuiString text = GetText();
  if (text.IsEmpty()) return;
  DWORD color = m_dwTextColor;
  if (color == 0 && m_pManager != nullptr) color = m_pManager->GetDefaultFontColor();
  if (!IsEnabled()) {
    color = m_dwDisabledTextColor;
    if (color == 0 && m_pManager != nullptr) color = m_pManager->GetDefaultDisabledColor();
  }
  RECT rc = m_rcItem;
  RECT pad = GetTextPadding();
  rc.left += pad.left;
  rc.right -= pad.right;
  rc.top += pad.top;
  rc.bottom -= pad.bottom;
  if (m_bShowHtml) {
    int nLinks = 0;
    CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, text, color, nullptr, nullptr, nLinks, m_iFont, m_uTextStyle);
  } else {
    CRenderEngine::DrawText(hDC, m_pManager, rc, text, color, m_iFont, m_uTextStyle);
  }
}

// ---- CButtonUI

CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

LPCTSTR CButtonUI::GetClass() const { return DUI_CTR_BUTTON; }

LPVOID CButtonUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_BUTTON) == 0) return static_cast<CButtonUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

UINT CButtonUI::GetControlFlags() const { return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0); }

void CButtonUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent != nullptr)
      m_pParent->DoEvent(event);
    else
      CLabelUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = event.Type == UIEVENT_SETFOCUS;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_KEYDOWN) {
    if (IsKeyboardEnabled() && IsEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
      Activate();
      return;
    }
  }
  if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
    if (HitTest(event.ptMouse) && IsEnabled()) {
      m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_MOUSEMOVE) {
    if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
      if (HitTest(event.ptMouse))
        m_uButtonState |= UISTATE_PUSHED;
      else
        m_uButtonState &= ~UISTATE_PUSHED;
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_BUTTONUP) {
    if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
      m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
      Invalidate();
      if (HitTest(event.ptMouse) && IsEnabled()) Activate();
    }
    return;
  }
  if (event.Type == UIEVENT_CONTEXTMENU) {
    if (IsContextMenuUsed() && m_pManager != nullptr)
      m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
    return;
  }
  if (event.Type == UIEVENT_MOUSEENTER) {
    if (IsEnabled()) {
      m_uButtonState |= UISTATE_HOT;
      Invalidate();
    }
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    if (IsEnabled()) {
      m_uButtonState &= ~UISTATE_HOT;
      Invalidate();
    }
  }
  if (event.Type == UIEVENT_SETCURSOR) return;
  CLabelUI::DoEvent(event);
}

bool CButtonUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
  BindTriggerTabSel();
  return true;
}

void CButtonUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled())
    m_uButtonState = 0;
}

LPCTSTR CButtonUI::GetNormalImage() { return m_sNormalImage; }
void CButtonUI::SetNormalImage(LPCTSTR pStrImage) {
  m_sNormalImage = pStrImage;
  Invalidate();
}
LPCTSTR CButtonUI::GetHotImage() { return m_sHotImage; }
void CButtonUI::SetHotImage(LPCTSTR pStrImage) {
  m_sHotImage = pStrImage;
  Invalidate();
}
LPCTSTR CButtonUI::GetPushedImage() { return m_sPushedImage; }
void CButtonUI::SetPushedImage(LPCTSTR pStrImage) {
  m_sPushedImage = pStrImage;
  Invalidate();
}
LPCTSTR CButtonUI::GetFocusedImage() { return m_sFocusedImage; }
void CButtonUI::SetFocusedImage(LPCTSTR pStrImage) {
  m_sFocusedImage = pStrImage;
  Invalidate();
}
LPCTSTR CButtonUI::GetDisabledImage() { return m_sDisabledImage; }
void CButtonUI::SetDisabledImage(LPCTSTR pStrImage) {
  m_sDisabledImage = pStrImage;
  Invalidate();
}
LPCTSTR CButtonUI::GetForeImage() { return m_sForeImage; }
void CButtonUI::SetForeImage(LPCTSTR pStrImage) {
  m_sForeImage = pStrImage;
  Invalidate();
}
LPCTSTR CButtonUI::GetHotForeImage() { return m_sHotForeImage; }
void CButtonUI::SetHotForeImage(LPCTSTR pStrImage) {
  m_sHotForeImage = pStrImage;
  Invalidate();
}
void CButtonUI::SetHotBkColor(DWORD dwColor) { m_dwHotBkColor = dwColor; }
DWORD CButtonUI::GetHotBkColor() const { return m_dwHotBkColor; }
void CButtonUI::SetPushedBkColor(DWORD dwColor) { m_dwPushedBkColor = dwColor; }
DWORD CButtonUI::GetPushedBkColor() const { return m_dwPushedBkColor; }
void CButtonUI::SetHotTextColor(DWORD dwColor) { m_dwHotTextColor = dwColor; }
DWORD CButtonUI::GetHotTextColor() const { return m_dwHotTextColor; }
void CButtonUI::SetPushedTextColor(DWORD dwColor) { m_dwPushedTextColor = dwColor; }
DWORD CButtonUI::GetPushedTextColor() const { return m_dwPushedTextColor; }
void CButtonUI::SetFocusedTextColor(DWORD dwColor) { m_dwFocusedTextColor = dwColor; }
DWORD CButtonUI::GetFocusedTextColor() const { return m_dwFocusedTextColor; }

void CButtonUI::BindTabIndex(int iIndex) {
  if (iIndex >= 0) m_iBindTabIndex = iIndex;
}
void CButtonUI::BindTabLayoutName(LPCTSTR pstrName) {
  if (pstrName != nullptr) m_sBindTabLayoutName = pstrName;
}
void CButtonUI::BindTriggerTabSel(int iIndex, bool bTriggerEvent) {
  if (m_sBindTabLayoutName.IsEmpty() || (m_iBindTabIndex < 0 && iIndex < 0) || m_pManager == nullptr) return;
  CControlUI* found = m_pManager->FindControl(m_sBindTabLayoutName);
  if (found == nullptr) return;
  CTabLayoutUI* tab = static_cast<CTabLayoutUI*>(found->GetInterface(DUI_CTR_TABLAYOUT));
  if (tab == nullptr) return;
  tab->SelectItem(iIndex >= 0 ? iIndex : m_iBindTabIndex, bTriggerEvent);
}
void CButtonUI::RemoveBindTabIndex() {
  m_iBindTabIndex = -1;
  m_sBindTabLayoutName.Empty();
}
int CButtonUI::GetBindTabLayoutIndex() { return m_iBindTabIndex; }
LPCTSTR CButtonUI::GetBindTabLayoutName() { return m_sBindTabLayoutName; }

void CButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  if (name == L"normalimage") SetNormalImage(pstrValue);
  else if (name == L"hotimage") SetHotImage(pstrValue);
  else if (name == L"pushedimage") SetPushedImage(pstrValue);
  else if (name == L"focusedimage") SetFocusedImage(pstrValue);
  else if (name == L"disabledimage") SetDisabledImage(pstrValue);
  else if (name == L"foreimage") SetForeImage(pstrValue);
  else if (name == L"hotforeimage") SetHotForeImage(pstrValue);
  else if (name == L"pushedforeimage") m_sPushedForeImage = pstrValue;
  else if (name == L"hotbkcolor") SetHotBkColor(attr::ParseColor(pstrValue));
  else if (name == L"pushedbkcolor") SetPushedBkColor(attr::ParseColor(pstrValue));
  else if (name == L"hottextcolor") SetHotTextColor(attr::ParseColor(pstrValue));
  else if (name == L"pushedtextcolor") SetPushedTextColor(attr::ParseColor(pstrValue));
  else if (name == L"focusedtextcolor") SetFocusedTextColor(attr::ParseColor(pstrValue));
  else if (name == L"bindtabindex") BindTabIndex(attr::ParseInt(pstrValue));
  else if (name == L"bindtablayoutname") BindTabLayoutName(pstrValue);
  else CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CButtonUI::PaintText(HDC hDC) {
  DWORD saved = m_dwTextColor;
  if ((m_uButtonState & UISTATE_PUSHED) != 0 && m_dwPushedTextColor != 0) m_dwTextColor = m_dwPushedTextColor;
  else if ((m_uButtonState & UISTATE_HOT) != 0 && m_dwHotTextColor != 0) m_dwTextColor = m_dwHotTextColor;
  else if ((m_uButtonState & UISTATE_FOCUSED) != 0 && m_dwFocusedTextColor != 0) m_dwTextColor = m_dwFocusedTextColor;
  CLabelUI::PaintText(hDC);
  m_dwTextColor = saved;
}

void CButtonUI::PaintBkColor(HDC hDC) {
  if ((m_uButtonState & UISTATE_PUSHED) != 0 && m_dwPushedBkColor != 0) {
    CRenderEngine::DrawColor(hDC, m_rcItem, m_dwPushedBkColor);
    return;
  }
  if ((m_uButtonState & UISTATE_HOT) != 0 && m_dwHotBkColor != 0) {
    CRenderEngine::DrawColor(hDC, m_rcItem, m_dwHotBkColor);
    return;
  }
  CLabelUI::PaintBkColor(hDC);
}

void CButtonUI::PaintStatusImage(HDC hDC) {
  if (IsFocused()) m_uButtonState |= UISTATE_FOCUSED;
  else m_uButtonState &= ~UISTATE_FOCUSED;
  if (!IsEnabled()) m_uButtonState |= UISTATE_DISABLED;
  else m_uButtonState &= ~UISTATE_DISABLED;

  if ((m_uButtonState & UISTATE_DISABLED) != 0 && !m_sDisabledImage.IsEmpty()) {
    DrawImage(hDC, m_sDisabledImage);
    return;
  }
  if ((m_uButtonState & UISTATE_PUSHED) != 0 && !m_sPushedImage.IsEmpty()) {
    DrawImage(hDC, m_sPushedImage);
    return;
  }
  if ((m_uButtonState & UISTATE_HOT) != 0 && !m_sHotImage.IsEmpty()) {
    DrawImage(hDC, m_sHotImage);
    return;
  }
  if ((m_uButtonState & UISTATE_FOCUSED) != 0 && !m_sFocusedImage.IsEmpty()) {
    DrawImage(hDC, m_sFocusedImage);
    return;
  }
  if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
}

void CButtonUI::PaintForeImage(HDC hDC) {
  if ((m_uButtonState & UISTATE_PUSHED) != 0 && !m_sPushedForeImage.IsEmpty()) {
    DrawImage(hDC, m_sPushedForeImage);
    return;
  }
  if ((m_uButtonState & UISTATE_HOT) != 0 && !m_sHotForeImage.IsEmpty()) {
    DrawImage(hDC, m_sHotForeImage);
    return;
  }
  if (!m_sForeImage.IsEmpty()) DrawImage(hDC, m_sForeImage);
}

// ---- COptionUI

COptionUI::COptionUI() = default;

COptionUI::~COptionUI() {
  if (!m_sGroupName.IsEmpty() && m_pManager != nullptr) m_pManager->RemoveOptionGroup(m_sGroupName, this);
}

LPCTSTR COptionUI::GetClass() const { return DUI_CTR_OPTION; }

LPVOID COptionUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_OPTION) == 0) return static_cast<COptionUI*>(this);
  return CButtonUI::GetInterface(pstrName);
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  if (m_pManager != nullptr && m_pManager != pManager && !m_sGroupName.IsEmpty())
    m_pManager->RemoveOptionGroup(m_sGroupName, this);
  CControlUI::SetManager(pManager, pParent, bInit);
  if (pManager != nullptr && !m_sGroupName.IsEmpty()) pManager->AddOptionGroup(m_sGroupName, this);
}

LPCTSTR COptionUI::GetGroup() const { return m_sGroupName; }

void COptionUI::SetGroup(LPCTSTR pStrGroupName) {
  CDuiString group(pStrGroupName == nullptr ? L"" : pStrGroupName);
  if (group == m_sGroupName) return;
  if (!m_sGroupName.IsEmpty() && m_pManager != nullptr) m_pManager->RemoveOptionGroup(m_sGroupName, this);
  m_sGroupName = group;
  if (!m_sGroupName.IsEmpty() && m_pManager != nullptr) m_pManager->AddOptionGroup(m_sGroupName, this);
  Selected(m_bSelected, false);
}

bool COptionUI::IsSelected() const { return m_bSelected; }

void COptionUI::Selected(bool bSelected, bool bTriggerEvent) {
  if (m_bSelected == bSelected) return;
  m_bSelected = bSelected;
  if (m_bSelected)
    m_uButtonState |= UISTATE_SELECTED;
  else
    m_uButtonState &= ~UISTATE_SELECTED;
  if (m_pManager != nullptr) {
    if (!m_sGroupName.IsEmpty()) {
      if (m_bSelected) {
        std::vector<CControlUI*>* group = m_pManager->GetOptionGroup(m_sGroupName);
        if (group != nullptr) {
          std::vector<CControlUI*> members = *group;
          for (CControlUI* c : members) {
            if (c == this) continue;
            COptionUI* option = static_cast<COptionUI*>(c->GetInterface(DUI_CTR_OPTION));
            if (option != nullptr) option->Selected(false, bTriggerEvent);
          }
        }
        if (bTriggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
      }
    } else if (bTriggerEvent) {
      m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
    }
  }
  if (m_bSelected) BindTriggerTabSel(-1, bTriggerEvent);
  Invalidate();
}

bool COptionUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
  if (!m_sGroupName.IsEmpty())
    Selected(true);
  else
    Selected(!m_bSelected);
  return true;
}

void COptionUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) {
    m_uButtonState = m_bSelected ? UISTATE_SELECTED : 0;
  }
}

LPCTSTR COptionUI::GetSelectedImage() { return m_sSelectedImage; }
void COptionUI::SetSelectedImage(LPCTSTR pStrImage) {
  m_sSelectedImage = pStrImage;
  Invalidate();
}
LPCTSTR COptionUI::GetSelectedHotImage() { return m_sSelectedHotImage; }
void COptionUI::SetSelectedHotImage(LPCTSTR pStrImage) {
  m_sSelectedHotImage = pStrImage;
  Invalidate();
}
void COptionUI::SetSelectedTextColor(DWORD dwTextColor) { m_dwSelectedTextColor = dwTextColor; }
DWORD COptionUI::GetSelectedTextColor() { return m_dwSelectedTextColor; }
void COptionUI::SetSelectedBkColor(DWORD dwBkColor) { m_dwSelectedBkColor = dwBkColor; }
DWORD COptionUI::GetSelectBkColor() { return m_dwSelectedBkColor; }
LPCTSTR COptionUI::GetForeImage() { return m_sForeImage; }
void COptionUI::SetForeImage(LPCTSTR pStrImage) {
  m_sForeImage = pStrImage;
  Invalidate();
}

void COptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  if (name == L"group") SetGroup(pstrValue);
  else if (name == L"selected") Selected(attr::ParseBool(pstrValue), false);
  else if (name == L"selectedimage") SetSelectedImage(pstrValue);
  else if (name == L"selectedhotimage") SetSelectedHotImage(pstrValue);
  else if (name == L"selectedforeimage") m_sSelectedForeImage = pstrValue;
  else if (name == L"selectedbkcolor") SetSelectedBkColor(attr::ParseColor(pstrValue));
  else if (name == L"selectedtextcolor") SetSelectedTextColor(attr::ParseColor(pstrValue));
  else CButtonUI::SetAttribute(pstrName, pstrValue);
}

void COptionUI::PaintStatusImage(HDC hDC) {
  if (m_bSelected) {
    if (m_dwSelectedBkColor != 0) CRenderEngine::DrawColor(hDC, m_rcItem, m_dwSelectedBkColor);
    if ((m_uButtonState & UISTATE_HOT) != 0 && !m_sSelectedHotImage.IsEmpty()) {
      DrawImage(hDC, m_sSelectedHotImage);
    } else if (!m_sSelectedImage.IsEmpty()) {
      DrawImage(hDC, m_sSelectedImage);
    } else {
      CButtonUI::PaintStatusImage(hDC);
    }
    if (!m_sSelectedForeImage.IsEmpty()) DrawImage(hDC, m_sSelectedForeImage);
    return;
  }
  CButtonUI::PaintStatusImage(hDC);
}

void COptionUI::PaintText(HDC hDC) {
  if (m_bSelected && m_dwSelectedTextColor != 0) {
    DWORD saved = m_dwTextColor;
    m_dwTextColor = m_dwSelectedTextColor;
    CLabelUI::PaintText(hDC);
    m_dwTextColor = saved;
    return;
  }
  CButtonUI::PaintText(hDC);
}

// ---- CCheckBoxUI

LPCTSTR CCheckBoxUI::GetClass() const { return DUI_CTR_CHECKBOX; }

LPVOID CCheckBoxUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_CHECKBOX) == 0) return static_cast<CCheckBoxUI*>(this);
  return COptionUI::GetInterface(pstrName);
}

bool CCheckBoxUI::Activate() {
  if (!COptionUI::Activate()) return false;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_CHECKCLICK);
  return true;
}

void CCheckBoxUI::SetCheck(bool bCheck, bool bTriggerEvent) { Selected(bCheck, bTriggerEvent); }

bool CCheckBoxUI::GetCheck() const { return IsSelected(); }

void CCheckBoxUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (wcscmp(pstrName, L"checked") == 0)
    SetCheck(attr::ParseBool(pstrValue), false);
  else
    COptionUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace DuiLib
