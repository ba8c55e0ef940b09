// The owner's rules on their own, beside a page of their own making: when a device is behind the screen,
// whom the user is told of, when the profile is written again and when the connect reads the device
// first, what comes of a job handed to the exchange thread when the user, the device or a reconnect comes
// in between, and the merge over the record's base. The channel is open on a simulated mouse; the clock is
// virtual.
#include <gtest/gtest.h>
#include <plat/clock.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "../common/TempFolder.h"
#include "DeviceOwner.h"
#include "DeviceProfileRecord.h"
#include "MouseSettingsBlock.h"
#include "devsim/devsim.h"

namespace {

using Cause = CDeviceOwner::MissCause;

// A mouse's block and key table, every byte its own.
DeviceValues Values() {
  DeviceValues values;
  for (size_t i = 0; i < MouseSettingsBlock::kSize; ++i) values.block.push_back(static_cast<BYTE>(7 * i + 3));
  for (size_t i = 0; i < 3 * 11; ++i) values.keys.push_back(static_cast<BYTE>(0x10 + i % 3));
  return values;
}

// What a page does for its catch-up, counted; what it hands to its exchange thread comes back when the
// test hands it back (HandBack).
class CountingPage : public CDeviceOwner::Host {
 public:
  CountingPage() {
    model = devsim::AttachWiredMouse();
    EXPECT_TRUE(channel.OpenDevice(model->CommandPath().c_str(), 2));
  }
  ~CountingPage() { channel.CloseDevices(); }

  const CHidCommandChannel& Channel() const override { return channel; }
  DuiLib::CDuiString ShownProfile() const override { return profile; }
  DuiLib::CDuiString RecordFolder() const override { return folder.WidePath(""); }
  std::wstring DeviceKey() const override { return L"mousedevice@320F:225A"; }
  void TellUser(Cause cause) override { told.push_back(cause); }
  bool PostPump() override { return ++posted, true; }
  void ScheduleProbe() override { ++probes; }
  bool StartReads() override { return ++finishes, readsOut = true; }
  bool TakeReads(bool keep) override {
    keptAtFinish = keep;
    if (!finishReads && taking != nullptr) taking->NoteConnectRead(readFailure);
    return finishReads;
  }
  bool StartWrite(unsigned) override { return ++writes, writeOut = true; }
  void KeepChangeBase() override { ++bases; }
  void KeepOwnChanges() override { ++owns; }
  void LayChangesOverDevice() override { ++lays; }
  std::span<const BlockMember> BlockMembers() const override { return MouseSettingsBlock::kMembers; }
  // The profile's own values, as a page renders them over the device's bytes.
  DeviceValues ProfileOver(const DeviceValues&) override { return own; }
  void TakeIntoProfile(const DeviceValues& device, const ValueMerge& merge) override {
    ++takes;
    for (size_t member : merge.takenMembers) {
      const BlockMember& m = MouseSettingsBlock::kMembers[member];
      std::copy_n(device.block.begin() + m.offset, m.length, own.block.begin() + m.offset);
    }
  }
  void ReadIntoProfile() override {
    ++reads;
    own = readsAs;
  }

  bool Marked() const { return DeviceProfileRecord(RecordFolder()).IsBehind(DeviceKey(), profile); }
  // The page's connect: begun, its reads handed over and, unless something else of the catch-up is still
  // out, back (finishReads: whether they read the device whole), with what that hands over in turn.
  void Connect(CDeviceOwner& catchUp, bool readsPass = true) {
    catchUp.BeginConnect();
    catchUp.HandConnectReadsOver();
    finishReads = readsPass;
    if (readsOut) HandBack(catchUp);
    finishReads = true;
  }
  // What is out on the exchange thread comes back, as `outcome` for a write (by writeTakes when none), and
  // what that hands over in turn, unless `once`.
  void HandBack(CDeviceOwner& catchUp, std::optional<CDeviceOwner::WriteOutcome> outcome = std::nullopt,
                bool once = false) {
    for (bool first = true; (readsOut || writeOut) && (first || !once); first = false) {
      if (readsOut) {
        readsOut = false;
        taking = &catchUp;
        catchUp.OnReadsBack(false);
        taking = nullptr;
      } else {
        writeOut = false;
        using Outcome = CDeviceOwner::WriteOutcome;
        catchUp.OnWritten(outcome.value_or(writeTakes ? Outcome::Taken : Outcome::NotTaken));
        outcome.reset();
      }
    }
  }

