// The catch-up's rules on their own, beside a page of their own making: when a device is behind the
// screen, whom the user is told of, when the profile is written again and when the connect reads the
// device first, and what comes of a catch-up handed to the exchange thread when the user, the device or a
// reconnect comes in between. The channel is open on a simulated mouse; the clock is virtual.
#include <gtest/gtest.h>
#include <plat/clock.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "../common/TempFolder.h"
#include "DeviceCatchUp.h"
#include "DeviceProfileRecord.h"
#include "devsim/devsim.h"

namespace {

using Cause = CDeviceCatchUp::MissCause;

// What a page does for its catch-up, counted; what it hands to its exchange thread comes back when the
// test hands it back (HandBack).
class CountingPage : public CDeviceCatchUp::Host {
 public:
  CountingPage() {
    model = devsim::AttachWiredMouse();
    EXPECT_TRUE(channel.OpenDevice(model->CommandPath().c_str(), 2));
  }
  ~CountingPage() { channel.CloseDevices(); }

  const CHidCommandChannel& Channel() const override { return channel; }
  DuiLib::CDuiString ShownProfile() const override { return profile; }
  DuiLib::CDuiString MarkFolder() const override { return folder.WidePath(""); }
  std::wstring DeviceKey() const override { return L"mousedevice@320F:225A"; }
  void TellUser(Cause cause) override { told.push_back(cause); }
  bool PostCatchUp() override { return ++posted, true; }
  void ScheduleProbe() override { ++probes; }
  bool StartConnectReads(bool) override { return ++finishes, readsOut = true; }
  bool TakeConnectReads(bool keep) override {
    keptAtFinish = keep;
    if (!finishReads && taking != nullptr) taking->NoteConnectRead(readFailure);
    return finishReads;
  }
  bool StartScreenWrite() override { return ++writes, writeOut = true; }
  void KeepChangeBase() override { ++bases; }
  void KeepOwnChanges() override { ++owns; }
  void LayChangesOverDevice() override { ++lays; }

  bool Marked() const { return DeviceProfileRecord(MarkFolder()).IsBehind(DeviceKey(), profile); }
  // The page's connect: begun, its reads handed over and, unless something else of the catch-up is still
  // out, back (finishReads: whether they read the device whole), with what that hands over in turn.
  void Connect(CDeviceCatchUp& catchUp, bool readsPass = true) {
    catchUp.BeginConnect();
    catchUp.HandConnectReadsOver();
    finishReads = readsPass;
    if (readsOut) HandBack(catchUp);
    finishReads = true;
  }
  // What is out on the exchange thread comes back, as `outcome` for a write (by writeTakes when none), and
  // what that hands over in turn, unless `once`.
  void HandBack(CDeviceCatchUp& catchUp, std::optional<CDeviceCatchUp::WriteOutcome> outcome = std::nullopt,
                bool once = false) {
    for (bool first = true; (readsOut || writeOut) && (first || !once); first = false) {
      if (readsOut) {
        readsOut = false;
        taking = &catchUp;
        catchUp.OnConnectReadsBack(false);
        taking = nullptr;
      } else {
        writeOut = false;
        using Outcome = CDeviceCatchUp::WriteOutcome;
        catchUp.OnScreenWritten(outcome.value_or(writeTakes ? Outcome::Taken : Outcome::NotTaken));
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
  CDeviceCatchUp* taking = nullptr;
  HidCommandResult readFailure = HID_CMD_NO_REPLY;
  int posted = 0, probes = 0, finishes = 0, writes = 0, bases = 0, owns = 0, lays = 0;
  bool writeTakes = true, finishReads = true, keptAtFinish = false, readsOut = false, writeOut = false;
};

class CatchUpRulesTest : public testing::Test {
 protected:
  plat::ScopedVirtualClock clock_;
  CountingPage page_;
  CDeviceCatchUp catchUp_{page_};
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
  DWORD expected = CDeviceCatchUp::kFirstCatchUpPauseMs;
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
    catchUp_.OnCatchUpPosted();
    EXPECT_EQ(page_.writes, attempt);
    clock_.Advance(1);
    expected = std::min(expected * 2, CDeviceCatchUp::kLongestCatchUpPauseMs);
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
    CDeviceCatchUp catchUp(page);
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
    // Over the profile read from its file while the reads are out, then over what they read (a connect cut
    // short: over what its first reads did read too).
    EXPECT_EQ(page.lays, cut ? 3 : 2);
    EXPECT_EQ(page.writes, 1);
    EXPECT_FALSE(catchUp.IsBehindScreen());
    EXPECT_FALSE(page.Marked());
  }
}

// Changes an earlier connection left in the mark have no known base: the connect keeps the profile whole
// and writes it; a profile switched meanwhile has no base either.
TEST_F(CatchUpRulesTest, WithoutABaseOfTheChangesTheConnectKeepsTheProfileWhole) {
  ASSERT_TRUE(DeviceProfileRecord(page_.MarkFolder()).SetBehind(page_.DeviceKey(), page_.profile));
  catchUp_.SetReadsAtConnect(true);
  catchUp_.OnProfileShownBeforeConnect();
  EXPECT_EQ(page_.bases, 0);
  page_.Connect(catchUp_);
  EXPECT_TRUE(page_.keptAtFinish);
  EXPECT_EQ(page_.lays, 0);
  EXPECT_EQ(page_.writes, 1);
  EXPECT_FALSE(page_.Marked());

  CountingPage switched;
  CDeviceCatchUp other(switched);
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
  CDeviceCatchUp other(unreachable);
  unreachable.Connect(other);
  other.NoteUploadResult(HID_CMD_NOT_REACHABLE);
  other.NoteWindowMissed();
  EXPECT_EQ(unreachable.told, std::vector<Cause>{Cause::NotReachable});
}

// What happens while a catch-up is out on the exchange thread: the user's change comes first and the
// screen is written again after it, as it then is; a device gone or reconnected meanwhile is left to its
// connect, which brings it; nothing is probed while the outcome is awaited.
TEST_F(CatchUpRulesTest, ACatchUpOutOnTheExchangeThreadYieldsToTheUserAndToANewConnection) {
  using Outcome = CDeviceCatchUp::WriteOutcome;
  enum class Meanwhile { Change, ChangeNotTaken, Unplugged, Reconnected };
  for (Meanwhile meanwhile : {Meanwhile::Change, Meanwhile::ChangeNotTaken, Meanwhile::Unplugged, Meanwhile::Reconnected}) {
    SCOPED_TRACE(static_cast<int>(meanwhile));
    CountingPage page;
    CDeviceCatchUp catchUp(page);
    page.Connect(catchUp);
    catchUp.NoteUploadResult(HID_CMD_STATUS_FF);
    catchUp.OnAnswered();
    ASSERT_EQ(page.writes, 1);
    EXPECT_TRUE(catchUp.IsCatchingUp());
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
        catchUp.OnCatchUpPosted();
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
        EXPECT_EQ(catchUp.CatchUpPauseLeft(plat::ClockNowMs()), CDeviceCatchUp::kFirstCatchUpPauseMs);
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
    EXPECT_FALSE(catchUp.IsCatchingUp());
    EXPECT_EQ(page.told, std::vector<Cause>{Cause::Refused});
  }
}

}  // namespace
