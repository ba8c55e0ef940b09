// The key assignment panel on its skin layout, in English: every function kind shown on its page and built
// back from it, the clamps of the number edits, the modifier options, the macro list and the page resets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeySetControlUI.h"
#include "PanelControls.h"
#include "PanelTestSupport.h"

using namespace DuiLib;

namespace {

using Panel = CKeySetControlUI;

std::wstring Hex(const KeyFunction& f) {
  wchar_t text[32];
  swprintf(text, 32, L"%02X/%02X/%02X", f.Type, f.P1, f.P2);
  return text;
}

class KeySetPanelTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    paneltest::UseSourceSkin();
    RegisterPanelControls();
    CResourceManager::GetInstance()->LoadResource(L"res.xml", nullptr);
    CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
  }
  void SetUp() override {
    panel_ = paneltest::BuildPanel<CKeySetControlUI>(L"XML\\CustomControlXML\\KeySetControl.xml", manager_);
    ASSERT_NE(panel_, nullptr);
    panel_->BindControls();
    panel_->SetDeviceType(2);
    panel_->SetMacroNames({L"Burst", L"Combo"});
    // Key 4 with the DPI cycle as its default.
    Select({4, 0x13, 3, 0, 0});
  }

  // The key selected with function f; its default stays the DPI cycle.
  void Select(const KeyFunction& f) { panel_->SetKeyAssignment({f, {4, 0x13, 3, 0, 0}}); }
  // The panel on the page of the function item of `page`, as the user's choice in the function list.
  void ChoosePage(int page) {
    panel_->SelectComboItem(Panel::ComboFunction, panel_->FindFunctionItem(page));
    panel_->SelectFunctionPage(page);
  }
  std::wstring Edit(Panel::PanelEdit e) { return paneltest::Str(panel_->GetEditText(e)); }
  std::wstring Built() { return Hex(panel_->BuildKeyFunction().Current); }

  CPaintManagerUI manager_;
  CKeySetControlUI* panel_ = nullptr;
};

// What a page shows: combo items and edit texts, checked where the case names them.
struct Shown {
  Panel::PanelCombo combo;
  int item;
};
struct Typed {
  Panel::PanelEdit edit;
  const wchar_t* text;
};

