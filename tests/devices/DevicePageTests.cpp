// The device page base: its build from the layout's select panel, the LED frame, the function tabs,
// the flags and accessors, the base answers of the virtual interface, the notification hook, the user
// folders and name lists, and a whole page with its list entry against the simulated mouse.
#include <gtest/gtest.h>
#include <plat/debug.h>
#include <stdlib.h>

#include <memory>

#include "DeviceKeyButtonUI.h"
#include "MoraventHS7241Device.h"
#include "MoraventKeyboardDevice.h"
#include "MoraventMouseDevice.h"
#include "MoraventMousePadDevice.h"
#include "PageTestSupport.h"
#include "TempFolder.h"
#include "devsim/devsim.h"

using namespace pagetest;

namespace {

class DevicePageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpEnvironment(); }
  void SetUp() override {
    ASSERT_NE(wnd_.Open(), nullptr);
    page_ = wnd_.AddPage(new RecordingPage());
  }
  void TearDown() override { wnd_.Destroy(); }

  // Builds layout text into the page, as the page's own layout would give its children.
  void Build(const wchar_t* xml) {
    CDialogBuilder builder;
    CControlUI* built = builder.Create(xml, nullptr, &wnd_, &wnd_.pm());
    ASSERT_NE(built, nullptr);
    page_->Add(built);
  }

  HostWnd wnd_;
  RecordingPage* page_ = nullptr;
};

TEST_F(DevicePageTest, InitPageTakesTheFirstDirectSelectPanelAndItsNumberedButtons) {
  Build(L"<VerticalLayout><SelectPanel name=\"nested\"><DeviceKeyButton name=\"key_5\"/></SelectPanel></VerticalLayout>");
  Build(L"<SelectPanel name=\"panel\">"
        L"<DeviceKeyButton name=\"key_0\" userdata=\"light_3\"/>"
        L"<DeviceKeyButton name=\"KEY_10\"/>"
        L"<DeviceKeyButton name=\"key_11\" userdata=\"light_14\"/>"
        L"<Button name=\"key_1\" userdata=\"light_1\"/>"
        L"<DeviceKeyButton name=\"key_2\" userdata=\"light_15\"/>"
        L"<DeviceKeyButton name=\"key_-1\" userdata=\"light_-1\"/>"
        L"<DeviceKeyButton name=\"plain\"/>"
        L"</SelectPanel>");
  Build(L"<SelectPanel name=\"second\"><DeviceKeyButton name=\"key_4\"/></SelectPanel>");
  page_->SetLayoutXml(L"XML\\DeviceXml\\mousedevice.xml");
  page_->SetKeyCount(11);
  page_->SetLedCount(15);
  page_->InitPage();

  ASSERT_NE(page_->GetSelectPanel(), nullptr);
  EXPECT_EQ(page_->GetSelectPanel()->GetName(), L"panel");
  const auto& keys = page_->GetKeyButtons();
  ASSERT_EQ(keys.size(), 11u);
  for (size_t i = 0; i < keys.size(); ++i) {
    std::wstring expected = i == 0 ? L"key_0" : i == 2 ? L"key_2" : i == 10 ? L"KEY_10" : L"";
    EXPECT_EQ(keys[i] ? std::wstring(keys[i]->GetName().GetData()) : std::wstring(), expected) << i;
  }
  const auto& lights = page_->GetLightButtons();
  ASSERT_EQ(lights.size(), 15u);
  for (size_t i = 0; i < lights.size(); ++i) {
    std::wstring expected = i == 3 ? L"key_0" : i == 14 ? L"key_11" : L"";
    EXPECT_EQ(lights[i] ? std::wstring(lights[i]->GetName().GetData()) : std::wstring(), expected) << i;
  }
  EXPECT_EQ(lights[3]->GetLightColor(), 0xFFFFFFu);
  EXPECT_EQ(lights[3]->GetLightAlpha(), 255);
  EXPECT_TRUE(lights[3]->IsLightOn());
  EXPECT_FALSE(keys[2]->IsLightOn());  // its light_15 is beyond the LEDs
}

