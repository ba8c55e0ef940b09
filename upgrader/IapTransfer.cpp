#include "IapTransfer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AppendLog.h"
#include "FlashliftDlg.h"
#include "StatusBroadcast.h"
#include "UpgradePreparation.h"
#include "UpgradeToolState.h"

namespace {

enum class IoKind { Read, Write };

// One overlapped report transfer bounded by kIapTimeoutMs. The buffer and the event outlive the
// operation: a timed-out operation is cancelled and its completion awaited before they go.
bool TransferReport(HANDLE device, BYTE* report, IoKind kind) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) return false;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  DWORD done = 0;
  const BOOL started = kind == IoKind::Write ? WriteFile(device, report, kIapReportLength, &done, &overlapped)
                                             : ReadFile(device, report, kIapReportLength, &done, &overlapped);
  bool ok = false;
  if (started) {
    ok = true;
  } else if (GetLastError() == ERROR_IO_PENDING) {
    const DWORD wait = WaitForSingleObject(event, kIapTimeoutMs);
    if (wait == WAIT_OBJECT_0) {
      // A report that the device ended with an error (unplugged mid-way) is a failure too.
      ok = GetOverlappedResult(device, &overlapped, &done, FALSE) != FALSE;
    } else {
      CancelIo(device);
      GetOverlappedResult(device, &overlapped, &done, TRUE);
    }
  }
  CloseHandle(event);
  return ok;
}

}  // namespace

BOOL WriteHidReport(HANDLE device, const BYTE* payload, DWORD& length) {
  std::vector<BYTE> report(kIapReportLength, 0);
  const DWORD copy = length < kIapReportLength - 1 ? length : kIapReportLength - 1;
  if (copy > 0) std::memcpy(report.data() + 1, payload, copy);
  if (!TransferReport(device, report.data(), IoKind::Write)) {
    length = 0;
    return FALSE;
  }
  return TRUE;
}

BOOL ReadHidReport(HANDLE device, BYTE* buffer, DWORD& count) {
  std::vector<BYTE> report(kIapReportLength, 0);
  if (!TransferReport(device, report.data(), IoKind::Read)) {
    count = 0;
    return FALSE;
  }
  const DWORD copy = count < kIapReportLength - 1 ? count : kIapReportLength - 1;
  std::memcpy(buffer, report.data() + 1, copy);
  return TRUE;
}

namespace {

bool ReadAcceptedStatus(HANDLE device) {
  BYTE status[2] = {0xFF, 0xFF};  // a reply that delivers nothing never counts as accepted
  DWORD count = sizeof status;
  if (!ReadHidReport(device, status, count)) return false;
  return status[0] == 0 && status[1] == 0;
}

}  // namespace

BOOL SendIapOpen(HANDLE device) {
  DWORD length = sizeof kIapOpenPacket;
  if (!WriteHidReport(device, kIapOpenPacket, length)) return FALSE;
  return ReadAcceptedStatus(device) ? TRUE : FALSE;
}

BOOL SendIapImage(HANDLE device, BYTE command, const BYTE* image, DWORD length) {
  DWORD offset = 0;
  DWORD remaining = length;
  BYTE packet[4 + kIapPacketData];
  while (remaining > 0) {
    g_UpgradeTool.progress = IapPassProgress(command, length - remaining, length);
    DWORD size = BuildIapDataPacket(command, image, length, offset, packet);
    const DWORD n = size - 4;
    if (!WriteHidReport(device, packet, size)) return FALSE;
    if (!ReadAcceptedStatus(device)) return FALSE;
    offset += n;
    remaining -= n;
  }
  return TRUE;
}

namespace {

const char kLeftDuringTransfer[] =
    "the receiver left the bus during the upgrade, which did not finish: plug it in again, then press \"start "
    "upgrade\"";

// After this the thread no longer touches the dialog, which may then be closed.
void EndRun(CFlashliftDlg* dialog, bool succeeded) {
  if (dialog != nullptr)
    dialog->EndRun(succeeded);
  else
    g_UpgradeTool.busy = false;
}

}  // namespace

