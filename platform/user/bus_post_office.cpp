#include "bus_post_office.h"

#include <fcntl.h>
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
// this long makes way for them, unless its peer answered its last one.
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
// A post that finds no descriptor (for its connection, or for the listing of the desktop folder that a
// broadcast needs) waits and goes again: at once when a delivery under way ends and frees one, else after
// a pause that doubles from the first to the last.
constexpr auto kFirstDescriptorPause = std::chrono::milliseconds(10);
constexpr auto kLastDescriptorPause = std::chrono::milliseconds(200);
// Posts that wait for the desktop folder to be listed: the broadcasts, and the posts made after them; past
// it the oldest are dropped.
constexpr size_t kMaxIntake = 1024;
// Short of descriptors, the free ones are counted up to this many before deliveries start (as many free
// again: no longer short); a delivery on the last one waits this long after the one before ended, so that
// the rest of the process has its turn.
constexpr size_t kScarceProbe = 4;
constexpr auto kScarceGap = std::chrono::milliseconds(20);
constexpr auto kScarceRelook = std::chrono::seconds(1);

struct Peer {
  std::deque<Frame> waiting;
  bool inFlight = false;
  bool ready = false;       // in a ready list
  bool unanswered = false;  // its last delivery went unanswered
  bool answered = false;    // its last delivery was answered (taken or refused)
  bool told = false;        // its failure was logged since it last took a post
  bool toldDropped = false;
  uint64_t queued = 0;   // posts ever queued to it
  uint64_t settled = 0;  // of those, the ones delivered, refused, given up or dropped
  std::condition_variable settledChanged;  // its own waiters only
};

enum Lane { kAnswering = 0, kUnanswered = 1 };

// A post on its way to its peers: to those named, or to every process on the bus as the desktop folder
// lists them at its turn (a broadcast).
struct Intake {
  std::optional<std::vector<pid_t>> peers;
  Frame frame;
  uint64_t number = 0;  // in the order they came
};

class PostOffice {
 public:
  static PostOffice& Get() {
    static auto* office = new PostOffice;  // never destroyed: its thread may outlive the statics
    return *office;
  }

