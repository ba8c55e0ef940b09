#include "plat_hid/SimProtocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "plat/desktop_dir.h"
#include "plat/text.h"

namespace plat::hid::wire {


Writer& Writer::U8(uint8_t v) {
  buf_.push_back(v);
  return *this;
}
Writer& Writer::U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
Writer& Writer::U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
Writer& Writer::U64(uint64_t v) { return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32)); }
Writer& Writer::Bytes(const std::vector<uint8_t>& v) {
  U32(static_cast<uint32_t>(v.size()));
  buf_.insert(buf_.end(), v.begin(), v.end());
  return *this;
}
Writer& Writer::Str(const std::string& s) { return Bytes(std::vector<uint8_t>(s.begin(), s.end())); }
Writer& Writer::WStr(const std::wstring& s) { return Str(ToUtf8(s)); }

bool Reader::Take(size_t n) {
  if (!ok_ || pos_ + n > buf_.size()) {
    ok_ = false;
    return false;
  }
  return true;
}
Frame Reader::Type() { return static_cast<Frame>(U8()); }
uint8_t Reader::U8() {
  if (!Take(1)) return 0;
  return buf_[pos_++];
}
uint16_t Reader::U16() {
  uint16_t lo = U8();
  return static_cast<uint16_t>(lo | (U8() << 8));
}
uint32_t Reader::U32() {
  uint32_t lo = U16();
  return lo | (static_cast<uint32_t>(U16()) << 16);
}
uint64_t Reader::U64() {
  uint64_t lo = U32();
  return lo | (static_cast<uint64_t>(U32()) << 32);
}
std::vector<uint8_t> Reader::Bytes() {
  uint32_t n = U32();
  if (!Take(n)) return {};
  std::vector<uint8_t> v(buf_.begin() + static_cast<long>(pos_), buf_.begin() + static_cast<long>(pos_ + n));
  pos_ += n;
  return v;
}
std::string Reader::Str() {
  auto b = Bytes();
  return std::string(b.begin(), b.end());
}
std::wstring Reader::WStr() { return FromUtf8(Str()); }

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the socket to be ready; a negative deadline count waits without limit.
bool WaitReady(int fd, short events, Clock::time_point deadline, bool bounded) {
  for (;;) {
    int slice = -1;
    if (bounded) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      slice = static_cast<int>(std::min<long long>(left, 1000));
    }
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, slice);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

bool WriteAll(int fd, const uint8_t* p, size_t n, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (n) {
    if (!WaitReady(fd, POLLOUT, deadline, true)) return false;
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The deadlines of one frame: for its first byte (unbounded when idleMs < 0), then for the rest,
// kPartialFrameMs after the first byte came.
struct FrameDeadlines {
  explicit FrameDeadlines(int idleMs) : idleBounded(idleMs >= 0), idle(Clock::now() + std::chrono::milliseconds(idleMs)) {}
  bool idleBounded;
  Clock::time_point idle;
  bool started = false;
  Clock::time_point partial{};
};

bool ReadAll(int fd, uint8_t* p, size_t n, FrameDeadlines* d) {
  while (n) {
    if (!WaitReady(fd, POLLIN, d->started ? d->partial : d->idle, d->started || d->idleBounded)) return false;
    ssize_t r = ::recv(fd, p, n, MSG_DONTWAIT);
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (r <= 0) return false;
    if (!d->started) {
      d->started = true;
      d->partial = Clock::now() + std::chrono::milliseconds(kPartialFrameMs);
    }
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

bool SendFrame(int fd, const std::vector<uint8_t>& frame, int timeoutMs) {
  if (frame.size() > kMaxFrame) return false;
  uint8_t head[4];
  uint32_t n = static_cast<uint32_t>(frame.size());
  for (int i = 0; i < 4; ++i) head[i] = static_cast<uint8_t>(n >> (8 * i));
  std::vector<uint8_t> all(head, head + 4);
  all.insert(all.end(), frame.begin(), frame.end());
  return WriteAll(fd, all.data(), all.size(), timeoutMs);
}

bool ReceiveFrame(int fd, std::vector<uint8_t>& frame, int idleMs) {
  uint8_t head[4];
  FrameDeadlines deadlines(idleMs);
  if (!ReadAll(fd, head, 4, &deadlines)) return false;
  uint32_t n = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<uint32_t>(head[3]) << 24);
  if (n == 0 || n > kMaxFrame) return false;
  // Grown as the bytes arrive: a length header alone costs the reader nothing.
  frame.clear();
  uint8_t chunk[16384];
  while (frame.size() < n) {
    size_t want = std::min<size_t>(sizeof chunk, n - frame.size());
    if (!ReadAll(fd, chunk, want, &deadlines)) return false;
    frame.insert(frame.end(), chunk, chunk + want);
  }
  return true;
}

bool PeerIsThisUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == ::getuid();
}

std::string SocketPath() {
  if (const char* p = std::getenv("HIDSIM_SOCKET"); p && *p) return p;
  std::string dir = DesktopDirectory();
  return dir.empty() ? dir : dir + "/hidsim.sock";
}

int ConnectToDaemon(const std::string& path) {
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof(addr.sun_path)) return -1;
  if (::access(path.c_str(), F_OK) != 0) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // A daemon of another user behind the path is not ours to talk to.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !PeerIsThisUser(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string ToUtf8(const std::wstring& s) { return plat::Utf8(s); }

std::wstring FromUtf8(const std::string& s) { return plat::Wide(s); }

}  // namespace plat::hid::wire
