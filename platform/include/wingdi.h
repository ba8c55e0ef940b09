// The GDI calls of the system: private fonts (recorded) and device capabilities.
#pragma once
#include "windef.h"

#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define HORZRES 8
#define VERTRES 10
#define FR_PRIVATE 0x10

HANDLE WINAPI AddFontMemResourceEx(PVOID data, DWORD size, PVOID reserved, DWORD* fontCount);
BOOL WINAPI RemoveFontMemResourceEx(HANDLE font);
int WINAPI AddFontResourceExW(LPCWSTR name, DWORD flags, PVOID reserved);
BOOL WINAPI RemoveFontResourceExW(LPCWSTR name, DWORD flags, PVOID reserved);
int WINAPI GetDeviceCaps(HDC dc, int index);
BOOL WINAPI DeleteObject(HGDIOBJ object);
