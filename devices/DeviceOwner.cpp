#include "DeviceOwner.h"

#include <algorithm>
#include <string>
#include <utility>

#include "DebugLog.h"
#include "DeviceProfileRecord.h"
#include "StringHelpers.h"

namespace {

std::wstring TakenText(std::span<const BlockMember> members, const ValueMerge& merge) {
  std::wstring text;
  for (size_t member : merge.takenMembers) text += (text.empty() ? L"" : L", ") + Utf8ToWide(members[member].name);
  for (int slot : merge.takenSlots) text += (text.empty() ? L"key " : L", key ") + std::to_wstring(slot);
  return text;
}

}  // namespace

CDeviceOwner::MissCause CDeviceOwner::CauseOf(HidCommandResult result) {
  switch (result) {
    case HID_CMD_NO_REPLY: return MissCause::Silent;
    case HID_CMD_NOT_REACHABLE: return MissCause::NotReachable;
    case HID_CMD_WRITE_FAILED: return MissCause::WriteFailed;
    default: return MissCause::Refused;
  }
}

// ---- The connect ------------------------------------------------------------------------------------

bool CDeviceOwner::ConnectBegun() const {
  const unsigned connection = Connection();
  return m_connecting || m_connectCut == connection || m_connectDone == connection;
}

bool CDeviceOwner::IsConnectFinished() const {
  if (m_connecting || ConnectCut()) return false;
  return !m_readsAtConnect || m_connectDone == Connection();
}

bool CDeviceOwner::HasChangeBase() const {
  return !m_baseProfile.empty() && m_baseProfile == m_host.ShownProfile().GetData();
}

bool CDeviceOwner::TakeMarkFromRecord(const DuiLib::CDuiString& profile) {
  if (m_behind || profile.IsEmpty() || !DeviceProfileRecord(m_host.RecordFolder()).IsBehind(m_host.DeviceKey(), profile))
    return false;
  m_behind = true;
  m_markedProfiles.insert(profile.GetData());
  TakeColorMarks();
  DebugLog(L"the profile on screen holds changes that never reached the device: the connect keeps them");
  return true;
}

void CDeviceOwner::OnProfileShownBeforeConnect() {
  const DuiLib::CDuiString profile = m_host.ShownProfile();
  if (profile.IsEmpty() || m_connecting) return;
  // Changes of an earlier connection: no base of them is known, the connect keeps the profile whole.
  if (TakeMarkFromRecord(profile) || m_behind) return;
  m_host.KeepChangeBase();
  m_baseProfile = profile.GetData();
}

void CDeviceOwner::BeginConnect() {
  // A change the last connection never wrote is one the device does not hold: the connect writes the
  // profile over what it reads, and so does one after a restart.
  if (m_owed != 0) {
    m_owed = 0;
    m_behind = true;
    const DuiLib::CDuiString profile = m_host.ShownProfile();
    if (!profile.IsEmpty() && m_markedProfiles.insert(profile.GetData()).second) m_markUnwritten = true;
    if (m_markUnwritten) WriteMark();
  }
  ForgetValues();
  m_connecting = true;
  m_lacking = false;
  m_connectCut = 0;
  m_cutCause = MissCause::Silent;
  // What an earlier connection or run left unwritten besides the block and the keys.
  DeviceProfileRecord record(m_host.RecordFolder());
  if (record.LacksRecoil(m_host.DeviceKey())) m_lacksRecoil = true;
  m_colorMarksProfile.clear();
  TakeColorMarks();
  const DuiLib::CDuiString profile = m_host.ShownProfile();
  if (TakeMarkFromRecord(profile)) m_baseProfile.clear();
  // The user's changes as they are before the profile is read from its file again.
  PrepareReads();
}

bool CDeviceOwner::PrepareReads() {
  if (!m_behind) return true;
  if (!HasChangeBase()) return false;
  m_host.KeepOwnChanges();
  return true;
}

void CDeviceOwner::TakeChangesOver() {
  if (m_behind && HasChangeBase()) {
    m_host.LayChangesOverDevice();
    DebugLog(L"the changes made before the device was read are laid over what it holds");
  }
  m_baseProfile.clear();
}

