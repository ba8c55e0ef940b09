// The tool's log: one time-stamped line per call, to the standard output, the debugger output and the
// dialog's log control. Callable from any thread.
#pragma once
#include <windows.h>

#include <cstdarg>
#include <string>

constexpr size_t kLogLineBufferSize = 5120;

// Builds the line "HH:MM:SS:mmm>> " + text + "\r\n", cut so that it and its terminating zero fit the
// 5,120-byte buffer. An empty format gives "\r\n" alone.
std::string FormatLogLine(const SYSTEMTIME& time, const char* format, va_list args);

void AppendLog(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
