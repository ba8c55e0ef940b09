// A page whose device is not in the list (the receiver's link down, the cable pulled, a receiver device
// silent at its connect), in this process on the virtual clock with the simulated mice: what the user does
// on the page shown under the "no device" text reaches neither that page nor any other, the files and the
// devices keep what they held, and once the device is back the page shows it and takes the next change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "MainWndFixture.h"
#include "devsim/devsim.h"

namespace {

using namespace DuiLib;
namespace fs = std::filesystem;

enum class Away { LinkDown, Unplugged, SilentAtConnect };

struct Kind {
  const char* name;
  Away away;
};

// Every user file by path, with its bytes.
std::map<fs::path, std::string> UserFiles() {
  std::map<fs::path, std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(getenv("XDG_DATA_HOME"), ec)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files[entry.path()] = bytes.str();
  }
  return files;
}

class PagesWithoutDeviceTest : public MainWndTest, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    driver_ = std::make_unique<apptest::ClockDriver>();
    const bool wired = GetParam().away == Away::Unplugged;
    model_ = wired ? devsim::AttachWiredMouse() : devsim::AttachSecondReceiver();
    page_ = dynamic_cast<CMoraventMouseDevice*>(window_->MousePages()[wired ? 0 : 1]);
    ASSERT_NE(page_, nullptr);
    ASSERT_TRUE(WaitForDevice()) << "the mouse was never connected";
  }

  void TearDown() override {
    apptest::EndMainWindow(window_, hwnd_);
    window_ = nullptr;
    driver_.reset();
    model_.reset();
    MainWndTest::TearDown();
  }

  // The page current with its device connected and read.
  bool WaitForDevice() {
    return apptest::PumpUntil([&] {
      return window_->GetCurrentDevice() == page_ && page_->GetCommandChannel().IsOpen() &&
             !page_->GetCommandChannel().IsSilent() && page_->IsConnectFinished();
    });
  }

  void TakeDeviceAway() {
    switch (GetParam().away) {
      case Away::LinkDown: model_->SetLinkUp(false); break;
      case Away::Unplugged: model_->Unplug(); break;
      case Away::SilentAtConnect:  // the receiver plugged again, its device silent
        model_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
        model_->Unplug();
        ASSERT_TRUE(apptest::PumpUntil([&] { return !page_->GetCommandChannel().IsOpen(); }));
        model_->Plug();
        ASSERT_TRUE(apptest::PumpUntil([&] { return page_->GetCommandChannel().IsSilent(); }));
        break;
    }
  }
  void BringDeviceBack() {
    switch (GetParam().away) {
      case Away::LinkDown: model_->SetLinkUp(true); break;
      case Away::Unplugged: model_->Plug(); break;
      case Away::SilentAtConnect: model_->ClearFaults(); break;
    }
  }

  // A control of the page the window shows (the page under the "no device" text while no entry is shown).
  CControlUI* Shown(LPCWSTR name) {
    CMoraventUSBDevice* shown = window_->ShownPage();
    CControlUI* control = shown != nullptr ? window_->PaintManager().FindSubControlByName(shown, name) : nullptr;
    EXPECT_NE(control, nullptr) << "no control for the name on the shown page";
    return control;
  }
  int ShownPollingRate() {
    for (int n = 0; n < 6; ++n) {
      const std::wstring name = L"polling_rate_option_" + std::to_wstring(n);
      auto* option = dynamic_cast<COptionUI*>(Shown(name.c_str()));
      if (option != nullptr && option->IsSelected()) return n;
    }
    return -1;
  }
  // What every page holds in its profile document (the files do not show a page without a profile file).
  std::vector<std::string> PageDocuments() {
    std::vector<std::string> documents;
    std::vector<CMoraventUSBDevice*> pages(window_->MousePages().begin(), window_->MousePages().end());
    pages.insert(pages.end(), window_->KeyboardPages().begin(), window_->KeyboardPages().end());
    for (CMoraventUSBDevice* page : pages)
      documents.push_back(page->ProfileData() != nullptr ? page->ProfileData()->GetProfileDocument().toStyledString() : "");
    return documents;
  }

  std::unique_ptr<apptest::ClockDriver> driver_;
  std::unique_ptr<devsim::MouseModel> model_;
  CMoraventMouseDevice* page_ = nullptr;
};

