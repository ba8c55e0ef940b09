// The main window in this process on the virtual clock: the fixture the main-window tests share.
#pragma once
#include <commdlg.h>
#include <gtest/gtest.h>
#include <plat/clock.h>
#include <plat/debug.h>
#include <plat/desktop_bus.h>
#include <plat/desktop_settings.h>
#include <plat/dialogs.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "AppGlobals.h"
#include "AppTestSupport.h"
#include "DeviceOptionUI.h"
#include "HeadsetAudioBinding.h"
#include "MagicControlUI.h"
#include "MainWnd.h"
#include "MoraventHS7241Device.h"
#include "MoraventMouseDevice.h"
#include "MoraventUSBDevice.h"
#include "Periconf.h"
#include "ShootControlUI.h"
#include "Voice7241ControlUI.h"
#include "WindowMessages.h"
#include "osConfLibControl.h"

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
    apptest::ClearUserFolders();
    clock_ = std::make_unique<plat::ScopedVirtualClock>(1000);
    window_ = new CMainWnd;
    ASSERT_NE(window_->Create(nullptr, L"KORVA-R512Zedar", 0x96CA0000, 0, 0, 0, 800, 572), nullptr);
    hwnd_ = window_->GetHWND();
    ASSERT_TRUE(apptest::PumpUntil([&] { return window_->WorkerThread(CMainWnd::kDiscoverySlot) != nullptr; }));
  }

  void TearDown() override {
    apptest::EndMainWindow(window_, hwnd_);
    clock_.reset();
  }

  std::vector<CDeviceOptionUI*> Entries() {
    std::vector<CDeviceOptionUI*> entries;
    auto* list = dynamic_cast<CContainerUI*>(window_->PaintManager().FindControl(L"device_select_layout"));
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i)
      entries.push_back(dynamic_cast<CDeviceOptionUI*>(list->GetItemAt(i)));
    return entries;
  }

  // The page made current, as a click on its list entry.
  void MakeCurrent(CMoraventUSBDevice* page) {
    auto* list = dynamic_cast<CContainerUI*>(window_->PaintManager().FindControl(L"device_select_layout"));
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i)
      if (auto* entry = dynamic_cast<CDeviceOptionUI*>(list->GetItemAt(i)); entry && entry->GetDevice() == page)
        window_->SelectDeviceOption(i, true, true);
    ASSERT_EQ(window_->GetCurrentDevice(), page);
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

}  // namespace
