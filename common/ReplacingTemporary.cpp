#include "ReplacingTemporary.h"

#include <errno.h>
#include <plat/desktop_dir.h>
#include <plat/text.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cwctype>
#include <mutex>
#include <set>
#include <string>

#include "DebugLog.h"

namespace {

constexpr wchar_t kSuffix[] = L".tmp";
// Longer chains than this are not followed: the link itself is what is written then.
constexpr int kMaxLinkHops = 40;

// The temporaries that writes of this process hold now, by their path as the file system compares it.
std::mutex g_heldLock;
std::multiset<std::wstring> g_held;

std::wstring Folded(const DuiLib::CDuiString& path) {
  std::wstring folded = path.GetData();
  for (wchar_t& c : folded) c = plat::LowerCase(c);
  return folded;
}

bool IsHeld(const DuiLib::CDuiString& path) {
  std::lock_guard<std::mutex> guard(g_heldLock);
  return g_held.count(Folded(path)) > 0;
}

// Where the folder part of the path ends (after its last separator).
int NameStart(const DuiLib::CDuiString& path) {
  int start = 0;
  for (int i = 0; i < path.GetLength(); ++i)
    if (path[i] == L'\\' || path[i] == L'/') start = i + 1;
  return start;
}

// The writer's process of a temporary of this naming for the target's name ("<name>.<process>-<thread>.tmp");
// false for any other name.
bool WriterOf(const std::wstring& found, const DuiLib::CDuiString& targetName, unsigned long& process) {
  const size_t prefix = static_cast<size_t>(targetName.GetLength());
  const size_t suffix = std::char_traits<wchar_t>::length(kSuffix);
  if (found.size() <= prefix + 1 + suffix) return false;
  if (DuiLib::CDuiString(found.substr(0, prefix).c_str()).CompareNoCase(targetName) != 0) return false;
  if (found[prefix] != L'.' || found.compare(found.size() - suffix, suffix, kSuffix) != 0) return false;
  const std::wstring ids = found.substr(prefix + 1, found.size() - prefix - 1 - suffix);
  const size_t dash = ids.find(L'-');
  if (dash == 0 || dash == std::wstring::npos || dash + 1 == ids.size()) return false;
  for (size_t i = 0; i < ids.size(); ++i)
    if (i != dash && !std::iswdigit(ids[i])) return false;
  if (dash > 10 || ids.size() - dash - 1 > 10) return false;  // no process or thread id is that long
  process = std::stoul(ids.substr(0, dash));
  return true;
}

// Whether the process may still be writing: a process that is gone holds no write.
bool MayBeWriting(unsigned long process) {
  if (process == 0) return false;
  return kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH;
}

}  // namespace

ReplacingTemporary::ReplacingTemporary(const DuiLib::CDuiString& path) : m_target(TargetOf(path)) {
  // One name per process and thread, so that two writers never share one.
  m_path.Format(L"%s.%lu-%lu%s", m_target.GetData(), static_cast<unsigned long>(GetCurrentProcessId()),
                static_cast<unsigned long>(GetCurrentThreadId()), kSuffix);
  std::lock_guard<std::mutex> guard(g_heldLock);
  g_held.insert(Folded(m_path));
}

ReplacingTemporary::~ReplacingTemporary() {
  std::lock_guard<std::mutex> guard(g_heldLock);
  auto held = g_held.find(Folded(m_path));
  if (held != g_held.end()) g_held.erase(held);
}

DuiLib::CDuiString ReplacingTemporary::TargetOf(const DuiLib::CDuiString& path) {
  if (path.IsEmpty()) return path;
  std::string native = plat::ToNativePath(path.GetData());
  bool followed = false;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st;
    if (native.empty() || lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return followed ? DuiLib::CDuiString(plat::ToSystemPath(native).c_str()) : path;
    if (hop == kMaxLinkHops) break;
    char to[4096];
    const ssize_t length = readlink(native.c_str(), to, sizeof(to));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(to)) break;
    std::string next(to, static_cast<size_t>(length));
    // A relative link leads from the folder it stands in.
    if (next[0] != '/') next = native.substr(0, native.rfind('/') + 1) + next;
    native = next;
    followed = true;
  }
  DebugLog(std::wstring(L"a symbolic link that leads nowhere it can be followed is written as it stands: ") +
           path.GetData());
  return path;
}

void ReplacingTemporary::RemoveStale(const DuiLib::CDuiString& path) {
  if (path.IsEmpty()) return;
  const DuiLib::CDuiString target = TargetOf(path);
  const int start = NameStart(target);
  const DuiLib::CDuiString folder = target.Left(start);
  const DuiLib::CDuiString name = target.Mid(start);
  if (name.IsEmpty()) return;
  WIN32_FIND_DATAW data = {};
  HANDLE find = FindFirstFileW(folder + name + L".*" + kSuffix, &data);
  if (find == INVALID_HANDLE_VALUE) return;
  const unsigned long self = static_cast<unsigned long>(GetCurrentProcessId());
  do {
    // A folder in its place is nobody's temporary: it stays, whatever its name.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    unsigned long writer = 0;
    if (!WriterOf(data.cFileName, name, writer)) continue;
    const DuiLib::CDuiString found = folder + data.cFileName;
    if (writer == self ? IsHeld(found) : MayBeWriting(writer)) continue;
    if (DeleteFileW(found))
      DebugLog(std::wstring(L"a temporary file left by a save that did not end is removed: ") + found.GetData());
    else
      DebugLog(std::wstring(L"a temporary file left by a save that did not end could not be removed (error ") +
               std::to_wstring(GetLastError()) + L"): " + found.GetData());
  } while (FindNextFileW(find, &data));
  FindClose(find);
}
