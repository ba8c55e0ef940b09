#include "UpgradePreparation.h"

#include <hidsdi.h>
#include <process.h>
#include <setupapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

namespace {

// The version beside the image; 0 when the tool carries none.
WORD LoadFirmwareVersion() {
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_BIN_FIRMWARE), IDR_BIN_FIRMWARE_VERSION_TYPE);
  if (resource == nullptr || SizeofResource(nullptr, resource) != 2) return 0;
  const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, resource)));
  return bytes == nullptr ? 0 : static_cast<WORD>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

bool LoadFirmwareImage() {
  // Without the version the image installs, no upgrade could be confirmed: no receiver is switched.
  const WORD version = LoadFirmwareVersion();
  if (version == 0) {
    AppendLog("the firmware image's version is not known: no upgrade is started");
    return false;
  }
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_BIN_FIRMWARE), L"BIN");
  if (resource == nullptr) return false;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  const DWORD size = SizeofResource(nullptr, resource);
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr || size > kFirmwareStoreSize) return false;
  std::memset(g_UpgradeTool.firmwareImage, 0, sizeof g_UpgradeTool.firmwareImage);
  std::memcpy(g_UpgradeTool.firmwareImage, bytes, size);
  g_UpgradeTool.imageLength = (size + 3) & ~DWORD{3};
  g_UpgradeTool.imageVersion = version;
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
using PathFilter = bool (*)(const std::wstring& path, WORD version, void* context);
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
    if (match && take != nullptr) match = take(detail->DevicePath, attributes.VersionNumber, context);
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

bool CollectPath(const std::wstring& path, WORD version, void* paths) {
  (*static_cast<std::map<std::wstring, WORD>*>(paths))[path] = version;
  return false;  // the search goes on over every interface
}

std::map<std::wstring, WORD> ListPaths(int mode) {
  std::map<std::wstring, WORD> paths;
  SearchUpgradeDevice(mode, false, nullptr, &CollectPath, &paths);
  return paths;
}

template <class Paths>
std::vector<std::wstring> PathsNotIn(const Paths& paths, const std::map<std::wstring, WORD>& known) {
  std::vector<std::wstring> fresh;
  for (const auto& entry : paths)
    if (known.count(entry.first) == 0) fresh.push_back(entry.first);
  return fresh;
}

bool TakeOnly(const std::wstring& path, WORD, void* wanted) { return path == *static_cast<std::wstring*>(wanted); }

}  // namespace

int FindUpgradeDevice(int mode) {
  UpgradeToolState& tool = g_UpgradeTool;
  tool.device = INVALID_HANDLE_VALUE;
  tool.devicePath.clear();
  tool.device = SearchUpgradeDevice(mode, true, &tool.devicePath);
  return tool.device != INVALID_HANDLE_VALUE ? 1 : 0;
}

UpgradeDevicesOnBus ListUpgradeDevices() { return {ListPaths(kSearchApplication), ListPaths(kSearchBootLoader)}; }

BootLoaderArrival PollBootLoaderArrival(const UpgradeDevicesOnBus& before, const std::wstring& applicationPath) {
  UpgradeToolState& tool = g_UpgradeTool;
  tool.device = INVALID_HANDLE_VALUE;
  tool.devicePath.clear();
  // Boot loaders there before the switch, and those that came while the switched receiver was still in
  // its application mode, are other receivers': a receiver is in one mode at a time.
  std::map<std::wstring, WORD> others = before.bootLoaders;
  const ULONGLONG deadline = GetTickCount64() + kBootLoaderSearchMs;
  for (;;) {
    const UpgradeDevicesOnBus now = ListUpgradeDevices();
    std::wstring candidate;
    if (now.applications.count(applicationPath) != 0) {
      others.insert(now.bootLoaders.begin(), now.bootLoaders.end());
    } else {
      const std::vector<std::wstring> fresh = PathsNotIn(now.bootLoaders, others);
      if (fresh.size() > 1) return BootLoaderArrival::CannotTell;
      if (fresh.size() == 1) candidate = fresh.front();
    }
    // The search the log shows takes only the switched receiver's boot loader.
    tool.device = SearchUpgradeDevice(kSearchBootLoader, true, &tool.devicePath, &TakeOnly, &candidate);
    if (tool.device != INVALID_HANDLE_VALUE) return BootLoaderArrival::Found;
    if (GetTickCount64() >= deadline) return BootLoaderArrival::NotFound;
    Sleep(kBootLoaderRetryMs);
  }
}