  TempFolder folder;
  std::unique_ptr<devsim::MouseModel> model;
  CHidCommandChannel channel;
  DuiLib::CDuiString profile = L"profile-a";
  std::vector<Cause> told;
  // The catch-up taking reads back, and what a read that fails (finishReads false) failed with.
  CDeviceOwner* taking = nullptr;
  HidCommandResult readFailure = HID_CMD_NO_REPLY;
  DeviceValues own = Values();
  DeviceValues readsAs = Values();
  int posted = 0, probes = 0, finishes = 0, writes = 0, bases = 0, owns = 0, lays = 0, takes = 0, reads = 0;
  bool writeTakes = true, finishReads = true, keptAtFinish = false, readsOut = false, writeOut = false;
};

class CatchUpRulesTest : public testing::Test {
 protected:
  plat::ScopedVirtualClock clock_;
  CountingPage page_;
  CDeviceOwner catchUp_{page_};
};

TEST_F(CatchUpRulesTest, ARefusedChangeIsToldOncePerCauseAndWrittenAgainAfterPausesThatGrow) {
  page_.Connect(catchUp_);
  ASSERT_TRUE(catchUp_.IsConnectFinished());
  EXPECT_EQ(page_.writes, 0);

  catchUp_.NoteUploadResult(HID_CMD_STATUS_FF);
  catchUp_.NoteUploadResult(HID_CMD_STATUS_FF);
  catchUp_.NoteUploadResult(HID_CMD_NOT_REACHABLE);
  EXPECT_TRUE(catchUp_.IsBehindScreen());
  EXPECT_EQ(page_.told, (std::vector<Cause>{Cause::Refused, Cause::NotReachable}));
  EXPECT_TRUE(page_.Marked());
  EXPECT_TRUE(catchUp_.NeedsProbe());

  // Every try the device does not take whole holds the next one back twice as long, up to 5 minutes;
  // answers meanwhile (probes, polls, a change it took) write nothing.
  page_.writeTakes = false;
  DWORD expected = CDeviceOwner::kFirstCatchUpPauseMs;
  for (int attempt = 1; attempt <= 10; ++attempt) {
    SCOPED_TRACE(attempt);
    catchUp_.OnAnswered();
    EXPECT_EQ(page_.writes, attempt);
    page_.HandBack(catchUp_);
    EXPECT_EQ(catchUp_.CatchUpPauseLeft(plat::ClockNowMs()), expected);
    EXPECT_GE(catchUp_.NextProbePause(plat::ClockNowMs()), expected);
    clock_.Advance(expected - 1);
    catchUp_.OnAnswered();
    catchUp_.NoteUploadResult(HID_CMD_OK);
    catchUp_.OnPumpPosted();
    EXPECT_EQ(page_.writes, attempt);
    clock_.Advance(1);
    expected = std::min(expected * 2, CDeviceOwner::kLongestCatchUpPauseMs);
  }
  EXPECT_TRUE(catchUp_.IsBehindScreen());
  EXPECT_TRUE(page_.Marked());
  EXPECT_EQ(page_.told.size(), 2u);

  page_.writeTakes = true;
  catchUp_.OnAnswered();
  page_.HandBack(catchUp_);
  EXPECT_FALSE(catchUp_.IsBehindScreen());
  EXPECT_FALSE(page_.Marked());
  EXPECT_FALSE(catchUp_.NeedsProbe());
  // A new spell is told again.
  catchUp_.NoteUploadResult(HID_CMD_STATUS_FF);
  EXPECT_EQ(page_.told.size(), 3u);
}

// A change made before the connect read the device: no notice while the connect is still to come, and
// the connect reads the device and lays the change over it, then writes it; a connect cut short tells
// the cause it met and does the same once the device answers.
TEST_F(CatchUpRulesTest, AChangeBeforeTheConnectReadTheDeviceIsLaidOverWhatItReads) {
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "connect cut short" : "connect whole");
    CountingPage page;
    CDeviceOwner catchUp(page);
    catchUp.SetReadsAtConnect(true);
    EXPECT_FALSE(catchUp.IsConnectFinished());
    catchUp.OnProfileShownBeforeConnect();
    EXPECT_EQ(page.bases, 1);
    catchUp.NoteRefusedBeforeConnectFinished();
    EXPECT_TRUE(catchUp.IsBehindScreen());
    EXPECT_TRUE(page.told.empty());
    EXPECT_FALSE(catchUp.NeedsProbe());  // the connect timer comes first

