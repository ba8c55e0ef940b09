// WM_UPGRADE_TOOL_STATUS_MSG: how the upgrade goes, posted to every application's top-level windows.
#pragma once
#include <windows.h>

constexpr const char* kUpgradeToolStatusMessageName = "{1234567890}";
constexpr WPARAM kUpgradeStatusDone = 1;
constexpr WPARAM kUpgradeStatusFailedBeforeStart = 3;
constexpr WPARAM kUpgradeStatusProgress = 4;

// Registers the message (8-bit variant) and keeps its number in the tool's state.
UINT RegisterUpgradeStatusMessage();
// BroadcastSystemMessage with BSF_POSTMESSAGE to BSM_APPLICATIONS; no answer is awaited. A debugger
// output that listens gets "status broadcast WPARAM LPARAM" for each.
void BroadcastUpgradeStatus(WPARAM status, LPARAM value);
