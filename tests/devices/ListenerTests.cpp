// The listener threads against the simulated mouse's consumer collection: each page's table of codes
// (what runs on the listener thread, what reaches the user-interface thread), the sync request and its
// delay, stopping a thread that waits in a read, and events that arrive after their page is gone.
#include <gtest/gtest.h>
#include <plat/debug.h>

#include <algorithm>
#include <memory>

#include "../common/ClockTestMessages.h"
#include "DeviceListener.h"
#include "PageTestSupport.h"
#include "devsim/devsim.h"

using namespace pagetest;

namespace {

class ListenerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpEnvironment(); }

  void SetUp() override {
    clock_ = std::make_unique<plat::ScopedVirtualClock>(50000);
    wnd_.clock = &mark_;
    ASSERT_NE(wnd_.Open(), nullptr);
    entry_ = wnd_.AddDeviceOption();
    ASSERT_NE(entry_, nullptr);
    mouse_ = devsim::AttachWiredMouse();
    mark_.Reset();
  }
  void TearDown() override {
    DropPage();
    mouse_.reset();
    wnd_.Destroy();
    clock_.reset();
  }

  RecordingPage* MakePage() {
    page_ = wnd_.AddPage(new RecordingPage());
    page_->clock = &mark_;
    entry_->SetDevice(page_);
    return page_;
  }
  void DropPage() {
    if (page_ == nullptr) return;
    entry_->SetDevice(nullptr);
    wnd_.Root()->Remove(page_, true);
    delete page_;
    page_ = nullptr;
  }
  bool SyncArmed() { return wnd_.pm().HasTimer(entry_, TIMER_DEVICE_SYNC); }
  // Waits for the sync request that follows the codes and for the calls they are expected to make: a
  // code earlier in the list may arm the sync itself, so an armed sync alone says nothing of the rest.
  bool SendThenSettle(const std::vector<uint16_t>& codes, size_t listenerCalls = 0, size_t uiCalls = 0) {
    for (uint16_t code : codes) mouse_->SendEvent(code);
    mouse_->SendEvent(INPUT_SYNC_REQUEST);
    bool settled = duitest::PumpUntil([&] {
      return SyncArmed() && page_->ListenerCalls().size() >= listenerCalls && page_->Calls().size() >= uiCalls;
    });
    // A later code re-arms the sync: every code is read and handed on before the test moves the clock.
    settled = clocktest::Settle(clocktest::HandleMessages) && settled;
    duitest::Pump();
    return settled;
  }

  std::unique_ptr<plat::ScopedVirtualClock> clock_;
  TimeMark mark_;
  HostWnd wnd_;
  CDeviceOptionUI* entry_ = nullptr;
  RecordingPage* page_ = nullptr;
  std::unique_ptr<devsim::MouseModel> mouse_;
};

struct TableCase {
  const char* name;
  const ListenerProfile* profile;
  ListenerSlot slot;
  int interfaceType;
  std::vector<uint16_t> codes;
  std::vector<std::string> listenerCalls;  // on the listener thread
  std::vector<std::string> uiCalls;        // on the user-interface thread (the sync excepted)
  bool notesProfileSync;
  uint64_t syncDelayMs;
  const char* exitLine;  // the thread's last line, exactly
};

class ListenerTableTest : public ListenerTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(ListenerTableTest, CodesGoWhereThePageTableSends) {
  const TableCase& c = GetParam();
  RecordingPage* page = MakePage();
  page->ConfigureListener(c.slot, c.interfaceType, c.profile);
  ASSERT_TRUE(page->OpenListenerInterface(mouse_->EventPath().c_str(), c.interfaceType));
  EXPECT_TRUE(page->IsListenerInterfaceOpen(c.interfaceType));
  ASSERT_TRUE(SendThenSettle(c.codes, c.listenerCalls.size(), c.uiCalls.size()));
  EXPECT_EQ(page->ListenerCalls(), c.listenerCalls);
  EXPECT_EQ(page->Calls(), c.uiCalls);
  EXPECT_EQ(page->TakeProfileSyncRequest(), c.notesProfileSync);
  EXPECT_FALSE(page->TakeProfileSyncRequest());
  EXPECT_EQ(page->offThreadUiCalls.load(), 0);
  EXPECT_EQ(page->onUiThreadListenerCalls.load(), 0);

