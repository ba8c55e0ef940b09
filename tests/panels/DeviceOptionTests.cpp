// The device list entry: its set-up from the skin's layout, its selection and synchro icons, and the
// per-device timers on the virtual clock against a page that writes down every call.
#include <gtest/gtest.h>
#include <plat/debug.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "MoraventKeyboardDevice.h"
#include "MoraventMouseDevice.h"
#include "MoraventMousePadDevice.h"
#include "PageTestSupport.h"
#include "devsim/devsim.h"

using namespace pagetest;

namespace {

class DeviceOptionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpEnvironment(); }

  void SetUp() override {
    clock_ = std::make_unique<plat::ScopedVirtualClock>(100000);
    wnd_.clock = &mark_;
    ASSERT_NE(wnd_.Open(), nullptr);
    entry_ = wnd_.AddDeviceOption();
    ASSERT_NE(entry_, nullptr);
    page_ = wnd_.AddPage(new RecordingPage());
    page_->clock = &mark_;
    page_->SetMainWindow(wnd_.GetHWND());
    page_->SetModelIndex(3);
    // The main window shows or hides the entry by the link state.
    wnd_.onLinkState = [this](WPARAM, LPARAM present) { entry_->SetVisible(present != 0); };
    mark_.Reset();
  }
  void TearDown() override {
    wnd_.Destroy();
    clock_.reset();
  }

  plat::ScopedVirtualClock& Clock() { return *clock_; }

  std::unique_ptr<plat::ScopedVirtualClock> clock_;
  TimeMark mark_;
  HostWnd wnd_;
  CDeviceOptionUI* entry_ = nullptr;
  RecordingPage* page_ = nullptr;
};

TEST_F(DeviceOptionTest, TypesGiveTheirIconsAndTooltipsAndAnUnknownMousePadKeepsThem) {
  const struct {
    int type, subType;
    const wchar_t* prefix;
    const wchar_t* tooltip;
  } rows[] = {
      {1, 0, L"kb", L"kb_device_name_text"},        {2, 5, L"ms", L"ms_device_name_text"},
      {3, 0, L"hard_mp", L"hard_mp_device_name_text"}, {3, 1, L"soft_mp", L"soft_mp_device_name_text"},
      {4, 0, L"hd", L"hd_device_name_text"},        {7, 0, L"hd", L"hd_device_name_text"},
      {5, 0, L"hub", L"hub_device_name_text"},      {9, 0, L"unknow", L"unknow_device_name_text"},
  };
  auto* option = wnd_.Find<COptionUI>(L"device_select");
  ASSERT_NE(option, nullptr);
  for (const auto& row : rows) {
    entry_->SetDeviceType(row.type, row.subType);
    std::wstring base = std::wstring(L"common/device_ico/") + row.prefix;
    EXPECT_EQ(std::wstring(option->GetNormalImage()), base + L"_device_normal.png") << row.type;
    EXPECT_EQ(std::wstring(option->GetSelectedImage()), base + L"_device_selected.png");
    EXPECT_EQ(std::wstring(option->GetDisabledImage()), base + L"_device_normal.png");
    EXPECT_EQ(std::wstring(option->GetToolTip().GetData()), row.tooltip);
    EXPECT_EQ(std::wstring(entry_->GetSynchroSelectedIcon()), base + L"_device_synchro_selected.png");
  }
  entry_->SetDeviceType(3, 1);
  entry_->SetDeviceType(3, 2);
  EXPECT_EQ(entry_->GetDeviceType(), 3);
  EXPECT_EQ(entry_->GetDeviceSubType(), 2);
  EXPECT_EQ(std::wstring(option->GetNormalImage()), L"common/device_ico/soft_mp_device_normal.png");
  EXPECT_EQ(std::wstring(entry_->GetSynchroNormalIcon()), L"common/device_ico/soft_mp_device_synchro_normal.png");
}

TEST_F(DeviceOptionTest, SynchroSelectionSwitchesTheIconPairAndSetUpKeepsWhatItShould) {
  entry_->SetDeviceType(2, 0);
  auto* option = wnd_.Find<COptionUI>(L"device_select");
  entry_->ShowSynchroOption(true);
  EXPECT_TRUE(wnd_.Find<COptionUI>(L"synchro_device_select")->IsVisible());
  entry_->SetSynchroSelected(true);
  EXPECT_TRUE(entry_->IsSynchroSelected());
  EXPECT_EQ(std::wstring(option->GetNormalImage()), L"common/device_ico/ms_device_synchro_normal.png");
  EXPECT_EQ(std::wstring(option->GetSelectedImage()), L"common/device_ico/ms_device_synchro_selected.png");
  entry_->SetSynchroSelected(false);
  EXPECT_EQ(std::wstring(option->GetNormalImage()), L"common/device_ico/ms_device_normal.png");

  entry_->SetPowerTab(L"device_power_switch", 2);
  entry_->SetPowerTab(L"other_switch", -1);
  EXPECT_EQ(entry_->GetPowerTabIndex(), 2);
  EXPECT_EQ(std::wstring(entry_->GetPowerTabName()), L"other_switch");
  entry_->SetPowerTab(nullptr, 5);
  EXPECT_EQ(entry_->GetPowerTabIndex(), 2);
  EXPECT_EQ(std::wstring(entry_->GetPowerTabName()), L"other_switch");

  entry_->BindDeviceTab(L"device_switch", 4);
  EXPECT_EQ(entry_->GetBindTabIndex(), 4);
  EXPECT_EQ(std::wstring(entry_->GetBindTabLayoutName()), L"device_switch");
  entry_->SetDeviceName(L"mouse");
  EXPECT_EQ(std::wstring(wnd_.Find<CLabelUI>(L"device_select_name")->GetTextKey().GetData()), L"mouse");
  entry_->SetDevice(page_);
  EXPECT_EQ(page_->GetDeviceOption(), entry_);
  entry_->SetVisible(false);
  EXPECT_FALSE(entry_->IsShown());

  duitest::Recorder recorder;
  wnd_.pm().AddNotifier(&recorder);
  entry_->SetVisible(true);
  EXPECT_TRUE(entry_->Activate());
  EXPECT_EQ(recorder.seen.back(), "selectchanged:device_option");
  wnd_.pm().RemoveNotifier(&recorder);
}

