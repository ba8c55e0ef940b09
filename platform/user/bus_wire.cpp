#include "bus_wire.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "../include/plat/desktop_dir.h"
#include "../include/windows.h"

namespace plat::user {
namespace {

using Clock = std::chrono::steady_clock;

// How long a connect waits for room in a peer's backlog.
constexpr int kConnectPatienceMs = 1000;

int RemainingMs(Clock::time_point deadline, int timeoutMs) {
  if (timeoutMs < 0) return 200;  // slices, so that a cancel is seen
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<long long>(left, 200));
}

bool WaitFd(int fd, short events, Clock::time_point deadline, int timeoutMs, const std::atomic<bool>* cancel) {
  for (;;) {
    if (cancel && cancel->load()) return false;
    int slice = RemainingMs(deadline, timeoutMs);
    if (slice == 0 && timeoutMs >= 0) return false;
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, slice);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

}  // namespace

std::string BusSocketPath(pid_t pid) {
  std::string dir = DesktopDirectory();  // empty when the directory is not safe to use
  return dir.empty() ? dir : dir + "/bus-" + std::to_string(pid) + ".sock";
}

std::vector<pid_t> BusPeers() {
  std::vector<pid_t> out;
  std::string dir = DesktopDirectory();
  if (dir.empty()) return out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    int pid = 0;
    char tail[8] = {};
    if (std::sscanf(e->d_name, "bus-%d.%5s", &pid, tail) == 2 && std::strcmp(tail, "sock") == 0 && pid > 0 &&
        pid != getpid())
      out.push_back(pid);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

bool WriteFrame(int fd, const std::string& body, int timeoutMs, const std::function<void()>& beforeLastByte) {
  if (body.size() > kMaxFrameBytes) return false;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  uint32_t n = static_cast<uint32_t>(body.size());
  std::string frame;
  frame.push_back(static_cast<char>(n & 0xFF));
  frame.push_back(static_cast<char>((n >> 8) & 0xFF));
  frame.push_back(static_cast<char>((n >> 16) & 0xFF));
  frame.push_back(static_cast<char>((n >> 24) & 0xFF));
  frame += body;
  size_t done = 0;
  bool told = !beforeLastByte;
  while (done < frame.size()) {
    if (!told && done + 1 == frame.size()) {
      beforeLastByte();
      told = true;
    }
    if (!WaitFd(fd, POLLOUT, deadline, timeoutMs, nullptr)) return false;
    // All but the last byte first, so that beforeLastByte runs before the reader has the frame.
    const size_t end = told ? frame.size() : frame.size() - 1;
    ssize_t w = send(fd, frame.data() + done, end - done, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

bool ReadFrame(int fd, std::string* body, int timeoutMs, const std::atomic<bool>* cancel, uint32_t maxBytes,
               bool* tooLarge) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  auto readExact = [&](char* out, size_t size) {
    size_t got = 0;
    while (got < size) {
      if (!WaitFd(fd, POLLIN, deadline, timeoutMs, cancel)) return false;
      ssize_t r = recv(fd, out + got, size - got, 0);
      if (r == 0) return false;
      if (r < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return false;
      }
      got += static_cast<size_t>(r);
    }
    return true;
  };
  unsigned char head[4];
  if (!readExact(reinterpret_cast<char*>(head), 4)) return false;
  uint32_t n = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<uint32_t>(head[3]) << 24);
  if (n > std::min(maxBytes, kMaxFrameBytes)) {
    if (tooLarge != nullptr) *tooLarge = true;
    return false;
  }
  body->clear();
  char chunk[16384];
  while (body->size() < n) {
    size_t want = std::min<size_t>(sizeof chunk, n - body->size());
    if (!readExact(chunk, want)) return false;
    body->append(chunk, want);
  }
  return true;
}

bool PeerIsThisUser(int fd, pid_t* pid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred || cred.uid != getuid())
    return false;
  if (pid != nullptr) *pid = cred.pid;
  return true;
}

bool BusRequest(pid_t pid, const Json::Value& request, Json::Value* reply, int timeoutMs,
                const std::atomic<bool>* cancel, const ReplyBounds& bounds) {
  std::string path = BusSocketPath(pid);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking: a full backlog fails the connect with EAGAIN instead of holding the asker. A backlog
  // full for a moment (another process's burst of connections, which the peer is still taking) is
  // waited out; one still full after kConnectPatienceMs is a peer that stopped accepting, and the
  // asker goes on without it. Reads and writes poll with their own time-outs.
  const int patienceMs = timeoutMs < 0 ? kConnectPatienceMs : std::min(timeoutMs, kConnectPatienceMs);
  const auto patience = Clock::now() + std::chrono::milliseconds(patienceMs);
  int fd = -1;
  for (int pauseMs = 1;; pauseMs = std::min(2 * pauseMs, 50)) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
    const int err = errno;
    close(fd);
    if (err == EAGAIN && Clock::now() < patience && !(cancel && cancel->load())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      continue;
    }
    // Nobody listens any more: the process died without removing its socket.
    if (err == ECONNREFUSED || (err == ENOENT && kill(pid, 0) != 0)) unlink(path.c_str());
    return false;
  }
  // The directory is private, but a socket of another user is refused all the same.
  if (!PeerIsThisUser(fd)) {
    close(fd);
    return false;
  }
  std::string body;
  bool tooLarge = false;
  bool ok = WriteFrame(fd, ToJson(request), timeoutMs < 0 ? 5000 : timeoutMs) &&
            ReadFrame(fd, &body, timeoutMs, cancel, bounds.bytes, &tooLarge);
  close(fd);
  if (ok && bounds.items >= 0 && JsonItems(body, bounds.items) > bounds.items) tooLarge = true;
  if (tooLarge) {
    // One line for the whole reply: its elements are never looked at.
    OutputDebugStringA(("desktop bus: a peer's reply was refused: more than the request's answer can hold (process " +
                        std::to_string(pid) + ")")
                           .c_str());
    return false;
  }
  return ok && FromJson(body, reply);
}

std::string ToJson(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}

namespace {

// One walk over the text outside its strings, for the two measures below: `seen` gets each structural
// character and returns true to stop early.
template <class Seen>
void WalkJsonStructure(const std::string& text, Seen seen) {
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (seen(c)) return;
  }
}

}  // namespace

