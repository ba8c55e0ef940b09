// INI files with the Windows rules: sections and keys compared without case, blanks around keys and
// values ignored, a value in matching quotes unquoted, the default when missing (trailing blanks
// removed), truncation to the buffer with the copied length returned. Files are read as UTF-16 (with
// its byte-order mark), UTF-8 or Windows-1252, and written back in the form they had (UTF-8 when new,
// CRLF line ends), through a temporary file and a rename.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "../include/plat/caught_error.h"
#include "../include/plat/desktop_dir.h"
#include "../include/plat/text.h"
#include "../include/wincrt.h"
#include "../include/winnls.h"
#include "internal.h"

namespace plat {
namespace {

std::mutex g_profileLock;  // one reader or writer of INI files at a time in the process

enum class Encoding { Utf8, Utf8Bom, Utf16 };

struct IniFile {
  Encoding encoding = Encoding::Utf8;
  std::wstring lineEnd = L"\r\n";
  std::vector<std::wstring> lines;
};

std::wstring Trim(const std::wstring& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::iswspace(static_cast<wint_t>(s[b]))) ++b;
  while (e > b && std::iswspace(static_cast<wint_t>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool SameName(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// The section named by a line "[name]", or false.
bool SectionOf(const std::wstring& line, std::wstring* name) {
  std::wstring t = Trim(line);
  if (t.empty() || t[0] != L'[') return false;
  size_t close = t.find(L']');
  *name = Trim(t.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
  return true;
}

bool KeyOf(const std::wstring& line, std::wstring* key, std::wstring* value) {
  size_t eq = line.find(L'=');
  if (eq == std::wstring::npos) return false;
  *key = Trim(line.substr(0, eq));
  if (key->empty() || (*key)[0] == L';') return false;
  if (value) {
    *value = Trim(line.substr(eq + 1));
    if (value->size() >= 2 && (value->front() == L'"' || value->front() == L'\'') && value->back() == value->front())
      *value = value->substr(1, value->size() - 2);
  }
  return true;
}

// The file's lines. ERROR_SUCCESS; ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND for no file, which reads
// as an empty one; another code when something is there that cannot be read (a folder, a read error).
DWORD Load(const std::string& path, IniFile* out) {
  IniFile& ini = *out;
  std::string bytes;
  const DWORD read = ReadWholeFile(path, &bytes);
  if (read != ERROR_SUCCESS) return read;
  std::wstring text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    ini.encoding = Encoding::Utf16;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      uint32_t u = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
      if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
        uint32_t lo = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
        if (lo >= 0xDC00 && lo < 0xE000) {
          u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
          i += 2;
        }
      }
      text += static_cast<wchar_t>(u);
    }
  } else {
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
      ini.encoding = Encoding::Utf8Bom;
      bytes = bytes.substr(3);
    }
    text = Wide(bytes);
    if (Utf8(text) != bytes) {
      // Not UTF-8: an ANSI file.
      int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
      text.assign(static_cast<size_t>(n), L'\0');
      if (n > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    }
  }
  ini.lineEnd = text.find(L"\r\n") != std::wstring::npos || text.find(L'\n') == std::wstring::npos ? L"\r\n" : L"\n";
  std::wstring line;
  for (wchar_t c : text) {
    if (c == L'\n') {
      if (!line.empty() && line.back() == L'\r') line.pop_back();
      ini.lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) ini.lines.push_back(line);
  return ERROR_SUCCESS;
}

bool NoFile(DWORD read) { return read == ERROR_FILE_NOT_FOUND || read == ERROR_PATH_NOT_FOUND; }

bool Save(const std::string& path, const IniFile& ini) {
  std::wstring text;
  for (const std::wstring& line : ini.lines) text += line + ini.lineEnd;
  std::string bytes;
  if (ini.encoding == Encoding::Utf16) {
    bytes = "\xFF\xFE";
    for (wchar_t wc : text) {
      uint32_t c = static_cast<uint32_t>(wc);
      auto put = [&](uint32_t u) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
      };
      if (c >= 0x10000) {
        c -= 0x10000;
        put(0xD800 + (c >> 10));
        put(0xDC00 + (c & 0x3FF));
      } else {
        put(c);
      }
    }
  } else {
    bytes = (ini.encoding == Encoding::Utf8Bom ? "\xEF\xBB\xBF" : "") + Utf8(text);
  }
  std::string temp = path + ".tmp" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    if (errno == ENOENT) SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ok = (fsync(fd) == 0) && ok;
  ok = (close(fd) == 0) && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    SetLastErrorFromErrno(errno ? errno : EIO);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

// [begin, end) of the lines of the first section with this name (begin is the header), or false.
bool FindSection(const IniFile& ini, const std::wstring& section, size_t* begin, size_t* end) {
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    std::wstring name;
    if (!SectionOf(ini.lines[i], &name) || !SameName(name, section)) continue;
    size_t j = i + 1;
    for (std::wstring other; j < ini.lines.size() && !SectionOf(ini.lines[j], &other);) ++j;
    *begin = i;
    *end = j;
    return true;
  }
  return false;
}

// Copies a list of names, each ended by a terminator, plus a final one; Windows truncation rules.
DWORD CopyList(const std::vector<std::wstring>& names, LPWSTR out, DWORD size) {
  if (size == 0) return 0;
  if (size == 1) {
    out[0] = 0;
    return 0;
  }
  std::wstring all;
  for (const std::wstring& n : names) all += n + L'\0';
  if (all.size() + 1 <= size) {
    std::wmemcpy(out, all.data(), all.size());
    out[all.size()] = 0;
    if (all.empty()) out[1 < size ? 1 : 0] = 0;
    return static_cast<DWORD>(all.size());
  }
  std::wmemcpy(out, all.data(), size - 2);
  out[size - 2] = 0;
  out[size - 1] = 0;
  return size - 2;
}

DWORD CopyValue(const std::wstring& value, LPWSTR out, DWORD size) {
  if (size == 0) return 0;
  size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
  std::wmemcpy(out, value.data(), n);
  out[n] = 0;
  return static_cast<DWORD>(n);
}

}  // namespace
}  // namespace plat

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR out, DWORD size,
                                      LPCWSTR file) try {
  if (!out || !file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (size > 0) out[0] = 0;
  std::lock_guard<std::mutex> g(plat::g_profileLock);
  plat::IniFile ini;
  // A file that cannot be read answers as a missing one does, with its own code.
  const DWORD read = plat::Load(plat::ToNativePath(file), &ini);
  if (!section) {
    std::vector<std::wstring> names;
    for (const std::wstring& line : ini.lines) {
      std::wstring name;
      if (plat::SectionOf(line, &name)) names.push_back(name);
    }
    SetLastError(read);
    return plat::CopyList(names, out, size);
  }
  size_t begin = 0, end = 0;
  bool found = plat::FindSection(ini, section, &begin, &end);
  if (!key) {
    std::vector<std::wstring> keys;
    for (size_t i = begin + 1; found && i < end; ++i) {
      std::wstring k;
      if (plat::KeyOf(ini.lines[i], &k, nullptr)) keys.push_back(k);
    }
    SetLastError(read);
    return plat::CopyList(keys, out, size);
  }
  for (size_t i = begin + 1; found && i < end; ++i) {
    std::wstring k, v;
    if (plat::KeyOf(ini.lines[i], &k, &v) && plat::SameName(k, plat::Trim(key))) {
      SetLastError(ERROR_SUCCESS);
      return plat::CopyValue(v, out, size);
    }
  }
  std::wstring fallback = defaultValue ? defaultValue : L"";
  while (!fallback.empty() && fallback.back() == L' ') fallback.pop_back();
  SetLastError(read);
  return plat::CopyValue(fallback, out, size);
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("GetPrivateProfileStringW"));
  return 0;
}

UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR file) {
  wchar_t buffer[64];
  const wchar_t* missing = L"\x01";  // a default no value can equal
  GetPrivateProfileStringW(section, key, missing, buffer, 64, file);
  if (std::wcscmp(buffer, missing) == 0) return static_cast<UINT>(defaultValue);
  const wchar_t* p = buffer;
  while (std::iswspace(static_cast<wint_t>(*p))) ++p;
  bool negative = false;
  if (*p == L'-' || *p == L'+') negative = *p++ == L'-';
  int base = 10;
  if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
    base = 16;
    p += 2;
  }
  uint32_t value = 0;
  for (; *p; ++p) {
    int d = std::iswdigit(static_cast<wint_t>(*p)) ? *p - L'0'
            : (base == 16 && std::iswxdigit(static_cast<wint_t>(*p))) ? (std::towlower(static_cast<wint_t>(*p)) - L'a' + 10)
                                                                     : -1;
    if (d < 0) break;
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
  }
  return negative ? static_cast<UINT>(-static_cast<int64_t>(value)) : value;
}

BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) try {
  if (!section && !key && !value) return TRUE;  // the cache flush of Windows: nothing is cached here
  if (!section || !file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(plat::g_profileLock);
  std::string path = plat::ToNativePath(file);
  plat::IniFile ini;
  // A file that is there but cannot be read is left as it is: writing would put one key in place of it.
  if (const DWORD read = plat::Load(path, &ini); read != ERROR_SUCCESS && !plat::NoFile(read)) {
    SetLastError(read);
    return FALSE;
  }
  size_t begin = 0, end = 0;
  bool found = plat::FindSection(ini, section, &begin, &end);
  if (!key) {
    if (!found) return TRUE;
    ini.lines.erase(ini.lines.begin() + static_cast<long>(begin), ini.lines.begin() + static_cast<long>(end));
    return plat::Save(path, ini) ? TRUE : FALSE;
  }
  std::wstring k = plat::Trim(key);
  if (found) {
    size_t lastKey = begin;
    for (size_t i = begin + 1; i < end; ++i) {
      std::wstring existing;
      if (!plat::KeyOf(ini.lines[i], &existing, nullptr)) continue;
      lastKey = i;
      if (!plat::SameName(existing, k)) continue;
      if (value)
        ini.lines[i] = k + L"=" + value;
      else
        ini.lines.erase(ini.lines.begin() + static_cast<long>(i));
      return plat::Save(path, ini) ? TRUE : FALSE;
    }
    if (!value) return TRUE;
    ini.lines.insert(ini.lines.begin() + static_cast<long>(lastKey + 1), k + L"=" + value);
  } else {
    if (!value) return TRUE;
    ini.lines.push_back(L"[" + std::wstring(section) + L"]");
    ini.lines.push_back(k + L"=" + value);
  }
  return plat::Save(path, ini) ? TRUE : FALSE;
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("WritePrivateProfileStringW"));
  return FALSE;
}
