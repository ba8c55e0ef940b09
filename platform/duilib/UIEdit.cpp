#include "UIEdit.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "UIManager.h"

namespace DuiLib {

CEditUI::CEditUI() {
  m_bResourceText = false;
  m_uTextStyle = DT_SINGLELINE | DT_VCENTER;
  m_rcTextPadding = RECT{4, 3, 4, 3};
}

LPCTSTR CEditUI::GetClass() const { return DUI_CTR_EDIT; }

LPVOID CEditUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_EDIT) == 0) return static_cast<CEditUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

UINT CEditUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR | UIFLAG_TABSTOP : 0; }

void CEditUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) {
    m_uButtonState = 0;
    m_bEditing = false;
  }
}

void CEditUI::SetText(LPCTSTR pstrText) {
  m_sText = pstrText;
  m_nSelStart = m_nSelEnd = m_sText.GetLength();
  Invalidate();
}

void CEditUI::SetMaxChar(UINT uMax) { m_uMaxChar = uMax; }
UINT CEditUI::GetMaxChar() { return m_uMaxChar; }
void CEditUI::SetReadOnly(bool bReadOnly) {
  m_bReadOnly = bReadOnly;
  Invalidate();
}
bool CEditUI::IsReadOnly() const { return m_bReadOnly; }
void CEditUI::SetPasswordMode(bool bPasswordMode) {
  m_bPasswordMode = bPasswordMode;
  Invalidate();
}
bool CEditUI::IsPasswordMode() const { return m_bPasswordMode; }
void CEditUI::SetPasswordChar(TCHAR cPasswordChar) { m_cPasswordChar = cPasswordChar; }
TCHAR CEditUI::GetPasswordChar() const { return m_cPasswordChar; }
void CEditUI::SetNumberOnly(bool bNumberOnly) { m_bNumberOnly = bNumberOnly; }
bool CEditUI::IsNumberOnly() const { return m_bNumberOnly; }
void CEditUI::SetMinValue(int nMin) {
  m_nMinValue = nMin;
  m_bHasMin = true;
}
int CEditUI::GetMinValue() const { return m_nMinValue; }
void CEditUI::SetMaxValue(int nMax) {
  m_nMaxValue = nMax;
  m_bHasMax = true;
}
int CEditUI::GetMaxValue() const { return m_nMaxValue; }
int CEditUI::GetWindowStyls() const { return m_bNumberOnly ? 0x2000 : 0; }

void CEditUI::SetSel(long nStartChar, long nEndChar) {
  long len = m_sText.GetLength();
  if (nStartChar < 0 || nStartChar > len) nStartChar = len;
  if (nEndChar < 0 || nEndChar > len) nEndChar = len;
  m_nSelStart = std::min(nStartChar, nEndChar);
  m_nSelEnd = std::max(nStartChar, nEndChar);
}
void CEditUI::SetSelAll() { SetSel(0, -1); }

void CEditUI::SetReplaceSel(LPCTSTR lpszReplace) {
  CDuiString text = m_sText.Left(m_nSelStart) + CDuiString(lpszReplace) + m_sText.Mid(m_nSelEnd);
  m_sText = text;
  m_nSelStart = m_nSelEnd = m_nSelStart + static_cast<long>(wcslen(lpszReplace));
  Invalidate();
}

LPCTSTR CEditUI::GetNormalImage() { return m_sNormalImage; }
void CEditUI::SetNormalImage(LPCTSTR pStrImage) { m_sNormalImage = pStrImage; }
LPCTSTR CEditUI::GetHotImage() { return m_sHotImage; }
void CEditUI::SetHotImage(LPCTSTR pStrImage) { m_sHotImage = pStrImage; }
LPCTSTR CEditUI::GetFocusedImage() { return m_sFocusedImage; }
void CEditUI::SetFocusedImage(LPCTSTR pStrImage) { m_sFocusedImage = pStrImage; }
LPCTSTR CEditUI::GetDisabledImage() { return m_sDisabledImage; }
void CEditUI::SetDisabledImage(LPCTSTR pStrImage) { m_sDisabledImage = pStrImage; }
void CEditUI::SetNativeEditBkColor(DWORD dwBkColor) { m_dwEditbkColor = dwBkColor; }
DWORD CEditUI::GetNativeEditBkColor() const { return m_dwEditbkColor; }

