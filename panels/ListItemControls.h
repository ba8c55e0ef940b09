// Two list rows of the program's own: CCloudShareListItemUI frames itself while the mouse is over it and
// reports activation and context-menu requests; CComboEditContainerElementUI holds the small layout
// "XML\CustomControlXML\ComboEditElementItem.xml" (two texts and a delay edit) and selects, multi-selects
// (Ctrl) and reports clicks, the Return key and timers.
#pragma once
#include <UIlib.h>

class CCloudShareListItemUI : public DuiLib::CListContainerElementUI {
 public:
  static DuiLib::CControlUI* CreateControl();

  LPCTSTR GetClass() const override { return L"CloudShareListItemUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool Activate() override;
  void DoEvent(DuiLib::TEventUI& event) override;
  // The hot frame is drawn when the owner list has a hot image; its colour is the list's line colour.
  void DrawItemBk(HDC hDC, const RECT& rcItem) override;
  bool IsHot() const { return (m_uButtonState & UISTATE_HOT) != 0; }
};

namespace DuiLib {

class CComboEditContainerElementUI : public CListContainerElementUI, public INotifyUI {
 public:
  static CControlUI* CreateControl();

  ~CComboEditContainerElementUI() override;
  LPCTSTR GetClass() const override { return L"ComboEditContainerElement"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override { return CListContainerElementUI::GetControlFlags(); }
  void DoInit() override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC) override {}
  void Notify(TNotifyUI& msg) override;

  // The row's own children of its layout (nullptr when the layout lacks them).
  CControlUI* GetText1() const { return m_text1; }
  CControlUI* GetText2() const { return m_text2; }
  CControlUI* GetDelayEdit() const { return m_delayEdit; }
  bool IsChanged() const { return m_changed; }
  bool IsHot() const { return (m_uButtonState & UISTATE_HOT) != 0; }

 private:
  CControlUI* m_text1 = nullptr;
  CControlUI* m_text2 = nullptr;
  CControlUI* m_delayEdit = nullptr;
  bool m_changed = false;
};

}  // namespace DuiLib
