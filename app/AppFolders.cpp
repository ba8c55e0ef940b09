#include "AppFolders.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <string>

#include "DebugLog.h"

using namespace DuiLib;

CDuiString GetDefaultDataFolder() {
  CDuiString dir = CPaintManagerUI::GetInstancePath();
  dir += L"DefaultData";
  dir += L"\\";
  return dir;
}

CDuiString GetUserDataFolder() {
  WCHAR folder[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, folder, CSIDL_LOCAL_APPDATA, TRUE);
  std::wstring path = folder;
  path += L"\\KORVA-R512Zedar";
  if (!PathFileExistsW(path.c_str()) && !CreateDirectoryW(path.c_str(), nullptr))
    DebugLog(L"the user data folder could not be created: " + path);
  path += L"\\";
  return CDuiString(path.c_str());
}
