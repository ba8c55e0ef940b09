#include "HidCommandChannel.h"

#include <cstring>
#include <string>

#include "CommandReport.h"
#include "ScopedCriticalSection.h"
#include "../common/DebugLog.h"

using namespace command_report;

namespace {

// Counts the exchange as running for as long as it lives.
class BusyScope {
 public:
  explicit BusyScope(std::atomic<int>& busy) : m_busy(busy) { m_busy.fetch_add(1); }
  ~BusyScope() { m_busy.fetch_sub(1); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  std::atomic<int>& m_busy;
};

void LogReport(LPCWSTR title, const BYTE* report) {
  // The dump is most of an exchange's host time: made only when someone listens.
  if (!DebugLogListening()) return;
  DebugLog(title);
  DebugLog(FormatHexDumpLine(report));
  DebugLog(FormatHexDumpLine(report + 32));
}

}  // namespace

CHidCommandChannel::CHidCommandChannel() {
  InitializeCriticalSection(&m_ioLock);
  InitializeCriticalSection(&m_auxLock);
  InitializeCriticalSection(&m_commandLock);
  InitializeCriticalSection(&m_lightLock);
  InitializeCriticalSection(&m_cancelLock);
}

CHidCommandChannel::~CHidCommandChannel() {
  m_open.store(false);
  // The objects release any read still waiting before the locks go away.
  m_cable.Close();
  m_receiver.Close();
  DeleteCriticalSection(&m_ioLock);
  DeleteCriticalSection(&m_auxLock);
  DeleteCriticalSection(&m_commandLock);
  DeleteCriticalSection(&m_lightLock);
  DeleteCriticalSection(&m_cancelLock);
}

int CHidCommandChannel::SetTableSize(USHORT size) {
  if (size > kMaxTableSize) return 0;
  m_tableSize.store(size);
  return 1;
}

void CHidCommandChannel::SetLinkMode(int kind) {
  if (kind == LINK_KIND_RECEIVER) {
    m_linkMode.store(LINK_RECEIVER);
    m_chunkSize.store(kReceiverChunkSize);
  } else {
    m_linkMode.store(LINK_CABLE);
    m_chunkSize.store(kCableChunkSize);
  }
}

bool CHidCommandChannel::OpenDevice(LPCWSTR path, USHORT interfaceType) {
  const bool receiverRow = interfaceType == 6 || interfaceType == 9;
  ScopedCriticalSection io(&m_ioLock);
  CHidDevice& device = receiverRow ? m_receiver : m_cable;
  if (!device.Open(path, TRUE, TRUE, TRUE, FALSE)) return false;
  // The new handle gets none of the replies the old one was still owed.
  m_owedReplies.Clear(receiverRow);
  SetLinkMode(receiverRow ? LINK_KIND_RECEIVER : LINK_KIND_CABLE);
  SetOpen(true);
  return true;
}

void CHidCommandChannel::SetOpen(bool open) {
  const bool was = m_open.exchange(open);
  if (open && !was) {
    m_connections.fetch_add(1);
    m_silent.store(false);  // a new connection is asked afresh
  }
  if (open != was) WakeStateWatcher();
}

CHidCommandChannel::GiveWayScope::GiveWayScope(CHidCommandChannel& channel) : m_channel(channel) {
  m_channel.m_gaveWay.store(false);
  m_channel.m_giveWayThread.store(GetCurrentThreadId());
}

CHidCommandChannel::GiveWayScope::~GiveWayScope() { m_channel.m_giveWayThread.store(0); }

CHidCommandChannel::GiveWayRequest::GiveWayRequest(CHidCommandChannel& channel) : m_channel(channel) {
  m_channel.m_giveWayAsks.fetch_add(1);
  // An exchange already waiting on the device is released; one that takes the I/O lock from now on sees
  // the ask before its first I/O. Checked and signalled in one step, so the cancel is never meant for an
  // exchange of another thread that took the I/O lock after the scope's one left it.
  ScopedCriticalSection cancel(&m_channel.m_cancelLock);
  if (m_channel.m_giveWayHoldsIo.load()) m_channel.SignalCancels();
}

CHidCommandChannel::GiveWayRequest::~GiveWayRequest() { m_channel.m_giveWayAsks.fetch_sub(1); }

void CHidCommandChannel::ReleaseExchangeUnderWay() {
  ScopedCriticalSection cancel(&m_cancelLock);
  SignalCancels();
}

void CHidCommandChannel::SignalCancels() {
  m_cable.SignalCancel();
  m_receiver.SignalCancel();
  m_cancelLeft.store(true);
}

void CHidCommandChannel::ClearLeftCancels() {
  if (!m_cancelLeft.exchange(false)) return;
  m_cable.ClearCancel();
  m_receiver.ClearCancel();
}

size_t CHidCommandChannel::OwedReplyCount() {
  ScopedCriticalSection io(&m_ioLock);
  return m_owedReplies.Count();
}

void CHidCommandChannel::EnterChannelLock(CRITICAL_SECTION* lock) {
  if (m_waitlessThread.load() != GetCurrentThreadId()) {
    EnterCriticalSection(lock);
    return;
  }
  if (TryEnterCriticalSection(lock)) return;
  GiveWayRequest ask(*this);
  EnterCriticalSection(lock);
}

bool CHidCommandChannel::CutShort(unsigned connection) {
  if (IsGiveWayThread() && m_giveWayAsks.load() > 0) {
    m_gaveWay.store(true);
    return true;
  }
  return !m_open.load() || m_connections.load() != connection;
}

void CHidCommandChannel::CloseDevices() {
  SetOpen(false);
  // Closing releases a read or write that an exchange is waiting in, so the exchange does not hold the I/O
  // lock until its time-out; taking the lock afterwards makes sure it has ended.
  m_cable.Close();
  m_receiver.Close();
  ScopedCriticalSection io(&m_ioLock);
  m_cable.Close();
  m_receiver.Close();
}

HidCommandResult CHidCommandChannel::Transact(const BYTE* request, size_t requestLength, BYTE* reply,
                                              size_t replyLength, DWORD* bytesRead) {
  return Exchange(false, request, requestLength, reply, replyLength, bytesRead);
}

HidCommandResult CHidCommandChannel::TransactCrc(const BYTE* request, size_t requestLength, BYTE* reply,
                                                 size_t replyLength, DWORD* bytesRead) {
  return Exchange(true, request, requestLength, reply, replyLength, bytesRead);
}

HidCommandResult CHidCommandChannel::Exchange(bool withCrc, const BYTE* request, size_t requestLength,
                                              BYTE* reply, size_t replyLength, DWORD* bytesRead, bool* skipped) {
  if (bytesRead != nullptr) *bytesRead = 0;
  if (!m_open.load() || reply == nullptr || replyLength < kSize) return HID_CMD_NO_REPLY;
  // A device that is not answering is not waited for on the thread that must not wait. The light stream
  // still tries (within its budget and its own hold-back).
  if (!withCrc && HoldsBack()) return HID_CMD_NO_REPLY;
  // The interface has gone: nothing can be written until the owner's detach and the next connection.
  if (IsGone()) return HID_CMD_WRITE_FAILED;
  const bool givesWay = IsGiveWayThread();
  BusyScope busy(m_busy);
  const unsigned connection = m_connections.load();

  BYTE report[kSize] = {};
  if (request != nullptr) memcpy(report, request, requestLength < kSize ? requestLength : kSize);

  const bool receiver = IsReceiverLink();
  CHidDevice& device = receiver ? m_receiver : m_cable;
  const DWORD timeout = receiver ? kReceiverTimeoutMs : kCableTimeoutMs;
  // The light stream's write and reads share its one budget; every other exchange waits the link's
  // time-out for each.
  const DWORD started = GetTickCount();
  auto waitLimit = [&]() -> DWORD {
    if (!withCrc) return timeout;
    const DWORD spent = GetTickCount() - started;
    return spent >= kLightStreamBudgetMs ? 0 : kLightStreamBudgetMs - spent;
  };
  const BYTE command = report[kCommand];
  HidCommandResult result = HID_CMD_NO_REPLY;
  bool answered = false;
  bool cut = false;
  {
    // Held for the whole exchange, so that no other thread's exchange can take this one's reply.
    if (skipped != nullptr) {
      *skipped = TryEnterCriticalSection(&m_ioLock) == FALSE;
      if (*skipped) return HID_CMD_OK;
    } else {
      EnterChannelLock(&m_ioLock);
    }
    struct Leave {
      CHidCommandChannel* channel;
      bool givesWay;
      ~Leave() {
        if (givesWay) {
          ScopedCriticalSection cancel(&channel->m_cancelLock);
          channel->m_giveWayHoldsIo.store(false);
        }
        LeaveCriticalSection(&channel->m_ioLock);
      }
    } io{this, givesWay};
    {
      // A cancel meant for an exchange that has ended since must not fail this one; one signalled from
      // now on is meant for this one.
      ScopedCriticalSection cancel(&m_cancelLock);
      ClearLeftCancels();
      if (givesWay) m_giveWayHoldsIo.store(true);
    }
    if (givesWay && CutShort(connection)) return HID_CMD_NO_REPLY;
    // Closed while this one waited for the lock (a detach), or its interface found gone: nothing is sent.
    if (!m_open.load()) return HID_CMD_NO_REPLY;
    if (IsGone()) return HID_CMD_WRITE_FAILED;
    // The exchange this one waited for may have found the device silent.
    if (!withCrc && RefusesThisThread()) {
      NoteWindowMiss();
      return HID_CMD_NO_REPLY;
    }
    if (!withCrc) LogReport(L"命令", report);
    if (withCrc && receiver) StoreReportCrc(report);
    // A reply may come much later than this exchange's reads, behind those of other owed requests.
    const DWORD keep = OwedReplies::KeepMs(timeout);
    // A write that fails finds the device gone rather than silent: when the interface has left, the
    // connection ends here, so that no later exchange writes into it and the device is found again.
    if (!device.Write(report, kSize, nullptr, waitLimit())) {
      const DWORD error = GetLastError();
      if (!CutShort(connection)) {
        EndIfGone(connection, error, true);
        return HID_CMD_WRITE_FAILED;
      }
      // Released while it wrote: the report may have gone out all the same, and its reply may come.
      m_owedReplies.Note(report, receiver, GetTickCount(), keep);
      return HID_CMD_NO_REPLY;
    }
    const DWORD written = GetTickCount();
    m_owedReplies.Expire(written);

    // After a late reply to an earlier request was dropped, the reads share what is left of this
    // request's time-out: the device answers it within that, behind the earlier ones.
    bool droppedLate = false;
    bool droppedUnasked = false;
    auto readLimit = [&]() -> DWORD {
      if (withCrc || !droppedLate) return waitLimit();
      const DWORD spent = GetTickCount() - written;
      return spent >= timeout ? 0 : timeout - spent;
    };
    bool matched = false;
    // Each dropped late reply settles one owed request, so the reads are bounded by the list's size too.
    for (int attempt = 0; attempt < 2;) {
      BYTE incoming[kSize];
      DWORD got = 0;
      BOOL ok = device.Read(incoming, kSize, &got, readLimit());
      const DWORD readError = ok ? ERROR_SUCCESS : GetLastError();
      answered = answered || ok;
      if (ok && m_owedReplies.TakeStale(incoming, report, receiver)) {
        if (!droppedLate) DebugLog(L"a late reply to an earlier request is dropped");
        droppedLate = true;
        continue;
      }
      ++attempt;
      if (!ok) {
        // A failed read leaves the buffer as it was, and brought nothing: whatever the buffer still holds
        // is no reply.
        if (bytesRead != nullptr) *bytesRead = got;
        result = HID_CMD_NO_REPLY;
        // Cancelled to give way, or for a link switch or a detach: no second wait.
        if (CutShort(connection)) {
          cut = true;
          break;
        }
        // The interface has gone: no reply will come, and the connection ends.
        if (EndIfGone(connection, readError, false)) {
          cut = true;
          break;
        }
        // The buffer still answering this command (an earlier chunk's reply) means the device is silent
        // rather than crossed by a stray reply: a second wait would only double the silence.
        if (reply[kCommand] == command) break;
        continue;
      }
      // Only a reply with this request's command, length and offset answers it (or, through the receiver,
      // the word that the device is out of reach, whatever length and offset it carries: a second read
      // would only wait out the time-out): another's would put its bytes in this one's place.
      const bool own = AnswersRequest(incoming, report);
      const bool unreachable = receiver && TellsNotReachable(incoming, report);
      const bool crcFails =
          withCrc && receiver && incoming[kCommand] != kNotReachable && !ReportCrcMatches(incoming);
      if (crcFails) result = HID_CMD_NOT_REACHABLE;
      if (!own && !unreachable) {
        // Another exchange's stray, or a reply later than its request is kept: one more read absorbs it.
        // A reply that fails its CRC may be this one's, spoilt: it counts as the link failing.
        if (!crcFails) {
          if (!droppedUnasked) DebugLog(L"a reply that answers no request asked is dropped");
          droppedUnasked = true;
          result = HID_CMD_NO_REPLY;
        }
        continue;
      }
      memcpy(reply, incoming, kSize);
      if (bytesRead != nullptr) *bytesRead = got;
      if (!crcFails) result = own ? HID_CMD_OK : HID_CMD_NOT_REACHABLE;
      matched = true;
      break;
    }
    // The device may still answer a request whose reply was not read. A reply taken may as well have been
    // an earlier request's just like it: that one stays owed on its own time, so that a request never
    // answered is not kept alive by the answers of the requests after it.
    if (!matched) m_owedReplies.Note(report, receiver, written, keep);
  }
  // An exchange cut short says nothing about the device.
  if (!cut || answered) NoteAnswer(answered, withCrc, connection);
  if (!withCrc) LogReport(L"返回", reply);
  return result;
}

bool CHidCommandChannel::EndIfGone(unsigned connection, DWORD error, bool write) {
  if (error != ERROR_DEVICE_NOT_CONNECTED) return false;
  if (!m_open.load() || m_connections.load() != connection) return false;
  if (m_goneConnection.exchange(connection) == connection) return true;
  DebugLog(std::wstring(L"the device is gone: a ") + (write ? L"write" : L"read") + L" on the " +
           (IsReceiverLink() ? L"receiver" : L"cable") + L" link failed (not connected); its connection ends");
  m_gone.fetch_add(1);
  if (m_goneListener) m_goneListener();
  return true;
}

void CHidCommandChannel::NoteAnswer(bool answered, bool lightStream, unsigned connection) {
  if (answered) {
    if (m_silent.exchange(false)) {
      DebugLog(L"the device answers again");
      if (m_silenceListener) m_silenceListener(false);
    }
    return;
  }
  // A closed or changed channel (a detach, a link switch, the end) is no silence of the device.
  if (lightStream || !m_open.load() || m_connections.load() != connection) return;
  if (!m_silent.exchange(true)) {
    DebugLog(std::wstring(L"the device does not answer (") + (IsReceiverLink() ? L"receiver" : L"cable") +
             L" link); it is asked again only off the window's thread, with a growing pause");
    if (m_silenceListener) m_silenceListener(true);
  }
  if (m_waitlessThread.load() == GetCurrentThreadId()) NoteWindowMiss();
}
