// The Microsoft C runtime extras.
#include "../include/wincrt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <exception>
#include <string>

#include "../include/plat/caught_error.h"
#include "../include/plat/desktop_dir.h"
#include "../include/plat/text.h"
#include "internal.h"

FILE* _wfopen(const wchar_t* name, const wchar_t* mode) try {
  if (!name || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  // "ccs=..." and the text/binary letters have no meaning here.
  std::string m;
  for (const wchar_t* p = mode; *p && *p != L','; ++p)
    if (*p == L'r' || *p == L'w' || *p == L'a' || *p == L'+') m += static_cast<char>(*p);
  if (m.empty()) {
    errno = EINVAL;
    return nullptr;
  }
  // The runtime opens through the system, so a failure leaves the system's last error too.
  FILE* file = nullptr;
  if (m[0] == 'r') {
    // Not blocking: a pipe in the file's place would otherwise hold the open until someone writes to it.
    const int fd = open(plat::ToNativePath(name).c_str(), (m.find('+') != std::string::npos ? O_RDWR : O_RDONLY) |
                                                               O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0)) {
      close(fd);
      errno = EISDIR;  // only a file opens
    } else if (fd >= 0 && (file = fdopen(fd, m.c_str())) == nullptr) {
      const int err = errno;
      close(fd);
      errno = err;
    }
  } else {
    file = std::fopen(plat::ToNativePath(name).c_str(), m.c_str());
  }
  struct stat st;
  if (file && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
    // Only a file opens, as on Windows; the system here would let a folder be opened to read.
    std::fclose(file);
    file = nullptr;
    errno = EISDIR;
  }
  if (!file) {
    if (errno == EISDIR) errno = EACCES;
    plat::SetLastErrorFromErrno(errno);
  }
  return file;
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("_wfopen"));
  errno = ENOMEM;
  return nullptr;
}

int _wfopen_s(FILE** file, const wchar_t* name, const wchar_t* mode) {
  if (!file) return EINVAL;
  *file = _wfopen(name, mode);
  return *file ? 0 : errno;
}

int _wtoi(const wchar_t* text) { return static_cast<int>(std::wcstol(text, nullptr, 10)); }
long _wtol(const wchar_t* text) { return std::wcstol(text, nullptr, 10); }
double _wtof(const wchar_t* text) { return std::wcstod(text, nullptr); }

int _wcsicmp(const wchar_t* a, const wchar_t* b) { return _wcsnicmp(a, b, static_cast<size_t>(-1)); }

