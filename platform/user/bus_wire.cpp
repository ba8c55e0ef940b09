#include "bus_wire.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <thread>

#include "../include/plat/desktop_dir.h"
#include "../include/windows.h"
#include "bus_exchange.h"

namespace plat::user {
namespace {

using Clock = std::chrono::steady_clock;

// How long a connect waits for room in a peer's backlog.
constexpr int kConnectPatienceMs = 1000;
// How long a request without a time-out may take to be written.
constexpr int kUnboundedWriteMs = 5000;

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

std::optional<std::vector<pid_t>> ListBusPeers() {
  std::vector<pid_t> out;
  std::string dir = DesktopDirectory();
  if (dir.empty()) return out;
  DIR* d = opendir(dir.c_str());
  if (!d) {
    if (errno == ENOENT) return out;  // nobody has listened yet
    return std::nullopt;
  }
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

std::vector<pid_t> BusPeers() {
  static std::atomic<bool> told{false};
  std::optional<std::vector<pid_t>> peers = ListBusPeers();
  if (peers) {
    told = false;
    return std::move(*peers);
  }
  const int error = errno;
  if (!told.exchange(true))
    OutputDebugStringA(("desktop bus: the desktop folder cannot be listed (" + std::string(std::strerror(error)) +
                        "): no other process is reached")
                           .c_str());
  return {};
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

bool TakePeerReply(pid_t pid, const std::string& body, bool tooLarge, const ReplyBounds& bounds, Json::Value* reply) {
  if (!tooLarge && bounds.items >= 0 && JsonItems(body, bounds.items) > bounds.items) tooLarge = true;
  if (tooLarge) {
    OutputDebugStringA(("desktop bus: a peer's reply was refused: more than the request's answer can hold (process " +
                        std::to_string(pid) + ")")
                           .c_str());
    return false;
  }
  return FromJson(body, reply);
}

bool BusRequest(pid_t pid, const Json::Value& request, Json::Value* reply, int timeoutMs,
                const std::atomic<bool>* cancel, const ReplyBounds& bounds, std::string_view block,
                Clock::time_point connectBy) {
  const std::string body = RequestBody(ToJson(request), block);
  if (body.size() > kMaxFrameBytes) return false;
  const auto start = Clock::now();
  const int patienceMs = timeoutMs < 0 ? kConnectPatienceMs : std::min(timeoutMs, kConnectPatienceMs);
  BusExchange exchange(pid, std::make_shared<const std::string>(Framed(body)),
                       std::min(start + std::chrono::milliseconds(patienceMs), connectBy), bounds.bytes);
  // Without a time-out the reply may take as long as it takes, but the request is written within 5 s.
  const auto deadline = start + std::chrono::milliseconds(timeoutMs < 0 ? kUnboundedWriteMs : timeoutMs);
  for (exchange.Step(); !exchange.Done(); exchange.Step()) {
    if (cancel && cancel->load()) return false;
    const auto now = Clock::now();
    if (now >= deadline && (timeoutMs >= 0 || !exchange.Sent())) return false;
    // In slices, so that a cancel is seen.
    auto wake = std::min(now + std::chrono::milliseconds(200), exchange.RetryAt());
    if (timeoutMs >= 0 || !exchange.Sent()) wake = std::min(wake, deadline);
    pollfd p{};
    if (exchange.Pollable(&p)) poll(&p, 1, PollMsUntil(wake));
    else std::this_thread::sleep_until(wake);
  }
  return (exchange.Complete() || exchange.TooLarge()) &&
         TakePeerReply(pid, exchange.Body(), exchange.TooLarge(), bounds, reply);
}

size_t AsksAtOnce() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMaxAsksAtOnce;
  return std::clamp<size_t>(limit.rlim_cur / 4, 1, kMaxAsksAtOnce);
}

namespace {

// Past the room for all of them at once, each connection has a turn while peers wait to be asked: short
// enough that every peer is asked within half the time-out whatever the others do, so that the last one
// asked still has half of it to answer.
std::optional<Clock::duration> AskTurn(int timeoutMs, size_t peers, size_t room) {
  if (timeoutMs < 0 || peers <= room) return std::nullopt;
  const int64_t us = int64_t{timeoutMs} * 1000 * static_cast<int64_t>(room) / static_cast<int64_t>(2 * peers);
  return std::chrono::microseconds(std::max<int64_t>(us, 1000));
}

}  // namespace

std::vector<std::optional<Json::Value>> BusRequestAll(const std::vector<pid_t>& peers, const Json::Value& request,
                                                      int timeoutMs, const ReplyBounds& bounds) {
  std::vector<std::optional<Json::Value>> replies(peers.size());
  const std::string body = ToJson(request);
  if (body.size() > kMaxFrameBytes) return replies;
  const auto frame = std::make_shared<const std::string>(Framed(body));
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  // Each peer keeps its connect patience from its own start.
  const auto patience =
      std::chrono::milliseconds(timeoutMs < 0 ? kConnectPatienceMs : std::min(timeoutMs, kConnectPatienceMs));
  size_t room = AsksAtOnce();
  std::optional<Clock::duration> turn = AskTurn(timeoutMs, peers.size(), room);
  std::vector<std::optional<BusExchange>> exchanges(peers.size());
  std::vector<Clock::time_point> started(peers.size());
  std::deque<size_t> pending;  // peers not asked yet, in order
  for (size_t i = 0; i < peers.size(); ++i) pending.push_back(i);
  std::vector<size_t> open;
  std::vector<pollfd> polled;
  std::vector<size_t> polledIndex;
  for (;;) {
    auto now = Clock::now();
    if (timeoutMs >= 0 && now >= deadline) break;
    const bool crowded = !pending.empty() && open.size() >= room;
    if (crowded && turn)
      for (size_t i : open)
        if (now - started[i] >= *turn) exchanges[i]->GiveUp();
    size_t kept = 0;
    bool starved = false;
    for (size_t i : open) {
      if (!exchanges[i]->Done()) {
        open[kept++] = i;
      } else if (exchanges[i]->OutOfDescriptors() && open.size() > 1) {
        // No descriptor while others hold theirs: asked again as they end, with fewer at once.
        exchanges[i].reset();
        pending.push_front(i);
        starved = true;
      }
    }
    open.resize(kept);
    if (starved) {
      room = std::max<size_t>(1, kept);
      turn = AskTurn(timeoutMs, peers.size(), room);
    }
    bool endedAtOnce = false;
    while (!pending.empty() && open.size() < room) {
      const size_t i = pending.front();
      pending.pop_front();
      exchanges[i].emplace(peers[i], frame, now + patience, bounds.bytes);
      started[i] = now;
      exchanges[i]->Step();
      endedAtOnce |= exchanges[i]->Done();
      open.push_back(i);
    }
    if (open.empty() && pending.empty()) break;
    if (endedAtOnce) continue;
    polled.clear();
    polledIndex.clear();
    auto wake = timeoutMs < 0 ? Clock::time_point::max() : deadline;
    if (turn && !pending.empty() && open.size() >= room)
      for (size_t i : open) wake = std::min(wake, started[i] + *turn);
    for (size_t i : open) {
      pollfd p{};
      if (exchanges[i]->Pollable(&p)) {
        polled.push_back(p);
        polledIndex.push_back(i);
      } else {
        wake = std::min(wake, exchanges[i]->RetryAt());
      }
    }
    if (poll(polled.data(), polled.size(), PollMsUntil(wake)) < 0 && errno != EINTR) break;
    for (size_t k = 0; k < polled.size(); ++k)
      if (polled[k].revents != 0) exchanges[polledIndex[k]]->Step();
    now = Clock::now();
    for (size_t i : open)
      if (exchanges[i]->RetryAt() <= now) exchanges[i]->Step();
  }
  for (size_t i = 0; i < peers.size(); ++i) {
    if (!exchanges[i]) continue;
    const BusExchange& e = *exchanges[i];
    Json::Value reply;
    if ((e.Complete() || e.TooLarge()) && TakePeerReply(e.pid(), e.Body(), e.TooLarge(), bounds, &reply))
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
