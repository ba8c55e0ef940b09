// CDeviceCatchUp: what a device holds against the profile on screen, and how it is brought to it. A page
// drives it through a few calls: the connect's begin and end, the outcome of every upload the window
// makes, the device answering (a probe, a poll, the end of a silence). It decides when the device is
// behind the screen (a change it did not take, for a cause the user is told of once), keeps that in the
// device folder's record (DeviceProfileRecord) over a replug or a restart, finishes a connect that was
// cut short, and writes the whole profile into the device once it answers: a catch-up that fails is tried
// again after a pause that grows (2 s doubling up to 5 minutes), which every probe and poll waits out. The
// device is "brought to the profile on screen" only when every step of that upload was taken.
//
// The exchanges of a catch-up (the connect's reads it finishes, the profile it writes) run on the page's
// exchange thread: the page hands them over (StartConnectReads, StartScreenWrite) and hands what came back
// to OnConnectReadsBack and OnScreenWritten, so that a device that answers slowly costs the window nothing.
// A catch-up the user's own exchange made give way, or whose write the screen no longer shows (a change made
// meanwhile), goes again once the user's action is done; one whose device went or reconnected meanwhile is
// left to that device's next connect. User-interface thread.
#pragma once
#include <UIlib.h>

#include <cstdint>
#include <set>
#include <string>

#include "HidCommandChannel.h"
#include "RetryBackoff.h"

class CDeviceCatchUp {
 public:
  // What keeps a device from the profile on screen, for the user's notice: one notice per cause while the
  // device stays behind, a device silent and one not in reach being one cause (through the receiver a
  // silent device fails as not in reach once a late reply ends its silence between two exchanges).
  // NoRoom: the profile's macros do not fit the device's macro space.
  enum class MissCause : int { Silent = 0, NotReachable = 1, Refused = 2, WriteFailed = 3, NoRoom = 4 };
  static MissCause CauseOf(HidCommandResult result);

  static constexpr DWORD kFirstCatchUpPauseMs = 2000;
  static constexpr DWORD kLongestCatchUpPauseMs = 5 * 60 * 1000;

  // What the catch-up asks of its page.
  class Host {
   public:
    virtual const CHidCommandChannel& Channel() const = 0;
    // The file name of the profile on screen; empty while the page shows none.
    virtual DuiLib::CDuiString ShownProfile() const = 0;
    // The device folder (with its trailing separator) and the device's name in its record.
    virtual DuiLib::CDuiString MarkFolder() const = 0;
    virtual std::wstring DeviceKey() const = 0;
    // The user's notice that the device did not take a change, for `cause`.
    virtual void TellUser(MissCause cause) = 0;
    // Hands a catch-up to the user-interface thread's queue (OnCatchUpPosted); false when it could not.
    virtual bool PostCatchUp() = 0;
    // Has the page probe its device (when NeedsProbe), after NextProbePause.
    virtual void ScheduleProbe() = 0;
    // The reads of a connect that was cut short, or of a device that comes back (whole: its block, its keys
    // and what its lighting mode holds besides, read afresh), handed to the exchange thread (false: they
    // could not be, the next answer tries again); the page hands their return to OnConnectReadsBack.
    virtual bool StartConnectReads(bool whole) = 0;
    // What they read taken into the page (keepProfile: the profile keeps what the device never took, only
    // the bytes an upload gives back are taken): true when every read of the connect is done now.
    virtual bool TakeConnectReads(bool keepProfile) = 0;
    // The whole profile on screen and the rest a silence may have kept, handed to the exchange thread to be
    // written into the device (false: it could not be); the page hands the outcome to OnScreenWritten, after
    // each failed exchange of it was heard through NoteUploadResult.
    virtual bool StartScreenWrite() = 0;
    // The profile on screen as it is now, kept as the base of the changes the user makes before the
    // device is read; the profile as the user left it, kept before the connect reads the device over it;
    // and, once it has, the user's changes since the base laid over what the device gave.
    virtual void KeepChangeBase() = 0;
    virtual void KeepOwnChanges() = 0;
    virtual void LayChangesOverDevice() = 0;
    // The device is behind the profile on screen for changes of an earlier connection or run, of which the
    // record holds the mark alone: what the page remembers of its misses (which parts of the device lack
    // what) is to be taken as everything.
    virtual void BehindSinceEarlier() {}

   protected:
    ~Host() = default;
  };

  explicit CDeviceCatchUp(Host& host) : m_host(host) {}

  // A page whose connect reads the device (the keyboard and the mouse): until that connect has read it
  // on the present connection, a change the device did not take waits for it.
  void SetReadsAtConnect(bool reads) { m_readsAtConnect = reads; }
  bool ReadsAtConnect() const { return m_readsAtConnect; }

