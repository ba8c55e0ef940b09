// Signature checks of files (WinVerifyTrust).
//
// A file's signature is detached: the file "<name>.sig" beside it holds the signature, made with
// SHA-256 by the publisher's private key (RSA or EC), of the whole file. It is checked with OpenSSL
// against the publisher's public key, a PEM file named by the setting HKCU
// "Software\Win32Layer\WinTrust" "PublisherKey" (REG_SZ). No key or no signature: not verified.
#pragma once
#include "windows.h"

typedef struct WINTRUST_FILE_INFO_ {
  DWORD cbStruct;
  LPCWSTR pcwszFilePath;
  HANDLE hFile;
  GUID* pgKnownSubject;
} WINTRUST_FILE_INFO, *PWINTRUST_FILE_INFO;

typedef struct _WINTRUST_DATA {
  DWORD cbStruct;
  LPVOID pPolicyCallbackData;
  LPVOID pSIPClientData;
  DWORD dwUIChoice;
  DWORD fdwRevocationChecks;
  DWORD dwUnionChoice;
  union {
    WINTRUST_FILE_INFO* pFile;
    void* pCatalog;
    void* pBlob;
    void* pSgnr;
    void* pCert;
  };
  DWORD dwStateAction;
  HANDLE hWVTStateData;
  WCHAR* pwszURLReference;
  DWORD dwProvFlags;
  DWORD dwUIContext;
  void* pSignatureSettings;
} WINTRUST_DATA, *PWINTRUST_DATA;

#define WTD_UI_ALL 1
#define WTD_UI_NONE 2
#define WTD_UI_NOBAD 3
#define WTD_UI_NOGOOD 4
#define WTD_REVOKE_NONE 0x00000000u
#define WTD_REVOKE_WHOLECHAIN 0x00000001u
#define WTD_CHOICE_FILE 1
#define WTD_STATEACTION_IGNORE 0x00000000u
#define WTD_STATEACTION_VERIFY 0x00000001u
#define WTD_STATEACTION_CLOSE 0x00000002u

#define TRUST_E_PROVIDER_UNKNOWN static_cast<LONG>(0x800B0001)
#define TRUST_E_ACTION_UNKNOWN static_cast<LONG>(0x800B0002)
#define TRUST_E_SUBJECT_FORM_UNKNOWN static_cast<LONG>(0x800B0003)
#define TRUST_E_SUBJECT_NOT_TRUSTED static_cast<LONG>(0x800B0004)
#define TRUST_E_NOSIGNATURE static_cast<LONG>(0x800B0100)
#define CERT_E_UNTRUSTEDROOT static_cast<LONG>(0x800B0109)
#define TRUST_E_BAD_DIGEST static_cast<LONG>(0x80096010)
#define CRYPT_E_FILE_ERROR static_cast<LONG>(0x80092003)

// 0 when the file's signature verifies; otherwise one of the codes above.
LONG WINAPI WinVerifyTrust(HWND window, GUID* action, LPVOID data);
