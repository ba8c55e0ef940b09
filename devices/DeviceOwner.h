// CDeviceOwner: the one owner of what a device holds against the profile on screen, for one device page
// over all its connections. Every event that can change what the device holds, or what it lacks, reaches
// it: the connect, the device out of touch and back (the receiver's link, a silence's start and end), a
// stage pressed on the device, its sync request, a replug, a change made on this page, a share of a change
// another page made of the same profile, and the outcome of every exchange. It alone decides what is read,
// merged and written:
//   - the base: what the device held when it and the profile last agreed (read, or taken from a write of
//     the owner's), kept in the device folder's record over a replug and a restart (DeviceProfileRecord,
//     the device in use always recorded); the device's values are merged with the profile's over it by
//     the rule of CDeviceAgreement, and so are the keyboard's custom colours, key by key;
//   - what the device lacks: behind the profile on screen for a change it did not take (marked in the
//     record; the user is told once per cause), the parts still owed to it (a change of this page or a
//     share not written yet), the recoil data and the keyboard's colour groups it lacks (in the record too);
//   - the exchanges: one job at a time on the page's exchange thread, the reads of the device (the
//     connect's, or those of a device that comes back or changed by itself: its settings block, the keys
//     only when they are not known, what its lighting mode holds besides) or the write of what it lacks.
//     Nothing is written while a read is owed or out, and a read owed goes before the next write: what
//     comes while a job is out waits for its end, which decides again. The window never waits on the
//     device: a change is shown and saved at once and reaches the device from here.
// A catch-up that fails is tried again after a pause that grows (2 s doubling up to 5 minutes), which
// every probe and poll waits out. User-interface thread.
#pragma once
#include <UIlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DeviceAgreement.h"
#include "HidCommandChannel.h"
#include "RetryBackoff.h"

class CDeviceOwner {
 public:
  // What keeps a device from the profile on screen, for the user's notice: one notice per cause while the
  // device stays behind, a device silent and one not in reach being one cause (through the receiver a
  // silent device fails as not in reach once a late reply ends its silence between two exchanges).
  // NoRoom: the profile's macros do not fit the device's macro space.
  enum class MissCause : int { Silent = 0, NotReachable = 1, Refused = 2, WriteFailed = 3, NoRoom = 4 };
  static MissCause CauseOf(HidCommandResult result);

  // The parts of what a device holds that a change owes it (bits): the settings block, the macros with
  // the key table, the recoil data, the keyboard's custom colour groups.
  enum Part : unsigned { Block = 1u, Keys = 2u, Recoil = 4u, Colors = 8u };
  static constexpr unsigned kEveryPart = Block | Keys | Recoil | Colors;

  static constexpr DWORD kFirstCatchUpPauseMs = 2000;
  static constexpr DWORD kLongestCatchUpPauseMs = 5 * 60 * 1000;