  // The sync runs once, the page's delay after the request reached the user-interface thread.
  mark_.Reset();
  Advance(*clock_, c.syncDelayMs - 10);
  EXPECT_EQ(page->Count("sync"), 0);
  Advance(*clock_, 10);
  EXPECT_EQ(page->Count("sync"), 1);
  Advance(*clock_, 1000);
  EXPECT_EQ(page->Count("sync"), 1);
  plat::DebugCapture capture;
  page->CloseListenerInterface(c.interfaceType);
  EXPECT_FALSE(page->IsListenerInterfaceOpen(c.interfaceType));
  const std::vector<std::string> lines = capture.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.exitLine)), 1);
}

using S = ListenerSlot;
constexpr const char* kPadExit = "MS设备同步线程设定退出";
constexpr const char* kKeyboardMouseExit = "MS 设备同步线程设定退出";
INSTANTIATE_TEST_SUITE_P(
    Pages, ListenerTableTest,
    ::testing::Values(
        TableCase{"MousePad", &kMousePadListener, S::First, 3,
                  {0x404, 0x404, 0x404, 0x404, 0x402, 0x403, 0x503, 0x1002}, {}, {}, false, 500, kPadExit},
        TableCase{"Headset", &kHeadsetListener, S::First, 7, {0x404, 0x1002}, {}, {}, false, 500, kPadExit},
        TableCase{"KeyboardCable", &kKeyboardListener, S::First, 1, {0x503, 0x603, 0x404, 0x403, 0x402, 0x1002},
                  {"key 3 1", "key 3 2"}, {"event 0x503", "event 0x404", "event 0x403", "event 0x1002"}, true, 50,
                  kKeyboardMouseExit},
        TableCase{"KeyboardReceiver", &kKeyboardReceiverListener, S::Second, 9, {0x503, 0x603, 0x402, 0x1121},
                  {}, {"event 0x503", "event 0x603", "event 0x1121"}, true, 50, kKeyboardMouseExit},
        TableCase{"MouseCable", &kMouseListener, S::First, 2, {0x403, 0x404, 0x402, 0x1002, 0x1121},
                  {"reactive"}, {"event 0x404", "event 0x1002", "event 0x1121"}, false, 50, kKeyboardMouseExit},
        TableCase{"MouseReceiver", &kMouseReceiverListener, S::Second, 6, {0x403, 0x1002},
                  {}, {"event 0x403", "event 0x1002"}, false, 50, kKeyboardMouseExit}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

TEST_F(ListenerTest, ClosingReleasesAThreadBlockedInItsReadAtOnceAndItRestarts) {
  RecordingPage* page = MakePage();
  page->ConfigureListener(S::First, 2, &kMouseListener);
  size_t before = ThreadCount();
  plat::DebugCapture capture;
  ASSERT_TRUE(page->OpenListenerInterface(mouse_->EventPath().c_str(), 2));
  CHidDevice& device = page->GetListenerChannel().CableDevice();
  ASSERT_TRUE(duitest::PumpUntil([&] { return device.IsReadPending(); }));
  EXPECT_EQ(ThreadCount(), before + 1);

  // The virtual clock stands still: a stop that waited for its time-out would never return.
  page->CloseListenerInterface(2);
  EXPECT_FALSE(page->Listener(S::First).IsRunning());
  EXPECT_FALSE(page->IsListenerInterfaceOpen(2));
  EXPECT_FALSE(device.IsOpen());
  EXPECT_TRUE(capture.Contains("线程退出：：对象处于激发状态"));
  EXPECT_FALSE(capture.Contains("超时"));
  EXPECT_TRUE(capture.Contains(kKeyboardMouseExit));
  EXPECT_TRUE(duitest::PumpUntil([&] { return ThreadCount() == before; }));

  // Reopened, the listener hears the device again; a reopen of an open interface replaces its thread.
  ASSERT_TRUE(page->OpenListenerInterface(mouse_->EventPath().c_str(), 2));
  ASSERT_TRUE(page->ReopenListenerInterface(mouse_->EventPath().c_str(), 2));
  ASSERT_TRUE(SendThenSettle({0x1002}));
  EXPECT_EQ(page->Count("event 0x1002"), 1);
  EXPECT_EQ(ThreadCount(), before + 1);
  DropPage();
  EXPECT_TRUE(duitest::PumpUntil([&] { return ThreadCount() == before; }));
}

TEST_F(ListenerTest, SyncInterfaceOpensOnceAndAFailedOpenIdlesUntilClosed) {
  RecordingPage* page = MakePage();
  page->ConfigureListener(S::First, 3, &kMousePadListener);
  size_t before = ThreadCount();
  ASSERT_TRUE(page->OpenSyncInterface(mouse_->EventPath().c_str()));
  HANDLE firstThreadArgs = page->GetListenerChannel().CableDevice().GetHandle();
  EXPECT_TRUE(page->OpenSyncInterface(L"\\\\?\\hid#vid_0000&pid_0000#none"));  // already open: nothing
  EXPECT_EQ(page->GetListenerChannel().CableDevice().GetHandle(), firstThreadArgs);
  EXPECT_EQ(ThreadCount(), before + 1);
  page->CloseSyncInterface();
  EXPECT_FALSE(page->Listener(S::First).IsRunning());

  // A path that does not open leaves the flag clear; the thread idles and a close still stops it.
  EXPECT_FALSE(page->OpenSyncInterface(L"\\\\?\\hid#vid_0000&pid_0000#none"));
  EXPECT_FALSE(page->IsListenerInterfaceOpen(3));
  EXPECT_TRUE(page->Listener(S::First).IsRunning());
  page->CloseSyncInterface();
  EXPECT_FALSE(page->Listener(S::First).IsRunning());
  EXPECT_TRUE(duitest::PumpUntil([&] { return ThreadCount() == before; }));
  // A type the page has no interface for does nothing.
  EXPECT_FALSE(page->OpenListenerInterface(mouse_->EventPath().c_str(), 6));
  EXPECT_FALSE(page->Listener(S::Second).IsRunning());
}

TEST_F(ListenerTest, AFailedReadWaitsItsMillisecondOnTheClockAndIsTriedAgain) {
  RecordingPage* page = MakePage();
  page->ConfigureListener(S::First, 2, &kMouseListener);
  mouse_->InjectHostFault(devsim::ModelInterface::Events, {.kind = devsim::HostFaultKind::ReadFails, .count = 3});
  auto triesLeft = [&] {
    const auto faults = mouse_->HostFaults(devsim::ModelInterface::Events);
    return faults.empty() ? 0 : faults[0].count;
  };
  const size_t sleepers = plat::VirtualClockWaiters();
  ASSERT_TRUE(page->OpenListenerInterface(mouse_->EventPath().c_str(), 2));
  // Each failed read is followed by a wait on the stop event that only the clock ends: no spinning.
  for (int left = 2; left >= 0; --left) {
    ASSERT_TRUE(duitest::PumpUntil([&] { return triesLeft() == left && plat::VirtualClockWaiters() > sleepers; }))
        << "tries left " << triesLeft();
    clock_->Advance(1);
  }
  // Then the listener reads again and hears the device.
  CHidDevice& device = page->GetListenerChannel().CableDevice();
  ASSERT_TRUE(duitest::PumpUntil([&] { return device.IsReadPending(); }));
  ASSERT_TRUE(SendThenSettle({0x1002}, 0, 1));
  EXPECT_EQ(page->Count("event 0x1002"), 1);
}

TEST_F(ListenerTest, AStopBeforeTheThreadRunsIsNotLost) {
  RecordingPage* page = MakePage();
  page->ConfigureListener(S::First, 2, &kMouseListener);
  // Started and stopped at once, many times over: every stop must find its thread and end it.
  for (int i = 0; i < 50; ++i) {
    page->StartListenerThread(2);
    page->StopListenerThread(2);
    ASSERT_FALSE(page->Listener(S::First).IsRunning());
  }
}

TEST_F(ListenerTest, EventsOfAPageThatIsGoneAreDropped) {
  RecordingPage* page = MakePage();
  page->ConfigureListener(S::First, 2, &kMouseListener);
  std::shared_ptr<std::atomic<int>> events = page->deviceEvents;
  plat::DebugCapture capture;
  ASSERT_TRUE(page->OpenListenerInterface(mouse_->EventPath().c_str(), 2));
  mouse_->SendEvent(0x1002);
  mouse_->SendEvent(INPUT_SYNC_REQUEST);
  auto syncSeen = [&] {
    for (const std::string& line : capture.Lines())
      if (line == "接收到自动添加设备的同步信息要求") return true;
    return false;
  };
  // Waited for without running the window's messages, so that nothing reaches the page.
  ASSERT_TRUE(clocktest::WaitUntil(syncSeen));
  // The thread is joined, so both events are queued for the user-interface thread; the page goes first.
  page->StopListeners();
  DropPage();
  duitest::Pump();
  EXPECT_EQ(events->load(), 0);
  EXPECT_FALSE(SyncArmed());
}

}  // namespace
