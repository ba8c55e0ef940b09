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
  const LONG base = command == kIapCmdFirstPass ? 10 : 55;
  if (length == 0) return base;
  const ULONGLONG scaled = static_cast<ULONGLONG>(sent) * 4500 / length;
  return base + static_cast<LONG>(scaled / 100);
}
