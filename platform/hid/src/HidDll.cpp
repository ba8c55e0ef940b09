// HID.DLL's device calls on handles of the simulated bus.
#include <cstring>
#include <vector>

#include "HidHandle.h"
#include "PreparsedData.h"
#include "hidsdi.h"

using plat::hid::BusInterface;
using plat::hid::PresentInterfaceOf;

namespace {

using EndpointCall = DWORD (plat::hid::InterfaceEndpoint::*)(std::vector<uint8_t>&);

// Checks length and report id of a synchronous report transfer: the report is taken at the length of its
// own report id (byte 0), so a collection with reports of several sizes takes each. Returns the interface
// and that length, or null.
std::shared_ptr<BusInterface> ReportTarget(HANDLE device, PVOID report, ULONG length, HIDP_REPORT_TYPE type,
                                           ULONG* reportLength) {
  auto iface = PresentInterfaceOf(device);
  if (!iface) return nullptr;
  if (iface->collection->reportLength[type] == 0) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  ULONG expected = report && length > 0
                       ? iface->collection->ReportLength(type, *static_cast<const uint8_t*>(report))
                       : 0;
  if (expected == 0 || length < expected) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *reportLength = expected;
  return iface;
}

BOOLEAN Finish(DWORD status) {
  if (status != 0) {
    SetLastError(status);
    return FALSE;
  }
  return TRUE;
}

BOOLEAN SetReport(HANDLE device, PVOID report, ULONG length, HIDP_REPORT_TYPE type) {
  ULONG size = 0;
  auto iface = ReportTarget(device, report, length, type, &size);
  if (!iface) return FALSE;
  const auto* bytes = static_cast<const uint8_t*>(report);
  std::vector<uint8_t> data(bytes, bytes + size);
  return Finish(type == HidP_Feature ? iface->endpoint->SetFeature(data) : iface->endpoint->OutputReport(data));
}

BOOLEAN GetReport(HANDLE device, PVOID report, ULONG length, HIDP_REPORT_TYPE type) {
  ULONG size = 0;
  auto iface = ReportTarget(device, report, length, type, &size);
  if (!iface) return FALSE;
  auto* bytes = static_cast<uint8_t*>(report);
  std::vector<uint8_t> data(bytes, bytes + size);
  DWORD status = type == HidP_Feature ? iface->endpoint->GetFeature(data) : iface->endpoint->GetInputReport(data);
  if (status == 0) {
    data.resize(size, 0);
    std::memcpy(bytes, data.data(), data.size());
  }
  return Finish(status);
}

BOOLEAN CopyString(const std::wstring& text, PVOID buffer, ULONG length) {
  if (!buffer || length < sizeof(WCHAR)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (text.empty()) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  size_t room = length / sizeof(WCHAR);
  size_t n = std::min(text.size(), room - 1);
  auto* out = static_cast<WCHAR*>(buffer);
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
  return TRUE;
}

}  // namespace

void WINAPI HidD_GetHidGuid(LPGUID hidGuid) {
  if (hidGuid) *hidGuid = plat::hid::HidInterfaceGuid();
}

BOOLEAN WINAPI HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) {
  auto iface = PresentInterfaceOf(device);
  if (!iface) return FALSE;
  if (!attributes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (DWORD failed = iface->HostOperationResult(plat::hid::HostOperation::Attributes)) {
    SetLastError(failed);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(plat::hid::BusLock());
  attributes->Size = sizeof(HIDD_ATTRIBUTES);
  attributes->VendorID = iface->description.vendorId;
  attributes->ProductID = iface->description.productId;
  attributes->VersionNumber = iface->description.versionNumber;
  return TRUE;
}

BOOLEAN WINAPI HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data) {
  auto iface = PresentInterfaceOf(device);
  if (!iface) return FALSE;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* block = new _HIDP_PREPARSED_DATA;
  block->info = iface->collection;
  *data = block;
  return TRUE;
}

BOOLEAN WINAPI HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data) {
  if (!plat::hid::InfoOf(data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  data->magic = 0;
  delete data;
  return TRUE;
}

BOOLEAN WINAPI HidD_SetOutputReport(HANDLE device, PVOID report, ULONG length) {
  return SetReport(device, report, length, HidP_Output);
}

BOOLEAN WINAPI HidD_SetFeature(HANDLE device, PVOID report, ULONG length) {
  return SetReport(device, report, length, HidP_Feature);
}

BOOLEAN WINAPI HidD_GetFeature(HANDLE device, PVOID report, ULONG length) {
  return GetReport(device, report, length, HidP_Feature);
}

BOOLEAN WINAPI HidD_GetInputReport(HANDLE device, PVOID report, ULONG length) {
  return GetReport(device, report, length, HidP_Input);
}

BOOLEAN WINAPI HidD_GetProductString(HANDLE device, PVOID buffer, ULONG length) {
  auto iface = PresentInterfaceOf(device);
  return iface ? CopyString(iface->description.product, buffer, length) : FALSE;
}

BOOLEAN WINAPI HidD_GetManufacturerString(HANDLE device, PVOID buffer, ULONG length) {
  auto iface = PresentInterfaceOf(device);
  return iface ? CopyString(iface->description.manufacturer, buffer, length) : FALSE;
}

BOOLEAN WINAPI HidD_SetNumInputBuffers(HANDLE device, ULONG count) {
  auto handle = plat::ObjectAs<plat::hid::HidHandle>(device);
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!handle->SetInputBuffers(count)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
