#include "FlashliftApp.h"

#include <commctrl.h>

#include "FlashliftDlg.h"
#include "FlashliftResources.h"
#include "StatusBroadcast.h"
#include "UpgradeToolState.h"

BEGIN_MESSAGE_MAP(CFlashliftApp, CWinAppEx)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CFlashliftApp::CFlashliftApp() { RegisterFlashliftResources(); }

CFlashliftApp theApp;

BOOL CFlashliftApp::InitInstance() {
  INITCOMMONCONTROLSEX controls;
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&controls);

  CWinAppEx::InitInstance();
  AfxEnableControlContainer();
  SetRegistryKey(L"应用程序向导生成的本地应用程序");
  RegisterUpgradeStatusMessage();

  CFlashliftDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  // The dialog is gone: nothing may reach it through the tool's state any more.
  g_UpgradeTool.dialog = nullptr;
  g_UpgradeTool.dialogWindow = nullptr;
  // However it ended, an end asked for meanwhile has nothing more to wait for.
  g_UpgradeTool.ending = true;
  g_UpgradeTool.ending.notify_all();
  m_pMainWnd = nullptr;
  return FALSE;
}
