// The headset page against the simulated headset: the page build, the connect, the sync read and the
// upload byte for byte (with the reads that fail), the LED reports of a frame and a headset that does not
// take them, the sync request from the headset's consumer collection and the power poll.
#include <gtest/gtest.h>
#include <plat/debug.h>

#include <string>

#include "../common/TemplateRows.h"
#include "FrameOutput.h"
#include "HeadsetPageTestSupport.h"
#include "JsonMerge.h"
#include "PageTestSupport.h"
#include "ProfileImport.h"
#include "WindowMessages.h"

using namespace headsettest;
using devsim::Area;
using devsim::Fault;
using devsim::FaultKind;

namespace {

class HeadsetPage : public HeadsetPageTest {
 protected:
  // A device block at the read place of a profile: mode value `mode`, brightness 3, device speed 1,
  // colourful, colour (10, 20, 30), and bytes of the device's own in 4 and 9..33.
  Bytes DeviceBlock(uint8_t mode) const {
    Bytes b(34, 0);
    b[0] = 0x5A;
    b[1] = mode;
    b[2] = 3;
    b[3] = 1;
    b[4] = 0x44;
    b[5] = 1;
    b[6] = 10, b[7] = 20, b[8] = 30;
    for (size_t i = 9; i < b.size(); ++i) b[i] = static_cast<uint8_t>(0x90 + i);
    return b;
  }
  std::array<BYTE, 21> LightBytes() const {
    const auto& bytes = page_->GetLightState().bytes;
    return std::array<BYTE, 21>(bytes);
  }
  int Upload(int profile) {
    return Run([&] { return page_->UploadProfileBlock(profile, 0, 1, 0, 0); });
  }
  // The page's light parameters as the light panel would change them.
  void SetLight(BYTE mode, BYTE brightness, BYTE speed, BYTE red, BYTE green, BYTE blue, BYTE colourful = 0) {
    LightParams p{};
    p.LightMode = mode;
    p.Brightness = brightness;
    p.Speed = speed;
    p.MultiColor = colourful;
    p.Red = red, p.Green = green, p.Blue = blue;
    DWORD w[4];
    p.ToWords(w);
    page_->SetLightParams(w[0], w[1], w[2], w[3]);
    page_->ApplyLightSettings();
  }
};

// ---- Page build ---------------------------------------------------------------------------------------

TEST_F(HeadsetPage, TheSkinPageHasThirteenWhiteLightsAndItsPanels) {
  Build();
  const auto& lights = page_->GetLightButtons();
  ASSERT_EQ(lights.size(), 13u);
  for (size_t i = 0; i < lights.size(); ++i) {
    ASSERT_NE(lights[i], nullptr) << i;
    EXPECT_EQ(lights[i]->GetName(), CDuiString((L"light_" + std::to_wstring(i)).c_str()));
    EXPECT_EQ(lights[i]->GetLightColor(), 0xFFFFFFu);
    EXPECT_EQ(lights[i]->GetLightAlpha(), 255);
  }
  EXPECT_NE(page_->GetVoicePanel(), nullptr);
  EXPECT_NE(page_->GetMagicPanel(), nullptr);
  EXPECT_EQ(Voice().GetDeviceType(), 7);
  EXPECT_EQ(Magic().GetDeviceType(), 7);
  EXPECT_EQ(page_->GetSelectPanel(), Find<CControlUI>(L"hs7241_device_key_light"));
  EXPECT_EQ(page_->GetDeviceType(), 7);
  EXPECT_STREQ(page_->GetClass(), L"MoraventHS7241Device");
  // The profile list made the first profile from the headset's template.
  EXPECT_FALSE(page_->GetProfileBaseName().IsEmpty());
  EXPECT_EQ(page_->GetDefaultLightValues(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(HeadsetPage, OnlyLightsZeroToTwelveOfTheLightContainerAreTaken) {
  const wchar_t* layout =
      L"<Window><MoraventHS7241Device><VerticalLayout>"
      L"<SelectPanel name=\"hs7241_device_key_light\">"
      L"<DeviceKeyButton name=\"light_0\"/><DeviceKeyButton name=\"LIGHT_12\"/><DeviceKeyButton name=\"light_13\"/>"
      L"<DeviceKeyButton name=\"key_0\"/><DeviceKeyButton name=\"light_0_1\"/><Button name=\"light_5\"/>"
      L"</SelectPanel><MagicSetControlUI/></VerticalLayout></MoraventHS7241Device></Window>";
  Build(layout);
  const auto& lights = page_->GetLightButtons();
  ASSERT_EQ(lights.size(), 13u);
  EXPECT_NE(lights[0], nullptr);
  EXPECT_NE(lights[12], nullptr);
  for (size_t i = 1; i < 12; ++i) EXPECT_EQ(lights[i], nullptr) << i;
  EXPECT_TRUE(page_->GetKeyButtons().empty());
  EXPECT_NE(page_->GetMagicPanel(), nullptr);

  // Without the light container: no lights, but the panels are still found.
  Build(L"<Window><MoraventHS7241Device><VerticalLayout><DeviceKeyButton name=\"light_1\"/>"
        L"<MagicSetControlUI/><Voice7241SetControlUI/></VerticalLayout></MoraventHS7241Device></Window>");
  for (auto* light : page_->GetLightButtons()) EXPECT_EQ(light, nullptr);
  EXPECT_EQ(page_->GetSelectPanel(), nullptr);
  EXPECT_NE(page_->GetMagicPanel(), nullptr);
  EXPECT_NE(page_->GetVoicePanel(), nullptr);
}

// ---- Connect ----------------------------------------------------------------------------------------------

TEST_F(HeadsetPage, ConnectSendsNoCommandShowsTheProfileAndTheHeadsetsAudioAndStartsTheLights) {
  Build();
  Plug();
  AudioLibrary().SetValue(kCaptureSerial, L"MuteControl", 1);
  AudioLibrary().SetValue(kCaptureSerial, L"VolumeScalarControl", 0.42);
  Connect();
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(page_->IsLightThreadRunning());
  // The template's equaliser (preset 5) and the headset's microphone.
  const HeadsetSystemSetStages s = page_->GetSystemSetStages();
  EXPECT_EQ(s.EqType, 5);
  EXPECT_EQ(s.MicInSelect, 0);
  EXPECT_EQ(s.MicInValue, 42);
  EXPECT_EQ(page_->GetBandList(), std::vector<int>(10, 0));
  EXPECT_TRUE(Find<COptionUI>(L"7241_eq_option_5")->IsSelected());
  EXPECT_FALSE(Find<COptionUI>(L"7241_MicIn_option")->IsSelected());
  EXPECT_EQ(Voice().GetMicInLevel(), 42);
  EXPECT_FALSE(Find<CControlUI>(L"custom_eq_option_layout")->IsEnabled());
  // What the headset said is shown, not stored.
  EXPECT_EQ(StoredSettings()["MicInValue"].asInt(), 75);
  page_->StopLightThread();
  EXPECT_FALSE(page_->IsLightThreadRunning());
}

// ---- Sync read ----------------------------------------------------------------------------------------

TEST_F(HeadsetPage, TheSyncReadsTheCurrentProfileThenItsBlockAtThirtyThreeBytesAStride) {
  Build();
  Plug();
  model_->State().SetCurrentProfile(2);
  ASSERT_TRUE(model_->State().SetSettingsBlock(2, DeviceBlock(7)));
  page_->OnSyncRequest();
  EXPECT_EQ(Sent(), (std::vector<Bytes>{Request(0x05, 1, 0), Request(0x05, 34, 66)}));
  // Byte 0 the current profile, mode value 7 at index 7, device speed 1 is page speed 3, the rest as read.
  std::array<BYTE, 21> expected{2, 7, 3, 3, 0x44, 1, 10, 20, 30};
  for (size_t i = 9; i < 21; ++i) expected[i] = static_cast<BYTE>(0x90 + i);
  EXPECT_EQ(LightBytes(), expected);
  EXPECT_EQ(page_->LightEngineOf().State().mode.Load(), 7);
  EXPECT_EQ(page_->LightEngineOf().State().speed.Load(), 3);
  EXPECT_EQ(main_.Take(), (std::vector<std::vector<UINT_PTR>>{{WM_DEVICE_PROFILE_INDEX, 2, 0}}));

  // Without a main window the block is read and nothing is sent.
  page_->SetMainWindow(nullptr);
  model_->ClearCapture();
  page_->OnSyncRequest();
  EXPECT_EQ(Sent().size(), 2u);
  EXPECT_TRUE(main_.Take().empty());
}

TEST_F(HeadsetPage, ASyncWhoseReadsFailKeepsTheLightStateItHad) {
  Build();
  Plug();
  model_->State().SetCurrentProfile(1);
  ASSERT_TRUE(model_->State().SetSettingsBlock(1, DeviceBlock(2)));
  ASSERT_EQ(page_->ReadProfileSettings(), 1);
  const auto good = LightBytes();
  struct Case {
    const char* what;
    Fault fault;
  } cases[] = {
      {"the profile read fails", Fault{FaultKind::StatusFF, 0x05}},
      {"the block read fails", Fault{FaultKind::NoReply, 0x05, 1}},
      {"the block read answers 0xFE", Fault{FaultKind::StatusFE, 0x05, 1}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_->ClearFaults();
    model_->InjectFault(c.fault);
    int profile = -1;
    EXPECT_EQ(Run([&] { return page_->ReadProfileSettings(&profile); }), 0);
    EXPECT_EQ(LightBytes(), good);
    EXPECT_EQ(profile, 1);
  }
  // Nor does a closed channel change it.
  model_->ClearFaults();
  page_->GetCommandChannel().CloseDevices();
  EXPECT_EQ(page_->ReadProfileSettings(), 0);
  EXPECT_EQ(LightBytes(), good);
}

// ---- Upload -----------------------------------------------------------------------------------------------

TEST_F(HeadsetPage, TheUploadWritesTwentyOneBytesAtSixtyFourAStrideInASession) {
  Build();
  Plug();
  model_->State().SetCurrentProfile(2);
  ASSERT_TRUE(model_->State().SetSettingsBlock(2, DeviceBlock(3)));
  page_->ReloadProfile();
  page_->ReadProfileSettings();
  SetLight(4, 2, 1, 0xFF, 0x80, 0x01);  // blink at page speed 1
  model_->ClearCapture();
  ASSERT_EQ(Upload(2), 1);
  // Speed 1 is written as 3; the bytes of the device's own go back as read.
  Bytes block{2, 4, 2, 3, 0x44, 0, 0xFF, 0x80, 0x01};
  for (size_t i = 9; i < 21; ++i) block.push_back(static_cast<uint8_t>(0x90 + i));
  EXPECT_EQ(Sent(), Join({{Request(0x01, 0, 0)}, WriteChunks(0x06, block, 56, 128), {Request(0x02, 0, 0)}}));
  EXPECT_EQ(model_->State().WrittenBlock(2), block);
  // The page keeps its own speed, and a read of the written block gives it back.
  EXPECT_EQ(page_->GetLightState().Speed(), 1);
  std::array<BYTE, 34> read{};
  std::copy(block.begin(), block.end(), read.begin());
  EXPECT_EQ(HeadsetSettingsBlock::FromDevice(read.data(), 2, page_->GetDefaultLightValues()).Speed(), 1);
}

TEST_F(HeadsetPage, TheFirstUploadOfAConnectionReadsTheBytesTheDeviceKeeps) {
  Build();
  Plug();
  ASSERT_TRUE(model_->State().SetSettingsBlock(1, DeviceBlock(0)));
  Connect();
  SetLight(3, 4, 2, 1, 2, 3);
  model_->ClearCapture();
  ASSERT_EQ(Upload(1), 1);
  Bytes block{0, 3, 4, 2, 0x44, 0, 1, 2, 3};
  for (size_t i = 9; i < 21; ++i) block.push_back(static_cast<uint8_t>(0x90 + i));
  EXPECT_EQ(Sent(), Join({{Request(0x05, 34, 33), Request(0x01, 0, 0)}, WriteChunks(0x06, block, 56, 64),
                          {Request(0x02, 0, 0)}}));
  // Once read, the next upload writes at once.
  model_->ClearCapture();
  ASSERT_EQ(Upload(1), 1);
  EXPECT_EQ(Sent().front(), Request(0x01, 0, 0));

  // A new connection reads again; when that read fails nothing is written.
  Connect();
  model_->ClearCapture();
  model_->InjectFault(Fault{FaultKind::StatusFF, 0x05});
  EXPECT_EQ(Upload(1), 0);
  EXPECT_EQ(Sent(), (std::vector<Bytes>{Request(0x05, 34, 33)}));
  page_->StopLightThread();
}

TEST_F(HeadsetPage, AnUploadReportsWhatFailed) {
  Build();
  Plug();
  page_->ReadProfileSettings();
  model_->InjectFault(Fault{FaultKind::StatusFF, 0x06});
  model_->ClearCapture();
  EXPECT_EQ(Upload(0), HID_CMD_STATUS_FF);
  // The session is closed all the same.
  EXPECT_EQ(Sent().back(), Request(0x02, 0, 0));
  // A profile whose block lies outside the settings area, and a closed channel, send nothing.
  model_->ClearCapture();
  EXPECT_EQ(Upload(HeadsetSettingsBlock::kMaxWriteProfile + 1), 0);
  page_->GetCommandChannel().CloseDevices();
  EXPECT_EQ(Upload(0), 0);
  EXPECT_TRUE(Sent().empty());
}

// ---- LED reports ------------------------------------------------------------------------------------------

TEST_F(HeadsetPage, AFrameGoesToTheHeadsetAsTwelveReportsInOrder) {
  Build();
  Plug();
  for (int i = 0; i < 13; ++i)
    page_->SetLedColor(i, LedFrame::Pack(static_cast<uint8_t>(i * 16), 0xFF, static_cast<uint8_t>(255 - i), 255));
  page_->PushLedFrame();
  const std::vector<Bytes> reports = model_->LedReports();
  ASSERT_EQ(reports.size(), 12u);
  const std::array<std::pair<uint8_t, uint8_t>, 12> order = {{{0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD},
                                                             {0x22, 0xAB}, {0x22, 0xAE}, {0x44, 0xAB}, {0x44, 0xAE},
                                                             {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF}}};
  for (size_t n = 0; n < 12; ++n) {
    EXPECT_EQ(reports[n][1], order[n].first) << n;
    EXPECT_EQ(reports[n][2], order[n].second) << n;
  }
  // Red of LEDs 0..6, then of 7..12 with LED 6 repeated in byte 10; full green with alpha 255 is 247.
  EXPECT_EQ(reports[0], (Bytes{0xFF, 0x22, 0xAA, 0, 0, 15, 31, 47, 63, 79, 95, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(reports[1], (Bytes{0xFF, 0x22, 0xAD, 0, 111, 127, 143, 159, 175, 191, 95, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(reports[4], (Bytes{0xFF, 0x22, 0xAB, 0, 247, 247, 247, 247, 247, 247, 247, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(model_->State().CompleteFrames(), 1);
  EXPECT_EQ(model_->State().RefusedLedReports(), 0);
  EXPECT_TRUE(Sent().empty());  // no command goes with the frame
  // The light buttons show the frame: red | blue << 8 | green << 16.
  EXPECT_EQ(page_->GetLightButtons()[3]->GetLightColor(), 48u | 252u << 8 | 255u << 16);

  // With the program's light control off nothing is shown or sent.
  model_->ClearCapture();
  page_->SetHostLightControl(0);
  page_->PushLedFrame();
  EXPECT_TRUE(model_->LedReports().empty());
}

TEST_F(HeadsetPage, AFramePushWhoseReportsFailSaysSo) {
  Build();
  Plug();
  plat::DebugCapture capture;
  page_->PushLedFrame();
  EXPECT_FALSE(capture.Contains("headset LED reports not taken"));
  // The headset stops taking its LED reports: the first push that meets it logs the failure.
  model_->InjectFault({.kind = devsim::FaultKind::LedReportFails, .count = -1});
  page_->PushLedFrame();
  EXPECT_TRUE(capture.Contains("headset LED reports not taken"));
  EXPECT_EQ(model_->State().CompleteFrames(), 1);
}

TEST_F(HeadsetPage, AHeadsetWhoseLedReportsFailIsLeftAloneForAGrowingPauseUntilOneIsTakenOrItReconnects) {
  Build();
  Plug();
  auto frames = [&] { return model_->LedReports().size() / 12; };
  model_->InjectFault({.kind = devsim::FaultKind::LedReportFails, .count = -1});
  plat::DebugCapture log;
  page_->PushLedFrame();
  EXPECT_EQ(model_->LedReports().size(), 12u) << "a failed report does not stop the others of the frame";
  EXPECT_TRUE(log.Contains("headset LED reports not taken (12); the next push in 1000 ms"));
  // Held back, a push only paints the buttons.
  pagetest::WalkFramePushHoldBack([&] { page_->PushLedFrame(); }, [&] { page_->PushLedFrame(); }, frames);

  model_->ClearFaults();
  plat::AdvanceVirtualClock(8000);
  page_->PushLedFrame();
  page_->PushLedFrame();
  EXPECT_EQ(model_->State().CompleteFrames(), 2) << "taken again, and at every push";

  // Reconnected, the headset takes the next frame whatever pause a failure left.
  model_->InjectFault({.kind = devsim::FaultKind::LedReportFails, .count = -1});
  page_->PushLedFrame();
  const size_t failed = frames();
  page_->GetCommandChannel().CloseDevices();
  model_->ClearFaults();
  ASSERT_TRUE(page_->GetCommandChannel().OpenDevice(model_->CommandPath().c_str(), DeviceTypeHeadset));
  page_->PushLedFrame();
  EXPECT_EQ(frames(), failed + 1);
  EXPECT_EQ(model_->State().CompleteFrames(), 3);
}

TEST_F(HeadsetPage, TheLightStepsChangeTheHeadsetsLeds) {
  Build();
  Plug();
  page_->ReloadProfile();
  SetLight(3, 4, 0, 200, 0, 100);  // static colour at full brightness
  PadLightEngine& engine = page_->LightEngineOf();
  engine.StartPacing(0);
  for (DWORD tick = 1; tick <= 20; ++tick) engine.Pass(tick);
  page_->PushLedFrame();
  const devsim::LedValues leds = model_->State().Leds(0x44);
  ASSERT_EQ(leds.size(), 13u);
  const uint32_t entry = page_->GetLedColor(12);
  const uint8_t alpha = LedFrame::Alpha(entry);
  ASSERT_GT(alpha, 0);
  for (const auto& rgb : leds)
    EXPECT_EQ(rgb, (std::array<uint8_t, 3>{HeadsetLedValue(200, alpha), 0, HeadsetLedValue(100, alpha)}));
  EXPECT_EQ(model_->State().Leds(0x22), leds);
}

// ---- Sync requests from the headset -------------------------------------------------------------------

TEST_F(HeadsetPage, ASyncRequestOfTheHeadsetReadsItsBlockHalfASecondLater) {
  Build();
  Plug();
  pagetest::HostWnd host;
  ASSERT_NE(host.Open(), nullptr);
  CDeviceOptionUI* entry = host.AddDeviceOption();
  ASSERT_NE(entry, nullptr);
  entry->SetDevice(page_);
  page_->SetDeviceOption(entry);
  ASSERT_TRUE(page_->OpenSyncInterface(model_->EventPath().c_str()));
  model_->SendEvent(devsim::event::kCounted);
  model_->SendEvent(0x401);
  ASSERT_TRUE(duitest::PumpUntil([&] { return host.pm().HasTimer(entry, TIMER_DEVICE_SYNC); }));
  clock_.Advance(490);
  duitest::Pump();
  EXPECT_TRUE(Sent().empty());
  clock_.Advance(20);
  ASSERT_TRUE(duitest::PumpUntil([&] { return Sent().size() == 2; }));
  EXPECT_EQ(Sent()[1], Request(0x05, 34, 0));
  page_->CloseSyncInterface();
  EXPECT_FALSE(page_->Listener(ListenerSlot::First).IsRunning());
  entry->SetDevice(nullptr);
  page_->SetDeviceOption(nullptr);
  host.Destroy();
}

// ---- Power -------------------------------------------------------------------------------------------------

TEST_F(HeadsetPage, ThePowerPollTellsTheMainWindowAndAFailedReadTellsNothing) {
  Build();
  Plug();
  model_->SetBattery(80, 1);
  const uint8_t value = model_->State().AreaBytes(Area::Power)[4];
  page_->PollPowerStatus();
  EXPECT_EQ(Sent(), (std::vector<Bytes>{Request(0x1A, 6, 0)}));
  EXPECT_EQ(main_.Take(), (std::vector<std::vector<UINT_PTR>>{{WM_DEVICE_POWER_STATUS, value, 0}}));
  model_->InjectFault(Fault{FaultKind::NoReply, 0x1A});
  Run([&] {
    page_->PollPowerStatus();
    return 0;
  });
  EXPECT_TRUE(main_.Take().empty());
  page_->GetCommandChannel().CloseDevices();
  model_->ClearCapture();
  page_->PollPowerStatus();
  EXPECT_TRUE(Sent().empty());
}

}  // namespace

// ---- Stored profiles ------------------------------------------------------------------------------------

namespace {

// Each member of the headset's template missing or of another shape, stored or imported: the page shows,
// the headset gets and the next save writes what the template's entry gives them.
TEST_F(HeadsetPage, EveryMemberMissingOrMisshapenIsTheTemplatesOnThePageTheDeviceAndTheFile) {
  Build();
  Plug();
  Connect();
  page_->StopLightThread();
  const Json::Value stored = ProfileFile();
  ASSERT_TRUE(stored.isObject());
  const Json::Value templateDoc = CJsonFile::ReadJsonFile(page_->GetDefaultProfilePath());
  const Json::Value pattern = templateDoc["Device"][0u];
  struct Result {
    std::string block;
    std::wstring page;
  };
  auto apply = [&](const Json::Value& entry) {
    Json::Value doc = stored;
    doc["Device"][0u] = entry;
    CJsonFile::WriteJsonFile(page_->GetProfileName(), doc);
    page_->ReloadProfile();
    page_->RefreshControls();
    Run([&] { return page_->UploadWholeProfile([](int outcome) { return outcome == 0; }).value_or(-1); });
    return Result{templaterows::Hex(model_->State().WrittenBlock(0)), templaterows::PageShows(page_)};
  };
  const Result expected = apply(pattern);
  page_->SaveProfile();
  const Json::Value saved = ProfileFile()["Device"][0u];
  for (const templaterows::Row& row : templaterows::RowsOf(pattern, 5)) {
    SCOPED_TRACE(row.what);
    Json::Value entry = pattern;
    row.change(entry);
    const Result got = apply(entry);
    EXPECT_EQ(got.block, expected.block);
    EXPECT_TRUE(got.page == expected.page) << templaterows::FirstDifference(got.page, expected.page);
    page_->SaveProfile();
    EXPECT_TRUE(SameJsonValue(ProfileFile()["Device"][0u], saved)) << CJsonFile::FileText(ProfileFile());
    Json::Value imported = stored;
    imported["Device"][0u] = entry;
    ProfileImportProblem problem;
    EXPECT_EQ(FitImportedProfile(imported, templateDoc, &problem), !row.otherDevice) << problem.detail;
    if (!row.otherDevice) {
      EXPECT_TRUE(SameJsonValue(imported["Device"][0u], pattern)) << CJsonFile::FileText(imported["Device"][0u]);
    }
  }
}

}  // namespace
