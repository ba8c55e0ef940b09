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
Writer& Writer::Str(const std::string& s) {
  U32(static_cast<uint32_t>(s.size()));
  buf_.insert(buf_.end(), s.begin(), s.end());
  return *this;
}
Writer& Writer::PatchU32(size_t at, uint32_t v) {
  for (size_t i = 0; i < 4 && at + i < buf_.size(); ++i) buf_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  return *this;
}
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

// Sends at once while the socket takes the bytes, and waits for room only when it does not.
bool WriteAll(int fd, const uint8_t* p, size_t n, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (n) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      if (!WaitReady(fd, POLLOUT, deadline, true)) return false;
      continue;
    }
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

bool AppendFrame(std::vector<uint8_t>& out, const std::vector<uint8_t>& frame) {
  if (frame.size() > kMaxFrame) return false;
  const auto n = static_cast<uint32_t>(frame.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), frame.begin(), frame.end());
  return true;
}

bool SendFrames(int fd, const std::vector<uint8_t>& bytes, int timeoutMs) {
  return WriteAll(fd, bytes.data(), bytes.size(), timeoutMs);
}

bool SendFrame(int fd, const std::vector<uint8_t>& frame, int timeoutMs) {
  std::vector<uint8_t> all;
  all.reserve(frame.size() + 4);
  return AppendFrame(all, frame) && SendFrames(fd, all, timeoutMs);
}

bool FrameReader::Next(std::vector<uint8_t>& frame, int idleMs) {
  constexpr size_t kRoom = 65536;
  FrameDeadlines deadlines(idleMs);
  for (;;) {
    const size_t have = end_ - start_;
    size_t need = 4;
    if (have >= 4) {
      const uint8_t* h = buffer_.data() + start_;
      const uint32_t n = h[0] | (h[1] << 8) | (h[2] << 16) | (static_cast<uint32_t>(h[3]) << 24);
      if (n == 0 || n > kMaxFrame) return false;
      need = 4 + static_cast<size_t>(n);
      if (have >= need) {
        frame.assign(h + 4, h + need);
        start_ += need;
        if (start_ == end_) start_ = end_ = 0;
        return true;
      }
    }
    if (have > 0 && !deadlines.started) {
      deadlines.started = true;
      deadlines.partial = Clock::now() + std::chrono::milliseconds(kPartialFrameMs);
    }
    // Room for the rest of the frame: what was handed out goes, and the buffer grows only as far as
    // bytes have come (a length header alone costs the reader nothing).
    if (start_ > 0 && buffer_.size() - start_ < std::max(need, kRoom)) {
      std::copy(buffer_.begin() + static_cast<long>(start_), buffer_.begin() + static_cast<long>(end_),
                buffer_.begin());
      end_ -= start_;
      start_ = 0;
    }
    if (buffer_.size() - end_ < kRoom / 4) buffer_.resize(std::max(kRoom, end_ + kRoom));
    // A receive that left room took all there was: the next one waits for more first.
    if (drained_) {
      const bool started = deadlines.started;
      if (!WaitReady(fd_, POLLIN, started ? deadlines.partial : deadlines.idle, started || deadlines.idleBounded))
        return false;
    }
    const size_t room = buffer_.size() - end_;
    if (intake_ != nullptr) intake_->receiving = true;
    const ssize_t r = ::recv(fd_, buffer_.data() + end_, room, MSG_DONTWAIT);
    if (intake_ != nullptr) {
      if (r > 0) intake_->received += static_cast<uint64_t>(r);
      intake_->receiving = false;
    }
    if (r > 0) {
      end_ += static_cast<size_t>(r);
      drained_ = static_cast<size_t>(r) < room;
      continue;
    }
    if (r == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return false;
    drained_ = true;
  }
}

// One frame on its own, for a peer that reads one answer (the command line).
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