TEST_F(DevicePageTest, WithoutALayoutInitPageLeavesNoButtonsAndNoFrame) {
  Build(L"<SelectPanel><DeviceKeyButton name=\"key_0\" userdata=\"light_0\"/></SelectPanel>");
  page_->SetKeyCount(11);
  page_->SetLedCount(15);
  page_->InitPage();
  EXPECT_EQ(page_->GetKeyCount(), 0);
  EXPECT_EQ(page_->GetLedCount(), 0);
  EXPECT_TRUE(page_->GetKeyButtons().empty());
  EXPECT_TRUE(page_->GetLightButtons().empty());
  EXPECT_EQ(page_->GetLedFrame().Size(), 0u);
  EXPECT_EQ(page_->GetSelectPanel(), nullptr);
}

TEST_F(DevicePageTest, LedFrameIsClearedBySetLedCountAndBoundsChecked) {
  page_->SetLedCount(15);
  page_->SetLedColor(14, 0x80112233);
  page_->SetLedColor(15, 0x1);
  page_->SetLedColor(-1, 0x1);
  EXPECT_EQ(page_->GetLedColor(14), 0x80112233u);
  EXPECT_EQ(page_->GetLedColor(15), 0u);
  EXPECT_EQ(page_->GetLedColor(-1), 0u);
  page_->SetLedCount(15);  // the same count still clears every LED
  EXPECT_EQ(page_->GetLedColor(14), 0u);
  EXPECT_EQ(page_->GetLedFrame().Size(), 15u);
  page_->SetLedColor(0, 0xFF);
  page_->StepOff();
  EXPECT_EQ(page_->GetLedColor(0), 0u);
  page_->SetLedCount(170);
  EXPECT_EQ(page_->GetLightButtons().size(), 170u);
  EXPECT_EQ(page_->GetLedFrame().Size(), 170u);
}

TEST_F(DevicePageTest, FunctionModesSelectTheirTabPages) {
  Build(L"<TabLayout name=\"device_function_switch\"><Control/><Control/><Control/><Control/><Control/><Control/></TabLayout>");
  Build(L"<TabLayout name=\"device_key_function_switch\"><Control/><Control/><Control/><Control/><Control/><Control/></TabLayout>");
  auto* function = wnd_.Find<CTabLayoutUI>(L"device_function_switch");
  auto* keyFunction = wnd_.Find<CTabLayoutUI>(L"device_key_function_switch");
  constexpr int kKept = 5;  // the key page before the call, where a mode leaves it
  const struct {
    int mode, type, functionPage, keyPage;
  } rows[] = {
      {1, 2, 0, 0},     {2, 2, 0, 1},     {3, 2, 1, kKept}, {4, 2, 4, kKept}, {4, 1, 4, kKept},
      {4, 3, 0, 2},     {4, 7, 0, 2},     {5, 2, 2, kKept}, {6, 2, 0, 1},     {7, 2, 0, 2},
      {8, 2, 3, kKept}, {9, 2, 5, kKept}, {10, 2, 1, kKept}, {0, 2, 0, 0},    {11, 3, 0, 0},
  };
  for (const auto& row : rows) {
    page_->SetDeviceType(row.type, 0);
    function->SelectItem(3, false);
    keyFunction->SelectItem(kKept, false);
    page_->ShowFunctionMode(row.mode);
    EXPECT_EQ(page_->GetFunctionMode(), row.mode);
    EXPECT_EQ(function->GetCurSel(), row.functionPage) << "mode " << row.mode << " type " << row.type;
    EXPECT_EQ(keyFunction->GetCurSel(), row.keyPage) << "mode " << row.mode << " type " << row.type;
  }
}

TEST_F(DevicePageTest, FunctionModeWithoutItsTabsOnlyStoresTheMode) {
  page_->ShowFunctionMode(7);
  EXPECT_EQ(page_->GetFunctionMode(), 7);
}

