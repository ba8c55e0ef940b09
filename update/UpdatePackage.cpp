// Downloaded packages: storing, checking and starting them.
#include "UpdatePackage.h"

#include <shellapi.h>
#include <shlobj.h>
#include <softpub.h>

#include "DebugLog.h"
#include "UpdateComponents.h"
#include "plat/private_folder.h"

namespace {

void LogPackage(LPCWSTR what, const DuiLib::CDuiString& path) {
  DuiLib::CDuiString line;
  line.Format(L"%s: %s", what, path.GetData());
  DebugLog(line);
}

bool IsStripped(wchar_t c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case L'\\': case L'/': case L':': case L'*': case L'?': case L'"': case L'<': case L'>': case L'|':
      return true;
    default:
      return false;
  }
}

}  // namespace

DuiLib::CDuiString GetPackageFolder() {
  WCHAR appData[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_LOCAL_APPDATA, TRUE)) {
    DebugLog(L"GetPackageFolder: the local application data folder is not available");
    return L"";
  }
  DuiLib::CDuiString product = DuiLib::CDuiString(appData) + L"\\" + kProductKey;
  CreateDirectoryW(product, nullptr);  // the user data folder, created when missing
  DuiLib::CDuiString folder = product + L"\\UpdateData";
  if (!plat::CreatePrivateFolder(folder)) {
    LogPackage(L"GetPackageFolder: the folder cannot be made private to the user", folder);
    return L"";
  }
  return folder + L"\\";
}

DuiLib::CDuiString PackageFileName(const DuiLib::CDuiString& name) {
  int start = 0;
  for (int i = 0; i < name.GetLength(); ++i)
    if (name[i] == L'/' || name[i] == L'\\') start = i + 1;
  std::wstring plain;
  for (int i = start; i < name.GetLength(); ++i)
    if (!IsStripped(name[i])) plain += name[i];
  size_t first = plain.find_first_not_of(L". ");
  if (first == std::wstring::npos) return L"";
  size_t last = plain.find_last_not_of(L". ");
  plain = plain.substr(first, last - first + 1);
  if (plain.size() > 120) plain.resize(120);
  return DuiLib::CDuiString(plain.c_str());
}

DuiLib::CDuiString MakePackagePath(const DuiLib::CDuiString& name) {
  DuiLib::CDuiString plain = PackageFileName(name);
  if (plain.IsEmpty()) {
    LogPackage(L"MakePackagePath: no plain file name in", name);
    return L"";
  }
  DuiLib::CDuiString folder = GetPackageFolder();
  if (folder.IsEmpty()) return L"";
  return folder + plain + L".exe";
}

DuiLib::CDuiString SignatureUrl(const DuiLib::CDuiString& packageUrl) {
  int end = packageUrl.GetLength();
  for (int i = 0; i < packageUrl.GetLength(); ++i)
    if (packageUrl[i] == L'?' || packageUrl[i] == L'#') {
      end = i;
      break;
    }
  return packageUrl.Left(end) + L".sig" + packageUrl.Mid(end);
}

DownloadLimits PackageDownloadLimits(bool applicationInstaller) {
  DownloadLimits limits;
  limits.maxBytes = applicationInstaller ? kMaxInstallerBytes : kMaxFirmwarePackageBytes;
  return limits;
}

