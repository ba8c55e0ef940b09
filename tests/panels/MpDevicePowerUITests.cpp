// The power panel on its skin layout: battery, charge, link and phone displays by device kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MpDevicePowerUI.h"
#include "PanelControls.h"
#include "PanelTestSupport.h"

using namespace DuiLib;
using paneltest::Str;

namespace {

class PowerPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    paneltest::UseSourceSkin();
    RegisterPanelControls();
    panel_ = paneltest::BuildPanel<CMpDevicePowerUI>(L"XML\\CustomControlXML\\MpDevicePower.xml", manager_);
    ASSERT_NE(panel_, nullptr);
  }
  CControlUI* C(LPCTSTR name) { return manager_.FindControl(name); }
  std::wstring Image(LPCTSTR name) { return C(name)->GetBkImage(); }

  CPaintManagerUI manager_;
  CMpDevicePowerUI* panel_ = nullptr;
};

struct PowerCase {
  const char* name;
  int kind;
  std::vector<BYTE> block;
  std::wstring text;
  int bar;
  bool charging;           // charging text shown, value and bar hidden
  bool wireless;           // wireless caption shown, wired hidden
  std::wstring logo;       // "device_wuxian_logo"; empty: as the layout has it
  std::wstring battery;    // "device_power_status"
  std::wstring charge;     // "device_powering_status"
  std::wstring phone;      // "device_phone_type" tooltip; empty: as the layout has it
};

const std::wstring kLayoutLogo = L"file='power/WIFI_normal.png'";
const std::wstring kLayoutBattery = L"file='power/power.png'";
const std::wstring kLayoutCharge = L"file='power/light.png'";