TEST_F(DevicePageTest, FlagsRecordAndInterfaceRecordGivesTheType) {
  page_->SetPowerPollPaused(1);
  EXPECT_EQ(page_->IsPowerPollPaused(), 0);  // no power status: ignored
  page_->SetHasPowerStatus(1);
  page_->SetPowerPollPaused(1);
  EXPECT_EQ(page_->IsPowerPollPaused(), 1);
  EXPECT_EQ(page_->IsHostLightControl(), 1);
  EXPECT_EQ(page_->IsWindowActive(), 1);
  page_->SetWindowActive(0);
  EXPECT_EQ(page_->IsWindowActive(), 0);

  HidInterfaceRecord row(0x320F, 0x225A, 1, 3, 2, 0xFF, 1, 0x0C, 1, 1, 7);
  row.devicePath = L"path";
  page_->SetInterfaceRecord(row);
  EXPECT_EQ(page_->GetDeviceType(), 2);
  EXPECT_EQ(page_->GetDeviceSubType(), 0xFF);
  EXPECT_TRUE(page_->GetInterfaceRecord().IsSameInterface(row));
  EXPECT_EQ(page_->GetInterfaceRecord().devicePath, L"path");
  page_->SetKeyCount(11);
  EXPECT_EQ(page_->GetKeyButtons().size(), 11u);
  EXPECT_EQ(page_->GetModelIndex(), -1);
}

TEST_F(DevicePageTest, ABasePageAnswersWithoutDeviceIo) {
  std::unique_ptr<CControlUI> made(CMoraventUSBDevice::CreateControl());
  auto* base = dynamic_cast<CMoraventUSBDevice*>(made.get());
  ASSERT_NE(base, nullptr);
  EXPECT_STREQ(base->GetClass(), L"MoraventUSBDevice");
  EXPECT_EQ(base->IsLinkOnline(), 1);
  EXPECT_EQ(base->UploadKeyTable(0, {}), 0);
  EXPECT_EQ(base->UploadCurrentKeyTable(0), 0);
  EXPECT_EQ(base->UploadCurrentAltKeyTable(0), 0);
  EXPECT_EQ(base->UploadAltKeyTable(0, {}), 0);
  EXPECT_EQ(base->UploadMacros({1, 2}), 0);
  EXPECT_EQ(base->UploadProfileBlock(0, 0, 1, 1920, 1080), 0);
  EXPECT_EQ(base->ReloadProfile(), 0);
  EXPECT_EQ(base->ApplyLightSettings(), 0);
  EXPECT_TRUE(base->GetMacroRefs().empty());
  EXPECT_TRUE(base->GetProfileName().IsEmpty());
  EXPECT_EQ(base->GetFunctionMode(), 1);
  base->SetProfileIndex(2);
  EXPECT_EQ(base->GetProfileIndex(), 2);
  base->SelectKeyButton(4);
  EXPECT_EQ(base->GetSelectedKey(), 4);
  base->SetLightParams(0x04030201, 0x08070605, 0x0C0B0A09, 0x000E0D);
  LightParams light = base->GetLightParams();
  EXPECT_EQ(light.LightMode, 1);
  EXPECT_EQ(light.Blue, 8);
  EXPECT_EQ(light.OldLedMode, 0x0E);
  base->SetAudioLightInfo(0x33221103, 0x01665544, 1);
  AudioLightParams audio = base->GetAudioLightInfo(false);
  EXPECT_EQ(audio.AudioMode, 3);
  EXPECT_EQ(audio.FgColorB, 0x66);
  EXPECT_EQ(audio.ColorTypeFlag, 1);
  base->OnTimer1003();
  base->OnTimer1004();
  EXPECT_EQ(base->GetCommandChannel().IsOpen(), false);
}

TEST_F(DevicePageTest, HostLightControlSwitchesAKeyboardIntoHostModeOnly) {
  auto mouse = devsim::AttachWiredMouse();
  ASSERT_TRUE(page_->GetCommandChannel().OpenDevice(mouse->CommandPath().c_str(), 2));
  page_->SetDeviceType(DeviceTypeMouse, 0);
  page_->SetHostLightControl(1);
  EXPECT_TRUE(mouse->Commands().empty());
  page_->SetDeviceType(DeviceTypeKeyboard, 0);
  page_->SetHostLightControl(0);
  EXPECT_TRUE(mouse->Commands().empty());
  EXPECT_EQ(page_->IsHostLightControl(), 0);
  page_->SetHostLightControl(1);
  ASSERT_EQ(mouse->Commands().size(), 1u);
  EXPECT_EQ(mouse->Commands()[0][3], 0x1C);
  EXPECT_TRUE(mouse->State().HostLightMode());
  page_->GetCommandChannel().CloseDevices();
}

