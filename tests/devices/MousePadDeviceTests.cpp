// The mouse-pad page on its skin layout against the simulated pad: connect, sync and upload byte for byte,
// a failed sync keeping the block, the phone on the power panel, the light modes through the pad's light
// engine onto the page's light buttons. (The pad's listener table and its 500 ms sync delay are tested with
// the other pages' tables.)
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "ControlClasses.h"
#include "MoraventMousePadDevice.h"
#include "MousePageTestSupport.h"
#include "MpDevicePowerUI.h"
#include "WindowMessages.h"

using namespace mousetest;
using devsim::Area;
using devsim::Fault;
using devsim::FaultKind;

namespace {

constexpr const wchar_t* kPadLayout = L"XML\\DeviceXml\\mousepaddevice.xml";
// The pad's light-mode values in the shipped light-name file: index = the page's light mode.
const std::vector<int> kModeValues = {1, 2, 3, 4, 5, 0, 6, 7, 8};

class PadCallback : public IDialogBuilderCallback {
 public:
  explicit PadCallback(CPaintManagerUI& manager) : manager_(manager) {}
  CControlUI* CreateControl(LPCTSTR tag) override {
    if (_wcsicmp(tag, L"MoraventMousePadDevice") == 0) return new CMoraventMousePadDevice();
    if (CControlUI* own = CreatePanelControlForTag(tag)) return own;
    if (_wcsicmp(tag, L"DeviceProfileUI") == 0) {
      CDialogBuilder nested;
      return nested.Create(L"XML\\CustomControlXML\\DeviceProfile.xml", nullptr, nullptr, &manager_);
    }
    return nullptr;
  }

 private:
  CPaintManagerUI& manager_;
};

class MousePadDeviceTest : public MousePageTest {
 protected:
  // Builds the page as the main window does (the pad's model row) and runs its InitPage.
  CMoraventMousePadDevice* BuildPad(const wchar_t* layout = kPadLayout) {
    Discard();
    pad_.reset();
    padPage_ = nullptr;
    manager_ = std::make_unique<CPaintManagerUI>();
    PadCallback callback(*manager_);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(kPadLayout, nullptr, &callback, manager_.get());
    padPage_ = dynamic_cast<CMoraventMousePadDevice*>(root);
    EXPECT_NE(padPage_, nullptr) << builder.GetLastErrorMessage();
    if (padPage_ == nullptr) return nullptr;
    manager_->AttachDialog(padPage_);
    padPage_->SetLayoutXml(layout);
    padPage_->SetMainWindow(main_.hwnd);
    padPage_->SetKeyCount(0);
    padPage_->SetLedCount(15);
    padPage_->SetModelIndex(3);
    padPage_->SetHasPowerStatus(0);
    padPage_->SetProfileName(L"");
    padPage_->SetDeviceFolder(L"MousePad");
    padPage_->SetProfileIndex(2);
    padPage_->SetLightConfigName(L"ovrin_light");
    padPage_->InitPage();
    return padPage_;
  }
  void PlugPad() {
    pad_ = devsim::AttachMousePad();
    ASSERT_TRUE(padPage_->GetCommandChannel().OpenDevice(pad_->CommandPath().c_str(), 3));
    pad_->ClearCapture();
  }
  void TearDown() override {
    manager_.reset();
    padPage_ = nullptr;
    pad_.reset();
    MousePageTest::TearDown();
  }
  std::vector<Bytes> PadSent() const { return pad_->Commands(); }
  Bytes PageBlock() const {
    const auto& b = padPage_->GetSettingsBlock().bytes;
    return Bytes(b.begin(), b.end());
  }
  // The device's read place of a profile, with byte 1 (mode number) and byte 3 (stored speed) set.
  void PutDeviceBlock(int profile, BYTE modeNumber, BYTE storedSpeed) {
    Bytes block = pad_->State().SettingsBlock(profile);
    block[1] = modeNumber;
    block[2] = 2;
    block[3] = storedSpeed;
    block[4] = 0x44;
    block[5] = 1;
    block[6] = 10, block[7] = 20, block[8] = 30;
    for (int i = 9; i < 21; ++i) block[static_cast<size_t>(i)] = static_cast<BYTE>(0xA0 + i);
    block[25] = 0x99;  // beyond the 21 bytes the page keeps
    pad_->State().SetSettingsBlock(profile, block);
    pad_->State().SetCurrentProfile(static_cast<uint8_t>(profile));
  }
  void ConnectPad() {
    Run([&] {
      padPage_->OnDeviceConnected();
      return 0;
    });
  }
  int Sync() { return padPage_->ReadProfileSettings(); }
  int Upload(int profile) {
    return Run([&] { return padPage_->UploadProfileBlock(profile); });
  }
  // Requests of an upload of the device form to profile p.
  static std::vector<Bytes> UploadRequests(const Bytes& deviceForm, int profile) {
    return Join({{Request(0x01, 0, 0)},
                 WriteChunks(0x06, deviceForm, 56, static_cast<uint16_t>(profile * 64)),
                 {Request(0x02, 0, 0)}});
  }
  CDeviceKeyButtonUI* LightButton(int i) { return padPage_->GetLightButtons()[static_cast<size_t>(i)]; }

