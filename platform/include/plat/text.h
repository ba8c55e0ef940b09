// Conversions between the system's wide strings and the UTF-8 of Linux names, files and sockets.
#pragma once
#include <string>

namespace plat {

// Invalid UTF-8 gives U+FFFD; wide characters outside Unicode are written as U+FFFD.
std::string Utf8(const std::wstring& text);
std::string Utf8(const wchar_t* text);
std::wstring Wide(const std::string& utf8);
std::wstring Wide(const char* utf8);

// Lower and upper case of any Unicode letter, whatever the process locale (names compare as on NTFS).
wchar_t LowerCase(wchar_t c);
wchar_t UpperCase(wchar_t c);

}  // namespace plat