void CDeviceOwner::HandConnectReadsOver() {
  if (!m_connecting) return;
  m_connecting = false;
  if (!m_host.Channel().IsOpen()) return;  // a device gone meanwhile has its own connect
  m_handedOver = Connection();
  // Under way as a connect cut short is: a change made meanwhile waits for the reads, laid over them.
  m_connectCut = Connection();
  if (m_behind && HasChangeBase()) {
    // The changes kept at BeginConnect stay on screen over the profile read from its file (which takes
    // what the keys hold within the bounds of a device not read yet): kept again when the reads are back.
    m_host.LayChangesOverDevice();
  } else if (!m_behind && !m_host.ShownProfile().IsEmpty()) {
    m_host.KeepChangeBase();
    m_baseProfile = m_host.ShownProfile().GetData();
  }
  // An exchange of an earlier connection still out would meet these reads on the one channel: they go
  // once it is back.
  if (IsBusy()) {
    DebugLog(L"the connect's reads wait for an exchange of the earlier connection");
    return;
  }
  Pump();
  if (!m_reading) m_host.ScheduleProbe();
}

void CDeviceOwner::NoteConnectRead(HidCommandResult result) {
  if (!m_connecting || result == HID_CMD_OK) return;
  m_cutCause = m_host.Channel().IsSilent() ? MissCause::Silent : CauseOf(result);
}

// ---- Changes ----------------------------------------------------------------------------------------------

void CDeviceOwner::OnOwnChange(unsigned parts) {
  const CHidCommandChannel& channel = m_host.Channel();
  if (parts == 0 || !channel.IsOpen()) return;
  m_owed |= parts;
  if (channel.IsGone()) {
    NoteGone();
    return;
  }
  // A silent device is not asked: the change waits in the profile until it answers (told once).
  if (channel.IsSilent()) {
    MarkBehind(MissCause::Silent, true);
    return;
  }
  // The connect that reads the device's own bytes back first brings the change at its end.
  if (!IsConnectFinished()) {
    NoteRefusedBeforeConnectFinished();
    return;
  }
  // The job out, or the read owed, goes first; the merge or the write's end finds the change.
  if (IsBusy() || ReadOwed())
    DebugLog(L"a change made while the device is brought up to date waits in the profile; it is written after");
  // Handed on, so that the rest of the user's action goes with it in one write.
  if (!IsBusy() && !m_pumpPosted) m_pumpPosted = m_host.PostPump();
  if (!m_pumpPosted) Pump();
}

void CDeviceOwner::OnShare(unsigned parts) {
  const CHidCommandChannel& channel = m_host.Channel();
  if (channel.IsOpen() && !channel.IsGone() && !channel.IsSilent() && !IsConnectFinished())
    DebugLog(L"the shared profile waits for this device's connect to finish");
  else if (IsBusy() || ReadOwed())
    DebugLog(L"the shared profile waits for what the device holds to be read and merged");
  OnOwnChange(parts);
}

void CDeviceOwner::WhenIdle(std::function<void()> done) {
  if (done == nullptr) return;
  if (HasWorkPending())
    m_idleWaiters.push_back(std::move(done));
  else
    done();
}

void CDeviceOwner::TellIdle() {
  if (HasWorkPending() || m_idleWaiters.empty()) return;
  std::vector<std::function<void()>> waiting;
  waiting.swap(m_idleWaiters);
  for (const std::function<void()>& done : waiting) done();
}

// ---- What the exchanges found ---------------------------------------------------------------------------

void CDeviceOwner::NoteUploadResult(HidCommandResult result) {
  // What the connect's own exchanges miss is read again when the device answers: no change of the user's.
  if (m_connecting) return;
  if (result == HID_CMD_OK) {
    // Handed on, so that the rest of what runs now goes first.
    if (m_behind && !IsBusy() && !m_pumpPosted) {
      m_pumpPosted = m_host.PostPump();
      if (!m_pumpPosted) DebugLog(L"catch-up with the screen not handed on");
    }
    return;
  }
  const CHidCommandChannel& channel = m_host.Channel();
  // A device gone is read at its next connect.
  if (!channel.IsOpen()) return;
  if (channel.IsGone()) {
    NoteGone();
    return;
  }
  // A silent device fails every step of a write (through the receiver as "not in reach"): one cause.
  MarkBehind(channel.IsSilent() ? MissCause::Silent : CauseOf(result), true);
}

