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

TEST_F(UpgradeRunTest, LateBootLoaderFailsAndIsFoundDirectlyAtTheNextPress) {
  auto receiver = devsim::AttachUpgradableReceiver();
  receiver->SetSwitchDelay(9000);
  const Texts first = Press();
  EXPECT_FALSE(Contains(first, "succeeded in jumping to upgrade mode"));
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[first.size() - 2], "no upgrade device was detected!");
  EXPECT_EQ(first.back(), "upgrade fail!");
  EXPECT_EQ(receiver->ModeSwitches(), 1);
  ASSERT_TRUE(AdvanceUntil([&] { return receiver->InBootLoader(); }));
  const Texts second = Press();
  EXPECT_EQ(From(second, "find USB_PID1"),
            (Texts{"find USB_PID1", "IAP device connected", "IAP device upgrade starts...", "IAP upgrade Success!"}));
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
  // comes during the leave check.
  bool anotherPlugged = false;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class TransferFaultTest : public UpgradeTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TransferFaultTest, EndsWithItsErrorNumberAndStillCloses) {
  const FaultCase& c = GetParam();
  auto receiver = devsim::AttachUpgradableReceiver();
  devsim::BootFault fault;
  fault.kind = c.kind;
  fault.command = c.command;
  fault.skip = c.skip;
  receiver->InjectFault(fault);
  std::unique_ptr<devsim::UpgradableReceiver> another;
  const Texts texts = Press([&] {
    if (!c.anotherPlugged || another) return;
    const std::vector<int> taken = Commands(*receiver);
    if (std::find(taken.begin(), taken.end(), 0x83) != taken.end()) another = devsim::AttachUpgradableReceiver();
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
  const bool vanished = c.kind == devsim::BootFaultKind::Vanish;
  if (!vanished) {
    // The closing command follows the failed packet at once (and the final one only after a success).
    const size_t closing = commands.size() - (c.finalSent ? 2 : 1);
    EXPECT_EQ(commands[closing], 0x83);
    EXPECT_EQ(commands.back(), c.finalSent ? 0x84 : 0x83);
  }
  EXPECT_EQ(g_UpgradeTool.progress.load(), 100);
  EXPECT_EQ(g_UpgradeTool.device, INVALID_HANDLE_VALUE);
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
        // Gone in the middle of a pass: the closing command cannot be written either.
        FaultCase{"VanishesInThePass", devsim::BootFaultKind::Vanish, 0x80, 200, "IAP upgrade fail![Err#17]", false},
        // After a good transfer: a closing command that cannot be written ends the run there.
        FaultCase{"ClosingNotWritten", devsim::BootFaultKind::WriteFailure, 0x83, 0, "IAP upgrade fail![Err#17]",
                  false},
        FaultCase{"VanishesAtTheClosing", devsim::BootFaultKind::Vanish, 0x83, 0, "IAP upgrade fail![Err#17]", false},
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

// A receiver slow to come back in its application mode: a success once it is back, or once its boot
// loader has stayed away for the whole check.
TEST_F(UpgradeRunTest, AReceiverSlowToComeBackIsASuccess) {
  for (const uint32_t returnDelayMs : {3000u, 7000u}) {
    SCOPED_TRACE(returnDelayMs);
    auto receiver = devsim::AttachUpgradableReceiver();
    receiver->SetReturnDelay(returnDelayMs);
    EXPECT_EQ(Press().back(), "IAP upgrade Success!");
    ASSERT_TRUE(AdvanceUntil([&] { return receiver->InApplicationMode(); }));
    EXPECT_EQ(receiver->FirmwareVersion(), devsim::kShippedTestImageVersion);
  }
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

// Which receiver's return the leave check takes for the upgraded one's: after a written final command any
// new one in its application mode; without it only the upgraded receiver itself, by its own path, or,
// when the run never saw its application mode, as the one new receiver.
TEST_F(UpgradeRunTest, WithoutTheFinalCommandOnlyTheUpgradedReceiversReturnCounts) {
  enum Comes { Nothing = 0, Own = 1, Another = 2, Both = 3 };
  struct Case {
    const char* what;
    bool finalWritten;
    bool ownPathKnown;
    Comes comes;  // in its application mode, during the check
    LeaveCheckResult result;
  };
  const Case cases[] = {
      {"final written, another comes", true, true, Another, LeaveCheckResult::BackInApplication},
      {"final written, nothing comes", true, true, Nothing, LeaveCheckResult::StayedAway},
      {"final not written, another comes", false, true, Another, LeaveCheckResult::LeftUnconfirmed},
      {"final not written, it comes", false, true, Own, LeaveCheckResult::BackInApplication},
      {"final not written, it and another come", false, true, Both, LeaveCheckResult::BackInApplication},
      {"final not written, one comes, no own path", false, false, Own, LeaveCheckResult::BackInApplication},
      {"final not written, two come, no own path", false, false, Both, LeaveCheckResult::LeftUnconfirmed},
      {"final not written, nothing comes", false, true, Nothing, LeaveCheckResult::LeftUnconfirmed},
  };
  const std::wstring goneBootLoader = L"\\\\?\\hid#vid_1a86&pid_fe07#7777#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The upgraded receiver is off the bus, to come back at its own path; the other comes new.
    auto own = devsim::AttachUpgradableReceiver();
    const std::wstring ownPath = own->ModeSwitchPath();
    own->Unplug();
    std::unique_ptr<devsim::UpgradableReceiver> another;
    const UpgradeDevicesOnBus before = ListUpgradeDevices();
    ASSERT_EQ(before.applications.count(ownPath), 0u);
    auto check = std::async(std::launch::async, [&] {
      return CheckBootLoaderLeft(before, goneBootLoader, c.ownPathKnown ? ownPath : std::wstring(), c.finalWritten);
    });
    bool plugged = false;
    ASSERT_TRUE(AdvanceUntil([&] {
      if (!plugged) {
        plugged = true;
        if (c.comes & Own) own->Replug();
        if (c.comes & Another) another = devsim::AttachUpgradableReceiver();
      }
      return check.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(check.get(), c.result);
  }
}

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
  // No device: Err#13, which the failed closing write turns into 17.
  capture_->Clear();
  g_UpgradeTool.busy = true;
  g_UpgradeTool.device = INVALID_HANDLE_VALUE;
  g_UpgradeTool.imageLength = 17084;
  RunIapTransfer(nullptr);
  EXPECT_EQ(LogTexts(*capture_), (Texts{"IAP upgrade fail![Err#17]"}));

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