TEST_F(DevicePageTest, NotificationsOfThePageOwnControlsReachItsPump) {
  Build(L"<Button name=\"page_button\"/>");
  wnd_.Root()->Add(new CButtonUI());
  CControlUI* outside = wnd_.Root()->GetItemAt(wnd_.Root()->GetCount() - 1);
  outside->SetName(L"outside_button");
  plat::DebugCapture capture;
  TNotifyUI msg;
  msg.sType = L"click";
  msg.pSender = outside;
  page_->Notify(msg);
  EXPECT_FALSE(capture.Contains("测试成功"));
  msg.pSender = wnd_.Find<CControlUI>(L"page_button");
  page_->Notify(msg);
  EXPECT_TRUE(capture.Contains("测试成功"));
}

TEST(DevicePageWrapStep, WrapsAtTheLimit) {
  const struct {
    BYTE up, limit, value, step, expected;
  } rows[] = {
      {1, 128, 10, 5, 15}, {1, 128, 125, 5, 0}, {1, 128, 123, 5, 0}, {1, 0, 0, 1, 0},
      {0, 128, 10, 5, 5},  {0, 128, 3, 5, 123}, {0, 128, 5, 5, 0},   {1, 255, 250, 10, 4},
  };
  for (const auto& row : rows)
    EXPECT_EQ(CMoraventUSBDevice::WrapStep(row.up, row.limit, row.value, row.step), row.expected)
        << int(row.up) << " " << int(row.limit) << " " << int(row.value) << " " << int(row.step);
}

// The user's folders, under a local application-data folder of the test's own.
class UserFilesTest : public DevicePageTest {
 protected:
  void SetUp() override {
    DevicePageTest::SetUp();
    const char* old = getenv("XDG_DATA_HOME");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("XDG_DATA_HOME", temp_.Root().c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_)
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    DevicePageTest::TearDown();
  }
  // The folder as the system's calls name it (backslashes).
  std::wstring Root() const {
    std::wstring root(temp_.Root().begin(), temp_.Root().end());
    for (wchar_t& c : root)
      if (c == L'/') c = L'\\';
    return root;
  }

  TempFolder temp_;
  bool hadOld_ = false;
  std::string old_;
};

TEST_F(UserFilesTest, FirstUseCreatesTheProductAndDeviceFolders) {
  page_->SetDeviceFolder(L"MousePad");
  ASSERT_FALSE(temp_.Exists("KORVA-R512Zedar"));
  std::wstring folder = page_->GetDeviceDataFolder().GetData();
  EXPECT_EQ(folder, Root() + L"\\KORVA-R512Zedar\\MousePad\\");
  EXPECT_TRUE(std::filesystem::is_directory(temp_.Path("KORVA-R512Zedar/MousePad")));
  EXPECT_EQ(page_->GetDeviceDataFolder(), folder.c_str());  // again: the folders are there

  std::wstring instance = CPaintManagerUI::GetInstancePath().GetData();
  EXPECT_EQ(std::wstring(page_->GetDefaultDataFolder().GetData()), instance + L"DefaultData\\");
  EXPECT_EQ(std::wstring(page_->GetDefaultProfilePath().GetData()), instance + L"DefaultData\\MousePad.Json");
  page_->SetDeviceFolder(L"");
  EXPECT_EQ(std::wstring(page_->GetDefaultProfilePath().GetData()), instance + L"DefaultData\\.Json");
  EXPECT_EQ(std::wstring(page_->GetDeviceDataFolder().GetData()), Root() + L"\\KORVA-R512Zedar\\\\");
}

TEST_F(UserFilesTest, AFolderNameBeyondTheOldBufferGivesTheWholePathAndALoggedFailure) {
  std::wstring longName(600, L'd');
  page_->SetDeviceFolder(longName.c_str());
  plat::DebugCapture capture;
  std::wstring folder = page_->GetDeviceDataFolder().GetData();
  EXPECT_EQ(folder, Root() + L"\\KORVA-R512Zedar\\" + longName + L"\\");
  EXPECT_TRUE(capture.Contains("CreateDirectory failed"));
  EXPECT_TRUE(std::filesystem::is_directory(temp_.Path("KORVA-R512Zedar")));
}

