// The mouse page's key buttons on its skin layout: the key panel's set-up, the tooltips and the key-info
// list, the logo's tooltip, selecting a key and storing the assignment the panel built. No language is
// loaded, so a language key reads as itself.
#include <gtest/gtest.h>

#include "KeySetControlUI.h"
#include "MousePageTestSupport.h"

using namespace mousetest;

namespace {

class MouseKeyButtonTest : public MousePageTest {
 protected:
  void SetUp() override {
    MousePageTest::SetUp();
    WriteUserFile("macro.config", R"({"MacroInfo":[{"MacroName":"Burst","Guid":"g1"},{"MacroName":"Hold","Guid":"g2"}]})");
    ASSERT_NE(Build(), nullptr);
    page_->ReloadProfile();  // the default profile's keys: each at its factory function
    ASSERT_EQ(page_->GetKeyList().size(), 11u);
  }
  CListUI* InfoList() { return Find<CListUI>(L"device_setkeyinfo_list"); }
  CDeviceKeyButtonUI* Button(int i) { return page_->GetKeyButtons()[static_cast<size_t>(i)]; }
  void Assign(int key, BYTE type, BYTE p1, BYTE p2) {
    std::vector<KeyAssignment> keys = page_->GetKeyList();
    keys[static_cast<size_t>(key)].Current = KeyFunction{static_cast<WORD>(key), type, p1, p2, 0};
    page_->SetKeyList(keys);
  }
};

TEST_F(MouseKeyButtonTest, TheKeyPanelIsSetUpHiddenWithTheMacroNames) {
  CKeySetControlUI* panel = page_->GetKeySetControl();
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->IsKeySetLayoutShown());
  EXPECT_EQ(panel->GetDeviceType(), 2);
  EXPECT_EQ(panel->GetMainWindow(), main_.hwnd);
  EXPECT_EQ(panel->GetComboCount(CKeySetControlUI::ComboMacro), 2);
  EXPECT_EQ(panel->GetComboItem(CKeySetControlUI::ComboMacro), -1);
}

TEST_F(MouseKeyButtonTest, TooltipsAndTheKeyInfoListFollowTheKeyList) {
  Assign(1, 0x70, 1, 0);   // a macro: its name as typed
  Assign(3, 0x21, 0, 0);   // a function no rule names: the tooltip stays
  Assign(9, 0x72, 2, 0);   // a gun key
  Assign(10, 0x70, 2, 0);  // a macro beyond the list: nothing, and no row for it
  Button(4)->SetVisible(false);
  Button(3)->SetUserToolText(L"kept");
  page_->RefreshKeyTooltips();

  const wchar_t* const texts[] = {L"mouse_key_forward", L"Hold", L"kept", L"kept", L"mouse_key_back",
                                  L"mouse_key_DPI_add", L"mouse_key_DPI_sub", L"mouse_key_DPI_loop",
                                  L"mouse_key_report_loop", L"gun_3_txt"};
  const wchar_t* const titles[] = {L"mouse_key_forward", L"mouse_key_left", L"mouse_key_middle", L"mouse_key_right",
                                   L"mouse_key_back", L"mouse_key_DPI_add", L"mouse_key_DPI_sub",
                                   L"mouse_key_DPI_loop", L"keyboard_key_GM", L"mouse_key_M8_key"};
  // Key 2 (middle, 0x10/0x04) and key 3's row are as the list says.
  EXPECT_STREQ(Button(2)->GetUserToolText().GetData(), L"mouse_key_middle");
  CListUI* list = InfoList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->IsOwnVisible());
  ASSERT_EQ(list->GetCount(), 10);  // the highest key with a text is 9
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(Button(i)->GetUserToolTitle().GetData(), i == 3 ? L"" : titles[i]);
    if (i != 2) {
      EXPECT_STREQ(Button(i)->GetUserToolText().GetData(), texts[i]);
    }
    auto* row = static_cast<CContainerUI*>(list->GetItemAt(i));
    const bool noText = i == 3;
    EXPECT_EQ(row->IsOwnVisible(), !noText && i != 4) << "rows of hidden buttons and of keys without text are hidden";
    EXPECT_FALSE(row->IsEnabled());
    EXPECT_EQ(row->GetFixedHeight(), 25);
    EXPECT_STREQ(row->GetItemAt(0)->GetText().GetData(), noText ? L"" : titles[i]);
    EXPECT_STREQ(row->GetItemAt(1)->GetText().GetData(), noText ? L"" : Button(i)->GetUserToolText().GetData());
  }
  // The key whose macro is gone keeps its old texts.
  EXPECT_STREQ(Button(10)->GetUserToolText().GetData(), L"");

  // A refresh rebuilds the list from scratch.
  Assign(9, 0x21, 0, 0);
  Assign(10, 0x21, 0, 0);
  page_->RefreshKeyTooltips();
  EXPECT_EQ(InfoList()->GetCount(), 9);
}

