// Labels and the button family: CLabelUI, CButtonUI, COptionUI, CCheckBoxUI.
#pragma once
#include "UIControl.h"

namespace DuiLib {

class CLabelUI : public CControlUI {
 public:
  CLabelUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  void SetTextStyle(UINT uStyle);
  UINT GetTextStyle() const;
  void SetTextColor(DWORD dwTextColor);
  DWORD GetTextColor() const;
  void SetDisabledTextColor(DWORD dwTextColor);
  DWORD GetDisabledTextColor() const;
  void SetFont(int index);
  int GetFont() const;
  RECT GetTextPadding() const;
  void SetTextPadding(RECT rc);
  bool IsShowHtml();
  void SetShowHtml(bool bShowHtml = true);
  bool GetAutoCalcWidth() const;
  void SetAutoCalcWidth(bool bAutoCalcWidth);

  SIZE EstimateSize(SIZE szAvailable) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintText(HDC hDC) override;

 protected:
  DWORD m_dwTextColor = 0;
  DWORD m_dwDisabledTextColor = 0;
  int m_iFont = -1;
  UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
  RECT m_rcTextPadding = {0, 0, 0, 0};
  bool m_bShowHtml = false;
  bool m_bAutoCalcWidth = false;
};

class CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  // Sends "click" and switches a bound tab layout.
  bool Activate() override;
  void SetEnabled(bool bEnable = true) override;
  void DoEvent(TEventUI& event) override;

  UINT GetButtonState() const { return m_uButtonState; }
  void SetButtonState(UINT uState) { m_uButtonState = uState; }

  LPCTSTR GetNormalImage();
  void SetNormalImage(LPCTSTR pStrImage);
  LPCTSTR GetHotImage();
  void SetHotImage(LPCTSTR pStrImage);
  LPCTSTR GetPushedImage();
  void SetPushedImage(LPCTSTR pStrImage);
  LPCTSTR GetFocusedImage();
  void SetFocusedImage(LPCTSTR pStrImage);
  LPCTSTR GetDisabledImage();
  void SetDisabledImage(LPCTSTR pStrImage);
  LPCTSTR GetForeImage();
  void SetForeImage(LPCTSTR pStrImage);
  LPCTSTR GetHotForeImage();
  void SetHotForeImage(LPCTSTR pStrImage);
  void SetHotBkColor(DWORD dwColor);
  DWORD GetHotBkColor() const;
  void SetPushedBkColor(DWORD dwColor);
  DWORD GetPushedBkColor() const;
  void SetHotTextColor(DWORD dwColor);
  DWORD GetHotTextColor() const;
  void SetPushedTextColor(DWORD dwColor);
  DWORD GetPushedTextColor() const;
  void SetFocusedTextColor(DWORD dwColor);
  DWORD GetFocusedTextColor() const;

  // Tab binding: activating (or, for options, selecting) selects page iIndex of the named tab layout.
  void BindTabIndex(int iIndex);
  void BindTabLayoutName(LPCTSTR pstrName);
  // Selects the bound page; the tab layout sends "tabselect" only with bTriggerEvent.
  void BindTriggerTabSel(int iIndex = -1, bool bTriggerEvent = true);
  void RemoveBindTabIndex();
  int GetBindTabLayoutIndex();
  LPCTSTR GetBindTabLayoutName();

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintText(HDC hDC) override;
  void PaintBkColor(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintForeImage(HDC hDC) override;

 protected:
  UINT m_uButtonState = 0;
  DWORD m_dwHotBkColor = 0;
  DWORD m_dwPushedBkColor = 0;
  DWORD m_dwHotTextColor = 0;
  DWORD m_dwPushedTextColor = 0;
  DWORD m_dwFocusedTextColor = 0;
  CDuiString m_sNormalImage;
  CDuiString m_sHotImage;
  CDuiString m_sHotForeImage;
  CDuiString m_sPushedImage;
  CDuiString m_sPushedForeImage;
  CDuiString m_sFocusedImage;
  CDuiString m_sDisabledImage;
  int m_iBindTabIndex = -1;
  CDuiString m_sBindTabLayoutName;
};

class COptionUI : public CButtonUI {
 public:
  COptionUI();
  ~COptionUI() override;
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  bool Activate() override;
  void SetEnabled(bool bEnable = true) override;

  LPCTSTR GetSelectedImage();
  void SetSelectedImage(LPCTSTR pStrImage);
  LPCTSTR GetSelectedHotImage();
  void SetSelectedHotImage(LPCTSTR pStrImage);
  void SetSelectedTextColor(DWORD dwTextColor);
  DWORD GetSelectedTextColor();
  void SetSelectedBkColor(DWORD dwBkColor);
  DWORD GetSelectBkColor();
  LPCTSTR GetForeImage();
  void SetForeImage(LPCTSTR pStrImage);

  LPCTSTR GetGroup() const;
  void SetGroup(LPCTSTR pStrGroupName = nullptr);
  bool IsSelected() const;
  // Selecting one option of a group clears the others silently; "selectchanged" only with bTriggerEvent.
  virtual void Selected(bool bSelected, bool bTriggerEvent = true);

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

 protected:
  bool m_bSelected = false;
  CDuiString m_sGroupName;
  DWORD m_dwSelectedBkColor = 0;
  DWORD m_dwSelectedTextColor = 0;
  CDuiString m_sSelectedImage;
  CDuiString m_sSelectedHotImage;
  CDuiString m_sSelectedForeImage;
};

class CCheckBoxUI : public COptionUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  // A user's click: "click", "selectchanged", then "checkclick".
  bool Activate() override;
  void SetCheck(bool bCheck, bool bTriggerEvent = true);
  bool GetCheck() const;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
};

}  // namespace DuiLib
