// Conversions between the library's wide strings and the UTF-8 of files (internal to the library).
#pragma once
#include <string>

namespace DuiLib::util {

std::wstring Utf8ToWide(const std::string& s);
std::string WideToUtf8(const std::wstring& s);
std::wstring ToLower(std::wstring s);
// True when path names a file (not a folder, a device or a dangling link) that opens to be read; the
// library's loaders ask before they read, since the system here would let a folder be opened.
bool IsReadableFile(const std::string& path);

}  // namespace DuiLib::util
