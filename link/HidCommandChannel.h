// One command path to a device: its cable and its 2.4 GHz receiver interface, the link in use, and the
// exchange of 64-byte command reports (one request, one matching reply) with framing, time-outs, result
// codes, hex-dump diagnostics and the locks that keep the threads of a page from interleaving their I/O.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>

#include "HidCommandResult.h"
#include "HidDevice.h"
#include "OwedReplies.h"

class CHidCommandChannel {
 public:
  static constexpr USHORT kMaxTableSize = 512;
  static constexpr BYTE kCableChunkSize = 56;
  static constexpr BYTE kReceiverChunkSize = 24;
  static constexpr BYTE kShootChunkSize = 56;  // the shoot data uses full reports on both links
  static constexpr DWORD kCableTimeoutMs = 1000;
  static constexpr DWORD kReceiverTimeoutMs = 5000;
  // The light stream's exchange (its write and its reads together) on either link: a chunk the device has
  // not answered by then fails, so that a device that stops answering holds the frame push (on the
  // user-interface thread) no longer than this. A frame period or two: a later answer is no use.
  static constexpr DWORD kLightStreamBudgetMs = 50;
  static constexpr DWORD kEndSessionPauseMs = 10;

  enum LinkMode : LONG { LINK_CABLE = 0, LINK_RECEIVER = 1 };
  // Arguments of SetLinkMode.
  enum LinkKind : int { LINK_KIND_CABLE = 1, LINK_KIND_RECEIVER = 2 };

  CHidCommandChannel();
  ~CHidCommandChannel();
  CHidCommandChannel(const CHidCommandChannel&) = delete;
  CHidCommandChannel& operator=(const CHidCommandChannel&) = delete;

  // One logged exchange: the request (zero-padded or cut to 64 bytes) is written and up to two replies are
  // read until one answers the request: its command, length and offset (bytes 3-6), or through the
  // receiver the word that the device is out of reach (HID_CMD_NOT_REACHABLE, whatever bytes 4-6 it
  // carries, and also when an earlier request is owed). Only that reply is put in reply (at least 64
  // bytes); two reads without one are no reply (HID_CMD_NO_REPLY), and the buffer keeps what it held. A
  // failed read ends the loop when the buffer already holds a reply to that command.
  // A reply to an earlier request whose exchange ended without it (cut short, timed out, crossed by
  // strays) is dropped, logged once per exchange, and the read goes on within the request's time-out: it
  // is neither this request's answer nor one of its two reads. A reply that answers neither (another
  // exchange's stray, or one later than its request is kept) is dropped, logged once per exchange, and
  // counts as one of the two reads.
  HidCommandResult Transact(const BYTE* request, size_t requestLength, BYTE* reply, size_t replyLength,
                            DWORD* bytesRead);
  // The light stream's exchange: not logged; on the 2.4 GHz link the request carries, and each reply must
  // carry, the CRC of its bytes 3-31.
  HidCommandResult TransactCrc(const BYTE* request, size_t requestLength, BYTE* reply, size_t replyLength,
                               DWORD* bytesRead);

  // 1 when size <= 512 and stored, 0 (size unchanged) otherwise.
  int SetTableSize(USHORT size);
  // LINK_KIND_RECEIVER selects the receiver with 24-byte chunks; any other value the cable with 56.
  void SetLinkMode(int kind);

