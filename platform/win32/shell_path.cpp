// The shell's string and path helpers.
#include <cwctype>

#include "../include/plat/text.h"
#include "../include/shlwapi.h"

LPCWSTR WINAPI StrStrIW(LPCWSTR haystack, LPCWSTR needle) {
  if (!haystack || !needle) return nullptr;
  if (!*needle) return haystack;
  for (const wchar_t* h = haystack; *h; ++h) {
    const wchar_t* a = h;
    const wchar_t* b = needle;
    while (*a && *b && plat::LowerCase(*a) == plat::LowerCase(*b)) ++a, ++b;
    if (!*b) return h;
  }
  return nullptr;
}

LPWSTR WINAPI PathFindFileNameW(LPCWSTR path) {
  const wchar_t* name = path;
  for (const wchar_t* p = path; p && *p; ++p)
    if ((*p == L'\\' || *p == L'/' || *p == L':') && p[1]) name = p + 1;
  return const_cast<LPWSTR>(name);
}

LPWSTR WINAPI PathFindExtensionW(LPCWSTR path) {
  if (!path) return nullptr;
  const wchar_t* dot = nullptr;
  const wchar_t* p = path;
  for (; *p; ++p) {
    if (*p == L'\\' || *p == L'/' || *p == L' ')
      dot = nullptr;
    else if (*p == L'.')
      dot = p;
  }
  return const_cast<LPWSTR>(dot ? dot : p);  // the terminator when there is no extension
}

BOOL WINAPI PathRemoveFileSpecW(LPWSTR path) {
  if (!path) return FALSE;
  wchar_t* last = nullptr;
  for (wchar_t* p = path; *p; ++p)
    if (*p == L'\\' || *p == L'/') last = p;
  if (!last) {
    if (!*path) return FALSE;
    *path = 0;
    return TRUE;
  }
  // Keep the root separator of an absolute path.
  wchar_t* cut = last == path ? last + 1 : last;
  if (!*cut) return FALSE;
  *cut = 0;
  return TRUE;
}