    catchUp.BeginConnect();
    EXPECT_EQ(page.owns, 1);
    catchUp.HandConnectReadsOver();
    EXPECT_EQ(page.finishes, 1);
    if (cut) {
      // A read of the connect refused: the change waits for the device to answer.
      page.finishReads = false;
      page.readFailure = HID_CMD_STATUS_FF;
      page.HandBack(catchUp);
      page.finishReads = true;
      EXPECT_EQ(page.told, std::vector<Cause>{Cause::Refused});
      EXPECT_EQ(page.writes, 0);
      EXPECT_TRUE(catchUp.NeedsProbe());
      catchUp.OnAnswered();
      EXPECT_EQ(page.finishes, 2);
      page.HandBack(catchUp);
      EXPECT_FALSE(page.keptAtFinish);
    } else {
      page.HandBack(catchUp);
      EXPECT_FALSE(page.keptAtFinish);  // the device is read, not kept away from
      EXPECT_TRUE(page.told.empty());
    }
    EXPECT_TRUE(catchUp.IsConnectFinished());
    // Over the profile read from its file while the reads are out, over what reads cut short took (the
    // block they did read), then over what the finishing reads read.
    EXPECT_EQ(page.lays, cut ? 3 : 2);
    EXPECT_EQ(page.writes, 1);
    EXPECT_FALSE(catchUp.IsBehindScreen());
    EXPECT_FALSE(page.Marked());
  }
}

// Changes an earlier connection left in the mark have no known base: the connect keeps the profile whole
// and writes it; a profile switched meanwhile has no base either.
TEST_F(CatchUpRulesTest, WithoutABaseOfTheChangesTheConnectKeepsTheProfileWhole) {
  ASSERT_TRUE(DeviceProfileRecord(page_.RecordFolder()).SetBehind(page_.DeviceKey(), page_.profile));
  catchUp_.SetReadsAtConnect(true);
  catchUp_.OnProfileShownBeforeConnect();
  EXPECT_EQ(page_.bases, 0);
  page_.Connect(catchUp_);
  EXPECT_TRUE(page_.keptAtFinish);
  EXPECT_EQ(page_.lays, 0);
  EXPECT_EQ(page_.writes, 1);
  EXPECT_FALSE(page_.Marked());

  CountingPage switched;
  CDeviceOwner other(switched);
  other.SetReadsAtConnect(true);
  other.OnProfileShownBeforeConnect();
  switched.profile = L"profile-b";
  other.NoteRefusedBeforeConnectFinished();
  switched.Connect(other);
  EXPECT_TRUE(switched.keptAtFinish);
  EXPECT_EQ(switched.lays, 0);
  EXPECT_EQ(switched.writes, 1);
}

// A device silent through the receiver fails as not in reach too, once a late reply ends its silence
// between two exchanges: one spell, one notice. A refusal is a cause of its own.
TEST_F(CatchUpRulesTest, ASilentSpellIsToldOnceWhateverCauseItsFailuresShow) {
  page_.Connect(catchUp_);
  catchUp_.NoteWindowMissed();
  catchUp_.NoteUploadResult(HID_CMD_NOT_REACHABLE);
  catchUp_.NoteUploadResult(HID_CMD_NO_REPLY);
  EXPECT_EQ(page_.told, std::vector<Cause>{Cause::Silent});
  catchUp_.NoteUploadResult(HID_CMD_STATUS_FF);
  EXPECT_EQ(page_.told, (std::vector<Cause>{Cause::Silent, Cause::Refused}));

  CountingPage unreachable;
  CDeviceOwner other(unreachable);
  unreachable.Connect(other);
  other.NoteUploadResult(HID_CMD_NOT_REACHABLE);
  other.NoteWindowMissed();
  EXPECT_EQ(unreachable.told, std::vector<Cause>{Cause::NotReachable});
}

