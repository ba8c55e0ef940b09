// SetupAPI device-interface enumeration over the simulated bus: a set is a snapshot of the present paths.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "HidHandle.h"
#include "setupapi.h"

namespace {

constexpr DWORD kErrorInvalidUserBuffer = 1784;

struct DeviceInfoSet {
  static constexpr uint32_t kMagic = 0x53564544;  // "DEVS"
  uint32_t magic = kMagic;
  std::vector<std::wstring> paths;
  std::vector<DWORD> detailErrors;  // per path: the error its interface detail fails with, 0 for none
};

DeviceInfoSet* SetOf(HDEVINFO set) {
  auto* s = static_cast<DeviceInfoSet*>(set);
  if (!s || set == INVALID_HANDLE_VALUE || s->magic != DeviceInfoSet::kMagic) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return s;
}

// The device setup class of HID devices, {745a17a0-74d3-11d0-b6fe-00a0c90f57da}.
const GUID kHidClassGuid = {0x745a17a0, 0x74d3, 0x11d0, {0xb6, 0xfe, 0x00, 0xa0, 0xc9, 0x0f, 0x57, 0xda}};

}  // namespace

HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR /*enumerator*/, HWND /*parent*/, DWORD flags) {
  plat::hid::EnsurePathOpener();
  if (!classGuid && !(flags & DIGCF_ALLCLASSES)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  plat::hid::RefreshRemoteBus();
  auto* set = new DeviceInfoSet;
  // Only HID interfaces live on this bus: another class yields an empty set.
  bool hid = (flags & DIGCF_ALLCLASSES) || (flags & DIGCF_DEVICEINTERFACE && *classGuid == plat::hid::HidInterfaceGuid());
  if (hid)
    for (auto& s : plat::hid::ListInterfaces()) {
      set->paths.push_back(s.description.path);
      // A device that fails its listing does so for this set: the detail of its path cannot be had.
      const DWORD failed =
          s.armedHostFaults ? plat::hid::TryHostOperation(s.id, plat::hid::HostOperation::Enumerate) : 0;
      set->detailErrors.push_back(failed);
    }
  SetLastError(ERROR_SUCCESS);
  return set;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA /*info*/, const GUID* interfaceGuid,
                                        DWORD index, PSP_DEVICE_INTERFACE_DATA data) {
  DeviceInfoSet* s = SetOf(set);
  if (!s) return FALSE;
  if (!interfaceGuid || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    SetLastError(kErrorInvalidUserBuffer);
    return FALSE;
  }
  if (!(*interfaceGuid == plat::hid::HidInterfaceGuid()) || index >= s->paths.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  data->InterfaceClassGuid = *interfaceGuid;
  data->Flags = SPINT_ACTIVE;
  data->Reserved = static_cast<ULONG_PTR>(index) + 1;
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                             PDWORD requiredSize, PSP_DEVINFO_DATA info) {
  DeviceInfoSet* s = SetOf(set);
  if (!s) return FALSE;
  if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || data->Reserved == 0 ||
      data->Reserved > s->paths.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (DWORD failed = s->detailErrors[data->Reserved - 1]) {
    SetLastError(failed);
    return FALSE;
  }
  const std::wstring& path = s->paths[data->Reserved - 1];
  DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                    (path.size() + 1) * sizeof(WCHAR));
  if (requiredSize) *requiredSize = needed;
  if ((!detail && detailSize != 0) || (detail && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))) {
    SetLastError(kErrorInvalidUserBuffer);
    return FALSE;
  }
  if (!detail || detailSize < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  if (info) {
    if (info->cbSize != sizeof(SP_DEVINFO_DATA)) {
      SetLastError(kErrorInvalidUserBuffer);
      return FALSE;
    }
    info->ClassGuid = kHidClassGuid;
    info->DevInst = static_cast<DWORD>(data->Reserved);
    info->Reserved = 0;
  }
  return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  DeviceInfoSet* s = SetOf(set);
  if (!s) return FALSE;
  s->magic = 0;
  delete s;
  return TRUE;
}
