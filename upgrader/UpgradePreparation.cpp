#include "UpgradePreparation.h"

#include <hidsdi.h>
#include <process.h>
#include <setupapi.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "AppendLog.h"
#include "DeviceConfig.h"
#include "FlashliftDlg.h"
#include "IapTransfer.h"
#include "ModeSwitchReport.h"
#include "Resource.h"
#include "StatusBroadcast.h"
#include "UpgradeToolState.h"

namespace {

std::wstring ToolFolder() {
  if (!g_UpgradeTool.configFolder.empty()) return g_UpgradeTool.configFolder;
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  const size_t cut = folder.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : folder.substr(0, cut);
}

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

bool LoadFirmwareImage() {
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_BIN_FIRMWARE), L"BIN");
  if (resource == nullptr) return false;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  const DWORD size = SizeofResource(nullptr, resource);
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr || size > kFirmwareStoreSize) return false;
  std::memset(g_UpgradeTool.firmwareImage, 0, sizeof g_UpgradeTool.firmwareImage);
  std::memcpy(g_UpgradeTool.firmwareImage, bytes, size);
  g_UpgradeTool.imageLength = (size + 3) & ~DWORD{3};
  return true;
}

void LoadDeviceSettings() {
  UpgradeToolState& tool = g_UpgradeTool;
  const std::wstring path = ToolFolder() + L"\\DevCfg.ini";
  CFile file;
  if (file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone)) {
    const ULONGLONG size = file.GetLength();
    if (size > kDevCfgMaxBytes) {
      AppendLog("invalid configuration file,retrieve APP device with default parameters!");
    } else {
      BYTE data[kDevCfgMaxBytes + 1] = {};
      const UINT read = file.Read(data, static_cast<UINT>(size));
      DevCfgFields fields;
      if (ParseDevCfg(data, read, fields)) {
        tool.appVendorId = fields.vendorId;
        tool.appProductId = fields.productId;
        tool.appPathFragment = fields.fragment;
      } else {
        // A digit that is not hexadecimal: nothing of the file can be trusted.
        AppendLog("invalid configuration file,retrieve APP device with default parameters!");
        tool.appVendorId = 0;
        tool.appProductId = 0;
        tool.appPathFragment.clear();
      }
    }
    file.Close();
  }
  if (tool.appVendorId != 0 && tool.appProductId != 0 && !tool.appPathFragment.empty()) {
    tool.useAppSettings = true;
    AppendLog("retrieve APP device with the specified parameters!");
  } else {
    tool.useAppSettings = false;
    AppendLog("retrieve APP device with default parameters!");
  }
}

namespace {

// The search of FindUpgradeDevice: the open handle of the first matching interface that `take` accepts
// (none: the first), its path in `foundPath`, or the invalid value. Only a search that the user follows
// writes its steps to the log.
using PathFilter = bool (*)(const std::wstring& path, void* context);
HANDLE SearchUpgradeDevice(int mode, bool logged, std::wstring* foundPath = nullptr, PathFilter take = nullptr,
                           void* context = nullptr) {
  UpgradeToolState& tool = g_UpgradeTool;
  auto log = [logged](const char* text) {
    if (logged) AppendLog("%s", text);
  };

  GUID hidGuid;
  HidD_GetHidGuid(&hidGuid);
  HDEVINFO set = SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE || set == nullptr) {
    log("get HID device information fail!");
    return INVALID_HANDLE_VALUE;
  }

  WORD vendorId = kBootLoaderVendorId;
  WORD productId = kBootLoaderProductId;
  std::wstring fragment;
  if (mode == kSearchApplication) {
    if (tool.useAppSettings) {
      vendorId = tool.appVendorId;
      productId = tool.appProductId;
      fragment = Widen(tool.appPathFragment);
      log("find uAPP_PID");
    } else {
      vendorId = kDefaultAppVendorId;
      productId = kDefaultAppProductId;
      fragment = Widen(kDefaultAppPathFragment);
      log("find USB_PID2");
    }
  } else {
    log("find USB_PID1");
  }

  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, index, &interfaceData)) {
      log("HID device not recognized");
      break;
    }
    DWORD required = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) required = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    auto* detail = static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(std::calloc(1, required));
    if (detail == nullptr) break;
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, required, nullptr, nullptr)) {
      log("get HID device detail information fail!");
      std::free(detail);
      SetupDiDestroyDeviceInfoList(set);
      return INVALID_HANDLE_VALUE;
    }

    HANDLE device = CreateFileW(detail->DevicePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
      std::free(detail);
      continue;
    }
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    bool match = HidD_GetAttributes(device, &attributes) && attributes.VendorID == vendorId &&
                 attributes.ProductID == productId;
    if (match && mode == kSearchApplication) match = std::wcsstr(detail->DevicePath, fragment.c_str()) != nullptr;
    if (match && take != nullptr) match = take(detail->DevicePath, context);
    if (!match) {
      CloseHandle(device);
      std::free(detail);
      continue;
    }

    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (HidD_GetPreparsedData(device, &preparsed))
      HidD_FreePreparsedData(preparsed);
    else
      log("could not get hid prepared data!");
    log(mode == kSearchApplication ? "APP device connected" : "IAP device connected");
    if (foundPath != nullptr) *foundPath = detail->DevicePath;
    std::free(detail);
    SetupDiDestroyDeviceInfoList(set);
    return device;
  }

  SetupDiDestroyDeviceInfoList(set);
  return INVALID_HANDLE_VALUE;
}

// Searches for the boot loader until it is on the bus, for at most kBootLoaderSearchMs; true when it came.
bool PollBootLoaderArrival() {
  const ULONGLONG deadline = GetTickCount64() + kBootLoaderSearchMs;
  for (;;) {
    if (FindUpgradeDevice(kSearchBootLoader) != 0) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(kBootLoaderRetryMs);
  }
}

