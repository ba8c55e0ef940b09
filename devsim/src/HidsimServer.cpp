#include "HidsimServer.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <sstream>
#include <thread>

#include "plat/desktop_dir.h"
#include "plat_hid/SimProtocol.h"
#include "windows.h"

namespace devsim {

using namespace plat::hid::wire;

namespace {

// Connections served at once; more are closed as they come (each costs two threads).
constexpr int kMaxConnections = 32;
// A new connection says what it is within this time, or is closed.
constexpr int kHelloMs = 5000;
// Frames waiting for a peer that reads slowly; past this it is taken for one that stopped reading.
constexpr size_t kMaxQueuedBytes = 8u << 20;
// The longest capture a command may ask a model to keep (reports).
constexpr size_t kMaxCaptureLimit = 1u << 20;

}  // namespace

// Frames go out at once while the peer's socket takes them, and otherwise through a queue and a writer
// thread of the connection's own, so that a peer that stops reading holds up neither the sender nor the
// other peers: its sends time out and it is shut down. Frames written at once are in the peer's socket
// when the call returns: a broadcast of a plug reaches every bus client before the command line hears
// that the plug is done, so a client that has read its socket empty knows the bus as the daemon does.
struct HidsimServer::Connection {
  int fd = -1;
  bool bus = false;  // its reading thread's own
  uint64_t token = 0;  // a bus connection's, named by its process's request connection
  std::weak_ptr<Connection> busOfRequests;  // a request connection's bus connection; its reading thread's own
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::vector<uint8_t>> queue;  // frames as the wire carries them, one or more per entry
  size_t queuedBytes = 0;
  bool sending = false;  // the writer writes to the socket
  bool closing = false;
  bool broken = false;
  std::thread writer;

  void Start() { writer = std::thread([this] { WriterLoop(); }); }

  bool Send(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> bytes;
    return AppendFrame(bytes, frame) && Push(std::move(bytes));
  }

  // Frames (AppendFrame's bytes): what the socket takes now goes at once, the rest after what is queued.
  // Never waits. False when the peer is given up on (it stopped reading, or the connection ends).
  bool Push(std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> g(mutex);
    if (broken || closing) return false;
    if (sending || !queue.empty()) return QueueLocked(std::move(bytes));
    ssize_t sent;
    do {
      sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    if (sent == static_cast<ssize_t>(bytes.size())) return true;
    if (sent < 0 && errno != EAGAIN) {
      BreakLocked();
      return false;
    }
    if (sent > 0) bytes.erase(bytes.begin(), bytes.begin() + sent);
    return QueueLocked(std::move(bytes));
  }

  // Ends the writer once the queued frames are out (or the peer is given up on).
  void Finish() {
    {
      std::lock_guard<std::mutex> g(mutex);
      closing = true;
      cv.notify_one();
    }
    if (writer.joinable()) writer.join();
  }

 private:
  bool QueueLocked(std::vector<uint8_t> bytes) {
    if (queuedBytes + bytes.size() > kMaxQueuedBytes) {
      BreakLocked();
      return false;
    }
    queuedBytes += bytes.size();
    queue.push_back(std::move(bytes));
    cv.notify_one();
    return true;
  }

  // Wakes the reading thread too: its receive sees the end of the connection.
  void BreakLocked() {
    broken = true;
    queue.clear();
    queuedBytes = 0;
    ::shutdown(fd, SHUT_RDWR);
  }

  void WriterLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      cv.wait(lock, [this] { return broken || closing || !queue.empty(); });
      if (broken || queue.empty()) return;
      std::vector<uint8_t> bytes = std::move(queue.front());
      queue.pop_front();
      queuedBytes -= bytes.size();
      sending = true;
      lock.unlock();
      bool sent = SendFrames(fd, bytes, kSendTimeoutMs);
      lock.lock();
      sending = false;
      if (!sent) {
        BreakLocked();
        return;
      }
    }
  }
};

namespace {

// The bus connection whose process's request this thread serves (on that connection or on the process's
// request connection), and the frames gathered for it meanwhile: what the request makes the bus broadcast
// (the device's reply report) goes with the answer, in one write.
thread_local const void* t_served = nullptr;
thread_local std::vector<uint8_t>* t_gathered = nullptr;

class ServingScope {
 public:
  ServingScope(const void* connection, std::vector<uint8_t>* gathered) {
    t_served = connection;
    t_gathered = gathered;
  }
  ~ServingScope() {
    t_served = nullptr;
    t_gathered = nullptr;
  }
  ServingScope(const ServingScope&) = delete;
  ServingScope& operator=(const ServingScope&) = delete;
};

}  // namespace