  // What the owner asks of its page.
  class Host {
   public:
    virtual const CHidCommandChannel& Channel() const = 0;
    // The file name of the profile on screen; empty while the page shows none.
    virtual DuiLib::CDuiString ShownProfile() const = 0;
    // The device folder (with its trailing separator) and the device's name in its record.
    virtual DuiLib::CDuiString RecordFolder() const = 0;
    virtual std::wstring DeviceKey() const = 0;
    // The user's notice that the device did not take a change, for `cause`.
    virtual void TellUser(MissCause cause) = 0;
    // Hands the owner's next decision to the user-interface thread's queue (OnPumpPosted), so that the rest
    // of what runs now goes first; false when it could not.
    virtual bool PostPump() = 0;
    // Has the page probe its device (when NeedsProbe), after NextProbePause.
    virtual void ScheduleProbe() = 0;
    // The reads of a connect, or of a device that comes back or changed by itself, handed to the exchange
    // thread: the settings block, and what the page does not know of this connection yet (the device's
    // information and key tables), and what its lighting mode holds besides (false: they could not be, the
    // next answer tries again). Their return goes to OnReadsBack.
    virtual bool StartReads() = 0;
    // What they read taken into the page and merged (Reconcile; keepProfile: the profile keeps what the
    // device never took, only the bytes a write gives back are taken): true when every read the connect
    // needs is done now.
    virtual bool TakeReads(bool keepProfile) = 0;
    // The parts `parts` of the profile on screen handed to the exchange thread to be written into the
    // device (false: they could not be); the outcome goes to OnWritten, after each failed exchange was
    // heard through NoteUploadResult.
    virtual bool StartWrite(unsigned parts) = 0;
    // The profile on screen as it is now, kept as the base of the changes the user makes before the
    // device is read; the profile as the user left it, kept before the connect reads the device over it;
    // and, once it has, the user's changes since the base laid over what the device gave.
    virtual void KeepChangeBase() = 0;
    virtual void KeepOwnChanges() = 0;
    virtual void LayChangesOverDevice() = 0;
    // What the merge asks of a page with a settings block: the settings its profiles fill; the profile on
    // screen as the device would hold it once written (its values over `device`'s bytes); the settings and
    // keys of `merge` taken from `device` into the profile (saved, and owed to the other devices on it);
    // without a base, the device's values read into the profile as every connect reads them (true: the
    // profile changed, and the other devices on it are owed that).
    virtual std::span<const BlockMember> BlockMembers() const { return {}; }
    virtual DeviceValues ProfileOver(const DeviceValues& device) { return device; }
    virtual void TakeIntoProfile(const DeviceValues&, const ValueMerge&) {}
    virtual void ReadIntoProfile() {}
    // The merge of what the device holds beyond its block and keys, right after theirs (the keyboard's
    // colours of the group shown, through AgreedColors and NoteColorGroup).
    virtual void MergeBeyondValues() {}

   protected:
    ~Host() = default;
  };

  explicit CDeviceOwner(Host& host) : m_host(host) {}

  // A page whose connect reads the device (the keyboard and the mouse): until that connect has read it
  // on the present connection, a change the device did not take waits for it.
  void SetReadsAtConnect(bool reads) { m_readsAtConnect = reads; }
  bool ReadsAtConnect() const { return m_readsAtConnect; }

  // ---- The connect -------------------------------------------------------------------------------
  // The profile is shown before the connect (the list entry's connect timer runs): what the user changes
  // from now on is laid over what the connect reads from the device.
  void OnProfileShownBeforeConnect();
  // Before the connect's first exchange: nothing of the new connection is known (what the last one knew
  // goes into the record first), and what an earlier connection or run left unwritten (the recoil data,
  // colour groups) is taken from the record. When the profile on screen holds changes the device never
  // took and no base of them is known (a replug or a restart found them in the record), the connect keeps
  // the profile whole instead of reading the device's values into it; with a base (the changes were made
  // since this connection opened) it reads the device as any connect does, and the changes are laid over
  // what it read. Decided again when its reads are back.
  void BeginConnect();
  // A read of the connect that failed: the cause a change refused before the connect finished is told
  // with.
  void NoteConnectRead(HidCommandResult result);
  // Right after BeginConnect, the profile shown as its files hold it: the connect's reads go to the
  // exchange thread; an exchange of an earlier connection still out there is waited for (the reads go
  // once it is back), a silent device is probed first. The connect ends, in one place, when they are back
  // (OnReadsBack); one cut short is finished when the device answers. What the user changes meanwhile
  // waits in the profile and is laid over what they read.
  void HandConnectReadsOver();
  // Whether the connect handed over is still reading the device.
  bool IsConnectReading() const {
    return m_handedOver != 0 && m_handedOver == Connection() && (m_reading || m_writing);
  }
  bool IsConnecting() const { return m_connecting; }
  // Whether the reads of the present connection's connect are all done.
  bool IsConnectFinished() const;
  // Whether the connect of the present connection is still to come (the list entry's connect timer runs):
  // a write that waits for its reads is no miss of the device's.
  bool IsConnectToCome() const { return !ConnectBegun(); }