  // Command builders (one device command each). Transfers longer than one chunk are cut into chunks.
  HidCommandResult BeginSession();                      // 0x01
  HidCommandResult EndSession(int unused = 1);          // 0x02, after a 10 ms pause
  HidCommandResult EnterHostLightMode();                // 0x1C
  HidCommandResult ReadDeviceInfo(BYTE* info);          // 0x03, 34 bytes, copied only when every chunk passed
  HidCommandResult WriteKeyTable(const BYTE* table, int bank);     // 0x09, key-table size bytes
  HidCommandResult WriteKeyTableAlt(const BYTE* table, int bank);  // 0x27
  HidCommandResult WriteMacroData(const BYTE* data, int length);   // 0x15
  HidCommandResult WriteShootData(const BYTE* data, int length);   // 0x17, no builder lock
  HidCommandResult ReadKeyTable(BYTE* table);                      // 0x07, key-table size bytes
  HidCommandResult ReadKeyTableAlt(BYTE* table);                   // 0x1B, key-table size / 3 bytes
  HidCommandResult ReadProfileColors(BYTE* buffer, int length, int bank, int bankSize);        // 0x0A
  HidCommandResult WriteProfileColors(const BYTE* data, int length, int bank, int bankSize);   // 0x0B
  // 0x12, drops chunks while busy; dropped (when given) is set when it dropped any: the device does not
  // hold the whole frame.
  HidCommandResult StreamLightFrame(const BYTE* data, int length, bool* dropped = nullptr);
  HidCommandResult WriteConfig(const BYTE* data, int length, int base);  // 0x06
  HidCommandResult ReadConfig(BYTE* buffer, int length, int base);       // 0x05
  HidCommandResult ReadPowerStatus(BYTE* buffer, int length, int offset);  // 0x1A, at most 56 bytes copied
  bool QueryLinkOnline();    // 0xAA on the 2.4 GHz link; true on the cable without I/O
  bool QueryReceiverKind();  // 0xAA: true when the receiver is the high-speed-chip kind; true on the cable
  // The same with the exchange's own result: highSpeed is set only when the receiver answered (HID_CMD_OK).
  // A reply marked 0xFF or 0xFE counts as no answer.
  HidCommandResult QueryReceiverKind(bool& highSpeed);

  // The owner's open and close (on attach and detach). OpenDevice opens the receiver object for interface
  // type 6 or 9, else the cable object (read, write, overlapped, shared), then sets open and the link mode.
  bool OpenDevice(LPCWSTR path, USHORT interfaceType);
  // Clears open and closes both objects; a running exchange is released and has ended when this returns.
  void CloseDevices();

  bool IsOpen() const { return m_open.load(); }
  void SetOpen(bool open);
  // How many times the channel has gone from closed to open: a device that reconnects shows a new count.
  unsigned GetConnectionCount() const { return m_connections.load(); }
  bool IsBusy() const { return m_busy.load() > 0; }
  // Whether the device has stopped answering: an exchange (other than a light stream, whose frames have
  // their own hold-back) got no reply within its time-out. Any reply ends it, and so does a new
  // connection; each change is logged once.
  bool IsSilent() const { return m_silent.load(); }
  // The thread that must never wait on a silent device (the user-interface thread): while the device is
  // silent, its exchanges fail at once (HID_CMD_NO_REPLY) without I/O; the page's probe, off that thread,
  // finds out when it answers again. 0: none.
  void SetWaitlessThread(DWORD threadId) { m_waitlessThread.store(threadId); }
  // Called on every change of IsSilent that an exchange finds (true: it has just stopped answering, false:
  // it answers again), on the thread of that exchange, after the change's log line. Set before any thread
  // uses the channel.
  void SetSilenceListener(std::function<void(bool silent)> listener) { m_silenceListener = std::move(listener); }
  // Called on the waitless thread when one of its exchanges gets no answer: refused while the device is
  // silent, or the one that found the silence. Set before any thread uses the channel.
  void SetWindowMissListener(std::function<void()> listener) { m_windowMissListener = std::move(listener); }
  // A write or read of an exchange that fails because the interface has gone (ERROR_DEVICE_NOT_CONNECTED)
  // ends the connection's exchanges: it is logged once, every later exchange of that connection fails at
  // once with HID_CMD_WRITE_FAILED, without I/O or a line (IsGone), it is no silence, and this listener is
  // called, on the thread of that exchange, so that the owner has the device found again; the owner's
  // detach closes the channel, and the next open is a new connection. The channel stays open meanwhile, so
  // that what the failed exchange missed is noted as the device's miss. Once per connection. Set before
  // any thread uses the channel.
  void SetGoneListener(std::function<void()> listener) { m_goneListener = std::move(listener); }
  // The connection open now found its interface gone.
  bool IsGone() const { return m_open.load() && m_goneConnection.load() == m_connections.load(); }
  // How many connections ended so (tests read it).
  unsigned GetGoneCount() const { return m_gone.load(); }

