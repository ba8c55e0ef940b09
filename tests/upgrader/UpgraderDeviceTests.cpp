// A press of the start button against the simulated receiver, in one process and without the
// dialog: the search and mode switch, DevCfg.ini, the transfer's packets and every failure path.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <hidsdi.h>

#include "IapTransfer.h"
#include "ModeSwitchReport.h"
#include "devsim/ReceiverBootloader.h"
#include "UpgradeFixture.h"
#include "UpgradePreparation.h"
#include "UpgradeToolState.h"

namespace {

using Texts = std::vector<std::string>;

const Texts kNormalRun = {"retrieve APP device with default parameters!",
                          "find USB_PID2",
                          "APP device connected",
                          "find USB_PID1",
                          "IAP device connected",
                          "succeeded in jumping to upgrade mode",
                          "IAP device upgrade starts...",
                          "IAP upgrade Success!"};

const char kStillInBootLoader[] =
    "the receiver is still in its boot loader: press \"start upgrade\" to run the upgrade again";
const char kBootLoaderBack[] =
    "the receiver came back in its boot loader, without the new firmware: press \"start upgrade\" to run the "
    "upgrade again";
const char kLeftUnconfirmed[] =
    "the receiver left the bus before the upgrade was confirmed: plug it in again, then press \"start upgrade\"";
const char kNotBack[] =
    "the receiver has not come back with the new firmware: the upgrade is not confirmed; when a receiver is still "
    "in its boot loader, press \"start upgrade\" to upgrade it";
const char kLeftDuringTransfer[] =
    "the receiver left the bus during the upgrade, which did not finish: plug it in again, then press \"start "
    "upgrade\"";
const char kCannotTellBootLoaders[] =
    "two receivers came in their boot loaders after the switch: the switched one cannot be told from the other; "
    "unplug the other receiver, then press \"start upgrade\"";
const char kBootLoaderFirst[] =
    "a receiver is in its boot loader already: it is upgraded, and no other receiver is switched";
const char kImageAndBootLoaderBack[] =
    "a receiver came back with the new firmware and one came back in its boot loader: which of them was upgraded "
    "cannot be told, and the upgrade is not confirmed; press \"start upgrade\" to upgrade the one in its boot loader";
const char kImageWentToAnother[] =
    "the image went to another receiver's boot loader, which came before the switched receiver's: that receiver "
    "came back with the new firmware, and the switched one is in its boot loader; press \"start upgrade\" to "
    "upgrade it";

bool Contains(const Texts& texts, const std::string& text) {
  for (const auto& t : texts)
    if (t == text) return true;
  return false;
}

// Payload command bytes of the boot loader's packets, in order.
std::vector<int> Commands(const devsim::UpgradableReceiver& receiver) {
  std::vector<int> commands;
  for (const auto& payload : receiver.Payloads()) commands.push_back(payload.at(0));
  return commands;
}

class UpgradeRunTest : public UpgradeTest {};

TEST_F(UpgradeRunTest, NormalRunSwitchesWritesTwiceAndReturnsWithTheNewVersion) {
  auto receiver = devsim::AttachUpgradableReceiver();
  EXPECT_EQ(Press(), kNormalRun);

  EXPECT_EQ(receiver->ModeSwitches(), 1);
  EXPECT_EQ(receiver->RefusedModeSwitches(), 0);
  const auto packets = receiver->Packets();
  ASSERT_EQ(packets.size(), 1u + 534u + 534u + 2u);
  for (const auto& packet : packets) ASSERT_EQ(packet.size(), 513u);
  const auto payloads = receiver->Payloads();
  EXPECT_EQ(std::vector<uint8_t>(payloads[0].begin(), payloads[0].begin() + 4),
            (std::vector<uint8_t>{0x81, 0x02, 0x00, 0x00}));
  for (size_t pass = 0; pass < 2; ++pass) {
    const auto& last = payloads[534 * (pass + 1)];
    EXPECT_EQ(last[0], pass == 0 ? 0x80 : 0x82);
    EXPECT_EQ(last[1], 28);
    EXPECT_EQ(last[2] | (last[3] << 8), 17056);
    for (size_t i = 4 + 28; i < last.size(); ++i) ASSERT_EQ(last[i], 0) << "the rest of the report is zero";
  }
  EXPECT_EQ(payloads[1069][0], 0x83);
  EXPECT_EQ(payloads[1070][0], 0x84);
  EXPECT_EQ(packets[0][0], 0x00);  // report id
  const auto image = devsim::MakeTestFirmwareImage();
  EXPECT_EQ(receiver->InstalledImage(), image);
  EXPECT_TRUE(receiver->InApplicationMode());
  EXPECT_EQ(receiver->FirmwareVersion(), devsim::kShippedTestImageVersion);
  EXPECT_EQ(g_UpgradeTool.progress.load(), 100);
  EXPECT_EQ(g_UpgradeTool.device, INVALID_HANDLE_VALUE);
}

TEST_F(UpgradeRunTest, ReceiverAlreadyInItsBootLoaderIsUpgradedWithoutASwitch) {
  devsim::UpgradableReceiverOptions options;
  options.startInBootLoader = true;
  auto receiver = devsim::AttachUpgradableReceiver(options);
  EXPECT_EQ(Press(), (Texts{"retrieve APP device with default parameters!", "find USB_PID2", "HID device not recognized",
                            "find USB_PID1", "IAP device connected", "IAP device upgrade starts...",
                            "IAP upgrade Success!"}));
  EXPECT_EQ(receiver->ModeSwitches(), 0);
  EXPECT_TRUE(receiver->InApplicationMode());
}

TEST_F(UpgradeRunTest, NoDeviceFailsBeforeTheTransfer) {
  EXPECT_EQ(Press(), (Texts{"retrieve APP device with default parameters!", "find USB_PID2", "HID device not recognized",
                            "find USB_PID1", "HID device not recognized", "no upgrade device was detected!",
                            "upgrade fail!"}));
}

TEST_F(UpgradeRunTest, BootLoaderIsLookedForForFiveSeconds) {
  // Back within the 5 s after the first search: found by a later search.
  auto receiver = devsim::AttachUpgradableReceiver();
  receiver->SetSwitchDelay(2000);
  const Texts texts = Press();
  EXPECT_TRUE(Contains(texts, "succeeded in jumping to upgrade mode"));
  EXPECT_EQ(texts.back(), "IAP upgrade Success!");
  EXPECT_EQ(receiver->FirmwareVersion(), devsim::kShippedTestImageVersion);
}

// A boot loader later than the search after the switch: the run fails, says that the receiver was
// switched and what to do, and the next press waits for that boot loader, whether it came meanwhile or
// comes during the press, and switches no other receiver; one that does not come then either is told
// so, and a press once it is there finds it directly.
TEST_F(UpgradeRunTest, ALateBootLoaderIsToldAndTheNextPressTakesIt) {
  const std::string late =
      "the receiver was switched into its boot loader, which did not come on the bus within 5 s: press \"start "
      "upgrade\" again to upgrade it";
  const std::string awaited =
      "the receiver switched at the last press is looked for in its boot loader, and no other receiver is switched";
  const std::string stillLate =
      "the receiver switched at the last press did not come in its boot loader either: unplug it and plug it in "
      "again, then press \"start upgrade\"";
  struct Case {
    const char* what;
    uint32_t switchDelayMs;
    bool pressOnceItCame;  // else at once
    bool another;          // another receiver in its application mode is on the bus
    bool takenBySecond;
  };
  const Case cases[] = {
      {"9 s, pressed once it came", 9000, true, false, true},
      {"9 s, pressed at once", 9000, false, false, true},
      {"7 s, pressed at once", 7000, false, false, true},
      {"9 s, pressed at once beside another receiver", 9000, false, true, true},
      {"30 s, pressed at once", 30000, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto receiver = devsim::AttachUpgradableReceiver();
    receiver->SetSwitchDelay(c.switchDelayMs);
    std::unique_ptr<devsim::UpgradableReceiver> another;
    if (c.another) another = devsim::AttachUpgradableReceiver();
    const Texts first = Press();
    EXPECT_FALSE(Contains(first, "succeeded in jumping to upgrade mode"));
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(Texts(first.end() - 3, first.end()), (Texts{"no upgrade device was detected!", late, "upgrade fail!"}));
    EXPECT_EQ(receiver->ModeSwitches(), 1);
    if (c.pressOnceItCame) {
      ASSERT_TRUE(AdvanceUntil([&] { return receiver->InBootLoader(); }));
    }

    const Texts second = Press();
    EXPECT_EQ(second.at(1), awaited);
    if (c.takenBySecond) {
      EXPECT_EQ(Texts(second.end() - 4, second.end()),
                (Texts{"IAP device connected", "succeeded in jumping to upgrade mode", "IAP device upgrade starts...",
                       "IAP upgrade Success!"}));
    } else {
      EXPECT_EQ(Texts(second.end() - 3, second.end()),
                (Texts{"no upgrade device was detected!", stillLate, "upgrade fail!"}));
      // As the line says: once it is there, a press finds it directly.
      ASSERT_TRUE(AdvanceUntil([&] { return receiver->InBootLoader(); }));
      EXPECT_EQ(From(Press(), "find USB_PID1"), (Texts{"find USB_PID1", "IAP device connected",
                                                       "IAP device upgrade starts...", "IAP upgrade Success!"}));
    }
    EXPECT_EQ(receiver->ModeSwitches(), 1);
    EXPECT_EQ(receiver->FirmwareVersion(), devsim::kShippedTestImageVersion);
    if (another) {
      EXPECT_EQ(another->ModeSwitches(), 0);
      EXPECT_TRUE(another->Packets().empty());
    }
  }
}

TEST_F(UpgradeRunTest, ImagesOfOtherSizes) {
  {
    // 65,536 bytes: the last packet of each pass is a full one at offset 65,504.
    SetImage(65536);
    auto receiver = devsim::AttachUpgradableReceiver();
    EXPECT_EQ(Press().back(), "IAP upgrade Success!");
    const auto payloads = receiver->Payloads();
    ASSERT_EQ(payloads.size(), 1u + 2048u + 2048u + 2u);
    EXPECT_EQ(payloads[2048][1], 32);
    EXPECT_EQ(payloads[2048][2] | (payloads[2048][3] << 8), 65504);
    EXPECT_EQ(payloads[4096][2] | (payloads[4096][3] << 8), 65504);
  }
  {
    // A length that is not a multiple of 4 is padded with zeros.
    SetImage(17083);
    auto receiver = devsim::AttachUpgradableReceiver();
    EXPECT_EQ(Press().back(), "IAP upgrade Success!");
    const auto last = receiver->Payloads().at(534);
    EXPECT_EQ(last[1], 28);
    EXPECT_EQ(last[4 + 27], 0);
    EXPECT_EQ(g_UpgradeTool.imageLength, 17084u);
  }
  {
    // Larger than the image store: refused before any search.
    SetImageBytes(std::vector<BYTE>(65537, 0x11));
    auto receiver = devsim::AttachUpgradableReceiver();
    EXPECT_EQ(Press(), (Texts{"upgrade fail!"}));
    EXPECT_EQ(receiver->ModeSwitches(), 0);
  }
}

TEST_F(UpgradeRunTest, AnImageTheReceiverRefusesLeavesItInItsBootLoader) {
  SetImageBytes(std::vector<BYTE>(1024, 0x42));
  auto receiver = devsim::AttachUpgradableReceiver();
  // Every packet is taken, but the boot loader stays on the bus: no success.
  const Texts texts = Press();
  EXPECT_EQ(Texts(texts.end() - 2, texts.end()), (Texts{kStillInBootLoader, "IAP upgrade fail![Err#18]"}));
  EXPECT_EQ(receiver->Payloads().back()[0], 0x84);
  EXPECT_TRUE(receiver->InBootLoader());
  EXPECT_TRUE(receiver->InstalledImage().empty());
  EXPECT_EQ(receiver->FirmwareVersion(), 0x0100);
}

// ---------------------------------------------------------------------------------------------------
struct FaultCase {
  const char* name;
  devsim::BootFaultKind kind;
  int command;
  int skip;
  const char* result;
  bool finalSent;              // the boot loader saw the final command 0x84
  const char* reason = nullptr;  // the line the log has before the result
  // Another receiver in its application mode is plugged once the closing command was taken, so that it
  // comes during the leave check, with this firmware version.
  bool anotherPlugged = false;
  uint16_t anotherVersion = 0x0100;
  bool startsInBootLoader = false;  // the receiver is upgraded from its boot loader, without a switch
  uint32_t resetMs = 300;           // a boot loader that resets is off the bus this long
  // A second fault after the first one (-1: none): at the packets with that command byte.
  devsim::BootFaultKind thenKind = devsim::BootFaultKind::Vanish;
  int thenCommand = -1;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class TransferFaultTest : public UpgradeTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TransferFaultTest, EndsWithItsErrorNumberAndStillCloses) {
  const FaultCase& c = GetParam();
  devsim::UpgradableReceiverOptions options;
  options.startInBootLoader = c.startsInBootLoader;
  auto receiver = devsim::AttachUpgradableReceiver(options);
  devsim::BootFault fault;
  fault.kind = c.kind;
  fault.command = c.command;
  fault.skip = c.skip;
  fault.resetMs = c.resetMs;
  receiver->InjectFault(fault);
  if (c.thenCommand >= 0) receiver->InjectFault({c.thenKind, c.thenCommand});
  std::unique_ptr<devsim::UpgradableReceiver> another;
  const Texts texts = Press([&] {
    if (!c.anotherPlugged || another) return;
    const std::vector<int> taken = Commands(*receiver);
    if (std::find(taken.begin(), taken.end(), 0x83) == taken.end()) return;
    devsim::UpgradableReceiverOptions other;
    other.firmwareVersion = c.anotherVersion;
    another = devsim::AttachUpgradableReceiver(other);
  });
  if (c.anotherPlugged) {
    EXPECT_NE(another, nullptr);
  }
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts.back(), c.result);
  if (c.reason != nullptr)
    EXPECT_EQ(texts[texts.size() - 2], c.reason);
  else
    EXPECT_EQ(texts[texts.size() - 2].rfind("the receiver ", 0), std::string::npos) << texts[texts.size() - 2];
  EXPECT_NE(receiver->FirmwareVersion(), devsim::kShippedTestImageVersion) << "no fault run upgrades the receiver";
  const std::vector<int> commands = Commands(*receiver);
  ASSERT_FALSE(commands.empty());
  const bool vanished = c.kind == devsim::BootFaultKind::Vanish ||
                        (c.thenCommand >= 0 && c.thenKind == devsim::BootFaultKind::Vanish);
  if (!vanished) {
    // The closing command follows the failed packet at once (and the final one only after a success).
    const size_t closing = commands.size() - (c.finalSent ? 2 : 1);
    EXPECT_EQ(commands[closing], 0x83);
    EXPECT_EQ(commands.back(), c.finalSent ? 0x84 : 0x83);
  }
  EXPECT_EQ(g_UpgradeTool.progress.load(), 100);
  EXPECT_EQ(g_UpgradeTool.device, INVALID_HANDLE_VALUE);
  if (c.reason == kLeftDuringTransfer) {
    // As the line says: plugged in again, it is in its boot loader, and the next press upgrades it.
    receiver->ClearFaults();
    receiver->Replug();
    EXPECT_EQ(From(Press(), "find USB_PID1"),
              (Texts{"find USB_PID1", "IAP device connected", "IAP device upgrade starts...", "IAP upgrade Success!"}));
    EXPECT_EQ(receiver->FirmwareVersion(), devsim::kShippedTestImageVersion);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TransferFaultTest,
    ::testing::Values(
        FaultCase{"OpenRefused", devsim::BootFaultKind::Status0001, 0x81, 0, "IAP upgrade fail![Err#14]", false},
        FaultCase{"OpenUnanswered", devsim::BootFaultKind::NoReply, 0x81, 0, "IAP upgrade fail![Err#14]", false},
        FaultCase{"OpenNotWritten", devsim::BootFaultKind::WriteFailure, 0x81, 0, "IAP upgrade fail![Err#14]", false},
        FaultCase{"FirstPassRefused", devsim::BootFaultKind::Status0001, 0x80, 10, "IAP upgrade fail![Err#15]", false},
        FaultCase{"FirstPassUnanswered", devsim::BootFaultKind::NoReply, 0x80, 300, "IAP upgrade fail![Err#15]",
                  false},
        FaultCase{"SecondPassRefused", devsim::BootFaultKind::Status0001, 0x82, 533, "IAP upgrade fail![Err#16]",
                  false},
        FaultCase{"SecondPassNotWritten", devsim::BootFaultKind::WriteFailure, 0x82, 0, "IAP upgrade fail![Err#16]",
                  false},
        // Gone at a step: the closing command cannot be written either, and the step that failed is told,
        // with what became of the receiver.
        FaultCase{"VanishesAtTheOpening", devsim::BootFaultKind::Vanish, 0x81, 0, "IAP upgrade fail![Err#14]", false,
                  kLeftDuringTransfer},
        FaultCase{"VanishesInThePass", devsim::BootFaultKind::Vanish, 0x80, 200, "IAP upgrade fail![Err#15]", false,
                  kLeftDuringTransfer},
        FaultCase{"VanishesInTheSecondPass", devsim::BootFaultKind::Vanish, 0x82, 0, "IAP upgrade fail![Err#16]",
                  false, kLeftDuringTransfer},
        // A pass refused, and the receiver gone before the closing command: still the pass's failure.
        FaultCase{.name = "FirstPassRefusedThenGoneAtTheClosing",
                  .kind = devsim::BootFaultKind::Status0001,
                  .command = 0x80,
                  .skip = 10,
                  .result = "IAP upgrade fail![Err#15]",
                  .finalSent = false,
                  .reason = kLeftDuringTransfer,
                  .thenKind = devsim::BootFaultKind::Vanish,
                  .thenCommand = 0x83},
        FaultCase{.name = "SecondPassRefusedThenClosingNotWritten",
                  .kind = devsim::BootFaultKind::Status0001,
                  .command = 0x82,
                  .skip = 3,
                  .result = "IAP upgrade fail![Err#16]",
                  .finalSent = false,
                  .thenKind = devsim::BootFaultKind::WriteFailure,
                  .thenCommand = 0x83},
        // After a good transfer: a closing command that cannot be written ends the run there.
        FaultCase{"ClosingNotWritten", devsim::BootFaultKind::WriteFailure, 0x83, 0, "IAP upgrade fail![Err#17]",
                  false},
        FaultCase{"VanishesAtTheClosing", devsim::BootFaultKind::Vanish, 0x83, 0, "IAP upgrade fail![Err#17]", false,
                  kLeftDuringTransfer},
        // The final command not taken: the receiver was not upgraded. Gone with it, the receiver is
        // plugged in again before a new start.
        FaultCase{"FinalNotWritten", devsim::BootFaultKind::WriteFailure, 0x84, 0, "IAP upgrade fail![Err#18]", true,
                  kStillInBootLoader},
        FaultCase{"VanishesAtTheFinal", devsim::BootFaultKind::Vanish, 0x84, 0, "IAP upgrade fail![Err#18]", true,
                  kLeftUnconfirmed},
        // Another receiver that comes meanwhile is not the upgraded one coming back.
        FaultCase{"VanishesAtTheFinalAsAnotherIsPlugged", devsim::BootFaultKind::Vanish, 0x84, 0,
                  "IAP upgrade fail![Err#18]", true, kLeftUnconfirmed, true},
        FaultCase{"FinalNotWrittenAsAnotherIsPlugged", devsim::BootFaultKind::WriteFailure, 0x84, 0,
                  "IAP upgrade fail![Err#18]", true, kStillInBootLoader, true},
        // Nor is one that comes with the image's version the written one, when the written one is gone or
        // back in its boot loader elsewhere, whether it was switched or found in its boot loader (which
        // has no path of its own to come back at), and whichever of the two comes first.
        FaultCase{"VanishesAtTheFinalAsOneWithTheImageIsPlugged", devsim::BootFaultKind::Vanish, 0x84, 0,
                  "IAP upgrade fail![Err#18]", true, kLeftUnconfirmed, true, devsim::kShippedTestImageVersion},
        FaultCase{"FromItsBootLoaderVanishesAtTheFinalAsOneWithTheImageIsPlugged", devsim::BootFaultKind::Vanish,
                  0x84, 0, "IAP upgrade fail![Err#18]", true, kLeftUnconfirmed, true,
                  devsim::kShippedTestImageVersion, true},
        FaultCase{"ResetsElsewhereAtTheFinalAsOneWithTheImageIsPlugged", devsim::BootFaultKind::ResetElsewhere, 0x84,
                  0, "IAP upgrade fail![Err#18]", true, kImageAndBootLoaderBack, true,
                  devsim::kShippedTestImageVersion},
        FaultCase{"FromItsBootLoaderResetsElsewhereAtTheFinalAsOneWithTheImageIsPlugged",
                  devsim::BootFaultKind::ResetElsewhere, 0x84, 0, "IAP upgrade fail![Err#18]", true,
                  kImageAndBootLoaderBack, true, devsim::kShippedTestImageVersion, true},
        FaultCase{"FromItsBootLoaderResetsElsewhereLateAtTheFinalAsOneWithTheImageIsPlugged",
                  devsim::BootFaultKind::ResetElsewhere, 0x84, 0, "IAP upgrade fail![Err#18]", true,
                  kImageAndBootLoaderBack, true, devsim::kShippedTestImageVersion, true, 1500},
        // A boot loader that rejects the image and resets: off the bus for less than one search, or back
        // under another path; at the closing command, the final one finds it gone.
        FaultCase{"ResetsAtTheFinal", devsim::BootFaultKind::Reset, 0x84, 0, "IAP upgrade fail![Err#18]", true,
                  kBootLoaderBack},
        FaultCase{"ResetsElsewhereAtTheFinal", devsim::BootFaultKind::ResetElsewhere, 0x84, 0,
                  "IAP upgrade fail![Err#18]", true, kBootLoaderBack},
        FaultCase{"ResetsAtTheClosing", devsim::BootFaultKind::Reset, 0x83, 0, "IAP upgrade fail![Err#18]", false,
                  kBootLoaderBack}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(UpgradeRunTest, GoneAtTheFinalCommandItIsUpgradedOncePluggedInAgain) {
  auto receiver = devsim::AttachUpgradableReceiver();
  receiver->InjectFault({devsim::BootFaultKind::Vanish, 0x84});
  const Texts gone = Press();
  EXPECT_EQ(Texts(gone.end() - 2, gone.end()), (Texts{kLeftUnconfirmed, "IAP upgrade fail![Err#18]"}));
  // As the line says: a start alone finds nothing; plugged in again, the receiver is in its boot loader.
  EXPECT_EQ(Press().back(), "upgrade fail!");
  receiver->Replug();
  EXPECT_EQ(From(Press(), "find USB_PID1"),
            (Texts{"find USB_PID1", "IAP device connected", "IAP device upgrade starts...", "IAP upgrade Success!"}));
  EXPECT_EQ(receiver->FirmwareVersion(), devsim::kShippedTestImageVersion);
}

// A receiver slow to come back in its application mode: a success once it is back with the new
// firmware, a failure that says so when it is not back within the check.
TEST_F(UpgradeRunTest, AReceiverSlowToComeBackIsASuccessOnceItIsBack) {
  for (const auto& [returnDelayMs, upgraded] : {std::pair{3000u, true}, std::pair{9000u, true}, std::pair{12000u, false}}) {
    SCOPED_TRACE(returnDelayMs);
    auto receiver = devsim::AttachUpgradableReceiver();
    receiver->SetReturnDelay(returnDelayMs);
    const Texts texts = Press();
    if (upgraded) {
      EXPECT_EQ(texts.back(), "IAP upgrade Success!");
    } else {
      EXPECT_EQ(Texts(texts.end() - 2, texts.end()), (Texts{kNotBack, "IAP upgrade fail![Err#18]"}));
    }
    ASSERT_TRUE(AdvanceUntil([&] { return receiver->InApplicationMode(); }));
    EXPECT_EQ(receiver->FirmwareVersion(), devsim::kShippedTestImageVersion);
  }
}

// Without the version the image installs nothing could be confirmed: no receiver is switched.
TEST_F(UpgradeRunTest, AnImageWithoutItsVersionStartsNothing) {
  SetImageVersion(0);
  auto receiver = devsim::AttachUpgradableReceiver();
  EXPECT_EQ(Press(), (Texts{"the firmware image's version is not known: no upgrade is started", "upgrade fail!"}));
  EXPECT_EQ(receiver->ModeSwitches(), 0);
}

// Other receivers on the bus, one in its application mode and one in its boot loader the whole time,
// make the upgraded one's return neither seem to happen nor seem to stay away.
TEST_F(UpgradeRunTest, OtherReceiversOnTheBusDoNotDecideTheLeaveCheck) {
  struct Case {
    bool reset;
    const char* result;
  };
  for (const Case& c : {Case{false, "IAP upgrade Success!"}, Case{true, "IAP upgrade fail![Err#18]"}}) {
    SCOPED_TRACE(c.result);
    devsim::UpgradableReceiverOptions options;
    options.startInBootLoader = true;
    auto receiver = devsim::AttachUpgradableReceiver(options);
    if (c.reset) receiver->InjectFault({devsim::BootFaultKind::ResetElsewhere, 0x84});
    ASSERT_EQ(FindUpgradeDevice(kSearchBootLoader), 1);
    auto inApplication = devsim::AttachUpgradableReceiver();
    auto inBootLoader = devsim::AttachUpgradableReceiver(options);
    g_UpgradeTool.imageLength = static_cast<DWORD>(devsim::kShippedTestImageLength);
    g_UpgradeTool.imageVersion = devsim::kShippedTestImageVersion;
    const auto image = devsim::MakeTestFirmwareImage();
    std::copy(image.begin(), image.end(), g_UpgradeTool.firmwareImage);
    capture_->Clear();
    g_UpgradeTool.busy = true;
    std::thread transfer([] { RunIapTransfer(nullptr); });
    EXPECT_TRUE(AdvanceUntil([] { return !g_UpgradeTool.busy.load(); }));
    transfer.join();
    EXPECT_EQ(LogTexts(*capture_).back(), c.result);
    EXPECT_EQ(receiver->FirmwareVersion(), c.reset ? 0x0100 : devsim::kShippedTestImageVersion);
    EXPECT_TRUE(inBootLoader->Packets().empty());
  }
}

// Which receiver's return the leave check takes for the upgraded one's: the switched receiver at its
// own path, whoever else comes; one found in its boot loader as the one receiver that comes new with the
// image's version once the final command was taken, while no boot loader comes back elsewhere. Another
// version is no upgrade.
TEST_F(UpgradeRunTest, OnlyTheUpgradedReceiversReturnWithTheImagesVersionCounts) {
  constexpr uint16_t kImage = devsim::kShippedTestImageVersion;
  constexpr uint16_t kOld = 0x0100;
  enum class OtherBootLoader {
    None,
    Beside,     // on the bus beside the written one before the closing command, and still there
    Elsewhere,  // comes once the written one left, as the written one reset to another port would
  };
  struct Case {
    const char* what;
    bool finalWritten;
    bool ownPathKnown;
    uint16_t own;      // the version the upgraded receiver comes back with (0: it does not come)
    uint16_t another;  // the version another receiver plugged meanwhile has (0: none is plugged)
    OtherBootLoader bootLoader;
    LeaveCheckResult result;
  };
  using B = OtherBootLoader;
  const Case cases[] = {
      {"switched, back with the image", true, true, kImage, 0, B::None, LeaveCheckResult::BackInApplication},
      {"switched, back with the image as another comes", true, true, kImage, kImage, B::None,
       LeaveCheckResult::BackInApplication},
      {"switched, back with its old firmware", true, true, kOld, 0, B::None, LeaveCheckResult::BackWithOtherFirmware},
      {"switched, another comes with the image", true, true, 0, kImage, B::None, LeaveCheckResult::NotBack},
      {"switched, nothing comes", true, true, 0, 0, B::None, LeaveCheckResult::NotBack},
      {"switched, final not written, back with the image", false, true, kImage, 0, B::None,
       LeaveCheckResult::BackInApplication},
      {"switched, final not written, another comes", false, true, 0, kImage, B::None,
       LeaveCheckResult::LeftUnconfirmed},
      {"switched, back with the image beside a boot loader", true, true, kImage, 0, B::Beside,
       LeaveCheckResult::BackInApplication},
      {"switched, another comes with the image beside a boot loader", true, true, 0, kImage, B::Beside,
       LeaveCheckResult::ImageWentToAnother},
      {"switched, a boot loader comes elsewhere", true, true, 0, 0, B::Elsewhere, LeaveCheckResult::BootLoaderBack},
      {"switched, a boot loader comes elsewhere as another comes with the image", true, true, 0, kImage,
       B::Elsewhere, LeaveCheckResult::ImageAndBootLoaderBack},
      {"found in its boot loader, back with the image", true, false, kImage, 0, B::None,
       LeaveCheckResult::BackInApplication},
      {"found in its boot loader, back with the image as another comes with the old", true, false, kImage, kOld,
       B::None, LeaveCheckResult::BackInApplication},
      {"found in its boot loader, back with the image beside a boot loader", true, false, kImage, 0, B::Beside,
       LeaveCheckResult::BackInApplication},
      {"found in its boot loader, back with its old firmware", true, false, kOld, 0, B::None,
       LeaveCheckResult::NotBack},
      {"found in its boot loader, another comes with the old", true, false, 0, kOld, B::None,
       LeaveCheckResult::NotBack},
      {"found in its boot loader, it and another come with the image", true, false, kImage, kImage, B::None,
       LeaveCheckResult::CannotTell},
      {"found in its boot loader, final not written, one comes with the image", false, false, 0, kImage, B::None,
       LeaveCheckResult::LeftUnconfirmed},
      {"found in its boot loader, a boot loader comes elsewhere", true, false, 0, 0, B::Elsewhere,
       LeaveCheckResult::BootLoaderBack},
      {"found in its boot loader, a boot loader comes elsewhere as one comes with the image", true, false, 0, kImage,
       B::Elsewhere, LeaveCheckResult::ImageAndBootLoaderBack},
  };
  const std::wstring goneBootLoader = L"\\\\?\\hid#vid_1a86&pid_fe07#7777#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  devsim::UpgradableReceiverOptions inBootLoader;
  inBootLoader.startInBootLoader = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The upgraded receiver is off the bus, to come back at its own path; the other comes new.
    devsim::UpgradableReceiverOptions options;
    options.firmwareVersion = c.own != 0 ? c.own : kOld;
    auto own = devsim::AttachUpgradableReceiver(options);
    const std::wstring ownPath = own->ModeSwitchPath();
    own->Unplug();
    std::unique_ptr<devsim::UpgradableReceiver> another, bootLoader;
    if (c.bootLoader == B::Beside) bootLoader = devsim::AttachUpgradableReceiver(inBootLoader);
    const UpgradeDevicesOnBus before = ListUpgradeDevices();
    ASSERT_EQ(before.applications.count(ownPath), 0u);
    WORD returned = 0;
    auto check = std::async(std::launch::async, [&] {
      return CheckBootLoaderLeft(before, goneBootLoader, c.ownPathKnown ? ownPath : std::wstring(), c.finalWritten,
                                 kImage, &returned);
    });
    bool plugged = false;
    ASSERT_TRUE(AdvanceUntil([&] {
      if (!plugged) {
        plugged = true;
        if (c.own != 0) own->Replug();
        if (c.another != 0) {
          devsim::UpgradableReceiverOptions other;
          other.firmwareVersion = c.another;
          another = devsim::AttachUpgradableReceiver(other);
        }
        if (c.bootLoader == B::Elsewhere) bootLoader = devsim::AttachUpgradableReceiver(inBootLoader);
      }
      return check.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(check.get(), c.result);
    if (c.result == LeaveCheckResult::BackWithOtherFirmware) {
      EXPECT_EQ(returned, c.own);
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Another receiver on the bus at each moment of a run, in its boot loader or its application mode: the
// run upgrades the receiver it switched, or the one it found in its boot loader and then switches none,
// or it fails and says why.
enum class Moment { AtStart, DuringSwitch, DuringTransfer, DuringCheck };

struct PresenceCase {
  const char* name;
  Moment when;
  bool otherInBootLoader;
  uint16_t otherVersion = 0x0100;
  bool ownInBootLoader = false;  // the receiver to upgrade starts in its boot loader
  bool otherFirst = false;       // at the start: the other one is on the bus first
  uint32_t ownSwitchDelayMs = 0;
  uint32_t ownReturnDelayMs = 0;
  uint16_t toolVersion = devsim::kShippedTestImageVersion;  // the version the tool takes the image to install
  const char* reason = nullptr;  // the line before the failure; nullptr: the receiver is upgraded
  bool otherUpgraded = false;    // the other one took the image instead
  bool pressAgainUpgrades = false;  // a second press then upgrades the receiver
  uint32_t otherReplyDelayMs = 0;   // of each status of the other one's boot loader
};

void PrintTo(const PresenceCase& c, std::ostream* out) { *out << c.name; }

class ReceiversPresentTest : public UpgradeTest, public ::testing::WithParamInterface<PresenceCase> {};

TEST_P(ReceiversPresentTest, UpgradesItsOwnReceiverOrSaysWhyNot) {
  const PresenceCase& c = GetParam();
  SetImageVersion(c.toolVersion);
  const auto attach = [](bool inBootLoader, uint16_t version, uint32_t switchDelayMs, uint32_t returnDelayMs,
                          uint32_t replyDelayMs = 0) {
    devsim::UpgradableReceiverOptions options;
    options.startInBootLoader = inBootLoader;
    options.firmwareVersion = version;
    options.switchDelayMs = switchDelayMs;
    options.returnDelayMs = returnDelayMs;
    options.replyDelayMs = replyDelayMs;
    return devsim::AttachUpgradableReceiver(options);
  };
  std::unique_ptr<devsim::UpgradableReceiver> own, other;
  const auto plugOther = [&] { other = attach(c.otherInBootLoader, c.otherVersion, 0, 0, c.otherReplyDelayMs); };
  if (c.when == Moment::AtStart && c.otherFirst) plugOther();
  own = attach(c.ownInBootLoader, 0x0100, c.ownSwitchDelayMs, c.ownReturnDelayMs);
  if (c.when == Moment::AtStart && !c.otherFirst) plugOther();
  const Texts texts = Press([&] {
    if (other) return;
    const std::vector<int> taken = Commands(*own);
    if ((c.when == Moment::DuringSwitch && own->ModeSwitches() == 1) ||
        (c.when == Moment::DuringTransfer && taken.size() >= 100) ||
        (c.when == Moment::DuringCheck && std::find(taken.begin(), taken.end(), 0x84) != taken.end()))
      plugOther();
  });
  ASSERT_NE(other, nullptr) << "the other receiver was plugged";
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(other->ModeSwitches(), 0) << "no other receiver is switched";
  if (c.reason == nullptr) {
    EXPECT_EQ(texts.back(), "IAP upgrade Success!");
    EXPECT_EQ(own->FirmwareVersion(), devsim::kShippedTestImageVersion);
    EXPECT_TRUE(own->InApplicationMode());
  } else {
    EXPECT_EQ(texts[texts.size() - 2], c.reason);
    EXPECT_TRUE(texts.back() == "IAP upgrade fail![Err#18]" || texts.back() == "upgrade fail!") << texts.back();
  }
  EXPECT_EQ(!other->Packets().empty(), c.otherUpgraded);
  EXPECT_EQ(other->FirmwareVersion(), c.otherUpgraded ? devsim::kShippedTestImageVersion : c.otherVersion);
  EXPECT_EQ(own->ModeSwitches(), c.ownInBootLoader ? 0 : 1);
  EXPECT_EQ(Contains(texts, kBootLoaderFirst), c.ownInBootLoader && c.when == Moment::AtStart);
  if (c.pressAgainUpgrades) {
    ASSERT_TRUE(AdvanceUntil([&] { return own->InBootLoader(); }));
    EXPECT_EQ(Press().back(), "IAP upgrade Success!");
    EXPECT_EQ(own->FirmwareVersion(), devsim::kShippedTestImageVersion);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReceiversPresentTest,
    ::testing::Values(
        // One already in its boot loader is upgraded, in either plug order; the one in its application
        // mode is left alone.
        PresenceCase{"InItsBootLoaderBesideOneInApplicationMode", Moment::AtStart, false, 0x0100, true},
        PresenceCase{"InItsBootLoaderAfterOneInApplicationMode", Moment::AtStart, false, 0x0100, true, true},
        // Two in their application mode: the first found is switched and upgraded.
        PresenceCase{"BesideAnotherInApplicationMode", Moment::AtStart, false},
        // A boot loader that comes during the switch: there with the switched one's, they cannot be told
        // apart; there alone first, it takes the image and comes back upgraded, the switched receiver
        // stays in its boot loader, and a second press upgrades it there. Its boot loader there during
        // the transfer tells what happened; come only after it, it may be the written one come back.
        PresenceCase{"ABootLoaderComesWithTheSwitchedOnes", Moment::DuringSwitch, true, 0x0100, false, false, 200, 0,
                     devsim::kShippedTestImageVersion, kCannotTellBootLoaders},
        PresenceCase{"ABootLoaderComesBeforeTheSwitchedOnes", Moment::DuringSwitch, true, 0x0100, false, false, 2000,
                     0, devsim::kShippedTestImageVersion, kImageAndBootLoaderBack, true, true},
        PresenceCase{"ABootLoaderComesBeforeTheSwitchedOnesWhichComesDuringTheTransfer", Moment::DuringSwitch, true,
                     0x0100, false, false, 2000, 0, devsim::kShippedTestImageVersion, kImageWentToAnother, true, true,
                     3},
        PresenceCase{"OneInApplicationModeComesDuringTheSwitch", Moment::DuringSwitch, false, 0x0100, false, false,
                     1000},
        PresenceCase{"ABootLoaderComesDuringTheTransfer", Moment::DuringTransfer, true},
        PresenceCase{"OneInApplicationModeComesDuringTheTransfer", Moment::DuringTransfer, false},
        // During the check, before the switched one is back: it is told by its own path.
        PresenceCase{"ABootLoaderComesDuringTheCheck", Moment::DuringCheck, true, 0x0100, false, false, 0, 1500},
        PresenceCase{"OneWithTheOldFirmwareComesDuringTheCheck", Moment::DuringCheck, false, 0x0100, false, false, 0,
                     1500},
        PresenceCase{"OneWithTheNewFirmwareComesDuringTheCheck", Moment::DuringCheck, false,
                     devsim::kShippedTestImageVersion, false, false, 0, 1500},
        // Found in its boot loader: the one that comes new with the image's version.
        PresenceCase{"FromItsBootLoaderAsOneWithTheOldFirmwareComes", Moment::DuringCheck, false, 0x0100, true, false,
                     0, 1500},
        PresenceCase{"FromItsBootLoaderNotBackAsOneWithTheOldFirmwareComes", Moment::DuringCheck, false, 0x0100, true,
                     false, 0, 12000, devsim::kShippedTestImageVersion, kNotBack},
        // Back with another version than the one the tool carries the image for: no success.
        PresenceCase{"BackWithAnotherVersion", Moment::DuringTransfer, false, 0x0100, false, false, 0, 0, 0x0202,
                     "the receiver came back with firmware 0201, not the new firmware 0202: press \"start upgrade\" "
                     "to run the upgrade again"}),
    [](const ::testing::TestParamInfo<PresenceCase>& info) { return std::string(info.param.name); });

TEST_F(UpgradeRunTest, UnansweredPacketTimesOutAfter8000Ms) {
  auto receiver = devsim::AttachUpgradableReceiver();
  devsim::BootFault fault;
  fault.kind = devsim::BootFaultKind::NoReply;
  fault.command = 0x80;
  receiver->InjectFault(fault);
  const uint64_t start = plat::ClockNowMs();
  EXPECT_EQ(Press().back(), "IAP upgrade fail![Err#15]");
  const uint64_t elapsed = plat::ClockNowMs() - start;
  EXPECT_GE(elapsed, 500u + 8000u);
  EXPECT_LT(elapsed, 500u + 8000u + 1000u);
}

TEST_F(UpgradeRunTest, TransferWithoutADeviceOrWithTooLongAnImage) {
  // No device: Err#13, which the closing write that cannot follow it does not hide.
  capture_->Clear();
  g_UpgradeTool.busy = true;
  g_UpgradeTool.device = INVALID_HANDLE_VALUE;
  g_UpgradeTool.imageLength = 17084;
  RunIapTransfer(nullptr);
  EXPECT_EQ(LogTexts(*capture_), (Texts{"IAP upgrade fail![Err#13]"}));

  // An image length beyond 16-bit offsets: Err#12, and the closing command still goes to the device.
  devsim::UpgradableReceiverOptions options;
  options.startInBootLoader = true;
  auto receiver = devsim::AttachUpgradableReceiver(options);
  ASSERT_EQ(FindUpgradeDevice(kSearchBootLoader), 1);
  capture_->Clear();
  g_UpgradeTool.imageLength = 65540;
  RunIapTransfer(nullptr);
  EXPECT_EQ(LogTexts(*capture_), (Texts{"IAP upgrade fail![Err#12]"}));
  EXPECT_EQ(Commands(*receiver), (std::vector<int>{0x83}));
}

// ---------------------------------------------------------------------------------------------------
struct ConfigCase {
  const char* name;
  bool present;
  std::string bytes;
  Texts settingsLines;
  const char* searchLine;
  bool upgraded;
};

void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

class DevCfgTest : public UpgradeTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(DevCfgTest, SettingsDecideTheApplicationSearch) {
  const ConfigCase& c = GetParam();
  if (c.present) folder_.Write("DevCfg.ini", c.bytes);
  auto receiver = devsim::AttachUpgradableReceiver();
  const Texts texts = Press();
  Texts expected = c.settingsLines;
  expected.push_back(c.searchLine);
  ASSERT_GE(texts.size(), expected.size());
  EXPECT_EQ(Texts(texts.begin(), texts.begin() + static_cast<long>(expected.size())), expected);
  if (c.upgraded) {
    EXPECT_EQ(texts, [&] {
      Texts all = c.settingsLines;
      all.insert(all.end(), kNormalRun.begin() + 1, kNormalRun.end());
      all[c.settingsLines.size()] = c.searchLine;
      return all;
    }());
  } else {
    EXPECT_EQ(receiver->ModeSwitches(), 0);
    EXPECT_EQ(texts.back(), "upgrade fail!");
  }
}

const char* kInvalid = "invalid configuration file,retrieve APP device with default parameters!";
const char* kDefaults = "retrieve APP device with default parameters!";
const char* kSpecified = "retrieve APP device with the specified parameters!";

INSTANTIATE_TEST_SUITE_P(
    Table, DevCfgTest,
    ::testing::Values(
        ConfigCase{"Missing", false, "", {kDefaults}, "find USB_PID2", true},
        ConfigCase{"SettingsInUse", true, "320F 2260 mi_02", {kSpecified}, "find uAPP_PID", true},
        ConfigCase{"OtherFragmentOfTheReceiver", true, "320F 2260 pid_2260", {kSpecified}, "find uAPP_PID", false},
        // At most 20 bytes are read; the fragment ends at the first zero byte.
        ConfigCase{"TwentyBytes", true, std::string("320F 2260 mi_02\0\0\0\0\0", 20), {kSpecified}, "find uAPP_PID",
                   true},
        ConfigCase{"TooLong", true, "320F 2260 mi_02     x", {kInvalid, kDefaults}, "find USB_PID2", true},
        ConfigCase{"WrongCase", true, "320F 2260 MI_02", {kSpecified}, "find uAPP_PID", false},
        ConfigCase{"ZeroVendor", true, "0000 2260 mi_02", {kDefaults}, "find USB_PID2", true},
        ConfigCase{"ZeroProduct", true, "320F 0000 mi_02", {kDefaults}, "find USB_PID2", true},
        ConfigCase{"NoFragment", true, "320F 2260 ", {kDefaults}, "find USB_PID2", true},
        ConfigCase{"TrailingLineEnd", true, "320F 2260 mi_02\r\n", {kSpecified}, "find uAPP_PID", true},
        ConfigCase{"NotHexadecimal", true, "32G0 2260 mi_02", {kInvalid, kDefaults}, "find USB_PID2", true},
        ConfigCase{"OtherDevice", true, "1234 5678 mi_02", {kSpecified}, "find uAPP_PID", false}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

TEST_F(UpgradeRunTest, SettingsOfAnEarlierPressStayWhenTheFileGoesOrGrowsTooLong) {
  folder_.Write("DevCfg.ini", "1234 5678 mi_02");
  Press();
  folder_.Remove("DevCfg.ini");
  EXPECT_EQ(Press().at(0), kSpecified);
  folder_.Write("DevCfg.ini", "320F 2260 mi_02 and more");
  const Texts texts = Press();
  EXPECT_EQ(Texts(texts.begin(), texts.begin() + 3), (Texts{kInvalid, kSpecified, "find uAPP_PID"}));
}

// The simulated boot loader checks what it is sent, as the receiver's would.
TEST_F(UpgradeRunTest, BootLoaderRefusesPacketsOutOfOrderAndPassesThatDiffer) {
  devsim::UpgradableReceiverOptions options;
  options.startInBootLoader = true;
  auto receiver = devsim::AttachUpgradableReceiver(options);
  ASSERT_EQ(FindUpgradeDevice(kSearchBootLoader), 1);
  const HANDLE device = g_UpgradeTool.device;
  auto exchange = [&](std::vector<BYTE> payload) {
    DWORD length = static_cast<DWORD>(payload.size());
    EXPECT_TRUE(WriteHidReport(device, payload.data(), length));
    BYTE status[2] = {0xFF, 0xFF};
    DWORD count = 2;
    EXPECT_TRUE(ReadHidReport(device, status, count));
    return std::vector<BYTE>(status, status + 2);
  };
  const std::vector<BYTE> ok = {0x00, 0x00};
  const std::vector<BYTE> refused = {0x00, 0x01};
  std::vector<BYTE> data(36, 0x5A);
  data[0] = 0x80, data[1] = 32, data[2] = 0, data[3] = 0;
  EXPECT_EQ(exchange(data), refused);  // before the opening command
  EXPECT_EQ(exchange({0x81, 0x02, 0x00, 0x00}), ok);
  EXPECT_EQ(exchange(data), ok);
  data[2] = 64;
  EXPECT_EQ(exchange(data), refused) << "an offset that skips a packet";
  data[2] = 32, data[1] = 6;
  EXPECT_EQ(exchange(std::vector<BYTE>(data.begin(), data.begin() + 10)), refused) << "not a multiple of 4";
  std::vector<BYTE> second(36, 0x5A);
  second[0] = 0x82, second[1] = 32, second[2] = 0, second[3] = 0, second[10] = 0x00;
  EXPECT_EQ(exchange(second), refused) << "the second pass differs from the first";
  second[10] = 0x5A;
  EXPECT_EQ(exchange(second), ok);
  EXPECT_EQ(receiver->FirstPassImage(), std::vector<uint8_t>(32, 0x5A));
  EXPECT_EQ(receiver->SecondPassImage(), std::vector<uint8_t>(32, 0x5A));

  // Closed and told to install an image it does not take: it stays in its boot loader.
  DWORD length = 4;
  EXPECT_TRUE(WriteHidReport(device, kIapClosePacket, length));
  length = 3;
  EXPECT_TRUE(WriteHidReport(device, kIapFinalPacket, length));
  EXPECT_TRUE(receiver->InBootLoader());
  EXPECT_EQ(receiver->LastError(), "nothing to install");
  CloseHandle(device);
  g_UpgradeTool.device = INVALID_HANDLE_VALUE;
}

// An unplug while the boot loader's arrival is due, on another thread at the same moment: the receiver
// stays off the bus until it is plugged in again, however the two meet.
TEST_F(UpgradeRunTest, UnplugDuringAPendingArrivalKeepsTheReceiverOffTheBus) {
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    devsim::UpgradableReceiverOptions options;
    options.switchDelayMs = 10;
    auto receiver = devsim::AttachUpgradableReceiver(options);
    {
      HANDLE modeSwitch = CreateFileW(receiver->ModeSwitchPath().c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(modeSwitch, INVALID_HANDLE_VALUE);
      auto report = BuildModeSwitchReport();
      ASSERT_TRUE(HidD_SetFeature(modeSwitch, report.data(), static_cast<ULONG>(report.size())));
      CloseHandle(modeSwitch);
    }
    std::thread due([this] { clock_->Advance(10); });
    // The unplug comes a little later each round, so that the rounds sweep over the arrival.
    const auto unplugAt = std::chrono::steady_clock::now() + std::chrono::microseconds(round);
    while (std::chrono::steady_clock::now() < unplugAt) {
    }
    receiver->Unplug();
    due.join();
    // Whatever the clock's thread had to do by now is done once a later task of its own has run.
    std::promise<void> settled;
    devsim::RunAfter(0, [&settled] { settled.set_value(); });
    ASSERT_EQ(settled.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(receiver->InBootLoader());
    EXPECT_FALSE(receiver->InApplicationMode());
    receiver->Replug();
    EXPECT_TRUE(receiver->InBootLoader());
  }
}

TEST_F(UpgradeRunTest, ModeSwitchNeedsTheGuardBytes) {
  auto receiver = devsim::AttachUpgradableReceiver();
  ASSERT_EQ(FindUpgradeDevice(kSearchApplication), 1);
  auto report = BuildModeSwitchReport();
  report[3] ^= 0xFF;
  HidD_SetFeature(g_UpgradeTool.device, report.data(), static_cast<ULONG>(report.size()));
  EXPECT_EQ(receiver->RefusedModeSwitches(), 1);
  EXPECT_TRUE(receiver->InApplicationMode());
  report = BuildModeSwitchReport();
  HidD_SetFeature(g_UpgradeTool.device, report.data(), static_cast<ULONG>(report.size()));
  EXPECT_EQ(receiver->ModeSwitches(), 1);
  EXPECT_TRUE(receiver->InBootLoader());
  CloseHandle(g_UpgradeTool.device);
  g_UpgradeTool.device = INVALID_HANDLE_VALUE;
}

TEST_F(UpgradeRunTest, FirstOfTwoMatchingInterfacesIsTaken) {
  devsim::UpgradableReceiverOptions options;
  options.startInBootLoader = true;
  auto first = devsim::AttachUpgradableReceiver(options);
  auto second = devsim::AttachUpgradableReceiver(options);
  EXPECT_EQ(Press().back(), "IAP upgrade Success!");
  EXPECT_FALSE(first->Packets().empty());
  EXPECT_TRUE(second->Packets().empty());
}

}  // namespace