// A receiver that took its image leaves its boot loader and comes back in its application mode,
// reporting the image's version. What was on the bus before the closing command is another receiver's,
// but the boot loader being upgraded (`bootLoaderPath`).
LeaveCheckResult CheckBootLoaderLeft(const UpgradeDevicesOnBus& before, const std::wstring& bootLoaderPath,
                                     const std::wstring& applicationPath, bool finalWritten, WORD imageVersion,
                                     WORD* returnedVersion) {
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG deadline = start + kReturnCheckMs;
  bool left = false;
  bool bootLoaderElsewhere = false;  // a boot loader new since `before`, at another path, after it left
  ULONGLONG candidateSince = 0;      // found in its boot loader: since when the one with the image is back
  size_t withImage = 0;              // receivers come back with the image's version, the own one aside
  bool besideStillThere = false;     // a boot loader that was beside the written one is on the bus
  // Receivers in their application mode while the written one was still in its boot loader: others, as
  // a receiver is in one mode at a time.
  std::map<std::wstring, WORD> others = before.applications;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    g_UpgradeTool.progress = IapReturnCheckProgress(now - start, kReturnCheckMs);
    const UpgradeDevicesOnBus bus = ListUpgradeDevices();
    const bool stillThere = bus.bootLoaders.count(bootLoaderPath) != 0;
    if (stillThere && left) return LeaveCheckResult::BootLoaderBack;
    besideStillThere = false;
    for (const auto& entry : bus.bootLoaders)
      besideStillThere =
          besideStillThere || (entry.first != bootLoaderPath && before.bootLoaders.count(entry.first) != 0);
    if (stillThere) others.insert(bus.applications.begin(), bus.applications.end());
    withImage = 0;
    for (const std::wstring& path : PathsNotIn(bus.applications, others))
      withImage += path != applicationPath && bus.applications.at(path) == imageVersion;
    if (!stillThere) {
      left = true;
      for (const std::wstring& path : PathsNotIn(bus.bootLoaders, before.bootLoaders))
        bootLoaderElsewhere = bootLoaderElsewhere || path != bootLoaderPath;
      if (!applicationPath.empty()) {
        // Switched by this run: it comes back at its own path, whoever else comes meanwhile.
        const auto own = bus.applications.find(applicationPath);
        if (own != bus.applications.end() && before.applications.count(applicationPath) == 0) {
          if (returnedVersion != nullptr) *returnedVersion = own->second;
          return own->second == imageVersion ? LeaveCheckResult::BackInApplication
                                              : LeaveCheckResult::BackWithOtherFirmware;
        }
      } else if (finalWritten) {
        // Found in its boot loader: the receiver that comes new with the image's version, while nothing
        // else comes that could be it. A boot loader that came back elsewhere may be the written one.
        if (withImage > 1) return LeaveCheckResult::CannotTell;
        if (withImage == 1 && bootLoaderElsewhere) return LeaveCheckResult::ImageAndBootLoaderBack;
        if (withImage == 0) {
          candidateSince = 0;
        } else if (candidateSince == 0) {
          candidateSince = now;
        } else if (now - candidateSince >= kReturnSettleMs) {
          return LeaveCheckResult::BackInApplication;
        }
      }
      // Found in its boot loader without the final command taken, nothing that comes is known to be the
      // written receiver with the image: it left the bus before the upgrade was confirmed.
    }
    // One that came back near the end has its time to settle.
    if (now >= deadline && (candidateSince == 0 || now >= deadline + kReturnSettleMs)) break;
    Sleep(kBootLoaderRetryMs);
  }
  if (!left) return LeaveCheckResult::StillInBootLoader;
  if (withImage > 0) {
    // Switched by this run and not back at its own path, while a boot loader that was on the bus beside
    // the written one still is: the written one was another receiver's, taken for the switched one's,
    // and came back upgraded; the switched receiver is that boot loader.
    if (!applicationPath.empty() && besideStillThere) return LeaveCheckResult::ImageWentToAnother;
    // A boot loader that came only once the written one left may be the written one, reset elsewhere.
    if (bootLoaderElsewhere) return LeaveCheckResult::ImageAndBootLoaderBack;
  }
  // A boot loader new at another path is the receiver reset to another port, when nothing else came.
  if (bootLoaderElsewhere) return LeaveCheckResult::BootLoaderBack;
  return finalWritten ? LeaveCheckResult::NotBack : LeaveCheckResult::LeftUnconfirmed;
}

