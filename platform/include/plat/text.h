// Conversions between the system's wide strings and the UTF-8 of Linux names, files and sockets.
#pragma once
#include <string>

namespace plat {

// Invalid UTF-8 gives U+FFFD; wide characters outside Unicode are written as U+FFFD.
std::string Utf8(const std::wstring& text);
std::string Utf8(const wchar_t* text);
std::wstring Wide(const std::string& utf8);
std::wstring Wide(const char* utf8);

}  // namespace plat
