// Path and string helpers of the shell.
#pragma once
#include "windows.h"

BOOL WINAPI PathFileExistsW(LPCWSTR path);
BOOL WINAPI PathIsDirectoryW(LPCWSTR path);
LPCWSTR WINAPI StrStrIW(LPCWSTR haystack, LPCWSTR needle);
LPWSTR WINAPI PathFindFileNameW(LPCWSTR path);
LPWSTR WINAPI PathFindExtensionW(LPCWSTR path);
BOOL WINAPI PathRemoveFileSpecW(LPWSTR path);
#define PathFileExists PathFileExistsW
#define StrStrI StrStrIW