TEST_F(MouseKeyButtonTest, TheLogoTooltipNamesTheLightMode) {
  ASSERT_NE(page_->GetLogoButton(), nullptr);
  struct Case {
    BYTE mode;
    std::wstring tail;
  };
  const std::wstring head = L"Light_Set\nOverall_Light_Set";
  const std::vector<CDuiString>& names = page_->GetDefaultLightNames();
  ASSERT_GT(names.size(), 1u);
  const Case cases[] = {
      {1, names[1].GetData()},
      {12, L""},  // the user's first effect list, and there is none
      {static_cast<BYTE>(names.size()), L""},
  };
  for (const Case& c : cases) {
    LightParams light = page_->GetLightParams();
    light.LightMode = c.mode;
    DWORD w[4];
    light.ToWords(w);
    page_->SetLightParams(w[0], w[1], w[2], w[3]);
    page_->RefreshKeyTooltips();
    EXPECT_STREQ(page_->GetLogoButton()->GetUserToolTitle().GetData(), L"Logo");
    EXPECT_EQ(std::wstring(page_->GetLogoButton()->GetUserToolText().GetData()), head + c.tail) << int(c.mode);
  }
}

TEST_F(MouseKeyButtonTest, SelectingAKeyHandsItToThePanelAndStoresWhatItBuilt) {
  CKeySetControlUI* panel = page_->GetKeySetControl();
  ASSERT_NE(panel, nullptr);
  page_->SelectKeyButton(3);  // the right button
  EXPECT_EQ(page_->GetSelectedKey(), 3);
  EXPECT_TRUE(panel->IsKeySetLayoutShown());
  EXPECT_EQ(panel->GetKeyAssignment().Current.P1, 0x02);
  EXPECT_FALSE(Button(3)->IsKeySetImageHidden());
  EXPECT_TRUE(Button(3)->IsChanged());

  // The panel's DPI page, DPI down: stored for key 3 in the page and the profile document, not the file.
  const std::string fileBefore = ProfileFile().toStyledString();
  panel->SelectComboItem(CKeySetControlUI::ComboFunction, panel->FindFunctionItem(CKeySetControlUI::PageDpi));
  panel->SelectComboItem(CKeySetControlUI::ComboDpi, 1);
  page_->SetSelectedKeyAssignment(panel->BuildKeyFunction());
  const std::vector<KeyAssignment> keys = page_->GetKeyList();
  EXPECT_EQ(keys[3].Current.Packed(), 0x130200u);
  EXPECT_EQ(keys[3].Default.Packed(), 0x100200u);
  EXPECT_EQ(page_->Profile().GetKeyList()[3].Current.Packed(), 0x130200u);
  EXPECT_EQ(ProfileFile().toStyledString(), fileBefore);

  // Outside the list: the panel opens, nothing is marked or stored.
  page_->SelectKeyButton(11);
  page_->SetSelectedKeyAssignment({{0, 0x10, 1, 0, 0}, {0, 0x10, 1, 0, 0}});
  EXPECT_EQ(page_->GetKeyList()[3].Current.Packed(), 0x130200u);
  EXPECT_EQ(page_->GetKeyList().size(), 11u);

  // After the write to the device only reassigned keys stay marked; the reset clears the keyset overlays.
  page_->RefreshKeyButtonStates();
  EXPECT_FALSE(Button(3)->IsKeySetImageHidden());
  EXPECT_FALSE(Button(3)->IsChanged());
  EXPECT_TRUE(Button(2)->IsKeySetImageHidden());
  page_->ClearKeyButtonStates();
  EXPECT_TRUE(Button(3)->IsKeySetImageHidden());
}

TEST_F(MouseKeyButtonTest, TheOtherProfileListGoesToItsOwnDocument) {
  std::vector<KeyAssignment> other = page_->GetKeyList();
  other[0].Current = KeyFunction{0, 0x13, 3, 0, 0};
  page_->SetOtherProfileKeyList(other);
  EXPECT_EQ(page_->Profile().GetOtherProfileKeyList().size(), other.size());
  EXPECT_EQ(page_->GetOtherProfileKeyList()[0].Current.Packed(), 0x130300u);
  EXPECT_EQ(page_->GetKeyList()[0].Current.Packed(), 0x101000u);
}

}  // namespace
