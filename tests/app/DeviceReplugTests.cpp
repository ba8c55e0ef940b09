// A device unplugged and plugged back, in the main window of this process on the virtual clock with the
// simulated devices: however soon it comes back (0, 1, 5 or 20 ms of the clock between the two), whatever
// the window is doing (nothing, a question box open, the device silent when it is back), its removal is a
// detach, it is connected again, and it takes the profile. One table: the wired mouse, the receiver's mouse,
// the cable keyboard and the keyboard through its receiver x the four gaps x the three states, each row
// twenty replugs in a row.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "KeyboardSettingsBlock.h"
#include "MainWndFixture.h"
#include "MouseSettingsBlock.h"
#include "devsim/devsim.h"

namespace {

using namespace DuiLib;

enum class Kind { WiredMouse, ReceiverMouse, CableKeyboard, ReceiverKeyboard };
enum class When { Idle, QuestionOpen, SilentAtReplug };

struct Row {
  Kind kind;
  int gapMs;
  When when;
};

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  static const char* const kinds[] = {"WiredMouse", "ReceiverMouse", "CableKeyboard", "ReceiverKeyboard"};
  static const char* const whens[] = {"Idle", "QuestionOpen", "SilentAtReplug"};
  return std::string(kinds[static_cast<int>(info.param.kind)]) + "_" + std::to_string(info.param.gapMs) + "ms_" +
         whens[static_cast<int>(info.param.when)];
}

constexpr int kRounds = 20;