TEST_F(UserFilesTest, NameListsComeFromTheFilesAndADamagedFileKeepsThem) {
  page_->SetDeviceFolder(L"mouse");
  page_->SetLightConfigName(L"ovrin_light");
  std::filesystem::create_directories(temp_.Path("KORVA-R512Zedar/mouse"));
  temp_.Write("KORVA-R512Zedar/mouse/ovrin_light.config",
              R"({"LightInfo": [[{"LightName": "Wave", "Guid": "a"}, {"LightName": "\u5149"}], [{"LightName": "x"}]]})");
  temp_.Write("KORVA-R512Zedar/mouse/macro.config", R"({"MacroInfo": [{"MacroName": "m1", "Guid": "g1"}, {"Guid": "g2"}]})");
  page_->ReadNameListFiles(L"macro.config");
  ASSERT_EQ(page_->GetUserLightNames().size(), 2u);
  EXPECT_EQ(page_->GetUserLightNames()[1], L"\u5149");
  ASSERT_EQ(page_->GetMacroNames().size(), 2u);
  EXPECT_EQ(page_->GetMacroNames()[0], L"m1");
  EXPECT_EQ(page_->GetMacroNames()[1], L"");

  temp_.Write("KORVA-R512Zedar/mouse/macro.config", "{ damaged");
  std::filesystem::remove(temp_.Path("KORVA-R512Zedar/mouse/ovrin_light.config"));
  page_->SetProfileIndex(1);
  page_->ReadNameListFiles(L"macro.config");
  EXPECT_EQ(page_->GetMacroNames().size(), 2u);
  EXPECT_EQ(page_->GetUserLightNames().size(), 2u);
  temp_.Write("KORVA-R512Zedar/mouse/ovrin_light.config", R"({"LightInfo": [[], [{"LightName": "x"}]]})");
  page_->ReadNameListFiles(L"ovrin_macro.config");
  EXPECT_EQ(page_->GetUserLightNames(), std::vector<CDuiString>{L"x"});
}

// Every page takes the user's light names from "ovrin_light.config", never from a file of the light
// configuration name it was given.
TEST_F(UserFilesTest, EveryPageReadsItsUserLightNamesFromTheOneFile) {
  struct Case {
    const char* name;
    CMoraventUSBDevice* (*make)();
  };
  const Case cases[] = {
      {"mouse", [] { return static_cast<CMoraventUSBDevice*>(new CMoraventMouseDevice); }},
      {"keyboard", [] { return static_cast<CMoraventUSBDevice*>(new CMoraventKeyboardDevice); }},
      {"mouse pad", [] { return static_cast<CMoraventUSBDevice*>(new CMoraventMousePadDevice); }},
      {"headset", [] { return static_cast<CMoraventUSBDevice*>(new CMoraventHS7241Device); }},
  };
  std::filesystem::create_directories(temp_.Path("KORVA-R512Zedar/dev"));
  temp_.Write("KORVA-R512Zedar/dev/ovrin_light.config", R"({"LightInfo": [[{"LightName": "mine"}]]})");
  temp_.Write("KORVA-R512Zedar/dev/other_light.config", R"({"LightInfo": [[{"LightName": "not these"}]]})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMoraventUSBDevice* page = wnd_.AddPage(c.make());
    page->SetDeviceFolder(L"dev");
    page->SetLightConfigName(L"other_light");
    page->LoadNameLists();
    EXPECT_EQ(page->GetUserLightNames(), std::vector<CDuiString>{L"mine"});
    // An empty configuration name changes nothing either.
    std::filesystem::remove(temp_.Path("KORVA-R512Zedar/dev/other_light.config"));
    temp_.Write("KORVA-R512Zedar/dev/ovrin_light.config", R"({"LightInfo": [[{"LightName": "again"}]]})");
    page->SetLightConfigName(L"");
    page->LoadNameLists();
    EXPECT_EQ(page->GetUserLightNames(), std::vector<CDuiString>{L"again"});
    temp_.Write("KORVA-R512Zedar/dev/ovrin_light.config", R"({"LightInfo": [[{"LightName": "mine"}]]})");
    temp_.Write("KORVA-R512Zedar/dev/other_light.config", R"({"LightInfo": [[{"LightName": "not these"}]]})");
  }
}

