// The product key string: the name of the single-instance mutex and of its registered message, the
// product folder under the local application-data folder and the program's registry key.
#pragma once

inline constexpr wchar_t kProductKeyString[] = L"KORVA-R512Zedar";
