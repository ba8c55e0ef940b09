// Raw connections to a process's desktop-bus socket, as a hostile peer of the same user opens them: the
// frames it sends are written as they stand, without the bus client's checks.
#pragma once
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

inline sockaddr_un BusAddress(pid_t pid) {
  std::string path = std::string(getenv("WIN32_DESKTOP_DIR")) + "/bus-" + std::to_string(pid) + ".sock";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  return addr;
}

// A connected socket to the bus of process pid, -1 when it does not connect.
inline int ConnectToBus(pid_t pid) {
  sockaddr_un addr = BusAddress(pid);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads until the peer closes the connection or realMs pass; nullopt when it did not close in time.
inline std::optional<std::string> ReadToEnd(int fd, int realMs) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return got;
    got.append(buf, static_cast<size_t>(n));
  }
}

// A frame of the wire: the body's length (4 bytes, little-endian) and the body.
inline std::string FrameOf(const std::string& body) {
  auto n = static_cast<uint32_t>(body.size());
  std::string frame{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                    static_cast<char>(n >> 24)};
  return frame + body;
}

// The largest request frame a process takes (144 KiB: a copy-data block of 64 KiB in hex and the rest).
constexpr uint32_t kLargestRequestBytes = 144u << 10;

// The header of the largest request frame, with nothing after it: a connection that holds the bus's
// reader.
inline const std::string& LongFrameHeader() {
  static const std::string header{static_cast<char>(kLargestRequestBytes), static_cast<char>(kLargestRequestBytes >> 8),
                                  static_cast<char>(kLargestRequestBytes >> 16),
                                  static_cast<char>(kLargestRequestBytes >> 24)};
  return header;
}

// A hostile peer in a process of its own: it opens up to `count` connections to the bus of process
// pid, sends each the bytes (by default the header of the largest frame) and holds them until it is
// destroyed, never reading what comes back. The process is a fork that makes only system calls (the
// test's other threads may hold locks at the fork).
class HoldingPeer {
 public:
  HoldingPeer(pid_t pid, int count, const std::string& bytes = LongFrameHeader()) {
    const sockaddr_un addr = BusAddress(pid);
    if (pipe(up_) != 0 || pipe(down_) != 0) return;
    child_ = fork();
    if (child_ != 0) {
      close(up_[1]);
      close(down_[0]);
      return;
    }
    // Only its own pipe ends: another holder's, inherited, would keep that one from seeing its end.
    for (int fd = 3; fd < 4096; ++fd)
      if (fd != up_[1] && fd != down_[0]) close(fd);
    int opened = 0;
    int fds[1024];
    while (opened < count && opened < 1024) {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) break;
      send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      fds[opened++] = fd;
    }
    write(up_[1], &opened, sizeof opened);
    // Each byte from the test asks a count: '?' of the connections the server has not closed and sent
    // nothing on, '!' of those on which an answer has begun to come.
    char ask = 0;
    while (read(down_[0], &ask, 1) == 1) {
      int n = 0;
      for (int i = 0; i < opened; ++i) {
        char first = 0;
        const ssize_t got = recv(fds[i], &first, 1, MSG_PEEK | MSG_DONTWAIT);
        n += ask == '?' ? got < 0 && errno == EAGAIN : got > 0;
      }
      write(up_[1], &n, sizeof n);
    }
    _exit(0);
  }
  ~HoldingPeer() {
    if (child_ <= 0) return;
    close(down_[1]);
    close(up_[0]);
    waitpid(child_, nullptr, 0);
  }
  HoldingPeer(const HoldingPeer&) = delete;
  HoldingPeer& operator=(const HoldingPeer&) = delete;

  // How many connected (waits until every connection was tried); -1 when the peer did not start.
  int Opened() { return child_ > 0 ? Answer() : -1; }
  // How many of them are still held: the server closes those it refuses at once.
  int StillHeld() { return Ask('?'); }
  // On how many of them an answer has begun to come (it lies there unread).
  int Answered() { return Ask('!'); }

 private:
  int Ask(char question) {
    if (child_ <= 0 || write(down_[1], &question, 1) != 1) return -1;
    return Answer();
  }
  int Answer() {
    int n = -1;
    return read(up_[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n) ? n : -1;
  }

  pid_t child_ = -1;
  int up_[2] = {-1, -1};
  int down_[2] = {-1, -1};
};