// Device conditions and the channel as the main window sets them, and what the timers make of them.
struct TimerCase {
  const char* name;
  bool receiver;
  bool power;
  uint64_t offlineFrom, offlineUntil;  // the link question says no in [from, until)
  uint64_t closeAt;                    // the channel closes then (0: never)
  uint64_t runMs;
  std::vector<std::string> calls;      // "<ms> <call>"
  std::vector<std::pair<uint64_t, LPARAM>> linkStates;
  int frames;                          // frame pushes, -1 not counted
};

class DeviceOptionTimerTest : public DeviceOptionTest, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(DeviceOptionTimerTest, ArmsTheTimersItShould) {
  const TimerCase& c = GetParam();
  entry_->SetDevice(page_);
  page_->SetHasPowerStatus(c.power ? 1 : 0);
  page_->GetCommandChannel().SetLinkMode(c.receiver ? CHidCommandChannel::LINK_KIND_RECEIVER
                                                    : CHidCommandChannel::LINK_KIND_CABLE);
  page_->GetCommandChannel().SetOpen(true);
  entry_->StartConnectTimer();
  while (mark_.Now() < c.runMs) {
    uint64_t now = mark_.Now();
    page_->online = (now >= c.offlineFrom && now < c.offlineUntil) ? 0 : 1;
    if (c.closeAt != 0 && now == c.closeAt) page_->GetCommandChannel().SetOpen(false);
    Advance(Clock(), 10);
  }
  EXPECT_EQ(page_->Logged(), c.calls);
  ASSERT_EQ(wnd_.linkStates.size(), c.linkStates.size());
  for (size_t i = 0; i < c.linkStates.size(); ++i) {
    EXPECT_EQ(wnd_.linkStates[i].at, c.linkStates[i].first) << i;
    EXPECT_EQ(wnd_.linkStates[i].present, c.linkStates[i].second) << i;
    EXPECT_EQ(wnd_.linkStates[i].modelIndex, 3u);
  }
  if (c.frames >= 0) {
    EXPECT_EQ(page_->frames.load(), c.frames);
  }
  EXPECT_EQ(page_->offThreadUiCalls.load(), 0);
  EXPECT_EQ(page_->uiThreadExchanges.load(), 0) << "the power poll and the link questions run off the window's thread";
}

const uint64_t kNever = 0;

INSTANTIATE_TEST_SUITE_P(
    Links, DeviceOptionTimerTest,
    ::testing::Values(
        // Wired: one connect tick, the frame every 10 ms, the power poll 50 ms later and every 3 s.
        TimerCase{"CableWithPower", false, true, kNever, kNever, 0, 6200,
                  {"50 connect", "100 power", "3100 power", "6100 power"}, {}, 615},
        TimerCase{"CableWithoutPower", false, false, kNever, kNever, 0, 3200, {"50 connect"}, {}, 315},
        // The channel closing ends the frame ticks; the power poll keeps its period.
        TimerCase{"CableClosing", false, true, kNever, kNever, 1000, 6200,
                  {"50 connect", "100 power", "3100 power", "6100 power"}, {}, 96},
        // Wireless and present: state 1, the frame every 50 ms, the link watch 2 s later and every 3 s.
        TimerCase{"ReceiverOnline", true, true, kNever, kNever, 0, 5200,
                  {"50 online?yes", "50 connect", "100 power", "2050 online?yes", "3100 power", "5050 online?yes"},
                  {{50, 1}}, 103},
        // Absent at connect: hidden with one state 0, retried every 2 s until it answers.
        TimerCase{"ReceiverAbsentAtConnect", true, false, 0, 4000, 0, 6100,
                  {"50 online?no", "2050 online?no", "4050 online?yes", "4050 connect", "6050 online?yes"},
                  {{50, 0}, {4050, 1}}, 41},
        // Gone while shown: state 0 once; back while hidden: state 1 and a power poll at once.
        TimerCase{"ReceiverGoesAndComesBack", true, true, 2500, 5500, 0, 11200,
                  {"50 online?yes", "50 connect", "100 power", "2050 online?yes", "3100 power", "5050 online?no",
                   "6100 power", "8050 online?yes", "8050 power", "9100 power", "11050 online?yes"},
                  {{50, 1}, {5050, 0}, {8050, 1}}, -1},
        // The channel closing while the connect retries: the next tick connects without asking, and arms
        // nothing else.
        TimerCase{"ReceiverClosedWhileRetrying", true, true, 0, 100000, 1000, 6000,
                  {"50 online?no", "2050 connect"}, {{50, 0}}, 0}),
    [](const ::testing::TestParamInfo<TimerCase>& info) { return std::string(info.param.name); });

