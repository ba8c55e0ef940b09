// Processes started by ShellExecuteW/ShellExecuteExW: the executable with its parameters (split as
// Windows splits a command line, never through a shell), a handle to wait on and the exit code;
// "open" of an http(s) URL or of a document goes to xdg-open when present.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <strings.h>
#include <thread>
#include <vector>

#include "../include/plat/desktop_dir.h"
#include "../include/plat/kernel_object.h"
#include "../include/plat/text.h"
#include "../include/plat/wait.h"
#include "../include/shellapi.h"
#include "../include/wincrt.h"
#include "internal.h"

namespace plat {
namespace {

class ProcessObject : public KernelObject {
 public:
  explicit ProcessObject(pid_t pid) : pid(pid) {}
  bool IsWaitable() const override { return true; }
  bool Signalled(DWORD) override { return ended_; }  // under DispatcherLock()
  void EndLocked(DWORD code) {
    ended_ = true;
    exitCode_ = terminated_ ? terminateCode_ : code;
    waiters.WakeLocked();
  }
  DWORD ExitCodeLocked() const { return ended_ ? exitCode_ : STILL_ACTIVE; }
  bool EndedLocked() const { return ended_; }
  void TerminatingLocked(DWORD code) {
    terminated_ = true;
    terminateCode_ = code;
  }
  const pid_t pid;

 private:
  bool ended_ = false;
  bool terminated_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
  DWORD terminateCode_ = 0;
};

// Reaps the child and signals its object; keeps the object alive until then.
void WatchProcess(std::shared_ptr<ProcessObject> process) {
  std::thread([process] {
    int status = 0;
    while (waitpid(process->pid, &status, 0) < 0 && errno == EINTR) {
    }
    DWORD code = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                   : WIFSIGNALED(status) ? 128u + static_cast<DWORD>(WTERMSIG(status)) : 1u;
    std::lock_guard<std::mutex> g(DispatcherLock());
    process->EndLocked(code);
  }).detach();
}

// Windows command-line splitting: spaces separate, quotes group, 2n backslashes before a quote give n.
std::vector<std::string> SplitCommandLine(const std::wstring& line) {
  std::vector<std::string> args;
  std::wstring current;
  bool inQuotes = false, any = false;
  for (size_t i = 0; i < line.size();) {
    wchar_t c = line[i];
    if (c == L'\\') {
      size_t n = 0;
      while (i < line.size() && line[i] == L'\\') ++n, ++i;
      if (i < line.size() && line[i] == L'"') {
        current.append(n / 2, L'\\');
        if (n % 2) {
          current += L'"';
          ++i;
        }
      } else {
        current.append(n, L'\\');
      }
      any = true;
      continue;
    }
    if (c == L'"') {
      if (inQuotes && i + 1 < line.size() && line[i + 1] == L'"') {
        current += L'"';
        i += 2;
        continue;
      }
      inQuotes = !inQuotes;
      any = true;
      ++i;
      continue;
    }
    if ((c == L' ' || c == L'\t') && !inQuotes) {
      if (any) args.push_back(Utf8(current));
      current.clear();
      any = false;
      ++i;
      continue;
    }
    current += c;
    any = true;
    ++i;
  }
  if (any) args.push_back(Utf8(current));
  return args;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A program as the shell sees one: an executable file, or a file named "*.exe", which Windows runs
// whatever its permission bits (a downloaded package is run only after the caller checked it).
bool IsWindowsProgram(const std::string& path) {
  if (IsExecutableFile(path)) return true;
  struct stat st;
  if (path.size() < 4 || strcasecmp(path.c_str() + path.size() - 4, ".exe") != 0 || stat(path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode))
    return false;
  return chmod(path.c_str(), st.st_mode | S_IXUSR) == 0;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = (end > start ? dirs.substr(start, end - start) : std::string(".")) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

// The file as the shell would find it: relative to the working folder, then the current folder,
// then (a bare name) the search path. A missing "x.exe" is looked for as "x".
std::string ResolveFile(const std::wstring& file, const std::string& folder) {
  std::vector<std::wstring> names = {file};
  if (file.size() > 4 && _wcsicmp(file.c_str() + file.size() - 4, L".exe") == 0)
    names.push_back(file.substr(0, file.size() - 4));
  for (const std::wstring& name : names) {
    std::string native = ToNativePath(name.c_str());
    if (native.empty()) continue;
    if (native[0] == '/') {
      if (Exists(native)) return native;
      continue;
    }
    if (!folder.empty()) {
      std::wstring joined = Wide(folder) + L"/" + name;
      std::string inFolder = ToNativePath(joined.c_str());
      if (Exists(inFolder)) return inFolder;
    }
    if (Exists(native)) return native[0] == '.' ? native : "./" + native;
    if (native.find('/') == std::string::npos) {
      std::string found = FindInPath(native);
      if (!found.empty()) return found;
    }
  }
  return "";
}

// fork + exec, with exec failures reported back through a close-on-exec pipe.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& folder, int* err) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    *err = errno;
    return -1;
  }
  pid_t pid = fork();
  if (pid < 0) {
    *err = errno;
    close(pipeFds[0]);
    close(pipeFds[1]);
    return -1;
  }
  if (pid == 0) {
    int e = 0;
    if (!folder.empty() && chdir(folder.c_str()) != 0) e = errno;
    if (e == 0) {
      execv(program.c_str(), argv.data());
      e = errno;
    }
    ssize_t ignored = write(pipeFds[1], &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  close(pipeFds[1]);
  int childErr = 0;
  ssize_t n;
  while ((n = read(pipeFds[0], &childErr, sizeof childErr)) < 0 && errno == EINTR) {
  }
  close(pipeFds[0]);
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    *err = childErr;
    return -1;
  }
  return pid;
}

bool IsUrl(const std::wstring& file) {
  return _wcsnicmp(file.c_str(), L"http://", 7) == 0 || _wcsnicmp(file.c_str(), L"https://", 8) == 0;
}

void Fail(SHELLEXECUTEINFOW* info, DWORD error, int shellCode) {
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(shellCode));
  SetLastError(error);
}

}  // namespace
}  // namespace plat

