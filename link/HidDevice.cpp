#include "HidDevice.h"

#include <setupapi.h>

#include <cstring>
#include <cwchar>
#include <new>

#include "HidInterfaceRecord.h"

namespace {

// A walk over the member indices ends after this many failing indices in a row, so that a system that keeps
// failing one index after another cannot hold the enumeration for ever.
constexpr int kMaxFailingIndicesInRow = 64;

bool GrowPathList(LPWSTR** list, int* capacity, int count) {
  int newCapacity = *capacity * 2;
  LPWSTR* grown = new (std::nothrow) LPWSTR[newCapacity]();
  if (grown == nullptr) return false;
  for (int i = 0; i < count; ++i) grown[i] = (*list)[i];
  delete[] *list;
  *list = grown;
  *capacity = newCapacity;
  return true;
}

// Copies the DevicePath of one interface into a new heap string; nullptr when the detail cannot be had.
LPWSTR FetchInterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data) {
  DWORD required = 0;
  SetupDiGetDeviceInterfaceDetailW(set, data, nullptr, 0, &required, nullptr);
  if (required == 0) return nullptr;
  size_t blockSize = required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) ? sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)
                                                                           : required;
  // One wide character more than asked for, zero-filled, so the copied path always ends.
  BYTE* block = new (std::nothrow) BYTE[blockSize + sizeof(WCHAR)]();
  if (block == nullptr) return nullptr;
  auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(block);
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  LPWSTR path = nullptr;
  if (SetupDiGetDeviceInterfaceDetailW(set, data, detail, static_cast<DWORD>(blockSize), nullptr, nullptr)) {
    size_t length = wcslen(detail->DevicePath);
    path = new (std::nothrow) WCHAR[length + 1];
    if (path != nullptr) wmemcpy(path, detail->DevicePath, length + 1);
  }
  delete[] block;
  return path;
}

}  // namespace

void FreeHidInterfacePaths(LPWSTR* list, int count) {
  if (list == nullptr) return;
  for (int i = 0; i < count; ++i) delete[] list[i];
  delete[] list;
}

BOOL CollectHidInterfacePaths(LPWSTR** list, int* count) {
  GUID hidGuid;
  HidD_GetHidGuid(&hidGuid);
  *list = nullptr;
  *count = 0;

  HDEVINFO set = SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == nullptr || set == INVALID_HANDLE_VALUE) return FALSE;

  int capacity = 4;
  LPWSTR* paths = nullptr;
  int collected = 0;
  bool ok = GrowPathList(&paths, &capacity, 0);
  int failingInRow = 0;
  for (DWORD index = 0; ok; ++index) {
    SP_DEVICE_INTERFACE_DATA data = {};
    data.cbSize = sizeof(data);
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, index, &data)) {
      if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
      if (++failingInRow >= kMaxFailingIndicesInRow) break;
      continue;  // this index is skipped, no entry is made for it
    }
    failingInRow = 0;
    // The list grows by what it holds, not by the index reached, so skipped indices cost no room.
    if (collected == capacity && !GrowPathList(&paths, &capacity, collected)) {
      ok = false;
      break;
    }
    LPWSTR path = FetchInterfacePath(set, &data);
    if (path == nullptr) {
      ok = false;
      break;
    }
    paths[collected++] = path;
  }
  SetupDiDestroyDeviceInfoList(set);
  if (!ok) {
    FreeHidInterfacePaths(paths, collected);
    return FALSE;
  }
  *list = paths;
  *count = collected;
  return TRUE;
}

