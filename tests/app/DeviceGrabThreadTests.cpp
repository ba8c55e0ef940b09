// The discovery thread against the simulated bus, on the virtual clock: what it reports to the main
// window (the rows and the records handed in the messages), and how it stops.
#include <gtest/gtest.h>
#include <plat/debug.h>
#include <cfgmgr32.h>
#include <hidsdi.h>
#include <process.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "AppGlobals.h"
#include "AppTestSupport.h"
#include "../common/ThreadWakeUps.h"
#include "DeviceGrabThread.h"
#include "WindowMessages.h"
#include "devsim/devsim.h"

namespace {

using DuiLib::CDuiString;

struct Report {
  bool attach;
  int row;
  HidInterfaceRecord record;
};

class DiscoveryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    apptest::UsePrivateFolders();
    RegisterWindowMessages();
  }

  void SetUp() override {
    handler_ = [this](HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT*) {
      if (msg == WM_DEVICE_ATTACH || msg == WM_DEVICE_DETACH) {
        reports_.push_back({msg == WM_DEVICE_ATTACH, static_cast<int>(wParam),
                            *reinterpret_cast<const HidInterfaceRecord*>(lParam)});
        return true;
      }
      if (msg == WM_SHOW_INSTANCE_MSG) ++shows_;
      return false;
    };
    window_ = apptest::MakeWindow(&handler_, L"discovery");
    g_hMainWnd = window_;
  }

  void TearDown() override {
    Stop();
    DestroyWindow(window_);
    g_hMainWnd = nullptr;
  }

  void Start() {
    args_.stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, DeviceGrabThread, &args_, 0, nullptr));
    ASSERT_NE(thread_, nullptr);
  }

  // Lets the thread run `passes` pauses of 100 ms, handling what it sends meanwhile.
  void Passes(int passes) {
    for (int i = 0; i < passes; ++i) ASSERT_TRUE(apptest::PumpAndAdvance(CDeviceGrabber::kPassPauseMs));
    ASSERT_TRUE(apptest::PumpUntil([] { return plat::VirtualClockWaiters() >= 1; }));
  }

  void Stop() {
    if (thread_ == nullptr) return;
    SetEvent(args_.stopEvent);
    EXPECT_TRUE(apptest::PumpUntil([&] { return WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0; }));
    CloseHandle(thread_);
    CloseHandle(args_.stopEvent);
    thread_ = nullptr;
  }

  std::map<int, Report> Latest() const {
    std::map<int, Report> latest;
    for (const auto& r : reports_) latest[r.row] = r;
    return latest;
  }

  plat::ScopedVirtualClock clock_{1000};
  apptest::Handler handler_;
  HWND window_ = nullptr;
  WorkerThreadArgs args_;
  HANDLE thread_ = nullptr;
  std::vector<Report> reports_;
  int shows_ = 0;
};