unsigned WINAPI RunIapTransfer(void*) {
  UpgradeToolState& tool = g_UpgradeTool;
  CFlashliftDlg* dialog = tool.dialog;
  // Zero before the timer is armed, so that no tick shows the end of the previous run.
  tool.progress = 0;
  if (dialog != nullptr) dialog->BeginTransferProgress();

  int error = 0;
  if (tool.imageLength > kIapMaxImageLength) {
    error = kIapErrImageTooLong;
  } else if (tool.device == INVALID_HANDLE_VALUE) {
    error = kIapErrNoDevice;
  } else if (!SendIapOpen(tool.device)) {
    error = kIapErrOpen;
  } else {
    tool.progress = kIapProgressFirstPass;
    if (!SendIapImage(tool.device, kIapCmdFirstPass, tool.firmwareImage, tool.imageLength)) {
      error = kIapErrFirstPass;
    } else {
      tool.progress = kIapProgressSecondPass;
      if (!SendIapImage(tool.device, kIapCmdSecondPass, tool.firmwareImage, tool.imageLength))
        error = kIapErrSecondPass;
    }
  }
  bool succeeded = error == 0;
  // What is on the bus while the receiver is still in its boot loader: the leave check tells the
  // receiver's return from other receivers by it.
  UpgradeDevicesOnBus before;
  if (succeeded) before = ListUpgradeDevices();

  // A transfer the boot loader was not told to close is not finished, however well it went. The error
  // told is the first step that failed: a close that cannot follow a failed step (the receiver gone)
  // does not hide it.
  std::string notUpgraded;
  DWORD length = sizeof kIapClosePacket;
  if (!WriteHidReport(tool.device, kIapClosePacket, length)) {
    if (error == 0) error = kIapErrClose;
    succeeded = false;
    if (tool.device != INVALID_HANDLE_VALUE && ListUpgradeDevices().bootLoaders.count(tool.devicePath) == 0)
      notUpgraded = kLeftDuringTransfer;
  }
  bool finalWritten = false;
  if (succeeded) {
    length = sizeof kIapFinalPacket;
    finalWritten = WriteHidReport(tool.device, kIapFinalPacket, length) != FALSE;
  }
  if (tool.device != INVALID_HANDLE_VALUE) {
    CloseHandle(tool.device);
    tool.device = INVALID_HANDLE_VALUE;
  }
  // An installed image makes the receiver leave its boot loader for its application mode, where it
  // reports the image's version; a boot loader that stays or comes back did not install it.
  if (succeeded) {
    WORD returned = 0;
    switch (CheckBootLoaderLeft(before, tool.devicePath, tool.applicationPath, finalWritten, tool.imageVersion,
                                &returned)) {
      case LeaveCheckResult::BackInApplication: break;
      case LeaveCheckResult::BackWithOtherFirmware: {
        char line[200];
        std::snprintf(line, sizeof line,
                      "the receiver came back with firmware %04X, not the new firmware %04X: press \"start "
                      "upgrade\" to run the upgrade again",
                      returned, tool.imageVersion);
        notUpgraded = line;
        break;
      }
      case LeaveCheckResult::NotBack:
        notUpgraded =
            "the receiver has not come back with the new firmware: the upgrade is not confirmed; when a receiver "
            "is still in its boot loader, press \"start upgrade\" to upgrade it";
        break;
      case LeaveCheckResult::StillInBootLoader:
        notUpgraded = "the receiver is still in its boot loader: press \"start upgrade\" to run the upgrade again";
        break;
      case LeaveCheckResult::BootLoaderBack:
        notUpgraded =
            "the receiver came back in its boot loader, without the new firmware: press \"start upgrade\" to run "
            "the upgrade again";
        break;
      case LeaveCheckResult::LeftUnconfirmed:
        notUpgraded =
            "the receiver left the bus before the upgrade was confirmed: plug it in again, then press \"start "
            "upgrade\"";
        break;
      case LeaveCheckResult::CannotTell:
        notUpgraded =
            "two receivers came back with the new firmware: which one was upgraded cannot be told, and the upgrade "
            "is not confirmed";
        break;
      case LeaveCheckResult::ImageAndBootLoaderBack:
        notUpgraded =
            "a receiver came back with the new firmware and one came back in its boot loader: which of them was "
            "upgraded cannot be told, and the upgrade is not confirmed; press \"start upgrade\" to upgrade the one in "
            "its boot loader";
        break;
      case LeaveCheckResult::ImageWentToAnother:
        notUpgraded =
            "the image went to another receiver's boot loader, which came before the switched receiver's: that "
            "receiver came back with the new firmware, and the switched one is in its boot loader; press \"start "
            "upgrade\" to upgrade it";
        break;
    }
    if (!notUpgraded.empty()) {
      error = kIapErrStillInBootLoader;
      succeeded = false;
    }
  }

  // The timer goes first, so that no tick between the two broadcasts the end as progress.
  if (dialog != nullptr) dialog->KillTimer(TIMER_UPGRADE_PROGRESS);
  tool.progress = 100;
  if (dialog != nullptr) dialog->m_Progress.SetPos(100);
  if (succeeded) {
    AppendLog("IAP upgrade Success!");
    // Told before the run ends: a tool asked to end ends with it, and its last posts go out first.
    BroadcastUpgradeStatus(kUpgradeStatusDone, 0);
    EndRun(dialog, true);
  } else {
    if (!notUpgraded.empty()) AppendLog("%s", notUpgraded.c_str());
    AppendLog("IAP upgrade fail![Err#%02d]", error);
    EndRun(dialog, false);
  }
  return 0;
}