  std::unique_ptr<devsim::MousePadModel> pad_;
  CMoraventMousePadDevice* padPage_ = nullptr;
};

TEST_F(MousePadDeviceTest, PageBuildFindsLightsProfileListAndNameLists) {
  ASSERT_NE(BuildPad(), nullptr);
  EXPECT_EQ(std::wstring(padPage_->GetClass()), L"MoraventMousePadDevice");
  EXPECT_EQ(padPage_->GetDeviceType(), DeviceTypeMousePad);
  ASSERT_EQ(padPage_->GetLightButtons().size(), 15u);
  for (int i = 0; i < 15; ++i) {
    ASSERT_NE(LightButton(i), nullptr) << i;
    EXPECT_EQ(LightButton(i)->GetLightColor(), 0xFFFFFFu);
    EXPECT_EQ(LightButton(i)->GetLightAlpha(), 255);
  }
  EXPECT_EQ(std::wstring(padPage_->GetSelectPanel()->GetName()), L"mousepad_device_key_light");
  EXPECT_FALSE(padPage_->GetProfileBaseName().IsEmpty());
  EXPECT_EQ(padPage_->GetDefaultLightValues(), kModeValues);
  EXPECT_EQ(padPage_->GetDefaultLightNames().size(), kModeValues.size());
  ASSERT_EQ(padPage_->GetAreaLightNames().size(), 1u);

  // Without a layout name the page keeps nothing.
  ASSERT_NE(BuildPad(L""), nullptr);
  EXPECT_EQ(padPage_->GetLedCount(), 0);
  EXPECT_TRUE(padPage_->GetLightButtons().empty());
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
  ConnectPad();
  EXPECT_EQ(PadSent(), Join({{Request(0x01, 0, 0)}, ReadChunks(0x03, 34, 56), {Request(0x02, 0, 0)}}));
  EXPECT_EQ(padPage_->GetDeviceInfo().bytes[3], 15);  // the pad's LED count
  EXPECT_TRUE(padPage_->IsLightThreadRunning());
  // The profile file was created from the pad's template; its light settings are the page's.
  const Json::Value info = CJsonFile::ReadJsonFile(padPage_->GetProfileName())["Device"][0]["LightInfo"];
  EXPECT_EQ(info["SelectItem"].asInt(), 0);
  EXPECT_EQ(info["Speed"].asInt(), 2);
  EXPECT_EQ(padPage_->GetLightParams().Blue, 255);
  EXPECT_EQ(PageBlock()[1], 0);
  EXPECT_EQ(PageBlock()[3], 2);
  EXPECT_EQ(PageBlock()[8], 255);
  padPage_->StopLightThread();
  EXPECT_FALSE(padPage_->IsLightThreadRunning());

  // A closed channel sends nothing; the rest of the connect still runs.
  padPage_->GetCommandChannel().CloseDevices();
  padPage_->GetCommandChannel().SetOpen(false);
  pad_->ClearCapture();
  ConnectPad();
  EXPECT_TRUE(PadSent().empty());
  padPage_->StopLightThread();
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
      {"a mode number among no values stays as read", 1, 9, 4, 9, 0, 9, 4},
      {"a stored speed beyond the table counts as 4", 3, 1, 200, 0, 0, 1, 4},
  };
  ASSERT_NE(BuildPad(), nullptr);
  PlugPad();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutDeviceBlock(c.profile, c.modeNumber, c.storedSpeed);
    pad_->ClearCapture();
    EXPECT_EQ(Sync(), c.profile);
    EXPECT_EQ(PadSent(),
              (std::vector<Bytes>{Request(0x05, 1, 0), Request(0x05, 34, static_cast<uint16_t>(c.profile * 33))}));
    Bytes expected = pad_->State().SettingsBlock(c.profile);
    expected.resize(21);
    expected[0] = static_cast<BYTE>(c.profile);
    expected[1] = c.pageMode;
    expected[3] = c.pageSpeed;
    EXPECT_EQ(PageBlock(), expected);
    EXPECT_EQ(padPage_->GetLightEngine().State().mode.Load(), c.pageMode);
    EXPECT_EQ(padPage_->GetLightEngine().State().speed.Load(), c.pageSpeed);

