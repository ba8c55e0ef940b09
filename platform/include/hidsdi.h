// HID.DLL device calls.
#pragma once
#include "hidpi.h"

typedef struct _HIDD_ATTRIBUTES {
  ULONG Size;
  USHORT VendorID;
  USHORT ProductID;
  USHORT VersionNumber;
} HIDD_ATTRIBUTES, *PHIDD_ATTRIBUTES;

void WINAPI HidD_GetHidGuid(LPGUID hidGuid);
BOOLEAN WINAPI HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes);
BOOLEAN WINAPI HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data);
BOOLEAN WINAPI HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data);
BOOLEAN WINAPI HidD_SetOutputReport(HANDLE device, PVOID report, ULONG length);
BOOLEAN WINAPI HidD_SetFeature(HANDLE device, PVOID report, ULONG length);
BOOLEAN WINAPI HidD_GetFeature(HANDLE device, PVOID report, ULONG length);
BOOLEAN WINAPI HidD_GetInputReport(HANDLE device, PVOID report, ULONG length);
BOOLEAN WINAPI HidD_GetProductString(HANDLE device, PVOID buffer, ULONG length);
BOOLEAN WINAPI HidD_GetManufacturerString(HANDLE device, PVOID buffer, ULONG length);
BOOLEAN WINAPI HidD_SetNumInputBuffers(HANDLE device, ULONG count);
