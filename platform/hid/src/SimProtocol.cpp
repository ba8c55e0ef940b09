#include "plat_hid/SimProtocol.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "plat/desktop_dir.h"
#include "plat/text.h"

namespace plat::hid::wire {

namespace {
constexpr uint32_t kMaxFrame = 1u << 20;
}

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
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}
bool ReadAll(int fd, uint8_t* p, size_t n) {
  while (n) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}
}  // namespace

bool SendFrame(int fd, const std::vector<uint8_t>& frame) {
  uint8_t head[4];
  uint32_t n = static_cast<uint32_t>(frame.size());
  for (int i = 0; i < 4; ++i) head[i] = static_cast<uint8_t>(n >> (8 * i));
  std::vector<uint8_t> all(head, head + 4);
  all.insert(all.end(), frame.begin(), frame.end());
  return WriteAll(fd, all.data(), all.size());
}

bool ReceiveFrame(int fd, std::vector<uint8_t>& frame) {
  uint8_t head[4];
  if (!ReadAll(fd, head, 4)) return false;
  uint32_t n = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<uint32_t>(head[3]) << 24);
  if (n == 0 || n > kMaxFrame) return false;
  frame.resize(n);
  return ReadAll(fd, frame.data(), n);
}

std::string SocketPath() {
  if (const char* p = std::getenv("HIDSIM_SOCKET"); p && *p) return p;
  return DesktopDirectory() + "/hidsim.sock";
}

int ConnectToDaemon(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof(addr.sun_path)) return -1;
  if (::access(path.c_str(), F_OK) != 0) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string ToUtf8(const std::wstring& s) { return plat::Utf8(s); }

std::wstring FromUtf8(const std::string& s) { return plat::Wide(s); }

}  // namespace plat::hid::wire
