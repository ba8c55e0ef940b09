#include "DebugLog.h"

#include <plat/debug.h>

void DebugLog(LPCWSTR text) {
  if (text == nullptr) return;
  OutputDebugStringW(text);
}

void DebugLog(const std::wstring& text) { OutputDebugStringW(text.c_str()); }

bool DebugLogListening() { return plat::DebugOutputListening(); }
