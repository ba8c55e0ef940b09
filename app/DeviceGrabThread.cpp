#include "DeviceGrabThread.h"

#include <cfgmgr32.h>
#include <hidsdi.h>

#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "AppGlobals.h"
#include "DebugLog.h"
#include "ModelTables.h"
#include "WindowMessages.h"

namespace {

bool SameIdentity(const HidInterfaceRecord& a, const HidInterfaceRecord& b) {
  return a.vendorId == b.vendorId && a.productId == b.productId && a.collectionNumber == b.collectionNumber &&
         a.interfaceNumber == b.interfaceNumber;
}

bool SameUsage(const HidInterfaceRecord& a, const HidInterfaceRecord& b) {
  return SameIdentity(a, b) && a.usagePage == b.usagePage && a.usage == b.usage;
}

bool IsFree(const HidInterfaceRecord& row) { return row.attached == 0 && row.devicePath.IsEmpty(); }

// Whether a handle still reaches its interface: one opened on an interface that has left stays stale
// even when the same path is back (that is another interface).
bool StillThere(HANDLE held) {
  PHIDP_PREPARSED_DATA data = nullptr;
  if (!HidD_GetPreparsedData(held, &data)) return false;
  HidD_FreePreparsedData(data);
  return true;
}

HidInterfaceRecord CandidateFromPath(LPCWSTR path) {
  HidInterfaceRecord c;
  c.vendorId = ParsePathVid(path);
  c.productId = ParsePathPid(path);
  c.collectionNumber = ParsePathCollection(path);
  c.interfaceNumber = ParsePathInterface(path);
  c.devicePath = path;
  return c;
}

}  // namespace

CDeviceGrabber::CDeviceGrabber()
    : m_rows(HidInterfaceTable, HidInterfaceTable + HidInterfaceTableCount),
      m_held(m_rows.size(), INVALID_HANDLE_VALUE),
      m_listedAfter(m_rows.size(), 0),
      m_goneUnheard(m_rows.size(), false) {}

CDeviceGrabber::~CDeviceGrabber() {
  for (HANDLE& h : m_held)
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

bool CDeviceGrabber::AllHidInterfacesAttached() const {
  for (const auto& row : m_rows)
    if (IsFree(row)) return false;
  return true;
}

bool CDeviceGrabber::FindStaticHidInterface(const HidInterfaceRecord& candidate) const {
  bool known = false;
  for (int i = 0; i < HidInterfaceTableCount && !known; ++i) known = SameIdentity(HidInterfaceTable[i], candidate);
  if (!known) return false;
  for (const auto& row : m_rows)
    if (SameIdentity(row, candidate) && IsFree(row)) return true;
  return false;
}

bool CDeviceGrabber::MatchHidInterface(HidInterfaceRecord& candidate, int* row) {
  int tableRow = -1;
  for (int i = 0; i < HidInterfaceTableCount && tableRow < 0; ++i)
    if (SameUsage(HidInterfaceTable[i], candidate)) tableRow = i;
  if (tableRow < 0) return false;
  candidate.interfaceType = HidInterfaceTable[tableRow].interfaceType;
  candidate.subType = HidInterfaceTable[tableRow].subType;
  // One interface belongs to one row: rows whose identities are equal (ids 0) would otherwise take the
  // same interface one after the other, and two pages would talk to one device.
  for (const auto& r : m_rows)
    if (r.attached && r.devicePath.CompareNoCase(candidate.devicePath) == 0) return false;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    HidInterfaceRecord& r = m_rows[i];
    if (!SameUsage(r, candidate) || !IsFree(r)) continue;
    r.attached = 1;
    r.devicePath = candidate.devicePath;
    *row = static_cast<int>(i);
    return true;
  }
  return false;
}

bool CDeviceGrabber::AttachPass(HWND target, uint64_t listedAfter) {
  m_retry = false;
  if (!m_probe.EnumeratePaths()) return false;
  for (LPCWSTR path = m_probe.NextPath(); path != nullptr; path = m_probe.NextPath()) {
    HidInterfaceRecord candidate = CandidateFromPath(path);
    // Only interfaces of the table whose row is free are opened: foreign devices are never touched.
    if (!FindStaticHidInterface(candidate)) {
      m_probe.Close();
      continue;
    }
    // The row's own handle, before the trial open: the interface the window opens is never older than it,
    // so that when the window's handle goes stale, so has this one.
    HANDLE held = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
      // Gone since the listing: its removal brings another pass; tried again in any case.
      m_retry = true;
    } else if (!m_probe.Open(path, TRUE, FALSE, TRUE, FALSE)) {
      m_retry = true;
    } else {
      candidate.vendorId = m_probe.GetAttributes().VendorID;
      candidate.productId = m_probe.GetAttributes().ProductID;
      candidate.usagePage = m_probe.GetCaps().UsagePage;
      candidate.usage = m_probe.GetCaps().Usage;
      int row = -1;
      if (MatchHidInterface(candidate, &row)) {
        m_held[row] = held;
        m_listedAfter[row] = listedAfter;
        held = INVALID_HANDLE_VALUE;
        HidInterfaceRecord handed = m_rows[row];
        const LRESULT answer =
            SendMessageW(target, WM_DEVICE_ATTACH, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&handed));
        if (answer == kAttachRefused) {
          // The window could not open it: the row is free again and the next pass tries anew.
          m_rows[row].attached = 0;
          m_rows[row].devicePath = L"";
          CloseHandle(m_held[row]);
          m_held[row] = INVALID_HANDLE_VALUE;
          m_retry = true;
        }
      }
    }
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    m_probe.Close();
  }
  m_probe.FreePaths();
  return true;
}