  // ---- Changes -------------------------------------------------------------------------------------
  // A change the user made on this page, of `parts`, shown and saved already: the device is written with
  // it from the exchange thread, after what is out there now and after a read that is owed (the merge
  // then finds it lacking it). A silent device does not take it (told once); one whose connect has not
  // read it yet gets it at the connect's end.
  void OnOwnChange(unsigned parts);
  // Another page changed `parts` of the profile both show (this page took the file already): written as a
  // change of this page's own, after a read owed or out, so that what the device changed by itself
  // meanwhile is merged rather than written over.
  void OnShare(unsigned parts);
  // `done` is told once the owner has nothing out on the exchange thread and no decision handed on (at
  // once when it has neither now).
  void WhenIdle(std::function<void()> done);
  // A stage pressed on the device, which the page showed and took into the profile from the event's own
  // bytes (unless the screen changed that byte since the last agreement: the merge then keeps the
  // screen's): the device may have changed more with it, so its settings block is read (after a job that
  // is out) and merged; its keys only when this connection does not know them.
  void OnStagePressed() { OnDeviceChanged(); }
  // The byte `at` of the settings block the device and the profile on screen last agreed on (none: no
  // agreement of that profile known in this connection).
  std::optional<BYTE> AgreedBlockByte(size_t at) const;
  // The device told a byte of its block (an event's own bytes) and the profile took it: the two agree on it,
  // so that a further event of the same kind before the next read is no change of the screen's.
  void AgreeOnBlockByte(size_t at, BYTE value);

  // ---- What the exchanges found ----------------------------------------------------------------------
  // The outcome of one exchange of a write (the owner's, or one a test makes through the page's own
  // uploads). A failure leaves the device behind the screen; an exchange that succeeded while it is
  // behind brings it to the screen after what runs now. The connect's own exchanges do not count.
  void NoteUploadResult(HidCommandResult result);
  // An exchange of the window found no answer (the channel's report).
  void NoteWindowMissed();
  // The device did not take a change of the profile on screen for `cause` (a part that was skipped):
  // behind the screen, the user told once (unless `tell` is false, when the caller told already), caught
  // up when it answers.
  void NoteNotTaken(MissCause cause, bool tell = true);
  // A write refused because the connect that would have read its base has not read the device yet: the
  // change waits in the profile, as for a silence, until the connect is finished. The cause told is the
  // one the connect met.
  void NoteRefusedBeforeConnectFinished();

  // ---- The device answers ----------------------------------------------------------------------------
  // The device was out of touch (silent, out of the receiver's reach): what it holds now is unknown, and
  // the next answer reads it before anything is written into it. Every way a device comes back takes that
  // one path: read, follow the profile list, merge with the base, write what it lacks.
  void NoteOutOfTouch();
  // The device is known to answer again (the receiver's word that it is back in reach): it is read, merged
  // and written now.
  void OnDeviceBack();
  // The device says it changed what it holds (a sync request of its own, a stage pressed on it): its
  // block is read (the keys only when not known), merged and what it lacks written, as when it comes back.
  void OnDeviceChanged();
  // An exchange with the device succeeded (a probe, a poll): a connect to finish is finished, a device
  // that was out of touch is read, a device behind the screen is brought to it, unless a failed
  // catch-up's pause still runs.
  void OnAnswered();
  // The channel's silence ended.
  void OnSilenceEnded();
  // The decision handed on by PostPump.
  void OnPumpPosted();

  // ---- What the exchange thread hands back -----------------------------------------------------------
  // The reads are back (gaveWay: an exchange of the window's made them give way; they go again).
  void OnReadsBack(bool gaveWay);
  // How the write went: every part taken while the screen still shows it; not taken (a part failed or
  // was skipped); or overtaken (it gave way to the window, or the screen changed while it ran), and so to
  // be written again at once.
  enum class WriteOutcome { Taken, NotTaken, Overtaken };
  void OnWritten(WriteOutcome outcome);

  // ---- The probe ---------------------------------------------------------------------------------------
  // Whether the probe has work: a silent device, a connect to finish, a read owed, a device behind.
  bool NeedsProbe() const;
  // The pause before the next probe: one that doubles with each probe that left work undone (1, 2, 4, 8
  // s, then 8 s), and at least what a failed catch-up's pause has left.
  DWORD NextProbePause(uint64_t now);
  // No work left for the probe: the next one, when there is work again, goes after the shortest pause.
  void ProbesDone() { m_probeBackoff.Succeeded(); }

