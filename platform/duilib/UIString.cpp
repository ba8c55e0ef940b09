#include "UIString.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace DuiLib {

namespace {

// The string behaves as a C string: its text ends at the first zero character.
std::wstring TextOf(LPCTSTR pstr, int nLength) {
  if (pstr == nullptr) return std::wstring();
  size_t n = 0;
  if (nLength < 0) {
    n = wcslen(pstr);
  } else {
    while (n < static_cast<size_t>(nLength) && pstr[n] != 0) ++n;
  }
  return std::wstring(pstr, n);
}

// Turns a format with the Windows wide-function meanings into one for the C library's wide printf:
// %s/%c are wide there and narrow here, %S/%C the other way round, %I64 is the ll length modifier.
std::wstring TranslateFormat(LPCTSTR fmt) {
  std::wstring out;
  if (fmt == nullptr) return out;
  for (const wchar_t* p = fmt; *p != 0;) {
    if (*p != L'%') {
      out += *p++;
      continue;
    }
    out += *p++;
    if (*p == L'%') {
      out += *p++;
      continue;
    }
    // flags, width, precision
    while (*p != 0 && wcschr(L"-+ #0123456789.*'", *p) != nullptr) out += *p++;
    bool narrow = false;
    bool wide = false;
    for (;;) {
      if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
        out += L"ll";
        p += 3;
      } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
        p += 3;
      } else if (*p == L'I') {
        out += L"z";
        ++p;
      } else if (*p == L'h') {
        narrow = true;
        ++p;
        if (*p == L'h') {
          out += L"hh";
          ++p;
        } else if (*p != L's' && *p != L'c') {
          out += L'h';
        }
      } else if (*p == L'l' || *p == L'w') {
        wide = true;
        out += L'l';
        ++p;
        if (*p == L'l') out += *p++;
      } else if (*p == L'L' || *p == L'j' || *p == L'z' || *p == L't' || *p == L'q') {
        out += *p++;
      } else {
        break;
      }
    }
    if (*p == 0) break;
    wchar_t conv = *p++;
    if (conv == L's' || conv == L'c') {
      if (!narrow && !wide) out += L'l';
      out += conv;
    } else if (conv == L'S' || conv == L'C') {
      // narrow argument: no length modifier in the C library's wide printf
      out += static_cast<wchar_t>(conv == L'S' ? L's' : L'c');
    } else {
      out += conv;
    }
  }
  return out;
}

}  // namespace

CDuiString::CDuiString(TCHAR ch) {
  if (ch != 0) m_str.assign(1, ch);
}

CDuiString::CDuiString(LPCTSTR lpsz, int nLen) : m_str(TextOf(lpsz, nLen)) {}

void CDuiString::Empty() { m_str.clear(); }

int CDuiString::GetLength() const { return static_cast<int>(m_str.size()); }

bool CDuiString::IsEmpty() const { return m_str.empty(); }

TCHAR CDuiString::GetAt(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetLength()) return 0;
  return m_str[static_cast<size_t>(nIndex)];
}

void CDuiString::Append(LPCTSTR pstr) { m_str += TextOf(pstr, -1); }

void CDuiString::Assign(LPCTSTR pstr, int nLength) {
  // pstr may point into this string
  std::wstring text = TextOf(pstr, nLength);
  m_str.swap(text);
}

LPCTSTR CDuiString::GetData() const { return m_str.c_str(); }

void CDuiString::SetAt(int nIndex, TCHAR ch) {
  if (nIndex < 0 || nIndex >= GetLength()) return;
  if (ch == 0) {
    m_str.resize(static_cast<size_t>(nIndex));
  } else {
    m_str[static_cast<size_t>(nIndex)] = ch;
  }
}

CDuiString& CDuiString::operator=(LPCTSTR pstr) {
  Assign(pstr);
  return *this;
}

CDuiString& CDuiString::operator=(TCHAR ch) {
  m_str.clear();
  if (ch != 0) m_str.assign(1, ch);
  return *this;
}

CDuiString& CDuiString::operator+=(const CDuiString& src) {
  m_str += src.m_str;
  return *this;
}

CDuiString& CDuiString::operator+=(LPCTSTR pstr) {
  Append(pstr);
  return *this;
}

CDuiString& CDuiString::operator+=(TCHAR ch) {
  if (ch != 0) m_str += ch;
  return *this;
}

CDuiString operator+(const CDuiString& a, const CDuiString& b) {
  CDuiString r(a);
  r += b;
  return r;
}

