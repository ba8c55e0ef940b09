// The Microsoft C runtime extras that the system's sources use.
#pragma once
#include <cstdio>
#include "windef.h"

FILE* _wfopen(const wchar_t* name, const wchar_t* mode);
int _wfopen_s(FILE** file, const wchar_t* name, const wchar_t* mode);
int _wtoi(const wchar_t* text);
long _wtol(const wchar_t* text);
double _wtof(const wchar_t* text);
int _wcsicmp(const wchar_t* a, const wchar_t* b);
int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t n);
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t n);
wchar_t* _wcslwr(wchar_t* text);
wchar_t* _wcsupr(wchar_t* text);
wchar_t* _itow(int value, wchar_t* out, int radix);
char* _itoa(int value, char* out, int radix);
int wcscpy_s(wchar_t* dest, size_t size, const wchar_t* src);
int wcsncpy_s(wchar_t* dest, size_t size, const wchar_t* src, size_t count);
int wcscat_s(wchar_t* dest, size_t size, const wchar_t* src);
int strcpy_s(char* dest, size_t size, const char* src);
int strcat_s(char* dest, size_t size, const char* src);
int memcpy_s(void* dest, size_t destSize, const void* src, size_t count);
int swprintf_s(wchar_t* out, size_t size, const wchar_t* format, ...);
int sprintf_s(char* out, size_t size, const char* format, ...);
int _snwprintf_s(wchar_t* out, size_t size, size_t count, const wchar_t* format, ...);

template <size_t N> int wcscpy_s(wchar_t (&dest)[N], const wchar_t* src) { return wcscpy_s(dest, N, src); }
template <size_t N> int wcscat_s(wchar_t (&dest)[N], const wchar_t* src) { return wcscat_s(dest, N, src); }
template <size_t N> int strcpy_s(char (&dest)[N], const char* src) { return strcpy_s(dest, N, src); }
template <size_t N, typename... A> int swprintf_s(wchar_t (&out)[N], const wchar_t* format, A... args) {
  return swprintf_s(out, N, format, args...);
}
template <size_t N, typename... A> int sprintf_s(char (&out)[N], const char* format, A... args) {
  return sprintf_s(out, N, format, args...);
}
#ifndef _TRUNCATE
#define _TRUNCATE ((size_t)-1)
#endif
