#include "bus_exchange.h"

#include <errno.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "bus_wire.h"

namespace plat::user {
namespace {
constexpr int kMostConnectPauseMs = 4;
}  // namespace

BusExchange::BusExchange(pid_t pid, std::shared_ptr<const std::string> frame, Clock::time_point patience,
                         uint32_t maxReplyBytes)
    : pid_(pid), frame_(std::move(frame)), patience_(patience), maxReplyBytes_(maxReplyBytes), retryAt_(Clock::now()) {}

int PollMsUntil(std::chrono::steady_clock::time_point wake) {
  if (wake == std::chrono::steady_clock::time_point::max()) return -1;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(wake - std::chrono::steady_clock::now()).count() + 1;
  return static_cast<int>(std::clamp<long long>(left, 0, INT32_MAX));
}

void BusExchange::Socket::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

void BusExchange::Finish(bool complete) {
  socket_.Reset();
  complete_ = complete;
  stage_ = Stage::Done;
}

void BusExchange::GiveUp() {
  if (stage_ != Stage::Done) Finish(false);
}

void BusExchange::Connect() {
  const std::string path = BusSocketPath(pid_);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return Finish(false);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    outOfDescriptors_ = errno == EMFILE || errno == ENFILE;
    return Finish(false);
  }
  socket_.Reset(fd);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // The directory is private, but a socket of another user is refused all the same.
    if (!PeerIsThisUser(fd)) return Finish(false);
    stage_ = Stage::Writing;
    return;
  }
  const int err = errno;
  if (err == EINPROGRESS) {
    stage_ = Stage::Connecting;
    return;
  }
  socket_.Reset();
  // A backlog full for a moment (another process's burst of connections, which the peer is still
  // taking) is waited out; one still full past the patience is a peer that stopped accepting.
  // The pauses stay short: a flood's connections take each place the peer frees at once, and one
  // pause of tens of milliseconds would keep this one out past a short time-out.
  const auto now = Clock::now();
  if (err == EAGAIN && now < patience_) {
    retryAt_ = std::min(now + std::chrono::milliseconds(pauseMs_), patience_);
    pauseMs_ = std::min(2 * pauseMs_, kMostConnectPauseMs);
    return;
  }
  // Nobody listens any more: the process died without removing its socket.
  if (err == ECONNREFUSED || (err == ENOENT && kill(pid_, 0) != 0)) unlink(path.c_str());
  Finish(false);
}

void BusExchange::Step() {
  if (stage_ == Stage::Waiting) {
    if (Clock::now() < retryAt_) return;
    Connect();
  }
  if (stage_ == Stage::Connecting) {
    pollfd ready{socket_.get(), POLLOUT, 0};
    if (poll(&ready, 1, 0) == 0) return;  // still connecting
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0 ||
        !PeerIsThisUser(socket_.get()))
      return Finish(false);
    stage_ = Stage::Writing;
  }
  while (stage_ == Stage::Writing) {
    const ssize_t w = send(socket_.get(), frame_->data() + written_, frame_->size() - written_, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return;
      return Finish(false);
    }
    written_ += static_cast<size_t>(w);
    if (written_ == frame_->size()) stage_ = Stage::Reading;
  }
  while (stage_ == Stage::Reading) {
    if (headRead_ < sizeof head_) {
      const ssize_t r = recv(socket_.get(), head_ + headRead_, sizeof head_ - headRead_, 0);
      if (r == 0) return Finish(false);
      if (r < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return;
        return Finish(false);
      }
      headRead_ += static_cast<size_t>(r);
      if (headRead_ < sizeof head_) continue;
      length_ = head_[0] | (head_[1] << 8) | (head_[2] << 16) | (static_cast<uint32_t>(head_[3]) << 24);
      if (length_ > std::min(maxReplyBytes_, kMaxFrameBytes)) {
        tooLarge_ = true;
        return Finish(false);
      }
    }
    if (body_.size() == length_) return Finish(true);
    char chunk[16384];
    const size_t want = std::min<size_t>(sizeof chunk, length_ - body_.size());
    const ssize_t r = recv(socket_.get(), chunk, want, 0);
    if (r == 0) return Finish(false);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return;
      return Finish(false);
    }
    body_.append(chunk, static_cast<size_t>(r));
  }
}

bool BusExchange::Pollable(pollfd* p) const {
  switch (stage_) {
    case Stage::Connecting:
    case Stage::Writing: *p = pollfd{socket_.get(), POLLOUT, 0}; return true;
    case Stage::Reading: *p = pollfd{socket_.get(), POLLIN, 0}; return true;
    case Stage::Waiting:
    case Stage::Done: return false;
  }
  return false;
}

BusExchange::Clock::time_point BusExchange::RetryAt() const {
  return stage_ == Stage::Waiting ? retryAt_ : Clock::time_point::max();
}

}  // namespace plat::user