namespace {

const char kUsage[] =
    "usage: hidsim serve [--socket PATH] [--plug MODEL [PLUG OPTION]...]...\n"
    "       hidsim plug wired|receiver|receiver2|keyboard|keyboard-receiver [--version V] [--kind K]\n"
    "              [--instance N] [--share ID]\n"
    "       hidsim plug mousepad|headset [--version V] [--instance N]\n"
    "       hidsim plug receiver2-upgradable [--boot-loader] [--version V] [--switch-delay MS]\n"
    "              [--return-delay MS] [--reply-delay MS] [--instance N]\n"
    "              [--fault no-reply|status|write|vanish|reset|reset-elsewhere[:COMMAND[:SKIP]]]...\n"
    "       hidsim unplug ID | replug ID | list | stop\n"
    "       hidsim link ID up|down|down-for TRIES | word echo|LENGTH OFFSET   the out-of-reach word's\n"
    "              bytes 4 and 5-6: the request's (echo, the default) or these\n"
    "       hidsim event ID sync|sync-profile|reactive|count|key-press K|key-release K|profile P|stage S|code C\n"
    "       hidsim battery ID PERCENT [CHARGE]\n"
    "       hidsim phone ID KIND      the phone on a mouse pad: 0 none, 1-3\n"
    "       hidsim firmware ID VERSION\n"
    "       hidsim delay ID MS\n"
    "       hidsim fault ID clear | no-reply|late|stray|status-ff|status-fe|bad-crc|link-down|unplug\n"
    "              [command=C] [skip=N] [count=N] [delay=MS] [stray=C] [strays=N] [drop] [crc-byte=N]\n"
    "              [stray-length=N] [stray-offset=N] [after-receive]\n"
    "       hidsim fault ID led-report [skip=N] [count=N]     the headset's LED reports fail\n"
    "       hidsim fault ID enumeration|open|attributes|read [interface=command|events] [skip=N] [count=N]\n"
    "              the host's listing, open for access, attribute read or read of an interface fails\n"
    "              (count=-1: every try; read: the event interface unless told otherwise)\n"
    "       hidsim keys ID COUNT     the key count of the device information (byte 5)\n"
    "       hidsim set ID AREA OFFSET BYTE...   write bytes into an area (info, power, config, keys,\n"
    "              keys-alt, key-codes, macro, recoil, colors, light)\n"
    "       hidsim reset ID | dump ID | capture ID [clear | limit N]   limit: keep the last N reports\n"
    "       hidsim state ID          an upgradable receiver's mode, firmware and boot-loader packets\n"
    "Models: wired (mouse 320f:225a), receiver (its receiver 320f:225b), receiver2 (the second model's\n"
    "receiver 320f:2260), receiver2-upgradable (the same with its boot loader), keyboard and\n"
    "keyboard-receiver (0000:0000, as the keyboard's table rows), mousepad (320f:1004), headset\n"
    "(0c76:1630). --share ID puts a cable and a receiver in front of one mouse or one keyboard.\n"
    "The socket is $HIDSIM_SOCKET, or hidsim.sock in the desktop directory.\n";

bool Number(const std::string& s, long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  if (*end) return false;
  *out = v;
  return true;
}

std::string Hex(const std::vector<uint8_t>& b) {
  std::string out;
  char x[4];
  for (size_t i = 0; i < b.size(); ++i) {
    std::snprintf(x, sizeof x, "%02x", b[i]);
    if (i) out += ' ';
    out += x;
  }
  return out;
}

// Between the mode switch and the boot loader's arrival (or after it vanished) neither mode is on the bus.
const char* ModeName(const UpgradableReceiver& receiver) {
  return receiver.InBootLoader() ? "boot-loader" : receiver.InApplicationMode() ? "application" : "absent";
}

// "KIND[:COMMAND[:SKIP]]": a boot-loader fault on packets of that command byte (any when absent), after
// SKIP of them passed.
bool ParseBootFault(const std::string& text, BootFault* fault) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  static const std::pair<const char*, BootFaultKind> kinds[] = {{"no-reply", BootFaultKind::NoReply},
                                                                {"status", BootFaultKind::Status0001},
                                                                {"write", BootFaultKind::WriteFailure},
                                                                {"vanish", BootFaultKind::Vanish},
                                                                {"reset", BootFaultKind::Reset},
                                                                {"reset-elsewhere", BootFaultKind::ResetElsewhere}};
  bool known = false;
  for (auto& [name, kind] : kinds)
    if (parts[0] == name) {
      fault->kind = kind;
      known = true;
    }
  long v = 0;
  if (!known || parts.size() > 3) return false;
  if (parts.size() > 1) {
    if (!Number(parts[1], &v) || v < 0 || v > 0xFF) return false;
    fault->command = static_cast<int>(v);
  }
  if (parts.size() > 2) {
    if (!Number(parts[2], &v) || v < 0) return false;
    fault->skip = static_cast<int>(v);
  }
  return true;
}

}  // namespace

