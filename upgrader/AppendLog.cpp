#include "AppendLog.h"

#include "LogLine.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Resource.h"
#include "UpgradeToolState.h"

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