TEST_F(KeySetPanelTest, EachFunctionOpensItsPageFilled) {
  struct Case {
    KeyFunction f;
    int page;  // -1: the layout is hidden
    std::vector<Shown> combos;
    std::vector<Typed> edits;
    int modifier = -2;  // -2: not checked
    bool cycleShown = false;
  };
  const Case cases[] = {
      {{4, 0x10, 0x02, 0, 0}, 1, {{Panel::ComboMouseKey, 2}}, {}},
      {{4, 0x11, 0x35, 0x83, 0}, 2, {{Panel::ComboSwing, 1}},
       {{Panel::EditSwingDelay, L"3"}, {Panel::EditSwingSpeed, L"5"}, {Panel::EditSwingCount, L"3"}}},
      {{4, 0x11, 0x00, 0x05, 0}, 2, {{Panel::ComboSwing, 0}}, {{Panel::EditSwingCount, L"5"}}},
      {{4, 0x12, 0x21, 0xFD, 0}, 3, {{Panel::ComboWheel, 1}},
       {{Panel::EditWheelDelay, L"2"}, {Panel::EditWheelSpeed, L"1"}, {Panel::EditWheelCount, L"3"}}},
      {{4, 0x12, 0x00, 0x80, 0}, 3, {{Panel::ComboWheel, 1}}, {{Panel::EditWheelCount, L"128"}}},
      {{4, 0x13, 0x02, 0, 0}, 4, {{Panel::ComboDpi, 1}}, {}},
      {{4, 0x14, 0x50, 0x02, 0}, 5, {}, {{Panel::EditFireInterval, L"80"}, {Panel::EditFireCount, L"2"}}},
      {{4, 0x20, 0x20, 0x04, 0}, 6, {}, {{Panel::EditKeyboardText, L"A"}}, 2},
      {{4, 0x20, 0x03, 0x04, 0}, 6, {}, {{Panel::EditKeyboardText, L"A"}}, 0},
      {{4, 0x20, 0x00, 0x29, 0}, 6, {}, {{Panel::EditKeyboardText, L"Esc"}}, 0},
      {{4, 0x20, 0x08, 0x00, 0}, 6, {}, {{Panel::EditKeyboardText, L""}}, 4},  // a modifier alone names no key
      {{4, 0x20, 0x10, 0x12, 0}, 11, {{Panel::ComboCombination, 0}}, {}},
      {{4, 0x30, 0xE9, 0x00, 0}, 7, {{Panel::ComboMedia, 6}}, {}},
      {{4, 0x40, 0x04, 0x00, 0}, 8, {{Panel::ComboSystem, 2}}, {}},
      {{4, 0x70, 0x01, 0x02, 0}, 9, {{Panel::ComboMacro, 1}, {Panel::ComboMacroRepeat, 2}}, {}},
      {{4, 0x71, 0x00, 0x05, 0}, 9, {{Panel::ComboMacro, 0}, {Panel::ComboMacroRepeat, 4}},
       {{Panel::EditMacroCycle, L"5"}}, -2, true},
      {{4, 0x70, 0x02, 0x00, 0}, 9, {{Panel::ComboMacro, -1}, {Panel::ComboMacroRepeat, -1}}, {}},  // no such macro
      {{4, 0x72, 0x03, 0x00, 0}, 10, {{Panel::ComboGun, 3}}, {}},
      {{4, 0xB0, 0x00, 0x00, 0}, 11, {{Panel::ComboCombination, -1}}, {}},
      {{4, 0x00, 0x00, 0x00, 0}, 0, {}, {}},
      {{4, 0x13, 0x03, 0x00, 0}, 0, {}, {}},  // the key's default, though DPI has a page
      {{4, 0x15, 0x03, 0x00, 0}, -1, {}, {}},
      {{4, 0x16, 0x00, 0x00, 0}, -1, {}, {}},
      {{4, 0x22, 0x00, 0x01, 0}, -1, {}, {}},
      {{4, 0x23, 0x00, 0x00, 0}, -1, {}, {}},
      {{4, 0xA0, 0x02, 0x00, 0}, -1, {}, {}},
      {{4, 0xD0, 0xA2, 0x01, 0}, -1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Hex(c.f));
    panel_->SelectComboItem(Panel::ComboCombination, 5);  // something to be cleared or kept
    Select(c.f);
    EXPECT_EQ(panel_->IsKeySetLayoutShown(), c.page >= 0);
    if (c.page < 0) continue;
    EXPECT_EQ(panel_->GetFunctionItemPage(panel_->GetFunctionIndex()), c.page);
    EXPECT_EQ(panel_->GetSelectedFunctionPage(), c.page);
    for (const Shown& s : c.combos) EXPECT_EQ(panel_->GetComboItem(s.combo), s.item) << "combo " << s.combo;
    for (const Typed& t : c.edits) EXPECT_EQ(Edit(t.edit), t.text) << "edit " << t.edit;
    if (c.modifier != -2) {
      EXPECT_EQ(panel_->GetModifierOption(), c.modifier);
    }
    if (c.page == 9) {
      EXPECT_EQ(panel_->IsMacroCycleLayoutShown(), c.cycleShown);
    }
  }
}

