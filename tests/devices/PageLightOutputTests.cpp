// The page base's frame push in the keyboard's form against the simulated keyboard: the light buttons by
// function mode, the light stream only in the music and external-colour modes, as long as the device's
// keys and never past the stream's 170 positions, a busy channel dropping the frame, and a keyboard that
// stops answering.
#include <gtest/gtest.h>
#include <plat/debug.h>

#include <functional>

#include "../common/ClockTestSupport.h"
#include "../link/LinkTestSupport.h"
#include "DeviceKeyButtonUI.h"
#include "FrameOutput.h"
#include "KeyboardLightEngine.h"
#include "PageTestSupport.h"
#include "devsim/devsim.h"

using namespace pagetest;

namespace {

// A page that chooses the keyboard's engine and frame push, as the keyboard page does.
class StreamingPage : public CMoraventUSBDevice {
 public:
  StreamingPage() {
    SetDeviceType(DeviceTypeKeyboard, 0);
    UseLightEngine(std::make_unique<KeyboardLightEngine>(), LightOutput::KeyboardStream);
  }
  void SetKeys(BYTE keys) { m_deviceInfo.bytes[DeviceInfoBlock::kKeyCount] = keys; }
};

class PageLightOutputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpEnvironment(); }
  void SetUp() override {
    ASSERT_NE(wnd_.Open(), nullptr);
    page_ = wnd_.AddPage(new StreamingPage());
    CDialogBuilder builder;
    CControlUI* panel = builder.Create(L"<SelectPanel><DeviceKeyButton name=\"a\" userdata=\"light_0\"/>"
                                       L"<DeviceKeyButton name=\"b\" userdata=\"light_169\"/></SelectPanel>",
                                       nullptr, &wnd_, &wnd_.pm());
    ASSERT_NE(panel, nullptr);
    page_->Add(panel);
    page_->SetLayoutXml(L"XML\\DeviceXml\\keyboarddevice.xml");
    page_->SetLedCount(170);
    page_->InitPage();
    LedPositionMap positions;
    for (int led = 0; led < 170; ++led) positions[led] = static_cast<uint8_t>(169 - led);
    positions[10] = 255;  // an LED without a stream position
    page_->SetLedPositions(positions);
    for (int led = 0; led < 170; ++led)
      page_->SetLedColor(led, LedFrame::Pack(static_cast<uint8_t>(led), 200, static_cast<uint8_t>(255 - led), 128));
  }
  void TearDown() override {
    page_->GetCommandChannel().CloseDevices();
    wnd_.Destroy();
    keyboard_.reset();
  }
  void Plug(bool receiver) {
    keyboard_ = receiver ? devsim::AttachReceiverKeyboard() : devsim::AttachWiredKeyboard();
    ASSERT_TRUE(page_->GetCommandChannel().OpenDevice(keyboard_->CommandPath().c_str(), receiver ? 9 : 1));
    keyboard_->ClearCapture();
  }
  void SetMode(BYTE mode) {
    LightParams p{};
    p.LightMode = mode;
    DWORD w[4];
    p.ToWords(w);
    page_->SetLightParams(w[0], w[1], w[2], w[3]);
  }
  size_t StreamRequests() const {
    size_t n = 0;
    for (const auto& report : keyboard_->Commands()) n += report[3] == 0x12 ? 1 : 0;
    return n;
  }
  CDeviceKeyButtonUI* Button(LPCTSTR name) { return wnd_.Find<CDeviceKeyButtonUI>(name); }
  // A push that does not wait on the clock (the window answers at once).
  void PushAtOnce() {
    const uint64_t before = plat::ClockNowMs();
    clocktest::Call push([&] { page_->PushLedFrame(); });
    ASSERT_TRUE(push.Ends()) << "the push waits";
    EXPECT_EQ(plat::ClockNowMs(), before);
  }
  // A push whose stream the keyboard does not answer: it waits for the stream's budget and no longer.
  void PushUnanswered() {
    clocktest::Call push([&] { page_->PushLedFrame(); });
    ASSERT_TRUE(clocktest::WaitForWaiters(1));
    ASSERT_TRUE(clocktest::Advance(CHidCommandChannel::kLightStreamBudgetMs, CHidCommandChannel::kLightStreamBudgetMs));
    ASSERT_TRUE(push.Ends()) << "the push waits longer";
  }

  plat::ScopedVirtualClock clock_;
  HostWnd wnd_;
  StreamingPage* page_ = nullptr;
  std::unique_ptr<devsim::KeyboardModel> keyboard_;
};