namespace {

void FailPreparation() {
  AppendLog("upgrade fail!");
  // Told before the run ends: a tool asked to end ends with it, and its last posts go out first.
  BroadcastUpgradeStatus(kUpgradeStatusFailedBeforeStart, 0);
  // The start button comes back and the run is over; the dialog is not touched after this.
  if (CFlashliftDlg* dialog = g_UpgradeTool.dialog)
    dialog->EndRun(false);
  else
    g_UpgradeTool.busy = false;
}

// The device handle is the boot loader to write: the transfer thread takes it from here.
void StartTransfer() {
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

void FailNotDetected(const char* why) {
  AppendLog("no upgrade device was detected!");
  AppendLog("%s", why);
  FailPreparation();
}

// The switched receiver's boot loader, as the switch (now, or at an earlier press) left it: true when it
// is open as the device handle; otherwise the run has failed and said why.
bool TakeSwitchedBootLoader(const UpgradeDevicesOnBus& before, const std::wstring& applicationPath,
                            bool switchedNow) {
  UpgradeToolState& tool = g_UpgradeTool;
  switch (PollBootLoaderArrival(before, applicationPath)) {
    case BootLoaderArrival::Found:
      tool.applicationPath = applicationPath;
      AppendLog("succeeded in jumping to upgrade mode");
      return true;
    case BootLoaderArrival::NotFound:
      if (switchedNow) {
        // It may still come: the next press waits for it, and switches no other receiver meanwhile.
        tool.awaitedApplicationPath = applicationPath;
        tool.bootLoadersBeforeAwaited = before.bootLoaders;
        char line[200];
        std::snprintf(line, sizeof line,
                      "the receiver was switched into its boot loader, which did not come on the bus within %u s: "
                      "press \"start upgrade\" again to upgrade it",
                      static_cast<unsigned>((kModeSwitchSettleMs + kBootLoaderSearchMs) / 1000));
        FailNotDetected(line);
      } else {
        FailNotDetected(
            "the receiver switched at the last press did not come in its boot loader either: unplug it and plug it "
            "in again, then press \"start upgrade\"");
      }
      return false;
    case BootLoaderArrival::CannotTell:
      AppendLog("two receivers came in their boot loaders after the switch: the switched one cannot be told "
                "from the other; unplug the other receiver, then press \"start upgrade\"");
      FailPreparation();
      return false;
  }
  return false;
}

}  // namespace

void PrepareUpgrade() {
  if (!LoadFirmwareImage()) {
    FailPreparation();
    return;
  }
  LoadDeviceSettings();

  UpgradeToolState& tool = g_UpgradeTool;
  tool.applicationPath.clear();
  // A receiver switched at an earlier press whose boot loader had not come then: it is the one to
  // upgrade, unless it is back in its application mode, and this press waits for it.
  UpgradeDevicesOnBus before;
  std::wstring awaited;
  awaited.swap(tool.awaitedApplicationPath);
  before.bootLoaders.swap(tool.bootLoadersBeforeAwaited);
  if (!awaited.empty() && ListUpgradeDevices().applications.count(awaited) != 0) awaited.clear();
  if (!awaited.empty()) {
    AppendLog("the receiver switched at the last press is looked for in its boot loader, and no other receiver is "
              "switched");
    if (TakeSwitchedBootLoader(before, awaited, false)) StartTransfer();
    return;
  }

  bool found = false;
  if (FindUpgradeDevice(kSearchApplication)) {
    const std::wstring applicationPath = tool.devicePath;
    // What is on the bus before the switch: a boot loader among it is another receiver's.
    before = ListUpgradeDevices();
    if (!before.bootLoaders.empty()) {
      CloseHandle(tool.device);
      tool.device = INVALID_HANDLE_VALUE;
      // A receiver left in its boot loader (by an interrupted upgrade) is upgraded first; switching
      // another one now would leave two boot loaders that cannot be told apart.
      AppendLog("a receiver is in its boot loader already: it is upgraded, and no other receiver is switched");
      found = FindUpgradeDevice(kSearchBootLoader) != 0;
    } else {
      auto report = BuildModeSwitchReport();
      HidD_SetFeature(tool.device, report.data(), static_cast<ULONG>(report.size()));
      CloseHandle(tool.device);
      tool.device = INVALID_HANDLE_VALUE;
      Sleep(kModeSwitchSettleMs);
      if (TakeSwitchedBootLoader(before, applicationPath, true)) StartTransfer();
      return;
    }
  } else {
    found = FindUpgradeDevice(kSearchBootLoader) != 0;
  }

  if (!found) {
    AppendLog("no upgrade device was detected!");
    FailPreparation();
    return;
  }
  StartTransfer();
}

unsigned WINAPI UpgradePreparationThread(void*) {
  PrepareUpgrade();
  return 0;
}
