// HKEY_CURRENT_USER, kept in one text file under $XDG_CONFIG_HOME (or ~/.config). Every call reads
// the file again, so values written by another process are seen; writes go to a temporary file that
// replaces the old one, under a lock shared by the processes of the user.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../include/plat/caught_error.h"
#include "../include/plat/kernel_object.h"
#include "../include/plat/text.h"
#include "../include/winreg.h"
#include "../include/plat/registry_value.h"
#include "internal.h"

namespace plat {
namespace {

struct Value {
  std::wstring name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct Key {
  std::wstring path;  // as first created
  std::vector<Value> values;
};

using Hive = std::map<std::wstring, Key>;  // by lower-case path

class RegistryKey : public KernelObject {
 public:
  explicit RegistryKey(std::wstring path) : path(std::move(path)) {}
  const std::wstring path;
};

std::mutex g_registryLock;

std::string HiveFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder = (config && *config) ? config : std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/.config";
  mkdir(folder.c_str(), 0700);
  return folder + "/win32-registry-hkcu.reg";
}

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = LowerCase(c);
  return s;
}

// "\a\\b\" -> "a\b"
std::wstring Normalize(const std::wstring& path) {
  std::wstring out;
  for (wchar_t c : path) {
    if (c == L'/') c = L'\\';
    if (c == L'\\' && (out.empty() || out.back() == L'\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == L'\\') out.pop_back();
  return out;
}

std::wstring Join(const std::wstring& base, LPCWSTR sub) {
  std::wstring s = Normalize(sub ? sub : L"");
  if (base.empty()) return s;
  return s.empty() ? base : base + L"\\" + s;
}

std::string Escape(const std::wstring& text) {
  std::string out;
  for (char c : Utf8(text)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: out += c;
    }
  }
  return out;
}

// Reads a quoted, escaped text at line[*pos] (the opening quote); leaves *pos after the closing quote.
bool Unquote(const std::string& line, size_t* pos, std::wstring* out) {
  if (*pos >= line.size() || line[*pos] != '"') return false;
  std::string bytes;
  size_t i = *pos + 1;
  for (; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      char e = line[++i];
      bytes += e == 'n' ? '\n' : e == 'r' ? '\r' : e == '0' ? '\0' : e;
    } else {
      bytes += line[i];
    }
  }
  if (i >= line.size()) return false;
  *pos = i + 1;
  *out = Wide(bytes);
  return true;
}

std::vector<BYTE> StringData(const std::wstring& s) {
  std::vector<BYTE> data((s.size() + 1) * sizeof(wchar_t), 0);
  std::memcpy(data.data(), s.c_str(), s.size() * sizeof(wchar_t));
  return data;
}

std::wstring DataString(const std::vector<BYTE>& data) {
  std::wstring s(data.size() / sizeof(wchar_t), L'\0');
  std::memcpy(s.data(), data.data(), s.size() * sizeof(wchar_t));
  while (!s.empty() && s.back() == L'\0') s.pop_back();
  return s;
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// The hive in the file. A missing file is an empty hive; false (with the code in *status) when something is
// there that cannot be read, which no change may then replace.
bool Parse(const std::string& file, Hive* out, LONG* status) {
  Hive& hive = *out;
  std::string text;
  const DWORD read = ReadWholeFile(file, &text);
  if (read != ERROR_SUCCESS && read != ERROR_FILE_NOT_FOUND && read != ERROR_PATH_NOT_FOUND) {
    *status = static_cast<LONG>(read);
    return false;
  }
  Key* current = nullptr;
  for (size_t start = 0; start < text.size();) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    std::string line = text.substr(start, stop - start);
    start = stop + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[' && line.back() == ']') {
      std::wstring path = Wide(line.substr(1, line.size() - 2));
      Key& key = hive[Lower(path)];
      key.path = path;
      current = &key;
      continue;
    }
    if (!current) continue;
    size_t pos = 0;
    Value v;
    if (!Unquote(line, &pos, &v.name) || line.compare(pos, 1, "=") != 0) continue;
    std::string rest = line.substr(pos + 1);
    if (rest.rfind("sz:", 0) == 0 || rest.rfind("expand:", 0) == 0) {
      v.type = rest[0] == 's' ? REG_SZ : REG_EXPAND_SZ;
      size_t q = rest.find(':') + 1;
      std::wstring text;
      if (!Unquote(rest, &q, &text)) continue;
      v.data = StringData(text);
    } else if (rest.rfind("dword:", 0) == 0) {
      v.type = REG_DWORD;
      uint32_t d = static_cast<uint32_t>(std::strtoul(rest.c_str() + 6, nullptr, 16));
      v.data.resize(4);
      std::memcpy(v.data.data(), &d, 4);
    } else if (rest.rfind("hex(", 0) == 0) {
      v.type = static_cast<DWORD>(std::strtoul(rest.c_str() + 4, nullptr, 10));
      size_t colon = rest.find(':');
      if (colon == std::string::npos) continue;
      for (size_t i = colon + 1; i < rest.size(); i += 3)
        v.data.push_back(static_cast<BYTE>(std::strtoul(rest.substr(i, 2).c_str(), nullptr, 16)));
    } else {
      continue;
    }
    current->values.push_back(std::move(v));
  }
  return true;
}

std::string Format(const Hive& hive) {
  std::string out = "; HKEY_CURRENT_USER\n";
  for (const auto& [lower, key] : hive) {
    out += "\n[" + Utf8(key.path) + "]\n";
    for (const Value& v : key.values) {
      out += "\"" + Escape(v.name) + "\"=";
      if (IsText(v.type)) {
        out += std::string(v.type == REG_SZ ? "sz:" : "expand:") + "\"" + Escape(DataString(v.data)) + "\"";
      } else if (v.type == REG_DWORD && v.data.size() == 4) {
        uint32_t d;
        std::memcpy(&d, v.data.data(), 4);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "dword:%08x", d);
        out += buffer;
      } else {
        out += "hex(" + std::to_string(v.type) + "):";
        char buffer[4];
        for (size_t i = 0; i < v.data.size(); ++i) {
          std::snprintf(buffer, sizeof buffer, "%02x", v.data[i]);
          out += (i ? "," : "") + std::string(buffer);
        }
      }
      out += "\n";
    }
  }
  return out;
}