bool CEditUI::AcceptChar(TCHAR ch) const {
  if (ch < 0x20) return false;
  if (m_bNumberOnly && !iswdigit(static_cast<wint_t>(ch))) return false;
  return true;
}

void CEditUI::TypeText(LPCTSTR pstrText) {
  CDuiString typed;
  for (const wchar_t* p = pstrText; p != nullptr && *p != 0; ++p) {
    if (!AcceptChar(*p)) continue;
    if (static_cast<UINT>(typed.GetLength()) >= m_uMaxChar) break;
    typed += *p;
  }
  m_sText = typed;
  m_nSelStart = m_nSelEnd = m_sText.GetLength();
  Invalidate();
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

void CEditUI::ApplyRange() {
  if (!m_bNumberOnly || !HasRange() || m_sText.IsEmpty()) return;
  long long v = wcstoll(m_sText, nullptr, 10);
  long long clamped = v;
  if (m_bHasMin && clamped < m_nMinValue) clamped = m_nMinValue;
  if (m_bHasMax && clamped > m_nMaxValue) clamped = m_nMaxValue;
  if (clamped == v) return;
  CDuiString s;
  s.Format(L"%lld", clamped);
  SetText(s);
}

void CEditUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    else CLabelUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_SETCURSOR) return;
  if (event.Type == UIEVENT_SETFOCUS) {
    if (!IsEnabled()) return;
    m_bFocused = true;
    m_bEditing = true;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    m_bEditing = false;
    ApplyRange();
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK || event.Type == UIEVENT_RBUTTONDOWN) {
    if (!IsEnabled()) return;
    if (m_pManager != nullptr && m_pManager->GetFocus() != this) m_pManager->SetFocus(this);
    if (m_pManager == nullptr || m_pManager->GetFocus() == this) m_bEditing = true;
    return;
  }
  if (event.Type == UIEVENT_MOUSEMOVE || event.Type == UIEVENT_BUTTONUP) return;
  if (event.Type == UIEVENT_MOUSEENTER) {
    if (IsEnabled()) m_uButtonState |= UISTATE_HOT;
    return;
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    m_uButtonState &= ~UISTATE_HOT;
    return;
  }
  if ((event.Type == UIEVENT_KEYDOWN || event.Type == UIEVENT_CHAR) && !m_bEditing) return;
  if (event.Type == UIEVENT_KEYDOWN) {
    if (event.chKey == VK_RETURN) {
      if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
      return;
    }
    if (event.chKey == VK_BACK) {
      if (m_bReadOnly || !IsEnabled()) return;
      if (m_nSelEnd > m_nSelStart) {
        SetReplaceSel(L"");
      } else if (m_nSelStart > 0) {
        m_sText = m_sText.Left(m_nSelStart - 1) + m_sText.Mid(m_nSelStart);
        --m_nSelStart;
        m_nSelEnd = m_nSelStart;
      } else {
        return;
      }
      Invalidate();
      if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
      return;
    }
    return;
  }
  if (event.Type == UIEVENT_CHAR) {
    if (m_bReadOnly || !IsEnabled() || !AcceptChar(event.chKey)) return;
    long len = m_sText.GetLength() - (m_nSelEnd - m_nSelStart);
    if (static_cast<UINT>(len) >= m_uMaxChar) return;
    TCHAR s[2] = {event.chKey, 0};
    SetReplaceSel(s);
    if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
    return;
  }
  CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  if (name == L"readonly") SetReadOnly(attr::ParseBool(pstrValue));
  else if (name == L"numberonly") SetNumberOnly(attr::ParseBool(pstrValue));
  else if (name == L"password") SetPasswordMode(attr::ParseBool(pstrValue));
  else if (name == L"passwordchar") SetPasswordChar(pstrValue[0]);
  else if (name == L"maxchar") SetMaxChar(static_cast<UINT>(attr::ParseInt(pstrValue)));
  else if (name == L"minnum" || name == L"minvalue") SetMinValue(attr::ParseInt(pstrValue));
  else if (name == L"maxnum" || name == L"maxvalue") SetMaxValue(attr::ParseInt(pstrValue));
  else if (name == L"normalimage") SetNormalImage(pstrValue);
  else if (name == L"hotimage") SetHotImage(pstrValue);
  else if (name == L"focusedimage") SetFocusedImage(pstrValue);
  else if (name == L"disabledimage") SetDisabledImage(pstrValue);
  else if (name == L"nativebkcolor") SetNativeEditBkColor(attr::ParseColor(pstrValue));
  else CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CEditUI::PaintStatusImage(HDC hDC) {
  if (!IsEnabled() && !m_sDisabledImage.IsEmpty()) DrawImage(hDC, m_sDisabledImage);
  else if (IsFocused() && !m_sFocusedImage.IsEmpty()) DrawImage(hDC, m_sFocusedImage);
  else if ((m_uButtonState & UISTATE_HOT) != 0 && !m_sHotImage.IsEmpty()) DrawImage(hDC, m_sHotImage);
  else if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
}

