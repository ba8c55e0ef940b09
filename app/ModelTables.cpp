#include "ModelTables.h"

// Every row is paired with the same collection of the same device on the other link. The keyboard rows
// and the second model's cable rows carry ids 0: no device reports those, they serve as partners and as
// the keys of the pages made at start-up.
const HidInterfaceRecord HidInterfaceTable[kHidInterfaceRowCount] = {
    // vid, pid, interface, collection, type, sub-type, attached, usage page, usage, paired, partner
    {0, 0, 1, 4, 1, 0x00, 0, 0xFF1C, 0x92, 1, 2},
    {0, 0, 1, 3, 1, 0xFF, 0, 0x000C, 0x01, 1, 3},
    {0, 0, 1, 4, 9, 0x00, 0, 0xFF1C, 0x92, 1, 0},
    {0, 0, 1, 3, 9, 0xFF, 0, 0x000C, 0x01, 1, 1},
    {0x320F, 0x225A, 1, 4, 2, 0x00, 0, 0xFF1C, 0x92, 1, 6},
    {0x320F, 0x225A, 1, 3, 2, 0xFF, 0, 0x000C, 0x01, 1, 7},
    {0x320F, 0x225B, 1, 4, 6, 0x00, 0, 0xFF1C, 0x92, 1, 4},
    {0x320F, 0x225B, 1, 3, 6, 0xFF, 0, 0x000C, 0x01, 1, 5},
    {0, 0, 1, 4, 2, 0x00, 0, 0xFF1C, 0x92, 1, 10},
    {0, 0, 1, 3, 2, 0xFF, 0, 0x000C, 0x01, 1, 11},
    {0x320F, 0x2260, 0, 5, 6, 0x00, 0, 0xFF1C, 0x92, 1, 8},
    {0x320F, 0x2260, 0, 4, 6, 0xFF, 0, 0x000C, 0x01, 1, 9},
};
const int HidInterfaceTableCount = kHidInterfaceRowCount;

#define ENTRY_LAYOUT L"XML\\CustomControlXML\\DeviceOption.xml"
const DeviceOptionRecord DeviceOptionTable[kDeviceModelCount] = {
    {ENTRY_LAYOUT, L"tab_header_device", L"device_power_switch", L"mouse", {0, 0, 0}, 1, 0x320F, 0x225A, 2, 0},
    {ENTRY_LAYOUT, L"tab_header_device", L"device_power_switch", L"mouse", {0, 0, 0}, 1, 0, 0, 2, 0},
    {ENTRY_LAYOUT, L"tab_header_device", L"device_power_switch", L"keyboard", {1, 1, -1}, 0, 0, 0, 1, 0},
    {ENTRY_LAYOUT, L"tab_header_device", L"device_power_switch", L"MousePad", {2, 2, 1}, 2, 0x320F, 0x1004, 3, 0},
    {ENTRY_LAYOUT, L"tab_header_device", L"device_power_switch", L"HD", {3, 3, -1}, 3, 0x0C76, 0x1630, 7, 0},
};
#undef ENTRY_LAYOUT
const int DeviceOptionTableCount = kDeviceModelCount;

const DeviceLayoutRecord DeviceLayoutTable[kDeviceModelCount] = {
    {15, 11, 1, -1, L"XML\\DeviceXml\\mousedevice.xml", L"ovrin_light"},
    {15, 11, 1, -1, L"XML\\DeviceXml\\mousedevice1.xml", L"ovrin_light"},
    {170, 170, 0, -1, L"XML\\DeviceXml\\keyboarddevice.xml", L"ovrin_light"},
    {15, 0, 0, -1, L"XML\\DeviceXml\\mousepaddevice.xml", L"ovrin_light"},
    {13, 0, 0, -1, L"XML\\DeviceXml\\hs7241device.xml", L"ovrin_light"},
};

int FindDeviceOptionRow(int vendorId, int productId, int deviceType, int subType) {
  for (int i = 0; i < DeviceOptionTableCount; ++i) {
    const DeviceOptionRecord& row = DeviceOptionTable[i];
    if (row.deviceType == deviceType && row.deviceSubType == subType && row.vendorId == vendorId &&
        row.productId == productId)
      return i;
  }
  return -1;
}

int FindHidInterfaceRow(int vendorId, int productId, int typeCode, int subType) {
  for (int i = 0; i < HidInterfaceTableCount; ++i) {
    const HidInterfaceRecord& row = HidInterfaceTable[i];
    if (row.interfaceType == typeCode && row.subType == subType && row.vendorId == vendorId &&
        row.productId == productId)
      return i;
  }
  return -1;
}