void CDeviceGrabber::Detach(HWND target, size_t i) {
  m_goneUnheard[i] = false;
  HidInterfaceRecord& row = m_rows[i];
  row.attached = 0;
  row.devicePath = L"";
  if (m_held[i] != INVALID_HANDLE_VALUE) CloseHandle(m_held[i]);
  m_held[i] = INVALID_HANDLE_VALUE;
  HidInterfaceRecord handed = row;
  SendMessageW(target, WM_DEVICE_DETACH, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&handed));
}

bool CDeviceGrabber::RemovalPass(HWND target, LPCWSTR path, uint64_t change) {
  bool freed = false;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    const HidInterfaceRecord& row = m_rows[i];
    if (!row.attached || row.devicePath.CompareNoCase(path) != 0) continue;
    // Taken from a listing made after this removal was announced: the row holds what came after it.
    if (m_listedAfter[i] >= change) continue;
    Detach(target, i);
    freed = true;
  }
  return freed;
}

bool CDeviceGrabber::RowGone(size_t i) const {
  return m_rows[i].attached && (m_held[i] == INVALID_HANDLE_VALUE || !StillThere(m_held[i]));
}

bool CDeviceGrabber::AnyRowGone() const {
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (RowGone(i)) return true;
  return false;
}

CDeviceGrabber::PassOutcome CDeviceGrabber::Pass(HWND target, IInterfaceChanges& changes) {
  PassOutcome outcome;
  bool listedSinceFreed = false;  // a listing after the last row freed: another finds nothing new
  auto list = [&] {
    if (outcome.listingFailed || AllHidInterfacesAttached()) return;
    if (!AttachPass(target, changes.Announced())) {
      outcome.listingFailed = true;
      return;
    }
    outcome.listed = true;
    outcome.retry = outcome.retry || m_retry;
    listedSinceFreed = true;
  };
  // The changes in the order announced: what arrived before a removal is listed before that removal is
  // taken, and a device that left and came back on the same path is detached before the listing attaches
  // it again.
  auto takeAnnounced = [&] {
    bool arrived = false;
    for (const InterfaceChange& change : changes.Take()) {
      if (change.arrived) {
        arrived = true;
        continue;
      }
      if (std::exchange(arrived, false)) list();
      if (RemovalPass(target, change.path.c_str(), change.number)) {
        outcome.freed = true;
        listedSinceFreed = false;
      }
    }
    // What arrived after the last removal is listed while the rows of what may leave after it are held.
    if (arrived) list();
  };
  takeAnnounced();
  // An interface found gone whose removal was not taken: the system announces it after the arrivals
  // that came before it, which are listed first; its removal is usually announced by now.
  if (AnyRowGone()) takeAnnounced();
  // What has gone without a removal heard: with announcements, found so for the first time, it waits for
  // the next pass (its rows held meanwhile, so what is listed now does not take them).
  bool waitForRemoval = false;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (!RowGone(i)) continue;
    if (m_announced && !m_goneUnheard[i]) {
      m_goneUnheard[i] = true;
      waitForRemoval = true;
      continue;
    }
    Detach(target, i);
    outcome.freed = true;
    listedSinceFreed = false;
  }
  outcome.goneUnheard = waitForRemoval;
  if (!listedSinceFreed) list();
  return outcome;
}

bool CDeviceGrabber::ProbePass(HWND target) {
  bool freed = false;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (!RowGone(i)) continue;
    Detach(target, i);
    freed = true;
  }
  return freed;
}

namespace {

// The changes of the HID interfaces as the system announces them, in order, each with its path, for the
// discovery thread; the callback only records them and wakes the thread.
struct InterfaceChanges : IInterfaceChanges {
  HANDLE event = nullptr;
  std::mutex lock;
  std::deque<InterfaceChange> pending;
  uint64_t announced = 0;

