// The handle table: every HANDLE of the process maps to one shared kernel object.
#include <mutex>
#include <unordered_map>

#include "../include/plat/kernel_object.h"
#include "../include/winbase.h"
#include "thread_object.h"

namespace plat {
namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  std::unordered_map<const KernelObject*, int> handleCounts;
  uintptr_t next = 0x1000;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives static destructors of other files
  return *table;
}

thread_local DWORD t_lastError = 0;

}  // namespace

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t value = t.next;
  t.next += 4;
  ++t.handleCounts[object.get()];
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> ObjectOf(HANDLE handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

}  // namespace plat

DWORD WINAPI GetLastError() { return plat::t_lastError; }
void WINAPI SetLastError(DWORD code) { plat::t_lastError = code; }

BOOL WINAPI CloseHandle(HANDLE h) {
  // The pseudo handles of the current process and thread need no closing.
  if (h == GetCurrentProcess() || h == GetCurrentThread()) return TRUE;
  std::shared_ptr<plat::KernelObject> object;
  bool last = false;
  {
    plat::HandleTable& t = plat::Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = std::move(it->second);
    t.objects.erase(it);
    auto count = t.handleCounts.find(object.get());
    if (--count->second == 0) {
      t.handleCounts.erase(count);
      last = true;
    }
  }
  if (last) object->Closed();
  return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                            DWORD access, BOOL inherit, DWORD options) {
  (void)access;
  (void)inherit;
  (void)options;
  if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess() || !target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<plat::KernelObject> object =
      source == GetCurrentThread() ? plat::CurrentThreadObject() : plat::ObjectOf(source);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *target = plat::NewHandle(std::move(object));
  return TRUE;
}
