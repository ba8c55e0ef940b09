// CKeySetControlUI: the panel in which the user chooses the function of the key selected on the keyboard
// or the mouse picture. It shows the key's current function on one of twelve function pages (the default
// page, mouse button, swing, wheel, DPI, fire, keyboard key, media, system, macro, gun key, combination
// key) and builds a new function from the page the user filled in. While a key is selected it keeps the
// key's assignment (current and default function). The main window's key actions switch its pages and
// save its result to the page; the key capture sets the captured key; the macro actions keep its macro
// list in step with the macro panel.
//
// Numbers typed into the edits are read as decimal text and clamped to what their field holds (delay
// and speed 0-15, swing and wheel counts 0-127, the others 0-255). User interface thread only.
#pragma once
#include <UIlib.h>

#include <functional>
#include <vector>

#include "KeyFunction.h"
#include "KeyTables.h"

class CKeySetControlUI : public DuiLib::CHorizontalLayoutUI {
 public:
  // The function pages, in the order of "function_switch_tablayout".
  enum FunctionPage {
    PageDefault = 0,
    PageMouseButton = 1,
    PageSwing = 2,
    PageWheel = 3,
    PageDpi = 4,
    PageFire = 5,
    PageKeyboard = 6,
    PageMedia = 7,
    PageSystem = 8,
    PageMacro = 9,
    PageGun = 10,
    PageCombo = 11,
    kPageCount = 12,
  };
  // The combos and edits of the pages (the names are in the .cpp, in this order).
  enum PanelCombo {
    ComboFunction,
    ComboMouseKey,
    ComboSwing,
    ComboWheel,
    ComboDpi,
    ComboMedia,
    ComboSystem,
    ComboMacro,
    ComboMacroRepeat,
    ComboGun,
    ComboCombination,
    kComboCount,
  };
  enum PanelEdit {
    EditSwingDelay,
    EditSwingSpeed,
    EditSwingCount,
    EditWheelDelay,
    EditWheelSpeed,
    EditWheelCount,
    EditFireInterval,
    EditFireCount,
    EditMacroCycle,
    EditKeyboardText,
    kEditCount,
  };
  static constexpr int kModifierOptions = 5;      // "key_ComBox_check_" 0-4: none, Ctrl, Shift, Alt, Win
  static constexpr int kRepeatCountItem = 4;      // "keyset_macro_over_combo": repeat a given number of times
  static constexpr int kMacroItemHeight = 30;

  CKeySetControlUI();
  ~CKeySetControlUI() override;

  // Factory registered under "CKeySetControlUI"; the layout tag "KeySetControl" creates one too.
  static DuiLib::CControlUI* CreateControl();
  LPCTSTR GetClass() const override;  // "KeySetControlUI"
  LPVOID GetInterface(LPCTSTR pstrName) override;

  // ---- Set-up by the keyboard and mouse pages ---------------------------------------------------------
  // Finds and keeps the panel's controls, and fills the combos that list a key table with its rows (a
  // combo the layout already filled is left as it is).
  void BindControls();
  // The macro combo lists these names, none selected (names stand as the user typed them).
  void SetMacroNames(const std::vector<DuiLib::CDuiString>& names);
  // Keyboard (1): the DPI and gun-key function items are hidden.
  void SetDeviceType(int type);
  // Whether the panel of a device of that type shows the function as what it is, on a page of its own
  // (a table page with its row selected), and builds the same function back from that page. A key's
  // default is shown on the default page whatever it is; the panel offers no other function.
  static bool OffersFunction(int deviceType, const KeyFunction& function);
  static std::function<bool(const KeyFunction&)> FunctionOffer(int deviceType);
  int GetDeviceType() const { return m_deviceType; }
  void SetMainWindow(HWND window) { m_mainWindow = window; }
  HWND GetMainWindow() const { return m_mainWindow; }

