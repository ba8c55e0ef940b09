#include "plat_hid/SimBus.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cwctype>
#include <map>
#include <thread>

#include "HidHandle.h"
#include "plat/clock.h"
#include "plat/wait.h"

namespace plat::hid {

namespace {

// Windows' code for a read buffer shorter than the input report.
constexpr DWORD kErrorInvalidUserBuffer = 1784;

struct Bus {
  std::map<InterfaceId, std::shared_ptr<BusInterface>> interfaces;  // present ones, by plug order
  InterfaceId nextId = 1;
};

Bus& TheBus() {
  static Bus* bus = new Bus;  // lives to the end of the process: handles may close during exit
  return *bus;
}

// Serialises bus changes with their notification, so that the observer sees them in bus order.
std::recursive_mutex& ObserverLock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}
std::atomic<BusObserver*> g_observer{nullptr};

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

DWORD NormalAccess(DWORD access) {
  if (access & GENERIC_ALL) access |= GENERIC_READ | GENERIC_WRITE;
  return access & (GENERIC_READ | GENERIC_WRITE);
}

bool HasReportId(const CollectionInfo& c, HIDP_REPORT_TYPE type, uint8_t id) {
  bool any = false;
  for (const auto& cap : c.caps) {
    if (cap.type != type) continue;
    any = true;
    if (cap.reportId == id) return true;
  }
  return !any && (c.usesReportIds ? id != 0 : id == 0);
}

// The scheduler: one thread running timed actions on the one clock.
class Scheduler {
 public:
  void Post(uint32_t delayMs, std::function<void()> fn) {
    std::lock_guard<std::mutex> g(mutex_);
    if (!started_) {
      started_ = true;
      std::thread([this] {
        pthread_setname_np(pthread_self(), "sim clock");
        Run();
      }).detach();
    }
    items_.emplace(std::make_pair(ClockNowMs() + delayMs, seq_++), std::move(fn));
    ++generation_;
    cv_.notify_all();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (items_.empty()) {
        ClockWaitUntil(lock, cv_, UINT64_MAX, [this] { return !items_.empty(); });
        continue;
      }
      uint64_t due = items_.begin()->first.first;
      if (due > ClockNowMs()) {
        uint64_t gen = generation_;
        ClockWaitUntil(lock, cv_, due, [this, gen] { return generation_ != gen; });
        continue;
      }
      auto fn = std::move(items_.begin()->second);
      items_.erase(items_.begin());
      lock.unlock();
      fn();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  bool started_ = false;
  uint64_t seq_ = 0;
  uint64_t generation_ = 0;
  std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> items_;
};

Scheduler& TheScheduler() {
  static auto* s = new Scheduler;
  return *s;
}

std::shared_ptr<BusInterface> FindLocked(InterfaceId id) {
  auto& bus = TheBus();
  auto it = bus.interfaces.find(id);
  return it == bus.interfaces.end() ? nullptr : it->second;
}

void DeliverNow(InterfaceId id, const std::vector<uint8_t>& report) {
  std::lock_guard<std::mutex> g(BusLock());
  auto iface = FindLocked(id);
  if (!iface) return;
  std::vector<uint8_t> sized(report);
  sized.resize(iface->collection->reportLength[HidP_Input], 0);
  if (sized.empty()) return;
  for (auto* h : iface->handles) h->DeliverLocked(sized);
}

bool SharingAllows(const BusInterface& iface, DWORD access, DWORD share) {
  if (access == 0) return true;  // a handle without access rights shares with everything
  for (const auto* h : iface.handles) {
    DWORD other = h->Access();
    if (other == 0) continue;
    if ((access & GENERIC_READ) && !(h->Share() & FILE_SHARE_READ)) return false;
    if ((access & GENERIC_WRITE) && !(h->Share() & FILE_SHARE_WRITE)) return false;
    if ((other & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
    if ((other & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
  }
  return true;
}

std::shared_ptr<BusInterface> FindPresentByPathLocked(const std::wstring& key) {
  for (auto& [id, i] : TheBus().interfaces)
    if (i->present && i->description.path == key) return i;
  return nullptr;
}

HANDLE OpenHidPath(LPCWSTR path, DWORD access, DWORD share, DWORD /*disposition*/, DWORD flags) {
  // An open without access rights is a presence probe: it reads the mirror as it stands, which the
  // daemon's added and removed frames keep current, rather than asking the daemon for a round trip.
  if (NormalAccess(access) != 0 || !RemoteBusConnected()) RefreshRemoteBus();
  std::wstring key = Lower(path ? path : L"");
  access = NormalAccess(access);
  if (access != 0) {
    // A device may refuse an open that asks for access; the endpoint is asked without the bus lock.
    std::shared_ptr<BusInterface> iface;
    {
      std::lock_guard<std::mutex> g(BusLock());
      iface = FindPresentByPathLocked(key);
    }
    if (DWORD refused = iface ? iface->HostOperationResult(HostOperation::Open) : 0) {
      SetLastError(refused);
      return INVALID_HANDLE_VALUE;
    }
  }
  std::shared_ptr<HidHandle> handle;
  {
    std::lock_guard<std::mutex> g(BusLock());
    std::shared_ptr<BusInterface> iface = FindPresentByPathLocked(key);
    if (!iface) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    if (!SharingAllows(*iface, access, share)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
    handle = std::make_shared<HidHandle>(iface, access, share, (flags & FILE_FLAG_OVERLAPPED) != 0);
    iface->handles.push_back(handle.get());
  }
  return NewHandle(handle);
}

}  // namespace

std::mutex& BusLock() {
  static auto* m = new std::mutex;
  return *m;
}

const GUID& HidInterfaceGuid() {
  static const GUID guid = {0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
  return guid;
}

void EnsurePathOpener() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterPathOpener(L"\\\\?\\hid#", &OpenHidPath); });
}

namespace {
// A program that opens a HID path before it enumerates still reaches the bus.
const bool g_openerAtStart = (EnsurePathOpener(), true);
}  // namespace

void CompleteOverlapped(LPOVERLAPPED ov, DWORD status, DWORD bytes) {
  if (!ov) return;
  __atomic_store_n(&ov->InternalHigh, static_cast<ULONG_PTR>(bytes), __ATOMIC_RELEASE);
  __atomic_store_n(&ov->Internal, static_cast<ULONG_PTR>(status), __ATOMIC_RELEASE);
  // A wait for the result is on the event's list, or on the unnamed one when the event is not (or no
  // longer) a valid handle: it must be woken either way.
  if (ov->hEvent == nullptr || !SetEvent(ov->hEvent)) NotifyDispatcher();
}

// ---- HidHandle

HidHandle::HidHandle(std::shared_ptr<BusInterface> iface, DWORD access, DWORD share, bool overlapped)
    : iface_(std::move(iface)), access_(access), share_(share), overlapped_(overlapped) {}

bool HidHandle::CanRead() const { return (access_ & GENERIC_READ) != 0; }
bool HidHandle::CanWrite() const { return (access_ & GENERIC_WRITE) != 0; }

BOOL HidHandle::Read(LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov) {
  if (done) *done = 0;
  // A read the device fails fails at once, as a ReadFile that is not even queued.
  if (DWORD failed = iface_->HostOperationResult(HostOperation::Read)) {
    SetLastError(failed);
    return FALSE;
  }
  std::unique_lock<std::mutex> lock(BusLock());
  DWORD length = iface_->collection->reportLength[HidP_Input];
  DWORD error = 0;
  if (closed_) error = ERROR_INVALID_HANDLE;
  else if (!iface_->present) error = ERROR_DEVICE_NOT_CONNECTED;
  else if (!CanRead()) error = ERROR_ACCESS_DENIED;
  else if (length == 0) error = ERROR_INVALID_FUNCTION;
  else if (!buffer || size < length) error = kErrorInvalidUserBuffer;
  else if (overlapped_ && !ov) error = ERROR_INVALID_PARAMETER;
  if (error) {
    SetLastError(error);
    return FALSE;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  if (overlapped_ && queue_.empty()) {
    if (ov->hEvent) ResetEvent(ov->hEvent);
    __atomic_store_n(&ov->InternalHigh, static_cast<ULONG_PTR>(0), __ATOMIC_RELEASE);
    __atomic_store_n(&ov->Internal, static_cast<ULONG_PTR>(STATUS_PENDING), __ATOMIC_RELEASE);
    pending_.push_back({out, ov});
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  if (!overlapped_) {
    // A synchronous read blocks until a report comes or the device or handle goes away.
    ClockWaitUntil(lock, readable_, UINT64_MAX, [this] { return !queue_.empty() || !iface_->present || closed_; });
    if (queue_.empty()) {
      SetLastError(closed_ ? ERROR_OPERATION_ABORTED : ERROR_DEVICE_NOT_CONNECTED);
      return FALSE;
    }
  }
  std::memcpy(out, queue_.front().data(), length);
  queue_.pop_front();
  if (ov) {
    if (ov->hEvent) ResetEvent(ov->hEvent);
    CompleteOverlapped(ov, 0, length);
  }
  if (done) *done = length;
  return TRUE;
}

BOOL HidHandle::Write(LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov) {
  if (done) *done = 0;
  std::vector<uint8_t> report;
  std::shared_ptr<InterfaceEndpoint> endpoint;
  {
    std::lock_guard<std::mutex> g(BusLock());
    DWORD length = iface_->collection->reportLength[HidP_Output];
    DWORD error = 0;
    if (closed_) error = ERROR_INVALID_HANDLE;
    else if (!iface_->present) error = ERROR_DEVICE_NOT_CONNECTED;
    else if (!CanWrite()) error = ERROR_ACCESS_DENIED;
    else if (length == 0) error = ERROR_INVALID_FUNCTION;
    else if (!buffer || size < length) error = ERROR_INVALID_PARAMETER;
    else if (overlapped_ && !ov) error = ERROR_INVALID_PARAMETER;
    else if (!HasReportId(*iface_->collection, HidP_Output, *static_cast<const uint8_t*>(buffer)))
      error = ERROR_INVALID_PARAMETER;
    if (error) {
      SetLastError(error);
      return FALSE;
    }
    report.assign(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + length);
    endpoint = iface_->endpoint;
  }
  DWORD status = endpoint->OutputReport(report);
  if (status != 0) {
    SetLastError(status);
    return FALSE;
  }
  if (ov) {
    if (ov->hEvent) ResetEvent(ov->hEvent);
    CompleteOverlapped(ov, 0, static_cast<DWORD>(report.size()));
  }
  if (done) *done = static_cast<DWORD>(report.size());
  return TRUE;
}

BOOL HidHandle::Cancel() {
  std::lock_guard<std::mutex> g(BusLock());
  CompleteAllLocked(ERROR_OPERATION_ABORTED);
  return TRUE;
}

void HidHandle::Closed() {
  std::lock_guard<std::mutex> g(BusLock());
  closed_ = true;
  CompleteAllLocked(ERROR_OPERATION_ABORTED);
  auto& hs = iface_->handles;
  hs.erase(std::remove(hs.begin(), hs.end(), this), hs.end());
  readable_.notify_all();
}

void HidHandle::CompleteAllLocked(DWORD status) {
  while (!pending_.empty()) {
    auto op = pending_.front();
    pending_.pop_front();
    CompleteOverlapped(op.ov, status, 0);
  }
}

void HidHandle::DeliverLocked(const std::vector<uint8_t>& report) {
  if (closed_ || !CanRead()) return;
  if (!pending_.empty()) {
    auto op = pending_.front();
    pending_.pop_front();
    std::memcpy(op.buffer, report.data(), report.size());
    CompleteOverlapped(op.ov, 0, static_cast<DWORD>(report.size()));
    return;
  }
  queue_.push_back(report);
  while (queue_.size() > inputBuffers_) queue_.pop_front();
  readable_.notify_all();  // a synchronous read of this handle
}

void HidHandle::UnpluggedLocked() {
  queue_.clear();
  CompleteAllLocked(ERROR_DEVICE_NOT_CONNECTED);
  readable_.notify_all();
}

bool HidHandle::SetInputBuffers(ULONG count) {
  if (count < 2 || count > 512) return false;
  std::lock_guard<std::mutex> g(BusLock());
  inputBuffers_ = count;
  while (queue_.size() > inputBuffers_) queue_.pop_front();
  return true;
}

std::shared_ptr<BusInterface> PresentInterfaceOf(HANDLE device) {
  auto handle = ObjectAs<HidHandle>(device);
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(BusLock());
  if (!handle->Interface()->present) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return nullptr;
  }
  return handle->Interface();
}

// ---- registry

InterfaceId AddInterface(const InterfaceDescription& description, std::shared_ptr<InterfaceEndpoint> endpoint,
                         std::string* error) {
  EnsurePathOpener();
  std::vector<CollectionInfo> parsed;
  std::string why;
  if (!ParseReportDescriptor(description.reportDescriptor.data(), description.reportDescriptor.size(), parsed,
                             &why)) {
    if (error) *error = "report descriptor: " + why;
    return 0;
  }
  if (parsed.size() != 1) {
    if (error) *error = "an interface has exactly one top-level collection";
    return 0;
  }
  if (!endpoint) {
    if (error) *error = "no endpoint";
    return 0;
  }
  auto iface = std::make_shared<BusInterface>();
  iface->description = description;
  iface->description.path = Lower(description.path);
  iface->collection = std::make_shared<const CollectionInfo>(std::move(parsed.front()));
  iface->endpoint = std::move(endpoint);
  std::lock_guard<std::recursive_mutex> order(ObserverLock());
  {
    std::lock_guard<std::mutex> g(BusLock());
    for (auto& [id, other] : TheBus().interfaces)
      if (other->description.path == iface->description.path) {
        if (error) *error = "path already on the bus";
        return 0;
      }
    iface->id = TheBus().nextId++;
    TheBus().interfaces[iface->id] = iface;
  }
  if (auto* o = g_observer.load()) o->InterfaceAdded({iface->id, iface->description});
  NotifyInterfaceChange(iface->description.path, true);
  return iface->id;
}

void RemoveInterface(InterfaceId id) {
  std::lock_guard<std::recursive_mutex> order(ObserverLock());
  std::wstring path;
  {
    std::lock_guard<std::mutex> g(BusLock());
    auto iface = FindLocked(id);
    if (!iface) return;
    iface->present = false;
    for (auto* h : iface->handles) h->UnpluggedLocked();
    path = iface->description.path;
    TheBus().interfaces.erase(id);
  }
  if (auto* o = g_observer.load()) o->InterfaceRemoved(id);
  NotifyInterfaceChange(path, false);
}

bool InterfacePresent(InterfaceId id) {
  std::lock_guard<std::mutex> g(BusLock());
  return FindLocked(id) != nullptr;
}

void SetInterfaceVersion(InterfaceId id, uint16_t versionNumber) {
  std::lock_guard<std::mutex> g(BusLock());
  if (auto iface = FindLocked(id)) iface->description.versionNumber = versionNumber;
}

void SetArmedHostFaults(InterfaceId id, uint32_t operations) {
  std::lock_guard<std::recursive_mutex> order(ObserverLock());
  {
    std::lock_guard<std::mutex> g(BusLock());
    auto iface = FindLocked(id);
    if (!iface || iface->armedHostFaults.exchange(operations) == operations) return;
  }
  if (auto* o = g_observer.load()) o->HostFaultsArmed(id, operations);
}

DWORD TryHostOperation(InterfaceId id, HostOperation op) {
  std::shared_ptr<BusInterface> iface;
  {
    std::lock_guard<std::mutex> g(BusLock());
    iface = FindLocked(id);
  }
  return iface ? iface->HostOperationResult(op) : 0;
}

void SendInputReport(InterfaceId id, std::vector<uint8_t> report, uint32_t delayMs) {
  std::lock_guard<std::recursive_mutex> order(ObserverLock());
  if (!InterfacePresent(id)) return;
  if (auto* o = g_observer.load()) o->InputReport(id, report, delayMs);
  if (delayMs == 0) {
    DeliverNow(id, report);
    return;
  }
  TheScheduler().Post(delayMs, [id, report = std::move(report)] { DeliverNow(id, report); });
}

void RunOnClock(uint32_t delayMs, std::function<void()> fn) { TheScheduler().Post(delayMs, std::move(fn)); }

std::vector<InterfaceSnapshot> ListInterfaces() {
  std::lock_guard<std::mutex> g(BusLock());
  std::vector<InterfaceSnapshot> out;
  for (auto& [id, iface] : TheBus().interfaces) out.push_back({id, iface->description, iface->armedHostFaults.load()});
  return out;
}

namespace {
// The endpoint of a present interface, for a report of exactly its own report id's length (what a handle on
// this bus would have passed); null with the error otherwise.
std::shared_ptr<InterfaceEndpoint> EndpointFor(InterfaceId id, HIDP_REPORT_TYPE type,
                                               const std::vector<uint8_t>& report, DWORD* error) {
  std::lock_guard<std::mutex> g(BusLock());
  auto iface = FindLocked(id);
  if (!iface) {
    *error = ERROR_DEVICE_NOT_CONNECTED;
    return nullptr;
  }
  if (iface->collection->reportLength[type] == 0) {
    *error = ERROR_INVALID_FUNCTION;
    return nullptr;
  }
  size_t expected = report.empty() ? 0 : iface->collection->ReportLength(type, report[0]);
  if (expected == 0 || report.size() != expected) {
    *error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  return iface->endpoint;
}
}  // namespace

DWORD DeliverOutputReport(InterfaceId id, const std::vector<uint8_t>& report) {
  DWORD error = 0;
  auto e = EndpointFor(id, HidP_Output, report, &error);
  return e ? e->OutputReport(report) : error;
}
DWORD DeliverSetFeature(InterfaceId id, const std::vector<uint8_t>& report) {
  DWORD error = 0;
  auto e = EndpointFor(id, HidP_Feature, report, &error);
  return e ? e->SetFeature(report) : error;
}
DWORD DeliverGetFeature(InterfaceId id, std::vector<uint8_t>& report) {
  DWORD error = 0;
  auto e = EndpointFor(id, HidP_Feature, report, &error);
  return e ? e->GetFeature(report) : error;
}
DWORD DeliverGetInputReport(InterfaceId id, std::vector<uint8_t>& report) {
  DWORD error = 0;
  auto e = EndpointFor(id, HidP_Input, report, &error);
  return e ? e->GetInputReport(report) : error;
}

void SetBusObserver(BusObserver* observer) {
  std::lock_guard<std::recursive_mutex> order(ObserverLock());
  g_observer.store(observer);
}

}  // namespace plat::hid