TEST_F(KeySetPanelTest, EveryFunctionKindRoundTripsThroughItsPage) {
  const KeyFunction kinds[] = {
      {4, 0x10, 0x01, 0, 0}, {4, 0x10, 0x08, 0, 0},  {4, 0x11, 0x35, 0x83, 0}, {4, 0x11, 0xF0, 0x7F, 0},
      {4, 0x12, 0x21, 0xFD, 0}, {4, 0x12, 0x00, 0x80, 0}, {4, 0x12, 0x0F, 0x03, 0}, {4, 0x13, 0x01, 0, 0},
      {4, 0x14, 0xFF, 0x00, 0}, {4, 0x20, 0x00, 0x04, 0}, {4, 0x20, 0x01, 0x1D, 0}, {4, 0x20, 0x20, 0x04, 0},
      {4, 0x20, 0x40, 0x00, 0}, {4, 0x20, 0x80, 0x28, 0}, {4, 0x20, 0x03, 0x04, 0}, {4, 0x20, 0x10, 0x2E, 0},
      {4, 0x30, 0x83, 0x01, 0}, {4, 0x40, 0x01, 0, 0},  {4, 0x70, 0x01, 0x03, 0}, {4, 0x71, 0x00, 0xFF, 0},
      {4, 0x72, 0x02, 0, 0},   {4, 0x13, 0x03, 0, 0},   // the default
  };
  for (const KeyFunction& f : kinds) {
    Select(f);
    EXPECT_EQ(Built(), Hex(f));
    EXPECT_EQ(Hex(panel_->GetKeyAssignment().Current), Hex(f)) << "the built function is kept";
  }
}

TEST_F(KeySetPanelTest, TypedNumbersAreClampedToTheirFieldAndTheEditsShowWhatIsWritten) {
  struct Case {
    int page;
    std::vector<Shown> combos;
    std::vector<Typed> edits;
    const wchar_t* built;
    std::vector<Typed> shown;  // the edits' texts after the build
  };
  const Case cases[] = {
      {2, {{Panel::ComboSwing, 1}},
       {{Panel::EditSwingDelay, L"99"}, {Panel::EditSwingSpeed, L"-3"}, {Panel::EditSwingCount, L"500"}}, L"11/F0/FF",
       {{Panel::EditSwingDelay, L"15"}, {Panel::EditSwingSpeed, L"0"}, {Panel::EditSwingCount, L"127"}}},
      {2, {{Panel::ComboSwing, 0}},
       {{Panel::EditSwingDelay, L"  7x"}, {Panel::EditSwingSpeed, L"+9"}, {Panel::EditSwingCount, L"abc"}},
       L"11/79/00", {{Panel::EditSwingDelay, L"7"}, {Panel::EditSwingSpeed, L"9"}, {Panel::EditSwingCount, L"0"}}},
      {3, {{Panel::ComboWheel, 0}}, {{Panel::EditWheelCount, L"200"}}, L"12/00/7F", {{Panel::EditWheelCount, L"127"}}},
      {3, {{Panel::ComboWheel, 1}}, {{Panel::EditWheelCount, L"0"}}, L"12/00/FF",  // down by at least one
       {{Panel::EditWheelCount, L"1"}}},
      {3, {{Panel::ComboWheel, 1}}, {{Panel::EditWheelCount, L"999"}}, L"12/00/80",  // and at most 128
       {{Panel::EditWheelCount, L"128"}}},
      {3, {{Panel::ComboWheel, -1}}, {{Panel::EditWheelCount, L"4"}}, L"12/00/04",  // no direction: up
       {{Panel::EditWheelCount, L"4"}}},
      {5, {}, {{Panel::EditFireInterval, L"300"}, {Panel::EditFireCount, L"99999999999"}}, L"14/FF/FF",
       {{Panel::EditFireInterval, L"255"}, {Panel::EditFireCount, L"255"}}},
      {5, {}, {{Panel::EditFireInterval, L""}, {Panel::EditFireCount, L"-1"}}, L"14/00/00",
       {{Panel::EditFireInterval, L"0"}, {Panel::EditFireCount, L"0"}}},
      {9, {{Panel::ComboMacro, 1}, {Panel::ComboMacroRepeat, 4}}, {{Panel::EditMacroCycle, L"300"}}, L"71/01/FF",
       {{Panel::EditMacroCycle, L"255"}}},
      {9, {{Panel::ComboMacro, 1}, {Panel::ComboMacroRepeat, 4}}, {{Panel::EditMacroCycle, L"12"}}, L"71/01/0C",
       {{Panel::EditMacroCycle, L"12"}}},
  };
  for (const Case& c : cases) {
    Select({4, 0x10, 0x01, 0, 0});
    ChoosePage(c.page);
    for (const Shown& s : c.combos) panel_->SelectComboItem(s.combo, s.item);
    for (const Typed& t : c.edits) panel_->SetEditText(t.edit, t.text);
    EXPECT_EQ(Built(), c.built) << "page " << c.page;
    for (const Typed& t : c.shown) EXPECT_EQ(Edit(t.edit), t.text) << "page " << c.page << " edit " << t.edit;
  }
}

