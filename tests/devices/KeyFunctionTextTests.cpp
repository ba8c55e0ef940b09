// The function texts of the keyboard and the mouse pages, and the titles of the keyboard positions. The
// language texts are the keys in brackets, so that a test sees which keys were translated and how the
// pieces were joined.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceKeyButtonUI.h"
#include "KeyFunctionText.h"

namespace {

using DuiLib::CDuiString;

const LanguageText kBrackets = [](LPCTSTR key) { return CDuiString((std::wstring(L"[") + key + L"]").c_str()); };
const std::vector<CDuiString> kMacros = {L"Burst", L"Combo"};

constexpr const wchar_t* kNone = nullptr;  // the tooltip stays as it was

struct Case {
  BYTE type, p1, p2;
  const wchar_t* keyboard;
  const wchar_t* mouse;
};

std::wstring Show(const std::optional<CDuiString>& text) { return text ? std::wstring(text->GetData()) : L"(none)"; }

TEST(KeyFunctionText, EveryTypeOnBothPages) {
  const Case cases[] = {
      {0x10, 0x01, 0, L"[mouse_key_left]", L"[mouse_key_left]"},
      {0x10, 0x04, 0, L"[mouse_key_middle]", L"[mouse_key_middle]"},
      {0x10, 0x02, 0, L"[mouse_key_right]", L"[mouse_key_right]"},
      {0x10, 0x03, 0, kNone, kNone},  // two buttons name no row
      {0x11, 0x12, 0x83, L"[mouse_key_right_Swing]", L"[mouse_key_right_Swing]"},
      {0x11, 0x12, 0x03, L"[mouse_key_left_Swing]", L"[mouse_key_left_Swing]"},
      {0x12, 0x00, 0xFD, L"[mouse_key_down_Swing]", L"[mouse_key_down_Swing]"},
      {0x12, 0x00, 0x03, L"[mouse_key_up_Swing]", L"[mouse_key_up_Swing]"},
      {0x13, 0x03, 0, L"[mouse_key_DPI_loop]", L"[mouse_key_DPI_loop]"},
      {0x13, 0x09, 0, kNone, kNone},
      {0x14, 0x50, 2, L"[mouse_key_fire_key]", L"[mouse_key_fire_key]"},
      {0x15, 0x03, 0, kNone, L"[mouse_key_report_loop]"},
      {0x15, 0x02, 0, kNone, kNone},
      {0x16, 0x90, 1, L"[mouse_key_DPI_shift]", L"[mouse_key_DPI_shift]"},
      // Keyboard keys: an exact key, a combination, the combination table, two modifier bits, nothing.
      {0x20, 0x00, 0x04, L"[keyboard_key_A]", L"[keyboard_key_A]"},
      {0x20, 0x01, 0x04, L"[keyboard_key_LCtrl]+[keyboard_key_A]", L"[keyboard_key_LCtrl]+[keyboard_key_A]"},
      {0x20, 0x10, 0x12, L"[custem_open]", L"[keyboard_key_RCtrl]+[keyboard_key_O]"},
      {0x20, 0x03, 0x04, L"[keyboard_key_A]", L"[keyboard_key_A]"},
      {0x20, 0x20, 0x00, L"[keyboard_key_RShift]", L"[keyboard_key_RShift]"},
      {0x20, 0x00, 0x00, L"[close_text]", L"[close_text]"},
      {0x00, 0x00, 0x00, L"[close_text]", L"[close_text]"},
      {0x00, 0x00, 0x29, L"[keyboard_key_Esc]", L"[keyboard_key_Esc]"},
      {0x21, 0x00, 0x00, kNone, kNone},
      {0x50, 0x00, 0x00, kNone, kNone},
      {0xB0, 0x00, 0x00, kNone, kNone},
      {0x22, 0x00, 0x04, L"[custem_copy]", L"[custem_copy]"},
      {0x22, 0x00, 0x09, kNone, kNone},
      {0x23, 0x00, 0x00, L"[show_window]", L"[show_window]"},
      {0x30, 0xCD, 0x00, L"[media_play]", L"[media_play]"},
      {0x30, 0x23, 0x02, L"[web_text]", L"[web_text]"},
      {0x40, 0x02, 0x00, L"[system_sleep]", L"[system_sleep]"},
      // Macro names stand as typed; an index at the number of macros names none.
      {0x70, 0x01, 0x00, L"Combo", L"Combo"},
      {0x71, 0x00, 0x05, L"Burst", L"Burst"},
      {0x70, 0x02, 0x00, kNone, kNone},
      {0x72, 0x00, 0x00, L"关闭", L"[gun_1_txt]"},
      {0x72, 0x03, 0x00, L"关闭", L"[gun_4_txt]"},
      {0x72, 0x04, 0x00, L"关闭", kNone},
      {0xA0, 0x02, 0x00, L"[mouse_key_smart_key]", L"[mouse_key_smart_key]"},
      {0xA0, 0x00, 0x00, L"[close_text]", L"[close_text]"},
      {0xA0, 0x01, 0x00, L"[keyboard_key_FN]", L"[keyboard_key_FN]"},
      {0xA0, 0x1B, 0x00, L"[keyboard_key_GM]", L"[keyboard_key_GM]"},
      {0xA0, 0x24, 0x00, kNone, kNone},
      {0xD0, 0xA2, 0x03, L"[keyboard_key_M3]", L"关闭"},
      {0xD0, 0xA2, 0x09, kNone, L"关闭"},
      {0x99, 0x00, 0x00, L"关闭", L"关闭"},
  };
  for (const Case& c : cases) {
    const KeyFunction f{7, c.type, c.p1, c.p2, 0};
    SCOPED_TRACE(testing::Message() << std::hex << "function " << int(c.type) << "/" << int(c.p1) << "/" << int(c.p2));
    EXPECT_EQ(Show(KeyFunctionText(KeyPageForm::Keyboard, f, kMacros, kBrackets)), c.keyboard ? c.keyboard : L"(none)");
    EXPECT_EQ(Show(KeyFunctionText(KeyPageForm::Mouse, f, kMacros, kBrackets)), c.mouse ? c.mouse : L"(none)");
  }
}

TEST(KeyFunctionText, WithoutMacrosAMacroKeyNamesNothing) {
  EXPECT_FALSE(KeyFunctionText(KeyPageForm::Mouse, KeyFunction{0, 0x70, 0, 0, 0}, {}, kBrackets).has_value());
}

TEST(KeyFunctionText, KeyboardPositionTitles) {
  const std::pair<int, const wchar_t*> cases[] = {
      {0, L"keyboard_key_Esc"},    {16, L"keyboard_key_GM"},  {17, L""},  // a function the key table lacks
      {18, L""},                   {84, L"keyboard_key_LShift"},        {110, L"keyboard_key_FN"},
      {120, L"keyboard_key_M1"},   {125, L"keyboard_key_RWin"},         {169, L""},
      {-1, L""},                   {170, L""},
  };
  for (const auto& [position, key] : cases) EXPECT_STREQ(KeyboardPositionTitleKey(position), key) << position;
}

}  // namespace

