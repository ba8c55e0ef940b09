#include "bus_post_office.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "../include/windows.h"
#include "bus_exchange.h"
#include "bus_fields.h"
#include "bus_wire.h"

namespace plat::user {
namespace {

using Clock = std::chrono::steady_clock;
using Frame = std::shared_ptr<const std::string>;

// A peer's bus answers a post as soon as it has queued the message: one that has not answered by then
// does not take posts.
constexpr auto kDeliveryTimeout = std::chrono::milliseconds(3000);
// How long a connect waits for room in a peer's backlog.
constexpr auto kConnectPatience = std::chrono::milliseconds(1000);
// While peers wait for room (more peers with posts than connections at once), a delivery unanswered
// this long makes way for them.
constexpr auto kCrowdedTurn = std::chrono::milliseconds(250);
// The posts that wait for one peer: the oldest go first when more come, so that a peer slow for a
// while still gets the latest ones. A peer that left its last post unanswered keeps only a few.
constexpr size_t kMaxWaitingPerPeer = 256;
constexpr size_t kMaxWaitingUnanswered = 8;
// The posts that wait for all peers together; past it a post is dropped.
constexpr size_t kMaxWaiting = 65536;
// Peers kept with nothing waiting (to remember that one did not answer).
constexpr size_t kMaxPeersKept = 4096;
// How long a process that ends waits for its posts to peers that answer.
constexpr auto kExitPatience = std::chrono::milliseconds(3000);

struct Peer {
  std::deque<Frame> waiting;
  bool inFlight = false;
  bool ready = false;       // in a ready list
  bool unanswered = false;  // its last delivery went unanswered
  bool told = false;        // its failure was logged since it last took a post
  bool toldDropped = false;
  uint64_t queued = 0;   // posts ever queued to it
  uint64_t settled = 0;  // of those, the ones delivered, refused, given up or dropped
  std::condition_variable settledChanged;  // its own waiters only
};

enum Lane { kAnswering = 0, kUnanswered = 1 };

class PostOffice {
 public:
  static PostOffice& Get() {
    static auto* office = new PostOffice;  // never destroyed: its thread may outlive the statics
    return *office;
  }

  void Queue(const std::vector<pid_t>& peers, Frame frame) {
    std::vector<std::string> lines;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stopping_ || !Start()) return;
      for (pid_t pid : peers) {
        if (waiting_ >= kMaxWaiting) {
          if (!toldFull_)
            lines.push_back("desktop bus: posted messages are dropped: too many wait for other processes");
          toldFull_ = true;
          break;
        }
        std::shared_ptr<Peer>& slot = peers_[pid];
        if (!slot) slot = std::make_shared<Peer>();
        Peer& peer = *slot;
        peer.waiting.push_back(frame);
        ++peer.queued;
        ++waiting_;
        const size_t most = peer.unanswered ? kMaxWaitingUnanswered : kMaxWaitingPerPeer;
        if (peer.waiting.size() > most) {
          if (!peer.unanswered && !peer.toldDropped)
            lines.push_back("desktop bus: process " + std::to_string(pid) +
                            " takes posted messages slower than they come: the oldest are dropped");
          peer.toldDropped = true;
          Drop(peer, peer.waiting.size() - most);
        }
        MakeReady(pid, peer);
      }
    }
    Wake();
    for (const auto& line : lines) OutputDebugStringA(line.c_str());
  }

  bool WaitFor(pid_t pid, Clock::time_point deadline, const std::atomic<bool>* cancel) {
    std::unique_lock<std::mutex> hold(lock_);
    auto it = peers_.find(pid);
    if (it == peers_.end()) return true;
    const std::shared_ptr<Peer> peer = it->second;
    const uint64_t target = peer->queued;
    while (peer->settled < target) {
      if (cancel != nullptr && cancel->load()) return false;
      const auto now = Clock::now();
      if (now >= deadline) return false;
      // A cancel is looked at in slices: it comes without a wake-up.
      const auto until = cancel != nullptr ? std::min(deadline, now + std::chrono::milliseconds(200)) : deadline;
      peer->settledChanged.wait_until(hold, until);
    }
    return true;
  }

  // At the process's end: the posts to peers that answer go out first (those to a peer that left its last
  // one unanswered are dropped), for kExitPatience at most; then the thread stops.
  void Flush() {
    {
      std::unique_lock<std::mutex> hold(lock_);
      if (!thread_.joinable() || stopping_) return;
      flushing_ = true;
      for (auto& [pid, peer] : peers_)
        if (peer->unanswered) Drop(*peer, peer->waiting.size());
      idle_.wait_for(hold, kExitPatience, [&] { return waiting_ == 0 && flying_[kAnswering] == 0; });
      stopping_ = true;
    }
    Wake();
    thread_.join();
  }

