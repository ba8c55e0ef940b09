// The mouse-pad page on its skin layout against the simulated pad: connect, sync and upload byte for byte,
// a failed sync keeping the block, the phone on the power panel, the light modes through the pad's light
// engine onto the page's light buttons. (The pad's listener table and its 500 ms sync delay are tested with
// the other pages' tables.)
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "ControlClasses.h"
#include "DevicePageTestSupport.h"
#include "MoraventMousePadDevice.h"
#include "MpDevicePowerUI.h"
#include "WindowMessages.h"

using namespace DuiLib;
using devicetest::Bytes;
using devicetest::Join;
using devicetest::ReadChunks;
using devicetest::Request;
using devicetest::WriteChunks;
using devsim::Area;
using devsim::Fault;
using devsim::FaultKind;

namespace {

constexpr const wchar_t* kPadLayout = L"XML\\DeviceXml\\mousepaddevice.xml";
// The pad's light-mode values in the shipped light-name file: index = the page's light mode.
const std::vector<int> kModeValues = {1, 2, 3, 4, 5, 0, 6, 7, 8};

class MousePadDeviceTest : public devicetest::DevicePageTest<CMoraventMousePadDevice, devsim::MousePadModel> {
 protected:
  MousePadDeviceTest() : DevicePageTest("MousePad", DeviceTypeMousePad, DeviceTypeMousePad) {}

