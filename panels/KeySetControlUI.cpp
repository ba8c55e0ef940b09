#include "KeySetControlUI.h"

#include <climits>
#include <string>

#include "ControlLookup.h"
#include "EditNumber.h"

using namespace DuiLib;

namespace {

const wchar_t* const kComboNames[CKeySetControlUI::kComboCount] = {
    L"keyset_function_combo", L"keyset_mousekey_combo", L"keyset_mouseswing_combo", L"keyset_mousewheel_combo",
    L"keyset_mousedpi_combo", L"keyset_media_combo",    L"keyset_system_combo",     L"keyset_macro_combo",
    L"keyset_macro_over_combo", L"keyset_gunkey_combo", L"keyset_combokey_combo",
};

struct EditField {
  const wchar_t* name;
  int low;
  int high;
};

// What each number field holds. The wheel count reads up to 128: downwards the device takes -1 to -128.
const EditField kEdits[CKeySetControlUI::kEditCount] = {
    {L"keyset_mouseswing_delay_edit", 0, 15},     {L"keyset_mouseswing_speed_edit", 0, 15},
    {L"keyset_mouseswing_num_edit", 0, 127},      {L"keyset_mousewheel_delay_edit", 0, 15},
    {L"keyset_mousewheel_speed_edit", 0, 15},     {L"keyset_mousewheel_num_edit", 0, 128},
    {L"keyset_mousefire_interval_edit", 0, 255},  {L"keyset_mousefire_num_edit", 0, 255},
    {L"keyset_macro_cycle_edit", 0, 255},         {L"keyset_keyboard_text_edit", 0, 0},
};

const wchar_t* const kSaveButtonNames[] = {L"key_butt_keysave", L"key_butt_keycancel", L"key_butt_prosave"};

// The combos that list a key table, filled from it (item n = row n).
struct TableCombo {
  CKeySetControlUI::PanelCombo combo;
  const KeyFunctionTable* table;
};
const TableCombo kTableCombos[] = {
    {CKeySetControlUI::ComboMouseKey, &MouseButtonTable}, {CKeySetControlUI::ComboDpi, &DpiKeyTable},
    {CKeySetControlUI::ComboMedia, &MediaKeyTable},       {CKeySetControlUI::ComboSystem, &SystemKeyTable},
    {CKeySetControlUI::ComboCombination, &ComboKeyTable},
};

constexpr BYTE kRightCtrl = 0x10;
constexpr BYTE kHighestModifier = 0x80;
constexpr int kModifierRows = 8;     // KeyboardKeyTable rows 0-7: left Ctrl, Shift, Alt, Win, then the right ones
constexpr int kFirstKeyRow = 8;
constexpr int kKeyboardNameBase = 56;

// The first row of the table whose parameters equal the function's; -1 when none.
int RowByParameters(const KeyFunctionTable& table, const KeyFunction& f) {
  for (DWORD row = 0; row < table.Count; ++row)
    if (table[row].P1 == f.P1 && table[row].P2 == f.P2) return static_cast<int>(row);
  return -1;
}

// The modifier option of a modifier byte: either side's Ctrl 1, Shift 2, Alt 3, Win 4; 0 for no
// modifier or more than one.
int ModifierOptionOf(BYTE p1) {
  for (int row = 0; row < kModifierRows; ++row)
    if (KeyboardKeyTable[row].P1 == p1) return (row + 1) % 5 + (row + 1) / 5;
  return 0;
}

BYTE ModifierBitOf(int option) { return option <= 0 ? 0 : static_cast<BYTE>(1u << (option - 1)); }

CListLabelElementUI* NewItem(LPCTSTR text, bool languageKey) {
  auto* item = new CListLabelElementUI;
  item->SetResourceText(languageKey);
  item->SetText(text);
  item->SetFixedHeight(CKeySetControlUI::kMacroItemHeight);
  return item;
}

}  // namespace