TEST_F(UserFilesTest, ADamagedNameFileIsSetAsideWholeAndItsNamesKept) {
  page_->SetDeviceFolder(L"mouse");
  page_->SetLightConfigName(L"ovrin_light");
  std::filesystem::create_directories(temp_.Path("KORVA-R512Zedar/mouse"));
  temp_.Write("KORVA-R512Zedar/mouse/ovrin_light.config", R"({"LightInfo": [[{"LightName": "Wave"}]]})");
  temp_.Write("KORVA-R512Zedar/mouse/macro.config", R"({"MacroInfo": [{"MacroName": "m1", "Guid": "g1"}]})");
  page_->ReadNameListFiles(L"macro.config");
  temp_.Write("KORVA-R512Zedar/mouse/ovrin_light.config", "{\"LightInfo\": [[{\"Light");
  temp_.Write("KORVA-R512Zedar/mouse/macro.config", "[\"not a list\"]");
  page_->ReadNameListFiles(L"macro.config");
  EXPECT_EQ(temp_.Read("KORVA-R512Zedar/mouse/ovrin_light.config.bad"), "{\"LightInfo\": [[{\"Light");
  EXPECT_EQ(temp_.Read("KORVA-R512Zedar/mouse/macro.config.bad"), "[\"not a list\"]");
  EXPECT_EQ(page_->GetUserLightNames(), std::vector<CDuiString>{L"Wave"});
  EXPECT_EQ(page_->GetMacroNames(), std::vector<CDuiString>{L"m1"});
}

// A page of this base with its list entry, in a window, against the simulated mouse: connected by the
// entry's timer, hearing its events on the user-interface thread, and gone with no thread left.
TEST(DevicePageWhole, OpensHearsAndStopsWithNoThreadLeft) {
  SetUpEnvironment();
  plat::ScopedVirtualClock clock(20000);
  TimeMark mark;
  HostWnd wnd;
  ASSERT_NE(wnd.Open(), nullptr);
  auto mouse = devsim::AttachWiredMouse();
  size_t before = ThreadCount();
  CDeviceOptionUI* entry = wnd.AddDeviceOption();
  auto* page = wnd.AddPage(new RecordingPage());
  page->clock = &mark;
  page->ConfigureListener(ListenerSlot::First, DeviceTypeMouse, &kMouseListener);
  page->ConfigureListener(ListenerSlot::Second, DeviceTypeMouseReceiver, &kMouseReceiverListener);
  page->SetMainWindow(wnd.GetHWND());
  entry->SetDevice(page);
  mark.Reset();

  ASSERT_TRUE(page->GetCommandChannel().OpenDevice(mouse->CommandPath().c_str(), DeviceTypeMouse));
  entry->StartConnectTimer();
  Advance(clock, 50);
  EXPECT_EQ(page->Calls(), std::vector<std::string>{"connect"});

  ASSERT_TRUE(page->OpenListenerInterface(mouse->EventPath().c_str(), DeviceTypeMouse));
  mouse->SwitchProfile(2);
  mouse->SendEvent(INPUT_SYNC_REQUEST);
  ASSERT_TRUE(duitest::PumpUntil([&] { return wnd.pm().HasTimer(entry, TIMER_DEVICE_SYNC); }));
  EXPECT_EQ(page->Count("event 0x1002"), 1);
  Advance(clock, 50);
  EXPECT_EQ(page->Count("sync"), 1);
  EXPECT_EQ(page->offThreadUiCalls.load(), 0);
  EXPECT_GT(page->frames.load(), 0);

  entry->SetDevice(nullptr);
  wnd.Root()->Remove(page, true);
  delete page;
  EXPECT_TRUE(duitest::PumpUntil([&] { return ThreadCount() <= before; }));
  wnd.Destroy();
}

}  // namespace