// Device pages against simulated devices that stop answering: the entry's ticks hand their exchanges to
// the page's exchange thread and return at once; while a device is silent the page's probe alone asks it,
// with a growing pause, until it answers; each change is logged once.
class SilentDeviceTest : public DeviceOptionTest {
 public:
  void SetUp() override {
    DeviceOptionTest::SetUp();
    mouse_page_ = AddDevicePage(new CMoraventMouseDevice(), true);
  }
  void TearDown() override {
    for (CMoraventUSBDevice* page : pages_) page->GetCommandChannel().CloseDevices();
    DeviceOptionTest::TearDown();
    device_.reset();
  }
  template <class Page>
  Page* AddDevicePage(Page* page, bool power) {
    wnd_.AddPage(page);
    page->SetMainWindow(wnd_.GetHWND());
    page->SetHasPowerStatus(power ? 1 : 0);
    entry_->SetDevice(page);
    pages_.push_back(page);
    return page;
  }
  void Plug(bool receiver) {
    Plug(receiver ? std::unique_ptr<devsim::DeviceModel>(devsim::AttachReceiverMouse())
                  : std::unique_ptr<devsim::DeviceModel>(devsim::AttachWiredMouse()),
         mouse_page_, receiver ? 6 : 2);
  }
  void Plug(std::unique_ptr<devsim::DeviceModel> device, CMoraventUSBDevice* page, USHORT interfaceType) {
    device_ = std::move(device);
    ASSERT_TRUE(page->GetCommandChannel().OpenDevice(device_->CommandPath().c_str(), interfaceType));
    device_->ClearCapture();
  }
  void Silence() { device_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1}); }
  size_t Requests(uint8_t command) const {
    size_t n = 0;
    for (const auto& report : device_->Commands()) n += report[3] == command ? 1 : 0;
    return n;
  }
  std::vector<uint8_t> RequestCommands() const {
    std::vector<uint8_t> out;
    for (const auto& report : device_->Commands()) out.push_back(report[3]);
    return out;
  }
  // Runs the clock in 50 ms steps (the timers, the exchange thread and what it hands back at rest after
  // each) until `until`, noting when requests of `command` reached the device.
  void RunNoting(uint64_t until, uint8_t command, std::vector<uint64_t>& at) {
    while (mark_.Now() < until) {
      const size_t before = Requests(command);
      Clock().Advance(50);
      duitest::Pump();
      ASSERT_TRUE(clocktest::Settle(clocktest::HandleMessages));
      if (Requests(command) > before) at.push_back(mark_.Now());
    }
  }
  static long Count(const plat::DebugCapture& log, const char* fragment) {
    const auto lines = log.Lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
  }

  CMoraventMouseDevice* mouse_page_ = nullptr;
  std::vector<CMoraventUSBDevice*> pages_;
  std::unique_ptr<devsim::DeviceModel> device_;
};

TEST_F(SilentDeviceTest, ASilentDeviceIsProbedWithAGrowingPauseUntilItAnswersWhateverItsTimers) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<devsim::DeviceModel>()> attach;
    std::function<CMoraventUSBDevice*(SilentDeviceTest&)> page;
    USHORT interfaceType;
    bool power;
    uint8_t probe;  // the probe's request: the link question on the receiver, the device information on the cable
  };
  const Case cases[] = {
      {"cable mouse", [] { return std::unique_ptr<devsim::DeviceModel>(devsim::AttachWiredMouse()); },
       [](SilentDeviceTest& t) { return static_cast<CMoraventUSBDevice*>(t.mouse_page_); }, 2, true, 0x03},
      {"receiver mouse", [] { return std::unique_ptr<devsim::DeviceModel>(devsim::AttachReceiverMouse()); },
       [](SilentDeviceTest& t) { return static_cast<CMoraventUSBDevice*>(t.mouse_page_); }, 6, true, 0xAA},
      // No power poll and no link watch: only the probe finds it again.
      {"cable keyboard", [] { return std::unique_ptr<devsim::DeviceModel>(devsim::AttachWiredKeyboard()); },
       [](SilentDeviceTest& t) { return static_cast<CMoraventUSBDevice*>(t.AddDevicePage(new CMoraventKeyboardDevice(), false)); },
       1, false, 0x03},
      {"page without a power status", [] { return std::unique_ptr<devsim::DeviceModel>(devsim::AttachMousePad()); },
       [](SilentDeviceTest& t) { return static_cast<CMoraventUSBDevice*>(t.AddDevicePage(new CMoraventMousePadDevice(), false)); },
       3, false, 0x03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMoraventUSBDevice* page = c.page(*this);
    entry_->SetDevice(page);
    CHidCommandChannel& channel = page->GetCommandChannel();
    Plug(c.attach(), page, c.interfaceType);
    const uint64_t exchangeMs = 2 * (channel.IsReceiverLink() ? CHidCommandChannel::kReceiverTimeoutMs
                                                               : CHidCommandChannel::kCableTimeoutMs);
    plat::DebugCapture log;
    Silence();
    // An exchange finds it silent (here on a thread of the test's, which moves the clock meanwhile).
    mark_.Reset();
    clocktest::Call change([&] { return channel.BeginSession(); });
    ASSERT_TRUE(change.EndsAsTimePasses(50, 4 * exchangeMs, clocktest::HandleMessages));
    ASSERT_TRUE(channel.IsSilent());
    const uint64_t silentAt = mark_.Now();
    EXPECT_EQ(silentAt, exchangeMs);
    // The power ticks go on, and ask nothing while the probe does.
    if (c.power) wnd_.pm().SetTimer(entry_, TIMER_DEVICE_POWER, CDeviceOptionUI::kPowerFirstMs);

    std::vector<uint64_t> probes;
    std::vector<uint64_t> expected;
    uint64_t due = silentAt;
    for (DWORD pause : {1000, 2000, 4000, 8000, 8000}) {
      due += pause;
      expected.push_back(due);
      due += exchangeMs;
    }
    RunNoting(expected.back() + exchangeMs / 2, c.probe, probes);
    EXPECT_EQ(probes, expected);
    EXPECT_EQ(Requests(0x1A), 0u) << "no power poll asks a silent device";
    // Meanwhile the window's own exchanges fail at once, without asking the device.
    const size_t asked = device_->Commands().size();
    EXPECT_EQ(channel.BeginSession(), HID_CMD_NO_REPLY);
    EXPECT_EQ(device_->Commands().size(), asked);

    device_->ClearFaults();
    std::vector<uint64_t> later;
    RunNoting(expected.back() + exchangeMs + 8000 + 10, c.probe, later);
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.front(), expected.back() + exchangeMs + 8000);
    EXPECT_FALSE(channel.IsSilent());
    EXPECT_EQ(Count(log, "the device does not answer"), 1);
    EXPECT_EQ(Count(log, "the device answers again"), 1);
    // A change after it answers reaches it.
    device_->ClearCapture();
    EXPECT_EQ(channel.BeginSession(), HID_CMD_OK);
    EXPECT_EQ(RequestCommands(), std::vector<uint8_t>{0x01});
    // The power polls are back on their period; the probing has ended.
    if (c.power) {
      std::vector<uint64_t> polls;
      RunNoting(mark_.Now() + 3100, channel.IsReceiverLink() ? 0xAA : 0x1A, polls);
      EXPECT_EQ(polls.size(), 1u);
      wnd_.pm().KillTimer(entry_, TIMER_DEVICE_POWER);
    }
    ASSERT_TRUE(clocktest::Settle(clocktest::HandleMessages));
    EXPECT_TRUE(page->ArePeriodicExchangesIdle());
    channel.CloseDevices();
  }
}

