// The components the update server is asked about: the program itself and the firmware of the
// attached devices. The static table, the list the main window builds from it with the current
// versions, the application key that names a component to the server, and the installed version.
#pragma once
#include <windows.h>

#include <vector>

#include "UIString.h"

// Kinds of component: the program, mouse firmware, keyboard firmware. Firmware versions travel in hexadecimal.
enum UpdateComponentKind { kUpdateKindProgram = 0, kUpdateKindMouseFirmware = 1, kUpdateKindKeyboardFirmware = 2 };
// Links of a component: 1 the cable (or none), 2 the 2.4 GHz receiver.
enum UpdateLinkKind { kUpdateLinkWired = 1, kUpdateLinkReceiver = 2 };

struct UpdateComponentRecord {
  int kind = 0;
  int linkKind = kUpdateLinkWired;
  int version = 0;  // 0: no version, and the component is not queried
  DuiLib::CDuiString brandId;
  DuiLib::CDuiString modelCode;  // "ALL" marks the program itself
  DuiLib::CDuiString product;
  DuiLib::CDuiString displayName;  // the row's name in the update list
  DuiLib::CDuiString versionText;  // the current version shown for the program itself
  // The program's installed version as recorded ("1.2.3"): compared number by number with the
  // server's; empty for firmware, whose versions are compared as numbers.
  DuiLib::CDuiString installedVersionText;
};

// Four rows; the last is always the program itself. Its version column is not carried into the list.
constexpr int kUpdateComponentCount = 4;
extern const UpdateComponentRecord UpdateComponentTable[kUpdateComponentCount];

// What the list needs of one entry of the device list, in the list's order.
struct UpdateDeviceEntry {
  bool hasPage = false;      // the entry has a device page
  bool channelOpen = false;  // the page's command channel is open
  bool wireless = false;     // ... on the 2.4 GHz link
  bool shown = false;        // the entry is shown
  int receiverVersion = 0;   // version number of the receiver interface's HID attributes
  int wiredVersion = 0;      // version number of the wired interface's HID attributes
};

// Fills list with one record per table row, the versions taken from the device entries (entry k gives
// record k; entries beyond the table are not looked at), the installed version for the program. A
// device reached through the receiver whose entry is hidden keeps the version list already held.
void BuildUpdateComponentList(std::vector<UpdateComponentRecord>& list, const std::vector<UpdateDeviceEntry>& entries,
                              int installedVersion, const DuiLib::CDuiString& installedVersionText);

// "<brand>_<kind>_<model>_<product>_<link>", or "NULL" for a component without a version.
DuiLib::CDuiString BuildAppKey(const UpdateComponentRecord& component);

// The program's uninstall entry "DisplayVersion" (HKCU
// "Software\Microsoft\Windows\CurrentVersion\Uninstall\KORVA-R512Zedar"): as recorded ("1.2.3", empty when it cannot be read), and as the integer
// of its digits without the dots (123; 0 when it cannot be read).
DuiLib::CDuiString GetInstalledVersionText();
int GetInstalledVersion();

// The product key string that names the program's registry keys and its user data folder.
constexpr wchar_t kProductKey[] = L"KORVA-R512Zedar";

// One value of the current user's registry as bytes (at most maxBytes), with its type. False when the
// key or the value is missing.
bool ReadUserRegistryValue(LPCWSTR subKey, LPCWSTR name, DWORD maxBytes, DWORD& type, std::vector<BYTE>& data);