CHidDevice::CHidDevice() {
  m_readDoneEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_writeDoneEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_cancelEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

CHidDevice::~CHidDevice() {
  Close();
  FreePaths();
  if (m_readDoneEvent) CloseHandle(m_readDoneEvent);
  if (m_writeDoneEvent) CloseHandle(m_writeDoneEvent);
  if (m_cancelEvent) CloseHandle(m_cancelEvent);
}

BOOL CHidDevice::EnumeratePaths() {
  m_pathCursor = 0;
  FreePaths();
  return CollectHidInterfacePaths(&m_pathList, &m_pathCount);
}

LPCWSTR CHidDevice::NextPath() {
  if (m_pathList == nullptr || m_pathCursor >= static_cast<unsigned>(m_pathCount)) return nullptr;
  return m_pathList[m_pathCursor++];
}

void CHidDevice::FreePaths() {
  FreeHidInterfacePaths(m_pathList, m_pathCount);
  m_pathList = nullptr;
  m_pathCount = 0;
  m_pathCursor = 0;
}

int CHidDevice::Open(LPCWSTR path, BOOL read, BOOL write, BOOL overlapped, BOOL exclusive) {
  m_read = read;
  m_write = write;
  m_overlapped = overlapped;
  m_exclusive = exclusive;
  if (path == nullptr || wcsnlen(path, kMaxPath) >= kMaxPath) {
    // Such a path does not fit the path field; refusing it is better than opening a cut one.
    Close();
    m_devicePath[0] = L'\0';
    return 0;
  }
  wcscpy(m_devicePath, path);
  return Reopen();
}

void CHidDevice::SignalCancel() { SetEvent(m_cancelEvent); }

void CHidDevice::ClearCancel() { ResetEvent(m_cancelEvent); }

int CHidDevice::Reopen() {
  Close();
  {
    std::lock_guard<std::mutex> guard(m_ioStateLock);
    m_closing = true;  // no Read or Write may start on a half-built object
  }
  DWORD access = 0;
  if (m_read) access |= GENERIC_READ;
  if (m_write) access |= GENERIC_WRITE;
  DWORD share = m_exclusive ? FILE_SHARE_READ : (FILE_SHARE_READ | FILE_SHARE_WRITE);
  DWORD flags = m_overlapped ? FILE_FLAG_OVERLAPPED : 0;
  int result = 0;
  HANDLE handle = CreateFileW(m_devicePath, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
    {
      std::lock_guard<std::mutex> guard(m_ioStateLock);
      m_handle = handle;
    }
    if (LoadDeviceInfo()) {
      result = 1;
    } else {
      FreeReportTables();
      CloseHandle(handle);
    }
  }
  std::lock_guard<std::mutex> guard(m_ioStateLock);
  if (result == 0) m_handle = nullptr;
  m_closing = false;
  return result;
}

void CHidDevice::Close() {
  std::unique_lock<std::mutex> lock(m_ioStateLock);
  m_closing = true;
  // A Read or Write running on another thread is released and must have left the system calls before the
  // tables are freed and the handle is closed.
  bool cancelled = false;
  while (m_activeIo > 0) {
    SetEvent(m_cancelEvent);
    cancelled = true;
    int running = m_activeIo;
    m_ioLeft.wait(lock, [&] { return m_activeIo < running; });
  }
  // The cancel was meant for the operation that just left; it must not fail the next one after a reopen.
  if (cancelled) ResetEvent(m_cancelEvent);
  HANDLE handle = m_handle;
  m_handle = nullptr;
  lock.unlock();

  FreeReportTables();
  if (handle != nullptr) CloseHandle(handle);

  lock.lock();
  m_closing = false;
}

void CHidDevice::FreeReportTables() {
  for (auto& tables : m_tables) {
    tables.reportBuffer.clear();
    tables.reportBuffer.shrink_to_fit();
    tables.items.clear();
    tables.items.shrink_to_fit();
    tables.itemCount = 0;
    tables.buttonCaps.clear();
    tables.buttonCaps.shrink_to_fit();
    tables.valueCaps.clear();
    tables.valueCaps.shrink_to_fit();
  }
  if (m_preparsed != nullptr) {
    HidD_FreePreparsedData(m_preparsed);
    m_preparsed = nullptr;
  }
}

int CHidDevice::LoadDeviceInfo() {
  if (m_handle == nullptr || m_handle == INVALID_HANDLE_VALUE) return 0;
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  if (!HidD_GetPreparsedData(m_handle, &preparsed) || preparsed == nullptr) return 0;
  m_preparsed = preparsed;
  m_attributes = {};
  m_attributes.Size = sizeof(m_attributes);
  if (!HidD_GetAttributes(m_handle, &m_attributes) || HidP_GetCaps(m_preparsed, &m_caps) != HIDP_STATUS_SUCCESS) {
    HidD_FreePreparsedData(m_preparsed);
    m_preparsed = nullptr;
    return 0;
  }
  BuildTables(HidP_Input);
  BuildTables(HidP_Output);
  BuildTables(HidP_Feature);
  m_interfaceNumber = ParseHexAfterToken(m_devicePath, L"&mi_");
  m_collectionNumber = ParseHexAfterToken(m_devicePath, L"&col");
  return 1;
}

bool CHidDevice::BuildTables(HIDP_REPORT_TYPE kind) {
  USHORT reportLength = 0, buttonCount = 0, valueCount = 0;
  switch (kind) {
    case HidP_Input:
      reportLength = m_caps.InputReportByteLength;
      buttonCount = m_caps.NumberInputButtonCaps;
      valueCount = m_caps.NumberInputValueCaps;
      break;
    case HidP_Output:
      reportLength = m_caps.OutputReportByteLength;
      buttonCount = m_caps.NumberOutputButtonCaps;
      valueCount = m_caps.NumberOutputValueCaps;
      break;
    default:
      reportLength = m_caps.FeatureReportByteLength;
      buttonCount = m_caps.NumberFeatureButtonCaps;
      valueCount = m_caps.NumberFeatureValueCaps;
      break;
  }
  HidReportTables& t = m_tables[kind];
  t.reportBuffer.assign(reportLength, 0);
  t.buttonCaps.assign(buttonCount, HIDP_BUTTON_CAPS{});
  t.valueCaps.assign(valueCount, HIDP_VALUE_CAPS{});
  if (buttonCount > 0) {
    USHORT length = buttonCount;
    if (HidP_GetSpecificButtonCaps(kind, 0, 0, 0, t.buttonCaps.data(), &length, m_preparsed) != HIDP_STATUS_SUCCESS)
      length = 0;
    t.buttonCaps.resize(length < buttonCount ? length : buttonCount);
  }
  if (valueCount > 0) {
    USHORT length = valueCount;
    if (HidP_GetSpecificValueCaps(kind, 0, 0, 0, t.valueCaps.data(), &length, m_preparsed) != HIDP_STATUS_SUCCESS)
      length = 0;
    t.valueCaps.resize(length < valueCount ? length : valueCount);
  }

  USHORT values = 0;
  for (const auto& vc : t.valueCaps) {
    values = static_cast<USHORT>(values + 1);
    if (vc.IsRange && vc.Range.UsageMax > vc.Range.UsageMin)
      values = static_cast<USHORT>(values + (vc.Range.UsageMax - vc.Range.UsageMin));
  }
  USHORT itemCount = static_cast<USHORT>(t.buttonCaps.size() + values);
  t.items.assign(itemCount, HidReportItem{});
  t.itemCount = itemCount;

  size_t next = 0;
  for (const auto& bc : t.buttonCaps) {
    if (next >= t.items.size()) break;
    HidReportItem& item = t.items[next++];
    item.isButton = 1;
    item.status = HIDP_STATUS_SUCCESS;
    item.usagePage = bc.UsagePage;
    item.usageMin = bc.IsRange ? bc.Range.UsageMin : bc.NotRange.Usage;
    item.usageMax = bc.IsRange ? bc.Range.UsageMax : bc.NotRange.Usage;
    item.usageCapacity = HidP_MaxUsageListLength(kind, bc.UsagePage, m_preparsed);
    item.usages.assign(item.usageCapacity, 0);
    item.reportId = bc.ReportID;
  }
  for (const auto& vc : t.valueCaps) {
    unsigned first = vc.IsRange ? vc.Range.UsageMin : vc.NotRange.Usage;
    unsigned last = vc.IsRange ? vc.Range.UsageMax : vc.NotRange.Usage;
    if (last < first) last = first;
    for (unsigned usage = first; usage <= last; ++usage) {
      if (next >= t.items.size()) return true;  // the table is full: what is filled stays
      HidReportItem& item = t.items[next++];
      item.isButton = 0;
      item.status = HIDP_STATUS_SUCCESS;
      item.usagePage = vc.UsagePage;
      item.usage = static_cast<USAGE>(usage);
      item.reportId = vc.ReportID;
    }
  }
  return true;
}

BOOL CHidDevice::Read(LPVOID buffer, DWORD length, LPDWORD bytes, DWORD timeoutMs) {
  return Transfer(true, buffer, length, bytes, timeoutMs);
}

BOOL CHidDevice::Write(LPCVOID buffer, DWORD length, LPDWORD bytes, DWORD timeoutMs) {
  return Transfer(false, const_cast<LPVOID>(buffer), length, bytes, timeoutMs);
}

BOOL CHidDevice::Transfer(bool isRead, LPVOID buffer, DWORD length, LPDWORD bytes, DWORD timeoutMs) {
  if (bytes != nullptr) *bytes = 0;
  HANDLE handle = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_ioStateLock);
    if (m_closing || m_handle == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    handle = m_handle;
    ++m_activeIo;
  }
  HANDLE done = isRead ? m_readDoneEvent : m_writeDoneEvent;
  std::atomic<bool>& pending = isRead ? m_readPending : m_writePending;
  const HANDLE waitList[2] = {m_cancelEvent, done};
  pending.store(true);

  OVERLAPPED ov = {};
  ov.hEvent = done;
  ResetEvent(done);  // a completion of an earlier call must not be taken for this one
  BOOL started = isRead ? ReadFile(handle, buffer, length, nullptr, &ov) : WriteFile(handle, buffer, length, nullptr, &ov);
  BOOL ok = FALSE;
  DWORD transferred = 0;
  DWORD error = started ? ERROR_SUCCESS : GetLastError();
  if (started || error == ERROR_IO_PENDING) {
    if (started) SetEvent(done);  // completed at once: the wait below still lets a cancel win
    DWORD wait = WaitForMultipleObjects(2, waitList, FALSE, timeoutMs);
    if (wait == WAIT_OBJECT_0 + 1) {
      ok = GetOverlappedResult(handle, &ov, &transferred, TRUE);
      error = ok ? ERROR_SUCCESS : GetLastError();
    } else {
      // Cancel, time-out or a failed wait: the operation never outlives the call.
      CancelIo(handle);
      DWORD ignored = 0;
      GetOverlappedResult(handle, &ov, &ignored, TRUE);
      ok = FALSE;
      error = wait == WAIT_TIMEOUT ? ERROR_TIMEOUT : ERROR_OPERATION_ABORTED;
    }
  }
  if (!ok) transferred = 0;
  if (bytes != nullptr) *bytes = transferred;
  pending.store(false);
  {
    // Notified under the lock: a Close in the destructor may free this object as soon as it sees the count
    // drop, so nothing of the object may be touched after the lock is released.
    std::lock_guard<std::mutex> guard(m_ioStateLock);
    --m_activeIo;
    m_ioLeft.notify_all();
  }
  if (!ok) SetLastError(error);
  return ok;
}

