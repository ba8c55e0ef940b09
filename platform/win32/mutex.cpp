// Mutexes. A named mutex is shared by the processes of the session through a lock file in the desktop
// directory: every process with a handle holds a read lock on byte 0 (the name exists), the owning
// process holds a write lock on byte 1. Within a process one object stands for the name, and ownership
// is by thread, recursive, as on Windows.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>

#include "../include/plat/desktop_dir.h"
#include "../include/plat/kernel_object.h"
#include "../include/plat/text.h"
#include "../include/plat/wait.h"
#include "internal.h"

namespace plat {
namespace {

bool LockByte(int fd, short type, off_t byte, bool test = false) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  if (test) {
    if (fcntl(fd, F_GETLK, &fl) != 0) return false;
    return fl.l_type == F_UNLCK;  // true: nobody else holds a conflicting lock
  }
  return fcntl(fd, F_SETLK, &fl) == 0;
}

constexpr off_t kExistsByte = 0;
constexpr off_t kOwnerByte = 1;

class MutexObject : public KernelObject {
 public:
  MutexObject(std::wstring name, int fd) : name_(std::move(name)), fd_(fd) {}
  ~MutexObject() override {
    // Normally closed by Closed(); the last reference may go while the dispatcher lock is held.
    if (fd_ >= 0) close(fd_);
  }

  bool IsWaitable() const override { return true; }

  // The next four run with DispatcherLock() held.
  bool Signalled(DWORD tid) override {
    if (owner_ == tid) return true;
    if (owner_ != 0) return false;
    return fd_ < 0 || LockByte(fd_, F_WRLCK, kOwnerByte, true);
  }
  bool Acquire(DWORD tid) override {
    if (owner_ == tid) {
      ++count_;
      return true;
    }
    if (fd_ >= 0 && !LockByte(fd_, F_WRLCK, kOwnerByte)) return false;
    owner_ = tid;
    count_ = 1;
    return true;
  }
  bool NeedsPolling() override { return fd_ >= 0 && owner_ == 0; }
  bool ReleaseLocked(DWORD tid) {
    if (owner_ != tid) return false;
    if (--count_ == 0) {
      owner_ = 0;
      if (fd_ >= 0) LockByte(fd_, F_UNLCK, kOwnerByte);
      waiters.WakeLocked();
    }
    return true;
  }

  void Closed() override;

 private:
  const std::wstring name_;
  int fd_;
  DWORD owner_ = 0;
  int count_ = 0;
};

std::mutex g_namesLock;  // taken before DispatcherLock() when both are needed
std::map<std::wstring, std::weak_ptr<MutexObject>>& Names() {
  static auto* names = new std::map<std::wstring, std::weak_ptr<MutexObject>>;
  return *names;
}

void MutexObject::Closed() {
  std::lock_guard<std::mutex> names(g_namesLock);
  std::lock_guard<std::mutex> g(DispatcherLock());
  if (fd_ < 0) return;
  // Closing the descriptor drops both locks of this process: the name is gone here, and an owned
  // mutex is released (abandoned) for the other processes.
  close(fd_);
  fd_ = -1;
  auto it = Names().find(name_);
  if (it != Names().end()) {
    auto live = it->second.lock();
    if (!live || live.get() == this) Names().erase(it);
  }
}

std::string LockFileName(const std::wstring& name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "mutex-";
  for (unsigned char c : Utf8(name)) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  std::string dir = DesktopDirectory();
  return dir.empty() ? dir : dir + "/" + out;  // empty: no safe directory for the lock file
}

}  // namespace
}  // namespace plat

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  const DWORD tid = GetCurrentThreadId();
  if (!name || !*name) {
    auto mutex = std::make_shared<plat::MutexObject>(L"", -1);
    if (initialOwner) {
      std::lock_guard<std::mutex> g(plat::DispatcherLock());
      mutex->Acquire(tid);
    }
    SetLastError(ERROR_SUCCESS);
    return plat::NewHandle(mutex);
  }

  std::lock_guard<std::mutex> names(plat::g_namesLock);
  if (auto existing = plat::Names()[name].lock()) {
    HANDLE h = plat::NewHandle(existing);
    SetLastError(ERROR_ALREADY_EXISTS);
    return h;
  }
  std::string path = plat::LockFileName(name);
  if (path.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    plat::SetLastErrorFromErrno(errno);
    return nullptr;
  }
  // The guard (flock, independent of the byte locks) makes test-and-join atomic between processes.
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  bool existed = !plat::LockByte(fd, F_WRLCK, plat::kExistsByte, true);
  bool joined = plat::LockByte(fd, F_RDLCK, plat::kExistsByte);
  flock(fd, LOCK_UN);
  if (!joined) {
    plat::SetLastErrorFromErrno(errno);
    close(fd);
    return nullptr;
  }
  auto mutex = std::make_shared<plat::MutexObject>(name, fd);
  plat::Names()[name] = mutex;
  if (initialOwner && !existed) {
    std::lock_guard<std::mutex> g(plat::DispatcherLock());
    mutex->Acquire(tid);
  }
  HANDLE h = plat::NewHandle(mutex);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL WINAPI ReleaseMutex(HANDLE h) {
  auto mutex = plat::ObjectAs<plat::MutexObject>(h);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  bool released;
  {
    std::lock_guard<std::mutex> g(plat::DispatcherLock());
    released = mutex->ReleaseLocked(GetCurrentThreadId());
  }
  if (!released) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