TEST_F(DiscoveryTest, PlugAndUnplugReportEachRowWithItsRecord) {
  Start();
  Passes(1);
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(shows_, 1);  // after the first pass, even with nothing found

  struct Case {
    const char* model;
    std::unique_ptr<devsim::MouseModel> (*attach)(const devsim::AttachOptions&);
    int vendorRow, consumerRow;
  };
  const Case cases[] = {{"wired", devsim::AttachWiredMouse, 4, 5},
                        {"receiver", devsim::AttachReceiverMouse, 6, 7},
                        {"second receiver", devsim::AttachSecondReceiver, 10, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    reports_.clear();
    auto mouse = c.attach({});
    Passes(1);
    auto latest = Latest();
    ASSERT_EQ(reports_.size(), 2u);
    ASSERT_TRUE(latest.count(c.vendorRow) && latest.count(c.consumerRow));
    const HidInterfaceRecord& vendor = latest[c.vendorRow].record;
    EXPECT_TRUE(latest[c.vendorRow].attach);
    EXPECT_EQ(vendor.attached, 1);
    EXPECT_EQ(vendor.devicePath, CDuiString(mouse->CommandPath().c_str()));
    EXPECT_EQ(vendor.subType, 0);
    EXPECT_EQ(latest[c.consumerRow].record.devicePath, CDuiString(mouse->EventPath().c_str()));
    EXPECT_EQ(latest[c.consumerRow].record.subType, 0xFF);

    // A device that stays plugged is not reported again.
    Passes(2);
    EXPECT_EQ(reports_.size(), 2u);

    reports_.clear();
    mouse->Unplug();
    Passes(1);
    // One detach per attached row, in the order the interfaces left (the model takes its event collection
    // off the bus first), in the same pass; the rows are free in the records.
    ASSERT_EQ(reports_.size(), 2u);
    EXPECT_FALSE(reports_[0].attach);
    EXPECT_FALSE(reports_[1].attach);
    EXPECT_EQ(reports_[0].row, c.consumerRow);
    EXPECT_EQ(reports_[1].row, c.vendorRow);
    EXPECT_EQ(reports_[1].record.attached, 0);
    EXPECT_TRUE(reports_[1].record.devicePath.IsEmpty());

    // Back on the bus: attached again by the next enumeration.
    reports_.clear();
    mouse->Plug();
    Passes(1);
    EXPECT_EQ(reports_.size(), 2u);
    mouse.reset();
    Passes(1);
  }
  EXPECT_EQ(shows_, 1);
}

TEST_F(DiscoveryTest, WithNothingToFindTheThreadSleepsUntilTheBusChanges) {
  auto mouse = devsim::AttachWiredMouse();
  Start();
  ASSERT_TRUE(apptest::PumpUntil([&] { return reports_.size() == 2; }));
  Passes(1);
  // Other rows stay free, yet a second with no change on the bus costs the thread next to no wake-ups.
  unsigned long tid = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name == "discovery") tid = std::stoul(task.path().filename().string());
  }
  ASSERT_NE(tid, 0u);
  const long before = VoluntarySwitches(tid);
  Passes(10);
  EXPECT_LT(VoluntarySwitches(tid) - before, 10);
  EXPECT_EQ(reports_.size(), 2u);
  // A change wakes it: the detach comes within the pause that follows.
  mouse->Unplug();
  Passes(1);
  EXPECT_EQ(reports_.size(), 4u);
}

TEST_F(DiscoveryTest, ASecondIdenticalDeviceWaitsUntilTheFirstLeaves) {
  auto first = devsim::AttachWiredMouse();
  auto second = devsim::AttachWiredMouse();
  Start();
  Passes(1);
  ASSERT_EQ(reports_.size(), 2u);
  const CDuiString taken = Latest()[4].record.devicePath;
  EXPECT_TRUE(taken == CDuiString(first->CommandPath().c_str()) || taken == CDuiString(second->CommandPath().c_str()));
  Passes(2);
  EXPECT_EQ(reports_.size(), 2u);

  // When the one that holds the rows leaves, the other takes them.
  auto& holder = taken == CDuiString(first->CommandPath().c_str()) ? first : second;
  auto& other = &holder == &first ? second : first;
  reports_.clear();
  holder->Unplug();
  Passes(2);
  auto latest = Latest();
  ASSERT_EQ(reports_.size(), 4u);
  EXPECT_TRUE(latest[4].attach);
  EXPECT_EQ(latest[4].record.devicePath, CDuiString(other->CommandPath().c_str()));
}

TEST_F(DiscoveryTest, AKeyboardWithIdsZeroTakesTheKeyboardRowsOnly) {
  // Rows 0 and 1 (the keyboard on its cable) come first of the rows that ids 0 match; the receiver's rows
  // and the second model's cable rows are not given the same interfaces as well.
  auto keyboard = devsim::AttachWiredKeyboard();
  Start();
  Passes(3);
  ASSERT_EQ(reports_.size(), 2u);
  auto latest = Latest();
  EXPECT_EQ(latest[0].record.devicePath, CDuiString(keyboard->CommandPath().c_str()));
  EXPECT_EQ(latest[1].record.devicePath, CDuiString(keyboard->EventPath().c_str()));
  EXPECT_EQ(latest[0].record.interfaceType, 1);
  keyboard->Unplug();
  Passes(2);
  EXPECT_EQ(reports_.size(), 4u);
  EXPECT_FALSE(Latest()[0].attach);
}

