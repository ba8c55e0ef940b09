// The program's diagnostics channel: every line goes to the debugger output, there is no log file. The
// output goes nowhere unless a capture or a setting listens (see plat/debug.h).
#pragma once
#include <windows.h>

#include <string>

// Passes the text unchanged to OutputDebugStringW; one call is one line.
void DebugLog(LPCWSTR text);
void DebugLog(const std::wstring& text);

// Whether a line would be heard now: diagnostics that cost work to format (hex dumps) ask first.
bool DebugLogListening();
