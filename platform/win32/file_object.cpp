#include "file_object.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "internal.h"

namespace plat {
namespace {

struct OpenFile {
  const FileObject* object;
  dev_t dev;
  ino_t ino;
  DWORD access;
  DWORD share;
};

std::mutex g_openLock;
std::vector<OpenFile>& OpenFiles() {
  static auto* files = new std::vector<OpenFile>;
  return *files;
}

bool Reads(DWORD access) { return access & (GENERIC_READ | GENERIC_ALL); }
bool Writes(DWORD access) { return access & (GENERIC_WRITE | GENERIC_ALL); }

void Complete(LPOVERLAPPED ov, DWORD status, DWORD bytes) {
  if (!ov) return;
  ov->InternalHigh = bytes;
  __atomic_store_n(&ov->Internal, static_cast<ULONG_PTR>(status), __ATOMIC_RELEASE);
  if (ov->hEvent) SetEvent(ov->hEvent);
}

off_t OffsetOf(const OVERLAPPED* ov) {
  return static_cast<off_t>((static_cast<uint64_t>(ov->OffsetHigh) << 32) | ov->Offset);
}

}  // namespace

FileObject::FileObject(int fd, DWORD access, DWORD share, dev_t dev, ino_t ino)
    : fd_(fd), access_(access), share_(share), dev_(dev), ino_(ino) {
  std::lock_guard<std::mutex> g(g_openLock);
  OpenFiles().push_back({this, dev, ino, access, share});
}

FileObject::~FileObject() { Release(); }

void FileObject::Closed() { Release(); }

void FileObject::Release() {
  std::lock_guard<std::mutex> g(g_openLock);
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  auto& files = OpenFiles();
  for (auto it = files.begin(); it != files.end(); ++it)
    if (it->object == this) {
      files.erase(it);
      break;
    }
}

bool FileObject::ShareAllows(dev_t dev, ino_t ino, DWORD access, DWORD share) {
  std::lock_guard<std::mutex> g(g_openLock);
  for (const OpenFile& f : OpenFiles()) {
    if (f.dev != dev || f.ino != ino) continue;
    if ((Reads(access) && !(f.share & FILE_SHARE_READ)) || (Writes(access) && !(f.share & FILE_SHARE_WRITE)) ||
        (Reads(f.access) && !(share & FILE_SHARE_READ)) || (Writes(f.access) && !(share & FILE_SHARE_WRITE))) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
  }
  return true;
}

BOOL FileObject::Read(LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov) {
  if (done) *done = 0;
  if (!Reads(access_)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  size_t total = 0;
  off_t at = ov ? OffsetOf(ov) : 0;
  while (total < size) {
    ssize_t n = ov ? pread(fd_, static_cast<char*>(buffer) + total, size - total, at + total)
                   : read(fd_, static_cast<char*>(buffer) + total, size - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastErrorFromErrno(errno);
      DWORD err = GetLastError() == ERROR_GEN_FAILURE ? ERROR_READ_FAULT : GetLastError();
      Complete(ov, err, static_cast<DWORD>(total));
      SetLastError(err);
      return FALSE;
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  if (done) *done = static_cast<DWORD>(total);
  if (ov && total == 0 && size > 0) {
    // A read at a given offset past the end reports the end of the file.
    Complete(ov, ERROR_HANDLE_EOF, 0);
    SetLastError(ERROR_HANDLE_EOF);
    return FALSE;
  }
  Complete(ov, 0, static_cast<DWORD>(total));
  return TRUE;
}

BOOL FileObject::Write(LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov) {
  if (done) *done = 0;
  if (!Writes(access_)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  size_t total = 0;
  off_t at = ov ? OffsetOf(ov) : 0;
  while (total < size) {
    ssize_t n = ov ? pwrite(fd_, static_cast<const char*>(buffer) + total, size - total, at + total)
                   : write(fd_, static_cast<const char*>(buffer) + total, size - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetLastErrorFromErrno(n < 0 ? errno : ENOSPC);
      DWORD err = GetLastError() == ERROR_GEN_FAILURE ? ERROR_WRITE_FAULT : GetLastError();
      if (done) *done = static_cast<DWORD>(total);
      Complete(ov, err, static_cast<DWORD>(total));
      SetLastError(err);
      return FALSE;
    }
    total += static_cast<size_t>(n);
  }
  if (done) *done = static_cast<DWORD>(total);
  Complete(ov, 0, static_cast<DWORD>(total));
  return TRUE;
}

DWORD FileObject::Size(LPDWORD high) {
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (high) *high = static_cast<DWORD>(size >> 32);
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(size);
}

}  // namespace plat
