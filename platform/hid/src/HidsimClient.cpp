// The hidsim client: while the daemon's socket exists, the daemon's interfaces are mirrored on this
// process's bus, so that SetupAPI, CreateFileW and HID.DLL see them as they see in-process models. Reports
// to a mirrored interface go to the daemon and wait for its answer; its input reports come back with their
// delay, which runs on this process's clock. A request goes on a connection of its own, on which the
// requesting thread itself reads the answer and what the request made the daemon's bus send (the device's
// reply): an exchange wakes only the requester, not the reader and then the requester.
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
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

// One connection to the daemon: its mirrored interfaces, and its request connection.
struct Link {
  explicit Link(uint64_t g) : gen(g) {}
  ~Link() {
    if (requestFd >= 0) ::close(requestFd);
  }
  const uint64_t gen;
  // Daemon key -> local interface; taken by the reader and by a requester that reads its answer.
  std::recursive_mutex mirrorsMutex;
  std::map<uint64_t, InterfaceId> mirrors;
  bool ended = false;  // the reader took the daemon's devices off the bus: nothing is mirrored again
  // The request connection: one request at a time, read by its requester (none: requests go on the bus
  // connection, and the reader hands out their answers).
  std::mutex requestMutex;
  int requestFd = -1;
  std::unique_ptr<FrameReader> requestFrames;
};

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
    std::shared_ptr<Link> link;
    {
      std::lock_guard<std::mutex> g(mutex_);
      fd_ = fd;
      connected_ = true;
      gen = ++generation_;
      progress_ = progress;
      link = link_ = std::make_shared<Link>(gen);
      seq = nextSeq_++;
      pending_[seq] = {};
    }
    std::thread([this, fd, link, progress] {
      pthread_setname_np(pthread_self(), "hidsim reader");
      ReadLoop(fd, link, *progress);
    }).detach();
    // The daemon answers the greeting with every interface it has, then Synced with the connection's token.
    if (!Send(gen, Writer(Frame::HelloBus).U32(seq).Data())) return;
    std::vector<uint8_t> token;
    if (Wait(seq, &token) == 0 && token.size() == 8) OpenRequestConnection(*link, token);
  }

  // Sends a request and waits for its answer. The frame is built with a place for the sequence number
  // after its type (Writer(type).U32(0), then the fields); the number is put in here.
  DWORD Request(uint64_t gen, Writer frame, std::vector<uint8_t>* reply) {
    uint32_t seq;
    std::shared_ptr<Link> link;
    {
      std::lock_guard<std::mutex> g(mutex_);
      if (!connected_ || gen != generation_) return ERROR_DEVICE_NOT_CONNECTED;
      seq = nextSeq_++;
      link = link_;
    }
    {
      std::lock_guard<std::mutex> one(link->requestMutex);
      if (link->requestFd >= 0) return RequestDirect(*link, seq, frame, reply);
    }
    {
      std::lock_guard<std::mutex> g(mutex_);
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

  void ReadLoop(int fd, const std::shared_ptr<Link>& link, ReaderProgress& progress);
  void OpenRequestConnection(Link& link, const std::vector<uint8_t>& token);
  DWORD RequestDirect(Link& link, uint32_t seq, Writer& frame, std::vector<uint8_t>* reply);
  // What the daemon's bus did (Added, Removed, Armed, Input); false for any other frame.
  static bool HandleBusFrame(Link& link, const std::vector<uint8_t>& frame);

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
  std::shared_ptr<Link> link_;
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

bool RemoteBus::HandleBusFrame(Link& link, const std::vector<uint8_t>& frame) {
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
    std::lock_guard<std::recursive_mutex> g(link.mirrorsMutex);
    if (!r.Ok() || link.ended || link.mirrors.count(key)) return true;
    if (InterfaceId id = AddInterface(d, std::make_shared<RemoteEndpoint>(link.gen, key))) link.mirrors[key] = id;
  } else if (type == Frame::Removed) {
    uint64_t key = r.U64();
    std::lock_guard<std::recursive_mutex> g(link.mirrorsMutex);
    auto it = link.mirrors.find(key);
    if (it == link.mirrors.end()) return true;
    RemoveInterface(it->second);
    link.mirrors.erase(it);
  } else if (type == Frame::Armed) {
    uint64_t key = r.U64();
    uint32_t operations = r.U32();
    std::lock_guard<std::recursive_mutex> g(link.mirrorsMutex);
    auto it = link.mirrors.find(key);
    if (r.Ok() && it != link.mirrors.end()) SetArmedHostFaults(it->second, operations & kAllHostOperations);
  } else if (type == Frame::Input) {
    uint64_t key = r.U64();
    uint32_t delay = r.U32();
    auto bytes = r.Bytes();
    InterfaceId id = 0;
    {
      std::lock_guard<std::recursive_mutex> g(link.mirrorsMutex);
      auto it = link.mirrors.find(key);
      if (r.Ok() && it != link.mirrors.end()) id = it->second;
    }
    if (id != 0) SendInputReport(id, std::move(bytes), delay);
  } else {
    return false;
  }
  return true;
}

void RemoteBus::OpenRequestConnection(Link& link, const std::vector<uint8_t>& token) {
  int fd = ConnectToDaemon(SocketPath());
  if (fd < 0) return;
  Reader t(token);
  const uint64_t value = t.U64();
  std::vector<uint8_t> answer;
  // Refused or unanswered: the requests go on the bus connection.
  if (!SendFrame(fd, Writer(Frame::HelloRequests).U32(0).U64(value).Data()) ||
      !ReceiveFrame(fd, answer, static_cast<int>(std::chrono::milliseconds(kDaemonTimeout).count())) ||
      Reader(answer).Type() != Frame::Synced) {
    ::close(fd);
    return;
  }
  std::lock_guard<std::mutex> one(link.requestMutex);
  link.requestFd = fd;
  link.requestFrames = std::make_unique<FrameReader>(fd);
}

DWORD RemoteBus::RequestDirect(Link& link, uint32_t seq, Writer& frame, std::vector<uint8_t>* reply) {
  frame.PatchU32(1, seq);
  // A connection that failed once is left: the later requests go on the bus connection.
  auto give_up = [&link](DWORD status) {
    ::close(link.requestFd);
    link.requestFd = -1;
    link.requestFrames.reset();
    return status;
  };
  if (!SendFrame(link.requestFd, frame.Data())) return give_up(ERROR_DEVICE_NOT_CONNECTED);
  const auto deadline = std::chrono::steady_clock::now() + kDaemonTimeout;
  std::vector<uint8_t> answer;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return give_up(ERROR_TIMEOUT);
    if (!link.requestFrames->Next(answer, static_cast<int>(left)))
      return give_up(std::chrono::steady_clock::now() >= deadline ? ERROR_TIMEOUT : ERROR_DEVICE_NOT_CONNECTED);
    if (HandleBusFrame(link, answer)) continue;
    Reader r(answer);
    if (r.Type() != Frame::Result || r.U32() != seq) continue;
    const uint32_t status = r.U32();
    auto bytes = r.Bytes();
    if (!r.Ok()) return ERROR_GEN_FAILURE;
    if (reply) *reply = std::move(bytes);
    return status;
  }
}

