#include "AppendLog.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Resource.h"
#include "UpgradeToolState.h"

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

namespace {

void ShowInLogControl(const std::string& line) {
  CWnd* log = g_UpgradeTool.LogControl();
  if (log == nullptr) return;
  const int wide = MultiByteToWideChar(CP_ACP, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0);
  std::vector<wchar_t> text(static_cast<size_t>(wide) + 1, L'\0');
  MultiByteToWideChar(CP_ACP, 0, line.c_str(), static_cast<int>(line.size()), text.data(), wide);
  // Caret to the end, insert there, caret to the end again: the log grows at the bottom and stays there.
  LRESULT end = log->SendMessage(WM_GETTEXTLENGTH);
  log->SendMessage(EM_SETSEL, static_cast<WPARAM>(end), end);
  log->SendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.data()));
  end = log->SendMessage(WM_GETTEXTLENGTH);
  log->SendMessage(EM_SETSEL, static_cast<WPARAM>(end), end);
}

}  // namespace

void AppendLog(const char* format, ...) {
  if (format == nullptr) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  va_list args;
  va_start(args, format);
  const std::string line = FormatLogLine(now, format, args);
  va_end(args);

  if (format[0] != '\0') {
    std::fputs(line.c_str(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
  }
  OutputDebugStringA(line.c_str());
  ShowInLogControl(line);
}