BOOL WINAPI ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || !info->lpFile || !*info->lpFile) {
    if (info) plat::Fail(info, ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
    else SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hProcess = nullptr;
  std::wstring verb = info->lpVerb ? info->lpVerb : L"";
  if (!verb.empty() && _wcsicmp(verb.c_str(), L"open") != 0 && _wcsicmp(verb.c_str(), L"runas") != 0) {
    plat::LogNotice("ShellExecute: verb \"" + plat::Utf8(verb) + "\" is not supported");
    plat::Fail(info, 1155 /* ERROR_NO_ASSOCIATION */, SE_ERR_NOASSOC);
    return FALSE;
  }
  std::string folder = info->lpDirectory && *info->lpDirectory ? plat::ToNativePath(info->lpDirectory) : "";
  if (!folder.empty()) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      plat::Fail(info, ERROR_PATH_NOT_FOUND, 3 /* SE_ERR_PNF */);
      return FALSE;
    }
  }
  std::wstring file = info->lpFile;
  std::string program;
  std::vector<std::string> args;
  if (plat::IsUrl(file)) {
    program = plat::FindInPath("xdg-open");
    if (program.empty()) {
      plat::LogNotice("ShellExecute: no xdg-open to open " + plat::Utf8(file));
      plat::Fail(info, 1155 /* ERROR_NO_ASSOCIATION */, SE_ERR_NOASSOC);
      return FALSE;
    }
    args.push_back(plat::Utf8(file));  // one argument, never parsed by a shell
  } else {
    std::string target = plat::ResolveFile(file, folder);
    if (target.empty()) {
      plat::Fail(info, ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
      return FALSE;
    }
    if (plat::IsWindowsProgram(target)) {
      program = target;
      if (info->lpParameters) args = plat::SplitCommandLine(info->lpParameters);
    } else {
      // A document or a folder: its associated program.
      program = plat::FindInPath("xdg-open");
      if (program.empty()) {
        plat::LogNotice("ShellExecute: no xdg-open to open " + target);
        plat::Fail(info, 1155 /* ERROR_NO_ASSOCIATION */, SE_ERR_NOASSOC);
        return FALSE;
      }
      args.push_back(target);
    }
  }
  int err = 0;
  pid_t pid = plat::Spawn(program, args, folder, &err);
  if (pid < 0) {
    plat::SetLastErrorFromErrno(err);
    DWORD code = GetLastError();
    plat::Fail(info, code, code == ERROR_FILE_NOT_FOUND ? SE_ERR_FNF : code == ERROR_ACCESS_DENIED ? 5 : 0);
    return FALSE;
  }
  auto process = std::make_shared<plat::ProcessObject>(pid);
  plat::WatchProcess(process);
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = plat::NewHandle(process);
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(42));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                               INT showCommand) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = hwnd;
  info.lpVerb = operation;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = directory;
  info.nShow = showCommand;
  ShellExecuteExW(&info);
  return info.hInstApp;
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process == GetCurrentProcess()) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto object = plat::ObjectAs<plat::ProcessObject>(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(plat::DispatcherLock());
  *exitCode = object->ExitCodeLocked();
  return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode) {
  if (process == GetCurrentProcess()) ExitProcess(exitCode);
  auto object = plat::ObjectAs<plat::ProcessObject>(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(plat::DispatcherLock());
  if (object->EndedLocked()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  object->TerminatingLocked(exitCode);
  kill(object->pid, SIGKILL);
  return TRUE;
}

DWORD WINAPI GetProcessId(HANDLE process) {
  if (process == GetCurrentProcess()) return GetCurrentProcessId();
  auto object = plat::ObjectAs<plat::ProcessObject>(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(object->pid);
}

void WINAPI ExitProcess(UINT exitCode) {
  // Ends at once, as the system expects; other threads are not wound down.
  std::fflush(nullptr);
  std::_Exit(static_cast<int>(exitCode));
}