// Moves the virtual clock on by 5 ms whenever every other thread is at rest, as apptest::ClockDriver does,
// and holds it while a replug is made, so that the gap between the unplug and the plug is the row's. While
// a silent device's growing pauses are waited out, the steps may be longer.
class HeldClockDriver {
 public:
  HeldClockDriver()
      : thread_([this] {
          while (!stop_.load()) {
            if (clocktest::AtRest()) {
              std::lock_guard<std::mutex> hold(lock_);
              if (!held_) plat::AdvanceVirtualClock(stepMs_);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~HeldClockDriver() {
    stop_.store(true);
    thread_.join();
  }
  void Hold(bool held) {
    std::lock_guard<std::mutex> hold(lock_);
    held_ = held;
  }
  void SetStep(uint64_t ms) {
    std::lock_guard<std::mutex> hold(lock_);
    stepMs_ = ms;
  }

 private:
  std::mutex lock_;
  bool held_ = false;
  uint64_t stepMs_ = 5;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

size_t Count(const plat::DebugCapture& log, const std::string& text) {
  size_t n = 0;
  for (const std::string& line : log.Lines()) n += line.find(text) != std::string::npos;
  return n;
}

class DeviceReplugTest : public MainWndTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    driver_ = std::make_unique<HeldClockDriver>();
    const Kind kind = GetParam().kind;
    switch (kind) {
      case Kind::WiredMouse: model_ = devsim::AttachWiredMouse(); break;
      case Kind::ReceiverMouse: model_ = devsim::AttachSecondReceiver(); break;
      case Kind::CableKeyboard: model_ = devsim::AttachWiredKeyboard(); break;
      case Kind::ReceiverKeyboard: {
        // The cable first, the receiver after it (its rows follow the cable's), then the cable pulled: the
        // page talks through the receiver.
        auto cable = devsim::AttachWiredKeyboard();
        page_ = window_->KeyboardPages()[0];
        ASSERT_TRUE(Ready()) << "the cable keyboard was never connected";
        model_ = devsim::AttachReceiverKeyboard({.keyboard = cable->SharedState()});
        ASSERT_TRUE(apptest::PumpUntil([&] { return window_->HidInterfaces()[2].attached != 0; }));
        cable.reset();
        ASSERT_TRUE(apptest::PumpUntil([&] { return page_->GetCommandChannel().IsReceiverLink() && Ready(); }));
        break;
      }
    }
    page_ = kind == Kind::WiredMouse      ? window_->MousePages()[0]
            : kind == Kind::ReceiverMouse ? window_->MousePages()[1]
                                          : window_->KeyboardPages()[0];
    ASSERT_TRUE(Ready()) << "the device was never connected";
  }

  void TearDown() override {
    apptest::EndMainWindow(window_, hwnd_);
    window_ = nullptr;
    driver_.reset();
    model_.reset();
    MainWndTest::TearDown();
  }

  bool IsMouse() const { return GetParam().kind == Kind::WiredMouse || GetParam().kind == Kind::ReceiverMouse; }

  // The page's device connected, read and holding the profile on screen, its entry shown.
  bool Ready() {
    return apptest::PumpUntil([&] {
      const CHidCommandChannel& channel = page_->GetCommandChannel();
      const int position = EntryPosition();
      return channel.IsOpen() && !channel.IsSilent() && page_->IsConnectFinished() && !page_->IsBehindScreen() &&
             position >= 0 && Entries()[position]->IsShown();
    });
  }
  int EntryPosition() {
    const std::vector<CDeviceOptionUI*> entries = Entries();
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i]->GetDevice() == page_) return static_cast<int>(i);
    return -1;
  }

  int DeviceRate() {
    const std::vector<uint8_t> block = model_->Engine().SettingsBlock(0);
    return block[IsMouse() ? MouseSettingsBlock::kPollingItem : KeyboardSettingsBlock::kPollingRate];
  }
  // The user picks a polling rate on the page.
  void PickRate(int option) {
    MakeCurrent(page_);
    if (IsMouse()) {
      window_->OnPollingRateSelect(option);
      return;
    }
    const std::wstring name = L"polling_rate_option_" + std::to_wstring(option);
    auto* choice = dynamic_cast<COptionUI*>(window_->PaintManager().FindSubControlByName(page_, name.c_str()));
    ASSERT_NE(choice, nullptr);
    choice->Selected(true, false);
    TNotifyUI msg{};
    msg.sType = DUI_MSGTYPE_SELECTCHANGED;
    msg.pSender = choice;
    window_->OnKeyboardSetting(msg);
  }

  // On the user's thread: the device pulled and put back with the row's gap of the clock between the two.
  void Replug() {
    driver_->Hold(true);
    model_->Unplug();
    for (int ms = 0; ms < GetParam().gapMs; ++ms) {
      clocktest::Settle();
      plat::AdvanceVirtualClock(1);
    }
    model_->Plug();
    driver_->Hold(false);
  }

  std::unique_ptr<HeldClockDriver> driver_;
  std::unique_ptr<devsim::DeviceModel> model_;
  CMoraventUSBDevice* page_ = nullptr;
};

TEST_P(DeviceReplugTest, EveryReplugIsADetachANewConnectAndTheDeviceTakesTheProfile) {
  const Row row = GetParam();
  const std::string detachLine = IsMouse() ? "删除一个鼠标设备" : "删除一个键盘设备";
  const std::string attachLine = IsMouse() ? "添加一个鼠标设备" : "添加一个键盘设备";
  const std::string connectLine = "device connect finished: ";
  CHidCommandChannel& channel = page_->GetCommandChannel();
  int rate = DeviceRate();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    plat::DebugCapture log;
    const unsigned connection = channel.GetConnectionCount();
    if (row.when == When::SilentAtReplug) {
      model_->InjectFault({.kind = devsim::FaultKind::NoReply, .count = -1});
      driver_->SetStep(25);  // the silence is found after time-outs, and the device again after a pause
    }

    // The user's thread pulls the device and puts it back, and (with the question open) waits there for
    // the device's return before answering the question.
    std::atomic<bool> done{false};
    std::string failure;
    std::thread user([&] {
      HWND box = nullptr;
      if (row.when == When::QuestionOpen && (box = apptest::WaitForWindow(L"MsgWnd")) == nullptr) {
        failure = "the question never came";
        done.store(true);
        return;
      }
      Replug();
      if (box != nullptr) {
        // Both interfaces left and came back, and the device was connected and read, all under the question.
        if (!clocktest::WaitUntil([&] {
              return Count(log, detachLine) >= 2 && Count(log, attachLine) >= 2 && Count(log, connectLine) >= 1;
            }))
          failure = "with the question open, the device was not found again";
        std::string error;
        plat::AutomationPerform(box, L"cancel_btn", "click", L"", &error);
      }
      done.store(true);
    });
    if (row.when == When::QuestionOpen) window_->NewProfile();  // the question's modal loop runs here
    ASSERT_TRUE(apptest::PumpUntil([&] { return done.load(); }));
    user.join();
    EXPECT_EQ(failure, "");

    // Its removal was a detach of both interfaces, its arrival an attach of both.
    ASSERT_TRUE(apptest::PumpUntil([&] { return Count(log, attachLine) >= 2 && channel.IsOpen(); }))
        << "the device was not attached again";
    EXPECT_EQ(Count(log, detachLine), 2u);
    EXPECT_GT(channel.GetConnectionCount(), connection);
    if (row.when == When::SilentAtReplug) {
      ASSERT_TRUE(apptest::PumpUntil([&] { return channel.IsSilent(); })) << "the silence was never found";
      model_->ClearFaults();
    }
    ASSERT_TRUE(Ready()) << "the device back was not connected";
    driver_->SetStep(5);
    EXPECT_EQ(Count(log, connectLine), 1u);
    EXPECT_EQ(Count(log, attachLine), 2u);
    EXPECT_EQ(DeviceRate(), rate);

    // The page takes the device again: a pick reaches it.
    rate = rate % 3 + 1;
    ASSERT_NO_FATAL_FAILURE(PickRate(rate));
    // The write ends off the window's thread: the next round pulls a device that took it whole.
    ASSERT_TRUE(apptest::PumpUntil([&] { return DeviceRate() == rate && page_->IsDeviceSettled(); }))
        << "the pick did not reach the device";
    if (HasFatalFailure()) return;
  }
}

