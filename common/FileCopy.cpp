#include "FileCopy.h"

#include <shlwapi.h>
#include <windows.h>

#include <string>

#include "DebugLog.h"
#include "FileStamp.h"
#include "ReplacingTemporary.h"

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
  ReplacingTemporary::RemoveStale(target);
  const ReplacingTemporary temporary(target);
  const DuiLib::CDuiString& tempPath = temporary.Path();
  if (!CopyFileW(source, tempPath, FALSE)) {
    LogFailure(L"copy failed", source);
    DeleteFileW(tempPath);
    return false;
  }
  if (!MoveFileExW(tempPath, temporary.Target(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    LogFailure(L"copy could not replace its target", target);
    DeleteFileW(tempPath);
    return false;
  }
  FileStamp::NoteWritten(target);
  return true;
}

namespace {

// Enough for any run of damages; past it the oldest names stay and the file is not moved.
constexpr int kMaxSetAsideNames = 1000;

bool SomethingAt(const DuiLib::CDuiString& path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

DuiLib::CDuiString FreeSetAsidePath(const DuiLib::CDuiString& path) {
  for (int n = 0; n < kMaxSetAsideNames; ++n) {
    DuiLib::CDuiString aside = path + L".bad";
    if (n > 0) aside += (L"." + std::to_wstring(n)).c_str();
    if (!SomethingAt(aside)) return aside;
  }
  return DuiLib::CDuiString();
}

bool SetDamagedFileAside(const DuiLib::CDuiString& path, const wchar_t* reason) {
  if (path.IsEmpty() || !SomethingAt(path)) return false;
  const std::wstring why = reason != nullptr ? std::wstring(L" (") + reason + L")" : std::wstring();
  // Without replacing: a name taken between the look and the move is passed over.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DuiLib::CDuiString aside = FreeSetAsidePath(path);
    if (aside.IsEmpty()) break;
    if (MoveFileExW(path, aside, 0)) {
      FileStamp::NoteWritten(path);
      DebugLog(std::wstring(L"damaged file ") + path.GetData() + why + L" set aside as " + aside.GetData());
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  LogFailure((std::wstring(L"a damaged file") + why + L" could not be set aside").c_str(), path);
  return false;
}