    // Two uploads without a new read send the same device form; the page keeps its own.
    Bytes device = expected;
    device[1] = c.sentMode;
    device[3] = c.sentSpeed;
    for (int round = 0; round < 2; ++round) {
      pad_->ClearCapture();
      EXPECT_EQ(Upload(c.profile), HID_CMD_OK);
      EXPECT_EQ(PadSent(), UploadRequests(device, c.profile));
      EXPECT_EQ(pad_->State().WrittenBlock(c.profile), device);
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
    pad_->ClearFaults();
    pad_->InjectFault(c.fault);
    EXPECT_EQ(Run([&] { return Sync(); }), 1);
    EXPECT_EQ(PageBlock(), kept);
  }
  pad_->ClearFaults();
  pad_->ClearCapture();
  ASSERT_EQ(Upload(0), HID_CMD_OK);
  Bytes device = kept;
  device[1] = static_cast<BYTE>(kModeValues[kept[1]]);
  device[3] = static_cast<BYTE>(4 - kept[3]);
  EXPECT_EQ(pad_->State().WrittenBlock(0), device);
  // A closed channel: nothing read, the block and the profile stay.
  padPage_->GetCommandChannel().SetOpen(false);
  pad_->ClearCapture();
  EXPECT_EQ(Sync(), 1);
  EXPECT_EQ(PageBlock(), kept);
  EXPECT_TRUE(PadSent().empty());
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
    pad_->ClearFaults();
    if (c.fault) pad_->InjectFault(*c.fault);
    pad_->ClearCapture();
    EXPECT_EQ(Upload(c.profile), c.result);
    std::vector<BYTE> sent;
    for (const Bytes& r : PadSent()) sent.push_back(r[3]);
    EXPECT_EQ(sent, c.commands);
  }
  pad_->ClearFaults();
  padPage_->GetCommandChannel().SetOpen(false);
  pad_->ClearCapture();
  EXPECT_EQ(Upload(0), HID_CMD_NO_REPLY);
  EXPECT_TRUE(PadSent().empty());
}

TEST_F(MousePadDeviceTest, ALightChangeIsSavedAndWrittenAsTheMainWindowDoesIt) {
  ASSERT_NE(BuildPad(), nullptr);
  PlugPad();
  ConnectPad();
  padPage_->StopLightThread();
  LightParams p = padPage_->GetLightParams();
  p.LightMode = 7;  // running light: the pad's number 7
  p.Brightness = 4;
  p.Speed = 1;
  p.MultiColor = 0;
  p.Red = 200, p.Green = 100, p.Blue = 50;
  DWORD w[4];
  p.ToWords(w);
  padPage_->SetLightParams(w[0], w[1], w[2], w[3]);
  padPage_->SaveProfile();
  padPage_->ApplyLightSettings();
  pad_->ClearCapture();
  ASSERT_EQ(Upload(0), HID_CMD_OK);
  const Bytes written = pad_->State().WrittenBlock(0);
  EXPECT_EQ(Bytes(written.begin() + 1, written.begin() + 9), (Bytes{7, 4, 3, written[4], 0, 200, 100, 50}));
  const Json::Value info = CJsonFile::ReadJsonFile(padPage_->GetProfileName())["Device"][0]["LightInfo"];
  EXPECT_EQ(info["SelectItem"].asInt(), 7);
  EXPECT_EQ(info["Red"].asInt(), 200);
}

