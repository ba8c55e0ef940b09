// Modules over dlopen: a ".dll" name is looked up as the same path with ".so", first beside the
// executable (as Windows searches the program folder first), then as given.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cwctype>
#include <string>
#include <vector>

#include "../include/plat/desktop_dir.h"
#include "../include/plat/text.h"
#include "../include/winbase.h"
#include "internal.h"

namespace {

void* MainProgram() {
  static void* handle = dlopen(nullptr, RTLD_NOW);
  return handle;
}

std::wstring WithSharedObjectSuffix(std::wstring name) {
  if (name.size() > 4) {
    std::wstring tail = name.substr(name.size() - 4);
    for (wchar_t& c : tail) c = plat::LowerCase(c);
    if (tail == L".dll") name = name.substr(0, name.size() - 4) + L".so";
  }
  return name;
}

DWORD CopyName(const std::wstring& text, LPWSTR name, DWORD size) {
  if (!name || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (text.size() < size) {
    std::wmemcpy(name, text.c_str(), text.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
  }
  // Truncated: as on Windows, size - 1 characters, a terminator, and the buffer size returned.
  std::wmemcpy(name, text.c_str(), size - 1);
  name[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

std::string Executable() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

HMODULE WINAPI LoadLibraryExW(LPCWSTR name, HANDLE, DWORD) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::wstring wide = WithSharedObjectSuffix(name);
  std::string path = plat::ToNativePath(wide.c_str());
  std::vector<std::string> candidates;
  if (!path.empty() && path[0] == '/') {
    candidates.push_back(path);
  } else {
    std::wstring besideProgram = plat::ProgramFolder() + wide;
    candidates.push_back(plat::ToNativePath(besideProgram.c_str()));
    candidates.push_back("./" + path);
    if (path.find('/') == std::string::npos) candidates.push_back(path);  // the loader's own search
  }
  std::string lastError;
  for (const std::string& candidate : candidates) {
    if (candidate.find('/') != std::string::npos && access(candidate.c_str(), F_OK) != 0) continue;
    if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      SetLastError(ERROR_SUCCESS);
      return static_cast<HMODULE>(handle);
    }
    if (const char* e = dlerror()) lastError = e;
  }
  plat::LogNotice("LoadLibrary(" + plat::Utf8(name) + ") failed" + (lastError.empty() ? "" : ": " + lastError));
  SetLastError(lastError.empty() ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT);
  return nullptr;
}

HMODULE WINAPI LoadLibraryW(LPCWSTR name) { return LoadLibraryExW(name, nullptr, 0); }

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
  if (!module || !name || reinterpret_cast<uintptr_t>(name) < 0x10000) {
    // Exports by ordinal do not exist on this side.
    SetLastError(module ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* symbol = dlsym(module, name);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  if (!module || module == static_cast<HMODULE>(MainProgram())) {
    SetLastError(ERROR_INVALID_HANDLE);
    return module ? TRUE : FALSE;
  }
  if (dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR name) {
  if (!name) return static_cast<HMODULE>(MainProgram());
  std::string path = plat::ToNativePath(WithSharedObjectSuffix(name).c_str());
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlclose(handle);  // RTLD_NOLOAD took a reference; the module stays loaded by its owner
  return static_cast<HMODULE>(handle);
}

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD size) {
  std::string path;
  if (!module || module == static_cast<HMODULE>(MainProgram())) {
    path = Executable();
  } else {
    struct link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    path = (map->l_name && *map->l_name) ? map->l_name : Executable();
    if (char* real = realpath(path.c_str(), nullptr)) {
      path = real;
      free(real);
    }
  }
  return CopyName(plat::ToSystemPath(path), name, size);
}
