#include "DeviceCatchUp.h"

#include <algorithm>
#include <string>
#include <utility>

#include "DebugLog.h"
#include "DeviceProfileRecord.h"

CDeviceCatchUp::MissCause CDeviceCatchUp::CauseOf(HidCommandResult result) {
  switch (result) {
    case HID_CMD_NO_REPLY: return MissCause::Silent;
    case HID_CMD_NOT_REACHABLE: return MissCause::NotReachable;
    case HID_CMD_WRITE_FAILED: return MissCause::WriteFailed;
    default: return MissCause::Refused;
  }
}

// ---- The connect ------------------------------------------------------------------------------------

bool CDeviceCatchUp::ConnectBegun() const {
  const unsigned connection = Connection();
  return m_connecting || m_connectCut == connection || m_connectDone == connection;
}

bool CDeviceCatchUp::IsConnectFinished() const {
  if (m_connecting || ConnectCut()) return false;
  return !m_readsAtConnect || m_connectDone == Connection();
}

bool CDeviceCatchUp::HasChangeBase() const {
  return !m_baseProfile.empty() && m_baseProfile == m_host.ShownProfile().GetData();
}

bool CDeviceCatchUp::TakeMarkFromRecord(const DuiLib::CDuiString& profile) {
  if (m_behind || profile.IsEmpty() || !DeviceProfileRecord(m_host.MarkFolder()).IsBehind(m_host.DeviceKey(), profile))
    return false;
  m_behind = true;
  m_markedProfiles.insert(profile.GetData());
  m_host.BehindSinceEarlier();
  DebugLog(L"the profile on screen holds changes that never reached the device: the connect keeps them");
  return true;
}

void CDeviceCatchUp::OnProfileShownBeforeConnect() {
  const DuiLib::CDuiString profile = m_host.ShownProfile();
  if (profile.IsEmpty() || m_connecting) return;
  // Changes of an earlier connection: no base of them is known, the connect keeps the profile whole.
  if (TakeMarkFromRecord(profile) || m_behind) return;
  m_host.KeepChangeBase();
  m_baseProfile = profile.GetData();
}

void CDeviceCatchUp::BeginConnect() {
  m_connecting = true;
  m_lacking = false;
  m_connectCut = 0;
  m_cutCause = MissCause::Silent;
  const DuiLib::CDuiString profile = m_host.ShownProfile();
  if (TakeMarkFromRecord(profile)) m_baseProfile.clear();
  // The user's changes as they are before the profile is read from its file again.
  PrepareReads();
}

bool CDeviceCatchUp::PrepareReads() {
  if (!m_behind) return true;
  if (!HasChangeBase()) return false;
  m_host.KeepOwnChanges();
  return true;
}

void CDeviceCatchUp::TakeReads() {
  if (m_behind && HasChangeBase()) {
    m_host.LayChangesOverDevice();
    DebugLog(L"the changes made before the device was read are laid over what it holds");
  }
  m_baseProfile.clear();
}

void CDeviceCatchUp::HandConnectReadsOver() {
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
  if (m_finishing || m_catchingUp) {
    DebugLog(L"the connect's reads wait for an exchange of the earlier connection");
    return;
  }
  CatchUp();
  if (!m_finishing) m_host.ScheduleProbe();
}

void CDeviceCatchUp::NoteConnectRead(HidCommandResult result) {
  if (!m_connecting || result == HID_CMD_OK) return;
  m_cutCause = m_host.Channel().IsSilent() ? MissCause::Silent : CauseOf(result);
}

// ---- What the window's uploads found -------------------------------------------------------------------

