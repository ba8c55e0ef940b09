#include "LogLine.h"

#include <cstdio>

std::string FormatLogLine(const SYSTEMTIME& time, const char* format, va_list args) {
  if (format[0] == '\0') return "\r\n";
  char buffer[kLogLineBufferSize];
  int stamp = std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d:%03d>> ", time.wHour, time.wMinute, time.wSecond,
                            time.wMilliseconds);
  if (stamp < 0) stamp = 0;
  // Room for the text: what is left once "\r\n" and the terminating zero are kept free.
  const size_t room = sizeof buffer - static_cast<size_t>(stamp) - 2;
  int text = std::vsnprintf(buffer + stamp, room, format, args);
  if (text < 0) text = 0;
  size_t length = static_cast<size_t>(stamp) + (static_cast<size_t>(text) < room ? static_cast<size_t>(text) : room - 1);
  buffer[length++] = '\r';
  buffer[length++] = '\n';
  return std::string(buffer, length);
}