TEST_F(DiscoveryTest, AFailedListingIsTriedAgainAfterAPauseThatDoublesUntilItWorks) {
  auto mouse = devsim::AttachWiredMouse();
  mouse->InjectHostFault(devsim::ModelInterface::Command, {.kind = devsim::HostFaultKind::EnumerationFails, .count = 3});
  auto triesLeft = [&] {
    const auto faults = mouse->HostFaults(devsim::ModelInterface::Command);
    return faults.empty() ? 0 : faults[0].count;
  };
  plat::DebugCapture capture;
  Start();
  // The first pass shows the window even though its listing failed.
  ASSERT_TRUE(apptest::PumpUntil([&] { return triesLeft() == 2 && plat::VirtualClockWaiters() >= 1; }));
  EXPECT_EQ(shows_, 1);
  for (DWORD pause : {500u, 1000u}) {
    SCOPED_TRACE(pause);
    EXPECT_TRUE(capture.Contains("HID enumeration failed; retrying in " + std::to_string(pause) + " ms"));
    const int left = triesLeft();
    ASSERT_TRUE(apptest::PumpAndAdvance(pause - 1));
    ASSERT_TRUE(apptest::PumpUntil([] { return plat::VirtualClockWaiters() >= 1; }));
    EXPECT_EQ(triesLeft(), left);  // not before its pause is over
    ASSERT_TRUE(apptest::PumpAndAdvance(1));
    ASSERT_TRUE(apptest::PumpUntil([&] { return triesLeft() == left - 1 && plat::VirtualClockWaiters() >= 1; }));
  }
  EXPECT_TRUE(capture.Contains("HID enumeration failed; retrying in 2000 ms"));
  EXPECT_TRUE(reports_.empty());
  // The listing works again: the mouse is found, and the passes come every 100 ms once more.
  ASSERT_TRUE(apptest::PumpAndAdvance(2000));
  ASSERT_TRUE(apptest::PumpUntil([&] { return reports_.size() == 2; }));
  reports_.clear();
  mouse->Unplug();
  Passes(1);
  EXPECT_EQ(reports_.size(), 2u);
  EXPECT_EQ(shows_, 1);
}

TEST_F(DiscoveryTest, AnInterfaceThatOpensWithoutAttributesIsLeftForTheNextPass) {
  auto mouse = devsim::AttachWiredMouse();
  mouse->InjectHostFault(devsim::ModelInterface::Command,
                         {.kind = devsim::HostFaultKind::AttributesUnreadable, .count = 1});
  Start();
  ASSERT_TRUE(apptest::PumpUntil([] { return plat::VirtualClockWaiters() >= 1; }));  // the first pass is done
  // Its trial open failed: the consumer collection alone is reported, the vendor row stays free.
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].row, 5);
  Passes(1);
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[1].row, 4);
  EXPECT_TRUE(reports_[1].attach);
}

TEST_F(DiscoveryTest, ForeignDevicesAreNeverOpenedAndTheMatchNeedsTheUsage) {
  // A path of the table whose collection is not the one its usage says: found by its numbers, opened for
  // the trial, and refused by the usage check.
  CDeviceGrabber grabber;
  HidInterfaceRecord candidate(0x320F, 0x225A, 1, 4, 0, 0, 0, 0x0C, 0x01, 0, 0);
  candidate.devicePath = L"x";
  EXPECT_TRUE(grabber.FindStaticHidInterface(candidate));
  int row = -1;
  EXPECT_FALSE(grabber.MatchHidInterface(candidate, &row));
  candidate.usagePage = 0xFF1C;
  candidate.usage = 0x92;
  ASSERT_TRUE(grabber.MatchHidInterface(candidate, &row));
  EXPECT_EQ(row, 4);
  EXPECT_EQ(candidate.interfaceType, 2);
  EXPECT_FALSE(grabber.FindStaticHidInterface(candidate));  // its row is taken now

  HidInterfaceRecord foreign(0x046D, 0xC077, 0, 0, 0, 0, 0, 1, 2, 0, 0);
  EXPECT_FALSE(grabber.FindStaticHidInterface(foreign));
  // Ids 0 match the keyboard and second-model rows by their numbers, but no device reports them.
  HidInterfaceRecord zero(0, 0, 1, 4, 0, 0, 0, 0xFF1C, 0x92, 0, 0);
  EXPECT_TRUE(grabber.FindStaticHidInterface(zero));
}

