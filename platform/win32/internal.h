// Internal helpers shared by the kernel half of the platform layer.
#pragma once
#include <cstdint>
#include <string>

#include "../include/windows.h"

namespace plat {

// Wall-clock milliseconds since the Unix epoch as the one clock sees them (follows the virtual clock).
uint64_t ClockWallMs();
// Raw microseconds since the clock's epoch (not rounded to ticks; virtual time in virtual mode).
uint64_t ClockNowUs();
// The length of one clock tick in microseconds: 15625 or 1000, and 1000 on the virtual clock (whose
// waits end exactly at their deadlines).
uint64_t ClockTickUs();

// A notice of the layer itself (a no-op call, a refused request): one line on standard error.
void LogNotice(const std::string& text);

// CreateFileW asks the registered openers first; handled is false when no prefix matched.
HANDLE OpenRegisteredPath(LPCWSTR path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                          bool* handled);

// Sets the last error from errno (ENOENT -> ERROR_FILE_NOT_FOUND, ...).
void SetLastErrorFromErrno(int err);

// Reads a whole file. ERROR_SUCCESS; ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when there is no file
// (bytes empty); another code when something is there that cannot be read: a folder (ERROR_ACCESS_DENIED),
// a device or pipe, a read error.
// The largest file ReadWholeFile takes (ERROR_FILE_TOO_LARGE above it).
inline constexpr int64_t kMaxWholeFile = 16 << 20;
DWORD ReadWholeFile(const std::string& path, std::string* bytes);

// The current thread's handle object, created on first use for threads the layer did not start.
class ThreadObject;

}  // namespace plat