BOOL CHidDevice::DecodeReport(PCHAR report, USHORT reportLength, HIDP_REPORT_TYPE kind, HidReportItem* items,
                              ULONG itemCount, PHIDP_PREPARSED_DATA preparsed) {
  if (report == nullptr || reportLength == 0 || items == nullptr) return TRUE;
  ULONG reportId = static_cast<BYTE>(report[0]);
  for (ULONG i = 0; i < itemCount; ++i) {
    HidReportItem& item = items[i];
    if (item.reportId != reportId) continue;
    if (item.isButton) {
      ULONG length = item.usageCapacity;
      item.status = HidP_GetUsages(kind, item.usagePage, 0, item.usages.data(), &length, preparsed, report,
                                   reportLength);
      if (item.status != HIDP_STATUS_SUCCESS || length > item.usageCapacity) length = 0;
      // Keep, in order, only the usages within the entry's own range; 0 ends the list.
      ULONG kept = 0;
      for (ULONG u = 0; u < length; ++u) {
        USAGE usage = item.usages[u];
        if (usage >= item.usageMin && usage <= item.usageMax) item.usages[kept++] = usage;
      }
      if (kept < item.usageCapacity) item.usages[kept] = 0;
    } else {
      item.status = HidP_GetUsageValue(kind, item.usagePage, 0, item.usage, &item.value, preparsed, report,
                                       reportLength);
      if (item.status != HIDP_STATUS_SUCCESS) return FALSE;
      item.status = HidP_GetScaledUsageValue(kind, item.usagePage, 0, item.usage, &item.scaledValue, preparsed,
                                             report, reportLength);
    }
    item.dataSet = 1;
  }
  return TRUE;
}

bool CHidDevice::IsOpen() const {
  std::lock_guard<std::mutex> guard(m_ioStateLock);
  return m_handle != nullptr;
}

HANDLE CHidDevice::GetHandle() const {
  std::lock_guard<std::mutex> guard(m_ioStateLock);
  return m_handle;
}

USHORT CHidDevice::InputEventCode() const {
  const HidReportTables& t = m_tables[HidP_Input];
  if (t.items.empty()) return 0;
  const HidReportItem& first = t.items[0];
  if (!first.isButton || first.usages.empty()) return 0;
  return first.usages[0];
}
