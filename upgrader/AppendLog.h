// The tool's log: one time-stamped line per call, to the standard output, the debugger output and the
// dialog's log control. Callable from any thread.
#pragma once
#include <windows.h>

#include <cstdarg>
#include <string>

void AppendLog(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