void CDeviceOwner::NoteGone() {
  // Pulled out while a change went to it: no miss of the device's, nothing to tell. Its next connect
  // reads it and brings it what it lacks, after a restart too.
  if (!m_behind) DebugLog(L"the device was pulled out while a change went to it; its next connect brings it");
  m_behind = true;
  const DuiLib::CDuiString profile = m_host.ShownProfile();
  if (!profile.IsEmpty() && m_markedProfiles.insert(profile.GetData()).second) m_markUnwritten = true;
  if (m_markUnwritten) WriteMark();
}

void CDeviceOwner::NoteWindowMissed() {
  if (m_connecting) return;
  MarkBehind(MissCause::Silent, true);
}

void CDeviceOwner::NoteNotTaken(MissCause cause, bool tell) {
  if (m_connecting || !m_host.Channel().IsOpen()) return;
  if (m_host.Channel().IsGone()) {
    NoteGone();
    return;
  }
  // The caller told the user: the cause is told for as long as the device stays behind, so that a
  // catch-up that meets it again does not tell it twice.
  if (!tell) m_toldCauses |= 1u << static_cast<unsigned>(cause);
  MarkBehind(cause, tell);
}

void CDeviceOwner::NoteRefusedBeforeConnectFinished() {
  if (m_connecting || IsConnectFinished() || !m_host.Channel().IsOpen()) return;
  if (!ConnectBegun() || IsConnectReading()) {
    // The connect to come (or reading now) reads the device and then writes the change: late only if it
    // is cut short.
    MarkBehind(MissCause::Silent, false);
    return;
  }
  MarkBehind(m_host.Channel().IsSilent() ? MissCause::Silent : m_cutCause, true);
}

void CDeviceOwner::NoteDeviceLacks() {
  if (!m_host.Channel().IsOpen()) return;
  if (m_connecting) {
    m_lacking = true;
    return;
  }
  if (!m_behind) DebugLog(L"the device lacks what the profile on screen holds: it is brought to it");
  m_behind = true;
  // A replug or a restart before it is brought there writes it too.
  const DuiLib::CDuiString profile = m_host.ShownProfile();
  if (!profile.IsEmpty() && m_markedProfiles.insert(profile.GetData()).second) m_markUnwritten = true;
  if (m_markUnwritten) WriteMark();
  m_host.ScheduleProbe();
}

void CDeviceOwner::MarkBehind(MissCause cause, bool tell) {
  ++m_failures;
  // A device out of touch may have changed meanwhile: it is read again before it is written.
  if (cause == MissCause::Silent || cause == MissCause::NotReachable) NoteOutOfTouch();
  if (!m_behind) {
    m_behind = true;
    // What the user changes meanwhile is kept in the profile and sent when the device answers again.
    DebugLog(cause == MissCause::Silent
                 ? std::wstring(L"the window's changes wait in the profile until the silent device answers")
                 : L"the device did not take a change (cause " + std::to_wstring(static_cast<int>(cause)) +
                       L"); the window's changes wait in the profile until it does");
  }
  // A replug or a restart must not read the device's older values over them.
  const DuiLib::CDuiString profile = m_host.ShownProfile();
  if (!profile.IsEmpty() && m_markedProfiles.insert(profile.GetData()).second) m_markUnwritten = true;
  if (m_markUnwritten) WriteMark();
  const MissCause told = cause == MissCause::NotReachable ? MissCause::Silent : cause;
  const unsigned bit = 1u << static_cast<unsigned>(told);
  if (tell && (m_toldCauses & bit) == 0) {
    m_toldCauses |= bit;
    m_host.TellUser(cause);
  }
  m_host.ScheduleProbe();
}

void CDeviceOwner::WriteMark() {
  DeviceProfileRecord mark(m_host.RecordFolder());
  const std::wstring device = m_host.DeviceKey();
  m_markUnwritten = false;
  for (const std::wstring& profile : m_markedProfiles)
    if (!mark.SetBehind(device, profile.c_str())) m_markUnwritten = true;  // tried again at the next chance
}

void CDeviceOwner::ClearMarks() {
  DeviceProfileRecord mark(m_host.RecordFolder());
  const std::wstring device = m_host.DeviceKey();
  const DuiLib::CDuiString shown = m_host.ShownProfile();
  if (!shown.IsEmpty()) m_markedProfiles.insert(shown.GetData());
  bool cleared = true;
  for (const std::wstring& profile : m_markedProfiles) cleared = mark.ClearBehind(device, profile.c_str()) && cleared;
  m_clearUnwritten = !cleared;
  m_markUnwritten = false;
  if (cleared) m_markedProfiles.clear();
}