  uint64_t Announced() override {
    std::lock_guard<std::mutex> hold(lock);
    return announced;
  }
  std::deque<InterfaceChange> Take() override {
    std::lock_guard<std::mutex> hold(lock);
    std::deque<InterfaceChange> taken;
    taken.swap(pending);
    return taken;
  }
};

DWORD CALLBACK InterfacesChanged(HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action,
                                 PCM_NOTIFY_EVENT_DATA data, DWORD) {
  auto* changes = static_cast<InterfaceChanges*>(context);
  const bool arrived = action == CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL;
  if (arrived || action == CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL) {
    std::lock_guard<std::mutex> hold(changes->lock);
    const LPCWSTR link = data != nullptr ? data->u.DeviceInterface.SymbolicLink : L"";
    changes->pending.push_back({arrived, link, ++changes->announced});
  }
  SetEvent(changes->event);
  return ERROR_SUCCESS;
}

// The running discovery thread's wake-up event, for WakeDeviceDiscovery.
std::mutex g_wakeLock;
HANDLE g_wakeEvent = nullptr;

}  // namespace

void WakeDeviceDiscovery() {
  std::lock_guard<std::mutex> hold(g_wakeLock);
  if (g_wakeEvent != nullptr) SetEvent(g_wakeEvent);
}

unsigned WINAPI DeviceGrabThread(void* argument) {
  auto* args = static_cast<WorkerThreadArgs*>(argument);
  SetThreadDescription(GetCurrentThread(), L"discovery");
  HANDLE stop = args->stopEvent;
  HWND target = g_hMainWnd;
  CDeviceGrabber grabber;
  bool firstPass = true;
  DWORD retryMs = CDeviceGrabber::kFirstRetryMs;
  // Registered before the first pass, so that no change after it is missed.
  InterfaceChanges changes;
  changes.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE changed = changes.event;
  HCMNOTIFICATION notification = nullptr;
  CM_NOTIFY_FILTER filter = {};
  filter.cbSize = sizeof filter;
  filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
  HidD_GetHidGuid(&filter.u.DeviceInterface.ClassGuid);
  if (changed == nullptr || CM_Register_Notification(&filter, &changes, InterfacesChanged, &notification) != CR_SUCCESS) {
    DebugLog(L"HID interface notifications unavailable; discovery looks every " +
             std::to_wstring(CDeviceGrabber::kPassPauseMs) + L" ms");
    notification = nullptr;
  }
  grabber.SetAnnounced(notification != nullptr);
  if (changed != nullptr) {
    std::lock_guard<std::mutex> hold(g_wakeLock);
    g_wakeEvent = changed;
  }
  const HANDLE wakers[2] = {stop, changed};
  // The stop event is never reset here: a stop asked for before the thread ran is not lost.
  for (;;) {
    if (WaitForSingleObject(stop, 0) != WAIT_TIMEOUT) {
      DebugLog(L"抓取设备线程设定退出");
      break;
    }
    DWORD pauseMs = notification != nullptr ? CDeviceGrabber::kQuietPauseMs : CDeviceGrabber::kPassPauseMs;
    const CDeviceGrabber::PassOutcome pass = grabber.Pass(target, changes);
    if (pass.listingFailed) {
      // A failed enumeration is retried later; discovery never ends by itself.
      DebugLog(L"HID enumeration failed; retrying in " + std::to_wstring(retryMs) + L" ms");
      pauseMs = retryMs;
      retryMs = retryMs * 2 > CDeviceGrabber::kLongestRetryMs ? CDeviceGrabber::kLongestRetryMs : retryMs * 2;
    } else if (pass.listed) {
      retryMs = CDeviceGrabber::kFirstRetryMs;
      if (pass.retry) pauseMs = CDeviceGrabber::kPassPauseMs;
    }
    if (firstPass) {
      firstPass = false;
      PostMessageW(target, WM_SHOW_INSTANCE_MSG, 0, 0);
    }
    // A row freed in this pass may be taken by another interface that no change will announce; one found
    // gone waits for its removal until the next pass.
    if ((pass.freed || pass.goneUnheard) && pauseMs > CDeviceGrabber::kPassPauseMs) pauseMs = CDeviceGrabber::kPassPauseMs;
    // The lowest index wins: a stop is seen before a change that came with it.
    // Without notifications the event still carries a page's wake.
    DWORD woke = changed != nullptr ? WaitForMultipleObjects(2, wakers, FALSE, pauseMs) : WaitForSingleObject(stop, pauseMs);
    // The interfaces of a device come one after the other: the pass waits until they have, for a while.
    // The changes are kept meanwhile; this only spares passes.
    const DWORD settleStart = GetTickCount();
    while (woke == WAIT_OBJECT_0 + 1 && GetTickCount() - settleStart < CDeviceGrabber::kLongestSettleMs)
      woke = WaitForMultipleObjects(2, wakers, FALSE, CDeviceGrabber::kSettleMs);
    if (woke != WAIT_TIMEOUT && woke != WAIT_OBJECT_0 + 1) {
      DebugLog(L"抓取设备线程设定退出");
      break;
    }
  }
  {
    std::lock_guard<std::mutex> hold(g_wakeLock);
    if (g_wakeEvent == changed) g_wakeEvent = nullptr;
  }
  if (notification != nullptr) CM_Unregister_Notification(notification);
  if (changed != nullptr) CloseHandle(changed);
  ExitThread(0);
  return 0;
}
