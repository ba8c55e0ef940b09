// One HID interface (one top-level collection of one device on one link) as the program knows it,
// and the readers of the numbers inside a device interface path.
#pragma once
#include <windows.h>

#include "UIString.h"

struct HidInterfaceRecord {
  USHORT vendorId = 0;
  USHORT productId = 0;
  USHORT interfaceNumber = 0;   // the "&mi_" part of the path
  USHORT collectionNumber = 0;  // the "&col" part of the path
  USHORT interfaceType = 0;     // DeviceType code of device and link: 1, 9 keyboard; 2, 6 mouse; 3 pad; 7 headset
  USHORT subType = 0;           // 0 vendor (command) collection, 0xFF consumer (listener) collection
  USHORT attached = 0;
  USHORT usagePage = 0;
  USHORT usage = 0;
  USHORT paired = 0;            // the same device exists on the other link too
  USHORT partnerRow = 0;        // row of the same collection on the other link
  DuiLib::CDuiString devicePath;  // empty in the static rows

  HidInterfaceRecord() = default;
  HidInterfaceRecord(USHORT vid, USHORT pid, USHORT iface, USHORT collection, USHORT type, USHORT sub,
                     USHORT isAttached, USHORT page, USHORT use, USHORT isPaired, USHORT partner)
      : vendorId(vid), productId(pid), interfaceNumber(iface), collectionNumber(collection),
        interfaceType(type), subType(sub), attached(isAttached), usagePage(page), usage(use),
        paired(isPaired), partnerRow(partner) {}
  HidInterfaceRecord(const HidInterfaceRecord& other) = default;
  HidInterfaceRecord& operator=(const HidInterfaceRecord& other) = default;
  ~HidInterfaceRecord() = default;

  // Same device, link and collection: attached, paired, partner row and path are not compared.
  bool IsSameInterface(const HidInterfaceRecord& other) const;
};

// Hexadecimal number right after the first case-insensitive occurrence of token in path (digits of either
// case up to the first other character), 0 when the token or the digits are missing. 32 bits wide.
DWORD ParseHexAfterToken(LPCWSTR path, LPCWSTR token);

// The four path readers give the low 16 bits of the number after "vid_", "pid_", "&mi_" and "&col".
USHORT ParsePathVid(LPCWSTR path);
USHORT ParsePathPid(LPCWSTR path);
USHORT ParsePathInterface(LPCWSTR path);
USHORT ParsePathCollection(LPCWSTR path);
