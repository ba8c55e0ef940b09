// The boot loader's transfer protocol as bytes: report sizes, commands, error numbers, the packets
// and the progress a pass shows. (IapTransfer.h moves them.)
#pragma once
#include <windows.h>

constexpr DWORD kIapReportLength = 513;
constexpr DWORD kIapTimeoutMs = 8000;
constexpr DWORD kIapMaxImageLength = 65536;
constexpr DWORD kIapPacketData = 32;

constexpr BYTE kIapCmdFirstPass = 0x80;
constexpr BYTE kIapCmdOpen = 0x81;
constexpr BYTE kIapCmdSecondPass = 0x82;
constexpr BYTE kIapCmdClose = 0x83;
constexpr BYTE kIapCmdFinal = 0x84;

// Error numbers of "IAP upgrade fail![Err#%02d]".
constexpr int kIapErrImageTooLong = 12;
constexpr int kIapErrNoDevice = 13;
constexpr int kIapErrOpen = 14;
constexpr int kIapErrFirstPass = 15;
constexpr int kIapErrSecondPass = 16;
constexpr int kIapErrClose = 17;
// After the final command the receiver did not leave its boot loader for good: the boot loader stayed
// or came back, or the final command could not be written and the receiver left and did not come back.
constexpr int kIapErrStillInBootLoader = 18;

constexpr UINT_PTR TIMER_UPGRADE_PROGRESS = 1;
constexpr UINT_PTR TIMER_REENABLE_START = 2;
constexpr UINT kUpgradeProgressPeriodMs = 200;
constexpr UINT kReenableStartDelayMs = 2000;

extern const BYTE kIapOpenPacket[4];
extern const BYTE kIapClosePacket[4];
extern const BYTE kIapFinalPacket[3];

// The data packet at offset: command, n, offset low, offset high, n image bytes (n = min(32, rest)).
// Returns its length n + 4; out holds at least 36 bytes.
DWORD BuildIapDataPacket(BYTE command, const BYTE* image, DWORD length, DWORD offset, BYTE* out);
// The progress a run shows: the first pass 10-54, the second 55-89, then the wait for the receiver's
// return after the final command 90-99, and 100 at the end.
constexpr LONG kIapProgressFirstPass = 10;
constexpr LONG kIapProgressSecondPass = 55;
constexpr LONG kIapProgressReturnCheck = 90;
// While a pass has sent `sent` of `length` bytes.
LONG IapPassProgress(BYTE command, DWORD sent, DWORD length);
// While the return check has waited `elapsedMs` of its `boundMs`: it moves with the time the check may
// still take, and stays below 100 until the run has ended.
LONG IapReturnCheckProgress(ULONGLONG elapsedMs, ULONGLONG boundMs);

