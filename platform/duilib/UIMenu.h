// CMenuWnd: a pop-up menu built from a layout (<Menu> with <MenuElement name="..."> items). The chosen
// item is posted to the owner window as WM_MENUCLICK with a MenuCmd record (freed with DeletePtr).
#pragma once
#include <map>

#include "UIList.h"
#include "WindowImplBase.h"

namespace DuiLib {

enum MenuAlignment {
  eMenuAlignment_Left = 1 << 1,
  eMenuAlignment_Top = 1 << 2,
  eMenuAlignment_Right = 1 << 3,
  eMenuAlignment_Bottom = 1 << 4,
};

struct MenuCmd {
  TCHAR szName[256];
  TCHAR szUserData[1024];
  TCHAR szText[1024];
  BOOL bChecked;
};

typedef std::map<CDuiString, bool> MenuCheckInfo;

class CMenuElementUI;

class CMenuUI : public CListUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
};

class CMenuElementUI : public CListContainerElementUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool Activate() override;
  void DoEvent(TEventUI& event) override;
  void SetChecked(bool bCheck = true);
  bool GetChecked() const;
  void SetCheckItem(bool bCheckItem = false);
  bool GetCheckItem() const;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;

 protected:
  bool m_bCheckItem = false;
  bool m_bChecked = false;
};

class CMenuWnd : public WindowImplBase {
 public:
  CMenuWnd();
  ~CMenuWnd() override;

  // Shows the menu of layout xml at point (screen), placed by the alignment; pMainPaintManager's window
  // receives the chosen item.
  void Init(CMenuElementUI* pOwner, STRINGorID xml, POINT point, CPaintManagerUI* pMainPaintManager,
            MenuCheckInfo* pMenuCheckInfo = nullptr, DWORD dwAlignment = eMenuAlignment_Left | eMenuAlignment_Top);
  // Closes every open menu.
  static void DestroyMenu();
  static MenuCheckInfo* GetGlobalContextMenuCheckInfo();

  CMenuUI* GetMenuUI() const;
  POINT GetPoint() const { return m_BasedPoint; }
  DWORD GetAlignment() const { return m_dwAlignment; }
  // The item as a user picks it: posts the item to the owner window and closes the menu.
  void ChooseItem(CMenuElementUI* pItem);

  void Notify(TNotifyUI& msg) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"DuiMenuWnd"; }
  CDuiString GetSkinFile() override { return m_xml; }
  void OnFinalMessage(HWND hWnd) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

  CDuiString m_xml;
  POINT m_BasedPoint = {0, 0};
  DWORD m_dwAlignment = 0;
  CPaintManagerUI* m_pMainManager = nullptr;
  HWND m_hMainWnd = nullptr;
  CMenuElementUI* m_pOwner = nullptr;
};

}  // namespace DuiLib