HidsimServer::HidsimServer(std::string socketPath) : path_(std::move(socketPath)) {}

HidsimServer::~HidsimServer() {
  plat::hid::SetBusObserver(nullptr);
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(path_.c_str());
  }
}

bool HidsimServer::Start(std::string* error) {
  sockaddr_un addr{};
  if (path_.empty()) {
    *error = "no socket path: the desktop directory cannot be used";
    return false;
  }
  if (path_.size() >= sizeof(addr.sun_path)) {
    *error = "socket path too long: " + path_;
    return false;
  }
  int probe = ConnectToDaemon(path_);
  if (probe >= 0) {
    ::close(probe);
    *error = "another hidsim already serves " + path_;
    return false;
  }
  // The socket's folder may be a desktop directory that no program has made yet.
  if (size_t slash = path_.rfind('/'); slash != std::string::npos && slash > 0) {
    std::string folder = path_.substr(0, slash);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 && !plat::MakePrivateDirectory(folder, error)) return false;
  }
  ::unlink(path_.c_str());  // a socket left by a daemon that died
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 16) != 0) {
    *error = "cannot listen on " + path_ + ": " + std::strerror(errno);
    return false;
  }
  ::chmod(path_.c_str(), 0600);  // the user's own processes only, like the desktop directory
  plat::hid::SetBusObserver(this);
  std::thread([this] { AcceptLoop(); }).detach();
  return true;
}

bool HidsimServer::StopRequested() const { return stop_; }

void HidsimServer::AcceptLoop() {
  for (;;) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Only the user's own processes; and no more of them than the cap at once.
    if (!PeerIsThisUser(fd) || connections_.load() >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    ++connections_;
    try {
      auto c = std::make_shared<Connection>();
      c->fd = fd;
      c->Start();
      std::thread([this, c] { ServeGuarded(c); }).detach();
    } catch (const std::exception&) {  // no thread to be had: the peer sees a closed connection
      ::shutdown(fd, SHUT_RDWR);
      --connections_;
    }
  }
}

void HidsimServer::ServeGuarded(std::shared_ptr<Connection> c) {
  // The last guard: whatever a peer sends, it never ends the daemon from this thread.
  try {
    Serve(c);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hidsim: a connection failed: %s\n", e.what());
  }
  if (c->bus) {
    std::lock_guard<std::mutex> g(clientsMutex_);
    busClients_.erase(std::remove(busClients_.begin(), busClients_.end(), c), busClients_.end());
  }
  c->Finish();
  ::close(c->fd);
  --connections_;
}

