// The headset's magic-voice panel on its skin layout.
#include <gtest/gtest.h>

#include <vector>

#include "MagicControlUI.h"
#include "PanelControls.h"
#include "PanelTestSupport.h"

using namespace DuiLib;

namespace {

class MagicPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    paneltest::UseSourceSkin();
    RegisterPanelControls();
    panel_ = paneltest::BuildPanel<CMagicControlUI>(L"XML\\CustomControlXML\\MagicControl.xml", manager_);
    ASSERT_NE(panel_, nullptr);
    manager_.AddNotifier(&seen_);
  }
  void TearDown() override { manager_.RemoveNotifier(&seen_); }
  COptionUI* Option(int n) {
    return static_cast<COptionUI*>(manager_.FindControl((L"magic_option_" + std::to_wstring(n)).c_str()));
  }
  std::vector<bool> Selected() {
    std::vector<bool> s;
    for (int n = 1; n <= 4; ++n) s.push_back(Option(n)->IsSelected());
    return s;
  }

  struct Seen : INotifyUI {
    int count = 0;
    void Notify(TNotifyUI& msg) override {
      if (msg.sType == L"selectchanged") ++count;
    }
  } seen_;
  CPaintManagerUI manager_;
  CMagicControlUI* panel_ = nullptr;
};

TEST_F(MagicPanelTest, ModesSelectOneOptionOrNone) {
  struct Case {
    int mode;
    int stored;
    std::vector<bool> selected;
  };
  const std::vector<Case> cases = {{3, 3, {false, false, true, false}}, {1, 1, {true, false, false, false}},
                                   {4, 4, {false, false, false, true}}, {0, 0, {false, false, false, false}},
                                   {5, 0, {false, false, false, false}}, {-1, 0, {false, false, false, false}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    panel_->SelectMagicMode(2);
    panel_->SelectMagicMode(c.mode);
    EXPECT_EQ(panel_->GetMagicMode(), c.stored);
    EXPECT_EQ(Selected(), c.selected);
  }
  EXPECT_EQ(seen_.count, 0);
}

TEST_F(MagicPanelTest, TheSwitchEnablesTheOptions) {
  CControlUI* options = manager_.FindControl(L"magic_option_layout");
  EXPECT_FALSE(panel_->IsMagicEnabled());
  panel_->SetMagicEnabled(true);
  EXPECT_TRUE(panel_->IsMagicEnabled());
  EXPECT_TRUE(options->IsEnabled());
  panel_->EnableMagicOptions(false);
  EXPECT_FALSE(options->IsEnabled());
  EXPECT_TRUE(panel_->IsMagicEnabled());
  panel_->SetMagicEnabled(false);
  EXPECT_FALSE(panel_->IsMagicEnabled());
  EXPECT_EQ(seen_.count, 0);

  // A panel without its skin children does nothing and reads as off.
  CMagicControlUI lonely;
  lonely.SetMagicEnabled(true);
  EXPECT_FALSE(lonely.IsMagicEnabled());
  lonely.SelectMagicMode(2);
  EXPECT_EQ(lonely.GetMagicMode(), 2);
}

}  // namespace
