// The preparation thread: loads the firmware image and DevCfg.ini, finds the receiver in its
// application mode, switches it into its boot loader, finds the boot loader and starts the transfer.
#pragma once
#include <windows.h>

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
// The same search for the boot loader, unlogged and leaving the device handle alone: is the boot loader
// at this path (any, for an empty path) on the bus?
bool BootLoaderOnBus(const std::wstring& path);
// After the final command an upgraded receiver leaves its boot loader: true when the boot loader found
// last (another receiver's may stay) has left the bus within kBootLoaderSearchMs.
bool WaitForBootLoaderToLeave();

// Copies resource "BIN" 144 into the image store; false when it is missing or larger than the store.
bool LoadFirmwareImage();
// Reads DevCfg.ini into the stored settings and sets the use-settings flag (logging either line).
void LoadDeviceSettings();

void PrepareUpgrade();
// Thread entry: the dialog is its argument.
unsigned WINAPI UpgradePreparationThread(void* dialog);