void CDeviceCatchUp::NoteUploadResult(HidCommandResult result) {
  // What the connect's own exchanges miss is read again when the device answers: no change of the user's.
  if (m_connecting) return;
  if (result != HID_CMD_OK && TookHeldExchanges()) {
    NoteHeldForCatchUp();
    return;
  }
  if (result == HID_CMD_OK) {
    // Handed on, so that the rest of the user's action runs first.
    if (m_behind && !IsCatchingUp() && !m_catchUpPosted) {
      m_catchUpPosted = m_host.PostCatchUp();
      if (!m_catchUpPosted) DebugLog(L"catch-up with the screen not handed on");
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
  // A silent device fails every step of an upload (through the receiver as "not in reach"): one cause.
  MarkBehind(channel.IsSilent() ? MissCause::Silent : CauseOf(result), true);
}

void CDeviceCatchUp::NoteGone() {
  // Pulled out while a change went to it: no miss of the device's, nothing to tell. Its next connect
  // reads it and brings it what it lacks, after a restart too.
  if (!m_behind) DebugLog(L"the device was pulled out while a change went to it; its next connect brings it");
  m_behind = true;
  const DuiLib::CDuiString profile = m_host.ShownProfile();
  if (!profile.IsEmpty() && m_markedProfiles.insert(profile.GetData()).second) m_markUnwritten = true;
  if (m_markUnwritten) WriteMark();
}

bool CDeviceCatchUp::TookHeldExchanges() {
  const unsigned held = m_host.Channel().HeldWindowExchanges();
  return std::exchange(m_heldSeen, held) != held;
}

void CDeviceCatchUp::NoteHeldForCatchUp() {
  // No miss of the device's: the catch-up under way is handed back first, and the change is written after
  // it (a write finds the screen changed since it was planned, a read finds the profile changed since the
  // base). Behind meanwhile, so that a replug or a restart does not read the device over it.
  DebugLog(L"a change made while the device is brought up to date waits in the profile; it is written after");
  m_behind = true;
  m_heldWaiting = true;
  const DuiLib::CDuiString profile = m_host.ShownProfile();
  if (!profile.IsEmpty() && m_markedProfiles.insert(profile.GetData()).second) m_markUnwritten = true;
  if (m_markUnwritten) WriteMark();
}

void CDeviceCatchUp::TellHeldLate(MissCause cause) {
  // The catch-up the change waited for did not reach the device: the change is late now, told once.
  if (std::exchange(m_heldWaiting, false)) MarkBehind(cause, true);
}

void CDeviceCatchUp::NoteWindowMissed() {
  if (m_connecting) return;
  MarkBehind(MissCause::Silent, true);
}

void CDeviceCatchUp::NoteNotTaken(MissCause cause, bool tell) {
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

void CDeviceCatchUp::NoteRefusedBeforeConnectFinished() {
  if (m_connecting || IsConnectFinished() || !m_host.Channel().IsOpen()) return;
  if (!ConnectBegun() || IsConnectReading()) {
    // The connect to come (or reading now) reads the device and then writes the change: late only if it
    // is cut short.
    MarkBehind(MissCause::Silent, false);
    return;
  }
  MarkBehind(m_host.Channel().IsSilent() ? MissCause::Silent : m_cutCause, true);
}

void CDeviceCatchUp::NoteDeviceLacks() {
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

void CDeviceCatchUp::MarkBehind(MissCause cause, bool tell) {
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

void CDeviceCatchUp::WriteMark() {
  DeviceProfileRecord mark(m_host.MarkFolder());
  const std::wstring device = m_host.DeviceKey();
  m_markUnwritten = false;
  for (const std::wstring& profile : m_markedProfiles)
    if (!mark.SetBehind(device, profile.c_str())) m_markUnwritten = true;  // tried again at the next chance
}

void CDeviceCatchUp::ClearMarks() {
  DeviceProfileRecord mark(m_host.MarkFolder());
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

void CDeviceCatchUp::NoteOutOfTouch() {
  if (!m_host.Channel().IsOpen()) return;
  m_readOwed = Connection();
  m_readWhole = true;
}

void CDeviceCatchUp::OnDeviceChanged() {
  if (m_host.Channel().IsOpen()) m_readOwed = Connection();
  CatchUp();
}

void CDeviceCatchUp::OnDeviceBack() {
  NoteOutOfTouch();
  CatchUp();
}

void CDeviceCatchUp::OnAnswered() {
  if (m_finishing) m_answeredMeanwhile = true;
  CatchUp();
}

void CDeviceCatchUp::OnSilenceEnded() {
  m_probeBackoff.Succeeded();
  if (m_finishing) m_answeredMeanwhile = true;
  // What the device holds after its silence is read before anything is written into it.
  NoteOutOfTouch();
  CatchUp();
}

void CDeviceCatchUp::OnCatchUpPosted() {
  m_catchUpPosted = false;
  CatchUp();
}

void CDeviceCatchUp::CatchUp() {
  const CHidCommandChannel& channel = m_host.Channel();
  if (m_connecting || m_finishing || m_catchingUp || !channel.IsOpen() || channel.IsSilent()) return;
  if (ConnectCut() || ReadOwed()) {
    // The connect's reads again, or the reads of a device that comes back, before anything is written from
    // what they read.
    m_comeBackRead = !ConnectCut();
    m_answeredMeanwhile = false;
    m_finishing = m_host.StartConnectReads(ConnectCut() || m_readWhole);
    if (!m_finishing) {
      DebugLog(L"the reads of the connect could not be handed on; the next answer tries again");
      m_host.ScheduleProbe();
    }
    m_jobConnection = Connection();
    return;
  }
  if (!IsConnectFinished()) return;  // the list entry's connect timer runs the connect; it writes what waits
  if (m_markUnwritten) WriteMark();
  if (!m_behind) {
    if (m_clearUnwritten) ClearMarks();
    return;
  }
  // A page that shows no profile has nothing to bring the device to.
  if (m_host.ShownProfile().IsEmpty()) return;
  // A catch-up the device did not take whole waits out its pause; the probe comes after it.
  if (CatchUpPauseLeft(GetTickCount64()) > 0) return;
  BringDeviceToScreen((m_toldCauses & 1u) != 0 ? L"after its silence the device is brought to the profile on screen"
                                              : L"the device answers again and is brought to the profile on screen");
}

void CDeviceCatchUp::OnConnectReadsBack(bool gaveWay) {
  m_finishing = false;
  // A new connection has its own connect; what was behind waits for it.
  if (!IsPresentConnection()) {
    CatchUp();
    return;
  }
  if (gaveWay) {
    // The user's exchange went first; once the user's action is done the reads go again.
    GoAgain();
    return;
  }
  // Decided now, not when the reads were handed over: a change made while they ran is laid over them.
  m_connecting = true;
  const bool done = m_host.TakeConnectReads(!PrepareReads());
  m_connecting = false;
  const bool connect = std::exchange(m_handedOver, 0) == Connection();
  if (!done) {
    // Its merge is decided again when the reads are finished. What they did read went into the profile:
    // the user's changes go back on top at once, or the next reads would keep the device's values as
    // the user's own.
    m_lacking = false;
    if (m_behind && HasChangeBase()) m_host.LayChangesOverDevice();
    if (connect) {
      DebugLog(L"the connect could not read the device whole; it is finished when the device answers");
      // A change made before or during the connect is late now: the user hears of it once.
      if (m_behind) MarkBehind(m_host.Channel().IsSilent() ? MissCause::Silent : m_cutCause, true);
      DebugLog(L"device connect cut short: " + m_host.DeviceKey());
    }
    TellHeldLate(m_host.Channel().IsSilent() ? MissCause::Silent : m_cutCause);
    // An answer that came while they were out found them under way: they go again now.
    if (std::exchange(m_answeredMeanwhile, false) && !m_host.Channel().IsSilent()) {
      GoAgain();
      return;
    }
    m_host.ScheduleProbe();
    return;
  }
  m_connectCut = 0;
  m_connectDone = Connection();
  m_readOwed = 0;
  m_readWhole = false;
  TakeReads();
  if (std::exchange(m_lacking, false)) NoteDeviceLacks();
  if (connect) {
    DebugLog(L"device connect finished: " + m_host.DeviceKey());
  } else if (m_comeBackRead) {
    DebugLog(L"the device that came back is read and merged with the profile on screen: " + m_host.DeviceKey());
  } else {
    DebugLog(L"the connect that the device's silence cut short is finished");
    DebugLog(L"device connect finished: " + m_host.DeviceKey());
  }
  CatchUp();
}

void CDeviceCatchUp::GoAgain() {
  m_catchUpPosted = m_catchUpPosted || m_host.PostCatchUp();
  // A silence that began meanwhile found the catch-up under way and probed nothing.
  if (m_host.Channel().IsSilent()) m_host.ScheduleProbe();
}

void CDeviceCatchUp::BringDeviceToScreen(const wchar_t* why) {
  // A write of an earlier connection still under way brings this one's when it is back.
  if (m_catchingUp || m_finishing) return;
  m_failuresAtStart = m_failures;
  m_bringWhy = why;
  m_jobConnection = Connection();
  m_catchingUp = m_host.StartScreenWrite();
  if (!m_catchingUp) {
    DebugLog(L"the profile on screen could not be handed on to be written; the next answer tries again");
    m_host.ScheduleProbe();
  }
}

void CDeviceCatchUp::OnScreenWritten(WriteOutcome outcome) {
  m_catchingUp = false;
  // A change held back for this write is written again at once (overtaken), or waits with the rest of
  // the screen, whose failures the user was told of as they came.
  m_heldWaiting = false;
  if (!IsPresentConnection()) {
    CatchUp();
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
    return;
  }
  if (outcome != WriteOutcome::Taken || m_failures != m_failuresAtStart) {
    const DWORD pause = m_catchUpBackoff.Failed(GetTickCount64(), Connection());
    DebugLog(L"the device did not take the whole profile on screen; it is tried again in " +
             std::to_wstring(pause / 1000) + L" s");
    m_host.ScheduleProbe();
    return;
  }
  m_behind = false;
  m_toldCauses = 0;
  m_catchUpBackoff.Succeeded();
  ClearMarks();
  // Logged once the device holds it: a try it did not take whole is logged as such above.
  DebugLog(m_bringWhy);
}

// ---- The probe ------------------------------------------------------------------------------------------

bool CDeviceCatchUp::NeedsProbe() const {
  const CHidCommandChannel& channel = m_host.Channel();
  if (!channel.IsOpen()) return false;
  // What the exchange thread hands back decides what comes next.
  if (IsCatchingUp()) return false;
  if (channel.IsSilent() || ConnectCut() || ReadOwed()) return true;
  // Before its connect the device is read by it, not probed.
  return IsConnectFinished() && m_behind && !m_host.ShownProfile().IsEmpty();
}

DWORD CDeviceCatchUp::NextProbePause(uint64_t now) {
  // A mark that could not be written is tried again at each probe, so that a restart finds it.
  if (m_markUnwritten) WriteMark();
  const DWORD pause = m_probeBackoff.Failed(now, Connection());
  return std::max(pause, CatchUpPauseLeft(now));
}

DWORD CDeviceCatchUp::CatchUpPauseLeft(uint64_t now) const { return m_catchUpBackoff.PauseLeft(now, Connection()); }