TEST_F(PowerPanelTest, BlocksShowTheirStateByDeviceKind) {
  const std::vector<PowerCase> cases = {
      {"mouse, wired, not charging", 2, {80, 0, 0, 0, 0, 0}, L"80%", 80, false, false, L"file='power/WIFI_normal.png'",
       L"file='power/power.png'", L"file='power/light.png'", L""},
      {"mouse, wireless, charging", 2, {55, 1, 0, 1, 0, 0}, L"55%", 55, true, true, L"file='power/WIFI_down.png'",
       L"file='power/powering_down.png'", L"file='power/powering_down.png'", L""},
      {"mouse, wireless, third charge state", 2, {20, 2, 0, 1, 0, 0}, L"20%", 20, false, true,
       L"file='power/WIFI_down.png'", L"file='power/power.png'", L"file='power/power.png'", L""},
      {"keyboard, wireless, unknown charge state keeps the link's charge icon", 1, {30, 3, 0, 1, 0, 0}, L"30%", 30,
       false, true, L"file='power/WIFI_down.png'", kLayoutBattery, L"file='power/powering.png'", L""},
      {"battery above 100 shows as given; the bar keeps its range", 2, {150, 0, 0, 0, 0, 0}, L"150%", 100, false,
       false, kLayoutLogo, L"file='power/power.png'", L"file='power/light.png'", L""},
      {"headset: no logo images, no phone", 7, {40, 0, 0, 1, 0, 1}, L"40%", 40, false, true, kLayoutLogo,
       L"file='power/power.png'", L"file='power/light.png'", L""},
      {"mouse pad with an iPhone", 3, {90, 0, 0, 0, 0, 1}, L"90%", 90, false, false, kLayoutLogo,
       L"file='power/power.png'", L"file='power/light.png'", L"Phone_type_iphone"},
      {"mouse pad with a Samsung", 3, {90, 0, 0, 0, 0, 2}, L"90%", 90, false, false, kLayoutLogo, kLayoutBattery,
       kLayoutCharge, L"Phone_type_samsung"},
      {"mouse pad with another phone", 3, {90, 0, 0, 0, 0, 3}, L"90%", 90, false, false, kLayoutLogo, kLayoutBattery,
       kLayoutCharge, L"Phone_type_other"},
      {"mouse pad, a block of four bytes: no phone", 3, {70, 0, 0, 0}, L"70%", 70, false, false, kLayoutLogo,
       kLayoutBattery, kLayoutCharge, L"Phone_type_no_device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPaintManagerUI manager;
    auto* panel = paneltest::BuildPanel<CMpDevicePowerUI>(L"XML\\CustomControlXML\\MpDevicePower.xml", manager);
    ASSERT_NE(panel, nullptr);
    panel->SetDeviceKind(c.kind, 0);
    panel->ShowPowerLayout(true);
    panel->UpdatePowerStatus(c.block.data(), c.block.size());
    auto find = [&](LPCTSTR n) { return manager.FindControl(n); };
    EXPECT_EQ(Str(find(L"device_power_value")->GetText()), c.text);
    EXPECT_EQ(static_cast<CProgressUI*>(find(L"device_Power_progress"))->GetValue(), c.bar);
    EXPECT_EQ(find(L"device_powering_status_text")->IsVisible(), c.charging);
    EXPECT_EQ(find(L"device_power_value")->IsVisible(), !c.charging);
    EXPECT_EQ(find(L"device_Power_progress")->IsVisible(), !c.charging);
    EXPECT_EQ(find(L"device_wuxian_logo_text")->IsVisible(), c.wireless);
    EXPECT_EQ(find(L"device_youxian_logo_text")->IsVisible(), !c.wireless);
    EXPECT_EQ(std::wstring(find(L"device_wuxian_logo")->GetBkImage()), c.logo);
    EXPECT_EQ(std::wstring(find(L"device_power_status")->GetBkImage()), c.battery);
    EXPECT_EQ(std::wstring(find(L"device_powering_status")->GetBkImage()), c.charge);
    std::wstring phone = c.phone.empty() ? L"Phone_type_no_device" : c.phone;
    EXPECT_EQ(Str(find(L"device_phone_type")->GetToolTip()), phone);
    EXPECT_EQ(std::wstring(find(L"device_phone_type")->GetBkImage()), L"file='power/" + phone + L".png'");
  }
}

TEST_F(PowerPanelTest, ShowPowerLayoutAndAMissingControl) {
  EXPECT_FALSE(C(L"device_power_Layout")->IsVisible());
  panel_->ShowPowerLayout(true);
  EXPECT_TRUE(C(L"device_power_Layout")->IsVisible());
  panel_->ShowPowerLayout(false);
  EXPECT_FALSE(C(L"device_power_Layout")->IsVisible());

  // Without the phone control nothing of the block is shown.
  CControlUI* phone = C(L"device_phone_type");
  static_cast<CContainerUI*>(phone->GetParent())->Remove(phone);
  panel_->SetDeviceKind(2, 0);
  const BYTE block[6] = {64, 1, 0, 1, 0, 0};
  panel_->UpdatePowerStatus(block, 6);
  EXPECT_EQ(Str(C(L"device_power_value")->GetText()), L"0%");
  EXPECT_FALSE(C(L"device_powering_status_text")->IsVisible());
  // A null block reads as zeros.
  panel_->UpdatePowerStatus(nullptr, 6);
  EXPECT_EQ(Str(C(L"device_power_value")->GetText()), L"0%");
}

TEST_F(PowerPanelTest, ClassAndActivation) {
  EXPECT_EQ(Str(panel_->GetClass()), L"MpDevicePower");
  EXPECT_NE(panel_->GetInterface(DUI_CTR_HORIZONTALLAYOUT), nullptr);
  struct Seen : INotifyUI {
    std::vector<std::wstring> types;
    void Notify(TNotifyUI& msg) override { types.push_back(msg.sType.GetData()); }
  } seen;
  manager_.AddNotifier(&seen);
  EXPECT_TRUE(panel_->Activate());
  EXPECT_EQ(seen.types, std::vector<std::wstring>{L"selectchanged"});
  panel_->SetEnabled(false);
  EXPECT_FALSE(panel_->Activate());
  EXPECT_EQ(seen.types.size(), 1u);
  manager_.RemoveNotifier(&seen);
}

}  // namespace
