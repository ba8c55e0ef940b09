// Sleep and the time readings: all follow the one clock.
#include <sched.h>

#include <ctime>

#include "../include/plat/clock.h"
#include "../include/winbase.h"
#include "internal.h"

namespace {

void FillSystemTime(LPSYSTEMTIME out, bool local) {
  uint64_t ms = plat::ClockWallMs();
  time_t seconds = static_cast<time_t>(ms / 1000);
  struct tm parts {};
  if (local)
    localtime_r(&seconds, &parts);
  else
    gmtime_r(&seconds, &parts);
  out->wYear = static_cast<WORD>(parts.tm_year + 1900);
  out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  out->wDay = static_cast<WORD>(parts.tm_mday);
  out->wHour = static_cast<WORD>(parts.tm_hour);
  out->wMinute = static_cast<WORD>(parts.tm_min);
  out->wSecond = static_cast<WORD>(parts.tm_sec);
  out->wMilliseconds = static_cast<WORD>(ms % 1000);
}

}  // namespace

void WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  std::mutex lock;
  std::condition_variable cv;
  std::unique_lock<std::mutex> held(lock);
  plat::ClockWaitUntil(held, cv, plat::ClockDeadline(milliseconds), [] { return false; });
}

DWORD WINAPI GetTickCount() { return static_cast<DWORD>(plat::ClockNowMs()); }
ULONGLONG WINAPI GetTickCount64() { return plat::ClockNowMs(); }
DWORD WINAPI timeGetTime() { return static_cast<DWORD>(plat::ClockNowMs()); }

BOOL WINAPI GetSystemTimeAdjustment(PDWORD adjustment, PDWORD increment, PBOOL adjustmentDisabled) {
  if (adjustment == nullptr || increment == nullptr || adjustmentDisabled == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *increment = static_cast<DWORD>(plat::ClockTickUs() * 10);
  *adjustment = *increment;
  *adjustmentDisabled = TRUE;
  return TRUE;
}

void WINAPI GetLocalTime(LPSYSTEMTIME time) { FillSystemTime(time, true); }
void WINAPI GetSystemTime(LPSYSTEMTIME time) { FillSystemTime(time, false); }

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
  count->QuadPart = static_cast<LONGLONG>(plat::ClockNowUs());
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  frequency->QuadPart = 1000000;
  return TRUE;
}