// Pulled and put back on the same path, however soon (0 to 20 ms of the clock between the two, the thread
// waiting for the bus to settle or past it): a detach of each row, then an attach of each, every time.
TEST_F(DiscoveryTest, ADeviceBackOnTheSamePathIsDetachedThenAttachedHoweverSoonItReturns) {
  struct Case {
    const char* model;
    std::function<std::unique_ptr<devsim::DeviceModel>()> attach;
    int vendorRow, consumerRow;
  };
  const Case cases[] = {{"wired", [] { return devsim::AttachWiredMouse(); }, 4, 5},
                        {"second receiver", [] { return devsim::AttachSecondReceiver(); }, 10, 11},
                        {"keyboard", [] { return devsim::AttachWiredKeyboard(); }, 0, 1}};
  Start();
  Passes(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    reports_.clear();
    auto device = c.attach();
    Passes(1);
    ASSERT_EQ(reports_.size(), 2u);
    for (int gap : {0, 1, 5, 9, 10, 11, 20}) {
      SCOPED_TRACE(gap);
      reports_.clear();
      device->Unplug();
      for (int ms = 0; ms < gap; ++ms) ASSERT_TRUE(apptest::PumpAndAdvance(1));
      device->Plug();
      Passes(1);
      ASSERT_EQ(reports_.size(), 4u);
      EXPECT_FALSE(reports_[0].attach);
      EXPECT_FALSE(reports_[1].attach);
      EXPECT_TRUE(reports_[2].attach);
      EXPECT_TRUE(reports_[3].attach);
      auto latest = Latest();
      EXPECT_EQ(latest[c.vendorRow].record.devicePath, CDuiString(device->CommandPath().c_str()));
      EXPECT_EQ(latest[c.consumerRow].record.devicePath, CDuiString(device->EventPath().c_str()));
      // And nothing more after it.
      Passes(2);
      EXPECT_EQ(reports_.size(), 4u);
    }
    reports_.clear();
    device.reset();
    Passes(1);
    EXPECT_EQ(reports_.size(), 2u);
  }
}

// What arrived before a removal is listed before the removal is taken, however soon they follow one
// another: a keyboard's receiver plugged just before its cable is pulled takes the receiver's rows (the
// cable's rows come first for ids 0, and are free only once the cable's removal is taken).
TEST_F(DiscoveryTest, AnArrivalBeforeARemovalIsListedFirst) {
  auto cable = devsim::AttachWiredKeyboard();
  Start();
  Passes(1);
  ASSERT_EQ(reports_.size(), 2u);
  reports_.clear();
  auto receiver = devsim::AttachReceiverKeyboard({.keyboard = cable->SharedState()});
  cable->Unplug();
  Passes(2);
  auto latest = Latest();
  ASSERT_TRUE(latest.count(2) && latest.count(0));
  EXPECT_TRUE(latest[2].attach);
  EXPECT_EQ(latest[2].record.devicePath, CDuiString(receiver->CommandPath().c_str()));
  EXPECT_FALSE(latest[0].attach);
}

// The bus's announcements as the test lets a pass have them: each is recorded as the bus makes it, and each
// take of a pass hands over only as many more as the test's script says (the rest wait for a later take),
// so that a pass meets the bus ahead of what it was told, in the order the test chooses.
class HeldAnnouncements : public IInterfaceChanges {
 public:
  HeldAnnouncements() {
    CM_NOTIFY_FILTER filter = {};
    filter.cbSize = sizeof filter;
    filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
    HidD_GetHidGuid(&filter.u.DeviceInterface.ClassGuid);
    EXPECT_EQ(CM_Register_Notification(&filter, this, &HeldAnnouncements::Heard, &notification_), CR_SUCCESS);
  }
  ~HeldAnnouncements() override { CM_Unregister_Notification(notification_); }
  // The counts the next takes hand over, one a take; a take past the script hands over nothing.
  void Script(std::deque<size_t> takes) { takes_ = std::move(takes); }
  void ReleaseAll() { takes_ = {heard_.size() - given_}; }
  bool AllGiven() const { return given_ == heard_.size(); }

  uint64_t Announced() override { return heard_.size(); }
  std::deque<InterfaceChange> Take() override {
    size_t count = 0;
    if (!takes_.empty()) {
      count = std::min(takes_.front(), heard_.size() - given_);
      takes_.pop_front();
    }
    std::deque<InterfaceChange> taken(heard_.begin() + static_cast<std::ptrdiff_t>(given_),
                                      heard_.begin() + static_cast<std::ptrdiff_t>(given_ + count));
    given_ += count;
    return taken;
  }

 private:
  static DWORD CALLBACK Heard(HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action, PCM_NOTIFY_EVENT_DATA data,
                              DWORD) {
    auto* self = static_cast<HeldAnnouncements*>(context);
    self->heard_.push_back({action == CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL, data->u.DeviceInterface.SymbolicLink,
                            self->heard_.size() + 1});
    return ERROR_SUCCESS;
  }
  HCMNOTIFICATION notification_ = nullptr;
  std::vector<InterfaceChange> heard_;  // the bus announces on the test's thread
  size_t given_ = 0;
  std::deque<size_t> takes_;
};

