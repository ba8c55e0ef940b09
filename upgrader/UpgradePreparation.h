// The preparation thread: loads the firmware image and DevCfg.ini, finds the receiver in its
// application mode, switches it into its boot loader, finds the boot loader and starts the transfer.
#pragma once
#include <windows.h>

#include <set>
#include <string>

constexpr int kSearchApplication = 0;
constexpr int kSearchBootLoader = 1;

constexpr WORD kDefaultAppVendorId = 0x320F;
constexpr WORD kDefaultAppProductId = 0x2260;
constexpr const char* kDefaultAppPathFragment = "mi_02";
constexpr WORD kBootLoaderVendorId = 0x1A86;
constexpr WORD kBootLoaderProductId = 0xFE07;

// The receiver leaves the bus after the mode switch; the boot loader is first looked for after
// kModeSwitchSettleMs, then again every kBootLoaderRetryMs until kBootLoaderSearchMs have passed.
constexpr DWORD kModeSwitchSettleMs = 500;
constexpr DWORD kBootLoaderSearchMs = 5000;
constexpr DWORD kBootLoaderRetryMs = 500;

// 1 when a matching interface is open (its handle is the tool's device handle), 0 when none was found.
int FindUpgradeDevice(int mode);
// The receivers on the bus, as unlogged searches find them: the paths of the application interfaces and
// of the boot loaders.
struct UpgradeDevicesOnBus {
  std::set<std::wstring> applications;
  std::set<std::wstring> bootLoaders;
};
UpgradeDevicesOnBus ListUpgradeDevices();

enum class LeaveCheckResult {
  BackInApplication,  // the boot loader left and the receiver came back in its application mode
  StayedAway,         // the boot loader left after the final command and was not back for the whole check
  StillInBootLoader,  // the boot loader never left the bus
  BootLoaderBack,     // the boot loader left and came back, at its path or another
  LeftUnconfirmed,    // the final command could not be written, and it left and did not come back
};
// After the final command, for at most kBootLoaderSearchMs: what became of the boot loader at
// bootLoaderPath, against what was on the bus before (`before`, taken while it was still there).
// applicationPath: the receiver's own application-mode interface before the run switched it (empty when
// the run found it in its boot loader). After a written final command any new application-mode receiver
// is the upgraded one's return; without it only that receiver's own return counts: its own path, or,
// with none known, the one new path (two or more cannot be told apart).
LeaveCheckResult CheckBootLoaderLeft(const UpgradeDevicesOnBus& before, const std::wstring& bootLoaderPath,
                                     const std::wstring& applicationPath, bool finalWritten);

// Copies resource "BIN" 144 into the image store; false when it is missing or larger than the store.
bool LoadFirmwareImage();
// Reads DevCfg.ini into the stored settings and sets the use-settings flag (logging either line).
void LoadDeviceSettings();

void PrepareUpgrade();
// Thread entry: the dialog is its argument.
unsigned WINAPI UpgradePreparationThread(void* dialog);
