#include "IapPackets.h"

#include <cstring>

const BYTE kIapOpenPacket[4] = {kIapCmdOpen, 0x02, 0x00, 0x00};
const BYTE kIapClosePacket[4] = {kIapCmdClose, 0x02, 0x00, 0x00};
const BYTE kIapFinalPacket[3] = {kIapCmdFinal, 0x01, 0x01};

DWORD BuildIapDataPacket(BYTE command, const BYTE* image, DWORD length, DWORD offset, BYTE* out) {
  const DWORD remaining = length - offset;
  const DWORD n = remaining <= kIapPacketData ? remaining : kIapPacketData;
  out[0] = command;
  out[1] = static_cast<BYTE>(n);
  out[2] = static_cast<BYTE>(offset & 0xFF);
  out[3] = static_cast<BYTE>((offset >> 8) & 0xFF);
  std::memcpy(out + 4, image + offset, n);
  return n + 4;
}

LONG IapPassProgress(BYTE command, DWORD sent, DWORD length) {
  const bool first = command == kIapCmdFirstPass;
  const LONG base = first ? kIapProgressFirstPass : kIapProgressSecondPass;
  if (length == 0) return base;
  const LONG span = (first ? kIapProgressSecondPass : kIapProgressReturnCheck) - base;
  const ULONGLONG scaled = static_cast<ULONGLONG>(sent) * 100 * static_cast<ULONGLONG>(span) / length;
  return base + static_cast<LONG>(scaled / 100);
}

LONG IapReturnCheckProgress(ULONGLONG elapsedMs, ULONGLONG boundMs) {
  constexpr LONG kSpan = 100 - kIapProgressReturnCheck;
  if (boundMs == 0 || elapsedMs >= boundMs) return 100 - 1;
  return kIapProgressReturnCheck + static_cast<LONG>(elapsedMs * kSpan / boundMs);
}