// The file lock between processes: shared to read, exclusive to change.
class HiveLock {
 public:
  HiveLock(const std::string& file, bool exclusive) : guard_(g_registryLock) {
    fd_ = open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0)
      while (flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
      }
  }
  ~HiveLock() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  std::lock_guard<std::mutex> guard_;
  int fd_;
};

LONG Store(const std::string& file, const Hive& hive) {
  std::string text = Format(hive);
  std::string temp = file + ".tmp" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return ERROR_ACCESS_DENIED;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), file.c_str()) != 0) {
    unlink(temp.c_str());
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

// The path of an open key, or false for a handle that is not one.
bool PathOf(HKEY key, std::wstring* path, bool* supported) {
  *supported = true;
  if (key == HKEY_CURRENT_USER) {
    path->clear();
    return true;
  }
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT) {
    *supported = false;
    return true;
  }
  auto object = ObjectAs<RegistryKey>(reinterpret_cast<HANDLE>(key));
  if (!object) return false;
  *path = object->path;
  return true;
}

Value* FindValue(Key& key, LPCWSTR name) {
  std::wstring wanted = name ? name : L"";
  for (Value& v : key.values)
    if (Lower(v.name) == Lower(wanted)) return &v;
  return nullptr;
}

}  // namespace
}  // namespace plat

LONG WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) try {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::wstring base;
  bool supported;
  if (!plat::PathOf(key, &base, &supported)) return ERROR_INVALID_HANDLE;
  if (!supported) return ERROR_FILE_NOT_FOUND;  // only the user's hive exists here
  std::wstring path = plat::Join(base, subKey);
  if (!path.empty()) {
    std::string file = plat::HiveFile();
    plat::HiveLock lock(file, false);
    plat::Hive hive;
    if (LONG status; !plat::Parse(file, &hive, &status)) return status;
    auto it = hive.find(plat::Lower(path));
    if (it == hive.end()) return ERROR_FILE_NOT_FOUND;
    path = it->second.path;
  }
  *result = reinterpret_cast<HKEY>(plat::NewHandle(std::make_shared<plat::RegistryKey>(path)));
  return ERROR_SUCCESS;
} catch (const std::exception&) {
  return static_cast<LONG>(plat::CaughtError("RegOpenKeyExW"));
}

LONG WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                            PHKEY result, LPDWORD disposition) try {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::wstring base;
  bool supported;
  if (!plat::PathOf(key, &base, &supported)) return ERROR_INVALID_HANDLE;
  if (!supported) return ERROR_ACCESS_DENIED;
  std::wstring path = plat::Join(base, subKey);
  DWORD how = REG_OPENED_EXISTING_KEY;
  if (!path.empty()) {
    std::string file = plat::HiveFile();
    plat::HiveLock lock(file, true);
    plat::Hive hive;
    if (LONG status; !plat::Parse(file, &hive, &status)) return status;
    auto it = hive.find(plat::Lower(path));
    if (it != hive.end()) {
      path = it->second.path;
    } else {
      // The missing keys along the path are created too.
      for (size_t cut = path.find(L'\\'); ; cut = path.find(L'\\', cut + 1)) {
        std::wstring part = cut == std::wstring::npos ? path : path.substr(0, cut);
        plat::Key& k = hive[plat::Lower(part)];
        if (k.path.empty()) k.path = part;
        if (cut == std::wstring::npos) break;
      }
      if (LONG r = plat::Store(file, hive); r != ERROR_SUCCESS) return r;
      how = REG_CREATED_NEW_KEY;
    }
  }
  if (disposition) *disposition = how;
  *result = reinterpret_cast<HKEY>(plat::NewHandle(std::make_shared<plat::RegistryKey>(path)));
  return ERROR_SUCCESS;
} catch (const std::exception&) {
  return static_cast<LONG>(plat::CaughtError("RegCreateKeyExW"));
}