TEST_P(PagesWithoutDeviceTest, APageWithoutItsDeviceTakesNoChangeAndTheDeviceBackTakesTheNext) {
  CPaintManagerUI& pm = window_->PaintManager();
  // The page's DPI stages.
  dynamic_cast<CTabLayoutUI*>(pm.FindSubControlByName(page_, L"device_function_switch"))->SelectItem(3);
  const int rate = ShownPollingRate();
  ASSERT_GE(rate, 0);
  ASSERT_NE(rate, 1);
  // A value typed into a DPI edit, the device going before the edit is left.
  auto* edit = window_->PaintManager().FindSubControlByName(page_, L"DPI_edit_1");
  ASSERT_NE(edit, nullptr);
  const CDuiString stored = edit->GetText();
  pm.SetFocus(edit);
  ASSERT_EQ(pm.GetFocus(), edit);
  edit->SetText(L"3200");

  ASSERT_NO_FATAL_FAILURE(TakeDeviceAway());
  ASSERT_TRUE(apptest::PumpUntil([&] { return ListState() == (std::vector<std::string>{"00", "00", "00"}); }));
  EXPECT_TRUE(Visible(L"No_device_Link"));
  EXPECT_EQ(window_->GetCurrentDevice(), nullptr);
  // Out of the user's reach: the page under the text and the operation tabs.
  EXPECT_FALSE(pm.FindControl(L"device_switch")->IsEnabled());
  EXPECT_FALSE(pm.FindControl(L"operation_tab_layout")->IsEnabled());
  EXPECT_STREQ(edit->GetText().GetData(), stored.GetData());

  const int under = ShownPollingRate();
  const auto files = UserFiles();
  const auto documents = PageDocuments();
  const auto config = model_->State().AreaBytes(devsim::Area::Config);
  const auto keys = model_->State().AreaBytes(devsim::Area::KeyTable);
  // Whatever reaches the page's controls (a notification on its way as the page left the screen, a tool
  // acting on it) changes nothing.
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"a setting", [&] { dynamic_cast<COptionUI*>(Shown(L"polling_rate_option_1"))->Selected(true); }},
      {"a DPI typed", [&] {
         Shown(L"DPI_edit_2")->SetText(L"4000");
         pm.SendNotify(Shown(L"DPI_edit_2"), DUI_MSGTYPE_KILLFOCUS);
       }},
      {"a key", [&] { pm.SendNotify(Shown(L"keyset_mousedpi_combo"), DUI_MSGTYPE_ITEMSELECT); }},
      {"a light", [&] { pm.SendNotify(Shown(L"deng_light_slider"), DUI_MSGTYPE_VALUECHANGED); }},
      {"a profile pick", [&] { pm.SendNotify(Shown(L"device_profile_combo"), DUI_MSGTYPE_ITEMSELECT); }},
      {"a new profile", [&] { pm.SendNotify(Shown(L"device_add_btn"), DUI_MSGTYPE_CLICK); }},
      {"a new macro", [&] { pm.SendNotify(Shown(L"macro_btn_name_add"), DUI_MSGTYPE_CLICK); }},
      {"the key capture", [&] { pm.SendNotify(Shown(L"keyset_keyboard_text_edit"), DUI_MSGTYPE_SETFOCUS); }},
  };
  apptest::BoxWatch boxes;  // a question or a notice would be a change taken
  for (const Change& change : changes) {
    change.make();
    apptest::Pump();
    EXPECT_EQ(ShownPollingRate(), under) << change.what;
    EXPECT_FALSE(window_->IsProfileApplyArmed()) << change.what;
    EXPECT_FALSE(window_->IsKeyCaptureOn()) << change.what;
    EXPECT_TRUE(UserFiles() == files) << change.what;
    EXPECT_EQ(PageDocuments(), documents) << change.what;
    EXPECT_EQ(model_->State().AreaBytes(devsim::Area::Config), config) << change.what;
    EXPECT_EQ(model_->State().AreaBytes(devsim::Area::KeyTable), keys) << change.what;
    EXPECT_TRUE(boxes.Texts().empty()) << change.what;
  }

  // Back: its page shows what the device and the profile hold, and takes the first change made.
  BringDeviceBack();
  ASSERT_TRUE(WaitForDevice()) << "the mouse did not come back";
  EXPECT_TRUE(pm.FindControl(L"device_switch")->IsEnabled());
  EXPECT_EQ(ShownPollingRate(), rate);
  EXPECT_STREQ(edit->GetText().GetData(), stored.GetData());
  dynamic_cast<COptionUI*>(Shown(L"polling_rate_option_1"))->Selected(true);
  EXPECT_TRUE(apptest::PumpUntil([&] { return model_->State().AreaBytes(devsim::Area::Config)[11] == 1; }));
  EXPECT_EQ(page_->GetSystemStages().StageActive, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PagesWithoutDeviceTest,
                         ::testing::Values(Kind{"LinkDown", Away::LinkDown}, Kind{"Unplugged", Away::Unplugged},
                                           Kind{"SilentAtConnect", Away::SilentAtConnect}),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
