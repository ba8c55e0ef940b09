// The message box through which every question and notice of the main window is shown. The dialogs'
// shared key filter (Enter and Escape to the default key response) is the window base's MessageHandler.
#pragma once
#include <UIlib.h>

// 1 when "confirm_btn" was pressed; 0 for "cancel_btn", "closebtn", Escape, Alt+F4 or any other close;
// kMessageBoxWithdrawn when the program took the question back (WithdrawMessageBox). text is a language
// key when resourceText is non-zero, else shown as it stands. buttons: 0 confirm only, 1 confirm and
// cancel, other values as the layout has them. *shownBox, when given, holds the box's window while it
// is open.
constexpr UINT kMessageBoxWithdrawn = 2;
UINT ShowMessageBox(HWND parent, LPCWSTR title, LPCWSTR text, int dpi, int resourceText, int buttons,
                    HWND* shownBox = nullptr);
// Closes an open box of ShowMessageBox, on its thread, as answered by nobody: its question no longer
// stands. A box that is gone already is left alone.
void WithdrawMessageBox(HWND box);

class CMsgWnd : public DuiLib::WindowImplBase {
 public:
  static constexpr int kDefaultDpi = 96;

  void SetTitle(LPCWSTR text);
  void SetText(LPCWSTR text, int resourceText);
  void SetDPI(int dpi);
  void SetButtons(int type);
  int GetDPI() const { return m_dpi; }

  DUI_DECLARE_MESSAGE_MAP()

 protected:
  LPCTSTR GetWindowClassName() const override { return L"MsgWnd"; }
  void OnFinalMessage(HWND hWnd) override;
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  DuiLib::CDuiString GetSkinFile() override { return L"XML_MSG"; }
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  DuiLib::CControlUI* m_closeButton = nullptr;
  int m_dpi = kDefaultDpi;
};

// Whether a window scale is one the dialogs accept (48, 72, 96, 120, 144, 168, 192).
bool IsAcceptedDpi(int dpi);
// A dialog's answer to WM_DPICHANGED: the scale as reported (no choice of its own) and the suggested
// rectangle of lParam (copied by the desktop when it comes from another process).
void ApplyReportedDpi(DuiLib::CPaintManagerUI& manager, HWND window, WPARAM wParam, LPARAM lParam);
