// The device discovery thread: finds the supported HID interfaces among the present ones and notices when
// they go away. It keeps its own copy of the interface rows; each change of a row travels to the main
// window in the message about it (wParam the row, lParam the row's record, valid while the message runs),
// so no row is written by one thread while another reads it. An attach the window answers with
// kAttachRefused (its open failed) leaves the row free, so the interface is tried again.
#pragma once
#include <windows.h>

#include <vector>

#include "HidDevice.h"
#include "HidInterfaceRecord.h"

class CMainWnd;

// The argument block of a main-window worker thread.
struct WorkerThreadArgs {
  CMainWnd* window = nullptr;
  HANDLE stopEvent = nullptr;
};

class CDeviceGrabber {
 public:
  // The main window's answer to WM_DEVICE_ATTACH when it could not open the interface.
  static constexpr LRESULT kAttachRefused = 1;
  static constexpr DWORD kPassPauseMs = 100;  // before a pass that tries again what failed
  // Without a change on the bus a pass finds nothing new: the thread waits for the bus's notification,
  // and looks anyway after this long (a daemon that starts after the program is seen so).
  static constexpr DWORD kQuietPauseMs = 2000;
  // A device's interfaces come and go one after the other: the pass waits until they have.
  static constexpr DWORD kSettleMs = 10;
  static constexpr DWORD kFirstRetryMs = 500;  // after a failed enumeration, doubling
  static constexpr DWORD kLongestRetryMs = 8000;

  CDeviceGrabber();  // the rows of HidInterfaceTable, none attached

  // True when no row is free.
  bool AllHidInterfacesAttached() const;
  // The candidate's vendor, product, collection and interface numbers are in the table and such a row is free.
  bool FindStaticHidInterface(const HidInterfaceRecord& candidate) const;
  // Takes the first free row with the candidate's six identifying numbers (type and sub-type copied into the
  // candidate from the table): marks it attached with the candidate's path and gives its index.
  bool MatchHidInterface(HidInterfaceRecord& candidate, int* row);

  // Enumerates and sends WM_DEVICE_ATTACH for every newly matched row; false when the enumeration failed.
  bool AttachPass(HWND target);
  // After AttachPass: an interface of a free row failed its trial open or its attach, and is to be tried
  // again after kPassPauseMs (no change on the bus would bring it back).
  bool RetryWanted() const { return m_retry; }
  // Opens every attached path; frees each row whose path no longer opens and sends WM_DEVICE_DETACH for it.
  // True when it freed a row (another interface may take it now).
  bool ProbePass(HWND target);

  const std::vector<HidInterfaceRecord>& Rows() const { return m_rows; }

 private:
  std::vector<HidInterfaceRecord> m_rows;
  CHidDevice m_probe;  // enumeration and trial opens; used by this thread only
  bool m_retry = false;
};

// The thread procedure (worker slot 0): a pass at start and after each change of the HID interfaces
// (100 ms after a pass that left an interface to try again), until the block's stop event is set.
unsigned WINAPI DeviceGrabThread(void* args);