  // Whether the device lacks changes of the profile on screen that it did not take (marked).
  bool IsBehindScreen() const { return m_behind; }
  // The parts owed to the device and not written yet (a change, a share), behind or not.
  unsigned OwedParts() const { return m_owed; }
  // Whether a job of the owner's (reads, a write) is out on the exchange thread; and whether one is, or
  // the owner's next decision is handed on (PostPump).
  bool IsBusy() const { return m_reading || m_writing; }
  bool IsWriting() const { return m_writing; }
  bool HasWorkPending() const { return IsBusy() || m_pumpPosted; }
  // Whether the device holds everything the profile on screen holds, as far as the owner knows: nothing
  // owed, nothing out, nothing marked (tests wait for it).
  bool IsSettled() const { return !IsBusy() && m_owed == 0 && !m_behind && !m_pumpPosted; }
  // How long a failed catch-up still holds the next one back (0: none).
  DWORD CatchUpPauseLeft(uint64_t now) const;

  // ---- What the device holds, as this connection knows it -----------------------------------------
  // The device's bytes as a read found them (on this connection).
  void ReadBlock(const BYTE* bytes, size_t size);
  void ReadKeys(const BYTE* bytes, size_t size);
  // The device took these bytes from a write: it holds them, for the profile on screen.
  void WroteBlock(const BYTE* bytes, size_t size);
  void WroteKeys(const BYTE* bytes, size_t size);
  // Whether this connection read both the block and the keys; whether it knows the keys as the device
  // holds them now (a device out of touch or that says it changed may hold others: they are read again).
  bool Knows() const { return m_blockKnown && m_keysKnown; }
  bool KnowsKeys() const { return m_keysKnown; }
  const DeviceValues& Held() const { return m_held; }
  // After a read of the device (the page's TakeReads): what only the device changed is taken into the
  // profile, and the merge of what it holds beyond (MergeBeyondValues) follows; a device that lacks what
  // the profile holds is written with it. The block must have been read on this connection; the keys are
  // merged when they were read too. `keepProfile`: the profile holds changes the device never took, whose
  // base is not known.
  void Reconcile(bool keepProfile);
  // What the device held when it and the profile last agreed, into the record when it changed since.
  void Persist();

  // ---- What the device lacks beyond its block and keys ------------------------------------------------
  // The recoil data: lacked since a write of them failed or a share of them met the device away.
  bool LacksRecoil() const { return m_lacksRecoil; }
  void NoteRecoil(bool lacks);
  // The keyboard's custom colour groups (profile on screen): those whose bank lacks the profile's
  // colours. `groups` is how many the profile has, for an earlier version's mark of every group.
  bool LacksColorGroup(int group) const;
  std::set<int> LackedColorGroups(int groups);
  const std::set<int>& LackedColorGroups() const { return m_colorGroups; }
  bool LacksEveryColorGroup() const { return m_everyColorGroup; }
  void NoteColorGroup(int group, bool lacks);
  // What the device's bank of `group` held when it and the profile on screen last agreed (none: not known
  // in this run), the base of the key-by-key merge of its colours.
  const std::vector<BYTE>* AgreedColors(int group) const;
  void AgreeOnColors(int group, std::vector<BYTE> bytes);

