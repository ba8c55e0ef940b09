#include "KeyTables.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <set>
#include <string>

namespace {

struct NamedTable {
  const char* name;
  const KeyFunctionTable* table;
  DWORD rows;
};

const NamedTable kTables[] = {
    {"ComboKeyTable", &ComboKeyTable, 11},       {"ShortcutKeyTable", &ShortcutKeyTable, 9},
    {"MouseKeyTable", &MouseKeyTable, 15},       {"SystemKeyTable", &SystemKeyTable, 3},
    {"ReportRateKeyTable", &ReportRateKeyTable, 1}, {"MediaKeyTable", &MediaKeyTable, 18},
    {"DpiKeyTable", &DpiKeyTable, 3},            {"KeyboardKeyTable", &KeyboardKeyTable, 142},
    {"MouseButtonTable", &MouseButtonTable, 5},  {"MouseEventTable", &MouseEventTable, 15},
};

std::wstring Name(const KeyFunctionTable& table, int row) {
  const wchar_t* n = table.NameOf(row);
  return n != nullptr ? n : L"(none)";
}

TEST(KeyTables, EveryRowHasANameAndNoThirdParameter) {
  for (const NamedTable& t : kTables) {
    EXPECT_EQ(t.table->Count, t.rows) << t.name;
    for (DWORD row = 0; row < t.table->Count; ++row) {
      EXPECT_LT(t.table->NameBase + static_cast<int>(row), KeyNameTableSize) << t.name;
      EXPECT_NE(t.table->NameOf(static_cast<int>(row)), nullptr) << t.name << " row " << row;
      EXPECT_EQ((*t.table)[row].P3, 0) << t.name << " row " << row;
    }
    EXPECT_EQ(t.table->NameOf(static_cast<int>(t.rows)), nullptr) << t.name;
  }
  for (const wchar_t* name : KeyNameTable) ASSERT_NE(name, nullptr);
  EXPECT_STREQ(GunNameTable[3], L"gun_4_txt");
}

TEST(KeyTables, NameIndicesTheTablesSingleOut) {
  EXPECT_STREQ(KeyNameTable[56 + 142], L"keyboard_key_COLOR");
  EXPECT_STREQ(KeyNameTable[219], L"mouse_text");
  EXPECT_EQ(Name(KeyboardKeyTable, 0), L"keyboard_key_LCtrl");
  EXPECT_EQ(Name(KeyboardKeyTable, 56), L"keyboard_key_`");
  EXPECT_EQ(Name(KeyboardKeyTable, 130), L"wed_stop");
  EXPECT_EQ(Name(KeyboardKeyTable, 141), L"keyboard_key_GM");
  EXPECT_EQ(Name(MediaKeyTable, 10), L"wed_stop");
  EXPECT_EQ(Name(ShortcutKeyTable, 8), L"custem_select_all");
  EXPECT_EQ(Name(MouseEventTable, 14), L"mouse_cursor_text");
  for (DWORD row = 0; row < KeyboardKeyTable.Count; ++row) {
    if (row == 130) continue;
    EXPECT_EQ(Name(KeyboardKeyTable, static_cast<int>(row)).rfind(L"keyboard_key_", 0), 0u) << row;
  }
}

TEST(KeyTables, FunctionLookupsStopAtTheFirstMatch) {
  int row = -1;
  // Ctrl+C: the combo row, whatever the code and the third parameter say
  EXPECT_EQ(ComboKeyTable.FindFunction(KeyTypeKeyboard, 0x10, 0x06), 4);
  EXPECT_EQ(Name(ComboKeyTable, 4), L"custem_copy");
  EXPECT_EQ(ComboKeyTable.FindFunction(KeyFunction{0x1234, KeyTypeKeyboard, 0x10, 0x06, 9}), 4);
  EXPECT_EQ(ComboKeyTable.FindFunction(KeyTypeKeyboard, 0x01, 0x06), -1);
  // the keyboard key shared by two virtual-key codes: the first row wins
  row = KeyboardKeyTable.FindCode(0xBF);
  EXPECT_EQ(row, 59);
  EXPECT_EQ(KeyboardKeyTable.FindCode(0xBF, row + 1), 113);
  EXPECT_EQ(KeyboardKeyTable.FindCode(VirtualKeyNone), 106);
  EXPECT_EQ(KeyboardKeyTable.FindCode(0x101), 91) << "keypad Enter";
  EXPECT_EQ(KeyboardKeyTable.FindCode(0x1234), -1);
}

TEST(KeyTables, ScanCodesWithTheExtendedFlag) {
  EXPECT_EQ(ScanCodeTable.Count, 113u);
  EXPECT_EQ(ScanCodeTable.Find(0x45, true), 86) << "Num Lock";
  EXPECT_EQ(ScanCodeTable.Find(0x45, false), 75) << "Pause";
  EXPECT_EQ(ScanCodeTable.Find(0x1C, true), 91) << "keypad Enter";
  EXPECT_EQ(ScanCodeTable.Find(0x1C, false), 44) << "Enter";
  EXPECT_EQ(ScanCodeTable.Find(0x37, true), 73) << "Print Screen";
  EXPECT_EQ(ScanCodeTable.Find(0x37, false), 88) << "keypad *";
  EXPECT_EQ(ScanCodeTable.Find(0x36, true), 5) << "right Shift";
  EXPECT_EQ(ScanCodeTable.Find(0x7F, false), -1);
  // every row is found by its own scan code and flag, and describes the keyboard row of its index
  for (DWORD row = 0; row < ScanCodeTable.Count; ++row) {
    const ScanCodeRow& s = ScanCodeTable[row];
    EXPECT_EQ(ScanCodeTable.Find(s.ScanCode, s.Extended != 0), static_cast<int>(row));
    EXPECT_EQ(s.VirtualKey, KeyboardKeyTable[row].Code) << row;
    EXPECT_LE(s.Extended, 1);
  }
}

TEST(KeyTables, KeyboardRowsAreUniqueApartFromTheSharedVirtualKeys) {
  for (DWORD row = 0; row < KeyboardKeyTable.Count; ++row) {
    // naming a key's function finds its own row: no two rows carry the same usage or bits
    EXPECT_EQ(KeyboardKeyTable.FindFunction(KeyboardKeyTable[row]), static_cast<int>(row)) << row;
    WORD code = KeyboardKeyTable[row].Code;
    if (code == 0 || code == VirtualKeyNone || row == 113) continue;
    EXPECT_EQ(KeyboardKeyTable.FindCode(code), static_cast<int>(row)) << row;
  }
}

TEST(KeyTables, MouseButtonsAreNamedAlikeInEveryTable) {
  // Choosing "middle" from the mouse-key list and naming it through the button table gives the
  // same name again; the macro events of a button carry the same name.
  for (DWORD row = 0; row < MouseKeyTable.Count; ++row) {
    const KeyFunction& f = MouseKeyTable[row];
    if (f.Type != KeyTypeMouseButton) continue;
    int button = MouseButtonTable.FindFunction(f);
    ASSERT_GE(button, 0) << row;
    EXPECT_EQ(Name(MouseButtonTable, button), Name(MouseKeyTable, static_cast<int>(row)));
    for (DWORD e = 0; e < MouseEventTable.Count; ++e) {
      if (MouseEventTable[e].Type == KeyTypeMouseButton && MouseEventTable[e].P1 == f.P1) {
        EXPECT_EQ(Name(MouseEventTable, static_cast<int>(e)), Name(MouseKeyTable, static_cast<int>(row)));
      }
    }
  }
  EXPECT_EQ(MouseKeyTable[1].P1, 0x04);
  EXPECT_EQ(Name(MouseKeyTable, 1), L"mouse_key_middle");
  EXPECT_EQ(MouseKeyTable[2].P1, 0x02);
  EXPECT_EQ(Name(MouseKeyTable, 2), L"mouse_key_right");
}

TEST(KeyTables, ConsumerKeysAgreeWithTheMediaTable) {
  std::set<int> keyboardUsages;
  for (DWORD row = 114; row <= 131; ++row) {
    const KeyFunction& f = KeyboardKeyTable[row];
    ASSERT_EQ(f.Type, KeyTypeConsumer) << row;
    keyboardUsages.insert(f.P1 | f.P2 << 8);
    EXPECT_GE(MediaKeyTable.FindFunction(f), 0) << "row " << row;
  }
  EXPECT_EQ(keyboardUsages.size(), MediaKeyTable.Count);
  // volume up is 0xE9 in both
  EXPECT_EQ(MediaKeyTable.FindFunction(KeyboardKeyTable[119]), 6);
  EXPECT_EQ(Name(KeyboardKeyTable, 119), L"keyboard_key_Volume Up");
  EXPECT_EQ(Name(MediaKeyTable, 6), L"media_vol_add");
}

TEST(KeyTables, MouseEventsForMacros) {
  EXPECT_EQ(MouseEventTable.FindCode(0x204), 2);
  EXPECT_EQ(MouseEventTable[2].P2, 0x81) << "right button down";
  EXPECT_EQ(MouseEventTable[3].P2, 0x01) << "right button up";
  // X buttons share their messages; the button bit tells forward from back
  EXPECT_EQ(MouseEventTable.FindCode(0x20B), 6);
  EXPECT_EQ(MouseEventTable.FindCode(0x20B, 7), 8);
  EXPECT_EQ(MouseEventTable[8].P1, 0x08);
}

}  // namespace
