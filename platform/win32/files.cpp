// Files and folders by name: CreateFileW, copies, moves, attributes, folder listings, special folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <exception>
#include <string>
#include <vector>

#include "../include/plat/caught_error.h"
#include "../include/plat/desktop_dir.h"
#include "../include/plat/private_folder.h"
#include "../include/plat/text.h"
#include "../include/shlobj.h"
#include "../include/shlwapi.h"
#include "file_object.h"
#include "internal.h"

namespace plat {
namespace {

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ENOENT means a missing file when its folder exists, a missing path otherwise.
void SetMissing(const std::string& path) {
  SetLastError(IsFolder(ParentOf(path)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
}

void SetErrorFor(const std::string& path, int err) {
  if (err == ENOENT)
    SetMissing(path);
  else
    SetLastErrorFromErrno(err);
}

bool CopyContents(const std::string& from, const std::string& to, bool failIfExists) {
  // Not blocking: a pipe in the source's place would otherwise hold the open until someone writes to it.
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) {
    SetErrorFor(from, errno);
    return false;
  }
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(in, F_SETFL, 0) != 0) {
    close(in);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0),
                 st.st_mode & 0777);
  if (out < 0) {
    int err = errno;
    close(in);
    if (err == EEXIST)
      SetLastError(ERROR_FILE_EXISTS);
    else
      SetErrorFor(to, err);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (!ok) SetLastErrorFromErrno(errno ? errno : EIO);
  close(in);
  if (close(out) != 0 && ok) {
    SetLastErrorFromErrno(errno);
    ok = false;
  }
  return ok;
}

// '*' any run, '?' any one character; compared without case.
bool Matches(const wchar_t* pattern, const wchar_t* name) {
  if (*pattern == 0) return *name == 0;
  if (*pattern == L'*') {
    for (const wchar_t* p = name;; ++p) {
      if (Matches(pattern + 1, p)) return true;
      if (*p == 0) return false;
    }
  }
  if (*name == 0) return false;
  if (*pattern == L'?' || plat::LowerCase(*pattern) == plat::LowerCase(*name))
    return Matches(pattern + 1, name + 1);
  return false;
}

FILETIME ToFileTime(const struct timespec& t) {
  // 100 ns units since 1601-01-01.
  uint64_t v = (static_cast<uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

DWORD AttributesOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

class FindObject : public KernelObject {
 public:
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

void FillFindData(const std::string& folder, const std::string& name, WIN32_FIND_DATAW* data) {
  std::memset(data, 0, sizeof *data);
  struct stat st;
  if (stat((folder + "/" + name).c_str(), &st) == 0) {
    data->dwFileAttributes = AttributesOf(st);
    data->ftCreationTime = ToFileTime(st.st_ctim);
    data->ftLastAccessTime = ToFileTime(st.st_atim);
    data->ftLastWriteTime = ToFileTime(st.st_mtim);
    if (!S_ISDIR(st.st_mode)) {
      data->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
      data->nFileSizeLow = static_cast<DWORD>(st.st_size);
    }
  }
  std::wstring wide = Wide(name);
  size_t n = std::min(wide.size(), static_cast<size_t>(MAX_PATH - 1));
  std::wmemcpy(data->cFileName, wide.data(), n);
  data->cFileName[n] = 0;
}

DWORD CopyOut(const std::wstring& text, LPWSTR buffer, DWORD size) {
  // Windows convention: the length without the terminator, or the size needed including it.
  if (!buffer || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

bool MakeFolders(const std::string& path) {
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
    mkdir(path.substr(0, pos).c_str(), 0755);
  return mkdir(path.c_str(), 0755) == 0 || IsFolder(path);
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

std::string Home() { return EnvOr("HOME", "/tmp"); }

}  // namespace

DWORD ReadWholeFile(const std::string& path, std::string* bytes) {
  bytes->clear();
  // Not blocking: a pipe in the file's place would otherwise hold the open until someone writes to it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return IsFolder(ParentOf(path)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    if (err == ENOTDIR) return ERROR_PATH_NOT_FOUND;
    SetLastErrorFromErrno(err);
    return GetLastError();
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;  // as Windows opens a folder
  // The settings files this reads are a few kilobytes; one far larger is not one of them.
  if (st.st_size > kMaxWholeFile) return ERROR_FILE_TOO_LARGE;
  bytes->reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes->clear();
      SetLastErrorFromErrno(errno);
      return GetLastError() == ERROR_GEN_FAILURE ? ERROR_READ_FAULT : GetLastError();
    }
    if (n == 0) return ERROR_SUCCESS;
    bytes->append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace plat

using plat::FileObject;

HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                          DWORD flags, HANDLE) try {
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  bool handled = false;
  HANDLE opened = plat::OpenRegisteredPath(name, access, share, disposition, flags, &handled);
  if (handled) return opened;

  std::string path = plat::ToNativePath(name);
  const bool reads = access & (GENERIC_READ | GENERIC_ALL);
  const bool writes = access & (GENERIC_WRITE | GENERIC_ALL);
  struct stat st;
  const bool existed = stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  int oflags = O_CLOEXEC | (writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY);
  switch (disposition) {
    case CREATE_NEW:
      if (existed) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      oflags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      oflags |= O_CREAT;
      break;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
      if (!existed) {
        plat::SetMissing(path);
        return INVALID_HANDLE_VALUE;
      }
      if (disposition == TRUNCATE_EXISTING && !writes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  int fd = open(path.c_str(), oflags, 0666);
  if (fd < 0 && errno == EACCES && access == 0) fd = open(path.c_str(), O_PATH | O_CLOEXEC);  // attributes only
  if (fd < 0) {
    int err = errno;
    if (err == EEXIST)
      SetLastError(ERROR_FILE_EXISTS);
    else
      plat::SetErrorFor(path, err);
    return INVALID_HANDLE_VALUE;
  }
  fstat(fd, &st);
  if (!FileObject::ShareAllows(st.st_dev, st.st_ino, access, share)) {
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  if ((disposition == CREATE_ALWAYS && existed) || disposition == TRUNCATE_EXISTING) {
    if (ftruncate(fd, 0) != 0) {
      plat::SetLastErrorFromErrno(errno);
      close(fd);
      return INVALID_HANDLE_VALUE;
    }
  }
  (void)flags;  // overlapped files complete synchronously
  HANDLE h = plat::NewHandle(std::make_shared<FileObject>(fd, access, share, st.st_dev, st.st_ino));
  SetLastError((existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)) ? ERROR_ALREADY_EXISTS
                                                                                          : ERROR_SUCCESS);
  return h;
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("CreateFileW"));
  return INVALID_HANDLE_VALUE;
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  auto f = plat::ObjectAs<FileObject>(file);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t offset = distanceHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                       static_cast<uint32_t>(distance))
                                : static_cast<int64_t>(distance);
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  off_t r = lseek(f->fd(), static_cast<off_t>(offset), whence);
  if (r < 0) {
    SetLastError(errno == EINVAL ? 131 /* ERROR_NEGATIVE_SEEK */ : ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(r) >> 32);
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(r);
}

BOOL WINAPI SetEndOfFile(HANDLE file) {
  auto f = plat::ObjectAs<FileObject>(file);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  off_t at = lseek(f->fd(), 0, SEEK_CUR);
  if (at < 0 || ftruncate(f->fd(), at) != 0) {
    plat::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE file) {
  auto f = plat::ObjectAs<FileObject>(file);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (fsync(f->fd()) != 0) {
    plat::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR name) try {
  std::string path = plat::ToNativePath(name);
  if (plat::IsFolder(path)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(path.c_str()) != 0) {
    plat::SetErrorFor(path, errno);
    return FALSE;
  }
  return TRUE;
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("DeleteFileW"));
  return FALSE;
}

BOOL WINAPI CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) try {
  std::string from = plat::ToNativePath(existing), to = plat::ToNativePath(target);
  struct stat a, b;
  if (stat(from.c_str(), &a) == 0 && stat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
    // Copying a file onto itself would truncate it.
    SetLastError(failIfExists ? ERROR_FILE_EXISTS : ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  return plat::CopyContents(from, to, failIfExists != FALSE) ? TRUE : FALSE;
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("CopyFileW"));
  return FALSE;
}

BOOL WINAPI MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) try {
  std::string from = plat::ToNativePath(existing), to = plat::ToNativePath(target);
  struct stat a, b;
  if (lstat(from.c_str(), &a) != 0) {
    plat::SetErrorFor(from, errno);
    return FALSE;
  }
  if (lstat(to.c_str(), &b) == 0) {
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
      // The same file under another case of its name: rename to the name as written.
      std::wstring written = target;
      size_t cut = written.find_last_of(L"\\/");
      to = plat::ParentOf(to) + "/" + plat::Utf8(cut == std::wstring::npos ? written : written.substr(cut + 1));
    } else if (!(flags & MOVEFILE_REPLACE_EXISTING) || S_ISDIR(b.st_mode)) {
      SetLastError(S_ISDIR(b.st_mode) ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS);
      return FALSE;
    }
  }
  if (rename(from.c_str(), to.c_str()) == 0) return TRUE;
  if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(a.st_mode)) {
    if (!plat::CopyContents(from, to, false)) return FALSE;
    unlink(from.c_str());
    return TRUE;
  }
  plat::SetErrorFor(errno == ENOENT ? to : from, errno);
  return FALSE;
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("MoveFileExW"));
  return FALSE;
}

BOOL WINAPI MoveFileW(LPCWSTR existing, LPCWSTR target) { return MoveFileExW(existing, target, MOVEFILE_COPY_ALLOWED); }

BOOL WINAPI CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) try {
  std::string native = plat::ToNativePath(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (mkdir(native.c_str(), 0755) != 0) {
    if (errno == EEXIST)
      SetLastError(ERROR_ALREADY_EXISTS);
    else if (errno == ENOENT)
      SetLastError(ERROR_PATH_NOT_FOUND);
    else
      plat::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("CreateDirectoryW"));
  return FALSE;
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR path) try {
  std::string native = plat::ToNativePath(path);
  if (rmdir(native.c_str()) != 0) {
    if (errno == ENOTDIR)
      SetLastError(ERROR_DIRECTORY);
    else
      plat::SetErrorFor(native, errno);
    return FALSE;
  }
  return TRUE;
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("RemoveDirectoryW"));
  return FALSE;
}

DWORD WINAPI GetFileAttributesW(LPCWSTR name) try {
  std::string path = plat::ToNativePath(name);
  struct stat st;
  if (!name || stat(path.c_str(), &st) != 0) {
    plat::SetErrorFor(path, name ? errno : ENOENT);
    return INVALID_FILE_ATTRIBUTES;
  }
  return plat::AttributesOf(st);
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("GetFileAttributesW"));
  return INVALID_FILE_ATTRIBUTES;
}

BOOL WINAPI GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) try {
  if (!name || !info || level != GetFileExInfoStandard) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = plat::ToNativePath(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    plat::SetErrorFor(path, errno);
    return FALSE;
  }
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = plat::AttributesOf(st);
  data->ftCreationTime = plat::ToFileTime(st.st_ctim);
  data->ftLastAccessTime = plat::ToFileTime(st.st_atim);
  data->ftLastWriteTime = plat::ToFileTime(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) {
    data->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    data->nFileSizeLow = static_cast<DWORD>(st.st_size);
  }
  return TRUE;
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("GetFileAttributesExW"));
  return FALSE;
}

