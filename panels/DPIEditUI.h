// CDPIEditUI: an edit that behaves as a clickable field. A single click activates it and sends "click"
// (the main window routes it by the control's name) instead of opening the text editor; a double click
// opens the editor as on any edit.
#pragma once
#include <UIlib.h>

class CDPIEditUI : public DuiLib::CEditUI {
 public:
  static DuiLib::CControlUI* CreateControl();

  LPCTSTR GetClass() const override { return L"CDPIEditUI"; }
  bool Activate() override;
  void DoEvent(DuiLib::TEventUI& event) override;
};