// ---- The device answers ------------------------------------------------------------------------------

void CDeviceOwner::OweRead() {
  if (m_host.Channel().IsOpen()) m_readOwed = Connection();
}

void CDeviceOwner::NoteOutOfTouch() {
  OweRead();
  // What it holds may be anything now, its keys too.
  m_keysKnown = false;
}

std::optional<BYTE> CDeviceOwner::AgreedBlockByte(size_t at) const {
  if (!m_hasBase || m_valuesProfile != m_host.ShownProfile().GetData() || at >= m_base.block.size()) return std::nullopt;
  return m_base.block[at];
}

void CDeviceOwner::AgreeOnBlockByte(size_t at, BYTE value) {
  if (m_blockKnown && at < m_held.block.size()) m_held.block[at] = value;
  if (!AgreedBlockByte(at)) return;
  m_base.block[at] = value;
  NotePersistPending();
}

void CDeviceOwner::OnDeviceChanged() {
  // It tells what it changed in its block: the keys this connection read stand.
  OweRead();
  Pump();
}

void CDeviceOwner::OnDeviceBack() {
  NoteOutOfTouch();
  Pump();
}

void CDeviceOwner::OnAnswered() {
  if (m_reading) m_answeredMeanwhile = true;
  Pump();
}

void CDeviceOwner::OnSilenceEnded() {
  m_probeBackoff.Succeeded();
  if (m_reading) m_answeredMeanwhile = true;
  // What the device holds after its silence is read before anything is written into it.
  NoteOutOfTouch();
  Pump();
}

void CDeviceOwner::OnPumpPosted() {
  m_pumpPosted = false;
  Pump();
}

void CDeviceOwner::Pump() {
  const CHidCommandChannel& channel = m_host.Channel();
  if (m_connecting || IsBusy() || !channel.IsOpen() || channel.IsSilent() || channel.IsGone()) {
    TellIdle();
    return;
  }
  if (ConnectCut() || ReadOwed()) {
    // The connect's reads again, or the reads of a device that comes back or changed, before anything is
    // written from what they read.
    m_comeBackRead = !ConnectCut();
    m_answeredMeanwhile = false;
    m_jobConnection = Connection();
    m_reading = m_host.StartReads();
    if (!m_reading) {
      DebugLog(L"the reads of the device could not be handed on; the next answer tries again");
      m_host.ScheduleProbe();
      TellIdle();
    }
    return;
  }
  // The list entry's connect timer runs the connect; it writes what waits.
  if (!IsConnectFinished()) {
    TellIdle();
    return;
  }
  if (m_markUnwritten) WriteMark();
  if (!m_behind && m_clearUnwritten) ClearMarks();
  // A page that shows no profile has nothing to bring the device to.
  if (m_host.ShownProfile().IsEmpty() || (!m_behind && m_owed == 0)) {
    TellIdle();
    return;
  }
  // A device behind gets the whole profile on screen, unless a catch-up it did not take whole still waits
  // out its pause (the probe comes after it): then what the user changes meanwhile goes alone.
  if (m_behind && CatchUpPauseLeft(GetTickCount64()) == 0) {
    StartWrite(kEveryPart, true,
               (m_toldCauses & 1u) != 0 ? L"after its silence the device is brought to the profile on screen"
                                        : L"the device answers again and is brought to the profile on screen");
  } else if (m_owed != 0) {
    StartWrite(m_owed, false, L"");
  } else if (m_behind) {
    m_host.ScheduleProbe();
  }
  TellIdle();
}

void CDeviceOwner::StartWrite(unsigned parts, bool whole, const wchar_t* why) {
  // Beyond the block and keys only what the device lacks of them goes with the whole profile.
  if (whole) parts = (parts & ~Recoil) | (m_lacksRecoil || (m_owed & Recoil) != 0 ? Recoil : 0u);
  m_failuresAtStart = m_failures;
  m_bringWhy = why;
  m_jobConnection = Connection();
  m_writingParts = parts;
  m_writingWhole = whole;
  m_writing = m_host.StartWrite(parts);
  if (!m_writing) {
    DebugLog(L"the profile on screen could not be handed on to be written; the next answer tries again");
    m_host.ScheduleProbe();
  }
}