HANDLE WINAPI FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) try {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::wstring full = pattern;
  size_t cut = full.find_last_of(L"\\/");
  std::wstring folderPart = cut == std::wstring::npos ? L"." : full.substr(0, cut == 0 ? 1 : cut);
  std::wstring namePattern = cut == std::wstring::npos ? full : full.substr(cut + 1);
  if (namePattern == L"*.*") namePattern = L"*";  // as on Windows, "*.*" also lists names without a dot
  std::string folder = plat::ToNativePath(folderPart.c_str());
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<plat::FindObject>();
  while (dirent* e = readdir(dir)) {
    std::wstring name = plat::Wide(e->d_name);
    if (!plat::Matches(namePattern.c_str(), name.c_str())) continue;
    find->entries.emplace_back();
    plat::FillFindData(folder, e->d_name, &find->entries.back());
  }
  closedir(dir);
  if (find->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = find->entries[0];
  find->next = 1;
  return plat::NewHandle(find);
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("FindFirstFileW"));
  return INVALID_HANDLE_VALUE;
}

BOOL WINAPI FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data) {
  auto find = plat::ObjectAs<plat::FindObject>(handle);
  if (!find || !data) {
    SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (find->next >= find->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = find->entries[find->next++];
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE handle) {
  if (!plat::ObjectAs<plat::FindObject>(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(handle);
}

DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buffer) try {
  std::string dir = plat::EnvOr("TMPDIR", "/tmp");
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return plat::CopyOut(plat::ToSystemPath(dir + "/"), buffer, size);
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("GetTempPathW"));
  return 0;
}

DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR buffer) try {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) {
    plat::SetLastErrorFromErrno(errno);
    return 0;
  }
  return plat::CopyOut(plat::ToSystemPath(cwd), buffer, size);
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("GetCurrentDirectoryW"));
  return 0;
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR path) try {
  std::string native = plat::ToNativePath(path);
  if (chdir(native.c_str()) != 0) {
    plat::SetErrorFor(native, errno);
    return FALSE;
  }
  return TRUE;
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("SetCurrentDirectoryW"));
  return FALSE;
}

