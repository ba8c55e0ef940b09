#include "ExchangeWorker.h"

#include <process.h>

#include <thread>

#include "DebugLog.h"
#include "HidCommandChannel.h"

CExchangeWorker::CExchangeWorker(CHidCommandChannel& channel)
    : m_channel(channel), m_window([this](WPARAM kind, LPARAM) { HandBack(kind); }) {}

CExchangeWorker::~CExchangeWorker() {
  Stop();
  if (m_stopEvent != nullptr) CloseHandle(m_stopEvent);
  if (m_wakeEvent != nullptr) CloseHandle(m_wakeEvent);
}

bool CExchangeWorker::Run(Kind kind, Exchange exchange, Outcome outcome) {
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
    m_jobs[kind] = Job{std::move(exchange), std::move(outcome), Stage::Queued};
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
  while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    for (;;) {
      Kind kind;
      Exchange exchange;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stopping || m_queue.empty()) break;
        kind = m_queue.front();
        m_queue.pop_front();
        exchange = std::move(m_jobs[kind].exchange);
        m_jobs[kind].stage = Stage::Running;
      }
      if (exchange) exchange();
      {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stopping) return;
        m_jobs[kind].stage = Stage::HandingBack;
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
  {
    std::lock_guard<std::mutex> guard(m_lock);
    Job& job = m_jobs[raw];
    if (job.stage != Stage::HandingBack) return;
    outcome = std::move(job.outcome);
    job = Job{};  // free before the outcome runs: it may hand over the next exchange of its kind
  }
  if (outcome) outcome();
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
  // An exchange may be between its reads (a cancelled read is followed by a second one): cancelled for as
  // long as the thread runs, which is only until it leaves its exchange.
  while (WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT) {
    CancelPendingIo();
    std::this_thread::yield();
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
