// String and encoding helpers shared by the whole program: indexed control names, wide and UTF-8
// text, the ANSI and OEM code pages, the device form of a macro event, and small byte helpers.
#pragma once
#include <windows.h>
#include <json/json.h>

#include <string>

#include "UIString.h"

// The device form of one macro event (4 bytes, part of the macro and shoot data sent to a device).
struct MacroEventRecord {
  BYTE DelayLow;   // "Delay", bits 0-7
  BYTE DelayHigh;  // "Delay", bits 8-15
  BYTE Type;       // "Type", with bit 7 set when "Action" is "down"
  BYTE Button;     // "Button"
};
static_assert(sizeof(MacroEventRecord) == 4);

// "DPI_slider_3" gives prefix "DPI_slider_" and number 3. False, outputs untouched, without '_'.
bool SplitIndexedName(const DuiLib::CDuiString& name, DuiLib::CDuiString& prefix, int& number);

// One macro event object ("Type", "Action", "Button", "Delay") in its device form, each member within its
// bytes (MacroEventValues). Always true.
bool MacroEventToDevice(const Json::Value& event, MacroEventRecord& record);

DuiLib::CDuiString Utf8ToDuiString(const std::string& text);
std::string WideToUtf8(LPCWSTR text);
std::wstring Utf8ToWide(const char* text);
inline std::wstring Utf8ToWide(const std::string& text) { return Utf8ToWide(text.c_str()); }

// True when the bytes are well-formed UTF-8 (no overlong form, surrogate or code point past U+10FFFF).
bool IsValidUtf8(const std::string& text);

// Eight upper-case hexadecimal digits, most significant first.
std::string ColorToHex8(DWORD color);

// New zero-terminated arrays in the ANSI / OEM code page, freed by the caller with delete[].
// WideToAnsi gives null for a null text or when memory runs out.
char* WideToAnsi(LPCWSTR text);
char* WideToOem(LPCWSTR text);

// Removes every occurrence of ch from the zero-terminated text, in place.
void RemoveChar(char* text, char ch);

// True when a name taken from a file (a GUID, a UUID) can only name a file in the folder it is joined to:
// no folder separator, drive colon or "..". An effect list, a macro and a profile are named so.
bool IsBareFileName(const DuiLib::CDuiString& name);

// True when the text is empty once white space is trimmed from both ends.
bool IsBlankString(const DuiLib::CDuiString& text);

// One step up or down in 8-bit arithmetic, wrapping at the limit (see the light-sync effects).
BYTE WrapStep(BYTE up, BYTE limit, BYTE value, BYTE step);

void ZeroBuffer(BYTE* buffer, size_t count);
