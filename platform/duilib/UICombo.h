// CComboUI: a drop-down list of items, headless (no drop window: the items are its own children).
#pragma once
#include "UIList.h"

namespace DuiLib {

class CComboUI : public CContainerUI, public IListOwnerUI {
 public:
  CComboUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  CDuiString GetText() const override;
  void SetEnabled(bool bEnable = true) override;

  int GetCurSel() const override;
  // Selects an item; "itemselect" (wParam new, lParam old) only with bTriggerEvent. -1 selects none.
  bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
  bool SelectItem1(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) {
    return SelectItem(iIndex, bTakeFocus, bTriggerEvent);
  }
  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  // Removing the selected item leaves nothing selected, and sends nothing.
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
  void RemoveAll() override;

  bool Activate() override;
  bool GetShowText() const;
  void SetShowText(bool flag);
  RECT GetTextPadding() const;
  void SetTextPadding(RECT rc);
  LPCTSTR GetNormalImage() const;
  void SetNormalImage(LPCTSTR pStrImage);
  LPCTSTR GetHotImage() const;
  void SetHotImage(LPCTSTR pStrImage);
  LPCTSTR GetPushedImage() const;
  void SetPushedImage(LPCTSTR pStrImage);
  LPCTSTR GetFocusedImage() const;
  void SetFocusedImage(LPCTSTR pStrImage);
  LPCTSTR GetDisabledImage() const;
  void SetDisabledImage(LPCTSTR pStrImage);
  SIZE GetDropBoxSize() const;
  void SetDropBoxSize(SIZE szDropBox);
  bool IsDropped() const { return m_bDropped; }

  TListInfoUI* GetListInfo() override;
  void SetItemFont(int index);
  void SetItemTextStyle(UINT uStyle);
  void SetItemTextColor(DWORD dwTextColor);
  void SetSelectedItemTextColor(DWORD dwTextColor);
  void SetHotItemTextColor(DWORD dwTextColor);

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
  void PaintText(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  // Gives the items from `from` on their index.
  void Reindex(int from = 0);

  int m_iCurSel = -1;
  bool m_bShowText = true;
  bool m_bDropped = false;
  RECT m_rcTextPadding = {0, 0, 0, 0};
  SIZE m_szDropBox = {0, 150};
  UINT m_uButtonState = 0;
  CDuiString m_sNormalImage;
  CDuiString m_sHotImage;
  CDuiString m_sPushedImage;
  CDuiString m_sFocusedImage;
  CDuiString m_sDisabledImage;
  TListInfoUI m_ListInfo;
};

}  // namespace DuiLib