  // The pad's model row as the main window gives it; an empty layout name stands for a row without one.
  CMoraventMousePadDevice* BuildPad(const wchar_t* layoutName = kPadLayout) {
    const std::wstring name = layoutName;
    return BuildPage(kPadLayout, [name](CMoraventMousePadDevice& page) {
      page.SetLayoutXml(name.c_str());
      page.SetKeyCount(0);
      page.SetLedCount(15);
      page.SetModelIndex(3);
      page.SetHasPowerStatus(0);
      page.SetProfileName(L"");
      page.SetDeviceFolder(L"MousePad");
      page.SetProfileIndex(2);
      page.SetLightConfigName(L"ovrin_light");
    });
  }
  void PlugPad() { Plug(devsim::AttachMousePad()); }
  Bytes PageBlock() const {
    const auto& b = page_->GetSettingsBlock().bytes;
    return Bytes(b.begin(), b.end());
  }
  // The device's read place of a profile, with byte 1 (mode number) and byte 3 (stored speed) set.
  void PutDeviceBlock(int profile, BYTE modeNumber, BYTE storedSpeed) {
    Bytes block = model_->State().SettingsBlock(profile);
    block[1] = modeNumber;
    block[2] = 2;
    block[3] = storedSpeed;
    block[4] = 0x44;
    block[5] = 1;
    block[6] = 10, block[7] = 20, block[8] = 30;
    for (int i = 9; i < 21; ++i) block[static_cast<size_t>(i)] = static_cast<BYTE>(0xA0 + i);
    block[25] = 0x99;  // beyond the 21 bytes the page keeps
    model_->State().SetSettingsBlock(profile, block);
    model_->State().SetCurrentProfile(static_cast<uint8_t>(profile));
  }
  int Sync() { return page_->ReadProfileSettings(); }
  int Upload(int profile) {
    return Run([&] { return page_->UploadProfileBlock(profile); });
  }
  // Requests of an upload of the device form to profile p.
  static std::vector<Bytes> UploadRequests(const Bytes& deviceForm, int profile) {
    return Join({{Request(0x01, 0, 0)},
                 WriteChunks(0x06, deviceForm, 56, static_cast<uint16_t>(profile * 64)),
                 {Request(0x02, 0, 0)}});
  }
  CDeviceKeyButtonUI* LightButton(int i) { return page_->GetLightButtons()[static_cast<size_t>(i)]; }
};

TEST_F(MousePadDeviceTest, PageBuildFindsLightsProfileListAndNameLists) {
  ASSERT_NE(BuildPad(), nullptr);
  EXPECT_EQ(std::wstring(page_->GetClass()), L"MoraventMousePadDevice");
  EXPECT_EQ(page_->GetDeviceType(), DeviceTypeMousePad);
  ASSERT_EQ(page_->GetLightButtons().size(), 15u);
  for (int i = 0; i < 15; ++i) {
    ASSERT_NE(LightButton(i), nullptr) << i;
    EXPECT_EQ(LightButton(i)->GetLightColor(), 0xFFFFFFu);
    EXPECT_EQ(LightButton(i)->GetLightAlpha(), 255);
  }
  EXPECT_EQ(std::wstring(page_->GetSelectPanel()->GetName()), L"mousepad_device_key_light");
  EXPECT_FALSE(page_->GetProfileBaseName().IsEmpty());
  EXPECT_EQ(page_->GetDefaultLightValues(), kModeValues);
  EXPECT_EQ(page_->GetDefaultLightNames().size(), kModeValues.size());
  ASSERT_EQ(page_->GetAreaLightNames().size(), 1u);

  // Without a layout name the page keeps nothing.
  ASSERT_NE(BuildPad(L""), nullptr);
  EXPECT_EQ(page_->GetLedCount(), 0);
  EXPECT_TRUE(page_->GetLightButtons().empty());
}

TEST_F(MousePadDeviceTest, TheMainWindowsCallbackBuildsThePadsLayout) {
  struct MainWindowCallback : IDialogBuilderCallback {
    CPaintManagerUI* manager = nullptr;
    CControlUI* CreateControl(LPCTSTR tag) override { return CreateControlForTag(tag, manager); }
  };
  RegisterControlClasses();
  CPaintManagerUI manager;
  MainWindowCallback callback;
  callback.manager = &manager;
  CDialogBuilder builder;
  auto* page = dynamic_cast<CMoraventMousePadDevice*>(builder.Create(kPadLayout, nullptr, &callback, &manager));
  ASSERT_NE(page, nullptr) << builder.GetLastErrorMessage();
  manager.AttachDialog(page);
  EXPECT_NE(manager.FindSubControlByName(page, L"mousepad_device_key_light"), nullptr);
  EXPECT_NE(manager.FindSubControlByName(page, L"DeviceProfileItem"), nullptr);
  auto* factoryMade = CControlFactory::GetInstance()->CreateControl(L"CMoraventMousePadDevice");
  EXPECT_NE(dynamic_cast<CMoraventMousePadDevice*>(factoryMade), nullptr);
  delete factoryMade;
}

TEST_F(MousePadDeviceTest, ConnectIsByteExactAndLoadsTheProfileFromTheTemplate) {
  ASSERT_NE(BuildPad(), nullptr);
  PlugPad();
  Connect();
  EXPECT_EQ(Sent(), Join({{Request(0x01, 0, 0)}, ReadChunks(0x03, 34, 56), {Request(0x02, 0, 0)}}));
  EXPECT_EQ(page_->GetDeviceInfo().bytes[3], 15);  // the pad's LED count
  EXPECT_TRUE(page_->IsLightThreadRunning());
  // The profile file was created from the pad's template; its light settings are the page's.
  const Json::Value info = CJsonFile::ReadJsonFile(page_->GetProfileName())["Device"][0]["LightInfo"];
  EXPECT_EQ(info["SelectItem"].asInt(), 0);
  EXPECT_EQ(info["Speed"].asInt(), 2);
  EXPECT_EQ(page_->GetLightParams().Blue, 255);
  EXPECT_EQ(PageBlock()[1], 0);
  EXPECT_EQ(PageBlock()[3], 2);
  EXPECT_EQ(PageBlock()[8], 255);
  page_->StopLightThread();
  EXPECT_FALSE(page_->IsLightThreadRunning());

  // A closed channel sends nothing; the rest of the connect still runs.
  page_->GetCommandChannel().CloseDevices();
  page_->GetCommandChannel().SetOpen(false);
  model_->ClearCapture();
  Connect();
  EXPECT_TRUE(Sent().empty());
  page_->StopLightThread();
}

TEST_F(MousePadDeviceTest, SyncReadsAndUploadWritesTheDeviceLayout) {
  struct Case {
    const char* name;
    int profile;
    BYTE modeNumber, storedSpeed;
    BYTE pageMode, pageSpeed;
    BYTE sentMode, sentSpeed;
  };
  const Case cases[] = {
      {"profile 2: read at 66, written at 128", 2, 7, 3, 7, 1, 7, 3},
      {"mode number 0 is the effect list", 0, 0, 0, 5, 4, 0, 0},
      {"a mode number among no values shows the first mode", 1, 9, 4, 0, 0, 1, 4},
      {"a stored speed beyond the table counts as 4", 3, 1, 200, 0, 0, 1, 4},
  };
  ASSERT_NE(BuildPad(), nullptr);
  PlugPad();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutDeviceBlock(c.profile, c.modeNumber, c.storedSpeed);
    model_->ClearCapture();
    EXPECT_EQ(Sync(), c.profile);
    EXPECT_EQ(Sent(),
              (std::vector<Bytes>{Request(0x05, 1, 0), Request(0x05, 34, static_cast<uint16_t>(c.profile * 33))}));
    Bytes expected = model_->State().SettingsBlock(c.profile);
    expected.resize(21);
    expected[0] = static_cast<BYTE>(c.profile);
    expected[1] = c.pageMode;
    expected[3] = c.pageSpeed;
    EXPECT_EQ(PageBlock(), expected);
    EXPECT_EQ(page_->GetLightEngine().State().mode.Load(), c.pageMode);
    EXPECT_EQ(page_->GetLightEngine().State().speed.Load(), c.pageSpeed);

    // Two uploads without a new read send the same device form; the page keeps its own.
    Bytes device = expected;
    device[1] = c.sentMode;
    device[3] = c.sentSpeed;
    for (int round = 0; round < 2; ++round) {
      model_->ClearCapture();
      EXPECT_EQ(Upload(c.profile), HID_CMD_OK);
      EXPECT_EQ(Sent(), UploadRequests(device, c.profile));
      EXPECT_EQ(model_->State().WrittenBlock(c.profile), device);
      EXPECT_EQ(PageBlock(), expected);
    }
  }
}

