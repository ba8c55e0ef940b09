// CDuiString: the UI library's wide string. Names, paths and texts of controls are kept in it.
#pragma once
#include <windows.h>

#include <concepts>
#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>

namespace DuiLib {

class CDuiString {
 public:
  CDuiString() = default;
  CDuiString(TCHAR ch);
  CDuiString(LPCTSTR lpsz, int nLen = -1);
  CDuiString(const CDuiString& src) = default;
  CDuiString(CDuiString&& src) noexcept = default;
  ~CDuiString() = default;

  void Empty();
  int GetLength() const;
  bool IsEmpty() const;
  TCHAR GetAt(int nIndex) const;
  void Append(LPCTSTR pstr);
  void Assign(LPCTSTR pstr, int nLength = -1);
  LPCTSTR GetData() const;

  void SetAt(int nIndex, TCHAR ch);
  operator LPCTSTR() const { return m_str.c_str(); }

  // Any integral index, so that s[i] never competes with the built-in subscript of the pointer
  // conversion. Out of range gives 0, like the terminator.
  template <std::integral I>
  TCHAR operator[](I nIndex) const {
    return GetAt(static_cast<int>(nIndex));
  }

  CDuiString& operator=(const CDuiString& src) = default;
  CDuiString& operator=(CDuiString&& src) noexcept = default;
  CDuiString& operator=(LPCTSTR pstr);
  CDuiString& operator=(TCHAR ch);

  CDuiString& operator+=(const CDuiString& src);
  CDuiString& operator+=(LPCTSTR pstr);
  CDuiString& operator+=(TCHAR ch);

  int Compare(LPCTSTR pstr) const;
  int CompareNoCase(LPCTSTR pstr) const;

  void MakeUpper();
  void MakeLower();

  CDuiString Left(int nLength) const;
  CDuiString Mid(int iPos, int nLength = -1) const;
  CDuiString Right(int nLength) const;

  int Find(TCHAR ch, int iPos = 0) const;
  int Find(LPCTSTR pstr, int iPos = 0) const;
  int ReverseFind(TCHAR ch) const;
  int Replace(LPCTSTR pstrFrom, LPCTSTR pstrTo);

  // printf-style formatting with the Windows wide meanings: %s and %c take a wide string and a wide
  // character, %S and %C the narrow ones; %I64d/%I64u/%I64x take 64-bit values. Returns the length.
  int Format(LPCTSTR pstrFormat, ...);
  int SmallFormat(LPCTSTR pstrFormat, ...);
  int FormatV(LPCTSTR pstrFormat, va_list args);

  friend CDuiString operator+(const CDuiString& a, const CDuiString& b);
  friend CDuiString operator+(const CDuiString& a, LPCTSTR b);
  friend CDuiString operator+(LPCTSTR a, const CDuiString& b);
  friend CDuiString operator+(const CDuiString& a, TCHAR b);

  friend bool operator==(const CDuiString& a, const CDuiString& b) { return a.Compare(b) == 0; }
  friend bool operator==(const CDuiString& a, LPCTSTR b) { return a.Compare(b) == 0; }
  friend bool operator==(LPCTSTR a, const CDuiString& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CDuiString& a, const CDuiString& b) { return a.Compare(b) != 0; }
  friend bool operator!=(const CDuiString& a, LPCTSTR b) { return a.Compare(b) != 0; }
  friend bool operator!=(LPCTSTR a, const CDuiString& b) { return b.Compare(a) != 0; }
  friend bool operator<(const CDuiString& a, const CDuiString& b) { return a.Compare(b) < 0; }
  friend bool operator<(const CDuiString& a, LPCTSTR b) { return a.Compare(b) < 0; }
  friend bool operator<(LPCTSTR a, const CDuiString& b) { return b.Compare(a) > 0; }
  friend bool operator<=(const CDuiString& a, const CDuiString& b) { return a.Compare(b) <= 0; }
  friend bool operator<=(const CDuiString& a, LPCTSTR b) { return a.Compare(b) <= 0; }
  friend bool operator<=(LPCTSTR a, const CDuiString& b) { return b.Compare(a) >= 0; }
  friend bool operator>(const CDuiString& a, const CDuiString& b) { return a.Compare(b) > 0; }
  friend bool operator>(const CDuiString& a, LPCTSTR b) { return a.Compare(b) > 0; }
  friend bool operator>(LPCTSTR a, const CDuiString& b) { return b.Compare(a) < 0; }
  friend bool operator>=(const CDuiString& a, const CDuiString& b) { return a.Compare(b) >= 0; }
  friend bool operator>=(const CDuiString& a, LPCTSTR b) { return a.Compare(b) >= 0; }
  friend bool operator>=(LPCTSTR a, const CDuiString& b) { return b.Compare(a) <= 0; }

 private:
  std::wstring m_str;
};

}  // namespace DuiLib

template <>
struct std::hash<DuiLib::CDuiString> {
  size_t operator()(const DuiLib::CDuiString& s) const noexcept {
    return std::hash<std::wstring_view>()(std::wstring_view(s.GetData(), static_cast<size_t>(s.GetLength())));
  }
};
