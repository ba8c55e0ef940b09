// Downloaded packages: where they are stored, how they are named, the check of their signature and
// their start. A package is stored only in the user's private folder, under a plain file name, and is
// started only when its signature verifies right before the start.
#pragma once
#include <windows.h>

#include "HttpClient.h"
#include "UIString.h"

// "<local application data>\KORVA-R512Zedar\UpdateData\": made private to the user (nobody else may
// enter it) and refused when it belongs to someone else. Empty, and logged, when it cannot be had.
DuiLib::CDuiString GetPackageFolder();

// The name stripped to a plain file name: the part after the last folder separator, without control
// characters, the characters \ / : * ? " < > | and leading or trailing dots and blanks, at most 120
// characters. Empty when nothing usable remains ("..", "a/").
DuiLib::CDuiString PackageFileName(const DuiLib::CDuiString& name);

// GetPackageFolder() + PackageFileName(name) + ".exe"; empty when either part is empty.
DuiLib::CDuiString MakePackagePath(const DuiLib::CDuiString& name);

// The address of a package's signature: ".sig" appended to the path, before any query.
DuiLib::CDuiString SignatureUrl(const DuiLib::CDuiString& packageUrl);

// A detached signature is a few kilobytes; a longer one is refused.
constexpr ULONGLONG kMaxSignatureBytes = 64 * 1024;

// The bounds of a package's download: DownloadFile's rate floor and deadline, and a size that fits
// the kind (an installer of the program is some tens of megabytes, a firmware package a few).
constexpr ULONGLONG kMaxInstallerBytes = 128ULL * 1024 * 1024;
constexpr ULONGLONG kMaxFirmwarePackageBytes = 32ULL * 1024 * 1024;
DownloadLimits PackageDownloadLimits(bool applicationInstaller);

enum class PackageDownload {
  Fetched,
  Failed,   // the package or its signature did not arrive (the reason is logged once)
  Refused,  // the server has no usable signature for it: the package is not fetched
  Stopped,
};

// Fetches the package's signature to "<localPath>.sig", then the package to localPath with progress
// (DownloadFile, within PackageDownloadLimits). A package without a usable signature (none on the
// server, an empty one, or one longer than kMaxSignatureBytes) is not fetched: the progress gets one
// call with total 0. When the package does not arrive whole, its signature is deleted too.
PackageDownload DownloadPackage(const DuiLib::CDuiString& url, const DuiLib::CDuiString& localPath,
                                DownloadProgressCallback progress, void* context, HANDLE stopEvent = nullptr,
                                bool applicationInstaller = false);

enum class PackageCheck {
  Verified,
  NoSignature,   // no "<file>.sig"
  BadSignature,  // the signature does not match the file and the publisher's key
  NotTrusted,    // no publisher key is set, or it cannot be used
  Unreadable,    // the file cannot be read
};

// The system's verification of the package's signature (WinVerifyTrust), logged when it fails.
PackageCheck VerifyPackage(const DuiLib::CDuiString& path);

enum class PackageRun {
  Refused,    // the signature did not verify: nothing was started
  NotStarted, // the start failed
  Started,    // an application installer runs on its own (not waited for)
  Succeeded,  // a firmware package ended with exit code 0
  Failed,     // a firmware package ended with another code
  Stopped,    // the stop event was set while a firmware package ran (the package keeps running)
};

// Verifies the package and starts it (a package that does not verify is deleted with its signature):
// an application installer with "open", shown, without waiting;
// a firmware package hidden, waiting for its end or the stop event. exitCode, when given, receives the
// firmware package's exit code.
PackageRun RunVerifiedPackage(const DuiLib::CDuiString& path, bool applicationInstaller, HANDLE stopEvent,
                              DWORD* exitCode = nullptr);
