// The main window in this process on the virtual clock: start-up and the way out, the device list's
// selection rules, the tray menu's place.
#include <gtest/gtest.h>
#include <plat/clock.h>
#include <plat/debug.h>
#include <plat/desktop_bus.h>
#include <plat/desktop_settings.h>

#include <memory>

#include "AppGlobals.h"
#include "AppTestSupport.h"
#include "DeviceOptionUI.h"
#include "MainWnd.h"
#include "MoraventUSBDevice.h"
#include "Periconf.h"
#include "WindowMessages.h"

namespace {

using namespace DuiLib;

class MainWndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    apptest::UsePrivateFolders();
    RegisterWindowMessages();
    SetupSkinResources();  // the skin beside the test executable, as beside the program
  }

  void SetUp() override {
    clock_ = std::make_unique<plat::ScopedVirtualClock>(1000);
    window_ = new CMainWnd;
    ASSERT_NE(window_->Create(nullptr, L"KORVA-R512Zedar", 0x96CA0000, 0, 0, 0, 800, 572), nullptr);
    hwnd_ = window_->GetHWND();
    ASSERT_TRUE(apptest::PumpUntil([&] { return window_->WorkerThread(CMainWnd::kDiscoverySlot) != nullptr; }));
  }

  void TearDown() override {
    if (::IsWindow(hwnd_)) window_->ExitProgram();
    apptest::Pump();
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    delete window_;
    clock_.reset();
  }

  std::vector<CDeviceOptionUI*> Entries() {
    std::vector<CDeviceOptionUI*> entries;
    auto* list = dynamic_cast<CContainerUI*>(window_->PaintManager().FindControl(L"device_select_layout"));
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i)
      entries.push_back(dynamic_cast<CDeviceOptionUI*>(list->GetItemAt(i)));
    return entries;
  }

  // "shown selected" per entry.
  std::vector<std::string> ListState() {
    std::vector<std::string> state;
    for (CDeviceOptionUI* e : Entries())
      state.push_back(std::string(e->IsShown() ? "1" : "0") + (e->IsDeviceSelected() ? "1" : "0"));
    return state;
  }

  bool Visible(LPCWSTR name) {
    CControlUI* c = window_->PaintManager().FindControl(name);
    return c != nullptr && c->IsVisible();
  }

  int SelectedTab(LPCWSTR name) {
    auto* tabs = dynamic_cast<CTabLayoutUI*>(window_->PaintManager().FindControl(name));
    return tabs != nullptr ? tabs->GetCurSel() : -2;
  }

  std::unique_ptr<plat::ScopedVirtualClock> clock_;
  CMainWnd* window_ = nullptr;
  HWND hwnd_ = nullptr;
};

using State = std::vector<std::string>;

TEST_F(MainWndTest, StartUpMakesTheFirstPagesHiddenAndStartsTheTwoWorkers) {
  EXPECT_EQ(g_hMainWnd.load(), hwnd_);
  EXPECT_EQ(ListState(), (State{"00", "00", "00"}));  // the two mouse models and the keyboard
  EXPECT_EQ(window_->MousePages().size(), 2u);
  EXPECT_EQ(window_->KeyboardPages().size(), 1u);
  EXPECT_EQ(window_->MousePages()[0]->GetModelIndex(), 0);
  EXPECT_EQ(window_->MousePages()[1]->GetModelIndex(), 1);
  EXPECT_EQ(window_->HidInterfaces().size(), 12u);
  for (int slot = 0; slot < CMainWnd::kWorkerSlots; ++slot)
    EXPECT_EQ(window_->WorkerThread(slot) != nullptr, slot == 0 || slot == 8) << slot;
  int trayIcons = 0;
  for (const auto& icon : plat::ListTrayIcons()) trayIcons += icon.hwnd == hwnd_;
  EXPECT_EQ(trayIcons, 1);

  // The start-up hid it; discovery's first pass shows it again and, with no device, it says so.
  ASSERT_TRUE(apptest::PumpUntil([&] { return ::IsWindowVisible(hwnd_) != FALSE; }));
  EXPECT_TRUE(Visible(L"No_device_Link"));
}

TEST_F(MainWndTest, TheWayOutStopsTheWorkersRemovesTheIconAndEndsTheLoop) {
  plat::DebugCapture capture;
  // The end request of another program, posted as it would arrive.
  PostMessageW(hwnd_, WM_UPDATE_STATUS_MSG, 4, 0);
  bool quit = false;
  for (int i = 0; i < 5000 && !quit; ++i) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) quit = true;
      else DispatchMessageW(&m);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(quit);
  EXPECT_FALSE(::IsWindow(hwnd_));
  EXPECT_TRUE(capture.Contains("抓取设备线程设定退出"));  // discovery ended by itself
  for (int slot = 0; slot < CMainWnd::kWorkerSlots; ++slot) EXPECT_EQ(window_->WorkerThread(slot), nullptr);
  for (const auto& icon : plat::ListTrayIcons()) EXPECT_NE(icon.hwnd, hwnd_);
  EXPECT_TRUE(capture.Contains("所有对象处于激发状态"));
  EXPECT_FALSE(capture.Contains("超时"));
  EXPECT_TRUE(window_->IsExiting());
}

