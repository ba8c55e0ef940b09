#include "HidInterfaceRecord.h"

#include <shlwapi.h>

bool HidInterfaceRecord::IsSameInterface(const HidInterfaceRecord& other) const {
  return vendorId == other.vendorId && productId == other.productId &&
         interfaceNumber == other.interfaceNumber && collectionNumber == other.collectionNumber &&
         interfaceType == other.interfaceType && subType == other.subType && usagePage == other.usagePage &&
         usage == other.usage;
}

static int HexDigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

DWORD ParseHexAfterToken(LPCWSTR path, LPCWSTR token) {
  if (path == nullptr || token == nullptr) return 0;
  LPCWSTR found = StrStrIW(path, token);
  if (found == nullptr) return 0;
  // Digits only: no sign, blank or "0x" prefix is taken, so a path part cannot smuggle in another number.
  DWORD value = 0;
  for (LPCWSTR p = found + wcslen(token); *p != L'\0'; ++p) {
    int digit = HexDigitValue(*p);
    if (digit < 0) break;
    value = (value << 4) | static_cast<DWORD>(digit);
  }
  return value;
}

USHORT ParsePathVid(LPCWSTR path) { return static_cast<USHORT>(ParseHexAfterToken(path, L"vid_") & 0xFFFF); }
USHORT ParsePathPid(LPCWSTR path) { return static_cast<USHORT>(ParseHexAfterToken(path, L"pid_") & 0xFFFF); }
USHORT ParsePathInterface(LPCWSTR path) {
  return static_cast<USHORT>(ParseHexAfterToken(path, L"&mi_") & 0xFFFF);
}
USHORT ParsePathCollection(LPCWSTR path) {
  return static_cast<USHORT>(ParseHexAfterToken(path, L"&col") & 0xFFFF);
}