 private:
  unsigned Connection() const { return m_host.Channel().GetConnectionCount(); }
  bool ConnectCut() const { return m_connectCut != 0 && m_connectCut == Connection(); }
  // Whether the device is to be read again, as it comes back, before anything is written into it.
  void OweRead();
  bool ReadOwed() const { return m_readsAtConnect && m_readOwed != 0 && m_readOwed == Connection() && IsConnectFinished(); }
  bool ConnectBegun() const;
  void MarkBehind(MissCause cause, bool tell);
  // The merge found the device lacking what the profile on screen holds: behind, untold.
  void NoteDeviceLacks();
  // A change that met the device's removal (the channel found its interface gone): behind, untold.
  void NoteGone();
  void WriteMark();
  void ClearMarks();
  // The one place that decides what goes to the exchange thread next: the connect's reads again, the reads
  // owed, the whole profile for a device behind, or the parts owed.
  void Pump();
  void StartWrite(unsigned parts, bool whole, const wchar_t* why);
  // A job that gave way to the user goes again once the user's action is done.
  void GoAgain();
  // Whether what the exchange thread hands back is of the present connection: a device gone or reconnected
  // meanwhile is read and written by its next connect.
  bool IsPresentConnection() const { return m_host.Channel().IsOpen() && m_jobConnection == Connection(); }
  bool HasChangeBase() const;
  // Whether the record marks the device behind `profile` while nothing of it is known in memory.
  bool TakeMarkFromRecord(const DuiLib::CDuiString& profile);
  // Before reads that take the device's values: whether they may (the profile is kept otherwise).
  bool PrepareReads();
  // After them: the user's changes laid over what was read.
  void TakeChangesOver();
  // Those who wait for the owner's jobs are told once none is out.
  void TellIdle();
  // ---- The values ------------------------------------------------------------------------------------
  void ForgetValues();
  void Agreed(std::vector<BYTE> DeviceValues::*part);
  void NotePersistPending();
  // The colour marks of the profile on screen from the record (once per profile), and into it.
  void TakeColorMarks();
  void PersistColorMarks();

  Host& m_host;
  bool m_readsAtConnect = false;
  bool m_behind = false;
  unsigned m_toldCauses = 0;
  // The parts owed to the device, and those of the write under way (whole: the whole profile on screen,
  // for a device behind).
  unsigned m_owed = 0;
  unsigned m_writingParts = 0;
  bool m_writingWhole = false;
  // The connection whose connect was cut short (0: none) and the cause of the read that cut it; the
  // connection whose connect read the device whole (0: none yet).
  unsigned m_connectCut = 0;
  MissCause m_cutCause = MissCause::Silent;
  unsigned m_connectDone = 0;
  // The connection whose device came back or changed and is to be read again (0: none), and whether the
  // reads under way are such a read (not a connect's).
  unsigned m_readOwed = 0;
  bool m_comeBackRead = false;
  // The connection whose connect's reads were handed over (0: none): its end is logged when they are back.
  unsigned m_handedOver = 0;
  // The device answered (its silence ended) while reads were out: reads it could not answer go again.
  bool m_answeredMeanwhile = false;
  // The profile whose base of changes the page keeps (empty: none): taken while the device was not behind.
  std::wstring m_baseProfile;
  bool m_connecting = false;
  // The connect's merge found the device lacking: behind once its reads are taken.
  bool m_lacking = false;
  // The reads or the write under way on the exchange thread, for the connection m_jobConnection; the
  // write's log line once it is taken.
  bool m_reading = false;
  bool m_writing = false;
  unsigned m_jobConnection = 0;
  std::wstring m_bringWhy;
  bool m_pumpPosted = false;
  std::vector<std::function<void()>> m_idleWaiters;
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

  // The device's values as this connection knows them; the base of the next merge (what the device held
  // when it and the profile last agreed in this connection, and the profile shown then); what the record
  // was last given.
  DeviceValues m_held;
  bool m_blockKnown = false;
  bool m_keysKnown = false;
  DeviceValues m_base;
  std::wstring m_valuesProfile;
  bool m_hasBase = false;
  DeviceValues m_persisted;
  std::wstring m_persistedProfile;
  bool m_persistPending = false;

  // Beyond the block and keys: the recoil data lacked; the colour groups lacked of the profile named by
  // m_colorMarksProfile (every: which is not known), and what the record holds of them; the colours each
  // group's bank held when it and a profile last agreed (profile -> group -> bytes).
  bool m_lacksRecoil = false;
  std::set<int> m_colorGroups;
  bool m_everyColorGroup = false;
  std::set<int> m_recordedColorGroups;
  std::wstring m_colorMarksProfile;
  std::map<std::wstring, std::map<int, std::vector<BYTE>>> m_agreedColors;
};
