// Code pages: CP_UTF8 in-house (ill-formed input becomes U+FFFD), the ANSI (Windows-1252) and OEM
// (437) code pages and any other numbered page through iconv.
#include <iconv.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "../include/plat/text.h"
#include "../include/winbase.h"
#include "../include/winnls.h"

namespace {

std::string IconvName(UINT codePage) {
  switch (codePage) {
    case CP_ACP: return "CP1252";
    case CP_OEMCP: return "CP437";
    default: return "CP" + std::to_string(codePage);
  }
}

// Windows-1252 leaves five bytes unassigned; Windows maps them to the C1 controls of the same value.
bool IsUnassigned1252(unsigned v) { return v == 0x81 || v == 0x8D || v == 0x8F || v == 0x90 || v == 0x9D; }

bool BytesToWide(UINT codePage, const char* text, size_t length, std::wstring* out, bool* invalid) {
  *invalid = false;
  std::string name = IconvName(codePage);
  iconv_t cd = iconv_open("WCHAR_T", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const bool ansi = name == "CP1252";
  out->clear();
  char* in = const_cast<char*>(text);
  size_t inLeft = length;
  while (inLeft > 0) {
    wchar_t buffer[256];
    char* outPtr = reinterpret_cast<char*>(buffer);
    size_t outLeft = sizeof(buffer);
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out->append(buffer, (sizeof(buffer) - outLeft) / sizeof(wchar_t));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      unsigned char byte = static_cast<unsigned char>(*in);
      if (ansi && IsUnassigned1252(byte)) {
        out->push_back(static_cast<wchar_t>(byte));
      } else {
        out->push_back(L'\xFFFD');
        *invalid = true;
      }
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return true;
}

bool WideToBytes(UINT codePage, const wchar_t* text, size_t length, char defaultChar, std::string* out, bool* used) {
  *used = false;
  std::string name = IconvName(codePage);
  iconv_t cd = iconv_open(name.c_str(), "WCHAR_T");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const bool ansi = name == "CP1252";
  out->clear();
  char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text));
  size_t inLeft = length * sizeof(wchar_t);
  while (inLeft > 0) {
    char buffer[512];
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out->append(buffer, sizeof(buffer) - outLeft);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      wchar_t c;
      std::memcpy(&c, in, sizeof(c));
      if (ansi && IsUnassigned1252(static_cast<unsigned>(c))) {
        out->push_back(static_cast<char>(c));
      } else {
        out->push_back(defaultChar);
        *used = true;
      }
      in += sizeof(wchar_t);
      inLeft -= sizeof(wchar_t);
    }
  }
  iconv_close(cd);
  return true;
}

}  // namespace

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int outLength) {
  if (!text || length == 0 || length < -1 || outLength < 0 || (outLength > 0 && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = length == -1 ? std::strlen(text) + 1 : static_cast<size_t>(length);
  if (codePage == CP_UTF8 || codePage == CP_ACP || codePage == CP_OEMCP) {
    // Plain ASCII reads the same in every code page here, one character a byte: no conversion to make.
    size_t ascii = 0;
    while (ascii < n && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
    if (ascii == n) {
      if (n > static_cast<size_t>(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      if (outLength == 0) return static_cast<int>(n);
      if (n > static_cast<size_t>(outLength)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
      return static_cast<int>(n);
    }
  }
  std::wstring wide;
  bool invalid = false;
  if (codePage == CP_UTF8) {
    wide = plat::Wide(std::string(text, n));
    invalid = plat::Utf8(wide) != std::string(text, n);
  } else if (!BytesToWide(codePage, text, n, &wide, &invalid)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (invalid && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  int count = static_cast<int>(wide.size());
  if (outLength == 0) return count;
  if (count > outLength) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wmemcpy(out, wide.data(), wide.size());
  return count;
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR text, int length, LPSTR out, int outLength,
                               LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!text || length == 0 || length < -1 || outLength < 0 || (outLength > 0 && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = length == -1 ? std::wcslen(text) + 1 : static_cast<size_t>(length);
  std::string bytes;
  bool used = false;
  if (codePage == CP_UTF8) {
    bytes = plat::Utf8(std::wstring(text, n));
  } else if (!WideToBytes(codePage, text, n, defaultChar ? *defaultChar : '?', &bytes, &used)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
  int count = static_cast<int>(bytes.size());
  if (outLength == 0) return count;
  if (count > outLength) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, bytes.data(), bytes.size());
  return count;
}
