// Reading one value of HKEY_CURRENT_USER, for the layer's own settings kept in the registry.
#pragma once
#include <string>

#include "../windows.h"

namespace plat {

// The text of a REG_SZ or REG_EXPAND_SZ value, without its terminating zero (at most maxChars
// characters are taken). False when the key or the value is missing or has another type.
bool ReadRegistryText(LPCWSTR subKey, LPCWSTR name, std::wstring& text, size_t maxChars = 4096);
// A REG_DWORD value. False when it is missing or has another type.
bool ReadRegistryDword(LPCWSTR subKey, LPCWSTR name, DWORD& value);

}  // namespace plat