int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    wchar_t ca = plat::LowerCase(a[i]);
    wchar_t cb = plat::LowerCase(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

int _stricmp(const char* a, const char* b) { return strcasecmp(a, b); }
int _strnicmp(const char* a, const char* b, size_t n) { return strncasecmp(a, b, n); }

wchar_t* _wcslwr(wchar_t* text) {
  for (wchar_t* p = text; *p; ++p) *p = plat::LowerCase(*p);
  return text;
}

wchar_t* _wcsupr(wchar_t* text) {
  for (wchar_t* p = text; *p; ++p) *p = plat::UpperCase(*p);
  return text;
}

namespace {

constexpr int kTruncated = 80;  // the runtime's STRUNCATE

template <class C>
C* FormatInteger(int value, C* out, int radix) {
  if (radix < 2 || radix > 36) {
    out[0] = 0;
    return out;
  }
  // As the runtime does, a negative value is signed only in base 10; other bases show the bits.
  bool negative = radix == 10 && value < 0;
  unsigned long long v = negative ? -static_cast<long long>(value) : static_cast<unsigned>(value);
  C digits[40];
  int n = 0;
  do {
    unsigned d = static_cast<unsigned>(v % radix);
    digits[n++] = static_cast<C>(d < 10 ? '0' + d : 'a' + d - 10);
    v /= radix;
  } while (v);
  int i = 0;
  if (negative) out[i++] = '-';
  while (n) out[i++] = digits[--n];
  out[i] = 0;
  return out;
}

template <class C>
int CopyString(C* dest, size_t size, const C* src) {
  if (!dest || size == 0) return EINVAL;
  if (!src) {
    dest[0] = 0;
    return EINVAL;
  }
  size_t n = std::char_traits<C>::length(src);
  if (n >= size) {
    dest[0] = 0;
    return ERANGE;
  }
  std::char_traits<C>::copy(dest, src, n + 1);
  return 0;
}

template <class C>
int AppendString(C* dest, size_t size, const C* src) {
  if (!dest || size == 0 || !src) return EINVAL;
  const C* end = std::char_traits<C>::find(dest, size, C{});
  if (!end) {
    dest[0] = 0;
    return EINVAL;
  }
  size_t have = static_cast<size_t>(end - dest);
  size_t n = std::char_traits<C>::length(src);
  if (have + n >= size) {
    dest[0] = 0;
    return ERANGE;
  }
  std::char_traits<C>::copy(dest + have, src, n + 1);
  return 0;
}

}  // namespace

wchar_t* _itow(int value, wchar_t* out, int radix) { return FormatInteger(value, out, radix); }
char* _itoa(int value, char* out, int radix) { return FormatInteger(value, out, radix); }

// The _s functions: on a destination too small they leave an empty string and report ERANGE.
int wcscpy_s(wchar_t* dest, size_t size, const wchar_t* src) {
  return CopyString(dest, size, src);
}

int wcsncpy_s(wchar_t* dest, size_t size, const wchar_t* src, size_t count) {
  if (!dest || size == 0) return EINVAL;
  if (!src) {
    dest[0] = 0;
    return EINVAL;
  }
  size_t n = std::wcslen(src);
  if (count != _TRUNCATE && count < n) n = count;
  if (n >= size) {
    if (count == _TRUNCATE) {
      std::wmemcpy(dest, src, size - 1);
      dest[size - 1] = 0;
      return kTruncated;
    }
    dest[0] = 0;
    return ERANGE;
  }
  std::wmemcpy(dest, src, n);
  dest[n] = 0;
  return 0;
}

int wcscat_s(wchar_t* dest, size_t size, const wchar_t* src) {
  return AppendString(dest, size, src);
}

int strcpy_s(char* dest, size_t size, const char* src) {
  return CopyString(dest, size, src);
}

int strcat_s(char* dest, size_t size, const char* src) {
  return AppendString(dest, size, src);
}

int memcpy_s(void* dest, size_t destSize, const void* src, size_t count) {
  if (count == 0) return 0;
  if (!dest) return EINVAL;
  if (!src || destSize < count) {
    std::memset(dest, 0, destSize);
    return src ? ERANGE : EINVAL;
  }
  std::memcpy(dest, src, count);
  return 0;
}

namespace {

// Formats a wide text of any length (vswprintf alone cannot tell a short buffer from a bad format).
bool FormatWide(std::wstring* out, const wchar_t* format, va_list args) {
  for (size_t size = 256; size <= (1u << 24); size *= 4) {
    out->assign(size, L'\0');
    va_list copy;
    va_copy(copy, args);
    int n = std::vswprintf(out->data(), size, format, copy);
    va_end(copy);
    if (n >= 0) {
      out->resize(static_cast<size_t>(n));
      return true;
    }
  }
  return false;
}

}  // namespace

int swprintf_s(wchar_t* out, size_t size, const wchar_t* format, ...) {
  if (!out || size == 0 || !format) return -1;
  std::wstring text;
  va_list args;
  va_start(args, format);
  bool ok = FormatWide(&text, format, args);
  va_end(args);
  if (!ok || text.size() >= size) {
    out[0] = 0;
    return -1;
  }
  std::wmemcpy(out, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

int sprintf_s(char* out, size_t size, const char* format, ...) {
  if (!out || size == 0 || !format) return -1;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(out, size, format, args);
  va_end(args);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    out[0] = 0;
    return -1;
  }
  return n;
}

int _snwprintf_s(wchar_t* out, size_t size, size_t count, const wchar_t* format, ...) {
  if (!out || size == 0 || !format) return -1;
  std::wstring text;
  va_list args;
  va_start(args, format);
  bool ok = FormatWide(&text, format, args);
  va_end(args);
  if (!ok) {
    out[0] = 0;
    return -1;
  }
  size_t limit = count == _TRUNCATE ? size - 1 : count;
  if (count != _TRUNCATE && count >= size) limit = size;  // cannot fit: an error, as the runtime reports
  if (text.size() <= limit && text.size() < size) {
    std::wmemcpy(out, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
  }
  if (limit >= size) {
    out[0] = 0;
    return -1;
  }
  std::wmemcpy(out, text.c_str(), limit);
  out[limit] = 0;
  return -1;
}