CKeySetControlUI::CKeySetControlUI() = default;
CKeySetControlUI::~CKeySetControlUI() = default;

CControlUI* CKeySetControlUI::CreateControl() { return new CKeySetControlUI; }

LPCTSTR CKeySetControlUI::GetClass() const { return L"KeySetControlUI"; }

LPVOID CKeySetControlUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName != nullptr && _wcsicmp(pstrName, L"KeySetControl") == 0) return this;
  return CHorizontalLayoutUI::GetInterface(pstrName);
}

CControlUI* CKeySetControlUI::Find(LPCTSTR name) { return FindControlByName(this, name); }

void CKeySetControlUI::BindControls() {
  m_keySetLayout = Find(L"keyset_layout");
  m_pageSwitch = dynamic_cast<CTabLayoutUI*>(Find(L"function_switch_tablayout"));
  m_macroCycleLayout = Find(L"keyset_macro_cycle_layout");
  m_textProbe = Find(L"text_test");
  for (int i = 0; i < 3; ++i) m_saveButtons[i] = Find(kSaveButtonNames[i]);
  for (int i = 0; i < kComboCount; ++i) m_combos[i] = dynamic_cast<CComboUI*>(Find(kComboNames[i]));
  for (int i = 0; i < kEditCount; ++i) m_edits[i] = Find(kEdits[i].name);
  for (int n = 0; n < kModifierOptions; ++n) {
    const std::wstring name = L"key_ComBox_check_" + std::to_wstring(n);
    m_modifiers[n] = dynamic_cast<COptionUI*>(Find(name.c_str()));
  }
  for (const TableCombo& t : kTableCombos) {
    CComboUI* combo = m_combos[t.combo];
    if (combo == nullptr || combo->GetCount() > 0) continue;
    for (DWORD row = 0; row < t.table->Count; ++row) combo->Add(NewItem(t.table->NameOf(static_cast<int>(row)), true));
  }
  if (CComboUI* guns = m_combos[ComboGun]; guns != nullptr && guns->GetCount() == 0)
    for (const wchar_t* name : GunNameTable) guns->Add(NewItem(name, true));
}

CComboUI* CKeySetControlUI::Combo(PanelCombo combo) {
  if (combo < 0 || combo >= kComboCount) return nullptr;
  if (m_combos[combo] == nullptr) m_combos[combo] = dynamic_cast<CComboUI*>(Find(kComboNames[combo]));
  return m_combos[combo];
}

CControlUI* CKeySetControlUI::Edit(PanelEdit edit) {
  if (edit < 0 || edit >= kEditCount) return nullptr;
  if (m_edits[edit] == nullptr) m_edits[edit] = Find(kEdits[edit].name);
  return m_edits[edit];
}

COptionUI* CKeySetControlUI::ModifierOption(int n) {
  if (n < 0 || n >= kModifierOptions) return nullptr;
  if (m_modifiers[n] == nullptr) {
    const std::wstring name = L"key_ComBox_check_" + std::to_wstring(n);
    m_modifiers[n] = dynamic_cast<COptionUI*>(Find(name.c_str()));
  }
  return m_modifiers[n];
}

void CKeySetControlUI::SetMacroNames(const std::vector<CDuiString>& names) {
  CComboUI* combo = Combo(ComboMacro);
  if (combo == nullptr) return;
  // The list is replaced, so that a second call does not list the macros twice.
  combo->RemoveAll();
  for (const CDuiString& name : names) AddMacroName(name);
  combo->SelectItem(-1, false, false);
}

void CKeySetControlUI::SetDeviceType(int type) {
  m_deviceType = type;
  if (type != 1) return;
  CComboUI* functions = Combo(ComboFunction);
  if (functions == nullptr) return;
  for (int page : {static_cast<int>(PageDpi), static_cast<int>(PageGun)}) {
    const int item = FindFunctionItem(page);
    if (item >= 0) functions->GetItemAt(item)->SetVisible(false);
  }
}

