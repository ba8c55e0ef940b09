#include "ExchangeWorker.h"

#include <process.h>

#include <algorithm>

#include "DebugLog.h"
#include "HidCommandChannel.h"

CExchangeWorker::CExchangeWorker(CHidCommandChannel& channel)
    : m_channel(channel), m_window([this](WPARAM kind, LPARAM) { HandBack(kind); }) {}

CExchangeWorker::~CExchangeWorker() {
  Stop();
  if (m_stopEvent != nullptr) CloseHandle(m_stopEvent);
  if (m_wakeEvent != nullptr) CloseHandle(m_wakeEvent);
}

bool CExchangeWorker::Run(Kind kind, Exchange exchange, Outcome outcome, DWORD delayMs) {
  if (kind < 0 || kind >= kKinds) return false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_stopping || m_jobs[kind].stage != Stage::Free) return false;
  }
  if (m_thread == nullptr) {
    if (m_stopEvent == nullptr) m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_wakeEvent == nullptr) m_wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_stopEvent == nullptr || m_wakeEvent == nullptr || m_window.GetHWND() == nullptr) return false;
    m_thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CExchangeWorker::ThreadMain, this, 0, nullptr));
    if (m_thread == nullptr) {
      DebugLog(L"device exchange thread not started");
      return false;
    }
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_jobs[kind] = Job{std::move(exchange), std::move(outcome), Stage::Queued, GetTickCount64() + delayMs, false};
    m_queue.push_back(kind);
  }
  SetEvent(m_wakeEvent);
  return true;
}

bool CExchangeWorker::IsUnderWay(Kind kind) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return kind >= 0 && kind < kKinds && m_jobs[kind].stage != Stage::Free;
}

bool CExchangeWorker::IsIdle() const {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const Job& job : m_jobs)
    if (job.stage != Stage::Free) return false;
  return true;
}

unsigned WINAPI CExchangeWorker::ThreadMain(void* self) {
  SetThreadDescription(GetCurrentThread(), L"device exchanges");
  static_cast<CExchangeWorker*>(self)->Serve();
  return 0;
}

void CExchangeWorker::Serve() {
  const HANDLE events[2] = {m_stopEvent, m_wakeEvent};
  DWORD wait = INFINITE;
  for (;;) {
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, wait);
    if (woken != WAIT_OBJECT_0 + 1 && woken != WAIT_TIMEOUT) return;
    for (;;) {
      Kind kind;
      Exchange exchange;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        wait = INFINITE;
        if (m_stopping || m_queue.empty()) break;
        // The first due in the order handed over; with none due, a wait until the next is.
        const ULONGLONG now = GetTickCount64();
        auto due = m_queue.begin();
        ULONGLONG next = ~0ULL;
        for (; due != m_queue.end() && m_jobs[*due].dueAt > now; ++due) next = std::min(next, m_jobs[*due].dueAt);
        if (due == m_queue.end()) {
          wait = static_cast<DWORD>(next - now);
          break;
        }
        kind = *due;
        m_queue.erase(due);
        exchange = std::move(m_jobs[kind].exchange);
        m_jobs[kind].stage = Stage::Running;
      }
      bool gaveWay = false;
      {
        CHidCommandChannel::GiveWayScope scope(m_channel);
        if (exchange) exchange();
        gaveWay = scope.GaveWay();
      }
      {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stopping) return;
        m_jobs[kind].stage = Stage::HandingBack;
        m_jobs[kind].gaveWay = gaveWay;
      }
      if (!m_window.Post(static_cast<WPARAM>(kind), 0)) {
        DebugLog(L"device exchange outcome not handed back");
        std::lock_guard<std::mutex> guard(m_lock);
        m_jobs[kind] = Job{};
      }
    }
  }
}

void CExchangeWorker::HandBack(WPARAM raw) {
  if (raw >= static_cast<WPARAM>(kKinds)) return;
  Outcome outcome;
  bool gaveWay = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    Job& job = m_jobs[raw];
    if (job.stage != Stage::HandingBack) return;
    outcome = std::move(job.outcome);
    gaveWay = job.gaveWay;
    job = Job{};  // free before the outcome runs: it may hand over the next exchange of its kind
  }
  if (outcome) outcome(gaveWay);
}

void CExchangeWorker::CancelPendingIo() {
  // The user-interface thread is here, and the listener threads read another channel: what waits on
  // this channel's devices is the worker's exchange.
  for (CHidDevice* device : {&m_channel.CableDevice(), &m_channel.ReceiverDevice()})
    if (device->IsReadPending() || device->IsWritePending()) device->SignalCancel();
}

void CExchangeWorker::Stop() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_stopping && m_thread == nullptr) return;
    m_stopping = true;
  }
  if (m_thread == nullptr) return;
  SetEvent(m_stopEvent);
  {
    // The exchange under way gives way (it ends at its next I/O, and the rest of it sends nothing); one
    // about to wait on the device is cancelled for as long as the thread runs. Between the cancels this
    // thread waits rather than spins: the worker may be in a pause of its own (the one before a session's
    // end) that only time ends.
    CHidCommandChannel::GiveWayRequest ask(m_channel);
    do {
      CancelPendingIo();
    } while (WaitForSingleObject(m_thread, 1) == WAIT_TIMEOUT);
  }
  CloseHandle(m_thread);
  m_thread = nullptr;
  // A cancel that no read took must not fail the next exchange of the user-interface thread.
  m_channel.CableDevice().ClearCancel();
  m_channel.ReceiverDevice().ClearCancel();
  std::lock_guard<std::mutex> guard(m_lock);
  m_queue.clear();
  for (Job& job : m_jobs) job = Job{};
}