 private:
  struct Flight {
    pid_t pid;
    std::shared_ptr<Peer> peer;
    BusExchange exchange;
    Clock::time_point started;
    Lane lane;
  };

  // Under lock_: the thread, its wake-up and its flush at the process's end, once.
  bool Start() {
    if (thread_.joinable()) return true;
    if (wakeFd_ < 0) return false;
    // What the thread uses is made before the flush is registered, so that it is still there when the
    // flush runs.
    BusSocketPath(getpid());
    try {
      thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
      return false;
    }
    std::atexit([] { Get().Flush(); });
    return true;
  }

  void Wake() {
    const uint64_t one = 1;
    if (wakeFd_ < 0) return;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
  }

  // Under lock_.
  void Drop(Peer& peer, size_t count) {
    for (size_t i = 0; i < count && !peer.waiting.empty(); ++i) {
      peer.waiting.pop_front();
      --waiting_;
      ++peer.settled;
    }
    peer.settledChanged.notify_all();
  }

  // Under lock_: in line for a delivery when it has posts waiting and none under way.
  void MakeReady(pid_t pid, Peer& peer) {
    if (peer.inFlight || peer.ready || peer.waiting.empty()) return;
    ready_[peer.unanswered ? kUnanswered : kAnswering].push_back(pid);
    peer.ready = true;
  }

  // Under lock_: deliveries start while there is room, those of peers that answer first; peers that left
  // their last post unanswered take half of the room at most, so that they never crowd out the others.
  // crowded[lane]: peers of that lane still wait for room.
  void StartFlights(std::vector<Flight>* flights, bool crowded[2]) {
    const auto now = Clock::now();
    if (flights->empty()) room_ = AsksAtOnce();  // a lack of descriptors is looked at again
    const size_t unansweredRoom = std::max<size_t>(1, room_ / 2);
    for (Lane lane : {kAnswering, kUnanswered}) {
      auto& ready = ready_[lane];
      const auto hasRoom = [&] {
        return flights->size() < room_ && (lane == kAnswering || flying_[kUnanswered] < unansweredRoom);
      };
      while (!ready.empty() && hasRoom()) {
        const pid_t pid = ready.front();
        ready.pop_front();
        auto it = peers_.find(pid);
        if (it == peers_.end()) continue;
        Peer& peer = *it->second;
        peer.ready = false;
        if (peer.waiting.empty()) continue;
        Frame frame = std::move(peer.waiting.front());
        peer.waiting.pop_front();
        --waiting_;
        peer.inFlight = true;
        flights->push_back(Flight{pid, it->second, BusExchange(pid, std::move(frame), now + kConnectPatience,
                                                               kShortReplyBounds.bytes),
                                  now, lane});
        ++flying_[lane];
      }
      crowded[lane] = !ready.empty();
    }
  }

  enum class Outcome { Delivered, Refused, Unanswered, NoDescriptor };

  static Outcome OutcomeOf(const BusExchange& e, std::string* why) {
    if (e.OutOfDescriptors()) return Outcome::NoDescriptor;
    Json::Value reply;
    if (!(e.Complete() || e.TooLarge()) || !TakePeerReply(e.pid(), e.Body(), e.TooLarge(), kShortReplyBounds, &reply))
      return Outcome::Unanswered;
    BusFields f(reply);
    const bool ok = f.Flag("ok");
    if (f.ok() && ok) return Outcome::Delivered;
    *why = f.Has("error") ? f.Text("error") : f.fault();
    return Outcome::Refused;
  }

  // Under lock_: the delivery ended. A post that found no descriptor goes again once one of the
  // deliveries still under way (`stillFlying`, those that hold descriptors) ends and frees one; with
  // none under way there is none to wait for, and it is given up.
  void Settle(Flight& f, Outcome outcome, const std::string& why, size_t stillFlying,
              std::vector<std::string>* lines) {
    Peer& peer = *f.peer;
    peer.inFlight = false;
    --flying_[f.lane];
    if (outcome == Outcome::NoDescriptor && stillFlying > 0) {
      // Nothing was sent: the post is tried again, and no more deliveries start than are under way now.
      peer.waiting.push_front(f.exchange.Frame());
      ++waiting_;
      room_ = std::min(room_, stillFlying);
    } else {
      ++peer.settled;
      const std::string who = "desktop bus: process " + std::to_string(f.pid);
      if (outcome == Outcome::Delivered) {
        peer.told = false;
      } else if (!peer.told) {
        peer.told = true;
        if (outcome == Outcome::Refused) lines->push_back(who + " refused a posted message: " + why);
        else if (outcome == Outcome::Unanswered) lines->push_back(who + " did not take a posted message: it was given up");
        else lines->push_back(who + " was not reached with a posted message: no descriptor to be had");
      }
      peer.unanswered = outcome == Outcome::Unanswered;
      if (peer.unanswered && peer.waiting.size() > kMaxWaitingUnanswered)
        Drop(peer, peer.waiting.size() - kMaxWaitingUnanswered);
      if (peer.waiting.empty()) peer.toldDropped = false;
      peer.settledChanged.notify_all();
    }
    MakeReady(f.pid, peer);
    if (!peer.inFlight && peer.waiting.empty() && (!peer.unanswered || peers_.size() > kMaxPeersKept))
      peers_.erase(f.pid);
    if (flushing_ && waiting_ == 0 && flying_[kAnswering] == 0) idle_.notify_all();
  }