TEST_F(MousePadDeviceTest, AFailedSyncKeepsTheBlockTheNextUploadWrites) {
  ASSERT_NE(BuildPad(), nullptr);
  PlugPad();
  PutDeviceBlock(1, 3, 2);
  ASSERT_EQ(Sync(), 1);
  const Bytes kept = PageBlock();
  struct Case {
    const char* name;
    Fault fault;
  };
  const Case cases[] = {
      {"the profile read gets no reply", Fault{FaultKind::NoReply, 0x05}},
      {"the block read gets no reply", Fault{FaultKind::NoReply, 0x05, 1}},
      {"the block read is refused", Fault{FaultKind::StatusFF, 0x05, 1}},
  };
  PutDeviceBlock(2, 5, 0);  // what a good read would now bring
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_->ClearFaults();
    model_->InjectFault(c.fault);
    EXPECT_EQ(Run([&] { return Sync(); }), 1);
    EXPECT_EQ(PageBlock(), kept);
  }
  model_->ClearFaults();
  model_->ClearCapture();
  ASSERT_EQ(Upload(0), HID_CMD_OK);
  Bytes device = kept;
  device[1] = static_cast<BYTE>(kModeValues[kept[1]]);
  device[3] = static_cast<BYTE>(4 - kept[3]);
  EXPECT_EQ(model_->State().WrittenBlock(0), device);
  // A closed channel: nothing read, the block and the profile stay.
  page_->GetCommandChannel().SetOpen(false);
  model_->ClearCapture();
  EXPECT_EQ(Sync(), 1);
  EXPECT_EQ(PageBlock(), kept);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(MousePadDeviceTest, UploadReportsTheChannelsResult) {
  ASSERT_NE(BuildPad(), nullptr);
  PlugPad();
  struct Case {
    const char* name;
    std::optional<Fault> fault;
    int profile;
    int result;
    std::vector<BYTE> commands;  // command bytes sent
  };
  const std::vector<Case> cases = {
      {"all passes", std::nullopt, 0, HID_CMD_OK, {0x01, 0x06, 0x02}},
      {"the write is refused; the session is still closed",
       Fault{FaultKind::StatusFF, 0x06},
       0,
       HID_CMD_STATUS_FF,
       {0x01, 0x06, 0x02}},
      {"no reply to the opening", Fault{FaultKind::NoReply, 0x01}, 0, HID_CMD_NO_REPLY, {0x01, 0x02}},
      {"no reply to the closing", Fault{FaultKind::NoReply, 0x02}, 0, HID_CMD_NO_REPLY, {0x01, 0x06, 0x02}},
      {"a profile whose offset does not fit", std::nullopt, 1024, HID_CMD_NO_REPLY, {}},
      {"a negative profile", std::nullopt, -1, HID_CMD_NO_REPLY, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_->ClearFaults();
    if (c.fault) model_->InjectFault(*c.fault);
    model_->ClearCapture();
    EXPECT_EQ(Upload(c.profile), c.result);
    std::vector<BYTE> sent;
    for (const Bytes& r : Sent()) sent.push_back(r[3]);
    EXPECT_EQ(sent, c.commands);
  }
  model_->ClearFaults();
  page_->GetCommandChannel().SetOpen(false);
  model_->ClearCapture();
  EXPECT_EQ(Upload(0), HID_CMD_NO_REPLY);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(MousePadDeviceTest, ALightChangeIsSavedAndWrittenAsTheMainWindowDoesIt) {
  ASSERT_NE(BuildPad(), nullptr);
  PlugPad();
  Connect();
  page_->StopLightThread();
  LightParams p = page_->GetLightParams();
  p.LightMode = 7;  // running light: the pad's number 7
  p.Brightness = 4;
  p.Speed = 1;
  p.MultiColor = 0;
  p.Red = 200, p.Green = 100, p.Blue = 50;
  DWORD w[4];
  p.ToWords(w);
  page_->SetLightParams(w[0], w[1], w[2], w[3]);
  page_->SaveProfile();
  page_->ApplyLightSettings();
  model_->ClearCapture();
  ASSERT_EQ(Upload(0), HID_CMD_OK);
  const Bytes written = model_->State().WrittenBlock(0);
  EXPECT_EQ(Bytes(written.begin() + 1, written.begin() + 9), (Bytes{7, 4, 3, written[4], 0, 200, 100, 50}));
  const Json::Value info = CJsonFile::ReadJsonFile(page_->GetProfileName())["Device"][0]["LightInfo"];
  EXPECT_EQ(info["SelectItem"].asInt(), 7);
  EXPECT_EQ(info["Red"].asInt(), 200);
}

TEST_F(MousePadDeviceTest, SyncTellsTheMainWindowTheProfileWhenItHasOne) {
  ASSERT_NE(BuildPad(), nullptr);
  PlugPad();
  PutDeviceBlock(3, 2, 1);
  main_.Take();
  page_->OnSyncRequest();
  EXPECT_EQ(main_.Take(), (std::vector<std::vector<UINT_PTR>>{{WM_DEVICE_PROFILE_INDEX, 3, 0}}));
  // Before the main window is set: the block is read, no message goes anywhere.
  page_->SetMainWindow(nullptr);
  PutDeviceBlock(4, 2, 1);
  page_->OnSyncRequest();
  EXPECT_EQ(PageBlock()[0], 4);
  EXPECT_TRUE(main_.Take().empty());
}

TEST_F(MousePadDeviceTest, ThePhoneOnThePadShowsOnThePowerPanel) {
  CControlFactory::GetInstance()->RegistControl(L"CMpDevicePowerUI", &CMpDevicePowerUI::CreateControl);
  ASSERT_NE(BuildPad(), nullptr);
  CPaintManagerUI panelManager;
  CDialogBuilder builder;
  auto* panel = dynamic_cast<CMpDevicePowerUI*>(
      builder.Create(L"XML\\CustomControlXML\\MpDevicePower.xml", nullptr, nullptr, &panelManager));
  ASSERT_NE(panel, nullptr);
  panelManager.AttachDialog(panel);
  panel->SetDeviceKind(page_->GetDeviceType(), 0);
  page_->SetPowerControl(panel);
  PlugPad();
  const std::pair<BYTE, const wchar_t*> kinds[] = {{1, L"Phone_type_iphone"},
                                                   {2, L"Phone_type_samsung"},
                                                   {3, L"Phone_type_other"},
                                                   {0, L"Phone_type_no_device"},
                                                   {7, L"Phone_type_no_device"}};
  for (const auto& [kind, tip] : kinds) {
    SCOPED_TRACE(kind);
    model_->State().SetPhone(kind);
    model_->State().SetAreaBytes(Area::Power, 4, {static_cast<uint8_t>(kind + 40)});
    main_.Take();
    model_->ClearCapture();
    page_->PollPowerStatus();
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Request(0x1A, 6, 0)}));
    CControlUI* phone = panelManager.FindControl(L"device_phone_type");
    EXPECT_EQ(std::wstring(phone->GetToolTip()), tip);
    EXPECT_EQ(std::wstring(phone->GetBkImage()), std::wstring(L"file='power/") + tip + L".png'");
    EXPECT_EQ(main_.Take(), (std::vector<std::vector<UINT_PTR>>{{WM_DEVICE_POWER_STATUS, kind + 40u, 0}}));
  }
  // A failed read leaves the panel as it was; a closed channel reads nothing.
  model_->InjectFault({FaultKind::NoReply, 0x1A});
  model_->State().SetPhone(1);
  Run([&] {
    page_->PollPowerStatus();
    return 0;
  });
  EXPECT_EQ(std::wstring(panelManager.FindControl(L"device_phone_type")->GetToolTip()), L"Phone_type_no_device");
  EXPECT_TRUE(main_.Take().empty());
  page_->GetCommandChannel().SetOpen(false);
  model_->ClearCapture();
  page_->PollPowerStatus();
  EXPECT_TRUE(Sent().empty());
}

