// Version, environment, and the COM, OLE and GDI calls that have no effect here.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "../include/plat/desktop_settings.h"
#include "../include/plat/text.h"
#include "../include/plat/windows_version.h"
#include "../include/objbase.h"
#include "../include/winbase.h"
#include "../include/wingdi.h"
#include "internal.h"

namespace {

struct ReportedVersion {
  std::atomic<DWORD> major{6};
  std::atomic<DWORD> minor{1};
};

void ReadVersionSetting(ReportedVersion& v) {
  v.major = 6;
  v.minor = 1;
  const char* setting = std::getenv("WIN32_WINDOWS_VERSION");
  unsigned major = 0, minor = 0;
  if (setting && std::sscanf(setting, "%u.%u", &major, &minor) == 2) {
    v.major = major;
    v.minor = minor;
  }
}

ReportedVersion& Version() {
  static ReportedVersion* v = [] {
    auto* made = new ReportedVersion;
    ReadVersionSetting(*made);
    return made;
  }();
  return *v;
}

}  // namespace

void plat::SetWindowsVersion(DWORD major, DWORD minor) {
  Version().major = major;
  Version().minor = minor;
}

void plat::ResetWindowsVersion() { ReadVersionSetting(Version()); }

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->dwMajorVersion = Version().major;
  info->dwMinorVersion = Version().minor;
  info->dwBuildNumber = info->dwMajorVersion == 6 && info->dwMinorVersion == 1 ? 7601 : 0;
  info->dwPlatformId = 2;  // VER_PLATFORM_WIN32_NT
  std::wmemset(info->szCSDVersion, 0, 128);
  return TRUE;
}

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  const char* value = name ? std::getenv(plat::Utf8(name).c_str()) : nullptr;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  std::wstring wide = plat::Wide(value);
  if (!buffer || wide.size() + 1 > size) return static_cast<DWORD>(wide.size() + 1);
  std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
  return static_cast<DWORD>(wide.size());
}

HRESULT WINAPI CoInitialize(LPVOID) {
  plat::LogNotice("CoInitialize: recorded");
  return S_OK;
}

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD mode) {
  plat::LogNotice("CoInitializeEx(" + std::to_string(mode) + "): recorded");
  return S_OK;
}

void WINAPI CoUninitialize() { plat::LogNotice("CoUninitialize: recorded"); }

HRESULT WINAPI OleInitialize(LPVOID) {
  plat::LogNotice("OleInitialize: recorded");
  return S_OK;
}

void WINAPI OleUninitialize() { plat::LogNotice("OleUninitialize: recorded"); }

namespace {

// Private fonts are remembered so that removal of a handle never added fails as on Windows.
std::mutex g_fontsLock;
std::set<HANDLE>& MemoryFonts() {
  static auto* fonts = new std::set<HANDLE>;
  return *fonts;
}
uintptr_t g_nextFont = 0x5000;

}  // namespace

HANDLE WINAPI AddFontMemResourceEx(PVOID data, DWORD size, PVOID, DWORD* fontCount) {
  if (!data || size == 0 || !fontCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  plat::LogNotice("AddFontMemResourceEx(" + std::to_string(size) + " bytes): recorded, not installed");
  *fontCount = 1;
  std::lock_guard<std::mutex> g(g_fontsLock);
  HANDLE h = reinterpret_cast<HANDLE>(g_nextFont += 4);
  MemoryFonts().insert(h);
  return h;
}

BOOL WINAPI RemoveFontMemResourceEx(HANDLE font) {
  std::lock_guard<std::mutex> g(g_fontsLock);
  if (MemoryFonts().erase(font) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  plat::LogNotice("RemoveFontMemResourceEx: recorded");
  return TRUE;
}

int WINAPI AddFontResourceExW(LPCWSTR name, DWORD, PVOID) {
  plat::LogNotice("AddFontResourceExW(" + plat::Utf8(name) + "): recorded, not installed");
  return 1;
}

BOOL WINAPI RemoveFontResourceExW(LPCWSTR name, DWORD, PVOID) {
  plat::LogNotice("RemoveFontResourceExW(" + plat::Utf8(name) + "): recorded");
  return TRUE;
}

namespace plat {
// The desktop's settings live in the user half; used when that half is linked in.
DesktopSettings GetDesktopSettings() __attribute__((weak));
}  // namespace plat

namespace {

SIZE ScreenSize() {
  if (plat::GetDesktopSettings) {
    plat::DesktopSettings s = plat::GetDesktopSettings();
    return SIZE{s.screenWidth, s.screenHeight};
  }
  SIZE size{1920, 1080};
  if (const char* e = std::getenv("WIN32_SCREEN_SIZE")) {
    int w = 0, h = 0;
    if (std::sscanf(e, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) size = SIZE{w, h};
  }
  return size;
}

}  // namespace

int WINAPI GetDeviceCaps(HDC, int index) {
  // A 96-dpi screen of the desktop's size.
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case HORZRES: return ScreenSize().cx;
    case VERTRES: return ScreenSize().cy;
    default: return 0;
  }
}

BOOL WINAPI DeleteObject(HGDIOBJ object) { return object ? TRUE : FALSE; }