void CDeviceOwner::OnReadsBack(bool gaveWay) {
  m_reading = false;
  // A new connection has its own connect; what was behind waits for it.
  if (!IsPresentConnection()) {
    Pump();
    return;
  }
  if (gaveWay) {
    // The user's exchange went first; once the user's action is done the reads go again.
    GoAgain();
    return;
  }
  // Decided now, not when the reads were handed over: a change made while they ran is laid over them.
  m_connecting = true;
  const bool done = m_host.TakeReads(!PrepareReads());
  m_connecting = false;
  const bool connect = std::exchange(m_handedOver, 0) == Connection();
  if (!done) {
    // Its merge is decided again when the reads are finished. What the block read took into the profile
    // meanwhile has the user's changes laid over it again, their base kept for the finishing reads.
    m_lacking = false;
    if (m_behind && HasChangeBase()) m_host.LayChangesOverDevice();
    if (connect) {
      DebugLog(L"the connect could not read the device whole; it is finished when the device answers");
      // A change made before or during the connect is late now: the user hears of it once.
      if (m_behind) MarkBehind(m_host.Channel().IsSilent() ? MissCause::Silent : m_cutCause, true);
      DebugLog(L"device connect cut short: " + m_host.DeviceKey());
    }
    // An answer that came while they were out found them under way: they go again now.
    if (std::exchange(m_answeredMeanwhile, false) && !m_host.Channel().IsSilent()) {
      GoAgain();
      return;
    }
    m_host.ScheduleProbe();
    TellIdle();
    return;
  }
  m_connectCut = 0;
  m_connectDone = Connection();
  m_readOwed = 0;
  TakeChangesOver();
  if (std::exchange(m_lacking, false)) NoteDeviceLacks();
  if (connect) {
    DebugLog(L"device connect finished: " + m_host.DeviceKey());
  } else if (m_comeBackRead) {
    DebugLog(L"the device that came back is read and merged with the profile on screen: " + m_host.DeviceKey());
  } else {
    DebugLog(L"the connect that the device's silence cut short is finished");
    DebugLog(L"device connect finished: " + m_host.DeviceKey());
  }
  Pump();
}

void CDeviceOwner::GoAgain() {
  m_pumpPosted = m_pumpPosted || m_host.PostPump();
  // A silence that began meanwhile found the job under way and probed nothing.
  if (m_host.Channel().IsSilent()) m_host.ScheduleProbe();
  TellIdle();
}

void CDeviceOwner::OnWritten(WriteOutcome outcome) {
  m_writing = false;
  const unsigned written = std::exchange(m_writingParts, 0u);
  const bool whole = std::exchange(m_writingWhole, false);
  if (!IsPresentConnection()) {
    Pump();
    return;
  }
  if (outcome == WriteOutcome::Overtaken) {
    // Once the user's action is done the screen is written again, as it then is.
    DebugLog(L"the profile on screen changed while it was written into the device; it is written again");
    GoAgain();
    return;
  }
  if (m_host.Channel().IsSilent()) {
    DebugLog(L"the device fell silent again before it held the profile on screen");
    m_host.ScheduleProbe();
    TellIdle();
    return;
  }
  if (outcome != WriteOutcome::Taken || m_failures != m_failuresAtStart) {
    if (whole) {
      const DWORD pause = m_catchUpBackoff.Failed(GetTickCount64(), Connection());
      DebugLog(L"the device did not take the whole profile on screen; it is tried again in " +
               std::to_wstring(pause / 1000) + L" s");
    }
    // What it did not take is written with the whole profile once it can be (it is behind now).
    m_owed &= ~written;
    m_host.ScheduleProbe();
    TellIdle();
    return;
  }
  m_owed &= ~written;
  if (whole) {
    m_owed = 0;
    m_behind = false;
    m_toldCauses = 0;
    m_catchUpBackoff.Succeeded();
    ClearMarks();
    // Logged once the device holds it: a try it did not take whole is logged as such above.
    DebugLog(m_bringWhy);
  }
  // A read owed meanwhile (a stage pressed during the write), or a change made meanwhile, comes now.
  Pump();
}

// ---- The probe ------------------------------------------------------------------------------------------