void HidsimServer::Serve(const std::shared_ptr<Connection>& c) {
  std::vector<uint8_t> frame;
  FrameReader frames(c->fd);
  // Bus clients wait for events between their requests; a connection that never speaks is closed.
  for (int idle = kHelloMs; frames.Next(frame, idle); idle = -1) {
    Reader r(frame);
    Frame type = r.Type();
    uint32_t seq = r.U32();
    if (!r.Ok()) break;
    switch (type) {
      case Frame::HelloBus: {
        // Every present interface first, then the greeting's answer; later changes follow in order.
        std::lock_guard<std::mutex> g(clientsMutex_);
        for (auto& s : plat::hid::ListInterfaces()) {
          const auto& d = s.description;
          c->Send(Writer(Frame::Added)
                      .U64(s.id).WStr(d.path).U16(d.vendorId).U16(d.productId).U16(d.versionNumber)
                      .Bytes(d.reportDescriptor).WStr(d.manufacturer).WStr(d.product).WStr(d.serialNumber)
                      .Data());
          if (s.armedHostFaults) c->Send(Writer(Frame::Armed).U64(s.id).U32(s.armedHostFaults).Data());
        }
        if (!c->bus) {
          busClients_.push_back(c);
          c->token = ++nextToken_;
        }
        c->bus = true;
        c->Send(Writer(Frame::Synced).U32(seq).U64(c->token).Data());
        break;
      }
      case Frame::HelloRequests: {
        const uint64_t token = r.U64();
        if (!r.Ok()) break;
        std::lock_guard<std::mutex> g(clientsMutex_);
        for (auto& b : busClients_)
          if (b->token == token) c->busOfRequests = b;
        // Refused (Result) when no bus connection has that token: the process asks on its bus connection.
        if (c->busOfRequests.expired()) c->Send(Writer(Frame::Result).U32(seq).U32(ERROR_NOT_FOUND).Bytes({}).Data());
        else c->Send(Writer(Frame::Synced).U32(seq).Data());
        break;
      }
      case Frame::HelloControl: break;
      case Frame::Sync: Answer(*c, {}, Writer(Frame::Synced).U32(seq).Data()); break;
      case Frame::Output:
      case Frame::SetFeature:
      case Frame::GetFeature:
      case Frame::GetInput: {
        uint64_t key = r.U64();
        auto bytes = r.Bytes();
        if (!r.Ok()) break;
        std::vector<uint8_t> gathered;
        DWORD status;
        {
          const auto bus = c->busOfRequests.lock();
          ServingScope serving(bus ? bus.get() : c.get(), &gathered);
          if (type == Frame::Output) status = plat::hid::DeliverOutputReport(key, bytes);
          else if (type == Frame::SetFeature) status = plat::hid::DeliverSetFeature(key, bytes);
          else if (type == Frame::GetFeature) status = plat::hid::DeliverGetFeature(key, bytes);
          else status = plat::hid::DeliverGetInputReport(key, bytes);
        }
        bool read = type == Frame::GetFeature || type == Frame::GetInput;
        Answer(*c, std::move(gathered),
               Writer(Frame::Result).U32(seq).U32(status).Bytes(read ? bytes : std::vector<uint8_t>{}).Data());
        break;
      }
      case Frame::HostTry: {
        uint64_t key = r.U64();
        uint8_t op = r.U8();
        if (!r.Ok()) break;
        std::vector<uint8_t> gathered;
        DWORD status = ERROR_INVALID_PARAMETER;
        if (op < plat::hid::kHostOperationCount) {
          const auto bus = c->busOfRequests.lock();
          ServingScope serving(bus ? bus.get() : c.get(), &gathered);
          status = plat::hid::TryHostOperation(key, static_cast<plat::hid::HostOperation>(op));
        }
        Answer(*c, std::move(gathered), Writer(Frame::Result).U32(seq).U32(status).Bytes({}).Data());
        break;
      }
      case Frame::Control: {
        uint32_t argc = r.U32();
        std::vector<std::string> args;
        for (uint32_t i = 0; i < argc && r.Ok(); ++i) args.push_back(r.Str());
        if (!r.Ok()) break;
        int code = 0;
        std::string text = Execute(args, &code);
        if (text.size() > kMaxAnswerText) {  // the commands keep inside it (a capture cuts itself)
          text.resize(kMaxAnswerText - 64);
          text += "\nhidsim: the answer is cut here (too long)\n";
        }
        // A long answer goes in parts: every frame stays far below the frame bound.
        size_t at = 0;
        for (; text.size() - at > kTextPartBytes; at += kTextPartBytes)
          Answer(*c, {}, Writer(Frame::TextPart).U32(seq).Str(text.substr(at, kTextPartBytes)).Data());
        Answer(*c, {}, Writer(Frame::Result).U32(seq).U32(static_cast<uint32_t>(code)).Str(text.substr(at)).Data());
        if (stop_) {
          c->Finish();                  // the answer is out before the daemon goes
          ::kill(::getpid(), SIGTERM);  // the main thread ends the daemon
        }
        break;
      }
      default: break;
    }
  }
}

void HidsimServer::Answer(Connection& c, std::vector<uint8_t> gathered, const std::vector<uint8_t>& answer) {
  if (AppendFrame(gathered, answer)) c.Push(std::move(gathered));
}

void HidsimServer::Broadcast(const std::vector<uint8_t>& frame) {
  std::lock_guard<std::mutex> g(clientsMutex_);
  for (auto& c : busClients_) {
    if (c.get() == t_served && t_gathered != nullptr)
      AppendFrame(*t_gathered, frame);  // goes with the answer to the request being served
    else
      c->Send(frame);
  }
}

void HidsimServer::InterfaceAdded(const plat::hid::InterfaceSnapshot& s) {
  const auto& d = s.description;
  Broadcast(Writer(Frame::Added)
                .U64(s.id).WStr(d.path).U16(d.vendorId).U16(d.productId).U16(d.versionNumber)
                .Bytes(d.reportDescriptor).WStr(d.manufacturer).WStr(d.product).WStr(d.serialNumber)
                .Data());
}

void HidsimServer::InterfaceRemoved(plat::hid::InterfaceId id) { Broadcast(Writer(Frame::Removed).U64(id).Data()); }

void HidsimServer::HostFaultsArmed(plat::hid::InterfaceId id, uint32_t operations) {
  Broadcast(Writer(Frame::Armed).U64(id).U32(operations).Data());
}

void HidsimServer::InputReport(plat::hid::InterfaceId id, const std::vector<uint8_t>& report, uint32_t delayMs) {
  Broadcast(Writer(Frame::Input).U64(id).U32(delayMs).Bytes(report).Data());
}