std::vector<Row> AllRows() {
  std::vector<Row> rows;
  for (Kind kind : {Kind::WiredMouse, Kind::ReceiverMouse, Kind::CableKeyboard, Kind::ReceiverKeyboard})
    for (int gap : {0, 1, 5, 20})
      for (When when : {When::Idle, When::QuestionOpen, When::SilentAtReplug}) rows.push_back({kind, gap, when});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceReplugTest, ::testing::ValuesIn(AllRows()), RowName);

// The cable pulled while the receiver stays, the device answering every exchange through the receiver
// 1000 ms late: the page moves to the receiver, asks it (a mouse, which has a power status) and reads the
// device on its exchange thread. The window handles the move in less of the clock than one late answer
// takes, and a rate picked while the connect is under way reaches the device after it.
class LateReceiverMoveTest : public DeviceReplugTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    driver_ = std::make_unique<HeldClockDriver>();
    if (IsMouse()) {
      auto cable = devsim::AttachWiredMouse();
      page_ = window_->MousePages()[0];
      ASSERT_TRUE(Ready()) << "the wired mouse was never connected";
      model_ = devsim::AttachReceiverMouse({.mouse = cable->SharedState()});
      cable_ = std::move(cable);
    } else {
      auto cable = devsim::AttachWiredKeyboard();
      page_ = window_->KeyboardPages()[0];
      ASSERT_TRUE(Ready()) << "the cable keyboard was never connected";
      model_ = devsim::AttachReceiverKeyboard({.keyboard = cable->SharedState()});
      cable_ = std::move(cable);
    }
    ASSERT_TRUE(apptest::PumpUntil([&] { return AttachedRows() == 4; })) << "the receiver was never attached";
  }
  void TearDown() override {
    cable_.reset();
    DeviceReplugTest::TearDown();
  }
  size_t AttachedRows() {
    size_t rows = 0;
    for (const HidInterfaceRecord& row : window_->HidInterfaces()) rows += row.attached != 0;
    return rows;
  }

  std::unique_ptr<devsim::DeviceModel> cable_;
};

TEST_P(LateReceiverMoveTest, TheMoveCostsTheWindowNothingAndARatePickedMeanwhileReachesTheDevice) {
  constexpr uint64_t kLate = 1000;
  plat::DebugCapture log;
  CHidCommandChannel& channel = page_->GetCommandChannel();
  const int rate = DeviceRate() % 3 + 1;
  model_->InjectFault({.kind = devsim::FaultKind::LateReply, .count = -1, .delayMs = kLate});
  const uint64_t pulled = plat::ClockNowMs();
  cable_.reset();
  ASSERT_TRUE(apptest::PumpUntil([&] { return channel.IsOpen() && channel.IsReceiverLink(); }));
  EXPECT_LT(plat::ClockNowMs() - pulled, kLate) << "the window waited on the receiver";
  EXPECT_FALSE(page_->IsConnectFinished());
  ASSERT_NO_FATAL_FAILURE(PickRate(rate));
  EXPECT_LT(plat::ClockNowMs() - pulled, kLate) << "the pick waited on the device";
  EXPECT_FALSE(page_->IsConnectFinished());
  driver_->SetStep(25);  // every thread waits on the late device from here

  ASSERT_TRUE(apptest::PumpUntil([&] { return Count(log, "device connect finished: ") > 0; })) << "never connected";
  ASSERT_TRUE(Ready());
  ASSERT_TRUE(apptest::PumpUntil([&] { return DeviceRate() == rate; })) << "the pick did not reach the device";
  EXPECT_EQ(Count(log, "device connect finished: "), 1u);
  EXPECT_EQ(Count(log, "获取2.4G模式失败"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LateReceiverMoveTest,
                         ::testing::Values(Row{Kind::WiredMouse, 0, When::Idle}, Row{Kind::CableKeyboard, 0, When::Idle}),
                         RowName);

}  // namespace
