#include "KeyFunctionText.h"

#include "DeviceKeyButtonUI.h"
#include "FactoryKeyTables.h"
#include "KeyTables.h"

using DuiLib::CDuiString;

const wchar_t* const kUnnamedFunctionText = L"关闭";

const wchar_t* const MouseKeyNameTable[MouseKeyNameCount] = {
    L"mouse_key_forward",  L"mouse_key_left",    L"mouse_key_middle",  L"mouse_key_right",
    L"mouse_key_back",     L"mouse_key_DPI_add", L"mouse_key_DPI_sub", L"mouse_key_DPI_loop",
    L"keyboard_key_GM",    L"mouse_key_M8_key",  L"mouse_key_fire_key",
};

namespace {

// KeyNameTable indices of the functions that no table row names.
constexpr int kFireName = 48;
constexpr int kWheelUpName = 52;
constexpr int kWheelDownName = 53;
constexpr int kSwingLeftName = 54;
constexpr int kSwingRightName = 55;
constexpr BYTE kRightCtrl = 0x10;

using Text = std::optional<CDuiString>;

Text Named(const LanguageText& tr, const wchar_t* key) {
  if (key == nullptr) return std::nullopt;
  return tr(key);
}

// The name of the first row that `matches`; nothing when none does.
template <class Match>
Text FirstRow(const KeyFunctionTable& table, const LanguageText& tr, Match matches) {
  for (DWORD row = 0; row < table.Count; ++row)
    if (matches(table[row])) return Named(tr, table.NameOf(static_cast<int>(row)));
  return std::nullopt;
}

Text SameParameters(const KeyFunctionTable& table, const KeyFunction& f, const LanguageText& tr) {
  return FirstRow(table, tr, [&](const KeyFunction& row) { return row.P1 == f.P1 && row.P2 == f.P2; });
}

Text KeyboardKeyText(KeyPageForm form, const KeyFunction& f, const LanguageText& tr) {
  // The exact key, whatever the type.
  if (Text exact = SameParameters(KeyboardKeyTable, f, tr)) return exact;
  CDuiString text;
  if (f.P1 == 0 && f.P2 == 0) {
    text = tr(L"close_text");
  } else {
    // Rows join by an equal usage or an equal modifier byte, so two modifier bits name no modifier. On the
    // keyboard the right-Ctrl byte joins nothing: the combination table names those functions.
    const bool countP1 = !(form == KeyPageForm::Keyboard && f.P1 == kRightCtrl);
    for (DWORD row = 0; row < KeyboardKeyTable.Count; ++row) {
      const KeyFunction& r = KeyboardKeyTable[row];
      if (r.Type != f.Type || !(r.P2 == f.P2 || (countP1 && r.P1 == f.P1))) continue;
      if (!text.IsEmpty()) text += L"+";
      text += tr(KeyboardKeyTable.NameOf(static_cast<int>(row)));
    }
  }
  if (form == KeyPageForm::Keyboard && !text.IsEmpty()) {
    if (Text combo = SameParameters(ComboKeyTable, f, tr)) text = *combo;
  }
  if (text.IsEmpty()) return std::nullopt;
  return text;
}

Text SpecialKeyText(const KeyFunction& f, const LanguageText& tr) {
  if (Text mouse = FirstRow(MouseKeyTable, tr, [&](const KeyFunction& r) { return r.Type == f.Type && r.P1 == f.P1; }))
    return mouse;
  return FirstRow(KeyboardKeyTable, tr, [&](const KeyFunction& r) { return r.IsSameFunction(f); });
}

}  // namespace

Text KeyFunctionText(KeyPageForm form, const KeyFunction& f, const std::vector<CDuiString>& macroNames,
                     const LanguageText& tr) {
  const bool keyboard = form == KeyPageForm::Keyboard;
  switch (f.Type) {
    case KeyTypeMouseButton:
      return FirstRow(MouseButtonTable, tr, [&](const KeyFunction& r) { return r.P1 == f.P1; });
    case KeyTypeSwing:
      return tr(KeyNameTable[(f.P2 & 0x80) ? kSwingRightName : kSwingLeftName]);
    case KeyTypeWheel:
      return tr(KeyNameTable[(f.P2 & 0x80) ? kWheelDownName : kWheelUpName]);
    case KeyTypeDpi:
      return FirstRow(DpiKeyTable, tr, [&](const KeyFunction& r) { return r.P1 == f.P1; });
    case KeyTypeFire:
      return tr(KeyNameTable[kFireName]);
    case KeyTypeReportRate:
      if (keyboard) return std::nullopt;
      return FirstRow(ReportRateKeyTable, tr, [&](const KeyFunction& r) { return r.P1 == f.P1; });
    case KeyTypeDpiShift:
      return FirstRow(MouseKeyTable, tr, [&](const KeyFunction& r) { return r.Type == f.Type; });
    case KeyTypeNone:
    case KeyTypeKeyboard:
      return KeyboardKeyText(form, f, tr);
    case 0x21:
    case 0x50:
    case 0x60:
    case KeyTypeComboPage:
    case 0xC0:
      return std::nullopt;
    case KeyTypeShortcut:
      return SameParameters(ShortcutKeyTable, f, tr);
    case KeyTypeShowWindow:
      return FirstRow(MouseKeyTable, tr, [&](const KeyFunction& r) { return r.IsSameFunction(f); });
    case KeyTypeConsumer:
      return SameParameters(MediaKeyTable, f, tr);
    case KeyTypeSystem:
      return SameParameters(SystemKeyTable, f, tr);
    case KeyTypeMacro:
    case KeyTypeMacroRepeat:
      if (f.P1 >= macroNames.size()) return std::nullopt;
      return macroNames[f.P1];
    case KeyTypeGun:
      if (keyboard) return CDuiString(kUnnamedFunctionText);
      if (f.P1 >= GunNameTableSize) return std::nullopt;
      return tr(GunNameTable[f.P1]);
    case KeyTypeSpecial:
      return SpecialKeyText(f, tr);
    case KeyTypeMKey:
      if (!keyboard) return CDuiString(kUnnamedFunctionText);
      return SpecialKeyText(f, tr);
    default:
      return CDuiString(kUnnamedFunctionText);
  }
}

const wchar_t* KeyboardPositionTitleKey(int position) {
  if (position < 0 || position >= KeyboardPositionCount) return L"";
  const FactoryKeyRow& factory = KeyboardPositionTable[position];
  const int row = KeyboardKeyTable.FindFunction(static_cast<BYTE>(factory.Type), static_cast<BYTE>(factory.Param1),
                                                static_cast<BYTE>(factory.Param2));
  const wchar_t* key = KeyboardKeyTable.NameOf(row);
  return key != nullptr ? key : L"";
}

void ApplyKeyboardKeyTooltip(DuiLib::CDeviceKeyButtonUI* button, int position, const CDuiString& text,
                             const LanguageText& tr) {
  if (button == nullptr) return;
  const wchar_t* titleKey = KeyboardPositionTitleKey(position);
  const CDuiString title = *titleKey != 0 ? tr(titleKey) : CDuiString();
  button->SetUserToolTitle(title);
  button->SetKeySetImageHidden(title.CompareNoCase(text) == 0);
  CDuiString tooltip = title;
  tooltip += tr(L"Key_Set");
  tooltip += text;
  button->SetUserToolText(tooltip);
}
