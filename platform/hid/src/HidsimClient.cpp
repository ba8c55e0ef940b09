// The hidsim client: while the daemon's socket exists, the daemon's interfaces are mirrored on this
// process's bus, so that SetupAPI, CreateFileW and HID.DLL see them as they see in-process models. Reports
// to a mirrored interface go to the daemon and wait for its answer; its input reports come back with their
// delay, which runs on this process's clock.
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "HidHandle.h"
#include "plat_hid/SimProtocol.h"

namespace plat::hid {

namespace {

using namespace wire;

// How long a request may wait for the daemon, in real time: this is inter-process plumbing, not device
// timing, and a virtual clock must not make it wait forever.
constexpr auto kDaemonTimeout = std::chrono::seconds(10);

class RemoteBus {
 public:
  void Refresh() {
    std::lock_guard<std::mutex> serial(refreshMutex_);
    uint64_t gen;
    {
      std::lock_guard<std::mutex> g(mutex_);
      gen = connected_ ? generation_ : 0;
    }
    if (gen) {
      // The daemon writes every change of its bus into this process's socket before it tells anyone
      // that the change is done: once the reader has handled all that came, the mirror is current.
      // (A daemon going away closes the socket: the reader then takes its devices off the bus.)
      CatchUp(gen);
      return;
    }
    int fd = ConnectToDaemon(SocketPath());
    if (fd < 0) return;
    uint32_t seq;
    auto progress = std::make_shared<ReaderProgress>();
    {
      std::lock_guard<std::mutex> g(mutex_);
      fd_ = fd;
      connected_ = true;
      gen = ++generation_;
      progress_ = progress;
      seq = nextSeq_++;
      pending_[seq] = {};
    }
    std::thread([this, fd, gen, progress] {
      pthread_setname_np(pthread_self(), "hidsim reader");
      ReadLoop(fd, gen, *progress);
    }).detach();
    // The daemon answers the greeting with every interface it has, then Synced.
    if (!Send(gen, Writer(Frame::HelloBus).U32(seq).Data())) return;
    Wait(seq, nullptr);
  }

  // Sends a request and waits for its answer. The frame is built with a place for the sequence number
  // after its type (Writer(type).U32(0), then the fields); the number is put in here.
  DWORD Request(uint64_t gen, Writer frame, std::vector<uint8_t>* reply) {
    uint32_t seq;
    {
      std::lock_guard<std::mutex> g(mutex_);
      if (!connected_ || gen != generation_) return ERROR_DEVICE_NOT_CONNECTED;
      seq = nextSeq_++;
      pending_[seq] = {};
    }
    frame.PatchU32(1, seq);
    if (!Send(gen, frame.Data())) {
      std::lock_guard<std::mutex> g(mutex_);
      pending_.erase(seq);
      return ERROR_DEVICE_NOT_CONNECTED;
    }
    return Wait(seq, reply);
  }

  uint64_t Generation() {
    std::lock_guard<std::mutex> g(mutex_);
    return connected_ ? generation_ : 0;
  }

 private:
  // What the reader has taken from the socket and handled; whether someone waits for it to catch up.
  struct ReaderProgress {
    FrameReader::Intake taken;
    std::atomic<uint64_t> handled{0};
    std::atomic<bool> watched{false};
  };

  void CatchUp(uint64_t gen) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::shared_ptr<ReaderProgress> progress = progress_;
    const int fd = fd_;
    progress->watched = true;
    cv_.wait_for(lock, kDaemonTimeout, [&] {
      if (!connected_ || gen != generation_) return true;
      // Empty socket first: a byte the receive took before counts as received, or the receive is on.
      int unread = 0;
      if (::ioctl(fd, FIONREAD, &unread) != 0 || unread != 0) return false;
      // A daemon that has gone leaves no bytes but its hang-up: the reader has yet to take its devices off.
      pollfd hup{fd, POLLRDHUP, 0};
      if (::poll(&hup, 1, 0) != 0) return false;
      return !progress->taken.receiving && progress->taken.received == progress->handled;
    });
    progress->watched = false;
  }

  struct Pending {
    bool done = false;
    DWORD status = 0;
    std::vector<uint8_t> bytes;
    std::shared_ptr<std::condition_variable> waiter;  // the requesting thread's own, while it waits
  };

  bool Send(uint64_t gen, const std::vector<uint8_t>& frame) {
    int fd;
    {
      std::lock_guard<std::mutex> g(mutex_);
      if (!connected_ || gen != generation_) return false;
      fd = fd_;
    }
    std::lock_guard<std::mutex> g(sendMutex_);
    return SendFrame(fd, frame);
  }

  // The answer wakes only the thread that waits for it.
  DWORD Wait(uint32_t seq, std::vector<uint8_t>* reply) {
    thread_local auto own = std::make_shared<std::condition_variable>();
    std::unique_lock<std::mutex> lock(mutex_);
    pending_[seq].waiter = own;
    bool done = own->wait_for(lock, kDaemonTimeout, [&] { return pending_[seq].done; });
    Pending p = std::move(pending_[seq]);
    pending_.erase(seq);
    if (!done) return ERROR_TIMEOUT;
    if (reply) *reply = std::move(p.bytes);
    return p.status;
  }

  void Answer(uint32_t seq, DWORD status, std::vector<uint8_t> bytes) {
    std::shared_ptr<std::condition_variable> waiter;
    {
      std::lock_guard<std::mutex> g(mutex_);
      auto it = pending_.find(seq);
      if (it == pending_.end()) return;
      it->second.done = true;
      it->second.status = status;
      it->second.bytes = std::move(bytes);
      waiter = it->second.waiter;
    }
    // Woken outside the lock, the waiter takes it at once.
    if (waiter) waiter->notify_one();
  }