  // For its life, the exchanges of the thread that makes it give way to the waitless thread: when that
  // thread needs the channel, an exchange under way ends at once (cancelled, no reply, no silence) and
  // every later one in the scope sends nothing. The page's exchange thread runs each of its jobs in one.
  class GiveWayScope {
   public:
    explicit GiveWayScope(CHidCommandChannel& channel);
    ~GiveWayScope();
    GiveWayScope(const GiveWayScope&) = delete;
    GiveWayScope& operator=(const GiveWayScope&) = delete;
    bool GaveWay() const { return m_channel.m_gaveWay.load(); }

   private:
    CHidCommandChannel& m_channel;
  };
  // For its life, the exchanges of a give-way scope give way (as when the waitless thread waits for the
  // channel): the exchange thread's stop.
  class GiveWayRequest {
   public:
    explicit GiveWayRequest(CHidCommandChannel& channel);
    ~GiveWayRequest();
    GiveWayRequest(const GiveWayRequest&) = delete;
    GiveWayRequest& operator=(const GiveWayRequest&) = delete;

   private:
    CHidCommandChannel& m_channel;
  };
  // Releases a read or write that an exchange is waiting in (or is about to start), on either object: a
  // cancel that no exchange took is cleared by the next holder of the I/O lock. From any thread; the owner
  // calls it before it takes the I/O lock to switch or close the link.
  void ReleaseExchangeUnderWay();
  // Requests whose replies may still come (the exchange's own bookkeeping; tests read it).
  size_t OwedReplyCount();
  bool GetSyncLighting() const { return m_syncLighting.load(); }
  void SetSyncLighting(bool on) {
    if (m_syncLighting.exchange(on) != on) WakeStateWatcher();
  }
  // The event set whenever the open or the synchronised-lighting flag changes (the page's light thread
  // waits on it); nullptr for none.
  void SetStateEvent(HANDLE event) { m_stateEvent.store(event); }
  // The raw link-mode word; the listener channel keeps the open flag of its second interface in it.
  LONG GetLinkMode() const { return m_linkMode.load(); }
  void SetLinkModeWord(LONG value) { m_linkMode.store(value); }
  bool IsReceiverLink() const { return m_linkMode.load() == LINK_RECEIVER; }
  BYTE GetChunkSize() const { return m_chunkSize.load(); }
  USHORT GetTableSize() const { return m_tableSize.load(); }

  CHidDevice& CableDevice() { return m_cable; }
  CHidDevice& ReceiverDevice() { return m_receiver; }
  // The device of the current link.
  CHidDevice& LinkDevice() { return IsReceiverLink() ? m_receiver : m_cable; }
  CRITICAL_SECTION* IoLock() { return &m_ioLock; }
  CRITICAL_SECTION* AuxLock() { return &m_auxLock; }
  CRITICAL_SECTION* CommandLock() { return &m_commandLock; }
  CRITICAL_SECTION* LightLock() { return &m_lightLock; }

 private:
  enum class Transfer { Read, Write, Stream };
  // skipped (light stream only): set, and nothing sent, when another exchange holds the I/O lock: a frame
  // never waits behind an exchange that may be waiting out its time-out.
  HidCommandResult Exchange(bool withCrc, const BYTE* request, size_t requestLength, BYTE* reply,
                            size_t replyLength, DWORD* bytesRead, bool* skipped = nullptr);
  HidCommandResult RunChunked(BYTE command, Transfer kind, const BYTE* source, BYTE* target, size_t total,
                              size_t chunkSize, DWORD offsetBase, CRITICAL_SECTION* lock, bool* dropped = nullptr);
  HidCommandResult RunSingle(BYTE command, BYTE length, USHORT offset, BYTE* reply);
  // Takes one of the channel's locks. On the waitless thread, an exchange of a give-way scope that holds
  // the channel is asked to give way first, so the window waits for no periodic exchange.
  void EnterChannelLock(CRITICAL_SECTION* lock);
  // The same held for one scope (nullptr: no lock).
  class ChannelLock {
   public:
    ChannelLock(CHidCommandChannel& channel, CRITICAL_SECTION* lock) : m_lock(lock) {
      if (m_lock != nullptr) channel.EnterChannelLock(m_lock);
    }
    ~ChannelLock() {
      if (m_lock != nullptr) LeaveCriticalSection(m_lock);
    }
    ChannelLock(const ChannelLock&) = delete;
    ChannelLock& operator=(const ChannelLock&) = delete;

