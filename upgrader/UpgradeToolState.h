// The whole state of the tool, one process-wide record shared by the dialog and its two worker threads.
// Each field has one writer at a time (the press of the start button orders them); the progress,
// which the transfer thread writes while the dialog's timer reads it, is atomic.
#pragma once
#include <afxwin.h>

#include <atomic>
#include <map>
#include <string>

class CFlashliftDlg;

constexpr DWORD kFirmwareStoreSize = 65536;

struct UpgradeToolState {
  // The open dialog, or nullptr (set on the dialog's thread, read by the workers).
  std::atomic<CFlashliftDlg*> dialog{nullptr};
  std::atomic<HWND> dialogWindow{nullptr};
  // WM_UPGRADE_TOOL_STATUS_MSG, read by every broadcast, the workers' too.
  std::atomic<UINT> statusMessage{0};
  std::atomic<LONG> progress{0};
  HANDLE device = INVALID_HANDLE_VALUE;
  std::wstring devicePath;  // of the interface of the device handle, as the search found it
  // The receiver's application-mode interface that this run switched into its boot loader; empty when the
  // run found the receiver in its boot loader.
  std::wstring applicationPath;
  // A receiver this tool switched whose boot loader had not come when the run gave up on it (empty:
  // none), and the boot loaders on the bus before that switch: the next press waits for it first.
  std::wstring awaitedApplicationPath;
  std::map<std::wstring, WORD> bootLoadersBeforeAwaited;
  BYTE firmwareImage[kFirmwareStoreSize] = {};
  DWORD imageLength = 0;
  // The firmware version the image installs: what the upgraded receiver reports when it is back.
  WORD imageVersion = 0;
  // The receiver in application mode as DevCfg.ini names it.
  WORD appVendorId = 0;
  WORD appProductId = 0;
  std::string appPathFragment;
  bool useAppSettings = false;
  // Set from the press of the start button until the worker threads no longer touch the dialog;
  // while set, the dialog cannot be ended.
  std::atomic<bool> busy{false};
  // The tool was asked to end (a termination signal): it ends once no run is under way. `ending` is set
  // (and waited on) once the dialog ends.
  std::atomic<bool> endRequested{false};
  std::atomic<bool> ending{false};
  // Folder of DevCfg.ini; empty: the folder of the executable (tests point it elsewhere).
  std::wstring configFolder;

  // The dialog's log control, or nullptr when no dialog is open.
  CWnd* LogControl() const;
  // Back to the state at program start (tests).
  void Reset();
};

extern UpgradeToolState g_UpgradeTool;