TEST_F(KeySetPanelTest, ModifierOptions) {
  struct Step {
    const char* what;
    KeyFunction shown;  // type 0xFF: keep what the panel shows
    int option;         // -2: leave the options as shown
    const wchar_t* keyText;  // nullptr: leave the text
    const wchar_t* built;
  };
  const Step steps[] = {
      {"an untouched right Shift stays right", {4, 0x20, 0x20, 0x04, 0}, -2, nullptr, L"20/20/04"},
      {"choosing Ctrl takes the left Ctrl bit", {0, 0xFF, 0, 0, 0}, 1, nullptr, L"20/01/04"},
      {"choosing Shift again now means the left one", {0, 0xFF, 0, 0, 0}, 2, nullptr, L"20/02/04"},
      {"none clears the bits", {0, 0xFF, 0, 0, 0}, 0, nullptr, L"20/00/04"},
      {"a modifier alone: no key text, no usage", {4, 0x20, 0x40, 0x00, 0}, -2, nullptr, L"20/40/00"},
      {"an empty key text saves the modifier alone", {4, 0x20, 0x01, 0x04, 0}, -2, L"", L"20/01/00"},
      {"the keyboard page chosen from another function: nothing held",
       {4, 0x10, 0x01, 0x00, 0}, -1, L"", L"20/00/00"},
  };
  for (const Step& s : steps) {
    if (s.shown.Type != 0xFF) Select(s.shown);
    if (s.shown.Type == 0x10) ChoosePage(6);
    if (s.option != -2) panel_->SelectModifierOption(s.option);
    if (s.keyText != nullptr) panel_->SetEditText(Panel::EditKeyboardText, s.keyText);
    EXPECT_EQ(Built(), s.built) << s.what;
  }
  // A key without a usage in the table holds no key at all.
  Select({4, 0x20, 0x00, 0xF0, 0});
  EXPECT_EQ(panel_->GetModifierOption(), -1);
  EXPECT_EQ(Edit(Panel::EditKeyboardText), L"");
  EXPECT_EQ(Hex(panel_->GetKeyAssignment().Current), L"20/00/00");
}

TEST_F(KeySetPanelTest, WithoutAChoiceTheStoredFunctionStays) {
  Select({4, 0x10, 0x02, 0, 0});
  ChoosePage(7);
  panel_->SelectComboItem(Panel::ComboMedia, -1);
  EXPECT_EQ(Built(), L"10/02/00") << "no media row chosen";
  ChoosePage(9);
  panel_->SelectComboItem(Panel::ComboMacro, -1);
  EXPECT_EQ(Built(), L"10/02/00") << "no macro chosen";
  panel_->SelectComboItem(Panel::ComboFunction, -1);
  EXPECT_EQ(Built(), L"10/02/00") << "no function item";
  ChoosePage(0);
  EXPECT_EQ(Built(), L"13/03/00") << "the default page gives the default";
}

TEST_F(KeySetPanelTest, ResetLeavesSwingWheelAndKeyboardPages) {
  Select({4, 0x11, 0x12, 0x83, 0});
  Select({4, 0x12, 0x34, 0x05, 0});
  Select({4, 0x20, 0x02, 0x05, 0});
  for (Panel::PanelCombo c : {Panel::ComboMouseKey, Panel::ComboDpi, Panel::ComboMedia, Panel::ComboSystem,
                              Panel::ComboMacro, Panel::ComboMacroRepeat, Panel::ComboGun, Panel::ComboCombination})
    panel_->SelectComboItem(c, 2);
  panel_->SetEditText(Panel::EditFireInterval, L"9");
  panel_->ResetFunctionPages();
  for (Panel::PanelCombo c : {Panel::ComboMouseKey, Panel::ComboDpi, Panel::ComboMedia, Panel::ComboSystem,
                              Panel::ComboMacroRepeat, Panel::ComboGun, Panel::ComboCombination})
    EXPECT_EQ(panel_->GetComboItem(c), 0) << c;
  EXPECT_EQ(panel_->GetComboItem(Panel::ComboMacro), 0);
  EXPECT_EQ(Edit(Panel::EditFireInterval), L"50");
  EXPECT_EQ(Edit(Panel::EditFireCount), L"2");
  EXPECT_EQ(Edit(Panel::EditMacroCycle), L"1");
  EXPECT_EQ(panel_->GetComboItem(Panel::ComboSwing), 1);
  EXPECT_EQ(Edit(Panel::EditSwingCount), L"3");
  EXPECT_EQ(Edit(Panel::EditWheelDelay), L"3");
  EXPECT_EQ(Edit(Panel::EditKeyboardText), L"B");
  EXPECT_EQ(panel_->GetModifierOption(), 2);
}