// A bus socket in the desktop directory under the name of a live process that is no program of ours
// (pid 1, the test's parent): to every program that looks up windows it is one more peer. A silent
// one takes connections into its backlog and never answers; a full one has its backlog full, so that
// a connect fails at once; a huge one answers every request with a frame of 16 MiB of small elements,
// as long as the asker reads; a tool window one lists one window, titled "Vexlor" as the tool that asks
// for the model list (or with the class and title given), and never answers a message sent to it (the
// connection is held until the peer goes); a held one takes each request whole and holds its
// connection unanswered until Release(), then answers "ok" to each, those held first.
class FakeBusPeer {
 public:
  enum class Kind { Silent, Full, Huge, ToolWindow, Held };
  FakeBusPeer(pid_t pid, Kind kind, std::string cls = "Tool", std::string title = "Vexlor")
      : cls_(std::move(cls)), title_(std::move(title)) {
    const sockaddr_un addr = BusAddress(pid);
    path_ = addr.sun_path;
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, kind == Kind::Full ? 0 : 64) != 0)
      return;
    if (kind == Kind::Full) {
      for (int i = 0; i < 8; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
          close(fd);
          break;
        }
        queued_.push_back(fd);
      }
    }
    if (kind == Kind::Huge) answering_ = std::thread([this] { AnswerHuge(); });
    if (kind == Kind::ToolWindow) answering_ = std::thread([this, pid] { ListToolWindow(pid); });
    if (kind == Kind::Held) answering_ = std::thread([this] { HoldThenAnswer(); });
  }
  ~FakeBusPeer() {
    stop_ = true;
    if (answering_.joinable()) answering_.join();
    for (int fd : queued_) close(fd);
    close(listener_);
    unlink(path_.c_str());
  }
  FakeBusPeer(const FakeBusPeer&) = delete;
  FakeBusPeer& operator=(const FakeBusPeer&) = delete;
  int Asked() const { return asked_.load(); }
  // The messages sent to the tool window, held unanswered; the connections a held peer holds.
  int Held() const { return held_.load(); }
  // Of the connections held, those whose asker has not closed its end (a held or tool window peer).
  int HeldOpen() const { return heldOpen_.load(); }
  void Release() { released_ = true; }
  // The requests a held peer took, in their order.
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }

 private:
  void HoldThenAnswer() {
    const std::string ok = FrameOf(R"({"ok":true})");
    std::vector<int> held;
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      const bool incoming = poll(&p, 1, 10) > 0;
      int open = 0;
      for (int fd : held) {
        char byte = 0;
        open += recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN;
      }
      heldOpen_ = open;
      if (released_) {
        for (int fd : held) {
          send(fd, ok.data(), ok.size(), MSG_NOSIGNAL);
          close(fd);
        }
        held.clear();
        held_ = 0;
      }
      if (!incoming) continue;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++asked_;
      std::string request;
      char chunk[4096];
      for (int tries = 0; tries < 100 && (request.size() < 4 || request.size() < 4 + FrameLength(request)); ++tries) {
        pollfd q{fd, POLLIN, 0};
        if (poll(&q, 1, 20) <= 0) continue;
        const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        request.append(chunk, static_cast<size_t>(got));
      }
      {
        std::lock_guard<std::mutex> hold(lock_);
        requests_.push_back(request.size() > 4 ? request.substr(4) : "");
      }
      if (released_) {
        send(fd, ok.data(), ok.size(), MSG_NOSIGNAL);
        close(fd);
      } else {
        held.push_back(fd);
        held_ = static_cast<int>(held.size());
        heldOpen_ = heldOpen_ + 1;
      }
    }
    for (int fd : held) close(fd);
  }

  static size_t FrameLength(const std::string& frame) {
    const auto* head = reinterpret_cast<const unsigned char*>(frame.data());
    return head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<size_t>(head[3]) << 24);
  }

  void AnswerHuge() {
    static const std::string chunk = [] {
      std::string c;
      for (int i = 0; i < 8192; ++i) c += "0,";
      return c;
    }();
    const std::string head = std::string("\x00\x00\x00\x01", 4) + R"({"ok":true,"windows":[)";
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++asked_;
      char request[4096];
      recv(fd, request, sizeof request, 0);
      // Stops when the asker closes or after the frame's 16 MiB.
      bool going = send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
      for (size_t sent = head.size(); going && !stop_ && sent + chunk.size() < (16u << 20); sent += chunk.size())
        going = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0;
      close(fd);
    }
  }

  void ListToolWindow(pid_t pid) {
    const std::string hwnd = std::to_string((static_cast<uint64_t>(pid) << 24) | 5);
    const std::string list = R"({"ok":true,"windows":[{"hwnd":)" + hwnd + R"(,"pid":)" + std::to_string(pid) +
                             R"(,"tid":1,"class":")" + cls_ + R"(","title":")" + title_ +
                             R"(","shown":true,"enabled":true,"modal":false,)"
                             R"("owner":0,"rect":[0,0,100,100],"style":0}]})";
    const auto n = static_cast<uint32_t>(list.size());
    const std::string reply =
        std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16), static_cast<char>(n >> 24)} +
        list;
    std::vector<int> held;
    while (!stop_) {
      // The held connections are watched beside the listener: the moment an asker gives up on one (its
      // time-out ran out) it is counted as no longer waiting.
      std::vector<pollfd> watched{{listener_, POLLIN, 0}};
      for (int fd : held) watched.push_back({fd, POLLIN | POLLRDHUP, 0});
      if (poll(watched.data(), watched.size(), 50) <= 0) continue;
      for (size_t i = 1; i < watched.size(); ++i)
        if (watched[i].revents != 0) {
          char byte;
          if (recv(watched[i].fd, &byte, 1, MSG_DONTWAIT) <= 0 || (watched[i].revents & (POLLHUP | POLLRDHUP))) {
            close(watched[i].fd);
            held.erase(std::find(held.begin(), held.end(), watched[i].fd));
          }
        }
      heldOpen_ = static_cast<int>(held.size());
      if ((watched[0].revents & POLLIN) == 0) continue;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++asked_;
      // The whole request: a header and a small body (the model list's copy data in hex is 2 kB).
      std::string request;
      char chunk[4096];
      for (int tries = 0; tries < 100 && request.find('}') == std::string::npos; ++tries) {
        pollfd q{fd, POLLIN, 0};
        if (poll(&q, 1, 20) <= 0) continue;
        const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        request.append(chunk, static_cast<size_t>(got));
      }
      if (request.find(R"("op":"list")") != std::string::npos) {
        send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(fd);
      } else {
        held.push_back(fd);
        heldOpen_ = static_cast<int>(held.size());
        ++held_;
      }
    }
    for (int fd : held) close(fd);
  }

  std::string cls_, title_;
  std::string path_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> asked_{0};
  std::atomic<int> held_{0};
  std::atomic<int> heldOpen_{0};
  std::atomic<bool> released_{false};
  mutable std::mutex lock_;
  std::vector<std::string> requests_;
  std::vector<int> queued_;
  std::thread answering_;
};