namespace {

// A keyboard key the keyboard-key page names: the usage of a key row (the modifier rows have none).
bool IsNamedKeyUsage(BYTE usage) {
  for (DWORD row = kFirstKeyRow; row < KeyboardKeyTable.Count; ++row) {
    const KeyFunction& r = KeyboardKeyTable[row];
    if (r.Type == KeyTypeKeyboard && r.P1 == 0 && r.P2 == usage) return true;
  }
  return false;
}

bool IsSingleModifier(BYTE p1) {
  for (int row = 0; row < kModifierRows; ++row)
    if (KeyboardKeyTable[row].P1 == p1) return true;
  return false;
}

}  // namespace

bool CKeySetControlUI::OffersFunction(int deviceType, const KeyFunction& f) {
  const bool keyboard = deviceType == 1;  // no DPI or gun-key page
  switch (f.Type) {
    case KeyTypeMouseButton: return RowByParameters(MouseButtonTable, f) >= 0;
    case KeyTypeSwing:
    case KeyTypeWheel:
    case KeyTypeFire:
    case KeyTypeMacroRepeat: return true;  // every parameter has its edit
    case KeyTypeDpi: return !keyboard && RowByParameters(DpiKeyTable, f) >= 0;
    case KeyTypeKeyboard:
      if (f.P1 == kRightCtrl) return RowByParameters(ComboKeyTable, f) >= 0;
      // No modifier and no key is the page left empty; a modifier stands alone or with a named key.
      if (f.P1 == 0) return f.P2 == 0 || IsNamedKeyUsage(f.P2);
      return IsSingleModifier(f.P1) && (f.P2 == 0 || IsNamedKeyUsage(f.P2));
    case KeyTypeConsumer: return RowByParameters(MediaKeyTable, f) >= 0;
    case KeyTypeSystem: return RowByParameters(SystemKeyTable, f) >= 0;
    case KeyTypeMacro: return f.P2 < kRepeatCountItem;  // the repeat modes; the count item builds 0x71
    case KeyTypeGun: return !keyboard && f.P1 < GunNameTableSize && f.P2 == 0;
    default: return false;  // the default page's own type, and the types without a page
  }
}

std::function<bool(const KeyFunction&)> CKeySetControlUI::FunctionOffer(int deviceType) {
  return [deviceType](const KeyFunction& f) { return OffersFunction(deviceType, f); };
}

// ---- Key selection and display ----------------------------------------------------------------------

void CKeySetControlUI::SetKeyAssignment(KeyAssignment assignment) {
  m_assignment = assignment;
  ShowKeyFunction(m_assignment.Current);
}

void CKeySetControlUI::ShowDefaultFunction() { ShowKeyFunction(m_assignment.Default); }

void CKeySetControlUI::ShowCurrentFunction() { ShowKeyFunction(m_assignment.Current); }

void CKeySetControlUI::SetCurrentFunction(const KeyFunction& function) { m_assignment.Current = function; }

void CKeySetControlUI::ShowKeyFunction(const KeyFunction& function) {
  const KeyFunction f = function;  // the argument may be the stored function that FillPage changes
  const int page = f.IsSameFunction(m_assignment.Default) ? PageDefault : FillPage(f);
  const int item = page < 0 ? -1 : FindFunctionItem(page);
  if (item < 0) {
    ShowKeySetLayout(false);
    return;
  }
  ShowKeySetLayout(true);
  SelectComboItem(ComboFunction, item);
  SelectFunctionPage(page);
}

