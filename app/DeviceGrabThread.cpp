#include "DeviceGrabThread.h"

#include <cfgmgr32.h>
#include <hidsdi.h>

#include <string>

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

CDeviceGrabber::CDeviceGrabber() : m_rows(HidInterfaceTable, HidInterfaceTable + HidInterfaceTableCount) {}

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

bool CDeviceGrabber::AttachPass(HWND target) {
  m_retry = false;
  if (!m_probe.EnumeratePaths()) return false;
  for (LPCWSTR path = m_probe.NextPath(); path != nullptr; path = m_probe.NextPath()) {
    HidInterfaceRecord candidate = CandidateFromPath(path);
    // Only interfaces of the table whose row is free are opened: foreign devices are never touched.
    if (!FindStaticHidInterface(candidate)) {
      m_probe.Close();
      continue;
    }
    if (!m_probe.Open(path, TRUE, FALSE, TRUE, FALSE)) {
      m_retry = true;
    } else {
      candidate.vendorId = m_probe.GetAttributes().VendorID;
      candidate.productId = m_probe.GetAttributes().ProductID;
      candidate.usagePage = m_probe.GetCaps().UsagePage;
      candidate.usage = m_probe.GetCaps().Usage;
      int row = -1;
      if (MatchHidInterface(candidate, &row)) {
        HidInterfaceRecord handed = m_rows[row];
        const LRESULT answer =
            SendMessageW(target, WM_DEVICE_ATTACH, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&handed));
        if (answer == kAttachRefused) {
          // The window could not open it: the row is free again and the next pass tries anew.
          m_rows[row].attached = 0;
          m_rows[row].devicePath = L"";
          m_retry = true;
        }
      }
    }
    m_probe.Close();
  }
  m_probe.FreePaths();
  return true;
}

bool CDeviceGrabber::ProbePass(HWND target) {
  bool freed = false;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    HidInterfaceRecord& row = m_rows[i];
    if (!row.attached) continue;
    HANDLE h = CreateFileW(row.devicePath.GetData(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      continue;
    }
    row.attached = 0;
    row.devicePath = L"";
    HidInterfaceRecord handed = row;
    SendMessageW(target, WM_DEVICE_DETACH, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&handed));
    freed = true;
  }
  return freed;
}

namespace {

// Wakes the discovery thread when a HID interface arrives or leaves.
DWORD CALLBACK InterfacesChanged(HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION, PCM_NOTIFY_EVENT_DATA, DWORD) {
  SetEvent(static_cast<HANDLE>(context));
  return ERROR_SUCCESS;
}

}  // namespace

unsigned WINAPI DeviceGrabThread(void* argument) {
  auto* args = static_cast<WorkerThreadArgs*>(argument);
  SetThreadDescription(GetCurrentThread(), L"discovery");
  HANDLE stop = args->stopEvent;
  HWND target = g_hMainWnd;
  CDeviceGrabber grabber;
  bool firstPass = true;
  DWORD retryMs = CDeviceGrabber::kFirstRetryMs;
  // Registered before the first pass, so that no change after it is missed.
  HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HCMNOTIFICATION notification = nullptr;
  CM_NOTIFY_FILTER filter = {};
  filter.cbSize = sizeof filter;
  filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
  HidD_GetHidGuid(&filter.u.DeviceInterface.ClassGuid);
  if (changed == nullptr || CM_Register_Notification(&filter, changed, InterfacesChanged, &notification) != CR_SUCCESS) {
    DebugLog(L"HID interface notifications unavailable; discovery looks every " +
             std::to_wstring(CDeviceGrabber::kPassPauseMs) + L" ms");
    notification = nullptr;
  }
  const HANDLE wakers[2] = {stop, changed};
  // The stop event is never reset here: a stop asked for before the thread ran is not lost.
  for (;;) {
    if (WaitForSingleObject(stop, 0) != WAIT_TIMEOUT) {
      DebugLog(L"抓取设备线程设定退出");
      break;
    }
    DWORD pauseMs = notification != nullptr ? CDeviceGrabber::kQuietPauseMs : CDeviceGrabber::kPassPauseMs;
    if (!grabber.AllHidInterfacesAttached()) {
      if (grabber.AttachPass(target)) {
        retryMs = CDeviceGrabber::kFirstRetryMs;
        if (grabber.RetryWanted()) pauseMs = CDeviceGrabber::kPassPauseMs;
      } else {
        // A failed enumeration is retried later; discovery never ends by itself.
        DebugLog(L"HID enumeration failed; retrying in " + std::to_wstring(retryMs) + L" ms");
        pauseMs = retryMs;
        retryMs = retryMs * 2 > CDeviceGrabber::kLongestRetryMs ? CDeviceGrabber::kLongestRetryMs : retryMs * 2;
      }
      if (firstPass) {
        firstPass = false;
        PostMessageW(target, WM_SHOW_INSTANCE_MSG, 0, 0);
      }
    }
    if (grabber.ProbePass(target) && pauseMs > CDeviceGrabber::kPassPauseMs) pauseMs = CDeviceGrabber::kPassPauseMs;
    // The lowest index wins: a stop is seen before a change that came with it.
    DWORD woke = notification != nullptr ? WaitForMultipleObjects(2, wakers, FALSE, pauseMs)
                                         : WaitForSingleObject(stop, pauseMs);
    while (woke == WAIT_OBJECT_0 + 1) woke = WaitForMultipleObjects(2, wakers, FALSE, CDeviceGrabber::kSettleMs);
    if (woke != WAIT_TIMEOUT) {
      DebugLog(L"抓取设备线程设定退出");
      break;
    }
  }
  if (notification != nullptr) CM_Unregister_Notification(notification);
  if (changed != nullptr) CloseHandle(changed);
  ExitThread(0);
  return 0;
}
