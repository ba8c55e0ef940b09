// The About window, opened modally from the main window's menu item "about_menu".
#pragma once
#include <UIlib.h>

class CAboutWnd : public DuiLib::WindowImplBase {
 public:
  // Fills "software_ver_label" with the current language's "software_rev_text" (the argument is not shown).
  void ShowVersion(LPCWSTR version);

  DUI_DECLARE_MESSAGE_MAP()

 protected:
  LPCTSTR GetWindowClassName() const override { return L"AboutWnd"; }
  void OnFinalMessage(HWND) override {}
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  void OnSelection(DuiLib::TNotifyUI& msg);
  DuiLib::CDuiString GetSkinFile() override { return L"AboutWnd.xml"; }
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  DuiLib::CControlUI* m_closeButton = nullptr;
  DuiLib::CControlUI* m_maxButton = nullptr;
  DuiLib::CControlUI* m_restoreButton = nullptr;
  DuiLib::CControlUI* m_minButton = nullptr;
  DuiLib::CControlUI* m_menuButton = nullptr;
};
