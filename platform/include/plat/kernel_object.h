// What lies behind a HANDLE, and the way other parts of the platform layer add their own kinds
// (HID device handles, processes, find handles) to CreateFileW, ReadFile, WriteFile, CancelIo and CloseHandle.
#pragma once
#include <memory>
#include <string>

#include "../windows.h"
#include "wait.h"

namespace plat {

class KernelObject {
 public:
  virtual ~KernelObject() = default;

  // Waitable objects answer these under the wait lock (DispatcherLock(), plat/wait.h).
  virtual bool IsWaitable() const { return false; }
  // True when a wait by thread threadId would be satisfied now.
  virtual bool Signalled(DWORD threadId) { (void)threadId; return false; }
  // The wait returns this object: an auto-reset event resets, a mutex becomes owned. Returns false when
  // the object could not be taken after all (a named mutex taken by another process meanwhile).
  virtual bool Acquire(DWORD threadId) { (void)threadId; return true; }
  // True while a change of state may come from outside this process (the wait then polls).
  virtual bool NeedsPolling() { return false; }
  // The threads waiting for this object; whoever signals it wakes them (under the dispatcher lock).
  WaitList waiters;

  // File-like calls. The defaults fail with ERROR_INVALID_HANDLE.
  // Overlapped convention, as on Windows: a pending operation sets ov->Internal = STATUS_PENDING, returns
  // FALSE with ERROR_IO_PENDING, and on completion stores the status in ov->Internal (0 or an error code),
  // the byte count in ov->InternalHigh, then sets ov->hEvent.
  virtual BOOL Read(LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov);
  virtual BOOL Write(LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov);
  virtual BOOL Cancel();
  virtual DWORD Size(LPDWORD high);
  // Called once, when the last CloseHandle of the object is made.
  virtual void Closed() {}
};

// Registers an object and returns a new handle for it (never nullptr or INVALID_HANDLE_VALUE).
HANDLE NewHandle(std::shared_ptr<KernelObject> object);
// The live object behind a handle, or nullptr.
std::shared_ptr<KernelObject> ObjectOf(HANDLE handle);
template <class T>
std::shared_ptr<T> ObjectAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(ObjectOf(handle));
}

// CreateFileW hands a path that starts with prefix (compared without case, e.g. L"\\\\?\\hid#") to opener,
// which returns a handle or INVALID_HANDLE_VALUE with the last error set.
using PathOpener = HANDLE (*)(LPCWSTR path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
void RegisterPathOpener(const std::wstring& prefix, PathOpener opener);

}  // namespace plat