void HidsimServer::KeepForReplug(DeviceModel& model, UpgradableReceiver* upgradable) {
  model.ClearCapture();
  if (upgradable) upgradable->ClearCapture();
  // A memory that a plugged model shares (a cable and a receiver in front of one mouse) is in use.
  std::lock_guard<std::mutex> g(modelsMutex_);
  auto sharedByPlugged = [&](DeviceModel& other) {
    return &other != &model && other.IsPlugged() && &other.Engine() == &model.Engine();
  };
  for (auto& [id, other] : models_)
    if (sharedByPlugged(*other)) return;
  for (auto& [id, other] : upgradables_)
    if (sharedByPlugged(other->Application())) return;
  model.Engine().Pack();
}

DeviceModel* HidsimServer::Model(const std::string& id, std::string* error) {
  long n = 0;
  std::lock_guard<std::mutex> g(modelsMutex_);
  if (Number(id, &n)) {
    if (auto m = models_.find(static_cast<int>(n)); m != models_.end()) return m->second.get();
    if (auto u = upgradables_.find(static_cast<int>(n)); u != upgradables_.end()) return &u->second->Application();
  }
  *error = "no model " + id + "\n";
  return nullptr;
}

std::string HidsimServer::PlugUpgradableReceiver(const std::vector<std::string>& args, int* exitCode) {
  *exitCode = 2;
  UpgradableReceiverOptions o;
  std::vector<BootFault> faults;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--boot-loader") {
      o.startInBootLoader = true;
      continue;
    }
    if (i + 1 >= args.size()) return "option " + args[i] + " needs a value\n";
    const std::string& value = args[++i];
    if (args[i - 1] == "--fault") {
      BootFault f{BootFaultKind::NoReply};
      if (!ParseBootFault(value, &f)) return "bad fault " + value + " (no-reply|status|write|vanish|reset|reset-elsewhere[:COMMAND[:SKIP]])\n";
      faults.push_back(f);
      continue;
    }
    long v = 0;
    if (!Number(value, &v) || v < 0) return "bad number " + value + "\n";
    if (args[i - 1] == "--version") o.firmwareVersion = static_cast<uint16_t>(v);
    else if (args[i - 1] == "--switch-delay") o.switchDelayMs = static_cast<uint32_t>(v);
    else if (args[i - 1] == "--return-delay") o.returnDelayMs = static_cast<uint32_t>(v);
    else if (args[i - 1] == "--reply-delay") o.replyDelayMs = static_cast<uint32_t>(v);
    else if (args[i - 1] == "--instance") o.instance = static_cast<uint32_t>(v);
    else return "unknown option " + args[i - 1] + "\n";
  }
  auto receiver = AttachUpgradableReceiver(o);
  for (const auto& f : faults) receiver->InjectFault(f);
  *exitCode = 0;
  std::lock_guard<std::mutex> g(modelsMutex_);
  int id = nextModel_++;
  upgradables_[id] = std::move(receiver);
  return std::to_string(id) + "\n";
}

// "fault ID KIND [interface=command|events] [skip=N] [count=N]" for the host's side of an interface: its
// reads fail on the event interface unless told otherwise, the rest on the command interface.
std::string HidsimServer::InjectHostFault(DeviceModel& model, HostFault fault, const std::vector<std::string>& args,
                                          int* exitCode) {
  *exitCode = 2;
  ModelInterface which = fault.kind == HostFaultKind::ReadFails ? ModelInterface::Events : ModelInterface::Command;
  for (size_t i = 3; i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    const std::string key = args[i].substr(0, eq), value = eq == std::string::npos ? "" : args[i].substr(eq + 1);
    long v = 0;
    if (key == "interface" && (value == "command" || value == "events"))
      which = value == "command" ? ModelInterface::Command : ModelInterface::Events;
    else if (key == "skip" && Number(value, &v) && v >= 0)
      fault.skip = static_cast<int>(v);
    else if (key == "count" && Number(value, &v) && v >= -1)
      fault.count = static_cast<int>(v);
    else
      return "bad fault option " + args[i] + " (interface=command|events, skip=N, count=N)\n";
  }
  model.InjectHostFault(which, fault);
  *exitCode = 0;
  return "";
}

UpgradableReceiver* HidsimServer::Upgradable(const std::string& id) {
  long n = 0;
  std::lock_guard<std::mutex> g(modelsMutex_);
  if (Number(id, &n))
    if (auto u = upgradables_.find(static_cast<int>(n)); u != upgradables_.end()) return u->second.get();
  return nullptr;
}

std::string HidsimServer::UpgradableState(const std::string& id, int* exitCode) {
  UpgradableReceiver* receiver = Upgradable(id);
  if (!receiver) {
    *exitCode = 2;
    return "no upgradable receiver " + id + "\n";
  }
  char text[160];
  std::snprintf(text, sizeof text, "mode %s\nfirmware 0x%04x\npackets %zu\nmode-switches %d\n", ModeName(*receiver),
                receiver->FirmwareVersion(), receiver->Packets().size(), receiver->ModeSwitches());
  std::string out = text;
  if (const std::string error = receiver->LastError(); !error.empty()) out += "last-error " + error + "\n";
  return out;
}