BOOL WINAPI SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) try {
  std::string folder;
  switch (csidl) {
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_APPDATA:
      folder = plat::EnvOr("XDG_DATA_HOME", plat::Home() + "/.local/share");
      break;
    case CSIDL_PERSONAL:
      folder = plat::Home() + "/Documents";
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (create) plat::MakeFolders(folder);
  if (!plat::IsFolder(folder)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::wstring system = plat::ToSystemPath(folder);
  if (system.size() >= MAX_PATH) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::wmemcpy(path, system.c_str(), system.size() + 1);
  return TRUE;
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("SHGetSpecialFolderPathW"));
  return FALSE;
}

BOOL WINAPI PathFileExistsW(LPCWSTR path) try {
  if (!path || !*path) return FALSE;
  struct stat st;
  return stat(plat::ToNativePath(path).c_str(), &st) == 0 ? TRUE : FALSE;
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("PathFileExistsW"));
  return FALSE;
}

BOOL WINAPI PathIsDirectoryW(LPCWSTR path) try {
  return path && plat::IsFolder(plat::ToNativePath(path)) ? TRUE : FALSE;
} catch (const std::exception&) {
  SetLastError(plat::CaughtError("PathIsDirectoryW"));
  return FALSE;
}

namespace plat {

bool CreatePrivateFolder(LPCWSTR path) try {
  std::string native = ToNativePath(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (native.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  struct stat st;
  if (lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if ((st.st_mode & 077) != 0 && chmod(native.c_str(), 0700) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
} catch (const std::exception&) {
  SetLastError(CaughtError("CreatePrivateFolder"));
  return false;
}

}  // namespace plat