  // ---- Key selection and display ----------------------------------------------------------------------
  // The selected key's assignment; its current function is shown.
  void SetKeyAssignment(KeyAssignment assignment);
  KeyAssignment GetKeyAssignment() const { return m_assignment; }
  void ShowDefaultFunction();
  void ShowCurrentFunction();
  // Replaces the stored current function without showing it (the key capture).
  void SetCurrentFunction(const KeyFunction& function);
  // Opens the function's page and fills it; a function equal to the key's default opens the default page,
  // one whose type has no page (or no function item) hides "keyset_layout".
  void ShowKeyFunction(const KeyFunction& function);
  // The current function built from the page on screen, stored and returned with the default. Without a
  // selected function item, or without a row chosen on a table page, the stored function stays.
  KeyAssignment BuildKeyFunction();
  // The table combos back to their first item, fire 50 and 2, macro cycle 1; swing, wheel and keyboard
  // key pages are left as they are.
  void ResetFunctionPages();

  // ---- Page and control operations --------------------------------------------------------------------
  void ShowKeySetLayout(bool show);
  bool IsKeySetLayoutShown();
  int GetFunctionIndex();
  // The page number in the item's user data; -1 when the item is missing or its data empty.
  int GetFunctionItemPage(int item);
  // The first item whose user data is the page; -1 when none.
  int FindFunctionItem(int page);
  void SelectFunctionPage(int page);
  int GetSelectedFunctionPage();
  // The translated text of the language key goes into "keyset_keyboard_text_edit".
  void SetKeyboardKeyText(LPCTSTR languageKey);
  // After a language switch: the key name shown in the edit is translated again.
  void RefreshLanguageTexts();
  // Clears the five modifier options, then selects option n; -1 leaves all clear. No notifications.
  void SelectModifierOption(int n);
  // The first selected modifier option, -1 when none.
  int GetModifierOption();
  int GetMacroRepeatIndex();
  void ShowMacroCycleLayout(bool show);
  bool IsMacroCycleLayoutShown();
  // "key_butt_keysave", "key_butt_keycancel" and "key_butt_prosave".
  void EnableSaveButtons(bool enable);

  // Per control: a combo's selection (no notification) and an edit's text or number.
  void SelectComboItem(PanelCombo combo, int item);
  int GetComboItem(PanelCombo combo);
  int GetComboCount(PanelCombo combo);
  void SetEditText(PanelEdit edit, LPCTSTR text);
  DuiLib::CDuiString GetEditText(PanelEdit edit);
  void SetEditNumber(PanelEdit edit, int value);  // shown with "%d"
  // The edit's number clamped to its field; 0 for a missing edit or text without a number.
  int GetEditNumber(PanelEdit edit);
  // The number a key function takes from the edit; the edit is rewritten to show it when its text
  // said otherwise (a count above its bound, no digits).
  int TakeEditNumber(PanelEdit edit);

  // ---- Macro list -------------------------------------------------------------------------------------
  void AddMacroName(const DuiLib::CDuiString& name);
  void RemoveMacroName(int index);  // -1 and indices outside are ignored
  void RenameMacroName(int index, const DuiLib::CDuiString& name);  // also ignored for an empty name

 private:
  DuiLib::CControlUI* Find(LPCTSTR name);
  DuiLib::CComboUI* Combo(PanelCombo combo);
  DuiLib::CControlUI* Edit(PanelEdit edit);
  DuiLib::COptionUI* ModifierOption(int n);
  // Shows the function's page controls; returns the page, or -1 for a type without one.
  int FillPage(const KeyFunction& function);
  void FillKeyboardPage(const KeyFunction& function);
  // The table row chosen on a table page into the function; false when no row is chosen.
  bool TakeRow(PanelCombo combo, const KeyFunctionTable& table, KeyFunction& out);
  KeyFunction BuildKeyboardKey();

  KeyAssignment m_assignment{};
  int m_deviceType = 0;
  HWND m_mainWindow = nullptr;
  DuiLib::CControlUI* m_keySetLayout = nullptr;
  DuiLib::CTabLayoutUI* m_pageSwitch = nullptr;
  DuiLib::CControlUI* m_macroCycleLayout = nullptr;
  DuiLib::CControlUI* m_textProbe = nullptr;
  DuiLib::CDuiString m_keyboardKeyTextKey;  // the language key of the text shown in the keyboard key edit
  DuiLib::CControlUI* m_saveButtons[3] = {};
  DuiLib::CComboUI* m_combos[kComboCount] = {};
  DuiLib::CControlUI* m_edits[kEditCount] = {};
  DuiLib::COptionUI* m_modifiers[kModifierOptions] = {};
};