// Every verb of Execute below: a new command is added to both.
bool HidsimServer::IsCommand(const std::string& verb) {
  static const char* const kVerbs[] = {"help",  "stop",    "list",  "plug",    "state",    "unplug",
                                       "replug", "link",   "keys",  "set",     "event",    "battery",
                                       "phone", "firmware", "delay", "reset",  "dump",     "capture",
                                       "fault"};
  return std::find(std::begin(kVerbs), std::end(kVerbs), verb) != std::end(kVerbs);
}

std::string HidsimServer::CaptureText(const std::vector<devsim::CapturedReport>& captured, size_t maxBytes) {
  std::vector<std::string> lines;
  lines.reserve(captured.size());
  for (auto& c : captured) {
    const char* kind = c.kind == ReportKind::Output ? "out" : c.kind == ReportKind::Feature ? "feature" : "in";
    char head[32];
    std::snprintf(head, sizeof head, "col%02x %s ", c.collection, kind);
    lines.push_back(head + Hex(c.bytes) + "\n");
  }
  // Past the bound the newest reports are kept, as a capture limit keeps them, and the first line says
  // how many earlier ones are left out.
  constexpr size_t kNoteRoom = 160;
  size_t total = 0, first = lines.size();
  while (first > 0 && total + lines[first - 1].size() + kNoteRoom <= maxBytes) total += lines[--first].size();
  std::string text;
  text.reserve(total + kNoteRoom);
  if (first > 0)
    text = "hidsim: " + std::to_string(first) + " earlier reports left out, the last " +
           std::to_string(lines.size() - first) + " follow (\"capture ID limit N\" keeps the last N)\n";
  for (size_t i = first; i < lines.size(); ++i) text += lines[i];
  return text;
}

