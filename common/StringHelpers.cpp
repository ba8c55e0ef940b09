#include "StringHelpers.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>
#include <vector>

#include "MacroEventBounds.h"

namespace {

// The C runtime's text-to-integer conversion: leading white space, a sign, the leading digits;
// 0 when there are none; the int limits when the digits run beyond them.
int ClampToInt(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

int WideTextToInt(const wchar_t* text) {
  errno = 0;
  long long v = wcstoll(text, nullptr, 10);
  return ClampToInt(v);
}

}  // namespace

bool SplitIndexedName(const DuiLib::CDuiString& name, DuiLib::CDuiString& prefix, int& number) {
  int last = name.ReverseFind(L'_');
  if (last < 0) return false;
  prefix = name.Left(last + 1);
  number = WideTextToInt(name.GetData() + last + 1);
  return true;
}

bool MacroEventToDevice(const Json::Value& event, MacroEventRecord& record) {
  // The values the pages show and write back: a value past its bytes is their largest, not its low bits.
  const MacroEventValues values = MacroEventValues::Of(event);
  record.Button = static_cast<BYTE>(values.button);
  record.DelayLow = static_cast<BYTE>(values.delay & 0xFF);
  record.DelayHigh = static_cast<BYTE>((values.delay >> 8) & 0xFF);
  record.Type = static_cast<BYTE>(values.type | (values.down ? 0x80 : 0));
  return true;
}

bool IsBareFileName(const DuiLib::CDuiString& name) {
  return name.Find(L'\\') < 0 && name.Find(L'/') < 0 && name.Find(L':') < 0 && name.Find(L"..") < 0;
}

std::string WideToUtf8(LPCWSTR text) {
  if (text == nullptr) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer.data(), size, nullptr, nullptr);
  return std::string(buffer.data());
}

bool IsValidUtf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c < 0x80) length = 1;
    else if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;       // overlong
      else if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;        // overlong
      else if (c == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char b = p[i + k];
      if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

std::wstring Utf8ToWide(const char* text) {
  if (text == nullptr) return std::wstring();
  // UTF-8 never gives more characters than it has bytes: one conversion into a buffer of that size.
  const size_t bytes = std::strlen(text) + 1;
  if (bytes > static_cast<size_t>(INT_MAX)) return std::wstring();
  std::wstring wide;
  try {
    wide.resize(bytes);
  } catch (const std::bad_alloc&) {
    return std::wstring();
  }
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), static_cast<int>(bytes));
  if (size <= 0) return std::wstring();
  wide.resize(std::wcslen(wide.c_str()));
  return wide;
}

DuiLib::CDuiString Utf8ToDuiString(const std::string& text) {
  std::wstring wide = Utf8ToWide(text.c_str());
  return DuiLib::CDuiString(wide.c_str());
}

std::string ColorToHex8(DWORD color) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i) {
    out[static_cast<size_t>(i)] = digits[color & 0x0F];
    color >>= 4;
  }
  return out;
}

char* WideToAnsi(LPCWSTR text) {
  if (text == nullptr) return nullptr;
  int length = static_cast<int>(wcslen(text));
  int needed = length > 0 ? WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr) : 0;
  if (needed < 0) needed = 0;
  size_t size = static_cast<size_t>(needed) + 2;
  char* out = new (std::nothrow) char[size];
  if (out == nullptr) return nullptr;
  memset(out, 0, size);
  if (length > 0) WideCharToMultiByte(CP_ACP, 0, text, length, out, needed, nullptr, nullptr);
  return out;
}

char* WideToOem(LPCWSTR text) {
  if (text == nullptr) text = L"";
  int needed = WideCharToMultiByte(CP_OEMCP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed < 0) needed = 0;
  size_t size = static_cast<size_t>(needed) + 1;
  char* out = new char[size];
  memset(out, 0, size);
  if (needed > 0) WideCharToMultiByte(CP_OEMCP, 0, text, -1, out, needed, nullptr, nullptr);
  out[size - 1] = '\0';
  return out;
}

void RemoveChar(char* text, char ch) {
  if (text == nullptr) return;
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    if (*in != ch) *out++ = *in;
  }
  *out = '\0';
}

bool IsBlankString(const DuiLib::CDuiString& text) {
  for (int i = 0; i < text.GetLength(); ++i) {
    if (!iswspace(static_cast<wint_t>(text[i]))) return false;
  }
  return true;
}

BYTE WrapStep(BYTE up, BYTE limit, BYTE value, BYTE step) {
  if (up) {
    BYTE v = static_cast<BYTE>(value + step);
    return v < limit ? v : 0;
  }
  BYTE v = static_cast<BYTE>(value - step);
  return v < limit ? v : static_cast<BYTE>(limit - step);
}

void ZeroBuffer(BYTE* buffer, size_t count) {
  if (buffer != nullptr && count > 0) memset(buffer, 0, count);
}