int CKeySetControlUI::FillPage(const KeyFunction& f) {
  switch (f.Type) {
    case KeyTypeNone:
      return PageDefault;
    case KeyTypeMouseButton:
      if (const int row = RowByParameters(MouseButtonTable, f); row >= 0) SelectComboItem(ComboMouseKey, row);
      return PageMouseButton;
    case KeyTypeSwing:
    case KeyTypeWheel: {
      const bool swing = f.Type == KeyTypeSwing;
      SetEditNumber(swing ? EditSwingDelay : EditWheelDelay, f.P1 >> 4);
      SetEditNumber(swing ? EditSwingSpeed : EditWheelSpeed, f.P1 & 0x0F);
      const bool second = (f.P2 & 0x80) != 0;  // right, or down
      int count = f.P2;
      if (second) count = swing ? (f.P2 & 0x7F) : 128 - (f.P2 & 0x7F);
      SetEditNumber(swing ? EditSwingCount : EditWheelCount, count);
      SelectComboItem(swing ? ComboSwing : ComboWheel, second ? 1 : 0);
      return swing ? PageSwing : PageWheel;
    }
    case KeyTypeDpi:
      if (const int row = RowByParameters(DpiKeyTable, f); row >= 0) SelectComboItem(ComboDpi, row);
      return PageDpi;
    case KeyTypeFire:
      SetEditNumber(EditFireInterval, f.P1);
      SetEditNumber(EditFireCount, f.P2);
      return PageFire;
    case KeyTypeKeyboard:
      if (f.P1 == kRightCtrl) {
        if (const int row = RowByParameters(ComboKeyTable, f); row >= 0) SelectComboItem(ComboCombination, row);
        return PageCombo;
      }
      FillKeyboardPage(f);
      return PageKeyboard;
    case KeyTypeConsumer:
      if (const int row = RowByParameters(MediaKeyTable, f); row >= 0) SelectComboItem(ComboMedia, row);
      return PageMedia;
    case KeyTypeSystem:
      if (const int row = RowByParameters(SystemKeyTable, f); row >= 0) SelectComboItem(ComboSystem, row);
      return PageSystem;
    case KeyTypeMacro:
    case KeyTypeMacroRepeat: {
      const bool known = f.P1 < GetComboCount(ComboMacro);
      SelectComboItem(ComboMacro, known ? f.P1 : -1);
      if (f.Type == KeyTypeMacro) {
        SelectComboItem(ComboMacroRepeat, known ? f.P2 : -1);
        ShowMacroCycleLayout(false);
      } else {
        ShowMacroCycleLayout(known);
        SetEditNumber(EditMacroCycle, f.P2);
        SelectComboItem(ComboMacroRepeat, kRepeatCountItem);
      }
      return PageMacro;
    }
    case KeyTypeGun:
      SelectComboItem(ComboGun, f.P1);
      return PageGun;
    case KeyTypeComboPage:
      SelectComboItem(ComboCombination, -1);
      return PageCombo;
    default:
      return -1;
  }
}

void CKeySetControlUI::FillKeyboardPage(const KeyFunction& f) {
  if (f.P1 == 0) {
    for (DWORD row = 0; row < KeyboardKeyTable.Count; ++row) {
      if (KeyboardKeyTable[row].P1 == 0 && KeyboardKeyTable[row].P2 == f.P2) {
        SelectModifierOption(0);
        SetKeyboardKeyText(KeyNameTable[kKeyboardNameBase + row]);
        return;
      }
    }
    // No key of that usage: the key panel holds no key.
    SelectModifierOption(-1);
    SetEditText(EditKeyboardText, L"");
    m_assignment.Current = f;
    m_assignment.Current.P1 = 0;
    m_assignment.Current.P2 = 0;
    return;
  }
  if (f.P1 > kHighestModifier) return;
  SelectModifierOption(ModifierOptionOf(f.P1));
  if (f.P2 == 0) {
    // A modifier on its own names no key.
    SetEditText(EditKeyboardText, L"");
    return;
  }
  for (DWORD row = kFirstKeyRow; row < KeyboardKeyTable.Count; ++row) {
    const KeyFunction& r = KeyboardKeyTable[row];
    if (r.Type == KeyTypeKeyboard && r.P1 == 0 && r.P2 == f.P2) {
      SetKeyboardKeyText(KeyNameTable[kKeyboardNameBase + row]);
      return;
    }
  }
}

