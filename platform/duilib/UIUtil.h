// Conversions between the library's wide strings and the UTF-8 of files (internal to the library).
#pragma once
#include <string>

namespace DuiLib::util {

std::wstring Utf8ToWide(const std::string& s);
std::string WideToUtf8(const std::wstring& s);
std::wstring ToLower(std::wstring s);

}  // namespace DuiLib::util