   private:
    CRITICAL_SECTION* m_lock;
  };
  bool IsGiveWayThread() const { return m_giveWayThread.load() == GetCurrentThreadId(); }
  // This thread's exchange is to end now: it gives way (the scope is marked), or the channel it began on
  // was closed or changed since (connection count `connection`) — a cancel for a link switch or a detach.
  bool CutShort(unsigned connection);
  // Whether this thread's exchanges are refused now (a silent device and the waitless thread): checked
  // before any lock, so that the thread does not wait behind another's exchange either.
  bool RefusesThisThread() const {
    return m_silent.load() && m_waitlessThread.load() == GetCurrentThreadId();
  }
  // Whether this thread's next exchange is refused without I/O: the waitless thread's while the device is
  // silent, and a give-way scope's once it gave way (the rest of a poll that gave way sends nothing).
  bool SendsNothing() const { return RefusesThisThread() || (IsGiveWayThread() && m_gaveWay.load()); }
  // An exchange of the waitless thread that got no answer, for the window-miss listener.
  void NoteWindowMiss() {
    if (m_windowMissListener) m_windowMissListener();
  }
  // Signals both cancel events and records them as left for the next holder of the I/O lock, as one step
  // for that holder (under the cancel lock): it either finds both done or comes before either, and then
  // the cancel is for it.
  void SignalCancels();
  // The holder's side, under the cancel lock: clears a cancel that no exchange took.
  void ClearLeftCancels();
  // SendsNothing, where a refused exchange would be sent: the waitless thread's refusal is a miss.
  bool HoldsBack() {
    if (!SendsNothing()) return false;
    if (RefusesThisThread()) NoteWindowMiss();
    return true;
  }
  // The outcome of one exchange for the silence above.
  void NoteAnswer(bool answered, bool lightStream, unsigned connection);
  // Under the I/O lock: a transfer of connection `connection` failed with `error`; when the interface has
  // gone, the connection ends (see SetGoneListener). True when it has.
  bool EndIfGone(unsigned connection, DWORD error, bool write);
  void WakeStateWatcher() {
    if (HANDLE event = m_stateEvent.load()) SetEvent(event);
  }

  std::atomic<USHORT> m_tableSize{kMaxTableSize};
  std::atomic<int> m_busy{0};  // exchanges now running on any thread
  std::atomic<bool> m_open{false};
  std::atomic<bool> m_silent{false};
  std::atomic<DWORD> m_waitlessThread{0};
  std::function<void(bool)> m_silenceListener;
  std::function<void()> m_windowMissListener;
  std::function<void()> m_goneListener;
  std::atomic<unsigned> m_gone{0};
  std::atomic<unsigned> m_goneConnection{0};  // the connection whose interface has gone (0: none)
  // Give-way: the thread of the scope, whether its exchange holds the I/O lock, how many ask it to give
  // way now, whether it gave way in this scope, and whether a cancel may be left for the next lock holder.
  std::atomic<DWORD> m_giveWayThread{0};
  std::atomic<bool> m_giveWayHoldsIo{false};
  std::atomic<int> m_giveWayAsks{0};
  std::atomic<bool> m_gaveWay{false};
  std::atomic<bool> m_cancelLeft{false};
  // Makes the cancel's signal and its record one step against the holder's clearing, and a give-way's
  // check that the scope's exchange holds the I/O lock one step with its cancel.
  CRITICAL_SECTION m_cancelLock;
  OwedReplies m_owedReplies;  // under the I/O lock
  std::atomic<unsigned> m_connections{0};
  std::atomic<bool> m_syncLighting{false};
  std::atomic<HANDLE> m_stateEvent{nullptr};
  CHidDevice m_cable;
  CHidDevice m_receiver;
  CRITICAL_SECTION m_ioLock;
  CRITICAL_SECTION m_auxLock;
  CRITICAL_SECTION m_commandLock;
  CRITICAL_SECTION m_lightLock;
  std::atomic<LONG> m_linkMode{LINK_CABLE};
  std::atomic<BYTE> m_chunkSize{kCableChunkSize};
};