std::string HidsimServer::Execute(const std::vector<std::string>& args, int* exitCode) {
  *exitCode = 0;
  auto fail = [exitCode](const std::string& why) {
    *exitCode = 2;
    return why;
  };
  if (args.empty() || args[0] == "help" || args[0] == "--help") return kUsage;
  const std::string& verb = args[0];
  if (verb == "stop") {
    stop_ = true;
    return "stopping\n";
  }
  if (verb == "list") {
    std::ostringstream out;
    std::lock_guard<std::mutex> g(modelsMutex_);
    std::map<int, std::string> lines;
    for (auto& [id, m] : models_) {
      char line[128];
      std::snprintf(line, sizeof line, "%d %04x:%04x version %04x %s\n", id, m->VendorId(), m->ProductId(),
                    m->FirmwareVersion(), m->IsPlugged() ? "plugged" : "unplugged, kept for replug");
      lines[id] = line;
    }
    // An upgradable receiver by its application mode, and in which mode it is on the bus.
    for (auto& [id, u] : upgradables_) {
      DeviceModel& m = u->Application();
      char line[128];
      std::snprintf(line, sizeof line, "%d %04x:%04x version %04x %s upgradable %s\n", id, m.VendorId(),
                    m.ProductId(), m.FirmwareVersion(), m.IsPlugged() ? "plugged" : "unplugged",
                    ModeName(*u));
      lines[id] = line;
    }
    for (auto& [id, line] : lines) out << line;
    return out.str();
  }
  if (verb == "plug") {
    if (args.size() < 2) return fail(kUsage);
    if (args[1] == "receiver2-upgradable") return PlugUpgradableReceiver(args, exitCode);
    const std::string& kind = args[1];
    const bool mouse = kind == "wired" || kind == "receiver" || kind == "receiver2";
    const bool keyboard = kind == "keyboard" || kind == "keyboard-receiver";
    if (!mouse && !keyboard && kind != "mousepad" && kind != "headset")
      return fail("unknown model " + kind +
                  " (wired, receiver, receiver2, receiver2-upgradable, keyboard, keyboard-receiver, mousepad, "
                  "headset)\n");
    AttachOptions o;
    for (size_t i = 2; i + 1 < args.size(); i += 2) {
      long v = 0;
      if (!Number(args[i + 1], &v)) return fail("bad number " + args[i + 1] + "\n");
      if (args[i] == "--version") o.firmwareVersion = static_cast<uint16_t>(v);
      else if (args[i] == "--kind" && (mouse || keyboard)) o.receiverKind = static_cast<uint8_t>(v);
      else if (args[i] == "--instance") o.instance = static_cast<uint32_t>(v);
      else if (args[i] == "--share" && (mouse || keyboard)) {
        std::string error;
        DeviceModel* other = Model(args[i + 1], &error);
        if (!other) return fail(error);
        // One device behind its cable and its receiver: a model of the same kind.
        if (auto* m = dynamic_cast<MouseModel*>(other); m && mouse) o.mouse = m->SharedState();
        else if (auto* k = dynamic_cast<KeyboardModel*>(other); k && keyboard) o.keyboard = k->SharedState();
        else return fail("model " + args[i + 1] + " is no " + (mouse ? "mouse" : "keyboard") + "\n");
      } else {
        return fail("unknown option " + args[i] + "\n");
      }
    }
    if (args.size() % 2 != 0) return fail("option " + args.back() + " needs a value\n");
    std::unique_ptr<DeviceModel> m;
    if (kind == "wired") m = AttachWiredMouse(o);
    else if (kind == "receiver") m = AttachReceiverMouse(o);
    else if (kind == "receiver2") m = AttachSecondReceiver(o);
    else if (kind == "keyboard") m = AttachWiredKeyboard(o);
    else if (kind == "keyboard-receiver") m = AttachReceiverKeyboard(o);
    else if (kind == "mousepad") m = AttachMousePad(o);
    else m = AttachHeadset(o);
    std::lock_guard<std::mutex> g(modelsMutex_);
    int id = nextModel_++;
    models_[id] = std::move(m);
    return std::to_string(id) + "\n";
  }

  if (args.size() < 2) return fail(kUsage);
  if (verb == "state") return UpgradableState(args[1], exitCode);
  std::string error;
  DeviceModel* m = Model(args[1], &error);
  if (!m) return fail(error);
  auto arg = [&](size_t i, long* v) { return i < args.size() && Number(args[i], v); };
  long a = 0, b = 0;

  if (verb == "unplug" || verb == "replug") {
    // An upgradable receiver leaves the bus in whichever mode it shows, and comes back in it.
    UpgradableReceiver* upgradable = Upgradable(args[1]);
    if (upgradable && verb == "unplug") upgradable->Unplug();
    else if (upgradable) upgradable->Replug();
    else if (verb == "unplug") m->Unplug();
    else m->Plug();
    if (verb == "unplug") KeepForReplug(*m, upgradable);
  } else if (verb == "link") {
    const bool downFor = args.size() == 4 && args[2] == "down-for";
    const bool word = args.size() >= 4 && args[2] == "word";
    if (!downFor && !word && (args.size() != 3 || (args[2] != "up" && args[2] != "down"))) return fail(kUsage);
    if (!m->IsReceiver()) return fail("model " + args[1] + " is no receiver\n");
    if (word && args.size() == 4 && args[3] == "echo") {
      m->SetOutOfReachWord(-1, -1);
    } else if (word) {
      if (args.size() != 5 || !arg(3, &a) || a < 0 || a > 0xFF || !arg(4, &b) || b < 0 || b > 0xFFFF)
        return fail("link ID word echo|LENGTH OFFSET: a length from 0 to 255, an offset from 0 to 65535\n");
      m->SetOutOfReachWord(static_cast<int>(a), static_cast<int>(b));
    } else if (downFor) {
      if (!arg(3, &a) || a < 0) return fail("bad number " + args[3] + "\n");
      m->SetLinkDownFor(static_cast<int>(a));
    } else {
      m->SetLinkUp(args[2] == "up");
    }
  } else if (verb == "keys") {
    if (!arg(2, &a) || a < 0 || a > 0xFF) return fail(kUsage);
    m->Engine().SetKeyCount(static_cast<uint8_t>(a));
  } else if (verb == "set") {
    Area area;
    if (args.size() < 5 || !AreaByName(args[2], &area) || !arg(3, &a) || a < 0) return fail(kUsage);
    std::vector<uint8_t> bytes;
    for (size_t i = 4; i < args.size(); ++i) {
      if (!arg(i, &b) || b < 0 || b > 0xFF) return fail("bad byte " + args[i] + "\n");
      bytes.push_back(static_cast<uint8_t>(b));
    }
    if (!m->Engine().SetAreaBytes(area, static_cast<size_t>(a), bytes))
      return fail("bytes beyond the end of area " + args[2] + "\n");
  } else if (verb == "event") {
    if (args.size() < 3) return fail(kUsage);
    const std::string& what = args[2];
    if (what == "sync") m->SendEvent(event::kSyncRequest);
    else if (what == "sync-profile") m->SendEvent(event::kSyncProfile);
    else if (what == "reactive") m->SendEvent(event::kReactiveTrigger);
    else if (what == "count") m->SendEvent(event::kCounted);
    else if (what == "key-press" && arg(3, &a)) m->SendEvent(event::KeyPress(static_cast<uint8_t>(a)));
    else if (what == "key-release" && arg(3, &a)) m->SendEvent(event::KeyRelease(static_cast<uint8_t>(a)));
    else if (what == "profile" && arg(3, &a)) m->SwitchProfile(static_cast<uint8_t>(a));
    else if (what == "stage" && arg(3, &a)) m->SwitchStage(static_cast<uint8_t>(a));
    else if (what == "code" && arg(3, &a)) m->SendEvent(static_cast<uint16_t>(a));
    else return fail(kUsage);
  } else if (verb == "battery") {
    if (!arg(2, &a)) return fail(kUsage);
    if (!arg(3, &b)) b = 0;
    m->SetBattery(static_cast<uint8_t>(a), static_cast<uint8_t>(b));
  } else if (verb == "phone") {
    auto* pad = dynamic_cast<MousePadModel*>(m);
    if (!pad) return fail("model " + args[1] + " is no mouse pad\n");
    if (!arg(2, &a) || a < 0 || a > 0xFF) return fail(kUsage);
    pad->State().SetPhone(static_cast<uint8_t>(a));
  } else if (verb == "firmware") {
    if (!arg(2, &a)) return fail(kUsage);
    // A new firmware shows after the device enumerates again.
    bool plugged = m->IsPlugged();
    m->Unplug();
    m->SetFirmwareVersion(static_cast<uint16_t>(a));
    if (plugged) m->Plug();
  } else if (verb == "delay") {
    if (!arg(2, &a)) return fail(kUsage);
    m->SetReplyDelay(static_cast<uint32_t>(a));
  } else if (verb == "reset") {
    m->Engine().FactoryReset();
  } else if (verb == "dump") {
    return m->Dump();
  } else if (verb == "capture") {
    if (args.size() > 2 && args[2] == "clear") {
      m->ClearCapture();
      return "";
    }
    if (args.size() > 2 && args[2] == "limit") {
      if (args.size() != 4 || !arg(3, &a) || a < 0 || a > static_cast<long>(kMaxCaptureLimit))
        return fail("capture ID limit N: N from 0 to " + std::to_string(kMaxCaptureLimit) + "\n");
      m->SetCaptureLimit(static_cast<size_t>(a));
      return "";
    }
    if (args.size() > 2) return fail(kUsage);
    return CaptureText(m->Capture(), kMaxAnswerText);
  } else if (verb == "fault") {
    if (args.size() < 3) return fail(kUsage);
    if (args[2] == "clear") {
      m->ClearFaults();
      return "";
    }
    HostFault host{HostFaultKind::OpenRefused};
    if (HostFaultByName(args[2], &host.kind)) return InjectHostFault(*m, host, args, exitCode);
    static const std::pair<const char*, FaultKind> kinds[] = {
        {"no-reply", FaultKind::NoReply},   {"late", FaultKind::LateReply},       {"stray", FaultKind::StrayReply},
        {"status-ff", FaultKind::StatusFF}, {"status-fe", FaultKind::StatusFE},   {"bad-crc", FaultKind::BadCrc},
        {"link-down", FaultKind::LinkDown}, {"unplug", FaultKind::Unplug},   {"led-report", FaultKind::LedReportFails}};
    Fault f{FaultKind::NoReply};
    bool known = false;
    for (auto& [name, kind] : kinds)
      if (args[2] == name) {
        f.kind = kind;
        known = true;
      }
    if (!known) return fail("unknown fault " + args[2] + "\n");
    if (f.kind == FaultKind::LedReportFails && !dynamic_cast<HeadsetModel*>(m))
      return fail("model " + args[1] + " has no LED reports\n");
    for (size_t i = 3; i < args.size(); ++i) {
      std::string key = args[i], value;
      if (auto eq = key.find('='); eq != std::string::npos) {
        value = key.substr(eq + 1);
        key = key.substr(0, eq);
      }
      long v = 0;
      bool num = Number(value, &v);
      if (key == "drop") f.dropReply = true;
      else if (key == "after-receive") f.afterReceive = true;
      else if (!num) return fail("bad fault option " + args[i] + "\n");
      else if (key == "command") f.command = static_cast<int>(v);
      else if (key == "skip") f.skip = static_cast<int>(v);
      else if (key == "count") f.count = static_cast<int>(v);
      else if (key == "delay") f.delayMs = static_cast<uint32_t>(v);
      else if (key == "stray") f.strayCommand = static_cast<uint8_t>(v);
      else if (key == "strays") f.strays = static_cast<int>(v);
      else if (key == "stray-length") f.strayLength = static_cast<int>(v & 0xFF);
      else if (key == "stray-offset") f.strayOffset = static_cast<int>(v & 0xFFFF);
      else if (key == "crc-byte") f.crcByte = static_cast<int>(v);
      else return fail("bad fault option " + args[i] + "\n");
    }
    m->InjectFault(f);
  } else {
    return fail(kUsage);
  }
  return "";
}

}  // namespace devsim
