// System paths on Linux: backslashes become '/', and an existing name is found whatever its case.
#include <dirent.h>
#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../include/plat/desktop_dir.h"
#include "../include/plat/text.h"
#include "../include/wincrt.h"
#include "../include/windows.h"

namespace plat {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without case, or "" (an exact match is tried first).
std::string FindWithoutCase(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
  if (!dir) return "";
  std::wstring wanted = Wide(name);
  std::string found;
  while (dirent* e = readdir(dir)) {
    if (_wcsicmp(Wide(e->d_name).c_str(), wanted.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// $XDG_CACHE_HOME, else the home folder's ".cache" (the home folder from the password database when
// $HOME is unset).
std::string UserCacheFolder() {
  if (const char* c = std::getenv("XDG_CACHE_HOME"); c && *c == '/') return c;
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h == '/') {
    home = h;
  } else {
    std::vector<char> buf(16384);
    passwd pw{}, *found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
      home = found->pw_dir;
  }
  if (home.empty() || home[0] != '/') home = "/nonexistent-home-" + std::to_string(geteuid());
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home + "/.cache";
}

}  // namespace

bool MakePrivateDirectory(const std::string& dir, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "the directory " + dir + " " + why;
    return false;
  };
  if (dir.empty()) return fail("has no name");
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return fail(std::string("cannot be examined: ") + std::strerror(errno));
    // The missing parents too; each new one is private as well.
    for (size_t pos = dir.find('/', 1); pos != std::string::npos; pos = dir.find('/', pos + 1))
      mkdir(dir.substr(0, pos).c_str(), 0700);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return fail(std::string("cannot be created: ") + std::strerror(errno));
    if (lstat(dir.c_str(), &st) != 0) return fail(std::string("cannot be examined: ") + std::strerror(errno));
  }
  if (S_ISLNK(st.st_mode)) return fail("is a symbolic link");
  if (!S_ISDIR(st.st_mode)) return fail("is not a directory");
  if (st.st_uid != geteuid()) return fail("belongs to another user (uid " + std::to_string(st.st_uid) + ")");
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return fail("can be written by other users");
  return true;
}

std::string DesktopDirectory() {
  std::string dir;
  if (const char* e = std::getenv("WIN32_DESKTOP_DIR"); e && *e) {
    dir = e;
  } else if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) {
    dir = std::string(r) + "/win32-desktop";
  } else {
    // No runtime directory: a folder in the user's own cache, never a guessable one in /tmp.
    dir = UserCacheFolder() + "/win32-desktop";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string error;
  if (MakePrivateDirectory(dir, &error)) return dir;
  // Said once per directory and reason, not on every call.
  static std::mutex logged;
  static auto* said = new std::set<std::string>;
  std::lock_guard<std::mutex> lock(logged);
  if (said->insert(error).second) OutputDebugStringA(("desktop: refusing " + error).c_str());
  return "";
}

std::string ToNativePath(const wchar_t* path) {
  if (!path) return "";
  std::string p = Utf8(path);
  // "\\?\" long-path prefix and the drive-less forms of Windows: keep the rest.
  if (p.rfind("\\\\?\\", 0) == 0) p = p.substr(4);
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty() || Exists(p)) return p;

  // Walk the components; where one does not exist as written, look for it without case.
  bool absolute = p[0] == '/';
  std::vector<std::string> parts;
  for (size_t start = 0; start <= p.size();) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    if (end > start) parts.push_back(p.substr(start, end - start));
    start = end + 1;
  }
  std::string result = absolute ? "" : ".";
  bool missing = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string candidate = result + "/" + part;
    if (!missing && part != "." && part != ".." && !Exists(candidate)) {
      std::string match = FindWithoutCase(result.empty() ? "/" : result, part);
      if (!match.empty())
        candidate = result + "/" + match;
      else
        missing = true;  // the rest is created as written
    }
    result = candidate;
  }
  if (!absolute) result = result.substr(2);  // drop "./"
  if (p.back() == '/') result += '/';
  return result;
}

}  // namespace plat

namespace plat {

std::wstring ToSystemPath(const std::string& nativePath) {
  std::wstring path = Wide(nativePath);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

std::wstring ProgramFolder() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  std::string exe = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("./");
  return ToSystemPath(exe.substr(0, exe.rfind('/') + 1));
}

}  // namespace plat