TEST_F(MainWndTest, SelectionRulesOfTheDeviceList) {
  struct Step {
    const char* what;
    std::function<void(CMainWnd&)> act;
    State expected;
  };
  const Step steps[] = {
      {"the first entry shown becomes the selected one", [](CMainWnd& w) { w.SelectDeviceOption(1, true, true); },
       {"00", "11", "00"}},
      {"a link report for a hidden entry while another is shown shows it unselected",
       [](CMainWnd& w) { w.OnLinkState(0, 1); }, {"10", "11", "00"}},
      {"a link report for an entry already shown changes nothing", [](CMainWnd& w) { w.OnLinkState(1, 1); },
       {"10", "11", "00"}},
      {"hiding an entry that is not selected leaves the selection", [](CMainWnd& w) { w.HideDeviceOption(0); },
       {"00", "11", "00"}},
      {"positions outside the list are ignored",
       [](CMainWnd& w) {
         w.HideDeviceOption(-1);
         w.HideDeviceOption(7);
         w.OnLinkState(9, 0);
         w.SelectDeviceOption(5, true, true);
       },
       {"00", "11", "00"}},
      {"hiding the selected entry hands the selection to another shown one",
       [](CMainWnd& w) {
         w.SelectDeviceOption(2, true, false);
         w.OnLinkState(1, 0);
       },
       {"00", "00", "11"}},
      {"hiding the only shown entry selects none", [](CMainWnd& w) { w.HideDeviceOption(2); }, {"00", "00", "00"}},
  };
  for (const Step& step : steps) {
    step.act(*window_);
    EXPECT_EQ(ListState(), step.expected) << step.what;
  }
  EXPECT_TRUE(Visible(L"No_device_Link"));
  EXPECT_EQ(SelectedTab(L"device_switch"), 0);
  EXPECT_EQ(SelectedTab(L"device_power_switch"), 0);

  // With entries shown but none selected, the current device is the page of the last entry.
  window_->SelectDeviceOption(0, true, false);
  window_->SelectDeviceOption(1, true, false);
  EXPECT_EQ(window_->GetCurrentDevice(), Entries()[2]->GetDevice());
  window_->SelectDeviceOption(1, true, true);
  EXPECT_EQ(window_->GetCurrentDevice(), Entries()[1]->GetDevice());
  EXPECT_EQ(SelectedTab(L"device_switch"), 1);
}

TEST_F(MainWndTest, SynchroSelectionsNeedTwoShownEntries) {
  window_->SelectDeviceOption(0, true, true);
  window_->SelectDeviceOption(1, true, false);
  Entries()[0]->SetSynchroSelected(true);
  Entries()[1]->SetSynchroSelected(true);
  window_->SelectDeviceOption(0, true, true);
  EXPECT_TRUE(Entries()[0]->IsSynchroSelected());
  window_->HideDeviceOption(1);  // one synchro-selected entry left shown: cleared
  EXPECT_FALSE(Entries()[0]->IsSynchroSelected());
}

TEST_F(MainWndTest, PreviousAndNextWalkTheShownEntries) {
  window_->SelectDeviceOption(0, true, true);
  window_->SelectDeviceOption(2, true, false);
  window_->SelectNextDevice();
  EXPECT_EQ(ListState(), (State{"10", "00", "11"}));
  window_->SelectNextDevice();  // none after the last
  EXPECT_EQ(ListState(), (State{"10", "00", "11"}));
  window_->SelectPreviousDevice();
  EXPECT_EQ(ListState(), (State{"11", "00", "10"}));
  window_->SelectPreviousDevice();
  EXPECT_EQ(ListState(), (State{"11", "00", "10"}));
}

TEST_F(MainWndTest, TrayLeftClickTogglesTheWindowAndPausesThePowerPolls) {
  ASSERT_TRUE(apptest::PumpAndAdvance(CDeviceGrabber::kPassPauseMs));
  ASSERT_TRUE(apptest::PumpUntil([&] { return ::IsWindowVisible(hwnd_) != FALSE; }));
  ::ShowWindow(hwnd_, SW_MINIMIZE);
  window_->OnTrayNotify(WM_LBUTTONUP);  // minimised counts as hidden: shown and restored
  EXPECT_TRUE(::IsWindowVisible(hwnd_));
  EXPECT_FALSE(::IsIconic(hwnd_));
  window_->OnTrayNotify(WM_LBUTTONUP);
  EXPECT_FALSE(::IsWindowVisible(hwnd_));
  EXPECT_EQ(window_->MousePages()[0]->IsPowerPollPaused(), 1);
  window_->OnTrayNotify(WM_LBUTTONUP);
  EXPECT_EQ(window_->MousePages()[0]->IsPowerPollPaused(), 0);
}

TEST(TrayMenuPosition, FollowsTheTaskbar) {
  apptest::UsePrivateFolders();
  struct Case {
    RECT taskbar;
    POINT expected;
    DWORD alignment;
  };
  const Case cases[] = {
      {{0, 1040, 1920, 1080}, {500, 1020}, 24},  // bottom
      {{0, 0, 1920, 40}, {500, 41}, 12},         // top
      {{0, 0, 60, 1080}, {61, 700}, 18},         // left
      {{1860, 0, 1920, 1080}, {1859, 700}, 24},  // right
  };
  for (const Case& c : cases) {
    plat::SetTaskbarRect(c.taskbar);
    POINT point{500, 700};
    DWORD alignment = 6;
    CMainWnd::GetTrayMenuPosition(point, alignment);
    EXPECT_EQ(point.x, c.expected.x);
    EXPECT_EQ(point.y, c.expected.y);
    EXPECT_EQ(alignment, c.alignment);
  }
  plat::ResetDesktopSettings();
}

}  // namespace
