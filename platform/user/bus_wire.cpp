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

std::string Framed(const std::string& body) {
  uint32_t n = static_cast<uint32_t>(body.size());
  std::string frame;
  frame.reserve(4 + body.size());
  frame.push_back(static_cast<char>(n & 0xFF));
  frame.push_back(static_cast<char>((n >> 8) & 0xFF));
  frame.push_back(static_cast<char>((n >> 16) & 0xFF));
  frame.push_back(static_cast<char>((n >> 24) & 0xFF));
  frame += body;
  return frame;
}

std::string RequestBody(const std::string& json, std::string_view block) {
  if (block.empty()) return json;
  std::string body;
  body.reserve(json.size() + 1 + block.size());
  body += json;
  body += '\0';
  body += block;
  return body;
}

size_t RequestJsonEnd(const std::string& body) { return std::min(body.find('\0'), body.size()); }

bool WriteFrame(int fd, const std::string& body, int timeoutMs, const std::function<void()>& beforeLastByte) {
  if (body.size() > kMaxFrameBytes) return false;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  const std::string frame = Framed(body);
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

namespace {

// A whole reply frame of the peer, or one refused at its header (tooLarge): parsed when it is within
// the bounds, else refused in one line (its elements are never looked at).
bool TakeReply(pid_t pid, const std::string& body, bool tooLarge, const ReplyBounds& bounds, Json::Value* reply) {
  if (!tooLarge && bounds.items >= 0 && JsonItems(body, bounds.items) > bounds.items) tooLarge = true;
  if (tooLarge) {
    OutputDebugStringA(("desktop bus: a peer's reply was refused: more than the request's answer can hold (process " +
                        std::to_string(pid) + ")")
                           .c_str());
    return false;
  }
  return FromJson(body, reply);
}

}  // namespace

bool BusRequest(pid_t pid, const Json::Value& request, Json::Value* reply, int timeoutMs,
                const std::atomic<bool>* cancel, const ReplyBounds& bounds, std::string_view block) {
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
  bool ok = WriteFrame(fd, RequestBody(ToJson(request), block), timeoutMs < 0 ? 5000 : timeoutMs) &&
            ReadFrame(fd, &body, timeoutMs, cancel, bounds.bytes, &tooLarge);
  close(fd);
  return (ok || tooLarge) && TakeReply(pid, body, tooLarge, bounds, reply);
}

namespace {

// One peer's round trip in BusRequestAll, advanced by each poll.
struct Exchange {
  enum class Stage { Waiting, Connecting, Writing, Reading, Done };
  pid_t pid = 0;
  Stage stage = Stage::Waiting;
  int fd = -1;
  Clock::time_point retryAt{};   // a full backlog: the next connect
  Clock::time_point patience{};  // past it, a full backlog is a peer that stopped accepting
  int pauseMs = 1;
  size_t written = 0;
  unsigned char head[4] = {};
  size_t headRead = 0;
  uint32_t length = 0;
  std::string body;
  bool complete = false;
  bool tooLarge = false;
};

void Finish(Exchange& e, bool complete) {
  if (e.fd >= 0) close(e.fd);
  e.fd = -1;
  e.complete = complete;
  e.stage = Exchange::Stage::Done;
}

// A connect that does not block; Done when the peer cannot be reached.
void TryConnect(Exchange& e) {
  const std::string path = BusSocketPath(e.pid);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return Finish(e, false);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  e.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (e.fd < 0) return Finish(e, false);
  if (connect(e.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    if (!PeerIsThisUser(e.fd)) return Finish(e, false);
    e.stage = Exchange::Stage::Writing;
    return;
  }
  const int err = errno;
  if (err == EINPROGRESS) {
    e.stage = Exchange::Stage::Connecting;
    return;
  }
  close(e.fd);
  e.fd = -1;
  if (err == EAGAIN && Clock::now() < e.patience) {
    e.retryAt = Clock::now() + std::chrono::milliseconds(e.pauseMs);
    e.pauseMs = std::min(2 * e.pauseMs, 50);
    e.stage = Exchange::Stage::Waiting;
    return;
  }
  if (err == ECONNREFUSED || (err == ENOENT && kill(e.pid, 0) != 0)) unlink(path.c_str());
  Finish(e, false);
}

// What the connection has for now, in its stage (it does not block).
void Advance(Exchange& e, const std::string& frame, const ReplyBounds& bounds) {
  if (e.stage == Exchange::Stage::Connecting) {
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(e.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0 || !PeerIsThisUser(e.fd))
      return Finish(e, false);
    e.stage = Exchange::Stage::Writing;
  }
  while (e.stage == Exchange::Stage::Writing) {
    const ssize_t w = send(e.fd, frame.data() + e.written, frame.size() - e.written, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return;
      return Finish(e, false);
    }
    e.written += static_cast<size_t>(w);
    if (e.written == frame.size()) e.stage = Exchange::Stage::Reading;
  }
  while (e.stage == Exchange::Stage::Reading) {
    if (e.headRead < sizeof e.head) {
      const ssize_t r = recv(e.fd, e.head + e.headRead, sizeof e.head - e.headRead, 0);
      if (r == 0) return Finish(e, false);
      if (r < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return;
        return Finish(e, false);
      }
      e.headRead += static_cast<size_t>(r);
      if (e.headRead < sizeof e.head) continue;
      e.length = e.head[0] | (e.head[1] << 8) | (e.head[2] << 16) | (static_cast<uint32_t>(e.head[3]) << 24);
      if (e.length > std::min(bounds.bytes, kMaxFrameBytes)) {
        e.tooLarge = true;
        return Finish(e, false);
      }
    }
    if (e.body.size() == e.length) return Finish(e, true);
    char chunk[16384];
    const size_t want = std::min<size_t>(sizeof chunk, e.length - e.body.size());
    const ssize_t r = recv(e.fd, chunk, want, 0);
    if (r == 0) return Finish(e, false);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return;
      return Finish(e, false);
    }
    e.body.append(chunk, static_cast<size_t>(r));
  }
}

}  // namespace

std::vector<std::optional<Json::Value>> BusRequestAll(const std::vector<pid_t>& peers, const Json::Value& request,
                                                      int timeoutMs, const ReplyBounds& bounds) {
  const std::string body = ToJson(request);
  std::string frame;
  if (body.size() <= kMaxFrameBytes) {
    const auto n = static_cast<uint32_t>(body.size());
    frame = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
             static_cast<char>((n >> 24) & 0xFF)};
    frame += body;
  }
  std::vector<std::optional<Json::Value>> replies(peers.size());
  if (frame.empty()) return replies;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  const int patienceMs = timeoutMs < 0 ? kConnectPatienceMs : std::min(timeoutMs, kConnectPatienceMs);
  std::vector<Exchange> exchanges(peers.size());
  for (size_t i = 0; i < peers.size(); ++i) exchanges[i].pid = peers[i];
  size_t next = 0;  // the first peer not yet started
  size_t open = 0;
  std::vector<pollfd> polled;
  std::vector<size_t> polledIndex;
  for (;;) {
    const auto now = Clock::now();
    // Peers start in order while there is room; each keeps its connect patience from its own start.
    while (next < exchanges.size() && open < kMaxAsksAtOnce) {
      exchanges[next].patience = now + std::chrono::milliseconds(patienceMs);
      exchanges[next].retryAt = now;
      ++next;
      ++open;
    }
    polled.clear();
    polledIndex.clear();
    auto wake = timeoutMs < 0 ? Clock::time_point::max() : deadline;
    for (size_t i = 0; i < next; ++i) {
      Exchange& e = exchanges[i];
      if (e.stage == Exchange::Stage::Waiting && e.retryAt <= now) TryConnect(e);
      if (e.stage == Exchange::Stage::Writing || e.stage == Exchange::Stage::Reading) Advance(e, frame, bounds);
      switch (e.stage) {
        case Exchange::Stage::Waiting: wake = std::min(wake, e.retryAt); break;
        case Exchange::Stage::Connecting:
        case Exchange::Stage::Writing:
          polled.push_back(pollfd{e.fd, POLLOUT, 0});
          polledIndex.push_back(i);
          break;
        case Exchange::Stage::Reading:
          polled.push_back(pollfd{e.fd, POLLIN, 0});
          polledIndex.push_back(i);
          break;
        case Exchange::Stage::Done: break;
      }
    }
    open = 0;
    for (size_t i = 0; i < next; ++i) open += exchanges[i].stage != Exchange::Stage::Done;
    if (open == 0 && next == exchanges.size()) break;
    if (open < kMaxAsksAtOnce && next < exchanges.size()) continue;
    const auto after = Clock::now();
    if (timeoutMs >= 0 && after >= deadline) break;
    int waitMs = -1;
    if (wake != Clock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wake - after).count() + 1;
      waitMs = static_cast<int>(std::clamp<long long>(left, 0, INT32_MAX));
    }
    if (poll(polled.data(), polled.size(), waitMs) < 0 && errno != EINTR) break;
    for (size_t k = 0; k < polled.size(); ++k)
      if (polled[k].revents != 0) Advance(exchanges[polledIndex[k]], frame, bounds);
  }
  for (size_t i = 0; i < exchanges.size(); ++i) {
    Exchange& e = exchanges[i];
    if (e.fd >= 0) close(e.fd);
    e.fd = -1;
    Json::Value reply;
    if ((e.complete || e.tooLarge) && TakeReply(e.pid, e.body, e.tooLarge, bounds, &reply))
      replies[i] = std::move(reply);
  }
  return replies;
}