  // ---- The connect -------------------------------------------------------------------------------
  // The profile is shown before the connect (the list entry's connect timer runs): what the user changes
  // from now on is laid over what the connect reads from the device.
  void OnProfileShownBeforeConnect();
  // Before the connect's first exchange. When the profile on screen holds changes the device never took
  // and no base of them is known (a replug or a restart found it in the device record), the connect keeps
  // the profile whole instead of reading the device's values into it; with a base (the changes were made
  // since this connection opened) the connect reads the device as any connect does, and the changes are
  // laid over what it read. Decided again when its reads are back.
  void BeginConnect();
  // A read of the connect that failed: the cause a change refused before the connect finished is told
  // with.
  void NoteConnectRead(HidCommandResult result);
  // Right after BeginConnect: the connect's reads go to the exchange thread, so that a device that answers
  // late costs the window nothing; an exchange of an earlier connection still out there is waited for
  // (the reads go once it is back), a silent device is probed first. The connect ends, and logs its end,
  // when they are back (OnConnectReadsBack); one cut short is finished when the device answers. What the
  // user changes meanwhile waits in the profile and is laid over what they read.
  void HandConnectReadsOver();
  // Whether the connect handed over is still reading the device.
  bool IsConnectReading() const {
    return m_handedOver != 0 && m_handedOver == Connection() && (m_finishing || m_catchingUp);
  }
  bool IsConnecting() const { return m_connecting; }
  // Whether the reads of the present connection's connect are all done.
  bool IsConnectFinished() const;

  // ---- What the window's uploads found -------------------------------------------------------------
  // The outcome of an exchange of an upload the window makes (a user's change, a profile apply, the
  // catch-up itself). A failure leaves the device behind the screen; an exchange that succeeded while it
  // is behind brings it to the screen once the user's action is done. The connect's own exchanges do not
  // count.
  void NoteUploadResult(HidCommandResult result);
  // An exchange of the window found no answer (the channel's report).
  void NoteWindowMissed();
  // The channel held the window's exchanges back while a catch-up had the device (see
  // CHidCommandChannel::HoldWindowExchanges); the hold has ended, its catch-up is being handed back.
  void OnWindowHoldEnded() { m_heldSeen = m_host.Channel().HeldWindowExchanges(); }
  // The device did not take a change of the profile on screen for `cause` (a step that was skipped, or
  // a change another page made for it): behind the screen, the user told once (unless `tell` is false,
  // when the caller told already), caught up when it answers.
  void NoteNotTaken(MissCause cause, bool tell = true);
  // An upload refused because the connect that would have read its base has not read the device yet:
  // the change waits in the profile, as for a silence, until the connect is finished. The cause told is
  // the one the connect met.
  void NoteRefusedBeforeConnectFinished();
  // The merge of what the device holds with the profile on screen (CDeviceAgreement) found the device
  // lacking what the profile holds: changed on screen while the device was away, changed on both sides,
  // or beyond its block and keys. Behind the screen without a notice (nothing of the user's failed): a
  // connect brings it to the screen at its end, any other time its next answer does.
  void NoteDeviceLacks();
  // Whether the connect of the present connection is still to come (the list entry's connect timer runs):
  // a write that waits for its reads is no miss of the device's.
  bool IsConnectToCome() const { return !ConnectBegun(); }

  // ---- The device answers ----------------------------------------------------------------------------
  // The device was out of touch (silent, out of the receiver's reach) or changed what it holds by itself
  // (a press on it): what it holds now is unknown, and the next answer reads it before anything is written
  // into it. Every way a device comes back takes that one path: read, follow the profile list, merge with
  // the base, write what it lacks.
  void NoteOutOfTouch();
  // The device is known to answer again or to hold something new of its own (the receiver's word that it
  // is back in reach, a stage pressed on it): it is read, merged and written now.
  void OnDeviceBack();
  // The device says it changed what it holds (a sync request of its own): its settings block (and the keys
  // when they are not known) is read, merged and what it lacks written, as when it comes back.
  void OnDeviceChanged();
  // An exchange with the device succeeded (a probe, a poll): a connect to finish is finished, a device
  // that was out of touch is read, a device behind the screen is brought to it, unless a failed
  // catch-up's pause still runs.
  void OnAnswered();
  // The channel's silence ended.
  void OnSilenceEnded();
  // The catch-up handed on by NoteUploadResult.
  void OnCatchUpPosted();

  // ---- What the exchange thread hands back -----------------------------------------------------------
  // The connect's reads are back (gaveWay: the window's own exchange made them give way; they go again).
  void OnConnectReadsBack(bool gaveWay);
  // How the screen's write went: every part taken while the screen still shows it; not taken (a part
  // failed or was skipped); or overtaken by the user (it gave way to the window's exchange, or the screen
  // changed while it ran), and so to be written again at once.
  enum class WriteOutcome { Taken, NotTaken, Overtaken };
  void OnScreenWritten(WriteOutcome outcome);

