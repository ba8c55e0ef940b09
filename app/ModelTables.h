// The static model tables that decide which devices the program finds and how their pages are built:
// the HID interfaces looked for (with their cable/receiver pairing), one row per device model with its
// list entry, and the page layout of each model (same row index). Built once, never changed.
#pragma once
#include <windows.h>

#include "HidInterfaceRecord.h"
#include "UIString.h"

struct DeviceOptionRecord {
  DuiLib::CDuiString entryLayout;  // layout of the device-list entry
  DuiLib::CDuiString optionGroup;  // option group of the entry's "device_select" option
  DuiLib::CDuiString powerSwitch;  // tab layout that holds the power panels
  DuiLib::CDuiString deviceName;   // device folder name and language key of the entry's name
  int reserved[3];                 // carried, read by nothing
  int lightNameSet;                // element of "DefaultLightName"/"AreaLightName" in default_light.json
  int vendorId;
  int productId;
  int deviceType;                  // DeviceType: 1 keyboard, 2 mouse, 3 mouse pad, 7 headset
  int deviceSubType;               // icon variant of the entry; 4th key of FindDeviceOptionRow
};

struct DeviceLayoutRecord {
  int ledCount;
  int keyCount;
  int powerStatus;  // 1: the device reports battery and link state
  int logoLed;      // LED mirrored by the logo button, -1 none
  DuiLib::CDuiString pageLayout;
  DuiLib::CDuiString lightConfigName;  // + ".config" in the device's user data folder
};

constexpr int kHidInterfaceRowCount = 12;
constexpr int kDeviceModelCount = 5;

extern const HidInterfaceRecord HidInterfaceTable[kHidInterfaceRowCount];
extern const int HidInterfaceTableCount;
extern const DeviceOptionRecord DeviceOptionTable[kDeviceModelCount];
extern const int DeviceOptionTableCount;
extern const DeviceLayoutRecord DeviceLayoutTable[kDeviceModelCount];

// Index of the first DeviceOptionTable row with these four keys, or -1.
int FindDeviceOptionRow(int vendorId, int productId, int deviceType, int subType);
// Index of the first HidInterfaceTable row with this type code, sub-type, vendor and product id, or -1.
int FindHidInterfaceRow(int vendorId, int productId, int typeCode, int subType);
