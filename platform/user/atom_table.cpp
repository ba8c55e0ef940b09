// Registered window messages: one identifier per name (compared without case) for every process of
// the desktop, kept in the atom table file "atoms" of the desktop directory under an exclusive lock.
// Identifiers start at 0xC000; a process remembers what it registered.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "../include/plat/desktop_dir.h"
#include "user_state.h"

namespace plat::user {
namespace {

constexpr UINT kFirstAtom = 0xC000;
constexpr UINT kLastAtom = 0xFFFF;

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      ++i;
      out += s[i] == 'n' ? '\n' : s[i];
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string ReadAll(int fd) {
  std::string text;
  char buf[4096];
  lseek(fd, 0, SEEK_SET);
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

// Looks the name up in the table file, appending it when new. 0 on failure.
UINT LookUpOrAdd(const std::string& dir, const std::wstring& name) {
  std::string path = dir + "/atoms";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  if (flock(fd, LOCK_EX) != 0) {
    close(fd);
    return 0;
  }
  UINT found = 0, last = kFirstAtom - 1;
  std::string text = ReadAll(fd);
  size_t pos = 0;
  std::wstring key = Lower(name);
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;  // a line cut short by a crash is ignored
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    UINT id = static_cast<UINT>(std::strtoul(line.substr(0, tab).c_str(), nullptr, 16));
    if (id < kFirstAtom || id > kLastAtom) continue;
    if (id > last) last = id;
    if (!found && Lower(FromUtf8(Unescape(line.substr(tab + 1)))) == key) found = id;
  }
  if (!found && last < kLastAtom) {
    found = last + 1;
    char head[16];
    std::snprintf(head, sizeof head, "%04X\t", found);
    std::string line = head + Escape(ToUtf8(name)) + "\n";
    // A partial last line (from a writer that died) must not swallow ours.
    if (!text.empty() && text.back() != '\n') line = "\n" + line;
    lseek(fd, 0, SEEK_END);
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) found = 0;
  }
  flock(fd, LOCK_UN);
  close(fd);
  return found;
}

// Windows-1252 upper half, for RegisterWindowMessageA.
constexpr char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

}  // namespace

UINT RegisterMessageName(const std::wstring& name) {
  static std::mutex m;
  static auto* cache = new std::map<std::pair<std::string, std::wstring>, UINT>;
  std::string dir = DesktopDirectory();
  if (dir.empty()) return 0;  // no safe directory for the table (logged there)
  auto key = std::make_pair(dir, Lower(name));
  {
    std::lock_guard<std::mutex> lk(m);
    auto it = cache->find(key);
    if (it != cache->end()) return it->second;
  }
  UINT id = LookUpOrAdd(dir, name);
  if (id) {
    std::lock_guard<std::mutex> lk(m);
    (*cache)[key] = id;
  }
  return id;
}

}  // namespace plat::user

UINT WINAPI RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT id = plat::user::RegisterMessageName(name);
  if (!id) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return id;
}

UINT WINAPI RegisterWindowMessageA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring wide;
  for (const char* p = name; *p; ++p) {
    auto b = static_cast<unsigned char>(*p);
    wide += (b >= 0x80 && b < 0xA0) ? static_cast<wchar_t>(plat::user::kCp1252High[b - 0x80]) : static_cast<wchar_t>(b);
  }
  return RegisterWindowMessageW(wide.c_str());
}