bool CKeySetControlUI::TakeRow(PanelCombo combo, const KeyFunctionTable& table, KeyFunction& out) {
  const int row = GetComboItem(combo);
  if (row < 0 || static_cast<DWORD>(row) >= table.Count) return false;
  out.Type = table[row].Type;
  out.P1 = table[row].P1;
  out.P2 = table[row].P2;
  out.P3 = 0;
  return true;
}

KeyFunction CKeySetControlUI::BuildKeyboardKey() {
  KeyFunction key = m_assignment.Current;
  const bool wasKey = key.Type == KeyTypeKeyboard || key.Type == KeyTypeNone;
  key.Type = KeyTypeKeyboard;
  const int option = GetModifierOption();
  // An option left as the stored function shows it keeps the stored bits (a right-side modifier stays
  // right-side, two modifiers stay two).
  if (!(wasKey && option >= 0 && option == ModifierOptionOf(key.P1))) key.P1 = ModifierBitOf(option);
  if (GetEditText(EditKeyboardText).IsEmpty()) key.P2 = 0;
  return key;
}

KeyAssignment CKeySetControlUI::BuildKeyFunction() {
  const int item = GetFunctionIndex();
  if (item < 0) return m_assignment;
  const int page = GetFunctionItemPage(item);
  KeyFunction built = m_assignment.Current;
  built.P3 = 0;
  bool changed = true;
  switch (page) {
    case PageMouseButton: changed = TakeRow(ComboMouseKey, MouseButtonTable, built); break;
    case PageDpi: changed = TakeRow(ComboDpi, DpiKeyTable, built); break;
    case PageMedia: changed = TakeRow(ComboMedia, MediaKeyTable, built); break;
    case PageSystem: changed = TakeRow(ComboSystem, SystemKeyTable, built); break;
    case PageCombo: changed = TakeRow(ComboCombination, ComboKeyTable, built); break;
    case PageSwing:
    case PageWheel: {
      const bool swing = page == PageSwing;
      const int delay = TakeEditNumber(swing ? EditSwingDelay : EditWheelDelay);
      const int speed = TakeEditNumber(swing ? EditSwingSpeed : EditWheelSpeed);
      int count = TakeEditNumber(swing ? EditSwingCount : EditWheelCount);
      // No direction chosen counts as the first (left, up).
      const bool second = GetComboItem(swing ? ComboSwing : ComboWheel) == 1;
      built.Type = swing ? KeyTypeSwing : KeyTypeWheel;
      built.P1 = static_cast<BYTE>(delay << 4 | speed);
      if (swing) {
        built.P2 = static_cast<BYTE>(second ? (count | 0x80) : count);
      } else if (second) {
        if (count < 1) SetEditNumber(EditWheelCount, count = 1);
        built.P2 = static_cast<BYTE>((128 - count) | 0x80);  // -count
      } else {
        if (count > 127) SetEditNumber(EditWheelCount, count = 127);
        built.P2 = static_cast<BYTE>(count);
      }
      break;
    }
    case PageFire:
      built.Type = KeyTypeFire;
      built.P1 = static_cast<BYTE>(TakeEditNumber(EditFireInterval));
      built.P2 = static_cast<BYTE>(TakeEditNumber(EditFireCount));
      break;
    case PageKeyboard:
      built = BuildKeyboardKey();
      break;
    case PageMacro: {
      const int macro = GetComboItem(ComboMacro);
      if (macro < 0 || macro > 0xFF || GetComboCount(ComboMacro) == 0) {
        changed = false;
        break;
      }
      const int repeat = GetMacroRepeatIndex();
      built.P1 = static_cast<BYTE>(macro);
      if (repeat == kRepeatCountItem) {
        built.Type = KeyTypeMacroRepeat;
        built.P2 = static_cast<BYTE>(TakeEditNumber(EditMacroCycle));
      } else {
        built.Type = KeyTypeMacro;
        built.P2 = static_cast<BYTE>(repeat < 0 ? 0 : repeat);
      }
      break;
    }
    case PageGun: {
      const int gun = GetComboItem(ComboGun);
      if (gun < 0 || gun >= GunNameTableSize) {
        changed = false;
        break;
      }
      built.Type = KeyTypeGun;
      built.P1 = static_cast<BYTE>(gun);
      built.P2 = 0;
      break;
    }
    default:  // the default page, and any page number the layout does not have
      built = m_assignment.Default;
      break;
  }
  if (changed) m_assignment.Current = built;
  return m_assignment;
}

