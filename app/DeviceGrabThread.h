// The device discovery thread: finds the supported HID interfaces among the present ones and notices when
// they go away. It keeps its own copy of the interface rows; each change of a row travels to the main
// window in the message about it (wParam the row, lParam the row's record, valid while the message runs),
// so no row is written by one thread while another reads it. An attach the window answers with
// kAttachRefused (its open failed) leaves the row free, so the interface is tried again.
//
// An interface that leaves and comes back on the same path is another interface: every removal the
// system announces is taken with its path, in order, and detaches the row that holds that path (unless
// the row took the path from a listing made after the removal), however soon the arrival follows; and
// each attached row keeps a handle of its own on the interface it took, so that a row whose interface
// has gone is freed even when no removal was heard and the path opens again (a pass later, while the system
// announces changes: what arrived before the removal it has yet to announce is listed first).
#pragma once
#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "HidDevice.h"
#include "HidInterfaceRecord.h"

class CMainWnd;

// The argument block of a main-window worker thread.
struct WorkerThreadArgs {
  CMainWnd* window = nullptr;
  HANDLE stopEvent = nullptr;
};

// A change of the HID interfaces as the system announced it.
struct InterfaceChange {
  bool arrived;
  std::wstring path;
  uint64_t number;  // counted from 1, in the order announced
};

// Where a pass takes the announced changes from: the thread's notifications, or a test's script.
class IInterfaceChanges {
 public:
  virtual ~IInterfaceChanges() = default;
  // How many changes were announced so far.
  virtual uint64_t Announced() = 0;
  // The changes announced since the last take, in order.
  virtual std::deque<InterfaceChange> Take() = 0;
};

class CDeviceGrabber {
 public:
  // The main window's answer to WM_DEVICE_ATTACH when it could not open the interface.
  static constexpr LRESULT kAttachRefused = 1;
  static constexpr DWORD kPassPauseMs = 100;  // before a pass that tries again what failed
  // Without a change on the bus a pass finds nothing new: the thread waits for the bus's notification,
  // and looks anyway after this long (a daemon that starts after the program is seen so).
  static constexpr DWORD kQuietPauseMs = 2000;
  // A device's interfaces come and go one after the other: the pass waits until they have, for at most
  // kLongestSettleMs. Only a delay: every change is kept with its path while it waits.
  static constexpr DWORD kSettleMs = 10;
  static constexpr DWORD kLongestSettleMs = 100;
  static constexpr DWORD kFirstRetryMs = 500;  // after a failed enumeration, doubling
  static constexpr DWORD kLongestRetryMs = 8000;

  CDeviceGrabber();  // the rows of HidInterfaceTable, none attached
  ~CDeviceGrabber();  // closes the rows' handles
  CDeviceGrabber(const CDeviceGrabber&) = delete;
  CDeviceGrabber& operator=(const CDeviceGrabber&) = delete;

  // True when no row is free.
  bool AllHidInterfacesAttached() const;
  // The candidate's vendor, product, collection and interface numbers are in the table and such a row is free.
  bool FindStaticHidInterface(const HidInterfaceRecord& candidate) const;
  // Takes the first free row with the candidate's six identifying numbers (type and sub-type copied into the
  // candidate from the table): marks it attached with the candidate's path and gives its index.
  bool MatchHidInterface(HidInterfaceRecord& candidate, int* row);

  // Enumerates and sends WM_DEVICE_ATTACH for every newly matched row; false when the enumeration failed.
  // listedAfter: the count of changes announced before the enumeration starts (the rows it attaches are
  // newer than those changes).
  bool AttachPass(HWND target, uint64_t listedAfter = 0);
  // After AttachPass: an interface of a free row failed its trial open or its attach, and is to be tried
  // again after kPassPauseMs (no change on the bus would bring it back).
  bool RetryWanted() const { return m_retry; }
  // A removal announced for the path, as change number `change` (counted from 1): the row attached to that
  // path, unless it took it from a listing made after the removal, is freed and WM_DEVICE_DETACH sent for
  // it, whether or not the path opens now (another interface may be there). True when it freed a row.
  bool RemovalPass(HWND target, LPCWSTR path, uint64_t change);
  // Asks each attached row's own handle whether its interface is still there; frees each row whose
  // interface has gone and sends WM_DEVICE_DETACH for it. True when it freed a row (another interface,
  // or the same device back, may take it now).
  bool ProbePass(HWND target);
  // Whether some attached row's interface has gone (what ProbePass would free).
  bool AnyRowGone() const;
  // With announcements, a row found gone whose removal was not heard waits one pass for it (a removal the
  // system has not announced yet may follow arrivals not announced yet either); without, it is freed at once.
  void SetAnnounced(bool announced) { m_announced = announced; }

  // What a pass did.
  struct PassOutcome {
    bool listed = false;         // a listing was made
    bool listingFailed = false;  // one failed: the rest of the pass made none
    bool retry = false;          // an interface of a free row is to be tried again after kPassPauseMs
    bool freed = false;          // a row was freed (another interface may take it without a change announced)
    bool goneUnheard = false;    // a row found gone waits for its removal: the next pass is to come soon
  };
  // One pass of the thread: the changes in the order announced, each removal taken after the arrivals
  // announced before it are listed; then, before a row whose interface has gone is freed without its
  // removal heard, the changes announced meanwhile (the removal comes after the arrivals that preceded
  // it, and what arrived while the row was held is listed while it is held); then a listing for what is
  // free now. So an interface never takes the rows of one that left after it arrived: a keyboard's
  // receiver plugged just before its cable is pulled keeps the receiver's rows, whichever the pass meets
  // first (the cable's rows come first for the keyboard's alike rows).
  PassOutcome Pass(HWND target, IInterfaceChanges& changes);

  const std::vector<HidInterfaceRecord>& Rows() const { return m_rows; }

 private:
  // Frees row i (its handle closed) and tells the window.
  void Detach(HWND target, size_t i);
  // Row i is attached and its interface has gone.
  bool RowGone(size_t i) const;
  std::vector<HidInterfaceRecord> m_rows;
  // Per row: a handle without access rights on the interface the row took (opened before the trial open,
  // so never newer than the window's own), and the count of changes announced before its listing.
  std::vector<HANDLE> m_held;
  std::vector<uint64_t> m_listedAfter;
  std::vector<bool> m_goneUnheard;  // per row: found gone by a pass, its removal not heard since
  bool m_announced = false;
  CHidDevice m_probe;  // enumeration and trial opens; used by this thread only
  bool m_retry = false;
};

// Wakes the discovery thread now for a pass (from any thread): a page whose device has gone (a failed
// write or read) has its row looked at at once. Nothing when the thread is not running.
void WakeDeviceDiscovery();

// The thread procedure (worker slot 0): a pass at start and after each change of the HID interfaces
// (100 ms after a pass that left an interface to try again), until the block's stop event is set.
unsigned WINAPI DeviceGrabThread(void* args);
