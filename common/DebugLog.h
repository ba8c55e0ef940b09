// The program's diagnostics channel: every line goes to the debugger output, there is no log file.
#pragma once
#include <windows.h>

#include <string>

// Passes the text unchanged to OutputDebugStringW; one call is one line.
void DebugLog(LPCWSTR text);
void DebugLog(const std::wstring& text);