TEST_F(MousePadDeviceTest, SyncTellsTheMainWindowTheProfileWhenItHasOne) {
  ASSERT_NE(BuildPad(), nullptr);
  PlugPad();
  PutDeviceBlock(3, 2, 1);
  main_.Take();
  padPage_->OnSyncRequest();
  EXPECT_EQ(main_.Take(), (std::vector<std::vector<UINT_PTR>>{{WM_DEVICE_PROFILE_INDEX, 3, 0}}));
  // Before the main window is set: the block is read, no message goes anywhere.
  padPage_->SetMainWindow(nullptr);
  PutDeviceBlock(4, 2, 1);
  padPage_->OnSyncRequest();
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
  panel->SetDeviceKind(padPage_->GetDeviceType(), 0);
  padPage_->SetPowerControl(panel);
  PlugPad();
  const std::pair<BYTE, const wchar_t*> kinds[] = {{1, L"Phone_type_iphone"},
                                                   {2, L"Phone_type_samsung"},
                                                   {3, L"Phone_type_other"},
                                                   {0, L"Phone_type_no_device"},
                                                   {7, L"Phone_type_no_device"}};
  for (const auto& [kind, tip] : kinds) {
    SCOPED_TRACE(kind);
    pad_->State().SetPhone(kind);
    pad_->State().SetAreaBytes(Area::Power, 4, {static_cast<uint8_t>(kind + 40)});
    main_.Take();
    pad_->ClearCapture();
    padPage_->PollPowerStatus();
    EXPECT_EQ(PadSent(), (std::vector<Bytes>{Request(0x1A, 6, 0)}));
    CControlUI* phone = panelManager.FindControl(L"device_phone_type");
    EXPECT_EQ(std::wstring(phone->GetToolTip()), tip);
    EXPECT_EQ(std::wstring(phone->GetBkImage()), std::wstring(L"file='power/") + tip + L".png'");
    EXPECT_EQ(main_.Take(), (std::vector<std::vector<UINT_PTR>>{{WM_DEVICE_POWER_STATUS, kind + 40u, 0}}));
  }
  // A failed read leaves the panel as it was; a closed channel reads nothing.
  pad_->InjectFault({FaultKind::NoReply, 0x1A});
  pad_->State().SetPhone(1);
  Run([&] {
    padPage_->PollPowerStatus();
    return 0;
  });
  EXPECT_EQ(std::wstring(panelManager.FindControl(L"device_phone_type")->GetToolTip()), L"Phone_type_no_device");
  EXPECT_TRUE(main_.Take().empty());
  padPage_->GetCommandChannel().SetOpen(false);
  pad_->ClearCapture();
  padPage_->PollPowerStatus();
  EXPECT_TRUE(PadSent().empty());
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
    padPage_->Profile().SetLightInfo(p);
    padPage_->ApplyLightSettings();
  };
  auto run = [&](int passes) {
    for (int i = 0; i < passes; ++i) padPage_->GetLightEngine().Pass(static_cast<DWORD>(1000 + i));
    padPage_->PushLedFrame();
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
  padPage_->SetLedColor(0, 0xFF00FF00);  // green at full alpha, as synchronised lighting would set it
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
  padPage_->GetLightEngine().Pass(5000);
  padPage_->SetHostLightControl(0);
  padPage_->PushLedFrame();
  EXPECT_EQ(shown(1).color, 0x0000FFu);
}

TEST_F(MousePadDeviceTest, TheLightThreadRunsOnlyBetweenConnectAndDestruction) {
  ASSERT_NE(BuildPad(), nullptr);
  PlugPad();
  EXPECT_FALSE(padPage_->IsLightThreadRunning());
  ConnectPad();
  EXPECT_TRUE(padPage_->IsLightThreadRunning());
  // A second connect restarts it; the page's destruction stops it, also while it runs (TearDown).
  ConnectPad();
  EXPECT_TRUE(padPage_->IsLightThreadRunning());
}

}  // namespace
