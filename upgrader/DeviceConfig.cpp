#include "DeviceConfig.h"

#include <cstring>

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool HexPairToByte(char high, char low, BYTE& byte) {
  const int h = HexDigitValue(high);
  const int l = HexDigitValue(low);
  if (h < 0 || l < 0) return false;
  byte = static_cast<BYTE>(h * 16 + l);
  return true;
}

bool ParseDevCfg(const BYTE* data, size_t size, DevCfgFields& fields) {
  // A zeroed buffer one byte longer than the file can be, so the fragment is always terminated.
  char buffer[kDevCfgMaxBytes + 1] = {};
  std::memcpy(buffer, data, size < kDevCfgMaxBytes ? size : kDevCfgMaxBytes);

  BYTE vidHigh = 0, vidLow = 0, pidHigh = 0, pidLow = 0;
  const bool hex = HexPairToByte(buffer[0], buffer[1], vidHigh) && HexPairToByte(buffer[2], buffer[3], vidLow) &&
                   HexPairToByte(buffer[5], buffer[6], pidHigh) && HexPairToByte(buffer[7], buffer[8], pidLow);
  if (!hex) return false;

  fields.vendorId = static_cast<WORD>(vidHigh * 256 + vidLow);
  fields.productId = static_cast<WORD>(pidHigh * 256 + pidLow);
  // An editor's line end would otherwise become part of a fragment that no device path contains.
  std::string fragment(buffer + 10);
  while (!fragment.empty() && (fragment.back() == '\n' || fragment.back() == '\r')) fragment.pop_back();
  fields.fragment = fragment.substr(0, kDevCfgFragmentMax);
  return true;
}
