// The main window in this process on the virtual clock: start-up and the way out, the device list's
// selection rules, the tray menu's place.
#include "MainWndFixture.h"
#include <commdlg.h>
#include <gtest/gtest.h>
#include <plat/clock.h>
#include <plat/debug.h>
#include <plat/desktop_bus.h>
#include <plat/desktop_dir.h>
#include <plat/desktop_settings.h>
#include <plat/dialogs.h>

#include <json/json.h>

#include <atomic>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <thread>

#include "AppGlobals.h"
#include "AppTestSupport.h"
#include "DeviceKeyButtonUI.h"
#include "DeviceOptionUI.h"
#include "DeviceProfileUI.h"
#include "DrawingControls.h"
#include "HandImageButtons.h"
#include "KeySetControlUI.h"
#include "ListItemControls.h"
#include "MacroControlUI.h"
#include "MoraventKeyboardDevice.h"
#include "MoraventMousePadDevice.h"
#include "RedioMacroButtonUI.h"
#include "SelectPanelUI.h"
#include "StringHelpers.h"
#include "HeadsetAudioBinding.h"
#include "MagicControlUI.h"
#include "MainWnd.h"
#include "MoraventHS7241Device.h"
#include "MoraventMouseDevice.h"
#include "MoraventUSBDevice.h"
#include "Periconf.h"
#include "ShootControlUI.h"
#include "SkinFrame.h"
#include "Voice7241ControlUI.h"
#include "WindowMessages.h"
#include "LightControlUI.h"
#include "../link/LinkTestSupport.h"
#include "devsim/devsim.h"
#include "osConfLibControl.h"

