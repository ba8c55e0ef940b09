// The boot loader's transfer protocol: 513-byte reports, one opening command, the image sent twice in
// packets of up to 32 bytes (each answered by a two-byte status), and the closing commands.
#pragma once
#include <windows.h>

#include <cstddef>

#include "IapPackets.h"

// The 513-byte output report (report id 0, payload, zeros), written within 8000 ms. On false the
// length becomes 0.
BOOL WriteHidReport(HANDLE device, const BYTE* payload, DWORD& length);
// One 513-byte input report within 8000 ms; the count bytes after the report id go to buffer.
// On false the count becomes 0 and the buffer keeps its contents.
BOOL ReadHidReport(HANDLE device, BYTE* buffer, DWORD& count);

BOOL SendIapOpen(HANDLE device);
BOOL SendIapImage(HANDLE device, BYTE command, const BYTE* image, DWORD length);

// The transfer thread: writes the image of the tool's state to the device handle it was given.
unsigned WINAPI RunIapTransfer(void* unused);