void RemoteBus::ReadLoop(int fd, const std::shared_ptr<Link>& link, ReaderProgress& progress) {
  const uint64_t gen = link->gen;
  std::vector<uint8_t> frame;
  FrameReader frames(fd);
  frames.CountInto(&progress.taken);
  for (; frames.Next(frame); HandledFrame(progress, frame.size())) {
    if (HandleBusFrame(*link, frame)) continue;
    Reader r(frame);
    Frame type = r.Type();
    if (type == Frame::Result) {
      uint32_t seq = r.U32();
      uint32_t status = r.U32();
      auto bytes = r.Bytes();
      Answer(seq, r.Ok() ? status : ERROR_GEN_FAILURE, std::move(bytes));
    } else if (type == Frame::Synced) {
      // The greeting's answer carries the connection's token, for the request connection.
      const uint32_t seq = r.U32();
      r.U64();
      std::vector<uint8_t> token;
      if (r.Ok()) token.assign(frame.begin() + 5, frame.begin() + 13);
      Answer(seq, 0, std::move(token));
    }
  }
  // The daemon is gone: its devices leave this process's bus.
  {
    std::lock_guard<std::recursive_mutex> g(link->mirrorsMutex);
    for (auto& [key, id] : link->mirrors) RemoveInterface(id);
    link->mirrors.clear();
    link->ended = true;
  }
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
