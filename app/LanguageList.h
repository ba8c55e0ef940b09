// The shipped language list "Language.config" of the default data folder: its "Language" array, whose
// order is the language index used everywhere.
#pragma once
#include <json/json.h>

// The language menu and the settings window's combo offer no more languages than this; a longer list
// is cut here (logged).
inline constexpr int kMaxLanguages = 32;

// The "Language" array, at most kMaxLanguages entries; an empty array when the file is missing,
// unparsable or without it.
Json::Value ReadLanguageList();