bool CDeviceOwner::NeedsProbe() const {
  const CHidCommandChannel& channel = m_host.Channel();
  if (!channel.IsOpen()) return false;
  // What the exchange thread hands back decides what comes next.
  if (IsBusy()) return false;
  if (channel.IsSilent() || ConnectCut() || ReadOwed()) return true;
  // Before its connect the device is read by it, not probed.
  return IsConnectFinished() && m_behind && !m_host.ShownProfile().IsEmpty();
}

DWORD CDeviceOwner::NextProbePause(uint64_t now) {
  // A mark that could not be written is tried again at each probe, so that a restart finds it.
  if (m_markUnwritten) WriteMark();
  const DWORD pause = m_probeBackoff.Failed(now, Connection());
  return std::max(pause, CatchUpPauseLeft(now));
}

DWORD CDeviceOwner::CatchUpPauseLeft(uint64_t now) const { return m_catchUpBackoff.PauseLeft(now, Connection()); }

// ---- What the device holds -----------------------------------------------------------------------------

void CDeviceOwner::ForgetValues() {
  Persist();
  m_held = {};
  m_blockKnown = m_keysKnown = false;
  m_hasBase = false;
  // The device in use keeps its entry in a full record, base and all.
  DeviceProfileRecord(m_host.RecordFolder()).NoteConnected(m_host.DeviceKey());
}

void CDeviceOwner::ReadBlock(const BYTE* bytes, size_t size) {
  m_held.block.assign(bytes, bytes + size);
  m_blockKnown = true;
}

void CDeviceOwner::ReadKeys(const BYTE* bytes, size_t size) {
  m_held.keys.assign(bytes, bytes + size);
  m_keysKnown = true;
}

void CDeviceOwner::WroteBlock(const BYTE* bytes, size_t size) {
  ReadBlock(bytes, size);
  Agreed(&DeviceValues::block);
}

void CDeviceOwner::WroteKeys(const BYTE* bytes, size_t size) {
  ReadKeys(bytes, size);
  Agreed(&DeviceValues::keys);
}

void CDeviceOwner::Agreed(std::vector<BYTE> DeviceValues::*part) {
  // Before this connection's first merge the record still holds the base it is to be merged with.
  if (!m_hasBase) return;
  m_base.*part = m_held.*part;
  m_valuesProfile = m_host.ShownProfile().GetData();
  NotePersistPending();
}

void CDeviceOwner::NotePersistPending() {
  m_persistPending = m_base != m_persisted || m_valuesProfile != m_persistedProfile;
}

void CDeviceOwner::Reconcile(bool keepProfile) {
  const std::wstring profile = m_host.ShownProfile().GetData();
  // The keys are merged when this connection read them; the block is merged alone otherwise.
  if (!m_blockKnown || profile.empty()) return;
  std::optional<DeviceValues> base;
  bool another = false;
  if (m_hasBase) {
    if (m_valuesProfile == profile) base = m_base;
    else another = true;
  } else if (const auto held = DeviceProfileRecord(m_host.RecordFolder()).HeldBy(m_host.DeviceKey())) {
    if (held->profile == profile) base = held->values;
    else another = true;
  }
  bool lacks = false;
  if (base) {
    const std::span<const BlockMember> members = m_host.BlockMembers();
    const ValueMerge merge = CDeviceAgreement::Merge(members, *base, m_held, m_host.ProfileOver(m_held));
    if (merge.Takes()) {
      DebugLog(L"the device's own change is taken into the profile: " + TakenText(members, merge));
      m_host.TakeIntoProfile(m_held, merge);
    }
    // A value the profile holds in a form of its own (outside its tables) goes to the device in that form.
    if (merge.deviceLacks || (merge.Takes() && CDeviceAgreement::Differs(members, m_held, m_host.ProfileOver(m_held)))) {
      DebugLog(L"the device lacks what the profile on screen holds; it is written with it");
      lacks = true;
    }
  } else if (another) {
    DebugLog(L"the device last agreed with another profile than the one on screen; it is written with this one");
    lacks = true;
  } else if (!keepProfile && DeviceProfileRecord(m_host.RecordFolder()).OtherBehind(m_host.DeviceKey(), profile.c_str())) {
    // Another device on the profile never took changes made on screen: the profile is newer than what this
    // device holds, whatever that is.
    DebugLog(L"the profile holds changes another device never took; this device, read for the first time, is "
             L"written with it");
    lacks = true;
  } else if (!keepProfile) {
    // The first connect on this folder: the device's values are the profile's, as they always were.
    m_host.ReadIntoProfile();
  }
  // Keys not read on this connection keep the base they had.
  std::vector<BYTE> keysBase = m_keysKnown ? m_held.keys : base ? base->keys : std::vector<BYTE>();
  m_base = m_held;
  m_base.keys = std::move(keysBase);
  m_valuesProfile = profile;
  m_hasBase = true;
  NotePersistPending();
  // What the device holds beyond (the keyboard's colours), merged the same way.
  m_host.MergeBeyondValues();
  if (lacks || m_lacksRecoil || !m_colorGroups.empty() || m_everyColorGroup) NoteDeviceLacks();
}

