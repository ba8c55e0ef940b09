// The thread on which a device page's periodic exchanges with its device run (the list entry's power
// poll and link questions, the page's probe of a silent device), so that a device that stops answering
// costs the user-interface thread nothing: the UI thread hands over an exchange with what it makes of the
// outcome, the worker runs the exchange and hands the outcome back through a message-only window of the
// UI thread.
//
// Besides the periodic ones, every job of the page's owner (CDeviceOwner) runs here: the reads of a
// connect and of a device that comes back, and every write into the device (a change the user made on the
// page, a share of another page's change, the whole profile written into a device behind it), so that the
// window never waits for a device.
//
// One exchange of a kind at a time: a kind handed over again while the last one is still queued, running
// or not yet handed back is refused, so a device that waits out its time-outs does not pile up ticks. The
// thread starts with the first exchange and, with nothing to do, waits on its events only (until the
// first due time of what was handed over with a delay).
//
// The exchanges give way to the user-interface thread: each runs in the channel's give-way scope, so when
// that thread needs the channel the exchange under way is cancelled and the rest of it sends nothing; its
// outcome is told so (gaveWay), and the kind is asked again at its next tick.
//
// Stopping is cooperative: the stop event is set, an exchange waiting on the device is cancelled, and the
// thread is joined; what was not handed back by then is dropped, and so is what is still queued for the
// window when the worker goes.
#pragma once
#include <windows.h>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

#include "PageEventWindow.h"

class CHidCommandChannel;

class CExchangeWorker {
 public:
  enum Kind : int { LinkQuestion = 0, PowerPoll, Probe, Owner, FirmwareQuestion, kKinds };
  using Exchange = std::function<void()>;              // on the worker: device I/O only
  using Outcome = std::function<void(bool gaveWay)>;   // then on the user-interface thread

  // On the user-interface thread, which the outcomes go to.
  explicit CExchangeWorker(CHidCommandChannel& channel);
  ~CExchangeWorker();
  CExchangeWorker(const CExchangeWorker&) = delete;
  CExchangeWorker& operator=(const CExchangeWorker&) = delete;

  // User-interface thread. False (nothing runs) while an exchange of the kind is under way, once the
  // worker stopped, or when its thread cannot start. The exchange starts delayMs after the hand-over
  // (on the one clock).
  bool Run(Kind kind, Exchange exchange, Outcome outcome, DWORD delayMs = 0);
  bool IsUnderWay(Kind kind) const;
  // Nothing queued, running or waiting to be handed back.
  bool IsIdle() const;
  void Stop();

 private:
  enum class Stage { Free, Queued, Running, HandingBack };
  struct Job {
    Exchange exchange;
    Outcome outcome;
    Stage stage = Stage::Free;
    ULONGLONG dueAt = 0;
    bool gaveWay = false;
  };
  static unsigned WINAPI ThreadMain(void* self);
  void Serve();
  void HandBack(WPARAM kind);
  void CancelPendingIo();

  CHidCommandChannel& m_channel;
  mutable std::mutex m_lock;
  std::array<Job, kKinds> m_jobs;
  std::deque<Kind> m_queue;
  bool m_stopping = false;
  HANDLE m_stopEvent = nullptr;
  HANDLE m_wakeEvent = nullptr;
  HANDLE m_thread = nullptr;
  CPageEventWindow m_window;
};