void CEditUI::PaintText(HDC hDC) {
  if (!m_bPasswordMode) {
    CLabelUI::PaintText(hDC);
    return;
  }
  CDuiString saved = m_sText;
  CDuiString masked;
  for (int i = 0; i < saved.GetLength(); ++i) masked += m_cPasswordChar;
  m_sText = masked;
  CLabelUI::PaintText(hDC);
  m_sText = saved;
}

// ---- CRichEditUI

CRichEditUI::CRichEditUI() = default;

LPCTSTR CRichEditUI::GetClass() const { return DUI_CTR_RICHEDIT; }

LPVOID CRichEditUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, DUI_CTR_RICHEDIT) == 0) return static_cast<CRichEditUI*>(this);
  return CEditUI::GetInterface(pstrName);
}

void CRichEditUI::SetTipValue(LPCTSTR pStrTipValue) {
  m_sTipValue = pStrTipValue;
  Invalidate();
}
LPCTSTR CRichEditUI::GetTipValue() { return m_sTipValue; }
void CRichEditUI::SetTipValueColor(LPCTSTR pStrColor) { m_dwTipValueColor = attr::ParseColor(pStrColor); }
DWORD CRichEditUI::GetTipValueColor() { return m_dwTipValueColor; }
void CRichEditUI::SetMultiLine(bool bMultiLine) {
  m_bMultiLine = bMultiLine;
  if (bMultiLine) m_uTextStyle = (m_uTextStyle & ~DT_SINGLELINE) | DT_WORDBREAK;
}
bool CRichEditUI::IsMultiLine() const { return m_bMultiLine; }
void CRichEditUI::SetWantReturn(bool bWantReturn) { m_bWantReturn = bWantReturn; }
bool CRichEditUI::IsWantReturn() const { return m_bWantReturn; }

void CRichEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  CDuiString name(pstrName);
  if (name == L"tipvalue") SetTipValue(pstrValue);
  else if (name == L"tipvaluecolor") SetTipValueColor(pstrValue);
  else if (name == L"multiline") SetMultiLine(attr::ParseBool(pstrValue));
  else if (name == L"wantreturn") SetWantReturn(attr::ParseBool(pstrValue));
  else CEditUI::SetAttribute(pstrName, pstrValue);
}

void CRichEditUI::PaintText(HDC hDC) {
  if (m_sText.IsEmpty() && !m_sTipValue.IsEmpty() && !IsFocused()) {
    RECT rc = m_rcItem;
    CRenderEngine::DrawText(hDC, m_pManager, rc, m_sTipValue, m_dwTipValueColor, m_iFont, m_uTextStyle);
    return;
  }
  CEditUI::PaintText(hDC);
}

}  // namespace DuiLib