TEST_F(PageLightOutputTest, TheStreamGoesInTheHostDrivenModesForTheDevicesKeysOnly) {
  struct Case {
    const char* name;
    bool receiver;
    BYTE mode, keys;
    int bytes;  // streamed, 0 for none
  };
  const Case cases[] = {
      {"music mode on the cable", false, 29, 104, 312},
      {"external colours through the receiver", true, 30, 104, 312},
      {"more keys than the stream has positions", false, 30, 200, 510},
      {"a colour mode of the device's own", false, 6, 104, 0},
      {"no keys", false, 29, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plug(c.receiver);
    page_->SetKeys(c.keys);
    SetMode(c.mode);
    page_->PushLedFrame();
    const size_t chunk = c.receiver ? 24 : 56;
    EXPECT_EQ(StreamRequests(), (static_cast<size_t>(c.bytes) + chunk - 1) / chunk);
    const LightStreamBuffer expected = BuildKeyboardLightStream(page_->GetLedFrame(), page_->GetLedPositions());
    const std::vector<uint8_t> taken = keyboard_->State().AreaBytes(devsim::Area::LightFrame);
    ASSERT_GE(taken.size(), 510u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + c.bytes, taken.begin()));
    EXPECT_TRUE(std::all_of(taken.begin() + c.bytes, taken.begin() + 510, [](uint8_t b) { return b == 0; }))
        << "nothing past the device's keys";
    page_->GetCommandChannel().CloseDevices();
  }
}

TEST_F(PageLightOutputTest, ButtonsShowTheFrameOnlyInLightEditingAndNothingWithoutHostControl) {
  Plug(false);
  page_->SetKeys(170);
  SetMode(6);
  page_->PushLedFrame();
  const LightButtonColor lit = LightButtonColorOf(page_->GetLedColor(169));
  EXPECT_EQ(Button(L"b")->GetLightColor(), lit.color);
  EXPECT_EQ(Button(L"b")->GetLightAlpha(), lit.alpha);
  page_->ShowFunctionMode(2);  // key editing: no light colour on the buttons
  page_->PushLedFrame();
  EXPECT_EQ(Button(L"b")->GetLightColor(), 0u);
  EXPECT_EQ(Button(L"b")->GetLightAlpha(), 0);
  EXPECT_TRUE(Button(L"b")->IsLightOn());

  page_->ShowFunctionMode(1);
  SetMode(29);
  page_->SetHostLightControl(0);
  keyboard_->ClearCapture();
  page_->PushLedFrame();
  EXPECT_TRUE(keyboard_->Commands().empty());
  EXPECT_EQ(Button(L"b")->GetLightColor(), 0u) << "left as it was";
}

