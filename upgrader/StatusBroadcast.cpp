#include "StatusBroadcast.h"

#include <plat/debug.h>

#include <string>

#include "UpgradeToolState.h"

UINT RegisterUpgradeStatusMessage() {
  g_UpgradeTool.statusMessage = RegisterWindowMessageA(kUpgradeToolStatusMessageName);
  return g_UpgradeTool.statusMessage;
}

void BroadcastUpgradeStatus(WPARAM status, LPARAM value) {
  // For whoever follows the tool in its debugger output: what other programs were told, each time.
  if (plat::DebugOutputListening())
    OutputDebugStringA(("status broadcast " + std::to_string(status) + " " + std::to_string(value)).c_str());
  DWORD recipients = BSM_APPLICATIONS;
  BroadcastSystemMessageA(BSF_POSTMESSAGE, &recipients, g_UpgradeTool.statusMessage, status, value);
}