LONG WINAPI RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) try {
  std::wstring path;
  bool supported;
  if (!plat::PathOf(key, &path, &supported)) return ERROR_INVALID_HANDLE;
  if (!supported) return ERROR_FILE_NOT_FOUND;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  std::string file = plat::HiveFile();
  plat::HiveLock lock(file, false);
  plat::Hive hive;
  if (LONG status; !plat::Parse(file, &hive, &status)) return status;
  auto it = hive.find(plat::Lower(path));
  if (it == hive.end()) return path.empty() ? ERROR_FILE_NOT_FOUND : 1018 /* ERROR_KEY_DELETED */;
  plat::Value* v = plat::FindValue(it->second, name);
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  DWORD needed = static_cast<DWORD>(v->data.size());
  if (!size) return ERROR_SUCCESS;
  if (!data) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, v->data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
} catch (const std::exception&) {
  return static_cast<LONG>(plat::CaughtError("RegQueryValueExW"));
}

LONG WINAPI RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) try {
  std::wstring path;
  bool supported;
  if (!plat::PathOf(key, &path, &supported)) return ERROR_INVALID_HANDLE;
  if (!supported) return ERROR_ACCESS_DENIED;
  if (!data && size) return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD && size != 4) return ERROR_INVALID_PARAMETER;
  plat::Value value;
  value.name = name ? name : L"";
  value.type = type;
  if (plat::IsText(type)) {
    // Strings are wchar_t arrays; an unterminated one is kept whole.
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (size) std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));
    value.data = plat::StringData(plat::DataString(plat::StringData(text)));
  } else {
    value.data.assign(data, data + size);
  }
  std::string file = plat::HiveFile();
  plat::HiveLock lock(file, true);
  plat::Hive hive;
  if (LONG status; !plat::Parse(file, &hive, &status)) return status;
  auto it = hive.find(plat::Lower(path));
  if (it == hive.end() && !path.empty()) return 1018;  // ERROR_KEY_DELETED: another process removed the key
  plat::Key& k = hive[plat::Lower(path)];
  k.path = path;
  if (plat::Value* existing = plat::FindValue(k, name))
    *existing = std::move(value);
  else
    k.values.push_back(std::move(value));
  return plat::Store(file, hive);
} catch (const std::exception&) {
  return static_cast<LONG>(plat::CaughtError("RegSetValueExW"));
}

LONG WINAPI RegDeleteValueW(HKEY key, LPCWSTR name) try {
  std::wstring path;
  bool supported;
  if (!plat::PathOf(key, &path, &supported)) return ERROR_INVALID_HANDLE;
  if (!supported) return ERROR_ACCESS_DENIED;
  std::string file = plat::HiveFile();
  plat::HiveLock lock(file, true);
  plat::Hive hive;
  if (LONG status; !plat::Parse(file, &hive, &status)) return status;
  auto it = hive.find(plat::Lower(path));
  if (it == hive.end()) return ERROR_FILE_NOT_FOUND;
  auto& values = it->second.values;
  for (auto v = values.begin(); v != values.end(); ++v)
    if (plat::Lower(v->name) == plat::Lower(name ? name : L"")) {
      values.erase(v);
      return plat::Store(file, hive);
    }
  return ERROR_FILE_NOT_FOUND;
} catch (const std::exception&) {
  return static_cast<LONG>(plat::CaughtError("RegDeleteValueW"));
}

LONG WINAPI RegCloseKey(HKEY key) {
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
  if (!plat::ObjectAs<plat::RegistryKey>(reinterpret_cast<HANDLE>(key))) return ERROR_INVALID_HANDLE;
  CloseHandle(reinterpret_cast<HANDLE>(key));
  return ERROR_SUCCESS;
}

namespace plat {

bool ReadRegistryText(LPCWSTR subKey, LPCWSTR name, std::wstring& text, size_t maxChars) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = REG_NONE, size = 0;
  bool ok = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && IsText(type);
  if (ok) {
    std::vector<BYTE> data(size);
    ok = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS && IsText(type);
    if (ok) {
      text = DataString(std::vector<BYTE>(data.begin(), data.begin() + size));
      if (text.size() > maxChars) text.resize(maxChars);
    }
  }
  RegCloseKey(key);
  return ok;
}

bool ReadRegistryDword(LPCWSTR subKey, LPCWSTR name, DWORD& value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = REG_NONE, size = sizeof value, read = 0;
  bool ok = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) == ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof read;
  if (ok) value = read;
  RegCloseKey(key);
  return ok;
}

}  // namespace plat
