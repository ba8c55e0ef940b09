// The application object: runs the dialog modally and ends with it.
#pragma once
#include <afxwin.h>

class CFlashliftApp : public CWinAppEx {
 public:
  CFlashliftApp();
  BOOL InitInstance() override;

 protected:
  DECLARE_MESSAGE_MAP()
};

extern CFlashliftApp theApp;
