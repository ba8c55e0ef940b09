// One round trip to a peer's bus socket that never blocks: the connect, the request frame written, the
// reply frame read, each taken as far as the socket allows at each step. Whoever runs it polls its
// descriptor and bounds its time: a question to every process runs many of them side by side on one
// thread, and so does the delivery of posted messages (internal to the user half).
#pragma once
#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

namespace plat::user {

// A poll's wait until `wake` (-1 for Clock::time_point::max()), a millisecond past it: the clock reads
// in ticks, and a poll that wakes just short would look again for nothing.
int PollMsUntil(std::chrono::steady_clock::time_point wake);

class BusExchange {
 public:
  using Clock = std::chrono::steady_clock;

  // frame: the whole request frame. A full backlog is tried again until `patience`; past it the peer
  // counts as one that stopped accepting. A reply claiming more than maxReplyBytes ends it at its header.
  BusExchange(pid_t pid, std::shared_ptr<const std::string> frame, Clock::time_point patience, uint32_t maxReplyBytes);

  // Takes every step the socket allows now: a connect whose retry is due, the frame, the reply.
  void Step();
  // What to poll for the next step; false when it waits for a retry or is done.
  bool Pollable(pollfd* p) const;
  // When a connect into a full backlog is tried again; Clock::time_point::max() when none waits.
  Clock::time_point RetryAt() const;
  // Ends it unanswered: its time is up.
  void GiveUp();

  pid_t pid() const { return pid_; }
  bool Done() const { return stage_ == Stage::Done; }
  // The whole request is written (or it ended).
  bool Sent() const { return stage_ == Stage::Reading || stage_ == Stage::Done; }
  // The whole reply came.
  bool Complete() const { return complete_; }
  // The reply claimed more than it may hold: refused at its header, unread.
  bool TooLarge() const { return tooLarge_; }
  // No descriptor was to be had: nothing was sent, and it may be tried again once others end.
  bool OutOfDescriptors() const { return outOfDescriptors_; }
  const std::string& Body() const { return body_; }
  const std::shared_ptr<const std::string>& Frame() const { return frame_; }

 private:
  enum class Stage { Waiting, Connecting, Writing, Reading, Done };
  // The connection's descriptor, closed with it and handed on when the exchange moves.
  class Socket {
   public:
    Socket() = default;
    Socket(Socket&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Socket& operator=(Socket&& o) noexcept {
      if (this != &o) Reset(std::exchange(o.fd_, -1));
      return *this;
    }
    ~Socket() { Reset(); }
    void Reset(int fd = -1);
    int get() const { return fd_; }

   private:
    int fd_ = -1;
  };
  void Connect();
  void Finish(bool complete);

  pid_t pid_;
  std::shared_ptr<const std::string> frame_;
  Clock::time_point patience_;
  uint32_t maxReplyBytes_;
  Stage stage_ = Stage::Waiting;
  Socket socket_;
  Clock::time_point retryAt_;
  int pauseMs_ = 1;
  size_t written_ = 0;
  unsigned char head_[4] = {};
  size_t headRead_ = 0;
  uint32_t length_ = 0;
  std::string body_;
  bool complete_ = false;
  bool tooLarge_ = false;
  bool outOfDescriptors_ = false;
};

}  // namespace plat::user