  // ---- The probe ---------------------------------------------------------------------------------------
  // Whether the probe has work: a silent device, a connect to finish, a device behind the screen.
  bool NeedsProbe() const;
  // The pause before the next probe: one that doubles with each probe that left work undone (1, 2, 4, 8
  // s, then 8 s), and at least what a failed catch-up's pause has left.
  DWORD NextProbePause(uint64_t now);
  // No work left for the probe: the next one, when there is work again, goes after the shortest pause.
  void ProbesDone() { m_probeBackoff.Succeeded(); }

  // Whether the device lacks changes of the profile on screen.
  bool IsBehindScreen() const { return m_behind; }
  // Whether an exchange of the catch-up (a connect's reads, the screen's write) is under way on the
  // exchange thread.
  bool IsCatchingUp() const { return m_catchingUp || m_finishing; }
  // How long a failed catch-up still holds the next one back (0: none).
  DWORD CatchUpPauseLeft(uint64_t now) const;

 private:
  unsigned Connection() const { return m_host.Channel().GetConnectionCount(); }
  bool ConnectCut() const { return m_connectCut != 0 && m_connectCut == Connection(); }
  // Whether the device is to be read again, as it comes back, before anything is written into it.
  bool ReadOwed() const { return m_readsAtConnect && m_readOwed != 0 && m_readOwed == Connection() && IsConnectFinished(); }
  bool ConnectBegun() const;
  void MarkBehind(MissCause cause, bool tell);
  // A change that met the device's removal (the channel found its interface gone): behind, untold.
  void NoteGone();
  // Whether the window's exchanges were held back since the last upload outcome (the failure is such a
  // hold, not the device's), and what a held-back change leaves: behind, untold, written after the
  // catch-up; told once as late when that catch-up does not reach the device.
  bool TookHeldExchanges();
  void NoteHeldForCatchUp();
  void TellHeldLate(MissCause cause);
  void WriteMark();
  void ClearMarks();
  void CatchUp();
  // Hands the screen's write over, unless one is under way.
  void BringDeviceToScreen(const wchar_t* why);
  // A catch-up that gave way to the user goes again once the user's action is done.
  void GoAgain();
  // Whether what the exchange thread hands back is of the present connection: a device gone or reconnected
  // meanwhile is read and written by its next connect.
  bool IsPresentConnection() const { return m_host.Channel().IsOpen() && m_jobConnection == Connection(); }
  bool HasChangeBase() const;
  // Whether the record marks the device behind `profile` while nothing of it is known in memory; the page
  // hears of it (BehindSinceEarlier).
  bool TakeMarkFromRecord(const DuiLib::CDuiString& profile);
  // Before reads that take the device's values: whether they may (the profile is kept otherwise).
  bool PrepareReads();
  // After them: the user's changes laid over what was read.
  void TakeReads();

  Host& m_host;
  bool m_readsAtConnect = false;
  bool m_behind = false;
  unsigned m_toldCauses = 0;
  // The connection whose connect was cut short (0: none) and the cause of the read that cut it; the
  // connection whose connect read the device whole (0: none yet).
  unsigned m_connectCut = 0;
  MissCause m_cutCause = MissCause::Silent;
  unsigned m_connectDone = 0;
  // The connection whose device came back and is to be read again (0: none), and whether the reads under
  // way are such a read (not a connect's).
  unsigned m_readOwed = 0;
  bool m_comeBackRead = false;
  // Whether the read owed is whole (the device was out of touch) rather than of its settings block.
  bool m_readWhole = false;
  // The connection whose connect's reads were handed over (0: none): its end is logged when they are back.
  unsigned m_handedOver = 0;
  // The device answered (its silence ended) while reads were out: reads it could not answer go again.
  bool m_answeredMeanwhile = false;
  // The channel's count of held-back window exchanges last seen, and whether a change held back waits for
  // the catch-up under way.
  unsigned m_heldSeen = 0;
  bool m_heldWaiting = false;
  // The profile whose base of changes the page keeps (empty: none): taken while the device was not behind.
  std::wstring m_baseProfile;
  bool m_connecting = false;
  // The connect's merge found the device lacking: behind once its reads are taken.
  bool m_lacking = false;
  // The connect's reads (m_finishing) or the screen's write (m_catchingUp) under way on the exchange thread,
  // for the connection m_jobConnection; the write's log line once it is taken.
  bool m_finishing = false;
  bool m_catchingUp = false;
  unsigned m_jobConnection = 0;
  std::wstring m_bringWhy;
  bool m_catchUpPosted = false;
  // Upload failures seen; a catch-up passed when it saw none while it ran.
  unsigned m_failures = 0;
  unsigned m_failuresAtStart = 0;
  // The profiles the mark holds for this device since it fell behind, and whether a write of the mark
  // failed (tried again at the next chance).
  std::set<std::wstring> m_markedProfiles;
  bool m_markUnwritten = false;
  bool m_clearUnwritten = false;
  RetryBackoff m_probeBackoff;
  RetryBackoff m_catchUpBackoff{kFirstCatchUpPauseMs, kLongestCatchUpPauseMs};
};