  void ReadLoop(int fd, uint64_t gen, ReaderProgress& progress);

  // After each frame: whoever waits for the reader to catch up looks again.
  void HandledFrame(ReaderProgress& progress, size_t frameSize) {
    progress.handled += 4 + frameSize;
    if (!progress.watched) return;
    { std::lock_guard<std::mutex> g(mutex_); }
    cv_.notify_all();
  }

  std::mutex refreshMutex_;
  std::mutex mutex_;
  std::mutex sendMutex_;
  std::condition_variable cv_;  // the connection's state, and the reader's catching up
  std::shared_ptr<ReaderProgress> progress_;
  int fd_ = -1;
  bool connected_ = false;
  uint64_t generation_ = 0;
  uint32_t nextSeq_ = 1;
  std::map<uint32_t, Pending> pending_;
};

RemoteBus& TheRemote() {
  static auto* r = new RemoteBus;  // its reader thread may outlive static destruction
  return *r;
}

class RemoteEndpoint : public InterfaceEndpoint {
 public:
  RemoteEndpoint(uint64_t gen, uint64_t key) : gen_(gen), key_(key) {}
  DWORD OutputReport(const std::vector<uint8_t>& report) override { return Call(Frame::Output, report, nullptr); }
  DWORD SetFeature(const std::vector<uint8_t>& report) override { return Call(Frame::SetFeature, report, nullptr); }
  DWORD GetFeature(std::vector<uint8_t>& report) override { return Call(Frame::GetFeature, report, &report); }
  DWORD GetInputReport(std::vector<uint8_t>& report) override { return Call(Frame::GetInput, report, &report); }
  // Asked only while the daemon says the operation is armed: the daemon's model counts the tries.
  DWORD HostOperationResult(HostOperation op) override {
    return TheRemote().Request(gen_, std::move(Writer(Frame::HostTry).U32(0).U64(key_).U8(static_cast<uint8_t>(op))),
                               nullptr);
  }

 private:
  DWORD Call(Frame type, const std::vector<uint8_t>& report, std::vector<uint8_t>* reply) {
    std::vector<uint8_t> answer;
    DWORD status = TheRemote().Request(gen_, std::move(Writer(type).U32(0).U64(key_).Bytes(report)), &answer);
    if (status == 0 && reply) *reply = std::move(answer);
    return status;
  }
  uint64_t gen_;
  uint64_t key_;
};

void RemoteBus::ReadLoop(int fd, uint64_t gen, ReaderProgress& progress) {
  std::map<uint64_t, InterfaceId> mirrors;  // daemon key -> local interface; this thread's own
  std::vector<uint8_t> frame;
  FrameReader frames(fd);
  frames.CountInto(&progress.taken);
  for (; frames.Next(frame); HandledFrame(progress, frame.size())) {
    Reader r(frame);
    Frame type = r.Type();
    if (type == Frame::Added) {
      uint64_t key = r.U64();
      InterfaceDescription d;
      d.path = r.WStr();
      d.vendorId = r.U16();
      d.productId = r.U16();
      d.versionNumber = r.U16();
      d.reportDescriptor = r.Bytes();
      d.manufacturer = r.WStr();
      d.product = r.WStr();
      d.serialNumber = r.WStr();
      if (!r.Ok() || mirrors.count(key)) continue;
      if (InterfaceId id = AddInterface(d, std::make_shared<RemoteEndpoint>(gen, key))) mirrors[key] = id;
    } else if (type == Frame::Removed) {
      uint64_t key = r.U64();
      auto it = mirrors.find(key);
      if (it == mirrors.end()) continue;
      RemoveInterface(it->second);
      mirrors.erase(it);
    } else if (type == Frame::Armed) {
      uint64_t key = r.U64();
      uint32_t operations = r.U32();
      auto it = mirrors.find(key);
      if (r.Ok() && it != mirrors.end()) SetArmedHostFaults(it->second, operations & kAllHostOperations);
    } else if (type == Frame::Input) {
      uint64_t key = r.U64();
      uint32_t delay = r.U32();
      auto bytes = r.Bytes();
      auto it = mirrors.find(key);
      if (r.Ok() && it != mirrors.end()) SendInputReport(it->second, std::move(bytes), delay);
    } else if (type == Frame::Result) {
      uint32_t seq = r.U32();
      uint32_t status = r.U32();
      auto bytes = r.Bytes();
      Answer(seq, r.Ok() ? status : ERROR_GEN_FAILURE, std::move(bytes));
    } else if (type == Frame::Synced) {
      Answer(r.U32(), 0, {});
    }
  }
  // The daemon is gone: its devices leave this process's bus.
  for (auto& [key, id] : mirrors) RemoveInterface(id);
  std::lock_guard<std::mutex> g(mutex_);
  if (gen == generation_) {
    connected_ = false;
    fd_ = -1;
  }
  ::close(fd);
  for (auto& [seq, p] : pending_)
    if (!p.done) {
      p.done = true;
      p.status = ERROR_DEVICE_NOT_CONNECTED;
      if (p.waiter) p.waiter->notify_one();
    }
  cv_.notify_all();
}

}  // namespace

void RefreshRemoteBus() { TheRemote().Refresh(); }

bool RemoteBusConnected() { return TheRemote().Generation() != 0; }

}  // namespace plat::hid