PackageDownload DownloadPackage(const DuiLib::CDuiString& url, const DuiLib::CDuiString& localPath,
                                DownloadProgressCallback progress, void* context, HANDLE stopEvent,
                                bool applicationInstaller) {
  if (url.IsEmpty() || localPath.IsEmpty()) {
    DebugLog(L"DownloadPackage: no address or no file to store the package in");
    if (progress) progress(0, 0, context);
    return PackageDownload::Failed;
  }
  const DownloadLimits limits = PackageDownloadLimits(applicationInstaller);
  const DuiLib::CDuiString signaturePath = localPath + L".sig";
  DeleteFileW(signaturePath);  // a signature left from before must not stand for this package
  DownloadLimits signatureLimits = limits;
  signatureLimits.maxBytes = kMaxSignatureBytes;
  DownloadResult fetched;
  if (!DownloadFile(SignatureUrl(url), signaturePath, nullptr, nullptr, stopEvent, signatureLimits, &fetched)) {
    if (fetched.failure == DownloadFailure::Stopped) return PackageDownload::Stopped;
    // DownloadFile has told why. Only a signature that the server lacks or that is of no use makes
    // the package unsigned; one that did not come for its transfer or another status is a failure.
    const bool missing = fetched.failure == DownloadFailure::HttpStatus && (fetched.status == 404 || fetched.status == 410);
    const bool unusable = fetched.failure == DownloadFailure::TooLarge || fetched.failure == DownloadFailure::Empty;
    if (progress) progress(0, 0, context);
    if (!missing && !unusable) return PackageDownload::Failed;
    LogPackage(L"DownloadPackage: the package has no usable signature and is not fetched", url);
    return PackageDownload::Refused;
  }
  DownloadResult package;
  if (DownloadFile(url, localPath, progress, context, stopEvent, limits, &package)) return PackageDownload::Fetched;
  DeleteFileW(signaturePath);  // no package, so its signature stands for nothing
  return package.failure == DownloadFailure::Stopped ? PackageDownload::Stopped : PackageDownload::Failed;
}

PackageCheck VerifyPackage(const DuiLib::CDuiString& path) {
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path;
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG status = WinVerifyTrust(nullptr, &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(nullptr, &action, &data);
  switch (status) {
    case ERROR_SUCCESS:
      return PackageCheck::Verified;
    case TRUST_E_NOSIGNATURE:
      LogPackage(L"VerifyPackage: the package is not signed", path);
      return PackageCheck::NoSignature;
    case TRUST_E_BAD_DIGEST:
      LogPackage(L"VerifyPackage: the signature does not match the package", path);
      return PackageCheck::BadSignature;
    case CRYPT_E_FILE_ERROR:
      LogPackage(L"VerifyPackage: the package cannot be read", path);
      return PackageCheck::Unreadable;
    default:
      LogPackage(L"VerifyPackage: the package's publisher is not trusted", path);
      return PackageCheck::NotTrusted;
  }
}

PackageRun RunVerifiedPackage(const DuiLib::CDuiString& path, bool applicationInstaller, HANDLE stopEvent,
                              DWORD* exitCode) {
  if (VerifyPackage(path) != PackageCheck::Verified) {
    // A package that does not verify is of no use and must not be taken for one later.
    if (DeleteFileW(path)) LogPackage(L"RunVerifiedPackage: the refused package was deleted", path);
    DeleteFileW(path + L".sig");
    return PackageRun::Refused;
  }
  if (applicationInstaller) {
    HINSTANCE started = ShellExecuteW(nullptr, L"open", path, nullptr, nullptr, SW_SHOW);
    if (reinterpret_cast<INT_PTR>(started) <= 32) {
      LogPackage(L"RunVerifiedPackage: the installer cannot be started", path);
      return PackageRun::NotStarted;
    }
    return PackageRun::Started;
  }
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = path;
  info.nShow = SW_HIDE;
  if (!ShellExecuteExW(&info) || !info.hProcess) {
    LogPackage(L"RunVerifiedPackage: the package cannot be started", path);
    return PackageRun::NotStarted;
  }
  // The stop comes first: a stop asked for while the package ends is a stop.
  HANDLE waits[] = {stopEvent, info.hProcess};
  DWORD woke = stopEvent ? WaitForMultipleObjects(2, waits, FALSE, INFINITE)
                         : WaitForSingleObject(info.hProcess, INFINITE) + 1;
  PackageRun outcome = PackageRun::Stopped;
  if (woke == WAIT_OBJECT_0 + 1) {
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    if (exitCode) *exitCode = code;
    outcome = code == 0 ? PackageRun::Succeeded : PackageRun::Failed;
    if (code != 0) {
      DuiLib::CDuiString line;
      line.Format(L"RunVerifiedPackage: the package ended with code %u: %s", static_cast<unsigned>(code), path.GetData());
      DebugLog(line);
    }
  }
  CloseHandle(info.hProcess);
  return outcome;
}
