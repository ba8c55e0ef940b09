// The preparation thread: loads the firmware image and DevCfg.ini, finds the receiver in its
// application mode, switches it into its boot loader, finds the boot loader and starts the transfer.
#pragma once
#include <windows.h>

#include <map>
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
// After the final command the receiver installs its image and comes back in its application mode: it
// is looked for every kBootLoaderRetryMs for this long.
constexpr DWORD kReturnCheckMs = 10000;
// A receiver found in its boot loader has no path of its own to come back at: the one that comes new
// with the image's version is taken for it once, for this long, no other receiver came with that
// version and no boot loader came back elsewhere (as one that refused the image and reset would).
constexpr DWORD kReturnSettleMs = 2000;

// 1 when a matching interface is open (its handle is the tool's device handle), 0 when none was found.
int FindUpgradeDevice(int mode);
// The receivers on the bus, as unlogged searches find them: the paths of the application interfaces
// with the firmware version each reports, and of the boot loaders.
struct UpgradeDevicesOnBus {
  std::map<std::wstring, WORD> applications;
  std::map<std::wstring, WORD> bootLoaders;
};
UpgradeDevicesOnBus ListUpgradeDevices();

enum class BootLoaderArrival {
  Found,       // the switched receiver's boot loader is open as the device handle
  NotFound,    // none came within kBootLoaderSearchMs
  CannotTell,  // two or more came: which one is the switched receiver's is not known
};
// After the mode switch of the receiver at applicationPath, for at most kBootLoaderSearchMs: only a boot
// loader that was not on the bus before the switch (`before`), nor came while the receiver was still in
// its application mode, is the switched receiver's.
BootLoaderArrival PollBootLoaderArrival(const UpgradeDevicesOnBus& before, const std::wstring& applicationPath);

enum class LeaveCheckResult {
  BackInApplication,      // the boot loader left and the receiver came back reporting the image's version
  BackWithOtherFirmware,  // the switched receiver came back, reporting another version
  NotBack,                // the boot loader left after the final command; the receiver was not back in time
  StillInBootLoader,      // the boot loader never left the bus
  BootLoaderBack,         // the boot loader left and came back, at its path or another
  LeftUnconfirmed,        // the final command could not be written, and it left and did not come back
  CannotTell,             // found in its boot loader: two receivers came back with the image's version
  // Not back: one receiver came with the image's version and a boot loader came back elsewhere; either
  // may be the written one.
  ImageAndBootLoaderBack,
  // Switched by this run and not back, while another receiver came with the image's version and a boot
  // loader that was on the bus beside the written one still is: the written one was the other receiver's.
  ImageWentToAnother,
};
// After the final command, for at most kReturnCheckMs: what became of the boot loader at bootLoaderPath,
// against what was on the bus before (`before`, taken while it was still there). applicationPath: the
// receiver's own application-mode interface before the run switched it, at which it comes back (empty
// when the run found it in its boot loader: then it is the one receiver that comes new with the image's
// version, once the final command was written). The version the switched receiver came back with goes to
// *returnedVersion. The run's progress moves through the check.
LeaveCheckResult CheckBootLoaderLeft(const UpgradeDevicesOnBus& before, const std::wstring& bootLoaderPath,
                                     const std::wstring& applicationPath, bool finalWritten, WORD imageVersion,
                                     WORD* returnedVersion = nullptr);

// Copies resource "BIN" 144 into the image store; false when it is missing or larger than the store.
bool LoadFirmwareImage();
// Reads DevCfg.ini into the stored settings and sets the use-settings flag (logging either line).
void LoadDeviceSettings();

void PrepareUpgrade();
// Thread entry: the dialog is its argument.
unsigned WINAPI UpgradePreparationThread(void* dialog);