namespace {

TEST(KeyFunctionText, KeyboardTooltipHidesTheSetMarkWhenTheFunctionReadsAsTheTitle) {
  struct Case {
    int position;
    const wchar_t* text;
    const wchar_t* title;
    const wchar_t* tooltip;
    bool keySetHidden;
  };
  const Case cases[] = {
      {64, L"[keyboard_key_a]", L"[keyboard_key_A]", L"[keyboard_key_A][Key_Set][keyboard_key_a]", true},
      {64, L"[keyboard_key_B]", L"[keyboard_key_A]", L"[keyboard_key_A][Key_Set][keyboard_key_B]", false},
      {17, L"[close_text]", L"", L"[Key_Set][close_text]", false},  // no title
  };
  for (const Case& c : cases) {
    DuiLib::CDeviceKeyButtonUI button;
    button.SetKeySetImageHidden(!c.keySetHidden);
    ApplyKeyboardKeyTooltip(&button, c.position, c.text, kBrackets);
    EXPECT_STREQ(button.GetUserToolTitle().GetData(), c.title) << c.position;
    EXPECT_STREQ(button.GetUserToolText().GetData(), c.tooltip) << c.position;
    EXPECT_EQ(button.IsKeySetImageHidden(), c.keySetHidden) << c.position;
  }
  ApplyKeyboardKeyTooltip(nullptr, 0, L"x", kBrackets);  // an empty button is left alone
}

}  // namespace
