#include "DebugLog.h"

void DebugLog(LPCWSTR text) {
  if (text == nullptr) return;
  OutputDebugStringW(text);
}

void DebugLog(const std::wstring& text) { OutputDebugStringW(text.c_str()); }