// What happens while a catch-up is out on the exchange thread: the user's change comes first and the
// screen is written again after it, as it then is; a device gone or reconnected meanwhile is left to its
// connect, which brings it; nothing is probed while the outcome is awaited.
TEST_F(CatchUpRulesTest, ACatchUpOutOnTheExchangeThreadYieldsToTheUserAndToANewConnection) {
  using Outcome = CDeviceOwner::WriteOutcome;
  enum class Meanwhile { Change, ChangeNotTaken, Unplugged, Reconnected };
  for (Meanwhile meanwhile : {Meanwhile::Change, Meanwhile::ChangeNotTaken, Meanwhile::Unplugged, Meanwhile::Reconnected}) {
    SCOPED_TRACE(static_cast<int>(meanwhile));
    CountingPage page;
    CDeviceOwner catchUp(page);
    page.Connect(catchUp);
    catchUp.NoteUploadResult(HID_CMD_STATUS_FF);
    catchUp.OnAnswered();
    ASSERT_EQ(page.writes, 1);
    EXPECT_TRUE(catchUp.IsBusy());
    EXPECT_FALSE(catchUp.NeedsProbe());
    catchUp.OnAnswered();  // a poll meanwhile hands nothing more over
    EXPECT_EQ(page.writes, 1);
    switch (meanwhile) {
      case Meanwhile::Change:
        // The user's upload passes; the write that gave way to it comes back overtaken.
        catchUp.NoteUploadResult(HID_CMD_OK);
        EXPECT_EQ(page.posted, 0);
        page.HandBack(catchUp, Outcome::Overtaken);
        EXPECT_TRUE(catchUp.IsBehindScreen());
        EXPECT_EQ(page.posted, 1);
        catchUp.OnPumpPosted();
        EXPECT_EQ(page.writes, 2);
        EXPECT_EQ(catchUp.CatchUpPauseLeft(plat::ClockNowMs()), 0u);
        page.HandBack(catchUp);
        EXPECT_FALSE(catchUp.IsBehindScreen());
        break;
      case Meanwhile::ChangeNotTaken:
        // A change the device refused while the write ran: the write does not count, it goes again after
        // its pause.
        catchUp.NoteUploadResult(HID_CMD_STATUS_FE);
        page.HandBack(catchUp);
        EXPECT_TRUE(catchUp.IsBehindScreen());
        EXPECT_EQ(catchUp.CatchUpPauseLeft(plat::ClockNowMs()), CDeviceOwner::kFirstCatchUpPauseMs);
        break;
      case Meanwhile::Unplugged:
        page.channel.CloseDevices();
        page.HandBack(catchUp);
        EXPECT_TRUE(catchUp.IsBehindScreen());
        EXPECT_TRUE(page.Marked());
        EXPECT_EQ(page.writes, 1);
        break;
      case Meanwhile::Reconnected:
        // The connect of the new connection waits for the old write with its reads; that one's return
        // hands them over, and they bring the device.
        page.channel.CloseDevices();
        ASSERT_TRUE(page.channel.OpenDevice(page.model->CommandPath().c_str(), 2));
        page.Connect(catchUp);
        EXPECT_EQ(page.finishes, 1);  // the first connection's
        EXPECT_TRUE(catchUp.IsConnectReading());
        page.HandBack(catchUp, Outcome::Taken, true);
        EXPECT_EQ(page.finishes, 2);
        EXPECT_EQ(page.writes, 1);
        EXPECT_TRUE(catchUp.IsBehindScreen());
        page.HandBack(catchUp);
        EXPECT_EQ(page.writes, 2);
        EXPECT_FALSE(catchUp.IsBehindScreen());
        EXPECT_FALSE(page.Marked());
        break;
    }
    EXPECT_FALSE(catchUp.IsBusy());
    EXPECT_EQ(page.told, std::vector<Cause>{Cause::Refused});
  }
}

// ---- The merge over the record's base ---------------------------------------------------------------

void Hold(CDeviceOwner& owner, const DeviceValues& values) {
  owner.ReadBlock(values.block.data(), values.block.size());
  owner.ReadKeys(values.keys.data(), values.keys.size());
}

