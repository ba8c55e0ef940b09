// The program's handle on one HID interface: enumeration of the interface paths, opening with chosen access,
// attributes, capabilities, per-report-kind item tables that unpack a report into usages and values, and
// whole-report reads and writes with overlapped I/O, a time-out and a cancel signal.
#pragma once
#include <windows.h>
#include <hidsdi.h>
#include <hidpi.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

// One entry of an item table: made from a button capability (a usage list) or one usage of a value capability.
struct HidReportItem {
  BOOLEAN isButton = 0;
  USAGE usagePage = 0;
  NTSTATUS status = 0;      // status of the last decode; HIDP_STATUS_SUCCESS when built
  ULONG reportId = 0;
  BOOLEAN dataSet = 0;      // set when a decode filled the entry
  // Button entry.
  ULONG usageMin = 0;
  ULONG usageMax = 0;
  ULONG usageCapacity = 0;
  std::vector<USAGE> usages;  // usageCapacity entries; 0 ends the list
  // Value entry.
  USAGE usage = 0;
  ULONG value = 0;
  LONG scaledValue = 0;
};

// The tables of one report kind, built when the object opens and freed when it closes.
struct HidReportTables {
  std::vector<BYTE> reportBuffer;  // the kind's report length
  std::vector<HidReportItem> items;
  ULONG itemCount = 0;
  std::vector<HIDP_BUTTON_CAPS> buttonCaps;
  std::vector<HIDP_VALUE_CAPS> valueCaps;
};

// Collects the device interface paths of every present HID interface, in system order. On success the list
// (an array of heap strings) belongs to the caller and is released with FreeHidInterfacePaths.
BOOL CollectHidInterfacePaths(LPWSTR** list, int* count);
void FreeHidInterfacePaths(LPWSTR* list, int count);

class CHidDevice {
 public:
  static constexpr size_t kMaxPath = 260;  // a path of this length or longer is refused

  CHidDevice();
  ~CHidDevice();
  CHidDevice(const CHidDevice&) = delete;
  CHidDevice& operator=(const CHidDevice&) = delete;

  // Path list.
  BOOL EnumeratePaths();
  LPCWSTR NextPath();
  void FreePaths();
  int PathCount() const { return m_pathCount; }

  // Open and close. Open returns 1 on success, 0 on failure (the object is closed then).
  int Open(LPCWSTR path, BOOL read, BOOL write, BOOL overlapped, BOOL exclusive);
  int Reopen();
  void Close();
  void FreeReportTables();

  // Whole-report I/O; nonzero on success. A time-out, failure or cancel gives 0 and a byte count of 0, with
  // GetLastError() telling which: ERROR_TIMEOUT, ERROR_OPERATION_ABORTED (a cancel), ERROR_INVALID_HANDLE
  // (closed), or the system's error of the transfer (ERROR_DEVICE_NOT_CONNECTED: the interface has gone).
  BOOL Read(LPVOID buffer, DWORD length, LPDWORD bytes, DWORD timeoutMs);
  BOOL Write(LPCVOID buffer, DWORD length, LPDWORD bytes, DWORD timeoutMs);

  // Releases a waiting Read or Write. Auto-reset: when nothing waits, the next Read or Write returns 0 at once.
  void SignalCancel();
  // Withdraws a cancel that no Read or Write took (before a new reader starts on the object).
  void ClearCancel();
  HANDLE CancelEvent() const { return m_cancelEvent; }
  bool IsReadPending() const { return m_readPending.load(); }
  bool IsWritePending() const { return m_writePending.load(); }

  // Unpacks one received report into an item table (uses none of the object's own fields).
  static BOOL DecodeReport(PCHAR report, USHORT reportLength, HIDP_REPORT_TYPE kind, HidReportItem* items,
                           ULONG itemCount, PHIDP_PREPARSED_DATA preparsed);
  // The first usage in the usage list of input item 0 after a decode; 0 when there is none.
  USHORT InputEventCode() const;

  // State of the open interface.
  // Safe from any thread: a Close on another thread changes the handle.
  bool IsOpen() const;
  HANDLE GetHandle() const;
  LPCWSTR GetDevicePath() const { return m_devicePath; }
  const HIDD_ATTRIBUTES& GetAttributes() const { return m_attributes; }
  const HIDP_CAPS& GetCaps() const { return m_caps; }
  PHIDP_PREPARSED_DATA GetPreparsedData() const { return m_preparsed; }
  DWORD GetInterfaceNumber() const { return m_interfaceNumber; }
  DWORD GetCollectionNumber() const { return m_collectionNumber; }
  HidReportTables& InputTables() { return m_tables[HidP_Input]; }
  HidReportTables& OutputTables() { return m_tables[HidP_Output]; }
  HidReportTables& FeatureTables() { return m_tables[HidP_Feature]; }
  const HidReportTables& InputTables() const { return m_tables[HidP_Input]; }

 private:
  int LoadDeviceInfo();
  bool BuildTables(HIDP_REPORT_TYPE kind);
  BOOL Transfer(bool isRead, LPVOID buffer, DWORD length, LPDWORD bytes, DWORD timeoutMs);

  LPWSTR* m_pathList = nullptr;
  int m_pathCount = 0;
  unsigned m_pathCursor = 0;
  BOOL m_read = FALSE;
  BOOL m_write = FALSE;
  BOOL m_overlapped = FALSE;
  BOOL m_exclusive = FALSE;
  HANDLE m_handle = nullptr;
  WCHAR m_devicePath[kMaxPath] = {};
  PHIDP_PREPARSED_DATA m_preparsed = nullptr;
  HIDP_CAPS m_caps = {};
  HIDD_ATTRIBUTES m_attributes = {};
  HidReportTables m_tables[3];
  DWORD m_interfaceNumber = 0;
  DWORD m_collectionNumber = 0;
  HANDLE m_readDoneEvent = nullptr;
  HANDLE m_writeDoneEvent = nullptr;
  HANDLE m_cancelEvent = nullptr;
  std::atomic<bool> m_readPending{false};
  std::atomic<bool> m_writePending{false};

  // Guards the handle against a Close on another thread while a Read or Write is inside the system calls.
  mutable std::mutex m_ioStateLock;
  std::condition_variable m_ioLeft;
  int m_activeIo = 0;
  bool m_closing = false;
};
