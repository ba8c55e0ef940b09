#include "UpgradeToolState.h"

#include <cstring>

#include "FlashliftDlg.h"
#include "Resource.h"

UpgradeToolState g_UpgradeTool;

CWnd* UpgradeToolState::LogControl() const {
  CFlashliftDlg* open = dialog.load();
  if (open == nullptr || dialogWindow.load() == nullptr) return nullptr;
  return open->GetDlgItem(IDC_EDIT_LOG);
}

void UpgradeToolState::Reset() {
  dialog = nullptr;
  dialogWindow = nullptr;
  statusMessage = 0;
  progress = 0;
  device = INVALID_HANDLE_VALUE;
  devicePath.clear();
  applicationPath.clear();
  awaitedApplicationPath.clear();
  bootLoadersBeforeAwaited.clear();
  std::memset(firmwareImage, 0, sizeof firmwareImage);
  imageLength = 0;
  imageVersion = 0;
  appVendorId = 0;
  appProductId = 0;
  appPathFragment.clear();
  useAppSettings = false;
  busy = false;
  endRequested = false;
  ending = false;
  configFolder.clear();
}
