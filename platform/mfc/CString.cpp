// CStringW. Formats follow the C library's wide printf: "%ls" takes a wide string, "%s" a narrow one.
#include <afxwin.h>

#include <cwchar>
#include <vector>

CStringW::CStringW(const char* text) {
  if (text == nullptr || *text == '\0') return;
  const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return;
  std::vector<wchar_t> wide(static_cast<size_t>(length));
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
  s_.assign(wide.data());
}

void CStringW::FormatV(const wchar_t* format, va_list args) {
  std::vector<wchar_t> buffer(256);
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vswprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) < buffer.size()) {
      s_.assign(buffer.data(), static_cast<size_t>(n));
      return;
    }
    if (buffer.size() > (1u << 24)) {  // a format that never fits: give up rather than grow forever
      s_.clear();
      return;
    }
    buffer.resize(buffer.size() * 2);
  }
}

void CStringW::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CStringW::AppendFormat(const wchar_t* format, ...) {
  CStringW more;
  va_list args;
  va_start(args, format);
  more.FormatV(format, args);
  va_end(args);
  s_ += more.s_;
}

BOOL CStringW::LoadString(UINT id) {
  const wchar_t* text = nullptr;
  const int length = ::LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || text == nullptr) {
    s_.clear();
    return FALSE;
  }
  s_.assign(text, static_cast<size_t>(length));
  return TRUE;
}

int CStringW::Find(const wchar_t* sub, int start) const {
  if (start < 0) start = 0;
  const size_t at = s_.find(sub, static_cast<size_t>(start));
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CStringW::Find(wchar_t ch, int start) const {
  if (start < 0) start = 0;
  const size_t at = s_.find(ch, static_cast<size_t>(start));
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CStringW::ReverseFind(wchar_t ch) const {
  const size_t at = s_.rfind(ch);
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

CStringW CStringW::Left(int count) const {
  if (count < 0) count = 0;
  return CStringW(s_.substr(0, static_cast<size_t>(count)));
}

CStringW CStringW::Mid(int first) const {
  if (first < 0) first = 0;
  if (static_cast<size_t>(first) >= s_.size()) return CStringW();
  return CStringW(s_.substr(static_cast<size_t>(first)));
}

CStringW CStringW::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (static_cast<size_t>(first) >= s_.size()) return CStringW();
  return CStringW(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CStringW CStringW::Right(int count) const {
  if (count < 0) count = 0;
  if (static_cast<size_t>(count) >= s_.size()) return *this;
  return CStringW(s_.substr(s_.size() - static_cast<size_t>(count)));
}

CStringW& CStringW::TrimRight() {
  while (!s_.empty() && std::iswspace(s_.back())) s_.pop_back();
  return *this;
}
