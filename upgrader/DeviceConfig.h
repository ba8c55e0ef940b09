// DevCfg.ini: the optional file beside the tool that names the receiver in application mode.
// It is read as raw bytes at fixed positions (no sections, no keys):
//   0-3 vendor id (hex, high byte first), 4 separator, 5-8 product id, 9 separator,
//   10.. device-path fragment up to the end of the file or the first zero byte.
#pragma once
#include <windows.h>

#include <string>

constexpr DWORD kDevCfgMaxBytes = 20;
constexpr size_t kDevCfgFragmentMax = 10;

// Two hexadecimal digits ("0"-"9", "a"-"f", "A"-"F") to a byte, the first giving the high four bits.
// false, with byte unchanged, when either is not a hexadecimal digit.
bool HexPairToByte(char high, char low, BYTE& byte);

struct DevCfgFields {
  WORD vendorId = 0;
  WORD productId = 0;
  std::string fragment;
};

// Parses the bytes of the file (at most kDevCfgMaxBytes). A trailing line end of the fragment is
// trimmed. false when a vendor or product digit is not hexadecimal: the file is then invalid.
bool ParseDevCfg(const BYTE* data, size_t size, DevCfgFields& fields);