int JsonNesting(const std::string& text, int limit) {
  int depth = 0, deepest = 0;
  WalkJsonStructure(text, [&](char c) {
    if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      return deepest > limit;
    }
    if (c == ']' || c == '}') --depth;
    return false;
  });
  return deepest;
}

int JsonItems(const std::string& text, int limit) {
  int items = 0;
  WalkJsonStructure(text, [&](char c) {
    if (c == '[' || c == '{' || c == ',' || c == ':') return ++items > limit;
    return false;
  });
  return items;
}

bool FromJson(const std::string& text, Json::Value* v, int maxItems) {
  // The parser's own stack limit throws; a frame that deep is refused before it gets there.
  if (JsonNesting(text, kMaxFrameNesting) > kMaxFrameNesting) return false;
  if (maxItems >= 0 && JsonItems(text, maxItems) > maxItems) return false;
  Json::CharReaderBuilder b;
  b["stackLimit"] = kMaxFrameNesting + 8;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  try {
    return reader->parse(text.data(), text.data() + text.size(), v, &errors) && v->isObject();
  } catch (const std::exception&) {
    return false;
  }
}

std::string HexEncode(const uint8_t* data, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

bool HexDecode(const std::string& hex, std::vector<uint8_t>* out) {
  if (hex.size() % 2) return false;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out->clear();
  out->reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = val(hex[i]), lo = val(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

}  // namespace plat::user