std::string ToJson(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}

namespace {

// One walk over the text outside its strings: its deepest nesting of arrays and objects and its
// elements (containers and the separators between members and values), each counted up to its limit
// + 1, where the walk stops. A frame is read strictly, so the walk sees all that the parser will: any
// character outside the strings that JSON does not have there (a comment, which would hide elements
// from the count behind a quote) makes the text count past every limit.
struct JsonShape {
  int nesting = 0;
  int items = 0;
  bool plain = true;
};

bool OutsideStrings(char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\r':
    case '{': case '}': case '[': case ']': case ',': case ':':
    case '-': case '+': case '.': case 'e': case 'E':
    // the letters of true, false and null
    case 't': case 'r': case 'u': case 'f': case 'a': case 'l': case 's': case 'n':
      return true;
    default:
      return c >= '0' && c <= '9';
  }
}

JsonShape MeasureJson(const std::string& text, int nestingLimit, int itemLimit) {
  JsonShape shape;
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    if (!OutsideStrings(c)) {
      shape.plain = false;
      return shape;
    }
    if (c == '[' || c == '{') {
      shape.nesting = std::max(shape.nesting, ++depth);
      if (shape.nesting > nestingLimit) return shape;
    } else if (c == ']' || c == '}') {
      --depth;
    }
    if ((c == '[' || c == '{' || c == ',' || c == ':') && ++shape.items > itemLimit) return shape;
  }
  return shape;
}