void CDeviceOwner::Persist() {
  if (!m_hasBase || !m_persistPending || m_valuesProfile.empty()) return;
  if (!DeviceProfileRecord(m_host.RecordFolder()).SetHeld(m_host.DeviceKey(), m_valuesProfile.c_str(), m_base)) return;
  m_persisted = m_base;
  m_persistedProfile = m_valuesProfile;
  m_persistPending = false;
}

// ---- What the device lacks beyond its block and keys ------------------------------------------------------

void CDeviceOwner::NoteRecoil(bool lacks) {
  if (lacks == m_lacksRecoil) return;
  m_lacksRecoil = lacks;
  // A restart before the device takes them writes them too.
  DeviceProfileRecord(m_host.RecordFolder()).SetLacksRecoil(m_host.DeviceKey(), lacks);
}

void CDeviceOwner::TakeColorMarks() {
  const DuiLib::CDuiString profile = m_host.ShownProfile();
  if (profile.IsEmpty() || m_colorMarksProfile == profile.GetData()) return;
  const DeviceProfileRecord::ColorGroups marks =
      DeviceProfileRecord(m_host.RecordFolder()).UnwrittenColors(m_host.DeviceKey(), profile);
  // What an earlier run left there is the page's too before anything is written over it.
  m_colorMarksProfile = profile.GetData();
  m_recordedColorGroups = marks.groups;
  m_colorGroups.insert(marks.groups.begin(), marks.groups.end());
  // Which groups an earlier version left unwritten it never kept: all of them are written.
  if (marks.every) m_everyColorGroup = true;
}

void CDeviceOwner::PersistColorMarks() {
  const DuiLib::CDuiString profile = m_host.ShownProfile();
  if (profile.IsEmpty()) return;
  TakeColorMarks();
  if (m_colorGroups == m_recordedColorGroups) return;
  if (DeviceProfileRecord(m_host.RecordFolder()).SetUnwrittenColors(m_host.DeviceKey(), profile, m_colorGroups))
    m_recordedColorGroups = m_colorGroups;
}

bool CDeviceOwner::LacksColorGroup(int group) const { return m_everyColorGroup || m_colorGroups.count(group) != 0; }

std::set<int> CDeviceOwner::LackedColorGroups(int groups) {
  if (m_everyColorGroup && groups > 0) {
    m_everyColorGroup = false;
    DebugLog(L"keyboard: the colour banks of all " + std::to_wstring(groups) + L" custom groups are written");
    for (int group = 0; group < groups; ++group) m_colorGroups.insert(group);
  }
  return m_colorGroups;
}

void CDeviceOwner::NoteColorGroup(int group, bool lacks) {
  // A device not connected has its banks read at its connect instead.
  if (lacks && !m_host.Channel().IsOpen()) return;
  if (lacks)
    m_colorGroups.insert(group);
  else
    m_colorGroups.erase(group);
  PersistColorMarks();
}

const std::vector<BYTE>* CDeviceOwner::AgreedColors(int group) const {
  const auto profile = m_agreedColors.find(m_host.ShownProfile().GetData());
  if (profile == m_agreedColors.end()) return nullptr;
  const auto bank = profile->second.find(group);
  return bank != profile->second.end() ? &bank->second : nullptr;
}

void CDeviceOwner::AgreeOnColors(int group, std::vector<BYTE> bytes) {
  const DuiLib::CDuiString profile = m_host.ShownProfile();
  if (profile.IsEmpty()) return;
  m_agreedColors[profile.GetData()][group] = std::move(bytes);
}