TEST_F(KeySetPanelTest, TheKeyboardOffersNoDpiOrGunKeys) {
  auto* functions = static_cast<CComboUI*>(manager_.FindControl(L"keyset_function_combo"));
  ASSERT_NE(functions, nullptr);
  ASSERT_EQ(functions->GetCount(), Panel::kPageCount);
  auto hidden = [&] {
    std::vector<int> pages;
    for (int i = 0; i < functions->GetCount(); ++i)
      if (!functions->GetItemAt(i)->IsOwnVisible()) pages.push_back(panel_->GetFunctionItemPage(i));
    return pages;
  };
  EXPECT_EQ(hidden(), std::vector<int>{});
  panel_->SetDeviceType(1);
  EXPECT_EQ(hidden(), (std::vector<int>{4, 10}));
}

// The functions each device's panel offers: every one is shown on a page and built back unchanged; those
// it does not offer are named by the cases (no row on a table page, a page the keyboard lacks, two
// modifiers shown as none, types without a page).
TEST_F(KeySetPanelTest, TheFunctionsOfferedAreThoseThePanelShowsAndBuildsBack) {
  struct Case {
    KeyFunction f;
    bool mouse, keyboard;
  };
  const Case cases[] = {
      {{4, 0x10, 0x04, 0, 0}, true, true},      {{4, 0x10, 0x11, 0, 0}, false, false},
      {{4, 0x10, 0x01, 0x01, 0}, false, false}, {{4, 0x11, 0xFF, 0xFF, 0}, true, true},
      {{4, 0x12, 0x00, 0x80, 0}, true, true},   {{4, 0x13, 0x02, 0, 0}, true, false},
      {{4, 0x13, 0x09, 0, 0}, false, false},    {{4, 0x14, 0x00, 0xFF, 0}, true, true},
      {{4, 0x20, 0x00, 0x00, 0}, true, true},   {{4, 0x20, 0x00, 0x04, 0}, true, true},
      {{4, 0x20, 0x00, 0x03, 0}, false, false}, {{4, 0x20, 0x20, 0x00, 0}, true, true},
      {{4, 0x20, 0x03, 0x04, 0}, false, false}, {{4, 0x20, 0x10, 0x06, 0}, true, true},
      {{4, 0x20, 0x10, 0x05, 0}, false, false}, {{4, 0x30, 0xE9, 0x00, 0}, true, true},
      {{4, 0x30, 0x01, 0x02, 0}, false, false}, {{4, 0x40, 0x04, 0, 0}, true, true},
      {{4, 0x40, 0x03, 0, 0}, false, false},    {{4, 0x70, 0x01, 0x03, 0}, true, true},
      {{4, 0x70, 0x01, 0x04, 0}, false, false}, {{4, 0x71, 0x00, 0xFF, 0}, true, true},
      {{4, 0x72, 0x03, 0, 0}, true, false},     {{4, 0x72, 0x04, 0, 0}, false, false},
      {{4, 0x72, 0x00, 0x01, 0}, false, false}, {{4, 0x00, 0x01, 0x02, 0}, false, false},
      {{4, 0x15, 0x03, 0, 0}, false, false},    {{4, 0x16, 0x00, 0, 0}, false, false},
      {{4, 0x22, 0x00, 0x01, 0}, false, false}, {{4, 0x23, 0x00, 0, 0}, false, false},
      {{4, 0xA0, 0x01, 0, 0}, false, false},    {{4, 0xB0, 0x00, 0, 0}, false, false},
      {{4, 0xD0, 0xA2, 0x01, 0}, false, false}, {{4, 0xFF, 0xFF, 0xFF, 0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Hex(c.f));
    EXPECT_EQ(Panel::OffersFunction(2, c.f), c.mouse);
    EXPECT_EQ(Panel::OffersFunction(1, c.f), c.keyboard);
  }
  // Whatever a panel offers, it shows on the function's own page and builds back as it was.
  const BYTE types[] = {0x00, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x20, 0x22, 0x23, 0x30,
                        0x40, 0x70, 0x71, 0x72, 0xA0, 0xB0, 0xD0};
  const BYTE values[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x08, 0x10, 0x11, 0x20, 0x2E,
                         0x40, 0x7F, 0x80, 0x81, 0xA2, 0xB5, 0xE9, 0xFD, 0xFF};
  for (int device : {2, 1}) {
    panel_->SetDeviceType(device);
    int offered = 0;
    for (BYTE type : types)
      for (BYTE p1 : values)
        for (BYTE p2 : values) {
          const KeyFunction f{4, type, p1, p2, 0};
          if (!Panel::OffersFunction(device, f)) continue;
          ++offered;
          Select(f);
          ASSERT_TRUE(panel_->IsKeySetLayoutShown()) << device << " " << Hex(f);
          ASSERT_EQ(Built(), Hex(f)) << device;
        }
    EXPECT_GT(offered, 1000) << device;
  }
}

TEST_F(KeySetPanelTest, MacroListFollowsTheMacros) {
  auto names = [&] {
    std::vector<std::wstring> out;
    auto* combo = static_cast<CComboUI*>(manager_.FindControl(L"keyset_macro_combo"));
    for (int i = 0; i < combo->GetCount(); ++i) out.push_back(paneltest::Str(combo->GetItemAt(i)->GetText()));
    return out;
  };
  panel_->SelectComboItem(Panel::ComboMacro, 1);
  // A name that is also a language key stands as typed; a second list replaces the first.
  panel_->SetMacroNames({L"confirm_text", L"Second"});
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"confirm_text", L"Second"}));
  EXPECT_EQ(panel_->GetComboItem(Panel::ComboMacro), -1);
  panel_->AddMacroName(L"Third");
  panel_->RenameMacroName(1, L"Renamed");
  panel_->RenameMacroName(0, L"");
  panel_->RenameMacroName(-1, L"x");
  panel_->RemoveMacroName(-1);
  panel_->RemoveMacroName(7);
  panel_->RemoveMacroName(0);
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"Renamed", L"Third"}));
}

TEST_F(KeySetPanelTest, SaveButtonsAndTableCombos) {
  auto enabled = [&](LPCWSTR name) { return manager_.FindControl(name)->IsEnabled(); };
  panel_->EnableSaveButtons(true);
  for (LPCWSTR name : {L"key_butt_keysave", L"key_butt_keycancel", L"key_butt_prosave"}) EXPECT_TRUE(enabled(name));
  panel_->EnableSaveButtons(false);
  for (LPCWSTR name : {L"key_butt_keysave", L"key_butt_keycancel", L"key_butt_prosave"}) EXPECT_FALSE(enabled(name));
  EXPECT_TRUE(enabled(L"key_butt_keydefalut"));
  EXPECT_EQ(panel_->GetComboCount(Panel::ComboMouseKey), 5);
  EXPECT_EQ(panel_->GetComboCount(Panel::ComboMedia), 18);
  EXPECT_EQ(panel_->GetComboCount(Panel::ComboCombination), 11);
  EXPECT_EQ(panel_->GetComboCount(Panel::ComboGun), 4);
  panel_->BindControls();  // binding again does not fill twice
  EXPECT_EQ(panel_->GetComboCount(Panel::ComboDpi), 3);
}

}  // namespace
