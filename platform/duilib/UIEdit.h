// Text input: CEditUI (limit, number-only with a range, selection) and CRichEditUI (tip text).
#pragma once
#include "UILabel.h"

namespace DuiLib {

class CEditUI : public CLabelUI {
 public:
  CEditUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  void SetEnabled(bool bEnable = true) override;
  void SetText(LPCTSTR pstrText) override;
  void SetMaxChar(UINT uMax);
  UINT GetMaxChar();
  void SetReadOnly(bool bReadOnly);
  bool IsReadOnly() const;
  void SetPasswordMode(bool bPasswordMode);
  bool IsPasswordMode() const;
  void SetPasswordChar(TCHAR cPasswordChar);
  TCHAR GetPasswordChar() const;
  void SetNumberOnly(bool bNumberOnly);
  bool IsNumberOnly() const;
  // Range of a number-only edit; a typed value outside it is brought into it when the edit loses focus.
  void SetMinValue(int nMin);
  int GetMinValue() const;
  void SetMaxValue(int nMax);
  int GetMaxValue() const;
  bool HasRange() const { return m_bHasMin || m_bHasMax; }
  int GetWindowStyls() const;

  void SetSel(long nStartChar, long nEndChar);
  void SetSelAll();
  void SetReplaceSel(LPCTSTR lpszReplace);
  long GetSelStart() const { return m_nSelStart; }
  long GetSelEnd() const { return m_nSelEnd; }

  LPCTSTR GetNormalImage();
  void SetNormalImage(LPCTSTR pStrImage);
  LPCTSTR GetHotImage();
  void SetHotImage(LPCTSTR pStrImage);
  LPCTSTR GetFocusedImage();
  void SetFocusedImage(LPCTSTR pStrImage);
  LPCTSTR GetDisabledImage();
  void SetDisabledImage(LPCTSTR pStrImage);
  void SetNativeEditBkColor(DWORD dwBkColor);
  DWORD GetNativeEditBkColor() const;

  // Whether the text editor is open: focus or a click on the enabled edit opens it, losing the focus
  // closes it. Typed keys reach the text only while it is open.
  bool IsEditing() const { return m_bEditing; }

  // What a user's typing does: the text as typed (filtered and limited), then "textchanged".
  void TypeText(LPCTSTR pstrText);
  // Brings a number-only text into its range (kill focus).
  void ApplyRange();

  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

 protected:
  bool AcceptChar(TCHAR ch) const;

  UINT m_uMaxChar = 255;
  bool m_bReadOnly = false;
  bool m_bPasswordMode = false;
  bool m_bNumberOnly = false;
  bool m_bHasMin = false;
  bool m_bHasMax = false;
  int m_nMinValue = 0;
  int m_nMaxValue = 0;
  TCHAR m_cPasswordChar = L'*';
  UINT m_uButtonState = 0;
  bool m_bEditing = false;
  long m_nSelStart = 0;
  long m_nSelEnd = 0;
  DWORD m_dwEditbkColor = 0xFFFFFFFF;
  CDuiString m_sNormalImage;
  CDuiString m_sHotImage;
  CDuiString m_sFocusedImage;
  CDuiString m_sDisabledImage;
};

class CRichEditUI : public CEditUI {
 public:
  CRichEditUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  // The grey hint shown while the text is empty.
  void SetTipValue(LPCTSTR pStrTipValue);
  LPCTSTR GetTipValue();
  void SetTipValueColor(LPCTSTR pStrColor);
  DWORD GetTipValueColor();
  void SetMultiLine(bool bMultiLine);
  bool IsMultiLine() const;
  void SetWantReturn(bool bWantReturn = true);
  bool IsWantReturn() const;

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintText(HDC hDC) override;

 protected:
  CDuiString m_sTipValue;
  DWORD m_dwTipValueColor = 0xFFBAC0C5;
  bool m_bMultiLine = false;
  bool m_bWantReturn = false;
};

}  // namespace DuiLib
