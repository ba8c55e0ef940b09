// The headset's audio panel on its skin layout, and without its controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelControls.h"
#include "PanelTestSupport.h"
#include "Voice7241ControlUI.h"

using namespace DuiLib;

namespace {

class VoicePanelTest : public testing::Test {
 protected:
  void SetUp() override {
    paneltest::UseSourceSkin();
    RegisterPanelControls();
    panel_ = paneltest::BuildPanel<CVoice7241ControlUI>(L"XML\\CustomControlXML\\Voice7241Control.xml", manager_);
    ASSERT_NE(panel_, nullptr);
    manager_.AddNotifier(&seen_);
  }
  void TearDown() override { manager_.RemoveNotifier(&seen_); }
  std::vector<int> SelectedTypes() {
    std::vector<int> selected;
    for (int n = 1; n <= 13; ++n) {
      auto* option = static_cast<COptionUI*>(manager_.FindControl((L"7241_eq_option_" + std::to_wstring(n)).c_str()));
      if (option != nullptr && option->IsSelected()) selected.push_back(n);
    }
    return selected;
  }

  struct Seen : INotifyUI {
    int count = 0;
    void Notify(TNotifyUI&) override { ++count; }
  } seen_;
  CPaintManagerUI manager_;
  CVoice7241ControlUI* panel_ = nullptr;
};

TEST_F(VoicePanelTest, OneEqualiserOptionAtMostAndNoNotification) {
  for (int type : {1, 13, 7}) {
    panel_->SelectEqType(type);
    EXPECT_EQ(SelectedTypes(), std::vector<int>{type});
    EXPECT_EQ(panel_->GetEqType(), type);
  }
  for (int type : {14, -1, 0}) {
    panel_->SelectEqType(type);
    EXPECT_TRUE(SelectedTypes().empty()) << type;
    EXPECT_EQ(panel_->GetEqType(), 0) << type;
  }
  panel_->SetMicInEnabled(true);
  panel_->SetMicMonitorEnabled(true);
  EXPECT_TRUE(static_cast<COptionUI*>(manager_.FindControl(L"7241_MicIn_option"))->IsSelected());
  EXPECT_EQ(seen_.count, 0);
}

TEST_F(VoicePanelTest, SlidersAndTheCustomArea) {
  for (int band = 0; band < 10; ++band) panel_->SetEqBandValue(band, band - 5);
  for (int band = 0; band < 10; ++band) EXPECT_EQ(panel_->GetEqBandValue(band), band - 5);
  EXPECT_EQ(panel_->GetEqBandValue(10), -1);
  panel_->SetMicInLevel(42);
  panel_->SetMicMonitorLevel(17);
  EXPECT_EQ(panel_->GetMicInLevel(), 42);
  EXPECT_EQ(panel_->GetMicMonitorLevel(), 17);
  panel_->EnableCustomEq(true);
  EXPECT_TRUE(manager_.FindControl(L"custom_eq_option_layout")->IsEnabled());
  panel_->EnableCustomEq(false);
  EXPECT_FALSE(manager_.FindControl(L"custom_eq_option_layout")->IsEnabled());
}

TEST_F(VoicePanelTest, CustomEqualisersShowTheirNamesAsTyped) {
  panel_->AddCustomEq(L"hs_eq_save_text");  // a language key, shown as it stands
  panel_->AddCustomEq(L"Späť");
  ASSERT_EQ(panel_->GetCustomEqCount(), 2);
  EXPECT_EQ(panel_->GetCustomEqName(0), CDuiString(L"hs_eq_save_text"));
  EXPECT_EQ(panel_->GetCustomEqName(1), CDuiString(L"Späť"));
  EXPECT_EQ(panel_->GetCustomEqName(2), CDuiString(L""));
  EXPECT_EQ(panel_->GetCustomEqName(-1), CDuiString(L""));
  EXPECT_EQ(panel_->GetCustomEqIndex(), -1);

  panel_->SetCustomEqNameText(L"new");
  panel_->SelectCustomEq(1);
  EXPECT_EQ(panel_->GetCustomEqIndex(), 1);
  EXPECT_EQ(panel_->GetCustomEqNameText(), CDuiString(L""));
  panel_->SetCustomEqNameText(L"new");
  panel_->SelectCustomEq(-1);
  EXPECT_EQ(panel_->GetCustomEqIndex(), -1);
  EXPECT_EQ(panel_->GetCustomEqNameText(), CDuiString(L""));
  EXPECT_EQ(seen_.count, 0);

  panel_->RemoveCustomEq(0);
  panel_->RemoveCustomEq(5);
  ASSERT_EQ(panel_->GetCustomEqCount(), 1);
  EXPECT_EQ(panel_->GetCustomEqName(0), CDuiString(L"Späť"));
  panel_->ClearCustomEqs();
  EXPECT_EQ(panel_->GetCustomEqCount(), 0);
}

TEST(VoicePanelWithoutControls, SettersDoNothingAndGettersSayNone) {
  CVoice7241ControlUI panel;
  panel.SelectEqType(3);
  panel.EnableCustomEq(true);
  panel.SetEqBandValue(0, 5);
  panel.SetMicInEnabled(true);
  panel.SetMicInLevel(5);
  panel.AddCustomEq(L"x");
  panel.SelectCustomEq(0);
  panel.RemoveCustomEq(0);
  EXPECT_EQ(panel.GetEqBandValue(0), -1);
  EXPECT_EQ(panel.GetMicInLevel(), -1);
  EXPECT_EQ(panel.GetMicMonitorLevel(), -1);
  EXPECT_EQ(panel.GetCustomEqIndex(), -1);
  EXPECT_EQ(panel.GetCustomEqCount(), 0);
  EXPECT_EQ(panel.GetCustomEqName(0), CDuiString(L""));
  EXPECT_EQ(panel.GetCustomEqNameText(), CDuiString(L""));
}

}  // namespace