  // A post to the peers named, or (none) to every process on the bus. Posts go to each peer in the order
  // they came: while a broadcast waits for the desktop folder to be listed, the posts after it wait too.
  void Queue(std::optional<std::vector<pid_t>> peers, Frame frame) {
    std::vector<std::string> lines;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stopping_ || !Start()) return;
      if (intake_.empty() && peers) {
        Distribute(*peers, frame, &lines);
      } else {
        if (intake_.size() >= kMaxIntake) {
          if (!toldIntakeFull_)
            lines.push_back("desktop bus: posted messages are dropped: too many wait for the desktop folder to be "
                            "listed");
          toldIntakeFull_ = true;
          intake_.pop_front();
          ++intakeDone_;
          intakeMoved_.notify_all();
        }
        intake_.push_back(Intake{std::move(peers), std::move(frame), intakeQueued_++});
      }
    }
    Wake();
    for (const auto& line : lines) OutputDebugStringA(line.c_str());
  }

  bool WaitFor(pid_t pid, Clock::time_point deadline, const std::atomic<bool>* cancel) {
    std::unique_lock<std::mutex> hold(lock_);
    // A cancel is looked at in slices: it comes without a wake-up.
    const auto slice = [&] {
      return cancel != nullptr ? std::min(deadline, Clock::now() + std::chrono::milliseconds(200)) : deadline;
    };
    // First the posts still on their way to their peers: they may be this peer's too.
    const uint64_t taken = intakeQueued_;
    while (intakeDone_ < taken) {
      if ((cancel != nullptr && cancel->load()) || Clock::now() >= deadline) return false;
      intakeMoved_.wait_until(hold, slice());
    }
    auto it = peers_.find(pid);
    if (it == peers_.end()) return true;
    const std::shared_ptr<Peer> peer = it->second;
    const uint64_t target = peer->queued;
    while (peer->settled < target) {
      if ((cancel != nullptr && cancel->load()) || Clock::now() >= deadline) return false;
      peer->settledChanged.wait_until(hold, slice());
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
      idle_.wait_for(hold, kExitPatience, [&] { return Flushed(); });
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
    bool known;  // to a peer that answered its last delivery: it has its whole time, crowded or not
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

  // Under lock_: nothing waits for a peer that answers, nor to be listed.
  bool Flushed() const { return waiting_ == 0 && flying_[kAnswering] == 0 && intake_.empty(); }

  // Under lock_: the post goes to each of the peers.
  void Distribute(const std::vector<pid_t>& peers, const Frame& frame, std::vector<std::string>* lines) {
    for (pid_t pid : peers) {
      if (waiting_ >= kMaxWaiting) {
        if (!toldFull_) lines->push_back("desktop bus: posted messages are dropped: too many wait for other processes");
        toldFull_ = true;
        break;
      }
      std::shared_ptr<Peer>& slot = peers_[pid];
      if (!slot) slot = std::make_shared<Peer>();
      Peer& peer = *slot;
      // At the process's end only peers that answer are waited for.
      if (flushing_ && peer.unanswered) continue;
      peer.waiting.push_back(frame);
      ++peer.queued;
      ++waiting_;
      const size_t most = peer.unanswered ? kMaxWaitingUnanswered : kMaxWaitingPerPeer;
      if (peer.waiting.size() > most) {
        if (!peer.unanswered && !peer.toldDropped)
          lines->push_back("desktop bus: process " + std::to_string(pid) +
                           " takes posted messages slower than they come: the oldest are dropped");
        peer.toldDropped = true;
        Drop(peer, peer.waiting.size() - most);
      }
      MakeReady(pid, peer);
    }
  }

  // On the thread: the posts on their way go to their peers in order, the desktop folder listed for each
  // broadcast at its turn. One that cannot be listed (no descriptor) waits, and the posts after it.
  void TakeIntake(std::vector<std::string>* lines) {
    std::unique_lock<std::mutex> hold(lock_);
    while (!intake_.empty()) {
      if (!intake_.front().peers) {
        if (!MayTry()) break;
        const uint64_t number = intake_.front().number;
        hold.unlock();
        std::optional<std::vector<pid_t>> listed = ListBusPeers();
        hold.lock();
        if (!listed) {
          NoteShort(lines);
          break;
        }
        short_ = false;
        // Unless the bound dropped it meanwhile.
        if (intake_.empty() || intake_.front().number != number) continue;
        intake_.front().peers = std::move(listed);
      }
      Intake entry = std::move(intake_.front());
      intake_.pop_front();
      Distribute(*entry.peers, entry.frame, lines);
      ++intakeDone_;
      intakeMoved_.notify_all();
    }
    if (flushing_ && Flushed()) idle_.notify_all();
  }

  // Under lock_: no descriptor was to be had. Nothing is tried again until a delivery under way ends or
  // the pause is over; said once while posts wait for it.
  void NoteShort(std::vector<std::string>* lines) {
    const auto now = Clock::now();
    if (!short_) {
      pause_ = kFirstDescriptorPause;
    } else if (now >= retryAt_) {
      pause_ = std::min<Clock::duration>(2 * pause_, kLastDescriptorPause);  // a try after the pause
    }
    short_ = true;
    scarce_ = true;
    retryAt_ = now + pause_;
    if (!toldShort_)
      lines->push_back("desktop bus: no descriptor to be had: posted messages wait and go again once one is free");
    toldShort_ = true;
  }

  // Under lock_: a descriptor may be had (none was missing, one was freed, or the pause is over).
  bool MayTry() const { return !short_ || Clock::now() >= retryAt_; }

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
  // crowded[lane]: peers of that lane still wait for room. Short of descriptors, the last free one is left
  // to the rest of the process (its own bus, which answers for its windows, above all): a delivery takes it
  // only for a peer that answers, with no other delivery under way, kScarceGap after the last one ended
  // (*wake: when that is).
  void StartFlights(std::vector<Flight>* flights, bool crowded[2], Clock::time_point* wake,
                    std::vector<std::string>* lines) {
    const auto now = Clock::now();
    if (room_ == 0) room_ = AsksAtOnce();
    if (!MayTry()) {
      // Waiting for a descriptor: the deliveries to peers that did not answer make way first.
      crowded[kAnswering] = false;
      crowded[kUnanswered] = true;
      return;
    }
    size_t starts = SIZE_MAX;  // deliveries that may start now
    bool answeringOnly = false;
    if (scarce_ && (!ready_[kAnswering].empty() || !ready_[kUnanswered].empty())) {
      const size_t free = FreeDescriptors(kScarceProbe);
      if (free >= kScarceProbe) {
        scarce_ = false;
      } else if (free >= 2) {
        starts = free - 1;
      } else if (free == 1 && flights->empty() && now >= lastEnded_ + kScarceGap) {
        starts = 1;
        answeringOnly = true;
        // Those to peers that did not answer are looked at again now and then, for a descriptor to spare.
        if (ready_[kAnswering].empty()) *wake = std::min(*wake, now + kScarceRelook);
      } else {
        starts = 0;
        if (flights->empty()) {
          if (free == 1) *wake = std::min(*wake, lastEnded_ + kScarceGap);
          else NoteShort(lines);
        }
      }
    }
    const size_t unansweredRoom = std::max<size_t>(1, room_ / 2);
    size_t started = 0;
    for (Lane lane : {kAnswering, kUnanswered}) {
      auto& ready = ready_[lane];
      const auto hasRoom = [&] {
        return started < starts && !(answeringOnly && lane == kUnanswered) && flights->size() < room_ &&
               (lane == kAnswering || flying_[kUnanswered] < unansweredRoom);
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
                                  now, lane, peer.answered});
        ++flying_[lane];
        ++started;
      }
      crowded[lane] = !ready.empty();
    }
  }

  // Descriptors the process could still open, counted up to `most`: each taken for a moment.
  size_t FreeDescriptors(size_t most) const {
    int taken[kScarceProbe];
    size_t count = 0;
    while (count < most && count < kScarceProbe && (taken[count] = fcntl(wakeFd_, F_DUPFD_CLOEXEC, 0)) >= 0) ++count;
    for (size_t i = 0; i < count; ++i) close(taken[i]);
    return count;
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

  // Under lock_: the delivery ended. A post that found no descriptor goes again, first of its peer's,
  // once one is free (NoteShort); no more deliveries start than are under way now (`stillFlying`, those
  // that hold descriptors), and the room grows again by one with each delivery that had its descriptor.
  void Settle(Flight& f, Outcome outcome, const std::string& why, size_t stillFlying,
              std::vector<std::string>* lines) {
    Peer& peer = *f.peer;
    peer.inFlight = false;
    --flying_[f.lane];
    if (outcome == Outcome::NoDescriptor) {
      peer.waiting.push_front(f.exchange.Frame());
      ++waiting_;
      room_ = std::max<size_t>(1, stillFlying);
      NoteShort(lines);
    } else {
      room_ = std::min(room_ + 1, AsksAtOnce());
      ++peer.settled;
      const std::string who = "desktop bus: process " + std::to_string(f.pid);
      if (outcome == Outcome::Delivered) {
        peer.told = false;
      } else if (!peer.told) {
        peer.told = true;
        if (outcome == Outcome::Refused) lines->push_back(who + " refused a posted message: " + why);
        else lines->push_back(who + " did not take a posted message: it was given up");
      }
      peer.unanswered = outcome == Outcome::Unanswered;
      peer.answered = !peer.unanswered;
      if (peer.unanswered && peer.waiting.size() > kMaxWaitingUnanswered)
        Drop(peer, peer.waiting.size() - kMaxWaitingUnanswered);
      if (peer.waiting.empty()) peer.toldDropped = false;
      peer.settledChanged.notify_all();
    }
    MakeReady(f.pid, peer);
    if (!peer.inFlight && peer.waiting.empty() && (!peer.unanswered || peers_.size() > kMaxPeersKept))
      peers_.erase(f.pid);
  }

  void Loop() {
    std::vector<Flight> flights;
    std::vector<pollfd> polled;
    std::vector<size_t> polledIndex;
    std::vector<std::string> lines;
    for (;;) {
      TakeIntake(&lines);
      bool crowded[2] = {false, false};
      const size_t before = flights.size();
      auto wake = Clock::time_point::max();
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopping_) return;
        StartFlights(&flights, crowded, &wake, &lines);
        // Waiting for a descriptor, posts are tried again after the pause.
        if (short_ && (!intake_.empty() || !ready_[kAnswering].empty() || !ready_[kUnanswered].empty()))
          wake = std::min(wake, retryAt_);
      }
      for (size_t i = before; i < flights.size(); ++i) flights[i].exchange.Step();
      const auto now = Clock::now();
      // Peers that answer waiting for room turn the deliveries under way but those to peers known to
      // answer (a post to them is not given up for others); the others, only those of peers that did not
      // answer.
      const auto turned = [&](const Flight& f) {
        return (crowded[kAnswering] && !f.known) || (f.lane == kUnanswered && crowded[kUnanswered]);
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
          // One that held a descriptor has freed it.
          const bool freed = std::any_of(flights.begin(), flights.end(), [](const Flight& f) {
            return f.exchange.Done() && !f.exchange.OutOfDescriptors();
          });
          std::lock_guard<std::mutex> hold(lock_);
          for (Flight& f : flights) {
            if (!f.exchange.Done()) continue;
            std::string why;
            const Outcome outcome = OutcomeOf(f.exchange, &why);
            Settle(f, outcome, why, stillFlying, &lines);
          }
          if (freed) {
            short_ = false;
            lastEnded_ = Clock::now();
          }
          if (!short_ && waiting_ == 0 && intake_.empty()) toldShort_ = false;
          if (flushing_ && Flushed()) idle_.notify_all();
        }
        std::erase_if(flights, [](const Flight& f) { return f.exchange.Done(); });
        for (const auto& line : lines) OutputDebugStringA(line.c_str());
        lines.clear();
        continue;  // room for the next ones
      }
      for (const auto& line : lines) OutputDebugStringA(line.c_str());
      lines.clear();
      polled.assign(1, pollfd{wakeFd_, POLLIN, 0});
      polledIndex.assign(1, 0);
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
  std::deque<Intake> intake_;          // posts on their way to their peers, in order
  uint64_t intakeQueued_ = 0;          // posts ever put in the intake
  uint64_t intakeDone_ = 0;            // of those, the ones that went to their peers (or were dropped)
  std::condition_variable intakeMoved_;  // its waiters only
  bool toldIntakeFull_ = false;
  bool short_ = false;                 // no descriptor was to be had, and none was freed since
  Clock::time_point retryAt_;          // then: when posts are tried again without one freed
  Clock::duration pause_ = kFirstDescriptorPause;
  bool toldShort_ = false;
  bool scarce_ = false;                // short of descriptors lately: the last free one is left to others
  Clock::time_point lastEnded_;        // when the last delivery that held a descriptor ended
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

void QueueBroadcast(const Json::Value& request) {
  const std::string body = ToJson(request);
  if (body.size() > kMaxRequestFrameBytes) return;
  PostOffice::Get().Queue(std::nullopt, std::make_shared<const std::string>(Framed(body)));
}

bool WaitForPostsTo(pid_t peer, std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* cancel) {
  return PostOffice::Get().WaitFor(peer, deadline, cancel);
}

}  // namespace plat::user