TEST_F(SilentDeviceTest, TheLinkWatchAndTheConnectAskASilentReceiverOffTheWindowsThread) {
  Plug(true);
  mouse_page_->SetHasPowerStatus(0);
  // Each tick returns at once (the clock stands still and the test thread is the window's), its question
  // waiting on the exchange thread.
  for (UINT timer : {TIMER_DEVICE_LINK_WATCH, TIMER_DEVICE_CONNECT}) {
    SCOPED_TRACE(timer);
    ASSERT_FALSE(mouse_page_->GetCommandChannel().IsSilent());
    Silence();
    wnd_.linkStates.clear();
    entry_->SetVisible(true);
    const uint64_t asked = mark_.Now();
    entry_->OnTimer(timer);
    ASSERT_TRUE(clocktest::WaitForWaiters(1, clocktest::HandleMessages));
    EXPECT_EQ(mark_.Now(), asked);
    EXPECT_FALSE(mouse_page_->ArePeriodicExchangesIdle());
    // No answer in two reads: the device is silent. Its connect does not take it as there (its entry
    // goes, once); for the link watch nothing is known of the link, and the entry stays as it is.
    ASSERT_TRUE(clocktest::AdvanceUntil([&] { return mouse_page_->GetCommandChannel().IsSilent(); }, 50, 20000,
                                        clocktest::HandleMessages));
    EXPECT_EQ(mark_.Now(), asked + 2 * CHidCommandChannel::kReceiverTimeoutMs);
    ASSERT_TRUE(clocktest::Settle(clocktest::HandleMessages));
    duitest::Pump();
    if (timer == TIMER_DEVICE_CONNECT) {
      ASSERT_EQ(wnd_.linkStates.size(), 1u);
      EXPECT_EQ(wnd_.linkStates[0].present, 0);
      EXPECT_EQ(wnd_.linkStates[0].at, asked + 2 * CHidCommandChannel::kReceiverTimeoutMs);
      EXPECT_FALSE(entry_->IsShown());
    } else {
      EXPECT_TRUE(wnd_.linkStates.empty());
      EXPECT_TRUE(entry_->IsShown());
      // Its next ticks, while it stays silent, ask nothing and change nothing.
      const size_t questions = Requests(0xAA);
      for (int tick = 0; tick < 3; ++tick) entry_->OnTimer(TIMER_DEVICE_LINK_WATCH);
      ASSERT_TRUE(clocktest::Settle(clocktest::HandleMessages));
      duitest::Pump();
      EXPECT_EQ(Requests(0xAA), questions);
      EXPECT_TRUE(wnd_.linkStates.empty());
      EXPECT_TRUE(entry_->IsShown());
    }
    wnd_.pm().KillTimer(entry_);
    // The probe finds it again once it answers.
    device_->ClearFaults();
    ASSERT_TRUE(clocktest::AdvanceUntil([&] { return !mouse_page_->GetCommandChannel().IsSilent(); }, 50, 20000,
                                        clocktest::HandleMessages));
    ASSERT_TRUE(clocktest::AdvanceUntil([&] { return mouse_page_->ArePeriodicExchangesIdle(); }, 50, 20000,
                                        clocktest::HandleMessages));
  }
}

