// WinHttpCrackUrl and the escaping rules of request targets.
#include <cwchar>
#include <cwctype>

#include "../include/plat/text.h"
#include "../include/wincrt.h"
#include "WinHttpInternal.h"

namespace plat::winhttp {

namespace {

bool IsUnsafe(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  switch (c) {
    case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
      return true;
    default:
      return false;
  }
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

struct Part {
  size_t start = 0;
  size_t length = 0;
  std::wstring text;  // what the caller receives
};

// Hands one component to the caller: a pointer into the URL, or a copy into the caller's buffer.
// A component the caller did not ask for (length 0) is left alone.
bool Deliver(LPCWSTR url, const Part& part, bool copied, LPWSTR& pointer, DWORD& length) {
  if (length == 0) return true;
  if (!pointer) {
    if (copied) {  // an escaped or decoded text exists only in a buffer
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    pointer = const_cast<LPWSTR>(url + part.start);
    length = static_cast<DWORD>(part.length);
    return true;
  }
  if (length < part.text.size() + 1) {
    length = static_cast<DWORD>(part.text.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  wmemcpy(pointer, part.text.c_str(), part.text.size() + 1);
  length = static_cast<DWORD>(part.text.size());
  return true;
}

}  // namespace

std::string EscapeUrlText(const std::wstring& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : Utf8(text)) {
    if (IsUnsafe(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::wstring UnescapeUrlText(const std::wstring& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      bytes += Utf8(std::wstring(1, text[i]));
    }
  }
  return Wide(bytes);
}

bool IsToken(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7F) return false;
    switch (c) {
      case '(': case ')': case '<': case '>': case '@': case ',': case ';': case ':': case '\\': case '"':
      case '/': case '[': case ']': case '?': case '=': case '{': case '}':
        return false;
      default:
        break;
    }
  }
  return true;
}

}  // namespace plat::winhttp

BOOL WINAPI WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTS components) {
  using namespace plat::winhttp;
  if (!url || !components || components->dwStructSize != sizeof(URL_COMPONENTS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::wstring whole = urlLength ? std::wstring(url, wcsnlen(url, urlLength)) : std::wstring(url);

  size_t schemeEnd = whole.find(L"://");
  if (schemeEnd == std::wstring::npos || schemeEnd == 0) {
    SetLastError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    return FALSE;
  }
  Part scheme{0, schemeEnd, whole.substr(0, schemeEnd)};
  INTERNET_SCHEME schemeId;
  INTERNET_PORT port;
  if (_wcsicmp(scheme.text.c_str(), L"http") == 0) {
    schemeId = INTERNET_SCHEME_HTTP;
    port = INTERNET_DEFAULT_HTTP_PORT;
  } else if (_wcsicmp(scheme.text.c_str(), L"https") == 0) {
    schemeId = INTERNET_SCHEME_HTTPS;
    port = INTERNET_DEFAULT_HTTPS_PORT;
  } else {
    SetLastError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    return FALSE;
  }

  const size_t authorityStart = schemeEnd + 3;
  size_t authorityEnd = whole.find_first_of(L"/?#", authorityStart);
  if (authorityEnd == std::wstring::npos) authorityEnd = whole.size();

  Part user{authorityStart, 0, L""}, password{authorityStart, 0, L""};
  size_t hostStart = authorityStart;
  size_t at = whole.rfind(L'@', authorityEnd - 1);
  if (at != std::wstring::npos && at >= authorityStart && authorityEnd > authorityStart) {
    size_t colon = whole.find(L':', authorityStart);
    size_t userEnd = (colon != std::wstring::npos && colon < at) ? colon : at;
    user = {authorityStart, userEnd - authorityStart, whole.substr(authorityStart, userEnd - authorityStart)};
    if (userEnd < at) password = {userEnd + 1, at - userEnd - 1, whole.substr(userEnd + 1, at - userEnd - 1)};
    hostStart = at + 1;
  }
  size_t hostEnd = authorityEnd;
  size_t portStart = std::wstring::npos;
  if (hostStart < authorityEnd && whole[hostStart] == L'[') {  // an IPv6 literal keeps its brackets
    size_t close = whole.find(L']', hostStart);
    if (close == std::wstring::npos || close >= authorityEnd) {
      SetLastError(ERROR_WINHTTP_INVALID_URL);
      return FALSE;
    }
    hostEnd = close + 1;
    if (hostEnd < authorityEnd) {
      if (whole[hostEnd] != L':') {
        SetLastError(ERROR_WINHTTP_INVALID_URL);
        return FALSE;
      }
      portStart = hostEnd + 1;
    }
  } else {
    size_t colon = whole.find(L':', hostStart);
    if (colon != std::wstring::npos && colon < authorityEnd) {
      hostEnd = colon;
      portStart = colon + 1;
    }
  }
  Part host{hostStart, hostEnd - hostStart, whole.substr(hostStart, hostEnd - hostStart)};
  if (host.text.empty()) {
    SetLastError(ERROR_WINHTTP_INVALID_URL);
    return FALSE;
  }
  for (wchar_t c : host.text) {
    if (c <= L' ' || c == 0x7F || c == L'%' || c == L'\\') {
      SetLastError(ERROR_WINHTTP_INVALID_URL);
      return FALSE;
    }
  }
  if (portStart != std::wstring::npos) {
    if (portStart == authorityEnd || authorityEnd - portStart > 5) {
      SetLastError(ERROR_WINHTTP_INVALID_URL);
      return FALSE;
    }
    unsigned value = 0;
    for (size_t i = portStart; i < authorityEnd; ++i) {
      if (!iswdigit(whole[i])) {
        SetLastError(ERROR_WINHTTP_INVALID_URL);
        return FALSE;
      }
      value = value * 10 + static_cast<unsigned>(whole[i] - L'0');
    }
    if (value == 0 || value > 65535) {
      SetLastError(ERROR_WINHTTP_INVALID_URL);
      return FALSE;
    }
    port = static_cast<INTERNET_PORT>(value);
  }

  size_t extraStart = whole.find_first_of(L"?#", authorityEnd);
  if (extraStart == std::wstring::npos) extraStart = whole.size();
  Part path{authorityEnd, extraStart - authorityEnd, whole.substr(authorityEnd, extraStart - authorityEnd)};
  Part extra{extraStart, whole.size() - extraStart, whole.substr(extraStart)};

  const bool escape = (flags & ICU_ESCAPE) != 0;
  const bool decode = !escape && (flags & ICU_DECODE) != 0;
  for (Part* p : {&user, &password, &path, &extra}) {
    if (escape && p != &user && p != &password) p->text = plat::Wide(EscapeUrlText(p->text));
    if (decode) p->text = UnescapeUrlText(p->text);
  }
  const bool changed = escape || decode;

  URL_COMPONENTS& c = *components;
  if (!Deliver(url, scheme, false, c.lpszScheme, c.dwSchemeLength) ||
      !Deliver(url, host, false, c.lpszHostName, c.dwHostNameLength) ||
      !Deliver(url, user, decode, c.lpszUserName, c.dwUserNameLength) ||
      !Deliver(url, password, decode, c.lpszPassword, c.dwPasswordLength) ||
      !Deliver(url, path, changed, c.lpszUrlPath, c.dwUrlPathLength) ||
      !Deliver(url, extra, changed, c.lpszExtraInfo, c.dwExtraInfoLength))
    return FALSE;
  c.nScheme = schemeId;
  c.nPort = port;
  return TRUE;
}