namespace {

using namespace DuiLib;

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
  const auto patience = std::chrono::steady_clock::now() + clocktest::kPatience;
  while (!quit && std::chrono::steady_clock::now() < patience) {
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

template <class Control>
bool IsA(CControlUI* control) {
  return dynamic_cast<Control*>(control) != nullptr;
}

std::wstring Upper(const wchar_t* text) {
  std::wstring upper(text);
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  return upper;
}

TEST_F(MainWndTest, TheLayoutCallbackMapsExactlyItsTags) {
  struct Row {
    const wchar_t* tag;
    bool (*made)(CControlUI*);  // a class row: what it makes
    const wchar_t* root;        // a layout row: the name of the nested layout's root
  };
  const Row rows[] = {
      {L"CircleProgress", &IsA<CCircleProgressUI>, nullptr},
      {L"SelectPanel", &IsA<CSelectPanelUI>, nullptr},
      {L"DeviceKeyButton", &IsA<CDeviceKeyButtonUI>, nullptr},
      {L"HandImgButton", &IsA<CHandImgButtonUI>, nullptr},
      {L"AudioRecord", &IsA<CAudioRecordUI>, nullptr},
      {L"HandImgSelectButton", &IsA<CHandImgSelectButtonUI>, nullptr},
      {L"RedioMacroButton", &IsA<CRedioMacroButtonUI>, nullptr},
      {L"ComboEditContainerElement", &IsA<CComboEditContainerElementUI>, nullptr},
      {L"MoraventMousePadDevice", &IsA<CMoraventMousePadDevice>, nullptr},
      {L"MoraventHS7241Device", &IsA<CMoraventHS7241Device>, nullptr},
      {L"MoraventMouseDevice", &IsA<CMoraventMouseDevice>, nullptr},
      {L"MoraventKeyboardDevice", &IsA<CMoraventKeyboardDevice>, nullptr},
      {L"DeviceProfile", &IsA<CDeviceProfileUI>, nullptr},
      {L"LightControl", &IsA<CLightControlUI>, nullptr},
      {L"MagicControl", &IsA<CMagicControlUI>, nullptr},
      {L"Voice7241Control", &IsA<CVoice7241ControlUI>, nullptr},
      {L"KeySetControl", &IsA<CKeySetControlUI>, nullptr},
      {L"ShootControl", &IsA<CShootControlUI>, nullptr},
      {L"DeviceProfileUI", nullptr, L"DeviceProfileItem"},
      {L"LightSetControlUI", nullptr, L"LightControlItem"},
      {L"Voice7241SetControlUI", nullptr, L"Voice7241ControlItem"},
      {L"MagicSetControlUI", nullptr, L"MagicControlItem"},
      {L"KeySetControlUI", nullptr, L"KeySetControlItem"},
      {L"MacroSetControlUI", nullptr, L"MacroControlItem"},
      {L"ShootKeySetControlUI", nullptr, L"ShootControlItem"},
  };
  for (const Row& row : rows) {
    for (const std::wstring& tag : {std::wstring(row.tag), Upper(row.tag)}) {
      SCOPED_TRACE(WideToUtf8(tag.c_str()));
      std::unique_ptr<CControlUI> made(window_->CreateControl(tag.c_str()));
      ASSERT_NE(made, nullptr);
      if (row.made != nullptr) {
        EXPECT_TRUE(row.made(made.get()));
      } else {
        EXPECT_EQ(made->GetName(), row.root);
      }
    }
  }
  // The macro panel's layout reaches the panel through the control factory, not through this table.
  std::unique_ptr<CControlUI> macroLayout(window_->CreateControl(L"MacroSetControlUI"));
  EXPECT_TRUE(IsA<CMacroControlUI>(macroLayout.get()));
  // The skin has no virtual-surround layout: its row makes nothing. Classes that only the factory knows,
  // and tags of no row, are left to the UI library and the factory.
  for (const wchar_t* tag : {L"VirtualSetControlUI", L"MacroControl", L"CMacroControlUI", L"ChartView", L"Wnd",
                             L"DeviceOption", L"MpDevicePower", L"DPIEdit", L"CloudShareListItem",
                             L"UpdateInfoListItem", L"MoraventUSBDevice", L"Button"}) {
    SCOPED_TRACE(WideToUtf8(tag));
    EXPECT_EQ(std::unique_ptr<CControlUI>(window_->CreateControl(tag)), nullptr);
  }
}

TEST_F(MainWndTest, AHostedBrowserKeepsItsMenuAndGetsNoBordersOrScrollBars) {
  CWebBrowserEventHandler& host = *window_;
  POINT at{10, 20};
  EXPECT_EQ(host.ShowContextMenu(0, &at, nullptr, nullptr), E_NOTIMPL);
  DOCHOSTUIINFO info{sizeof(DOCHOSTUIINFO), 0x40, 0, nullptr, nullptr};
  EXPECT_EQ(host.GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, 0x40u | 0x20000Cu);  // the flags the browser had stay
  EXPECT_EQ(host.GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, 0x40u | 0x20000Cu);
  EXPECT_EQ(host.GetHostInfo(nullptr), E_POINTER);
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
  // No device on screen: no page is current, and the page under the text is out of the user's reach.
  EXPECT_EQ(window_->GetCurrentDevice(), nullptr);
  EXPECT_FALSE(window_->PaintManager().FindControl(L"device_switch")->IsEnabled());
  EXPECT_FALSE(window_->PaintManager().FindControl(L"operation_tab_layout")->IsEnabled());

  // With entries shown but none selected, the current device is the page on screen while its entry is
  // shown: none while "device_switch" shows page 0, whose entry is hidden.
  window_->SelectDeviceOption(1, true, false);
  window_->SelectDeviceOption(2, true, false);
  EXPECT_TRUE(window_->PaintManager().FindControl(L"device_switch")->IsEnabled());
  EXPECT_EQ(window_->GetCurrentDevice(), nullptr);
  window_->SelectDeviceOption(1, true, true);
  window_->SelectDeviceOption(1, true, false);
  EXPECT_EQ(SelectedTab(L"device_switch"), 1);
  EXPECT_EQ(window_->GetCurrentDevice(), Entries()[1]->GetDevice());
  window_->SelectDeviceOption(2, true, true);
  EXPECT_EQ(window_->GetCurrentDevice(), Entries()[2]->GetDevice());
  EXPECT_EQ(SelectedTab(L"device_switch"), 2);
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

// The window's tabs as selected ("" when none is), and the panel a page shows: its function page and, on the
// first of them, its key function page.
struct TabState {
  std::wstring mainTab;
  int functionPage;
  int keyFunctionPage;
  bool operator==(const TabState&) const = default;
};

TEST_F(MainWndTest, TheWindowsOperationTabFollowsThePanelTheShownPageShows) {
  CPaintManagerUI& pm = window_->PaintManager();
  const LPCWSTR mainTabs[] = {L"performance_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab",
                              L"About_Op_tab"};
  CMoraventUSBDevice* mouse = Entries()[0]->GetDevice();
  CMoraventUSBDevice* keyboard = Entries()[2]->GetDevice();
  auto mainTab = [&](LPCWSTR name) {
    auto* option = dynamic_cast<COptionUI*>(pm.FindControl(name));
    EXPECT_NE(pm.FindSubControlByName(mouse, name), option) << "not the window's own tab";
    return option;
  };
  auto state = [&](CMoraventUSBDevice* page) {
    TabState s{L"", -1, -1};
    for (LPCWSTR name : mainTabs)
      if (mainTab(name)->IsSelected()) s.mainTab += name;
    auto tabOf = [&](LPCWSTR name) {
      auto* tabs = dynamic_cast<CTabLayoutUI*>(pm.FindSubControlByName(page, name));
      return tabs != nullptr ? tabs->GetCurSel() : -2;
    };
    s.functionPage = tabOf(L"device_function_switch");
    s.keyFunctionPage = tabOf(L"device_key_function_switch");
    return s;
  };
  auto pageTab = [&](CMoraventUSBDevice* page, LPCWSTR name) {
    return dynamic_cast<COptionUI*>(pm.FindSubControlByName(page, name));
  };

  // At start the first page is shown with its key panel, and the window's key tab with it.
  EXPECT_EQ(SelectedTab(L"device_switch"), 0);
  EXPECT_EQ(state(mouse), (TabState{L"key_Op_tab", 0, 1}));
  EXPECT_TRUE(pageTab(mouse, L"key_Op_tab")->IsSelected());
  EXPECT_EQ(state(keyboard), (TabState{L"key_Op_tab", 0, 0}));  // the keyboard's light panel
  EXPECT_TRUE(pageTab(keyboard, L"deng_Op_tab")->IsSelected());

  window_->SelectDeviceOption(0, true, true);
  window_->SelectDeviceOption(2, true, false);
  struct Step {
    const char* what;
    std::function<void()> act;
    CMoraventUSBDevice* page;
    TabState expected;
  };
  const Step steps[] = {
      {"the window's macro tab", [&] { pm.ClickControl(mainTab(L"macro_Op_tab")); }, mouse,
       {L"macro_Op_tab", 1, 1}},
      {"a user's switch to the keyboard: its light panel has no tab of the window",
       [&] { pm.ClickControl(pm.FindSubControlByName(Entries()[2], L"device_select")); }, keyboard, {L"", 0, 0}},
      {"back to the mouse by the arrow: its macros again", [&] { window_->SelectPreviousDevice(); }, mouse,
       {L"macro_Op_tab", 1, 1}},
      {"the page's light tab", [&] { pm.ClickControl(pageTab(mouse, L"deng_Op_tab")); }, mouse, {L"", 0, 0}},
      {"the window's key tab", [&] { pm.ClickControl(mainTab(L"key_Op_tab")); }, mouse, {L"key_Op_tab", 0, 1}},
      {"the selected tab clicked again shows its panel",
       [&] {
         mouse->ShowFunctionMode(1);
         pm.ClickControl(mainTab(L"key_Op_tab"));
       },
       mouse, {L"key_Op_tab", 0, 1}},
      {"the mouse's recoil tab", [&] { pm.ClickControl(pageTab(mouse, L"magic_Op_tab")); }, mouse, {L"", 0, 2}},
      {"the keyboard entry shown and hidden again hands nothing on", [&] { window_->HideDeviceOption(2); }, mouse,
       {L"", 0, 2}},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(state(step.page), step.expected) << step.what;
    EXPECT_EQ(window_->GetCurrentDevice(), step.page) << step.what;
  }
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

// ---- Recoil and headset actions ---------------------------------------------------------------------

std::string FileText(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(std::string(path.begin(), path.end())), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::wstring NativePath(const CDuiString& path) {
  std::wstring p = path.GetData();
  for (wchar_t& c : p)
    if (c == L'\\') c = L'/';
  return p;
}

TEST_F(MainWndTest, EveryPageListsTheLightModesOfItsRowAndTheMiceShowTheirRecoilTab) {
  Json::Value names;
  ASSERT_TRUE(Json::Reader().parse(
      FileText(NativePath(Entries()[0]->GetDevice()->GetDefaultDataFolder()) + L"default_light.json"), names));
  struct Case {
    int entry;
    Json::ArrayIndex row;
    bool recoilTab;
  };
  for (const Case& c : {Case{0, 1, true}, Case{1, 1, true}, Case{2, 0, false}}) {
    window_->SelectDeviceOption(c.entry, true, true);  // its page and its light panel shown
    window_->SelectOperationTab(1);
    CMoraventUSBDevice* page = Entries()[c.entry]->GetDevice();
    auto* modes = dynamic_cast<CComboUI*>(window_->PaintManager().FindSubControlByName(page, L"light_combo_modeSelect"));
    ASSERT_NE(modes, nullptr) << c.entry;
    std::vector<std::wstring> shown, expected;
    for (int i = 0; i < modes->GetCount(); ++i)
      if (modes->GetItemAt(i)->IsVisible()) shown.push_back(modes->GetItemAt(i)->GetText().GetData());
    for (const Json::Value& mode : names["DefaultLightName"][c.row])
      if (mode["visible"].asBool())
        expected.push_back(CResourceManager::GetInstance()->GetText(Utf8ToDuiString(mode["LightName"].asString())));
    EXPECT_FALSE(expected.empty()) << c.entry;
    EXPECT_EQ(shown, expected) << c.entry;
    CControlUI* recoil = window_->PaintManager().FindSubControlByName(page, L"magic_Op_tab");
    ASSERT_NE(recoil, nullptr);
    EXPECT_EQ(recoil->IsVisible(), c.recoilTab) << c.entry;
  }
}

TEST_F(MainWndTest, RecoilActionsWorkOnAMousePageOnly) {
  std::vector<plat::DialogRequest> dialogs;
  std::wstring answer;
  plat::ScopedDialogResponder responder([&](const plat::DialogRequest& request) -> std::optional<plat::DialogAnswer> {
    dialogs.push_back(request);
    plat::DialogAnswer a;
    a.button = answer.empty() ? IDCANCEL : IDOK;
    a.fileName = answer;
    return a;
  });
  // With the keyboard page current nothing happens and no dialog opens.
  window_->SelectDeviceOption(2, true, true);
  ASSERT_EQ(window_->GetCurrentDevice(), window_->KeyboardPages()[0]);
  window_->ImportShootData();
  window_->ExportShootData();
  window_->OnGunSelect(2);
  EXPECT_TRUE(dialogs.empty());

  window_->SelectDeviceOption(0, true, true);
  CMoraventUSBDevice* mouse = window_->MousePages()[0];
  ASSERT_EQ(window_->GetCurrentDevice(), mouse);
  auto* editor = dynamic_cast<CShootControlUI*>(window_->PaintManager().FindSubControlByName(mouse, L"ShootControlItem"));
  ASSERT_NE(editor, nullptr);
  window_->OnGunSelect(2);
  window_->OnBulletSelect(5);
  EXPECT_EQ(editor->GetSelectedGun(), 2);
  EXPECT_EQ(editor->GetSelectedBullet(), 5);
  window_->StepBullet(1);
  EXPECT_EQ(editor->GetSelectedBullet(), 6);
  window_->StepBullet(0);
  EXPECT_EQ(editor->GetSelectedBullet(), 5);

  // Leaving an edit writes the bullet into the gun's file.
  const std::wstring gunFile = NativePath(editor->GunFilePath(2));
  const std::string before = FileText(gunFile);
  window_->PaintManager().FindSubControlByName(editor, L"bullet_delay_eidt")->SetText(L"777");
  window_->SaveBulletEdit();
  EXPECT_NE(FileText(gunFile), before);
  EXPECT_NE(FileText(gunFile).find("777"), std::string::npos);

  // Export and import through the file dialogs; a cancelled dialog changes nothing.
  const std::wstring exported = NativePath(CDuiString((window_->GetUserDataDir() + L"gun2.shoot").GetData()));
  answer = exported;
  window_->ExportShootData();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].kind, plat::DialogKind::SaveFile);
  EXPECT_EQ(dialogs[0].filters,
            (std::vector<std::pair<std::wstring, std::wstring>>{{L"Shoot Files(*.shoot)", L"*.shoot;"}}));
  EXPECT_NE(dialogs[0].flags & OFN_OVERWRITEPROMPT, 0u);
  EXPECT_EQ(FileText(exported), FileText(gunFile));
  window_->OnGunSelect(0);
  window_->ImportShootData();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].kind, plat::DialogKind::OpenFile);
  EXPECT_NE(FileText(NativePath(editor->GunFilePath(0))).find("777"), std::string::npos);
  answer.clear();
  const std::string gun0 = FileText(NativePath(editor->GunFilePath(0)));
  window_->OnGunSelect(1);
  window_->ImportShootData();
  EXPECT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(FileText(NativePath(editor->GunFilePath(0))), gun0);
}

TEST_F(MainWndTest, HeadsetActionsReachTheCurrentHeadsetPage) {
  HMODULE library = LoadLibraryExW(ConfLibPath(true).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(library, nullptr);
  osconf::Control audio(library);
  ASSERT_TRUE(audio.ok());
  audio.Reset();
  const int row = window_->AddInterfaceRow(HidInterfaceRecord(0x0C76, 0x1630, 3, 2, 7, 0, 0, 0xFF1C, 0x92, 0, 0));
  ASSERT_EQ(window_->CreateHeadsetDevicePage(row, 0), 1);
  const int position = static_cast<int>(Entries().size()) - 1;
  auto* headset = dynamic_cast<CMoraventHS7241Device*>(Entries()[static_cast<size_t>(position)]->GetDevice());
  ASSERT_NE(headset, nullptr);
  CVoice7241ControlUI& voice = *headset->GetVoicePanel();

  // On the keyboard page the headset actions do nothing.
  window_->SelectDeviceOption(2, true, true);
  ASSERT_EQ(window_->GetCurrentDevice(), window_->KeyboardPages()[0]);
  audio.ClearCalls();
  window_->OnEqPresetSelect(2);
  window_->OnMagicVoiceSelect(3);
  window_->ToggleMicInMute();
  EXPECT_EQ(audio.CallCount(), 0);

  window_->SelectDeviceOption(position, true, true);
  ASSERT_EQ(window_->GetCurrentDevice(), headset);
  auto sets = [&] {
    std::vector<std::string> out;
    for (const std::string& call : audio.Calls())
      if (call.find(" set ") != std::string::npos) out.push_back(call.substr(call.find(" set ") + 5));
    audio.ClearCalls();
    return out;
  };
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> sets;  // without the endpoint and the result
  } cases[] = {
      {"preset", [&] { window_->OnEqPresetSelect(12); }, {}},
      {"band", [&] { voice.SetEqBandValue(9, -4); window_->OnEqBandChanged(9); }, {"EQ_Slider10 int=-4 -> 0"}},
      {"voice", [&] { window_->OnMagicVoiceSelect(2); }, {"MagicVoice_Selection int=1 -> 0"}},
      {"magic on", [&] { headset->GetMagicPanel()->SetMagicEnabled(true); window_->ToggleMagicVoice(); },
       {"Enable_MAGICVOICE int=1 -> 0", "Enable_MICECHO int=0 -> 0"}},
      {"microphone mute", [&] { window_->ToggleMicInMute(); }, {"MuteControl int=1 -> 0"}},
      {"monitor mute", [&] { window_->ToggleMicMonitorMute(); }, {"AAMuteControl int=0 -> 0"}},
      {"microphone level", [&] { voice.SetMicInLevel(30); window_->OnMicInVolume(); },
       {"VolumeScalarControl float=0.3 second=-1 -> 0"}},
      {"monitor level", [&] { voice.SetMicMonitorLevel(40); window_->OnMicMonitorVolume(); },
       {"AAVolumeScalarControl float=0.4 second=0 -> 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    std::vector<std::string> seen = sets();
    if (std::string(c.what) == "preset") {
      ASSERT_EQ(seen.size(), 11u);
      EXPECT_EQ(seen[1], "EQ_Slider1 int=2 -> 0");
    } else {
      EXPECT_EQ(seen, c.sets);
    }
  }

  // Custom equalisers: a name that exists already is told in a message box, nothing else is.
  voice.SetCustomEqNameText(L"Mine");
  window_->SaveCustomEq();
  EXPECT_EQ(voice.GetCustomEqCount(), 1);
  std::wstring boxText;
  std::thread user([&] {
    HWND box = apptest::WaitForWindow(L"MsgWnd");
    ASSERT_NE(box, nullptr);
    plat::AutomationNode tree;
    std::string error;
    if (plat::AutomationTree(box, &tree, &error)) {
      std::function<void(const plat::AutomationNode&)> walk = [&](const plat::AutomationNode& n) {
        if (n.name == L"MessageText") boxText = n.text;
        for (const auto& child : n.children) walk(child);
      };
      walk(tree);
    }
    plat::AutomationPerform(box, L"confirm_btn", "click", L"", &error);
  });
  voice.SetCustomEqNameText(L"MINE");
  window_->SaveCustomEq();
  user.join();
  EXPECT_FALSE(boxText.empty());
  EXPECT_EQ(voice.GetCustomEqCount(), 1);
  voice.SelectCustomEq(0);
  window_->OnCustomEqSelect();
  EXPECT_EQ(sets().front(), "Enable_EQ_GFX int=1 -> 0");
  window_->DeleteCustomEq();
  EXPECT_EQ(voice.GetCustomEqCount(), 0);
  EXPECT_TRUE(headset->GetCustomEqNames().empty());
}

// ---- Light actions and synchronised lighting ---------------------------------------------------------

// The light panel's actions and the same-mode button on pages whose command channels are open on
// simulated devices; the actions run beside a thread that drives the virtual clock for their uploads.
class MainWndLightTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    mouse_ = window_->MousePages()[0];
    keyboard_ = window_->KeyboardPages()[0];
    mouseModel_ = devsim::AttachWiredMouse();
    keyboardModel_ = devsim::AttachWiredKeyboard();
    ASSERT_TRUE(mouse_->GetCommandChannel().OpenDevice(mouseModel_->CommandPath().c_str(), 2));
    ASSERT_TRUE(keyboard_->GetCommandChannel().OpenDevice(keyboardModel_->CommandPath().c_str(), 1));
    // The mouse connected as its list entry connects it: its writes give back the bytes of its block the
    // profile does not own.
    Run([&] { mouse_->OnDeviceConnected(); });
    ASSERT_TRUE(mouse_->IsConnectFinished());
    mouseModel_->ClearCapture();
    window_->SelectDeviceOption(0, true, true);
    ASSERT_EQ(window_->GetCurrentDevice(), mouse_);
    panel_ = mouse_->GetLightControl();
    ASSERT_NE(panel_, nullptr);
  }
  void TearDown() override {
    mouse_->GetCommandChannel().CloseDevices();
    keyboard_->GetCommandChannel().CloseDevices();
    MainWndTest::TearDown();
  }
  // `fn` on the window's thread, then what it handed the devices' exchange threads, the clock moved on
  // only while every thread is at rest (a reply is never outrun by its time-out).
  template <class Fn>
  void Run(Fn fn) {
    const clocktest::ClockDriver clock(10, clocktest::ClockDriver::kSettled);
    fn();
    EXPECT_TRUE(apptest::PumpUntil([&] { return !mouse_->IsCatchingUp(); }));
  }
  static void SetLight(CMoraventUSBDevice* page, BYTE mode, BYTE red, BYTE green, BYTE blue) {
    LightParams p = page->GetLightParams();
    p.LightMode = mode;
    p.Brightness = 4;
    p.Speed = 3;
    p.MultiColor = 0;
    p.Red = red;
    p.Green = green;
    p.Blue = blue;
    DWORD w[4];
    p.ToWords(w);
    page->SetLightParams(w[0], w[1], w[2], w[3]);
  }

  CMoraventUSBDevice* mouse_ = nullptr;
  CMoraventUSBDevice* keyboard_ = nullptr;
  std::unique_ptr<devsim::MouseModel> mouseModel_;
  std::unique_ptr<devsim::KeyboardModel> keyboardModel_;
  CLightControlUI* panel_ = nullptr;
};

TEST_F(MainWndLightTest, SameModeMapsEveryOpenPageAndTheWorkerDrivesThemAsOne) {
  // A mouse mode without a synchronised counterpart changes nothing anywhere.
  SetLight(mouse_, 5, 10, 20, 30);
  const BYTE keyboardMode = keyboard_->GetLightParams().LightMode;
  Run([&] { window_->ApplySameLightToAll(); });
  EXPECT_FALSE(mouse_->IsLightSync());
  EXPECT_FALSE(keyboard_->IsLightSync());
  EXPECT_EQ(keyboard_->GetLightParams().LightMode, keyboardMode);

  // Static on the mouse: the keyboard takes its own static mode and the mouse's record; the mouse's block is
  // uploaded (the keyboard's waits for a block read on its connection, as every block does).
  SetLight(mouse_, 3, 10, 20, 30);
  mouseModel_->ClearCapture();
  keyboardModel_->ClearCapture();
  Run([&] { window_->ApplySameLightToAll(); });
  ASSERT_TRUE(mouse_->IsLightSync());
  ASSERT_TRUE(keyboard_->IsLightSync());
  EXPECT_EQ(window_->LightSync().Settings().mode.Load(), SyncStatic);
  const LightParams k = keyboard_->GetLightParams();
  EXPECT_EQ(k.LightMode, 6);
  EXPECT_EQ(std::vector<int>({k.Red, k.Green, k.Blue, k.Brightness, k.Speed}), std::vector<int>({10, 20, 30, 4, 3}));
  EXPECT_EQ(mouse_->GetLightParams().LightMode, 3);
  EXPECT_FALSE(mouseModel_->Commands().empty());

  // The worker writes one colour into every LED of both pages.
  for (CMoraventUSBDevice* page : {mouse_, keyboard_})
    for (int led = 0; led < page->GetLedCount(); ++led) page->SetLedColor(led, 0);
  const DWORD packed = 10u | 20u << 8 | 30u << 16 | 255u << 24;
  auto allLit = [&] {
    for (CMoraventUSBDevice* page : {mouse_, keyboard_}) {
      if (page->GetLedCount() == 0) return false;
      for (int led = 0; led < page->GetLedCount(); ++led)
        if (page->GetLedColor(led) != packed) return false;
    }
    return true;
  };
  EXPECT_TRUE(clocktest::AdvanceUntil(allLit, 2, clocktest::kNoLimit, clocktest::HandleMessages));

  // A page that leaves (its brightness changed) gets no more colours; the other one still does.
  Run([&] { window_->OnBrightnessChanged(); });
  EXPECT_FALSE(mouse_->IsLightSync());
  EXPECT_TRUE(keyboard_->IsLightSync());
  mouse_->SetLedColor(0, 0);
  keyboard_->SetLedColor(0, 0);
  EXPECT_TRUE(clocktest::AdvanceUntil([&] { return keyboard_->GetLedColor(0) == packed; }, 2, clocktest::kNoLimit,
                                      clocktest::HandleMessages));
  EXPECT_EQ(mouse_->GetLedColor(0), 0u);
}

TEST_F(MainWndLightTest, ColourEditsKeepTheirValuesWithinAByteAndShowWhatWasStored) {
  SetLight(mouse_, 3, 1, 2, 3);
  struct Case {
    int component;  // 0 red, 1 green, 2 blue
    const wchar_t* typed;
    const wchar_t* shown;
    BYTE stored;
  };
  const std::vector<Case> cases = {
      {1, L"300", L"255", 255}, {0, L"", L"0", 0}, {2, L"42", L"42", 42}, {1, L"99999999999", L"255", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.component << " " << std::string(c.typed, c.typed + wcslen(c.typed)));
    if (c.component == 0) panel_->SetRedText(c.typed);
    if (c.component == 1) panel_->SetGreenText(c.typed);
    if (c.component == 2) panel_->SetBlueText(c.typed);
    Run([&] {
      if (c.component == 0) window_->OnLightRedEdit();
      if (c.component == 1) window_->OnLightGreenEdit();
      if (c.component == 2) window_->OnLightBlueEdit();
    });
    const CDuiString text = c.component == 0 ? panel_->GetRedText() : c.component == 1 ? panel_->GetGreenText() : panel_->GetBlueText();
    EXPECT_STREQ(text.GetData(), c.shown);
    const LightParams p = mouse_->GetLightParams();
    EXPECT_EQ(c.component == 0 ? p.Red : c.component == 1 ? p.Green : p.Blue, c.stored);
    EXPECT_EQ(p.MultiColor, 0);
    EXPECT_EQ(panel_->GetPaletteColor(), CLightControlUI::ColorOf(p.Red, p.Green, p.Blue));
  }
  // The profile's "LightInfo" holds what the page holds.
  const LightParams stored = dynamic_cast<CMoraventMouseDevice*>(mouse_)->Profile().GetLightInfo();
  EXPECT_EQ(std::vector<int>({stored.Red, stored.Green, stored.Blue}), std::vector<int>({0, 255, 42}));
}

TEST_F(MainWndLightTest, APresetKeepsThePageFollowingAndThePaletteTakesItOut) {
  SetLight(mouse_, 3, 1, 2, 3);
  mouse_->SetLightSync(true);
  panel_->SetSevenColor(true);
  Run([&] { window_->OnLightPresetColor(2); });  // "#FFFFFF00"
  LightParams p = mouse_->GetLightParams();
  EXPECT_EQ(std::vector<int>({p.Red, p.Green, p.Blue, p.MultiColor}), std::vector<int>({255, 255, 0, 0}));
  EXPECT_TRUE(mouse_->IsLightSync());
  EXPECT_FALSE(panel_->IsSevenColor());
  EXPECT_STREQ(panel_->GetGreenText().GetData(), L"255");
  EXPECT_EQ(panel_->GetPaletteColor(), 0xFFFFFF00u);

  panel_->SetSevenColor(true);
  mouseModel_->ClearCapture();
  Run([&] { window_->OnLightPaletteColor(); });
  EXPECT_FALSE(mouse_->IsLightSync());
  EXPECT_FALSE(panel_->IsSevenColor());
  EXPECT_EQ(mouse_->GetLightParams().MultiColor, 0);
  EXPECT_FALSE(mouseModel_->Commands().empty()) << "the palette uploads the block";

  // The audio colours are stored and shown, never sent.
  mouseModel_->ClearCapture();
  Run([&] { window_->OnAudioPresetColor(1); });
  Run([&] { window_->ClearAudioBackColor(); });
  EXPECT_TRUE(mouseModel_->Commands().empty());
}

// A key kept on the key panel ("key_butt_keysave") is in the page's profile document only: a light change
// made after it writes the light into the file and leaves the key out, so that the file never holds a key
// the device lacks; the key's own write brings both.
TEST_F(MainWndLightTest, ALightChangeSavesTheLightAndLeavesAKeptKeyForItsOwnWrite) {
  struct Action {
    const char* name;
    CMoraventUSBDevice* page;
    std::function<void()> run;
    const char* member;  // what the change writes
  };
  const Action actions[] = {
      {"mode", mouse_, [&] { window_->OnLightModeSelect(); }, "LightInfo"},
      {"brightness", mouse_, [&] { window_->OnBrightnessChanged(); }, "LightInfo"},
      {"palette colour", mouse_, [&] { window_->OnLightPaletteColor(); }, "LightInfo"},
      {"colour edit", mouse_, [&] { window_->OnLightGreenEdit(); }, "LightInfo"},
      {"keyboard's audio colour", keyboard_,
       [&] {
         // As the audio actions store and save it (only the keyboard keeps an audio-light record).
         keyboard_->SetAudioLightInfo(0x30201002, 0x01605040, 1);
         keyboard_->SaveLightSettings();
       },
       "AudioLightInfo"},
      {"keyboard's custom group", keyboard_,
       [&] { dynamic_cast<CMoraventKeyboardDevice*>(keyboard_)->SetCustomLightGroup(2); }, "CustomLightMode"},
      {"keyboard's keys filled", keyboard_,
       [&] { dynamic_cast<CMoraventKeyboardDevice*>(keyboard_)->FillCustomLightColor(true); }, "CustomLightMode"},
  };
  auto entry = [](CMoraventUSBDevice* page) {
    return CJsonFile::ReadJsonFile(page->ProfileData()->GetProfilePath())["Device"][0];
  };
  for (const Action& a : actions) {
    SCOPED_TRACE(a.name);
    CMoraventUSBDevice* page = a.page;
    // The keyboard's per-key mode writes its colour bank, which waits out its failures on the clock.
    Run([&] { page->ReloadProfile(); });
    std::vector<KeyAssignment> keys = page->GetKeyList();
    ASSERT_GT(keys.size(), 2u);
    keys[1].Current = keys[1].Default;  // what an earlier row wrote, back to the factory's
    page->SetKeyList(keys);
    SetLight(page, page == mouse_ ? 3 : 20, 1, 2, 3);
    Run([&] { page->SaveProfile(); });
    panel_->SelectLightMode(5);
    panel_->SetGreenText(L"77");
    panel_->SetBrightness(2);
    if (CLightControlUI* light = page->GetLightControl()) light->SelectCustomMode(0);
    const Json::Value before = entry(page);
    const std::vector<uint8_t> keysOnDevice = mouseModel_->State().AreaBytes(devsim::Area::KeyTable);
    // The key kept on the panel: key 1 takes key 2's function in the document only.
    ASSERT_FALSE(keys[1].Current.IsSameFunction(keys[2].Current));
    keys[1].Current = keys[2].Current;
    page->SetKeyList(keys);

    Run(a.run);
    const Json::Value after = entry(page);
    EXPECT_EQ(after["KeyList"], before["KeyList"]) << "the kept key stays out of the file";
    EXPECT_NE(after[a.member], before[a.member]) << "the change is in the file";
    EXPECT_EQ(mouseModel_->State().AreaBytes(devsim::Area::KeyTable), keysOnDevice);
    // The page still shows the kept key, and its own write brings it into the file.
    EXPECT_TRUE(page->GetKeyList()[1].Current.IsSameFunction(keys[2].Current));
    page->SaveProfile();
    EXPECT_EQ(entry(page)["KeyList"][1]["Assignment"], entry(page)["KeyList"][2]["Assignment"]);
    EXPECT_EQ(entry(page)[a.member], after[a.member]);
  }
}

// The choice holds even where it cannot be written down (a folder in the place of the record): the write
// fails and says so, the program goes on and the folder stays.
TEST_F(MainWndTest, ASkinChoiceReachesTheMainWindowAndEveryOtherReceiver) {
  struct OtherWindow : SkinChangedReceiver {
    std::vector<std::wstring> heard;
    int Receive(SkinChangedParam param) override {
      heard.push_back(param.bColor ? L"colour" : param.bgimage.GetData());
      return 0;
    }
  } other;
  GetSkinChangedObserver().Subscribe(&other);
  const std::string record = plat::ToNativePath(CSkinFrame::SkinRecordPath());
  for (bool folderInItsPlace : {false, true}) {
    SCOPED_TRACE(folderInItsPlace ? "a folder in the place of the record" : "no record yet");
    std::filesystem::remove_all(record);
    if (folderInItsPlace) std::filesystem::create_directory(record);
    other.heard.clear();
    plat::DebugCapture log;
    window_->OpenSkinFrame();
    HWND frame = apptest::WaitForWindow(L"UISkinFrame");
    ASSERT_NE(frame, nullptr);
    CControlUI* root = window_->PaintManager().FindControl(L"root");
    ASSERT_NE(root, nullptr);
    for (LPCWSTR button : {L"skin_color", L"skin_color_btn", L"skin_image", L"skin_image_btn"}) {
      std::atomic<bool> done{false};
      std::thread user([&] {
        std::string error;
        EXPECT_TRUE(plat::AutomationPerform(frame, button, "click", L"", &error)) << error;
        done = true;
      });
      EXPECT_TRUE(apptest::PumpUntil([&] { return done.load(); }));
      user.join();
      if (std::wstring(button) == L"skin_color_btn") {
        EXPECT_EQ(root->GetBkColor(), 0xFF161616u);
        EXPECT_EQ(std::wstring(root->GetBkImage()), L"");
      }
    }
    // The picture clears the colour.
    EXPECT_EQ(root->GetBkColor(), 0u);
    EXPECT_EQ(std::wstring(root->GetBkImage()), L"common/skin_1.png");
    EXPECT_EQ(other.heard, (std::vector<std::wstring>{L"colour", L"common/skin_1.png"}));
    EXPECT_EQ(log.Contains("the skin choice could not be written"), folderInItsPlace);
    EXPECT_EQ(std::filesystem::is_directory(record), folderInItsPlace);
    EXPECT_TRUE(IsWindow(hwnd_));
    SetFocus(hwnd_);
    EXPECT_TRUE(apptest::PumpUntil([&] { return !IsWindow(frame); }));
  }
  GetSkinChangedObserver().RemoveReceiver(&other);
  std::filesystem::remove_all(record);
}

// The skin frame floats over its owner only while the owner is on the screen: hidden to the tray (by the
// tray icon, the close button or any hide), minimised (by its button or from outside) or behind the tray
// menu, the owner closes it; a window that stays shown keeps it.
TEST_F(MainWndTest, TheSkinFrameClosesWhenItsOwnerIsHiddenMinimisedOrBehindTheTrayMenu) {
  ASSERT_TRUE(apptest::PumpAndAdvance(CDeviceGrabber::kPassPauseMs));
  struct Case {
    const char* how;
    std::function<void()> act;
    bool closes;
  };
  auto click = [&](LPCWSTR name) {
    CControlUI* control = window_->PaintManager().FindControl(name);
    ASSERT_NE(control, nullptr);
    window_->PaintManager().ClickControl(control);
  };
  const Case cases[] = {
      {"the tray icon's click", [&] { window_->OnTrayNotify(WM_LBUTTONUP); }, true},
      {"the close button", [&] { click(L"closebtn"); }, true},
      {"hidden by another path", [&] { ::ShowWindow(hwnd_, SW_HIDE); }, true},
      {"the minimise button", [&] { click(L"minbtn"); }, true},
      {"minimised from outside", [&] { ::ShowWindow(hwnd_, SW_SHOWMINNOACTIVE); }, true},
      {"the tray menu", [&] {
         window_->OnTrayNotify(WM_RBUTTONUP);
         ASSERT_TRUE(apptest::PumpAndAdvance(20));  // the menu comes on its timer
       }, true},
      {"shown on", [&] { ::ShowWindow(hwnd_, SW_SHOWNA); }, false},
      {"maximised", [&] { ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_MAXIMIZE, 0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    window_->ShowMainWindow();
    ASSERT_TRUE(apptest::PumpUntil([&] { return ::IsWindowVisible(hwnd_) && !::IsIconic(hwnd_); }));
    window_->OpenSkinFrame();
    HWND frame = apptest::WaitForWindow(L"UISkinFrame");
    ASSERT_NE(frame, nullptr);
    c.act();
    apptest::Pump();
    EXPECT_EQ(!::IsWindow(frame), c.closes);
    if (::IsWindow(frame)) {
      ::DestroyWindow(frame);
      apptest::Pump();
    }
  }
}

TEST_F(MainWndTest, TheSettingsWindowAsksAboutTheProgramWhenNoDeviceIsAttached) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KORVA-R512Zedar", 0,
                            nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring version = L"1.0.0";
  RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                 static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  RECT main = {};
  GetWindowRect(hwnd_, &main);
  RECT placed = {};
  std::vector<std::wstring> rows;
  std::thread user([&] {
    HWND settings = apptest::WaitForWindow(L"SetWnd");
    ASSERT_NE(settings, nullptr);
    // No update server is set: the program's row says nothing is known.
    const auto patience = std::chrono::steady_clock::now() + clocktest::kPatience;
    while (rows.empty() && std::chrono::steady_clock::now() < patience) {
      plat::AutomationNode tree;
      std::string error;
      plat::AutomationTree(settings, &tree, &error);
      std::function<void(const plat::AutomationNode&)> walk = [&](const plat::AutomationNode& n) {
        if (n.cls == L"UpdateInfoListItemUI") {
          std::wstring row;
          std::function<void(const plat::AutomationNode&)> texts = [&](const plat::AutomationNode& c) {
            if (c.name == L"check_name_select" || c.name == L"OldRev" || c.name == L"update_status_text")
              row += (row.empty() ? L"" : L" ") + c.text;
            for (const auto& child : c.children) texts(child);
          };
          texts(n);
          if (row.find(L"暂无更新信息") != std::wstring::npos) rows.push_back(row);
        }
        for (const auto& child : n.children) walk(child);
      };
      walk(tree);
      if (rows.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Read once the window runs its own loop: it is placed before it is shown.
    GetWindowRect(settings, &placed);
    PostMessageW(settings, WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  window_->OpenSettingsWindow(0);
  user.join();
  EXPECT_EQ(rows, (std::vector<std::wstring>{L"驱动 V0110 暂无更新信息"}));
  EXPECT_EQ(placed.right, main.right - 30);
  EXPECT_EQ(placed.top, main.top + 60);
  // The list holds every component; without devices only the program has a version.
  ASSERT_EQ(window_->UpdateComponents().size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(window_->UpdateComponents()[i].version, 0);
  EXPECT_EQ(window_->UpdateComponents()[3].version, 100);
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
