#include "FileCopy.h"

#include <shlwapi.h>
#include <windows.h>

#include <string>

#include "DebugLog.h"

namespace {

void LogFailure(const wchar_t* what, const DuiLib::CDuiString& path) {
  DebugLog(std::wstring(what) + L" (error " + std::to_wstring(GetLastError()) + L"): " + path.GetData());
}

}  // namespace

bool CopyFileReplacing(const DuiLib::CDuiString& source, const DuiLib::CDuiString& target) {
  if (source.IsEmpty() || target.IsEmpty()) return false;
  if (!PathFileExistsW(source)) {
    DebugLog(std::wstring(L"copy refused, the source does not exist: ") + source.GetData());
    return false;
  }
  DuiLib::CDuiString tempPath;
  tempPath.Format(L"%s.%lu-%lu.tmp", target.GetData(), static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long>(GetCurrentThreadId()));
  if (!CopyFileW(source, tempPath, FALSE)) {
    LogFailure(L"copy failed", source);
    DeleteFileW(tempPath);
    return false;
  }
  if (!MoveFileExW(tempPath, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    LogFailure(L"copy could not replace its target", target);
    DeleteFileW(tempPath);
    return false;
  }
  return true;
}

bool SetDamagedFileAside(const DuiLib::CDuiString& path) {
  if (path.IsEmpty() || !PathFileExistsW(path)) return false;
  const DuiLib::CDuiString aside = path + L".bad";
  if (!MoveFileExW(path, aside, MOVEFILE_REPLACE_EXISTING)) {
    LogFailure(L"a damaged file could not be set aside", path);
    return false;
  }
  DebugLog(std::wstring(L"damaged file set aside as ") + aside.GetData());
  return true;
}
