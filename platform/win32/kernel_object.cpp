// Default file-like behaviour of kernel objects, the calls that dispatch to them, and path openers.
#include "../include/plat/kernel_object.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "../include/plat/caught_error.h"
#include "../include/plat/wait.h"
#include "../include/wincrt.h"
#include "internal.h"

namespace plat {

BOOL KernelObject::Read(LPVOID, DWORD, LPDWORD, LPOVERLAPPED) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL KernelObject::Write(LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL KernelObject::Cancel() {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

DWORD KernelObject::Size(LPDWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return INVALID_FILE_SIZE;
}

namespace {

struct Opener {
  std::wstring prefix;
  PathOpener open;
};

std::mutex g_openersLock;
std::vector<Opener>& Openers() {
  static auto* openers = new std::vector<Opener>;
  return *openers;
}

}  // namespace

void RegisterPathOpener(const std::wstring& prefix, PathOpener opener) {
  std::lock_guard<std::mutex> g(g_openersLock);
  for (auto& o : Openers())
    if (_wcsicmp(o.prefix.c_str(), prefix.c_str()) == 0) {
      o.open = opener;
      return;
    }
  Openers().push_back({prefix, opener});
}

HANDLE OpenRegisteredPath(LPCWSTR path, DWORD access, DWORD share, DWORD disposition, DWORD flags, bool* handled) {
  PathOpener open = nullptr;
  {
    std::lock_guard<std::mutex> g(g_openersLock);
    for (auto& o : Openers())
      if (_wcsnicmp(path, o.prefix.c_str(), o.prefix.size()) == 0) {
        open = o.open;
        break;
      }
  }
  *handled = open != nullptr;
  return open ? open(path, access, share, disposition, flags) : INVALID_HANDLE_VALUE;
}

void SetLastErrorFromErrno(int err) {
  DWORD code;
  switch (err) {
    case 0: code = ERROR_SUCCESS; break;
    case ENOENT: code = ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR: code = ERROR_PATH_NOT_FOUND; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: code = ERROR_ACCESS_DENIED; break;
    case EEXIST: code = ERROR_ALREADY_EXISTS; break;
    case ENOTEMPTY: code = ERROR_DIR_NOT_EMPTY; break;
    case ENOSPC: code = ERROR_DISK_FULL; break;
    case ENAMETOOLONG: code = ERROR_INVALID_NAME; break;
    case EBADF: code = ERROR_INVALID_HANDLE; break;
    case ENOMEM: code = ERROR_NOT_ENOUGH_MEMORY; break;
    case EBUSY: code = ERROR_BUSY; break;
    case EINVAL: code = ERROR_INVALID_PARAMETER; break;
    case EWOULDBLOCK: code = ERROR_SHARING_VIOLATION; break;
    default: code = ERROR_GEN_FAILURE; break;
  }
  SetLastError(code);
}

DWORD CaughtError(const char* call) noexcept {
  DWORD code = ERROR_GEN_FAILURE;
  const char* what = "unknown";
  try {
    throw;
  } catch (const std::bad_alloc& e) {
    code = ERROR_NOT_ENOUGH_MEMORY;
    what = e.what();
  } catch (const std::system_error& e) {
    // The streams and the file system library report the system's errno values.
    if (e.code().category() == std::generic_category() || e.code().category() == std::system_category()) {
      SetLastErrorFromErrno(e.code().value());
      code = GetLastError();
    }
    what = e.what();
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  // No allocation here: the failure may be that memory ran out.
  char line[256];
  std::snprintf(line, sizeof line, "%s failed (error %u): %s", call, static_cast<unsigned>(code), what);
  try {
    OutputDebugStringA(line);  // the listener's copy may itself fail for want of memory
  } catch (...) {
  }
  return code;
}

}  // namespace plat

namespace {

std::shared_ptr<plat::KernelObject> Lookup(HANDLE h) {
  auto object = plat::ObjectOf(h);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

DWORD LoadStatus(const OVERLAPPED* ov) { return static_cast<DWORD>(__atomic_load_n(&ov->Internal, __ATOMIC_ACQUIRE)); }

}  // namespace

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) try {
  auto object = Lookup(file);
  return object ? object->Read(buffer, toRead, read, overlapped) : FALSE;
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("ReadFile"));
  return FALSE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) try {
  auto object = Lookup(file);
  return object ? object->Write(buffer, toWrite, written, overlapped) : FALSE;
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("WriteFile"));
  return FALSE;
}

BOOL WINAPI CancelIo(HANDLE file) {
  auto object = Lookup(file);
  return object ? object->Cancel() : FALSE;
}

BOOL WINAPI CancelIoEx(HANDLE file, LPOVERLAPPED) { return CancelIo(file); }

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  auto object = Lookup(file);
  return object ? object->Size(sizeHigh) : INVALID_FILE_SIZE;
}

BOOL WINAPI GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
  if (!overlapped) {
    if (Lookup(file)) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // As on Windows the result lives in the OVERLAPPED, not in the handle: a handle closed by another
  // thread still completes its operations (aborted), and the caller must not reuse the buffer before.
  if (!Lookup(file) && LoadStatus(overlapped) != STATUS_PENDING) return FALSE;
  if (LoadStatus(overlapped) == STATUS_PENDING) {
    if (!wait) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    // The completion stores the status and then sets the event (or, without one, notifies the
    // dispatcher), which wakes this wait.
    auto event = overlapped->hEvent ? plat::ObjectOf(overlapped->hEvent) : nullptr;
    plat::WaitForHandlesOr(0, nullptr, FALSE, INFINITE, [overlapped] { return LoadStatus(overlapped) != STATUS_PENDING; },
                           event ? &event->waiters : nullptr);
  }
  if (transferred) *transferred = static_cast<DWORD>(__atomic_load_n(&overlapped->InternalHigh, __ATOMIC_ACQUIRE));
  DWORD status = LoadStatus(overlapped);
  if (status == STATUS_CANCELLED) status = ERROR_OPERATION_ABORTED;
  if (status != 0) {
    SetLastError(status);
    return FALSE;
  }
  return TRUE;
}