CDuiString operator+(const CDuiString& a, LPCTSTR b) {
  CDuiString r(a);
  r += b;
  return r;
}

CDuiString operator+(LPCTSTR a, const CDuiString& b) {
  CDuiString r(a);
  r += b;
  return r;
}

CDuiString operator+(const CDuiString& a, TCHAR b) {
  CDuiString r(a);
  r += b;
  return r;
}

int CDuiString::Compare(LPCTSTR pstr) const { return wcscmp(m_str.c_str(), pstr != nullptr ? pstr : L""); }

int CDuiString::CompareNoCase(LPCTSTR pstr) const {
  const wchar_t* a = m_str.c_str();
  const wchar_t* b = pstr != nullptr ? pstr : L"";
  for (;; ++a, ++b) {
    wint_t ca = towlower(static_cast<wint_t>(*a));
    wint_t cb = towlower(static_cast<wint_t>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

void CDuiString::MakeUpper() {
  for (auto& c : m_str) c = static_cast<wchar_t>(towupper(static_cast<wint_t>(c)));
}

void CDuiString::MakeLower() {
  for (auto& c : m_str) c = static_cast<wchar_t>(towlower(static_cast<wint_t>(c)));
}

CDuiString CDuiString::Left(int nLength) const {
  if (nLength < 0) nLength = 0;
  if (nLength > GetLength()) nLength = GetLength();
  return CDuiString(m_str.c_str(), nLength);
}

CDuiString CDuiString::Mid(int iPos, int nLength) const {
  if (iPos < 0) iPos = 0;
  if (iPos >= GetLength()) return CDuiString();
  if (nLength < 0 || nLength > GetLength() - iPos) nLength = GetLength() - iPos;
  if (nLength <= 0) return CDuiString();
  return CDuiString(m_str.c_str() + iPos, nLength);
}

CDuiString CDuiString::Right(int nLength) const {
  int iPos = GetLength() - nLength;
  if (iPos < 0) {
    iPos = 0;
    nLength = GetLength();
  }
  if (nLength <= 0) return CDuiString();
  return CDuiString(m_str.c_str() + iPos, nLength);
}

int CDuiString::Find(TCHAR ch, int iPos) const {
  if (iPos < 0 || iPos > GetLength()) return -1;
  size_t r = m_str.find(ch, static_cast<size_t>(iPos));
  return r == std::wstring::npos ? -1 : static_cast<int>(r);
}

int CDuiString::Find(LPCTSTR pstr, int iPos) const {
  if (pstr == nullptr || iPos < 0 || iPos > GetLength()) return -1;
  size_t r = m_str.find(pstr, static_cast<size_t>(iPos));
  return r == std::wstring::npos ? -1 : static_cast<int>(r);
}

int CDuiString::ReverseFind(TCHAR ch) const {
  size_t r = m_str.rfind(ch);
  return r == std::wstring::npos ? -1 : static_cast<int>(r);
}

int CDuiString::Replace(LPCTSTR pstrFrom, LPCTSTR pstrTo) {
  std::wstring from = TextOf(pstrFrom, -1);
  std::wstring to = TextOf(pstrTo, -1);
  if (from.empty()) return 0;
  int count = 0;
  size_t pos = 0;
  while ((pos = m_str.find(from, pos)) != std::wstring::npos) {
    m_str.replace(pos, from.size(), to);
    pos += to.size();
    ++count;
  }
  return count;
}

int CDuiString::FormatV(LPCTSTR pstrFormat, va_list args) {
  std::wstring fmt = TranslateFormat(pstrFormat);
  std::vector<wchar_t> buf(256);
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    int n = vswprintf(buf.data(), buf.size(), fmt.c_str(), copy);
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) < buf.size()) {
      Assign(buf.data(), n);
      return GetLength();
    }
    // vswprintf does not tell the needed size; an encoding error also gives -1, so stop somewhere.
    if (buf.size() >= (1u << 22)) {
      Empty();
      return 0;
    }
    buf.resize(buf.size() * 4);
  }
}

int CDuiString::Format(LPCTSTR pstrFormat, ...) {
  va_list args;
  va_start(args, pstrFormat);
  int n = FormatV(pstrFormat, args);
  va_end(args);
  return n;
}

int CDuiString::SmallFormat(LPCTSTR pstrFormat, ...) {
  va_list args;
  va_start(args, pstrFormat);
  int n = FormatV(pstrFormat, args);
  va_end(args);
  return n;
}

}  // namespace DuiLib