  void Loop() {
    std::vector<Flight> flights;
    std::vector<pollfd> polled;
    std::vector<size_t> polledIndex;
    std::vector<std::string> lines;
    for (;;) {
      bool crowded[2] = {false, false};
      const size_t before = flights.size();
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopping_) return;
        StartFlights(&flights, crowded);
      }
      for (size_t i = before; i < flights.size(); ++i) flights[i].exchange.Step();
      const auto now = Clock::now();
      // Peers that answer waiting for room turn every delivery under way; the others, only those of
      // peers that did not answer.
      const auto turned = [&](const Flight& f) {
        return crowded[kAnswering] || (f.lane == kUnanswered && crowded[kUnanswered]);
      };
      for (Flight& f : flights) {
        const auto age = now - f.started;
        if (age >= kDeliveryTimeout || (turned(f) && age >= kCrowdedTurn)) f.exchange.GiveUp();
      }
      if (std::any_of(flights.begin(), flights.end(), [](const Flight& f) { return f.exchange.Done(); })) {
        {
          // Those that ended in this pass are not flying any more, whatever their order.
          const auto stillFlying = static_cast<size_t>(
              std::count_if(flights.begin(), flights.end(), [](const Flight& f) { return !f.exchange.Done(); }));
          std::lock_guard<std::mutex> hold(lock_);
          for (Flight& f : flights) {
            if (!f.exchange.Done()) continue;
            std::string why;
            const Outcome outcome = OutcomeOf(f.exchange, &why);
            Settle(f, outcome, why, stillFlying, &lines);
          }
        }
        std::erase_if(flights, [](const Flight& f) { return f.exchange.Done(); });
        for (const auto& line : lines) OutputDebugStringA(line.c_str());
        lines.clear();
        continue;  // room for the next ones
      }
      polled.assign(1, pollfd{wakeFd_, POLLIN, 0});
      polledIndex.assign(1, 0);
      auto wake = Clock::time_point::max();
      for (size_t i = 0; i < flights.size(); ++i) {
        const Flight& f = flights[i];
        wake = std::min(wake, f.started + (turned(f) ? kCrowdedTurn : kDeliveryTimeout));
        pollfd p{};
        if (f.exchange.Pollable(&p)) {
          polled.push_back(p);
          polledIndex.push_back(i);
        } else {
          wake = std::min(wake, f.exchange.RetryAt());
        }
      }
      if (poll(polled.data(), polled.size(), PollMsUntil(wake)) < 0) continue;
      if (polled[0].revents != 0) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t r = read(wakeFd_, &count, sizeof count);
      }
      for (size_t k = 1; k < polled.size(); ++k)
        if (polled[k].revents != 0) flights[polledIndex[k]].exchange.Step();
      const auto after = Clock::now();
      for (Flight& f : flights)
        if (f.exchange.RetryAt() <= after) f.exchange.Step();
    }
  }

  std::mutex lock_;
  std::map<pid_t, std::shared_ptr<Peer>> peers_;
  std::deque<pid_t> ready_[2];
  size_t waiting_ = 0;          // posts waiting in every peer's queue
  size_t flying_[2] = {0, 0};   // deliveries under way, by lane
  size_t room_ = 0;             // deliveries under way at most
  bool stopping_ = false;
  bool flushing_ = false;
  bool toldFull_ = false;
  std::condition_variable idle_;  // the flush's own wake-up
  const int wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::thread thread_;
};

}  // namespace

void QueuePosts(const std::vector<pid_t>& peers, const Json::Value& request) {
  if (peers.empty()) return;
  const std::string body = ToJson(request);
  if (body.size() > kMaxRequestFrameBytes) return;
  PostOffice::Get().Queue(peers, std::make_shared<const std::string>(Framed(body)));
}

bool WaitForPostsTo(pid_t peer, std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* cancel) {
  return PostOffice::Get().WaitFor(peer, deadline, cancel);
}

}  // namespace plat::user
