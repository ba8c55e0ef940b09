// Pieces shared by the WinHTTP stand-in's sources.
#pragma once
#include <string>

#include "../include/winhttp.h"

namespace plat::winhttp {

// One line of the layer on standard error (a refused request, a call this machine cannot do).
void LogNotice(const std::string& text);

// Percent-escapes what may not stand in a request target: controls, space, bytes above 0x7E (as
// UTF-8) and " < > \ ^ ` { | }. An existing "%xx" is kept.
std::string EscapeUrlText(const std::wstring& text);
// "%xx" back to bytes, read as UTF-8.
std::wstring UnescapeUrlText(const std::wstring& text);

// True when every character may stand in a header name or a method (an HTTP token).
bool IsToken(const std::string& text);

}  // namespace plat::winhttp