void CKeySetControlUI::ResetFunctionPages() {
  for (PanelCombo combo : {ComboMouseKey, ComboDpi, ComboMedia, ComboSystem, ComboMacro, ComboMacroRepeat, ComboGun,
                           ComboCombination})
    SelectComboItem(combo, 0);
  SetEditText(EditFireInterval, L"50");
  SetEditText(EditFireCount, L"2");
  SetEditText(EditMacroCycle, L"1");
}

// ---- Page and control operations --------------------------------------------------------------------

void CKeySetControlUI::ShowKeySetLayout(bool show) {
  if (m_keySetLayout == nullptr) m_keySetLayout = Find(L"keyset_layout");
  if (m_keySetLayout != nullptr) m_keySetLayout->SetVisible(show);
}

bool CKeySetControlUI::IsKeySetLayoutShown() {
  if (m_keySetLayout == nullptr) m_keySetLayout = Find(L"keyset_layout");
  return m_keySetLayout != nullptr && m_keySetLayout->IsOwnVisible();
}

int CKeySetControlUI::GetFunctionIndex() { return GetComboItem(ComboFunction); }

int CKeySetControlUI::GetFunctionItemPage(int item) {
  CComboUI* combo = Combo(ComboFunction);
  if (combo == nullptr || item < 0 || item >= combo->GetCount()) return -1;
  const CDuiString& data = combo->GetItemAt(item)->GetUserData();
  if (data.IsEmpty()) return -1;
  return ReadEditNumber(data.GetData(), INT_MIN, INT_MAX);
}

int CKeySetControlUI::FindFunctionItem(int page) {
  CComboUI* combo = Combo(ComboFunction);
  if (combo == nullptr) return -1;
  for (int item = 0; item < combo->GetCount(); ++item)
    if (GetFunctionItemPage(item) == page) return item;
  return -1;
}

void CKeySetControlUI::SelectFunctionPage(int page) {
  if (m_pageSwitch == nullptr) m_pageSwitch = dynamic_cast<CTabLayoutUI*>(Find(L"function_switch_tablayout"));
  if (m_pageSwitch != nullptr) m_pageSwitch->SelectItem(page, false);
}

int CKeySetControlUI::GetSelectedFunctionPage() {
  if (m_pageSwitch == nullptr) m_pageSwitch = dynamic_cast<CTabLayoutUI*>(Find(L"function_switch_tablayout"));
  return m_pageSwitch != nullptr ? m_pageSwitch->GetCurSel() : -1;
}

void CKeySetControlUI::SetKeyboardKeyText(LPCTSTR languageKey) {
  if (m_textProbe == nullptr) m_textProbe = Find(L"text_test");
  if (m_textProbe == nullptr) return;
  m_keyboardKeyTextKey = languageKey != nullptr ? languageKey : L"";
  m_textProbe->SetText(m_keyboardKeyTextKey);
  SetEditText(EditKeyboardText, m_textProbe->GetText());
}

void CKeySetControlUI::RefreshLanguageTexts() {
  // Only while the edit still shows that key's name: a cleared edit stays clear.
  if (!m_keyboardKeyTextKey.IsEmpty() && !GetEditText(EditKeyboardText).IsEmpty())
    SetKeyboardKeyText(CDuiString(m_keyboardKeyTextKey));
}