bool CollectPath(const std::wstring& path, void* paths) {
  static_cast<std::set<std::wstring>*>(paths)->insert(path);
  return false;  // the search goes on over every interface
}

std::set<std::wstring> ListPaths(int mode) {
  std::set<std::wstring> paths;
  SearchUpgradeDevice(mode, false, nullptr, &CollectPath, &paths);
  return paths;
}

size_t CountNotIn(const std::set<std::wstring>& paths, const std::set<std::wstring>& known) {
  size_t count = 0;
  for (const auto& path : paths)
    if (known.count(path) == 0) ++count;
  return count;
}

bool AnyNotIn(const std::set<std::wstring>& paths, const std::set<std::wstring>& known) {
  return CountNotIn(paths, known) != 0;
}

// Whether the receiver being upgraded is back in its application mode, its boot loader gone.
bool BackInApplication(const UpgradeDevicesOnBus& now, const UpgradeDevicesOnBus& before,
                       const std::wstring& applicationPath, bool finalWritten) {
  if (finalWritten) return AnyNotIn(now.applications, before.applications);
  // Not told to install, it may still have: but then it is this receiver that comes, not another one
  // plugged meanwhile.
  if (!applicationPath.empty())
    return now.applications.count(applicationPath) != 0 && before.applications.count(applicationPath) == 0;
  return CountNotIn(now.applications, before.applications) == 1;
}

}  // namespace

int FindUpgradeDevice(int mode) {
  UpgradeToolState& tool = g_UpgradeTool;
  tool.device = INVALID_HANDLE_VALUE;
  tool.devicePath.clear();
  tool.device = SearchUpgradeDevice(mode, true, &tool.devicePath);
  return tool.device != INVALID_HANDLE_VALUE ? 1 : 0;
}

UpgradeDevicesOnBus ListUpgradeDevices() { return {ListPaths(kSearchApplication), ListPaths(kSearchBootLoader)}; }

// A receiver that took its image leaves its boot loader and comes back in its application mode. What was
// on the bus before the closing command is another receiver's, except the boot loader being upgraded
// (`bootLoaderPath`): a boot loader that shows after that one had left, at its own path or at a new one,
// is the receiver that did not install the image (it rejected it and reset).
LeaveCheckResult CheckBootLoaderLeft(const UpgradeDevicesOnBus& before, const std::wstring& bootLoaderPath,
                                     const std::wstring& applicationPath, bool finalWritten) {
  const ULONGLONG deadline = GetTickCount64() + kBootLoaderSearchMs;
  bool left = false;
  for (;;) {
    const UpgradeDevicesOnBus now = ListUpgradeDevices();
    const bool bootLoader =
        now.bootLoaders.count(bootLoaderPath) != 0 || AnyNotIn(now.bootLoaders, before.bootLoaders);
    if (!bootLoader) {
      left = true;
      if (BackInApplication(now, before, applicationPath, finalWritten)) return LeaveCheckResult::BackInApplication;
    } else if (left) {
      return LeaveCheckResult::BootLoaderBack;
    }
    if (GetTickCount64() >= deadline) break;
    Sleep(kBootLoaderRetryMs);
  }
  if (!left) return LeaveCheckResult::StillInBootLoader;
  // Away for the whole check: an upgraded receiver that is slow to come back, unless the final command
  // could not be written (then it left before it was told to install).
  return finalWritten ? LeaveCheckResult::StayedAway : LeaveCheckResult::LeftUnconfirmed;
}

namespace {

// After the mode switch the receiver needs a moment to come back as its boot loader.
bool WaitForBootLoader() {
  Sleep(kModeSwitchSettleMs);
  return PollBootLoaderArrival();
}

void FailPreparation() {
  AppendLog("upgrade fail!");
  // The start button comes back and the run is over; the dialog is not touched after this.
  if (CFlashliftDlg* dialog = g_UpgradeTool.dialog)
    dialog->EndRun(false);
  else
    g_UpgradeTool.busy = false;
  BroadcastUpgradeStatus(kUpgradeStatusFailedBeforeStart, 0);
}

}  // namespace

void PrepareUpgrade() {
  if (!LoadFirmwareImage()) {
    FailPreparation();
    return;
  }
  LoadDeviceSettings();

  bool found = false;
  g_UpgradeTool.applicationPath.clear();
  if (FindUpgradeDevice(kSearchApplication)) {
    g_UpgradeTool.applicationPath = g_UpgradeTool.devicePath;
    auto report = BuildModeSwitchReport();
    HidD_SetFeature(g_UpgradeTool.device, report.data(), static_cast<ULONG>(report.size()));
    CloseHandle(g_UpgradeTool.device);
    g_UpgradeTool.device = INVALID_HANDLE_VALUE;
    found = WaitForBootLoader();
    if (found) AppendLog("succeeded in jumping to upgrade mode");
  } else {
    found = FindUpgradeDevice(kSearchBootLoader) != 0;
  }

  if (!found) {
    AppendLog("no upgrade device was detected!");
    FailPreparation();
    return;
  }
  AppendLog("IAP device upgrade starts...");
  const uintptr_t thread = _beginthreadex(nullptr, 0, RunIapTransfer, nullptr, 0, nullptr);
  if (thread == 0) {
    // Without its thread the transfer never runs: the device is released and the run fails.
    CloseHandle(g_UpgradeTool.device);
    g_UpgradeTool.device = INVALID_HANDLE_VALUE;
    FailPreparation();
    return;
  }
  CloseHandle(reinterpret_cast<HANDLE>(thread));
}

unsigned WINAPI UpgradePreparationThread(void*) {
  PrepareUpgrade();
  return 0;
}
