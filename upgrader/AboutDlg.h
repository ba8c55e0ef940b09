// The About box, opened from the system menu.
#pragma once
#include <afxwin.h>

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
  enum { IDD = 100 };

 protected:
  DECLARE_MESSAGE_MAP()
};
