#include "FlashliftResources.h"

#include <afxwin.h>
#include <commctrl.h>
#include <plat/resources.h>

#include "Resource.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

}  // namespace

// Built here rather than as globals: the application object registers them during static start-up.
void RegisterFlashliftResources() {
  const AfxDialogTemplate kMainDialog = {
    IDD_FLASHLIFT_DIALOG,
    L"Brelvo",
    L"MS Shell Dlg",
    9,
    DS_SETFONT | DS_FIXEDSYS | DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
    WS_EX_APPWINDOW,
    0, 0, 207, 110,
    {
        {L"Button", -1, L"", kChild | BS_GROUPBOX, 0, 3, 0, 200, 105},
        {L"Static", -1, L"upgrade progress:", kChild | SS_LEFT, 0, 12, 10, 58, 8},
        {PROGRESS_CLASSW, IDC_PROGRESS_UPGRADE, L"", kChild | PBS_SMOOTH | WS_BORDER, 0, 75, 11, 122, 7},
        {L"Edit", IDC_EDIT_LOG, L"",
         kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL, 0, 9, 21, 189,
         56},
        {L"Button", IDC_BUTTON_START, L"start upgrade", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 10, 85, 104, 14},
        {L"Button", IDC_BUTTON_CLEAR, L"clear", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 151, 85, 48, 14},
    },
};

  const AfxDialogTemplate kAboutDialog = {
    IDD_ABOUTBOX,
    L"关于 Flashlift",
    L"MS Shell Dlg",
    8,
    DS_SETFONT | DS_FIXEDSYS | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    0,
    0, 0, 170, 62,
    {
        {L"Static", IDR_MAINFRAME, L"", kChild | SS_ICON, 0, 14, 14, 21, 20},
        {L"Static", -1, L"Flashlift，1.1.0.0 版", kChild | SS_LEFT, 0, 42, 14, 114, 8},
        {L"Static", -1, L"Brelvo", kChild | SS_LEFT, 0, 42, 26, 114, 8},
        {L"Button", IDOK, L"确定", kChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 113, 41, 50, 14},
    },
};

  AfxRegisterDialogTemplate(kMainDialog);
  AfxRegisterDialogTemplate(kAboutDialog);
  plat::RegisterStringResource(IDS_ABOUTBOX, L"关于 Flashlift(&A)...");
}