constexpr int kUncounted = INT32_MAX - 1;

}  // namespace

int JsonNesting(const std::string& text, int limit) {
  const JsonShape shape = MeasureJson(text, limit, kUncounted);
  return shape.plain ? shape.nesting : limit + 1;
}

int JsonItems(const std::string& text, int limit) {
  const JsonShape shape = MeasureJson(text, kUncounted, limit);
  return shape.plain ? shape.items : limit + 1;
}

bool FromJson(const std::string& text, Json::Value* v, int maxItems) {
  // The parser's own stack limit throws; a frame that deep is refused before it gets there.
  const JsonShape shape = MeasureJson(text, kMaxFrameNesting, maxItems >= 0 ? maxItems : kUncounted);
  if (!shape.plain || shape.nesting > kMaxFrameNesting || (maxItems >= 0 && shape.items > maxItems)) return false;
  // Strict: no comments, nothing after the value, no duplicate members; what the walk counted is what
  // is parsed. One reader a thread: making one costs more than parsing a request.
  thread_local const std::unique_ptr<Json::CharReader> reader = [] {
    Json::CharReaderBuilder b;
    Json::CharReaderBuilder::strictMode(&b.settings_);
    b["stackLimit"] = kMaxFrameNesting + 8;
    return std::unique_ptr<Json::CharReader>(b.newCharReader());
  }();
  std::string errors;
  try {
    return reader->parse(text.data(), text.data() + text.size(), v, &errors) && v->isObject();
  } catch (const std::exception&) {
    return false;
  }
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