void CKeySetControlUI::SelectModifierOption(int n) {
  for (int i = 0; i < kModifierOptions; ++i)
    if (COptionUI* option = ModifierOption(i)) option->Selected(false, false);
  if (COptionUI* option = ModifierOption(n)) option->Selected(true, false);
}

int CKeySetControlUI::GetModifierOption() {
  for (int i = 0; i < kModifierOptions; ++i)
    if (COptionUI* option = ModifierOption(i); option != nullptr && option->IsSelected()) return i;
  return -1;
}

int CKeySetControlUI::GetMacroRepeatIndex() { return GetComboItem(ComboMacroRepeat); }

void CKeySetControlUI::ShowMacroCycleLayout(bool show) {
  if (m_macroCycleLayout == nullptr) m_macroCycleLayout = Find(L"keyset_macro_cycle_layout");
  if (m_macroCycleLayout != nullptr) m_macroCycleLayout->SetVisible(show);
}

bool CKeySetControlUI::IsMacroCycleLayoutShown() {
  if (m_macroCycleLayout == nullptr) m_macroCycleLayout = Find(L"keyset_macro_cycle_layout");
  return m_macroCycleLayout != nullptr && m_macroCycleLayout->IsOwnVisible();
}

void CKeySetControlUI::EnableSaveButtons(bool enable) {
  for (int i = 0; i < 3; ++i) {
    if (m_saveButtons[i] == nullptr) m_saveButtons[i] = Find(kSaveButtonNames[i]);
    if (m_saveButtons[i] != nullptr) m_saveButtons[i]->SetEnabled(enable);
  }
}

void CKeySetControlUI::SelectComboItem(PanelCombo combo, int item) {
  if (CComboUI* c = Combo(combo)) c->SelectItem(item, false, false);
}

int CKeySetControlUI::GetComboItem(PanelCombo combo) {
  CComboUI* c = Combo(combo);
  return c != nullptr ? c->GetCurSel() : -1;
}

int CKeySetControlUI::GetComboCount(PanelCombo combo) {
  CComboUI* c = Combo(combo);
  return c != nullptr ? c->GetCount() : 0;
}

void CKeySetControlUI::SetEditText(PanelEdit edit, LPCTSTR text) {
  if (CControlUI* e = Edit(edit)) e->SetText(text);
}

CDuiString CKeySetControlUI::GetEditText(PanelEdit edit) {
  CControlUI* e = Edit(edit);
  return e != nullptr ? e->GetText() : CDuiString();
}

void CKeySetControlUI::SetEditNumber(PanelEdit edit, int value) { SetEditText(edit, std::to_wstring(value).c_str()); }

int CKeySetControlUI::GetEditNumber(PanelEdit edit) {
  if (edit < 0 || edit >= kEditCount) return 0;
  return ReadEditNumber(GetEditText(edit).GetData(), kEdits[edit].low, kEdits[edit].high);
}

int CKeySetControlUI::TakeEditNumber(PanelEdit edit) {
  if (edit < 0 || edit >= kEditCount) return 0;
  return ::TakeEditNumber(Edit(edit), kEdits[edit].low, kEdits[edit].high);
}

// ---- Macro list ---------------------------------------------------------------------------------------

void CKeySetControlUI::AddMacroName(const CDuiString& name) {
  if (CComboUI* combo = Combo(ComboMacro)) combo->Add(NewItem(name.GetData(), false));
}

void CKeySetControlUI::RemoveMacroName(int index) {
  CComboUI* combo = Combo(ComboMacro);
  if (combo == nullptr || index < 0 || index >= combo->GetCount()) return;
  combo->RemoveAt(index);
}

void CKeySetControlUI::RenameMacroName(int index, const CDuiString& name) {
  CComboUI* combo = Combo(ComboMacro);
  if (combo == nullptr || index < 0 || index >= combo->GetCount() || name.IsEmpty()) return;
  CControlUI* item = combo->GetItemAt(index);
  item->SetResourceText(false);
  item->SetText(name);
}
