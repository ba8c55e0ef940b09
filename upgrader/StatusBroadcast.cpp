#include "StatusBroadcast.h"

#include "UpgradeToolState.h"

UINT RegisterUpgradeStatusMessage() {
  g_UpgradeTool.statusMessage = RegisterWindowMessageA(kUpgradeToolStatusMessageName);
  return g_UpgradeTool.statusMessage;
}

void BroadcastUpgradeStatus(WPARAM status, LPARAM value) {
  DWORD recipients = BSM_APPLICATIONS;
  BroadcastSystemMessageA(BSF_POSTMESSAGE, &recipients, g_UpgradeTool.statusMessage, status, value);
}
