// Files opened by CreateFileW: synchronous reads and writes on a descriptor, Windows share modes
// among the handles of this process.
#pragma once
#include <sys/types.h>

#include "../include/plat/kernel_object.h"

namespace plat {

class FileObject : public KernelObject {
 public:
  FileObject(int fd, DWORD access, DWORD share, dev_t dev, ino_t ino);
  ~FileObject() override;
  BOOL Read(LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov) override;
  BOOL Write(LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov) override;
  BOOL Cancel() override { return TRUE; }
  DWORD Size(LPDWORD high) override;
  void Closed() override;

  int fd() const { return fd_; }

  // False (ERROR_SHARING_VIOLATION) when an open handle of the file refuses this access or share.
  static bool ShareAllows(dev_t dev, ino_t ino, DWORD access, DWORD share);

 private:
  void Release();
  int fd_;
  const DWORD access_;
  const DWORD share_;
  const dev_t dev_;
  const ino_t ino_;
};

}  // namespace plat
