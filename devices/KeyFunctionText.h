// The texts through which a key's function reaches the user on the keyboard and the mouse pages: the
// function text of a key button's tooltip and of the mouse's key-info list, and the title of a keyboard
// key position. The two pages name functions alike except where KeyPageForm tells them apart.
#pragma once
#include <UIlib.h>

#include <functional>
#include <optional>
#include <vector>

#include "KeyFunction.h"

namespace DuiLib {
class CDeviceKeyButtonUI;
}

enum class KeyPageForm { Keyboard, Mouse };

// The language text of a language key (the page resolves it through its hidden "text_test" label).
using LanguageText = std::function<DuiLib::CDuiString(LPCTSTR key)>;

// The text shown for a function no rule names.
extern const wchar_t* const kUnnamedFunctionText;  // "关闭"

// The mouse's key positions by key-button index: the titles of the mouse page's key tooltips.
constexpr int MouseKeyNameCount = 11;
extern const wchar_t* const MouseKeyNameTable[MouseKeyNameCount];

// The text of a function by its type, or nothing when the key's tooltip is to stay as it was (a table
// search without a match, a macro index beyond the macro names, an empty combination). Table names are
// translated; macro names are shown as the user typed them.
std::optional<DuiLib::CDuiString> KeyFunctionText(KeyPageForm form, const KeyFunction& function,
                                                  const std::vector<DuiLib::CDuiString>& macroNames,
                                                  const LanguageText& tr);

// The language key of the keyboard position's title: the key table row of the position's factory
// function; empty for a position without a key, one the table does not name, or an index outside.
const wchar_t* KeyboardPositionTitleKey(int position);

// The keyboard page's tooltip of the button of key position i, with the function's text: title tr(the
// position's title key), text title + tr("Key_Set") + function text; the keyset overlay is hidden when
// the title equals the function text (ignoring case), and shown otherwise. Nothing for a null button.
void ApplyKeyboardKeyTooltip(DuiLib::CDeviceKeyButtonUI* button, int position, const DuiLib::CDuiString& text,
                             const LanguageText& tr);
