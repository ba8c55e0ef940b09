// The page base's frame output in the keyboard's form against the simulated keyboard: the window's push
// paints the light buttons by function mode and never reaches the keyboard; the light stream, which the
// light thread sends (the test calls it in the thread's place), goes only in the music and external-colour
// modes, as long as the device's keys and never past the stream's 170 positions, once a frame and at most
// once a frame period, a busy channel dropping the frame, and a keyboard that stops answering.
#include <gtest/gtest.h>
#include <plat/debug.h>

#include <functional>

#include "../common/ClockTestSupport.h"
#include "../link/LinkTestSupport.h"
#include "DeviceKeyButtonUI.h"
#include "DeviceOptionUI.h"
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
  void SetKeys(BYTE keys) {
    m_deviceInfo.bytes[DeviceInfoBlock::kKeyCount] = keys;
    PublishLightStreamLayout();
  }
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
  // The light thread's output after a pass, in its place; returns when it asks to be called again.
  uint64_t Send() { return page_->SendFrameToDevice(GetTickCount64()); }
  // An output that does not wait on the clock (the keyboard answers at once, or nothing is sent).
  void SendAtOnce() {
    const uint64_t before = plat::ClockNowMs();
    clocktest::Call send([&] { Send(); });
    ASSERT_TRUE(send.Ends()) << "the output waits";
    EXPECT_EQ(plat::ClockNowMs(), before);
  }
  // An output whose stream the keyboard does not answer: it waits for the stream's budget and no longer.
  void SendUnanswered() {
    clocktest::Call send([&] { Send(); });
    ASSERT_TRUE(clocktest::WaitForWaiters(1));
    ASSERT_TRUE(clocktest::Advance(CHidCommandChannel::kLightStreamBudgetMs, CHidCommandChannel::kLightStreamBudgetMs));
    ASSERT_TRUE(send.Ends()) << "the output waits longer";
  }
  // An LED whose position (69) lies within the 104 keys' stream.
  static constexpr int kStreamedLed = 100;
  // The next frame period on the cable: the output may stream again.
  static void NextPeriod() { plat::AdvanceVirtualClock(CDeviceOptionUI::kFramePeriodCableMs); }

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
    EXPECT_EQ(StreamRequests(), 0u) << "the window's push sends nothing";
    Send();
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
  EXPECT_EQ(Send(), CKeyboardLightStream::kNoSendDue);
  EXPECT_TRUE(keyboard_->Commands().empty());
  EXPECT_EQ(Button(L"b")->GetLightColor(), 0u) << "left as it was";
}

