// One line of the tool's log.
#pragma once
#include <windows.h>

#include <cstdarg>
#include <string>

constexpr size_t kLogLineBufferSize = 5120;

// Builds the line "HH:MM:SS:mmm>> " + text + "\r\n", cut so that it and its terminating zero fit the
// 5,120-byte buffer. An empty format gives "\r\n" alone.
std::string FormatLogLine(const SYSTEMTIME& time, const char* format, va_list args);