// A push streams a frame the keyboard has not taken yet; the frame it holds goes again only now and then,
// and at once after a reconnect or a failed stream.
TEST_F(PageLightOutputTest, AFrameTheKeyboardHoldsIsStreamedAgainOnlyNowAndThen) {
  Plug(false);
  page_->SetKeys(104);
  SetMode(29);
  struct Step {
    const char* name;
    std::function<void()> before;
    bool streamed;  // whether the push after `before` streams the frame
  };
  const Step steps[] = {
      {"the first frame", [] {}, true},
      {"the same frame", [] {}, false},
      {"the same frame 499 ms on", [] { plat::AdvanceVirtualClock(499); }, false},
      {"the same frame 500 ms on", [] { plat::AdvanceVirtualClock(1); }, true},
      {"a key's colour changed", [&] { page_->SetLedColor(3, LedFrame::Pack(9, 8, 7, 255)); }, true},
      {"the same colour set again", [&] { page_->SetLedColor(3, LedFrame::Pack(9, 8, 7, 255)); }, false},
      {"the LED positions read again", [&] { page_->SetLedPositions(page_->GetLedPositions()); }, true},
      {"a reconnect", [&] {
         page_->GetCommandChannel().CloseDevices();
         ASSERT_TRUE(page_->GetCommandChannel().OpenDevice(keyboard_->CommandPath().c_str(), 1));
       }, true},
      {"another key count", [&] { page_->SetKeys(103); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.before();
    const size_t before = StreamRequests();
    PushAtOnce();
    EXPECT_EQ(StreamRequests() - before, step.streamed ? (312u + 55) / 56 : 0u);
  }
}

TEST_F(PageLightOutputTest, ABusyChannelDropsTheFrameWithoutWaiting) {
  Plug(false);
  page_->SetKeys(104);
  SetMode(29);
  // Another exchange waits for its reply: the light stream is dropped, not queued, and nothing pauses.
  keyboard_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = 0x05});
  BYTE buffer[4];
  clocktest::Call read([&] { return page_->GetCommandChannel().ReadConfig(buffer, 1, 0); });
  ASSERT_TRUE(linktest::WaitUntil([&] { return page_->GetCommandChannel().CableDevice().IsReadPending(); }));
  PushAtOnce();
  EXPECT_EQ(StreamRequests(), 0u);
  ASSERT_TRUE(read.EndsAsTimePasses(100, 10000));
}

TEST_F(PageLightOutputTest, AKeyboardThatStopsAnsweringIsLeftAloneForAGrowingPauseUntilItAnswersOrReconnects) {
  for (bool receiver : {false, true}) {
    SCOPED_TRACE(receiver ? "through the receiver" : "on the cable");
    Plug(receiver);
    page_->SetKeys(104);
    SetMode(30);
    keyboard_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = 0x12, .count = -1});
    plat::DebugCapture log;
    PushUnanswered();
    EXPECT_EQ(StreamRequests(), 1u) << "the frame ends at its first failed chunk";
    EXPECT_TRUE(log.Contains("light stream not taken (0); the next push in 1000 ms"));
    // Held back, a push only paints the buttons: the window answers at once while the keyboard is silent.
    WalkFramePushHoldBack([&] { PushAtOnce(); }, [&] { PushUnanswered(); }, [&] { return StreamRequests(); });

    // The keyboard answers again: the next try goes through, and the pushes after it go at once.
    keyboard_->ClearFaults();
    plat::AdvanceVirtualClock(8000);
    PushAtOnce();
    const size_t chunks = (312 + page_->GetCommandChannel().GetChunkSize() - 1) / page_->GetCommandChannel().GetChunkSize();
    const size_t answered = StreamRequests();
    page_->SetLedColor(0, LedFrame::Pack(1, 2, 3, 255));  // a new frame
    PushAtOnce();
    EXPECT_EQ(StreamRequests(), answered + chunks);

    // A keyboard that reconnects is streamed to at once, whatever pause a failure left.
    keyboard_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = 0x12});
    page_->SetLedColor(0, LedFrame::Pack(4, 5, 6, 255));
    PushUnanswered();
    const size_t failed = StreamRequests();
    PushAtOnce();
    EXPECT_EQ(StreamRequests(), failed) << "held back";
    page_->GetCommandChannel().CloseDevices();
    ASSERT_TRUE(page_->GetCommandChannel().OpenDevice(keyboard_->CommandPath().c_str(), receiver ? 9 : 1));
    PushAtOnce();
    EXPECT_EQ(StreamRequests(), failed + chunks);
    page_->GetCommandChannel().CloseDevices();
  }
}

}  // namespace