// A keyboard's receiver plugged, then its cable pulled (the keyboard's cable and receiver rows are alike:
// the cable's come first). The four announcements (the receiver's two arrivals, the cable's two removals)
// reach the passes in each order a pass can meet them: the receiver keeps the receiver's rows, and the
// cable's rows are freed, whichever the pass meets first.
TEST_F(DiscoveryTest, AReceiverPluggedJustBeforeItsCableIsPulledKeepsItsRowsInEveryOrderThePassMeetsThem) {
  struct Case {
    const char* order;
    std::vector<std::deque<size_t>> passes;  // per pass, the announcements each of its takes hands over
  };
  const Case cases[] = {
      {"all four announced before the pass", {{4}}},
      {"the arrivals taken, the removals announced once the pass finds the cable gone", {{2, 2}}},
      {"the arrivals taken, the removals only by the next pass", {{2, 0}, {2}}},
      {"one arrival taken, the rest by the next pass", {{1, 0}, {3}}},
      {"nothing taken until the pass finds the cable gone", {{0, 4}}},
      {"the pass meets both before either is announced", {{0, 0}, {4}}},
      {"the pass meets both before either is announced, twice", {{0, 0}, {0, 0}, {4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    HeldAnnouncements announcements;
    CDeviceGrabber grabber;
    grabber.SetAnnounced(true);
    auto cable = devsim::AttachWiredKeyboard();
    announcements.ReleaseAll();
    grabber.Pass(window_, announcements);
    EXPECT_EQ(Latest()[0].record.devicePath, CDuiString(cable->CommandPath().c_str()));
    reports_.clear();

    auto receiver = devsim::AttachReceiverKeyboard({.keyboard = cable->SharedState()});
    cable->Unplug();
    for (const auto& takes : c.passes) {
      announcements.Script(takes);
      grabber.Pass(window_, announcements);
    }
    // What the script left is taken by the next pass; passes after it change nothing.
    announcements.ReleaseAll();
    for (int pass = 0; pass < 3; ++pass) grabber.Pass(window_, announcements);
    ASSERT_TRUE(announcements.AllGiven());

    for (const Report& r : reports_) {
      SCOPED_TRACE(r.row);
      if (!r.attach) continue;
      EXPECT_TRUE(r.row == 2 || r.row == 3) << "the receiver took another row";
    }
    auto latest = Latest();
    EXPECT_TRUE(latest.count(0) && latest.count(1) && latest.count(2) && latest.count(3));
    EXPECT_FALSE(latest[0].attach);
    EXPECT_FALSE(latest[1].attach);
    EXPECT_EQ(latest[2].record.devicePath, CDuiString(receiver->CommandPath().c_str()));
    EXPECT_EQ(latest[3].record.devicePath, CDuiString(receiver->EventPath().c_str()));
    EXPECT_EQ(latest[2].record.interfaceType, 9);
    EXPECT_TRUE(grabber.Rows()[0].devicePath.IsEmpty());
    EXPECT_EQ(grabber.Rows()[2].devicePath, CDuiString(receiver->CommandPath().c_str()));
    receiver.reset();
    cable.reset();
    reports_.clear();
  }
}

// The same through the running thread, 50 times: the cable pulled 0 to 40 ms of the clock after its
// receiver was plugged (the thread's pass, its waits for the bus to settle and the test's steps fall as
// they may), the receiver keeps its rows; then the receiver goes, and the cable comes back on its own.
TEST_F(DiscoveryTest, AReceiverPluggedUpTo40MsBeforeItsCableIsPulledKeepsItsRowsEveryTime) {
  Start();
  Passes(1);
  auto cable = devsim::AttachWiredKeyboard();
  Passes(1);
  ASSERT_EQ(Latest()[0].record.devicePath, CDuiString(cable->CommandPath().c_str()));
  for (int round = 0; round < 50; ++round) {
    const int gap = round * 41 / 50;  // 0 .. 40 ms
    SCOPED_TRACE(gap);
    reports_.clear();
    auto receiver = devsim::AttachReceiverKeyboard({.keyboard = cable->SharedState()});
    for (int ms = 0; ms < gap; ++ms) ASSERT_TRUE(apptest::PumpAndAdvance(1));
    cable->Unplug();
    Passes(2);
    auto latest = Latest();
    ASSERT_TRUE(latest.count(2) && latest.count(3));
    EXPECT_EQ(latest[2].record.devicePath, CDuiString(receiver->CommandPath().c_str()));
    EXPECT_EQ(latest[3].record.devicePath, CDuiString(receiver->EventPath().c_str()));
    EXPECT_TRUE(latest.count(0) && !latest[0].attach);
    for (const Report& r : reports_) {
      EXPECT_TRUE(!r.attach || r.row == 2 || r.row == 3) << "the receiver took row " << r.row;
    }
    if (HasFailure()) return;
    // The receiver goes; the cable back alone takes the cable's rows.
    receiver.reset();
    Passes(1);
    cable->Plug();
    Passes(1);
    ASSERT_EQ(Latest()[0].record.devicePath, CDuiString(cable->CommandPath().c_str()));
  }
}

// Without a removal heard (the pass alone), a row whose interface has left is freed even though its path
// opens again: its own handle no longer reaches anything.
TEST_F(DiscoveryTest, ARowWhoseInterfaceLeftIsFreedEvenWhenItsPathOpensAgain) {
  auto mouse = devsim::AttachWiredMouse();
  CDeviceGrabber grabber;
  ASSERT_TRUE(grabber.AttachPass(window_));
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_FALSE(grabber.ProbePass(window_));
  EXPECT_EQ(reports_.size(), 2u);

  mouse->Unplug();
  mouse->Plug();
  reports_.clear();
  EXPECT_TRUE(grabber.ProbePass(window_));
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_FALSE(reports_[0].attach);
  EXPECT_FALSE(reports_[1].attach);
  EXPECT_TRUE(grabber.Rows()[4].devicePath.IsEmpty());
  // The next pass takes what is there now, and keeps it.
  ASSERT_TRUE(grabber.AttachPass(window_));
  EXPECT_EQ(reports_.size(), 4u);
  EXPECT_FALSE(grabber.ProbePass(window_));
  EXPECT_EQ(reports_.size(), 4u);

  // A removal announced before the listing that took the path is not this interface's: nothing happens.
  // One announced after it is, whether or not the path opens now.
  reports_.clear();
  CDeviceGrabber later;
  ASSERT_TRUE(later.AttachPass(window_, 5));
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_FALSE(later.RemovalPass(window_, mouse->CommandPath().c_str(), 5));
  EXPECT_EQ(reports_.size(), 2u);
  EXPECT_TRUE(later.RemovalPass(window_, mouse->CommandPath().c_str(), 6));
  ASSERT_EQ(reports_.size(), 3u);
  EXPECT_FALSE(reports_[2].attach);
  EXPECT_EQ(reports_[2].row, 4);
}

// A page whose device has gone wakes the thread: its pass comes at once, not after the quiet pause.
TEST_F(DiscoveryTest, AWakeFromAPageBringsAPassAtOnce) {
  auto mouse = devsim::AttachWiredMouse();
  Start();
  Passes(1);
  ASSERT_EQ(reports_.size(), 2u);
  // The listing fails once from now on: a pass shows by the fault's try taken.
  mouse->InjectHostFault(devsim::ModelInterface::Command, {.kind = devsim::HostFaultKind::EnumerationFails, .count = 1});
  Passes(3);
  ASSERT_EQ(mouse->HostFaults(devsim::ModelInterface::Command).size(), 1u);  // no pass in the quiet pause
  WakeDeviceDiscovery();
  ASSERT_TRUE(apptest::PumpAndAdvance(CDeviceGrabber::kSettleMs));
  EXPECT_TRUE(apptest::PumpUntil([&] { return mouse->HostFaults(devsim::ModelInterface::Command).empty(); }));
}

TEST_F(DiscoveryTest, AStopBeforeTheFirstPassIsNotLostAndTheThreadEndsWithCodeZero) {
  plat::DebugCapture capture;
  args_.stopEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // already set
  thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, DeviceGrabThread, &args_, 0, nullptr));
  ASSERT_TRUE(apptest::PumpUntil([&] { return WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0; }));
  DWORD code = 1;
  EXPECT_TRUE(GetExitCodeThread(thread_, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(shows_, 0);
  EXPECT_TRUE(capture.Contains("抓取设备线程设定退出"));
}

TEST_F(DiscoveryTest, AStopDuringThePauseEndsTheThreadWithoutWaitingForTheClock) {
  Start();
  Passes(1);
  SetEvent(args_.stopEvent);
  // No clock advance: the pause waits on the stop event itself.
  EXPECT_TRUE(apptest::PumpUntil([&] { return WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0; }));
}

}  // namespace