// The output streams a frame the keyboard has not taken yet, at most once a frame period; the frame it
// holds goes again only now and then, and at once after a reconnect or a new layout. What it returns is
// when it is to be asked again although the light thread has no pass before.
TEST_F(PageLightOutputTest, AFrameTheKeyboardHoldsIsStreamedAgainOnlyNowAndThen) {
  Plug(false);
  page_->SetKeys(104);
  SetMode(29);
  const auto newColour = [&] {
    static uint8_t red = 0;
    page_->SetLedColor(kStreamedLed, LedFrame::Pack(++red, 8, 7, 255));
  };
  struct Step {
    const char* name;
    std::function<void()> before;
    bool streamed;     // whether the output after `before` streams the frame
    uint64_t askedIn;  // the ms after which it asks to be called again
  };
  const Step steps[] = {
      {"the first frame", [] {}, true, CKeyboardLightStream::kRefreshMs},
      {"the same frame", [] {}, false, CKeyboardLightStream::kRefreshMs},
      {"the same frame 499 ms on", [] { plat::AdvanceVirtualClock(499); }, false, 1},
      {"the same frame 500 ms on", [] { plat::AdvanceVirtualClock(1); }, true, CKeyboardLightStream::kRefreshMs},
      {"a new frame within the frame period", [&] { newColour(); }, false, CDeviceOptionUI::kFramePeriodCableMs},
      {"the same one at the period's end", [] { NextPeriod(); }, true, CKeyboardLightStream::kRefreshMs},
      {"the same colour set again", [&] {
         NextPeriod();
         page_->SetLedColor(kStreamedLed, page_->GetLedColor(kStreamedLed));
       }, false, CKeyboardLightStream::kRefreshMs - CDeviceOptionUI::kFramePeriodCableMs},
      {"a change the stream does not carry: an LED without a position", [&] {
         page_->SetLedColor(10, LedFrame::Pack(1, 2, 3, 255));
       }, false, CKeyboardLightStream::kRefreshMs - CDeviceOptionUI::kFramePeriodCableMs},
      {"the LED positions read again", [&] { page_->SetLedPositions(page_->GetLedPositions()); }, true,
       CKeyboardLightStream::kRefreshMs},
      {"a reconnect at once", [&] {
         page_->GetCommandChannel().CloseDevices();
         ASSERT_TRUE(page_->GetCommandChannel().OpenDevice(keyboard_->CommandPath().c_str(), 1));
       }, true, CKeyboardLightStream::kRefreshMs},
      {"another key count", [&] {
         NextPeriod();
         page_->SetKeys(103);
       }, true, CKeyboardLightStream::kRefreshMs},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.before();
    const size_t before = StreamRequests();
    const uint64_t now = GetTickCount64();
    EXPECT_EQ(Send(), now + step.askedIn);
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
  // No failure of the keyboard's: the dropped frame goes again a period later, then, while the exchange
  // goes on, after pauses that double; not after a failure's pause, nor the refresh of a frame it holds.
  constexpr uint64_t period = CDeviceOptionUI::kFramePeriodCableMs;
  const struct {
    uint64_t after;    // ms since the step before
    bool tries;        // whether the output tries to stream then
    uint64_t askedIn;  // from its last try
  } steps[] = {{0, true, period},
               {period, true, 2 * period},
               {period, false, 2 * period},
               {period, true, 4 * period}};
  uint64_t lastTry = 0;
  for (const auto& t : steps) {
    plat::AdvanceVirtualClock(t.after);
    if (t.tries) lastTry = GetTickCount64();
    uint64_t askedAt = 0;
    clocktest::Call send([&] { askedAt = Send(); });
    ASSERT_TRUE(send.Ends()) << "the output waits";
    EXPECT_EQ(askedAt, lastTry + t.askedIn);
  }
  EXPECT_EQ(StreamRequests(), 0u);
  ASSERT_TRUE(read.EndsAsTimePasses(100, 10000));
  keyboard_->ClearFaults();
  NextPeriod();
  SendAtOnce();
  EXPECT_EQ(StreamRequests(), (312u + 55) / 56);
}

TEST_F(PageLightOutputTest, AKeyboardThatStopsAnsweringIsLeftAloneForAGrowingPauseUntilItAnswersOrReconnects) {
  for (bool receiver : {false, true}) {
    SCOPED_TRACE(receiver ? "through the receiver" : "on the cable");
    Plug(receiver);
    page_->SetKeys(104);
    SetMode(30);
    keyboard_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = 0x12, .count = -1});
    plat::DebugCapture log;
    SendUnanswered();
    EXPECT_EQ(StreamRequests(), 1u) << "the frame ends at its first failed chunk";
    EXPECT_TRUE(log.Contains("light stream not taken (0); the next push in 1000 ms"));
    // The window's push never waits on the keyboard, which is silent now.
    clocktest::Call push([&] { page_->PushLedFrame(); });
    ASSERT_TRUE(push.Ends());
    // Held back, the output sends nothing and asks to be called at the pause's end.
    EXPECT_EQ(Send(), GetTickCount64() + 1000 - CHidCommandChannel::kLightStreamBudgetMs);
    WalkFramePushHoldBack([&] { SendAtOnce(); }, [&] { SendUnanswered(); }, [&] { return StreamRequests(); });

    // The keyboard answers again: the next try goes through, and the streams after it go at once.
    keyboard_->ClearFaults();
    plat::AdvanceVirtualClock(8000);
    SendAtOnce();
    const size_t chunks = (312 + page_->GetCommandChannel().GetChunkSize() - 1) / page_->GetCommandChannel().GetChunkSize();
    const size_t answered = StreamRequests();
    page_->SetLedColor(kStreamedLed, LedFrame::Pack(1, 2, 3, 255));  // a new frame
    plat::AdvanceVirtualClock(CDeviceOptionUI::FramePeriod(page_->GetCommandChannel()));
    SendAtOnce();
    EXPECT_EQ(StreamRequests(), answered + chunks);

    // A keyboard that reconnects is streamed to at once, whatever pause a failure left.
    keyboard_->InjectFault({.kind = devsim::FaultKind::NoReply, .command = 0x12});
    page_->SetLedColor(kStreamedLed, LedFrame::Pack(4, 5, 6, 255));
    plat::AdvanceVirtualClock(CDeviceOptionUI::FramePeriod(page_->GetCommandChannel()));
    SendUnanswered();
    const size_t failed = StreamRequests();
    SendAtOnce();
    EXPECT_EQ(StreamRequests(), failed) << "held back";
    page_->GetCommandChannel().CloseDevices();
    ASSERT_TRUE(page_->GetCommandChannel().OpenDevice(keyboard_->CommandPath().c_str(), receiver ? 9 : 1));
    SendAtOnce();
    EXPECT_EQ(StreamRequests(), failed + chunks);
    page_->GetCommandChannel().CloseDevices();
  }
}

}  // namespace