// ---- Lights -------------------------------------------------------------------------------------

// Button colour as the push passes it (red | blue << 8 | green << 16) and alpha.
struct Shown {
  uint32_t color;
  int alpha;
  bool operator==(const Shown&) const = default;
};

TEST_F(MousePadDeviceTest, LightModesRunThroughThePadsEngineOntoTheButtons) {
  ASSERT_NE(BuildPad(), nullptr);
  PlugPad();
  auto apply = [&](BYTE mode, BYTE speed, BYTE colorful) {
    LightParams p{};
    p.LightMode = mode;
    p.Brightness = 4;
    p.Speed = speed;
    p.MultiColor = colorful;
    p.Red = 255, p.Green = 0, p.Blue = 0;
    page_->Profile().SetLightInfo(p);
    page_->ApplyLightSettings();
  };
  auto run = [&](int passes) {
    for (int i = 0; i < passes; ++i) page_->GetLightEngine().Pass(static_cast<DWORD>(1000 + i));
    page_->PushLedFrame();
  };
  auto shown = [&](int led) { return Shown{LightButton(led)->GetLightColor(), LightButton(led)->GetLightAlpha()}; };
  const Shown red{0x0000FF, 255};
  const Shown dark{0, 0};

  apply(3, 4, 0);  // static red: one step after a single pass at the fastest speed
  run(1);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(shown(i), red) << i;

  apply(8, 4, 0);  // off
  run(1);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(shown(i), dark) << i;

  // The running light: the marker the new mode starts reaches the first pair on the third step; LED 0,
  // in no pair, keeps its colour.
  apply(7, 4, 0);
  page_->SetLedColor(0, 0xFF00FF00);  // green at full alpha, as synchronised lighting would set it
  run(2);
  for (int i = 1; i < 15; ++i) EXPECT_EQ(shown(i).alpha, 0) << i;
  run(1);
  EXPECT_EQ(shown(0), (Shown{0xFF0000, 255}));
  for (int i = 1; i < 15; ++i) EXPECT_EQ(shown(i).alpha, i == 1 || i == 14 ? 214 : 0) << i;

  // A sync that brings another mode changes the step the engine runs: static.
  PutDeviceBlock(0, 4, 0);  // the pad's number 4 = static, stored speed 0 = speed 4
  Sync();
  run(1);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(shown(i).color, 0x0000FFu) << i;

  // Without host light control the push paints nothing.
  apply(8, 4, 0);
  page_->GetLightEngine().Pass(5000);
  page_->SetHostLightControl(0);
  page_->PushLedFrame();
  EXPECT_EQ(shown(1).color, 0x0000FFu);
}

TEST_F(MousePadDeviceTest, TheLightThreadRunsOnlyBetweenConnectAndDestruction) {
  ASSERT_NE(BuildPad(), nullptr);
  PlugPad();
  EXPECT_FALSE(page_->IsLightThreadRunning());
  Connect();
  EXPECT_TRUE(page_->IsLightThreadRunning());
  // A second connect restarts it; the page's destruction stops it, also while it runs (TearDown).
  Connect();
  EXPECT_TRUE(page_->IsLightThreadRunning());
}

}  // namespace