// The window's thread needs the channel while a power poll waits on a device that has just stopped
// answering: the poll gives way at once (it is asked again at its next tick) and the user's change, an
// upload of the settings block, holds the window for its first exchange only: unanswered, it marks the
// device silent and the rest of the upload sends nothing.
TEST_F(SilentDeviceTest, APollGivesWayToTheWindowAndAUserActionStopsAtItsFirstUnansweredExchange) {
  const struct {
    const char* name;
    bool receiver;
    std::vector<uint8_t> requests;  // the poll's first, then the upload's first
  } cases[] = {
      {"on the cable", false, {0x1A, 0x01}},
      {"through the receiver", true, {0xAA, 0xAA}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Plug(c.receiver);
    // The block the upload builds on, as the connect reads it.
    clocktest::Call read([&] { return mouse_page_->ReadProfileSettings(); });
    ASSERT_TRUE(read.EndsAsTimePasses(50, 20000, clocktest::HandleMessages));
    ASSERT_EQ(read.Result(), 1);
    device_->ClearCapture();
    CHidCommandChannel& channel = mouse_page_->GetCommandChannel();
    const uint64_t exchangeMs =
        2 * (c.receiver ? CHidCommandChannel::kReceiverTimeoutMs : CHidCommandChannel::kCableTimeoutMs);
    plat::DebugCapture log;
    Silence();
    entry_->OnTimer(TIMER_DEVICE_POWER);
    wnd_.pm().KillTimer(entry_, TIMER_DEVICE_POWER);
    ASSERT_TRUE(clocktest::WaitForWaiters(1, clocktest::HandleMessages));
    ASSERT_EQ(RequestCommands().size(), 1u);
    const uint64_t start = mark_.Now();
    // The window's thread is a thread of the test's here, so that the test can move the clock.
    clocktest::Call upload([&] {
      channel.SetWaitlessThread(GetCurrentThreadId());
      return mouse_page_->UploadProfileBlock(0, 0, 0, 0, 0);
    });
    ASSERT_TRUE(upload.EndsAsTimePasses(50, 4 * exchangeMs, clocktest::HandleMessages));
    EXPECT_EQ(mark_.Now() - start, exchangeMs) << "one exchange, as its two reads take";
    EXPECT_NE(upload.Result(), HID_CMD_OK);
    channel.SetWaitlessThread(GetCurrentThreadId());
    EXPECT_EQ(RequestCommands(), c.requests);
    EXPECT_TRUE(channel.IsSilent());
    EXPECT_EQ(Count(log, "the device does not answer"), 1);
    EXPECT_EQ(Count(log, "power status could not be read"), 0) << "a poll that gave way shows nothing";
    channel.CloseDevices();
    // The probe that the silence started finds the channel closed.
    ASSERT_TRUE(clocktest::AdvanceUntil([&] { return mouse_page_->ArePeriodicExchangesIdle(); }, 50, 20000,
                                        clocktest::HandleMessages));
  }
}

// A link question is asked on a channel; when the channel closes or changes before the answer comes back,
// a cancel ends the question at once, nobody takes it for a silence, and the answer is dropped.
TEST_F(SilentDeviceTest, ACancelForALinkSwitchEndsTheQuestionAtOnceAndItsAnswerIsDropped) {
  Plug(true);
  CHidCommandChannel& channel = mouse_page_->GetCommandChannel();
  Silence();
  entry_->SetVisible(true);
  wnd_.linkStates.clear();
  entry_->OnTimer(TIMER_DEVICE_LINK_WATCH);
  wnd_.pm().KillTimer(entry_);
  ASSERT_TRUE(clocktest::WaitForWaiters(1, clocktest::HandleMessages));
  const uint64_t asked = mark_.Now();
  // As the cable's arrival does: the channel closed, the exchange released, the other link opened.
  channel.SetOpen(false);
  channel.ReleaseExchangeUnderWay();
  channel.SetLinkMode(CHidCommandChannel::LINK_KIND_CABLE);
  channel.SetOpen(true);
  ASSERT_TRUE(clocktest::WaitUntil([&] {
    clocktest::HandleMessages();
    return mouse_page_->ArePeriodicExchangesIdle();
  }));
  EXPECT_EQ(mark_.Now(), asked) << "no second read's wait";
  EXPECT_FALSE(channel.IsSilent());
  EXPECT_TRUE(wnd_.linkStates.empty());
  EXPECT_TRUE(entry_->IsShown());
}

// The page's destructor stops its exchange thread before any part of the page goes, cancelling the poll
// that waits on the device.
TEST_F(SilentDeviceTest, APageDestroyedWhileItsExchangeRunsStopsItFirst) {
  Plug(true);
  Silence();
  entry_->OnTimer(TIMER_DEVICE_POWER);
  wnd_.pm().KillTimer(entry_);
  ASSERT_TRUE(clocktest::WaitForWaiters(1, clocktest::HandleMessages));
  const uint64_t asked = mark_.Now();
  entry_->SetDevice(nullptr);
  pages_.clear();
  ASSERT_TRUE(wnd_.Root()->Remove(mouse_page_));
  mouse_page_ = nullptr;
  EXPECT_EQ(mark_.Now(), asked);
  ASSERT_TRUE(clocktest::Settle(clocktest::HandleMessages));
}

// A page whose link question waits until the test lets it answer.
class GatedLinkPage : public RecordingPage {
 public:
  GatedLinkPage() : gate_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~GatedLinkPage() override {
    Open();
    StopPageThreads();
    CloseHandle(gate_);
  }
  int IsLinkOnline() override {
    WaitForSingleObject(gate_, INFINITE);
    return RecordingPage::IsLinkOnline();
  }
  void Open() { SetEvent(gate_); }

 private:
  HANDLE gate_;
};

// A link-watch answer counts only for the channel it was asked on: when the cable was plugged (the channel
// switched to it), the device was lost or it reconnected before the answer came back, the answer is
// dropped; on the same channel it is acted on.
TEST_F(DeviceOptionTest, ALinkAnswerForAChannelThatChangedSinceIsDropped) {
  struct Case {
    const char* name;
    std::function<void(CHidCommandChannel&)> change;
    bool shown;  // before the question
    int online;  // the answer
    std::vector<LPARAM> linkStates;
  };
  const Case cases[] = {
      {"a cable plugged", [](CHidCommandChannel& ch) {
         ch.SetOpen(false);
         ch.SetLinkMode(CHidCommandChannel::LINK_KIND_CABLE);
         ch.SetOpen(true);
       }, true, 0, {}},
      {"the device lost", [](CHidCommandChannel& ch) { ch.SetOpen(false); }, false, 1, {}},
      {"a reconnect", [](CHidCommandChannel& ch) {
         ch.SetOpen(false);
         ch.SetOpen(true);
       }, false, 1, {}},
      {"the same channel", [](CHidCommandChannel&) {}, false, 1, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* page = wnd_.AddPage(new GatedLinkPage());
    page->SetMainWindow(wnd_.GetHWND());
    entry_->SetDevice(page);
    CHidCommandChannel& channel = page->GetCommandChannel();
    channel.SetLinkMode(CHidCommandChannel::LINK_KIND_RECEIVER);
    channel.SetOpen(true);
    entry_->SetVisible(c.shown);
    page->online = c.online;
    wnd_.linkStates.clear();
    entry_->OnTimer(TIMER_DEVICE_LINK_WATCH);
    wnd_.pm().KillTimer(entry_);
    c.change(channel);
    page->Open();
    ASSERT_TRUE(clocktest::WaitUntil([&] {
      clocktest::HandleMessages();
      return page->ArePeriodicExchangesIdle();
    }));
    std::vector<LPARAM> states;
    for (const auto& state : wnd_.linkStates) states.push_back(state.present);
    EXPECT_EQ(states, c.linkStates);
    EXPECT_EQ(entry_->IsShown(), c.shown || !c.linkStates.empty());
    entry_->SetDevice(nullptr);
    channel.SetOpen(false);
  }
}

TEST_F(DeviceOptionTest, SyncRequestsWithinTheDelayGiveOneSync) {
  entry_->SetDevice(page_);
  entry_->StartSyncTimer(500);
  Advance(Clock(), 300);
  entry_->StartSyncTimer(500);
  Advance(Clock(), 1000);
  EXPECT_EQ(page_->Logged(), std::vector<std::string>{"800 sync"});
  entry_->StartSyncTimer(50);
  Advance(Clock(), 100);
  EXPECT_EQ(page_->Count("sync"), 2);
}

TEST_F(DeviceOptionTest, HookTimersCallOnceAndOtherIdsDoNothing) {
  entry_->SetDevice(page_);
  wnd_.pm().SetTimer(entry_, 1003, 10);
  wnd_.pm().SetTimer(entry_, 1004, 20);
  wnd_.pm().SetTimer(entry_, 1006, 10);
  wnd_.pm().SetTimer(entry_, 999, 10);
  Advance(Clock(), 200);
  EXPECT_EQ(page_->Logged(), (std::vector<std::string>{"10 1003", "20 1004"}));
  EXPECT_FALSE(wnd_.pm().HasTimer(entry_, 1003));
  wnd_.pm().KillTimer(entry_);
}

TEST_F(DeviceOptionTest, WithoutAPageEveryTimerIsOnlyKilled) {
  for (UINT id : {1000u, 1001u, 1002u, 1003u, 1004u, 1005u, 1007u}) wnd_.pm().SetTimer(entry_, id, 10);
  Advance(Clock(), 50);
  for (UINT id : {1000u, 1001u, 1002u, 1003u, 1004u, 1005u, 1007u}) EXPECT_FALSE(wnd_.pm().HasTimer(entry_, id)) << id;
  EXPECT_TRUE(page_->Logged().empty());
  // The link watch is armed only for an attached page with an open channel.
  entry_->StartPresenceTimer(2000);
  EXPECT_FALSE(wnd_.pm().HasTimer(entry_, TIMER_DEVICE_LINK_WATCH));
  entry_->SetDevice(page_);
  entry_->StartPresenceTimer(2000);
  EXPECT_FALSE(wnd_.pm().HasTimer(entry_, TIMER_DEVICE_LINK_WATCH));
  page_->GetCommandChannel().SetOpen(true);
  entry_->StartPresenceTimer(2000);
  EXPECT_TRUE(wnd_.pm().HasTimer(entry_, TIMER_DEVICE_LINK_WATCH));
  page_->GetCommandChannel().SetOpen(false);
}

TEST_F(DeviceOptionTest, FrameTickRepaintsTheSelectPanelOnlyWhenSelectedAndActive) {
  // Without a select panel the tick only pushes the frame; the page under test has none, so the check
  // is that the frame is pushed whatever the selection and activity.
  entry_->SetDevice(page_);
  page_->GetCommandChannel().SetOpen(true);
  page_->SetWindowActive(0);
  wnd_.pm().SetTimer(entry_, TIMER_DEVICE_FRAME, 10);
  Advance(Clock(), 30);
  EXPECT_EQ(page_->frames.load(), 3);
  page_->GetCommandChannel().SetOpen(false);
  Advance(Clock(), 30);
  EXPECT_EQ(page_->frames.load(), 4);
}

// The frame tick against a mouse page whose light thread runs: the push rests while the frame stands
// still and comes back for the thread's next frame, for the page coming on screen and under synchronised
// lighting.
class LitMousePage : public CMoraventMouseDevice {
 public:
  LitMousePage() { SetLedCount(15); }
  void Light(BYTE mode, LightRgb color) {
    LightParams p{};
    p.LightMode = mode;
    p.Brightness = 4;
    p.Speed = 4;
    p.Red = color.red;
    p.Green = color.green;
    p.Blue = color.blue;
    StoreLightParams(p);
    PublishLightState(mode, 4);
  }
  bool PushLedFrame() override {
    const bool changed = CMoraventMouseDevice::PushLedFrame();
    pushes.push_back({mark->Now(), GetLedColor(0), changed});
    return changed;
  }
  struct Push {
    uint64_t at;
    DWORD led0;
    bool changed;
  };
  std::vector<Push> pushes;
  TimeMark* mark = nullptr;
};

class FrameTickTest : public DeviceOptionTest {
 protected:
  void SetUp() override {
    DeviceOptionTest::SetUp();
    lit_ = wnd_.AddPage(new LitMousePage());
    lit_->mark = &mark_;
    entry_->SetDevice(lit_);
    lit_->GetCommandChannel().SetOpen(true);
  }
  void TearDown() override {
    lit_->StopLightThread();
    DeviceOptionTest::TearDown();
  }
  // Moves the clock a millisecond at a time, running the timers and what the light thread hands over,
  // the light thread at rest (done with the step the clock gave it) before the next millisecond: the
  // pushes then follow the thread's frames however slow the machine.
  void Run(uint64_t ms) {
    for (uint64_t i = 0; i < ms; ++i) {
      Clock().Advance(1);
      duitest::Pump();
      ASSERT_TRUE(clocktest::Settle(clocktest::HandleMessages));
    }
  }
  // Runs a change that wakes the light thread, and waits (in real time) until the thread has looked
  // at it and waits again.
  void ChangeLight(const std::function<void()>& change) {
    const uint64_t waits = lit_->GetLightEngine().Progress().waits.load();
    change();
    ASSERT_TRUE(duitest::PumpUntil([&] { return lit_->GetLightEngine().Progress().waits.load() > waits; }));
  }
  void StartThread() { ChangeLight([&] { lit_->StartLightThread(); }); }
  size_t PushesSince(uint64_t from) const {
    return std::count_if(lit_->pushes.begin(), lit_->pushes.end(), [&](const auto& p) { return p.at >= from; });
  }
  static DWORD Red(BYTE r) { return LedFrame::Pack(r, 0, 0, 255); }

  LitMousePage* lit_ = nullptr;
};

TEST_F(FrameTickTest, AStandingFrameRestsThePushUntilTheLightThreadHasANewOne) {
  lit_->Light(3, {200, 0, 0});
  StartThread();
  entry_->OnTimer(TIMER_DEVICE_FRAME);  // the ticks as the connect step starts them
  Run(1000);
  ASSERT_FALSE(lit_->pushes.empty());
  EXPECT_EQ(lit_->pushes.back().led0, Red(200));
  EXPECT_LE(lit_->pushes.size(), 3u) << "a static colour is pushed until it shows, then the push rests";
  EXPECT_FALSE(wnd_.pm().HasTimer(entry_, TIMER_DEVICE_FRAME));

  // A new colour: the thread draws it and wakes the push, which shows it and rests again.
  ChangeLight([&] { lit_->Light(3, {90, 0, 0}); });
  const uint64_t changed = mark_.Now();
  Run(100);
  ASSERT_TRUE(duitest::PumpUntil([&] { return !lit_->pushes.empty() && lit_->pushes.back().led0 == Red(90); }));
  EXPECT_LE(PushesSince(changed), 2u);
  EXPECT_FALSE(wnd_.pm().HasTimer(entry_, TIMER_DEVICE_FRAME));

  // Synchronised lighting writes the frame while the push rests: turning it on brings the push back.
  ChangeLight([&] { lit_->SetLightSync(true); });
  const uint64_t synced = mark_.Now();
  for (int led = 0; led < 15; ++led) lit_->SetLedColor(led, Red(33));
  Run(30);
  ASSERT_FALSE(lit_->pushes.empty());
  EXPECT_EQ(lit_->pushes.back().led0, Red(33));
  EXPECT_GE(PushesSince(synced), 2u) << "on its period";
  ChangeLight([&] { lit_->SetLightSync(false); });
  Run(100);

  // The page coming on screen has its lights repainted at once, the frame unchanged.
  lit_->SetVisible(false);
  lit_->SetVisible(true);
  const uint64_t shown = mark_.Now();
  Run(30);
  ASSERT_EQ(PushesSince(shown), 1u);
  EXPECT_TRUE(lit_->pushes.back().changed) << "a repaint of every light";
}

TEST_F(FrameTickTest, AMovingFramePushesOnItsPeriodAndWaitsOnlyForTheNextStep) {
  struct Case {
    const char* name;
    BYTE mode;
    bool sync;
    size_t atMost, atLeast;  // pushes in a second
  };
  const Case cases[] = {
      // Spectrum at speed 4: a step every counted tick, 2 ms on this clock: the period's 100 a second.
      {"a fast effect", 1, false, 101, 99},
      // Synchronised lighting writes the frame on its own pace: the period, though the thread pauses.
      {"synchronised lighting", 3, true, 101, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lit_->pushes.clear();
    lit_->Light(c.mode, {200, 0, 0});
    lit_->SetLightSync(c.sync);
    StartThread();
    entry_->OnTimer(TIMER_DEVICE_FRAME);
    const uint64_t from = mark_.Now() + 1;
    Run(1000);
    EXPECT_LE(PushesSince(from), c.atMost);
    EXPECT_GE(PushesSince(from), c.atLeast);
    lit_->StopLightThread();
    lit_->SetLightSync(false);
  }
  // A slow step (the running light at speed 0: 16 counted ticks, 32 ms here) is pushed when it comes,
  // not on every period in between (96 of them).
  lit_->pushes.clear();
  LightParams p{};
  p.LightMode = 5;
  p.Brightness = 4;
  p.MultiColor = 1;
  lit_->GetLightEngine().SetLightParams(p);
  lit_->GetLightEngine().State().SetMode(5);
  lit_->GetLightEngine().State().SetSpeed(0);
  StartThread();
  entry_->OnTimer(TIMER_DEVICE_FRAME);
  const uint64_t from = mark_.Now() + 1;
  Run(960);
  // (A push that ran just before the step it waited for comes again a period later.)
  EXPECT_LE(PushesSince(from), 2u * 960 / 32 + 2);
  EXPECT_GE(PushesSince(from), 960u / 32 - 1);
}

// The keyboard's push: in light editing it shows each frame once the light thread has made it (its
// external colour, new every 48 ms, is pushed when it comes, not on each of the period's ticks between);
// outside light editing its buttons show no light, and nothing is pushed while the thread goes on.
class LitKeyboardPage : public CMoraventKeyboardDevice {
 public:
  LitKeyboardPage() { SetLedCount(170); }
  void Light(BYTE mode) {
    LightParams p{};
    p.LightMode = mode;
    p.Brightness = 4;
    StoreLightParams(p);
    PublishLightState(mode, 0);
  }
  bool PushLedFrame() override {
    ++pushes;
    return CMoraventKeyboardDevice::PushLedFrame();
  }
  int pushes = 0;
};

TEST_F(FrameTickTest, TheKeyboardsPushFollowsItsFramesInLightEditingAndRestsOutsideIt) {
  lit_->StopLightThread();
  auto* keyboard = wnd_.AddPage(new LitKeyboardPage());
  entry_->SetDevice(keyboard);
  keyboard->GetCommandChannel().SetOpen(true);
  keyboard->Light(30);
  const uint64_t waits = keyboard->GetLightEngine().Progress().waits.load();
  keyboard->StartLightThread();
  ASSERT_TRUE(duitest::PumpUntil([&] { return keyboard->GetLightEngine().Progress().waits.load() > waits; }));
  entry_->OnTimer(TIMER_DEVICE_FRAME);
  const auto run = [&](uint64_t ms) {
    for (uint64_t i = 1; i <= ms; ++i) {
      if (i % 48 == 0) {
        const int32_t colour[6] = {static_cast<int32_t>(i & 0xFF), 7, 9, 0, 0, 0};
        keyboard->OnMusicBands(colour, 6);
      }
      Clock().Advance(1);
      duitest::Pump();
      ASSERT_TRUE(clocktest::Settle(clocktest::HandleMessages));
    }
  };
  struct Case {
    const char* name;
    int functionMode;
    int atMost, atLeast;  // pushes in 960 ms: 20 new colours
  };
  const Case cases[] = {
      {"light editing", 1, 22, 19},
      {"key editing", 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keyboard->ShowFunctionMode(c.functionMode);
    run(48);  // the repaint the new mode asks for
    keyboard->pushes = 0;
    const uint32_t frames = keyboard->GetLedFrame().Changes();
    run(960);
    EXPECT_GT(keyboard->GetLedFrame().Changes(), frames) << "the light thread went on";
    EXPECT_LE(keyboard->pushes, c.atMost);
    EXPECT_GE(keyboard->pushes, c.atLeast);
    if (c.atMost == 0) {
      EXPECT_FALSE(wnd_.pm().HasTimer(entry_, TIMER_DEVICE_FRAME));
    }
  }
  keyboard->StopLightThread();
  keyboard->GetCommandChannel().SetOpen(false);
}

TEST_F(FrameTickTest, TheEntrysTimersSendNoTimerNotification) {
  struct TimerNotes : INotifyUI {
    int seen = 0;
    void Notify(TNotifyUI& msg) override { seen += msg.sType == DUI_MSGTYPE_TIMER ? 1 : 0; }
  } notes;
  wnd_.pm().AddNotifier(&notes);
  lit_->Light(1, {200, 0, 0});
  StartThread();
  entry_->OnTimer(TIMER_DEVICE_FRAME);
  entry_->StartSyncTimer(50);
  Run(200);
  EXPECT_GT(lit_->pushes.size(), 10u);
  EXPECT_EQ(notes.seen, 0);
  wnd_.pm().RemoveNotifier(&notes);
}

}  // namespace
