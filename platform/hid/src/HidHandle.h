// What lies behind a HANDLE opened on a simulated HID path, and the bus state it shares.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "plat/kernel_object.h"
#include "plat_hid/ReportDescriptor.h"
#include "plat_hid/SimBus.h"

namespace plat::hid {

class HidHandle;

struct BusInterface {
  InterfaceId id = 0;
  InterfaceDescription description;
  std::shared_ptr<const CollectionInfo> collection;
  std::shared_ptr<InterfaceEndpoint> endpoint;
  bool present = true;
  std::vector<HidHandle*> handles;  // open handles, guarded by the bus lock
  std::atomic<uint32_t> armedHostFaults{0};  // HostOperationBit; read without the lock on every read

  // The endpoint's answer when the operation is armed, else 0; called without the bus lock.
  DWORD HostOperationResult(HostOperation op) const {
    return (armedHostFaults.load() & HostOperationBit(op)) ? endpoint->HostOperationResult(op) : 0;
  }
};

// The one lock of the bus: interfaces, handles, their queues and pending operations.
std::mutex& BusLock();

class HidHandle : public KernelObject {
 public:
  HidHandle(std::shared_ptr<BusInterface> iface, DWORD access, DWORD share, bool overlapped);
  BOOL Read(LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov) override;
  BOOL Write(LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov) override;
  BOOL Cancel() override;
  void Closed() override;

  const std::shared_ptr<BusInterface>& Interface() const { return iface_; }
  DWORD Access() const { return access_; }
  DWORD Share() const { return share_; }
  bool CanRead() const;
  bool CanWrite() const;
  // Under the bus lock:
  void DeliverLocked(const std::vector<uint8_t>& report);
  void UnpluggedLocked();
  bool SetInputBuffers(ULONG count);

 private:
  struct PendingRead {
    uint8_t* buffer;
    LPOVERLAPPED ov;
  };
  void CompleteAllLocked(DWORD status);
  std::shared_ptr<BusInterface> iface_;
  DWORD access_;
  DWORD share_;
  bool overlapped_;
  bool closed_ = false;
  size_t inputBuffers_ = 32;
  std::deque<std::vector<uint8_t>> queue_;
  std::deque<PendingRead> pending_;
  std::condition_variable readable_;  // a synchronous read waits here for a report or the end
};

// Stores an overlapped operation's result and signals its event, as the kernel does.
void CompleteOverlapped(LPOVERLAPPED ov, DWORD status, DWORD bytes);

// The interface of a HID handle whose device is still present; sets the last error otherwise.
std::shared_ptr<BusInterface> PresentInterfaceOf(HANDLE device);

// The hidsim client: connects when the daemon's socket exists and mirrors its interfaces on the bus.
void RefreshRemoteBus();
// True while this process mirrors the daemon's bus (its added and removed frames keep the mirror current).
bool RemoteBusConnected();

// Tells the device-interface notifications (CM_Register_Notification) of an interface that arrived or left.
void NotifyInterfaceChange(const std::wstring& path, bool arrived);

}  // namespace plat::hid