// The merge at a read: over the base the record holds (a connect's first read), or over this run's; a
// device without one is read into the profile, unless the profile is newer than anything it holds.
TEST(OwnerMergeTest, TheFirstReadMergesOverTheRecordsBaseAndReadsOnlyWithoutOne) {
  const DeviceValues agreed = Values();
  DeviceValues changedOnDevice = agreed;
  changedOnDevice.block[MouseSettingsBlock::kPollingItem] = 1;
  struct Case {
    const char* name;
    const wchar_t* recordedFor;  // the profile of the record's base; nullptr: none
    bool keepProfile;
    bool lacks;
    int reads, takes;
    const wchar_t* otherBehind = nullptr;  // another device of the folder is marked behind this profile
  };
  const Case cases[] = {
      {"first connect on the folder: read", nullptr, false, false, 1, 0},
      {"first connect, changes it never took: kept", nullptr, true, false, 0, 0},
      {"the device changed alone: taken", L"profile-a", false, false, 0, 1},
      {"over an earlier run's mark the device's own change is taken too", L"profile-a", true, false, 0, 1},
      {"it last agreed with another profile: written", L"profile-b", false, true, 0, 0},
      {"first connect beside a device behind the profile: the profile is newer, written", nullptr, false, true, 0, 0,
       L"profile-a"},
      {"first connect beside a device behind another profile: read", nullptr, false, false, 1, 0, L"profile-b"},
      {"with a base, beside a device behind the profile: merged as ever", L"profile-a", false, false, 0, 1,
       L"profile-a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingPage page;
    if (c.recordedFor != nullptr) {
      ASSERT_TRUE(DeviceProfileRecord(page.RecordFolder()).SetHeld(page.DeviceKey(), c.recordedFor, agreed));
    }
    if (c.otherBehind != nullptr) {
      ASSERT_TRUE(DeviceProfileRecord(page.RecordFolder()).SetBehind(L"mousedevice1", c.otherBehind));
    }
    page.readsAs = changedOnDevice;
    CDeviceOwner owner(page);
    owner.Reconcile(c.keepProfile);
    EXPECT_EQ(page.reads + page.takes, 0) << "nothing is known before the reads";
    Hold(owner, changedOnDevice);
    owner.Reconcile(c.keepProfile);
    EXPECT_EQ(owner.IsBehindScreen(), c.lacks);
    EXPECT_EQ(page.reads, c.reads);
    EXPECT_EQ(page.takes, c.takes);
    // What the device holds becomes the base of the record, under the profile shown.
    owner.Persist();
    const auto held = DeviceProfileRecord(page.RecordFolder()).HeldBy(page.DeviceKey());
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->profile, L"profile-a");
    EXPECT_EQ(held->values, changedOnDevice);
  }
}

TEST(OwnerMergeTest, TheWritesTheDeviceTookAreTheBaseOfTheNextReadAndTheProfilesChangeIsWritten) {
  CountingPage page;
  CDeviceOwner owner(page);
  const DeviceValues agreed = Values();
  Hold(owner, agreed);
  owner.Reconcile(false);
  // A write of a rate; the device takes it; the device then changes the light by itself.
  page.own.block[MouseSettingsBlock::kPollingItem] = 2;
  owner.WroteBlock(page.own.block.data(), page.own.block.size());
  DeviceValues read = page.own;
  read.block[MouseSettingsBlock::kBrightness] = 0;
  owner.ReadBlock(read.block.data(), read.block.size());
  owner.Reconcile(false);
  EXPECT_FALSE(owner.IsBehindScreen());
  EXPECT_EQ(page.takes, 1);
  EXPECT_EQ(page.own.block[MouseSettingsBlock::kBrightness], 0);
  EXPECT_EQ(page.own.block[MouseSettingsBlock::kPollingItem], 2) << "the owner's own write is no change of the device";
  // A change on screen the device does not hold yet: it lacks it.
  page.own.block[MouseSettingsBlock::kMotionSync] ^= 1;
  owner.Reconcile(false);
  EXPECT_TRUE(owner.IsBehindScreen());
  EXPECT_EQ(page.takes, 1);
  // The record is written only once something changed.
  owner.Persist();
  const std::string written = page.folder.Read("device_record.json");
  owner.Persist();
  owner.BeginConnect();
  EXPECT_EQ(page.folder.Read("device_record.json"), written);
}

}  // namespace
