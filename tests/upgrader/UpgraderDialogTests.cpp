// The tool's dialog in this process: its controls and system menu, a run started by its button with
// the log, the progress bar, the broadcasts and the start button's 2000 ms, and what closes it when.
#include <gtest/gtest.h>
#include <plat/automation.h>
#include <plat/desktop_bus.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "../common/ClockTestSupport.h"
#include "AppendLog.h"
#include "FlashliftApp.h"
#include "FlashliftDlg.h"
#include "devsim/ReceiverBootloader.h"
#include "Resource.h"
#include "StatusBroadcast.h"
#include "StatusProbe.h"
#include "UpgradeFixture.h"
#include "UpgradeToolState.h"

namespace {

using Texts = std::vector<std::string>;

const plat::AutomationNode* Child(const plat::AutomationNode& node, const std::wstring& name) {
  for (const auto& c : node.children)
    if (c.name == name) return &c;
  return nullptr;
}

bool WaitReal(const std::function<bool()>& pred,
              int timeoutMs = std::chrono::duration_cast<std::chrono::milliseconds>(clocktest::kPatience).count()) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The tool's dialog has opened: initialised, shown and answering automation.
std::atomic<CDialog*> g_openDialog{nullptr};
void NoteOpened(CDialog* dialog, bool opened) {
  if (dialog->GetTemplateId() == IDD_FLASHLIFT_DIALOG) g_openDialog = opened ? dialog : nullptr;
}

class DialogTest : public UpgradeTest {
 protected:
  void SetUp() override {
    UpgradeTest::SetUp();
    probe_ = std::make_unique<StatusProbe>();
    g_openDialog = nullptr;
    CDialog::SetOpenObserver(&NoteOpened);
    ui_ = std::thread([] { theApp.InitInstance(); });
    ASSERT_TRUE(WaitReal([] { return g_openDialog.load() != nullptr; }));
    dialog_ = g_UpgradeTool.dialogWindow.load();
  }

  void TearDown() override {
    AdvanceUntil([] { return !g_UpgradeTool.busy.load(); });
    if (IsWindow(dialog_)) PostMessageW(dialog_, WM_CLOSE, 0, 0);
    if (ui_.joinable()) ui_.join();
    probe_.reset();
    UpgradeTest::TearDown();
  }

  plat::AutomationNode Tree() {
    plat::AutomationNode tree;
    std::string error;
    EXPECT_TRUE(plat::AutomationTree(dialog_, &tree, &error)) << error;
    return tree;
  }

  bool Perform(const std::wstring& control, const std::string& action, const std::wstring& argument = L"") {
    std::string error;
    const bool ok = plat::AutomationPerform(dialog_, control, action, argument, &error);
    if (!ok) last_error_ = error;
    return ok;
  }

  HWND Item(int id) { return g_UpgradeTool.dialog.load()->GetDlgItem(id)->m_hWnd; }

  std::wstring LogText() {
    CString text;
    g_UpgradeTool.dialog.load()->GetDlgItem(IDC_EDIT_LOG)->GetWindowText(text);
    return text.str();
  }

  // The log control's lines without their time stamps.
  Texts LogLines() {
    Texts lines;
    const std::wstring text = LogText();
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(L"\r\n", start);
      if (end == std::wstring::npos) end = text.size();
      std::wstring line = text.substr(start, end - start);
      const size_t stamp = line.find(L">> ");
      if (stamp != std::wstring::npos) line = line.substr(stamp + 3);
      lines.emplace_back(line.begin(), line.end());
      start = end + 2;
    }
    return lines;
  }

  int ProgressPos() { return static_cast<int>(SendMessageW(Item(IDC_PROGRESS_UPGRADE), PBM_GETPOS, 0, 0)); }
  bool StartEnabled() { return IsWindowEnabled(Item(IDC_BUTTON_START)) != FALSE; }

  // Clicks start and lets the clock run until the run has ended.
  void RunToEnd() {
    ASSERT_TRUE(Perform(L"1000", "click")) << last_error_;
    ASSERT_TRUE(AdvanceUntil([] { return !g_UpgradeTool.busy.load(); }, 10));
  }

  std::unique_ptr<StatusProbe> probe_;
  std::thread ui_;
  HWND dialog_ = nullptr;
  std::string last_error_;
};

TEST_F(DialogTest, ShowsItsControlsAndSystemMenu) {
  const plat::AutomationNode tree = Tree();
  EXPECT_EQ(tree.text, L"Brelvo");
  EXPECT_TRUE(tree.visible);
  const auto* start = Child(tree, L"1000");
  const auto* clear = Child(tree, L"1001");
  const auto* progress = Child(tree, L"1002");
  const auto* log = Child(tree, L"1006");
  ASSERT_TRUE(start && clear && progress && log);
  EXPECT_EQ(start->text, L"start upgrade");
  EXPECT_EQ(start->cls, L"Button");
  EXPECT_TRUE(start->enabled);
  EXPECT_EQ(clear->text, L"clear");
  EXPECT_EQ(progress->cls, PROGRESS_CLASSW);
  EXPECT_EQ(progress->value, L"0");
  EXPECT_EQ(log->cls, L"Edit");
  bool label = false;
  for (const auto& c : tree.children) label = label || c.text == L"upgrade progress:";
  EXPECT_TRUE(label);

  const auto* menu = Child(tree, L"system_menu");
  ASSERT_TRUE(menu);
  ASSERT_GE(menu->children.size(), 2u);
  EXPECT_EQ(menu->children.back().name, L"16");
  EXPECT_EQ(menu->children.back().text, L"关于 Flashlift(&A)...");
  EXPECT_EQ(menu->children[menu->children.size() - 2].cls, L"Separator");

  EXPECT_EQ(g_UpgradeTool.statusMessage, RegisterWindowMessageA("{1234567890}"));
  EXPECT_STREQ(AfxGetApp()->m_pszRegistryKey, L"应用程序向导生成的本地应用程序");
  EXPECT_TRUE(AfxIsControlContainerEnabled());
  EXPECT_EQ(GetWindowLongW(Item(IDC_PROGRESS_UPGRADE), GWL_STYLE) & PBS_SMOOTH, PBS_SMOOTH);
  // The dialog's icon is icon 139, also while it is dragged minimised.
  const HICON icon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(dialog_, WM_QUERYDRAGICON, 0, 0)), icon);
  EXPECT_EQ(g_UpgradeTool.dialog.load()->GetIcon(TRUE), icon);
  EXPECT_EQ(g_UpgradeTool.dialog.load()->GetIcon(FALSE), icon);
  EXPECT_TRUE(Perform(L"", "syscommand", L"minimize"));
  EXPECT_TRUE(WaitReal([&] { return IsIconic(dialog_) != FALSE; }));
  SendMessageW(dialog_, WM_PAINT, 0, 0);  // the icon is drawn in the middle of the client area
  EXPECT_TRUE(Perform(L"", "syscommand", L"restore"));
  EXPECT_TRUE(WaitReal([&] { return IsIconic(dialog_) == FALSE; }));
}

TEST_F(DialogTest, RunLogsProgressesBroadcastsAndHoldsTheButtonFor2000Ms) {
  // Each status takes 2 ms, so that the 200 ms progress timer ticks during the passes.
  devsim::UpgradableReceiverOptions options;
  options.replyDelayMs = 2;
  auto receiver = devsim::AttachUpgradableReceiver(options);
  RunToEnd();
  const uint64_t ended = plat::ClockNowMs();

  EXPECT_EQ(LogLines(), (Texts{"retrieve APP device with default parameters!", "find USB_PID2", "APP device connected",
                               "find USB_PID1", "IAP device connected", "succeeded in jumping to upgrade mode",
                               "IAP device upgrade starts...", "IAP upgrade Success!"}));
  EXPECT_EQ(ProgressPos(), 100);
  EXPECT_EQ(receiver->FirmwareVersion(), devsim::kShippedTestImageVersion);

  // Progress broadcasts while the transfer ran, then the success.
  ASSERT_TRUE(probe_->WaitFor(kUpgradeStatusDone));
  const auto messages = probe_->Messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages.back(), (std::pair<WPARAM, LPARAM>{1, 0}));
  LPARAM previous = -1;
  bool firstPass = false, secondPass = false;
  for (size_t i = 0; i + 1 < messages.size(); ++i) {
    EXPECT_EQ(messages[i].first, kUpgradeStatusProgress);
    EXPECT_GE(messages[i].second, previous);
    EXPECT_LE(messages[i].second, 99);
    firstPass = firstPass || (messages[i].second >= 10 && messages[i].second <= 54);
    secondPass = secondPass || (messages[i].second >= 55 && messages[i].second <= 99);
    previous = messages[i].second;
  }
  EXPECT_TRUE(firstPass);
  EXPECT_TRUE(secondPass);

  // The start button comes back 2000 ms after the success, not earlier.
  EXPECT_FALSE(StartEnabled());
  clock_->Advance(2000 - 10 - 10 - (plat::ClockNowMs() - ended));
  ASSERT_TRUE(clocktest::Settle());
  EXPECT_FALSE(StartEnabled());
  clock_->Advance(30);
  EXPECT_TRUE(WaitReal([&] { return StartEnabled(); }));

  // No progress broadcasts once the transfer has ended.
  const size_t count = probe_->Messages().size();
  clock_->Advance(1000);
  ASSERT_TRUE(clocktest::Settle());
  EXPECT_EQ(probe_->Messages().size(), count);
}

// The wait for the receiver's return after the final command shows as progress of its own, from 90 on,
// moving with the time it takes; the second pass ends below it.
TEST_F(DialogTest, ProgressMovesOnThroughTheWaitForTheReceiversReturn) {
  devsim::UpgradableReceiverOptions options;
  options.replyDelayMs = 2;
  options.returnDelayMs = 6000;
  auto receiver = devsim::AttachUpgradableReceiver(options);
  RunToEnd();
  EXPECT_EQ(LogLines().back(), "IAP upgrade Success!");
  ASSERT_TRUE(probe_->WaitFor(kUpgradeStatusDone));
  std::vector<LPARAM> progress, secondPass, check;
  for (const auto& [status, value] : probe_->Messages()) {
    if (status != kUpgradeStatusProgress) continue;
    progress.push_back(value);
    if (value >= 55 && value < 90) secondPass.push_back(value);
    if (value >= 90) check.push_back(value);
  }
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_FALSE(secondPass.empty());
  // One tick per 200 ms through the 6 s of the wait: 90 at its start, 95 after 5 s of its 10 s bound, and 95
  // or 96 at its end (the receiver is back at 6 s, seen by the look at 6 s or the next one at 6.5 s).
  ASSERT_GE(check.size(), 25u);
  EXPECT_EQ(check.front(), 90);
  EXPECT_GE(check.back(), 95);
  EXPECT_LE(check.back(), 96);
}

TEST_F(DialogTest, FailureBeforeTheTransferBroadcastsAndEnablesAtOnce) {
  RunToEnd();
  EXPECT_EQ(LogLines().back(), "upgrade fail!");
  EXPECT_TRUE(StartEnabled());
  ASSERT_TRUE(probe_->WaitFor(kUpgradeStatusFailedBeforeStart));
  EXPECT_EQ(probe_->Messages(), (std::vector<std::pair<WPARAM, LPARAM>>{{3, 0}}));
}

TEST_F(DialogTest, FailureDuringTheTransferIsOnlyLogged) {
  auto receiver = devsim::AttachUpgradableReceiver();
  devsim::BootFault fault;
  fault.kind = devsim::BootFaultKind::Status0001;
  fault.command = 0x82;
  fault.skip = 100;
  receiver->InjectFault(fault);
  RunToEnd();
  EXPECT_EQ(LogLines().back(), "IAP upgrade fail![Err#16]");
  EXPECT_EQ(ProgressPos(), 100);
  EXPECT_TRUE(StartEnabled());
  ASSERT_TRUE(clocktest::Settle());
  for (const auto& m : probe_->Messages()) EXPECT_EQ(m.first, kUpgradeStatusProgress);

  // The next run starts again from 0: none of its progress broadcasts shows the 100 of the last.
  receiver->ClearFaults();
  ASSERT_TRUE(AdvanceUntil([&] { return receiver->InApplicationMode() || receiver->InBootLoader(); }));
  probe_->Clear();
  RunToEnd();
  ASSERT_TRUE(probe_->WaitFor(kUpgradeStatusDone));
  const auto messages = probe_->Messages();
  LPARAM previous = -1;
  for (size_t i = 0; i + 1 < messages.size(); ++i) {
    EXPECT_LE(messages[i].second, 99);
    EXPECT_GE(messages[i].second, previous);
    previous = messages[i].second;
  }
}

TEST_F(DialogTest, AReceiverStillInItsBootLoaderIsNoSuccessAndStartRunsTheUpgradeAgain) {
  auto receiver = devsim::AttachUpgradableReceiver();
  devsim::BootFault fault;
  fault.kind = devsim::BootFaultKind::WriteFailure;
  fault.command = 0x84;
  receiver->InjectFault(fault);
  RunToEnd();
  const Texts failed = LogLines();
  ASSERT_GE(failed.size(), 2u);
  EXPECT_EQ(failed[failed.size() - 2],
            "the receiver is still in its boot loader: press \"start upgrade\" to run the upgrade again");
  EXPECT_EQ(failed.back(), "IAP upgrade fail![Err#18]");
  EXPECT_EQ(ProgressPos(), 100);
  EXPECT_TRUE(StartEnabled());
  ASSERT_TRUE(clocktest::Settle());
  for (const auto& m : probe_->Messages()) EXPECT_EQ(m.first, kUpgradeStatusProgress);
  EXPECT_TRUE(receiver->InBootLoader());

  // The next press finds the boot loader directly and upgrades the receiver.
  ASSERT_TRUE(Perform(L"1001", "click")) << last_error_;
  probe_->Clear();
  RunToEnd();
  EXPECT_EQ(From(LogLines(), "find USB_PID1"),
            (Texts{"find USB_PID1", "IAP device connected", "IAP device upgrade starts...", "IAP upgrade Success!"}));
  ASSERT_TRUE(probe_->WaitFor(kUpgradeStatusDone));
  EXPECT_EQ(probe_->Messages().back(), (std::pair<WPARAM, LPARAM>{1, 0}));
  EXPECT_EQ(receiver->FirmwareVersion(), devsim::kShippedTestImageVersion);
}

TEST_F(DialogTest, ProgressCreepsUpTo10WhileTheOpeningCommandIsUnderWay) {
  auto receiver = devsim::AttachUpgradableReceiver();
  devsim::BootFault fault;
  fault.kind = devsim::BootFaultKind::NoReply;
  fault.command = 0x81;
  receiver->InjectFault(fault);
  ASSERT_TRUE(Perform(L"1000", "click")) << last_error_;
  ASSERT_TRUE(AdvanceUntil([&] { return receiver->Packets().size() == 1; }, 10));
  ASSERT_TRUE(AdvanceUntil([] { return !g_UpgradeTool.busy.load(); }, 100));
  EXPECT_EQ(LogLines().back(), "IAP upgrade fail![Err#14]");
  ASSERT_TRUE(clocktest::Settle());
  // One tick per 200 ms over the 8000 ms wait: 1, 2, ... 10, then 10 until the end.
  std::vector<LPARAM> values;
  for (const auto& m : probe_->Messages()) {
    EXPECT_EQ(m.first, kUpgradeStatusProgress);
    values.push_back(m.second);
  }
  ASSERT_GE(values.size(), 11u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(values[i], static_cast<LPARAM>(i + 1));
  for (size_t i = 10; i < values.size(); ++i) EXPECT_EQ(values[i], 10);
  EXPECT_EQ(ProgressPos(), 100);
}

TEST_F(DialogTest, NothingClosesTheDialogWhileARunIsUnderWay) {
  auto receiver = devsim::AttachUpgradableReceiver();
  devsim::BootFault fault;
  fault.kind = devsim::BootFaultKind::NoReply;
  fault.command = 0x81;
  receiver->InjectFault(fault);
  ASSERT_TRUE(Perform(L"1000", "click")) << last_error_;
  // Up to the opening command, whose reply never comes: the transfer waits its 8000 ms.
  ASSERT_TRUE(AdvanceUntil([&] { return receiver->Packets().size() == 1; }, 10));

  EXPECT_TRUE(Perform(L"", "close"));
  EXPECT_TRUE(Perform(L"", "syscommand", L"close"));
  EXPECT_TRUE(Perform(L"", "key", L"escape"));
  EXPECT_TRUE(Perform(L"", "key", L"return"));
  PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ASSERT_TRUE(clocktest::Settle());
  Tree();  // a round trip through the dialog's thread
  EXPECT_TRUE(IsWindow(dialog_));
  EXPECT_TRUE(g_UpgradeTool.busy.load());

  // "clear" works during the run; the lines that follow start the log afresh.
  ASSERT_TRUE(Perform(L"1001", "click")) << last_error_;
  EXPECT_EQ(LogText(), L"");
  ASSERT_TRUE(AdvanceUntil([] { return !g_UpgradeTool.busy.load(); }));
  EXPECT_EQ(LogLines(), (Texts{"IAP upgrade fail![Err#14]"}));
  // Idle again: Escape ends the dialog, and with it the tool.
  EXPECT_TRUE(Perform(L"", "key", L"escape"));
  ui_.join();
  EXPECT_FALSE(IsWindow(dialog_));
}

TEST_F(DialogTest, ClearEmptiesTheLogAndLaterLinesAppend) {
  RunToEnd();
  EXPECT_FALSE(LogText().empty());
  ASSERT_TRUE(Perform(L"1001", "click")) << last_error_;
  EXPECT_EQ(LogText(), L"");
  RunToEnd();
  EXPECT_EQ(LogLines().front(), "retrieve APP device with default parameters!");
  EXPECT_EQ(LogLines().back(), "upgrade fail!");
}

TEST_F(DialogTest, LogLinesFromAnyThreadAndAnEmptyLine) {
  std::thread([] { AppendLog("first %d", 1); }).join();
  const char* empty = "";
  AppendLog(empty);
  AppendLog(nullptr);
  AppendLog("%s", "second");
  const std::wstring text = LogText();
  ASSERT_EQ(text.size(), (15u + 9u) + 2u + (15u + 8u));
  EXPECT_EQ(text.substr(12, 3), L">> ");
  EXPECT_EQ(text.substr(15, 9), L"first 1\r\n");
  EXPECT_EQ(text.substr(24, 2), L"\r\n");  // the empty line has no time stamp
  EXPECT_EQ(text.substr(text.size() - 8), L"second\r\n");
}

TEST_F(DialogTest, AboutBoxFromTheSystemMenu) {
  ASSERT_TRUE(Perform(L"system_menu", "select", L"16")) << last_error_;
  HWND about = nullptr;
  ASSERT_TRUE(WaitReal([&] {
    for (const auto& w : plat::ListDesktopWindows())
      if (w.pid == GetCurrentProcessId() && w.title == L"关于 Flashlift" && w.shown) about = w.hwnd;
    return about != nullptr;
  }));
  EXPECT_FALSE(IsWindowEnabled(dialog_));  // modal over the dialog
  std::string error;
  ASSERT_TRUE(plat::AutomationPerform(about, L"1", "click", L"", &error)) << error;
  EXPECT_TRUE(WaitReal([&] { return !IsWindow(about); }));
  EXPECT_TRUE(WaitReal([&] { return IsWindowEnabled(dialog_) != FALSE; }));
  EXPECT_TRUE(IsWindow(dialog_));
}

WORD Word(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

// Walks one block of a version resource and its children: text values go to texts by key, the fixed
// part of the root to *fixed. false when the lengths of the blocks do not add up.
bool WalkVersionBlock(const BYTE* p, size_t size, std::map<std::string, std::string>& texts, std::vector<BYTE>* fixed) {
  if (size < 6) return false;
  const size_t length = Word(p);
  const size_t valueLength = Word(p + 2);
  const bool text = Word(p + 4) == 1;
  if (length < 6 || length > size) return false;
  std::string key;
  size_t at = 6;
  for (; at + 1 < length && Word(p + at) != 0; at += 2) key += static_cast<char>(p[at]);
  at = Align4(at + 2);
  const size_t valueBytes = text ? valueLength * 2 : valueLength;
  if (valueBytes > 0) {
    if (at + valueBytes > length) return false;
    if (text) {
      std::string value;
      for (size_t i = 0; i + 2 < valueBytes; i += 2) value += static_cast<char>(p[at + i]);
      texts[key] = value;
    } else if (key == "VS_VERSION_INFO") {
      fixed->assign(p + at, p + at + valueBytes);
    }
    at = Align4(at + valueBytes);
  }
  while (at < length) {
    const size_t child = Word(p + at);
    if (!WalkVersionBlock(p + at, length - at, texts, fixed)) return false;
    at = Align4(at + child);
  }
  return true;
}

TEST(FlashliftResources, VersionResourceNamesTheProductAndItsVersion) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_VERSION), MAKEINTRESOURCEW(IDR_VERSION_TYPE));
  ASSERT_NE(found, nullptr);
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
  const DWORD size = SizeofResource(nullptr, found);
  ASSERT_GE(size, 6u);
  EXPECT_EQ(Word(data), size);
  std::map<std::string, std::string> texts;
  std::vector<BYTE> fixed;
  ASSERT_TRUE(WalkVersionBlock(data, size, texts, &fixed));
  EXPECT_EQ(texts["ProductName"], "Brelvo");
  EXPECT_EQ(texts["FileVersion"], "1.1.0.0");
  EXPECT_EQ(texts["ProductVersion"], "1.1.0.0");
  ASSERT_EQ(fixed.size(), 52u);
  auto field = [&](size_t i) {
    return static_cast<DWORD>(fixed[4 * i] | (fixed[4 * i + 1] << 8) | (fixed[4 * i + 2] << 16)) |
           (static_cast<DWORD>(fixed[4 * i + 3]) << 24);
  };
  EXPECT_EQ(field(0), 0xFEEF04BDu);
  EXPECT_EQ(field(2), 0x00010001u);  // file version 1.1 ...
  EXPECT_EQ(field(3), 0x00000000u);  // ... .0.0
  EXPECT_EQ(field(4), 0x00010001u);  // product version likewise
  EXPECT_EQ(field(5), 0x00000000u);
}

TEST_F(DialogTest, DisabledStartButtonRefusesAClick) {
  EnableWindow(Item(IDC_BUTTON_START), FALSE);
  EXPECT_FALSE(Perform(L"1000", "click"));
  EXPECT_FALSE(g_UpgradeTool.busy.load());
  EnableWindow(Item(IDC_BUTTON_START), TRUE);
}

// The start button's command, as the button itself sends it: it starts a run when the button is enabled
// and the tool idle, and nothing while the button is disabled or a run is under way (even with the
// button enabled): the receiver is written once.
TEST_F(DialogTest, AStartCommandStartsARunOnlyFromAnEnabledButtonOfAnIdleTool) {
  const auto start = [&] {
    const HWND button = Item(IDC_BUTTON_START);
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(IDC_BUTTON_START, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  };
  // Each status takes 2 ms on the clock: the run stands still while the test acts.
  devsim::UpgradableReceiverOptions options;
  options.replyDelayMs = 2;
  auto receiver = devsim::AttachUpgradableReceiver(options);
  EnableWindow(Item(IDC_BUTTON_START), FALSE);
  start();
  EXPECT_FALSE(g_UpgradeTool.busy.load());
  EnableWindow(Item(IDC_BUTTON_START), TRUE);
  start();
  EXPECT_TRUE(g_UpgradeTool.busy.load());
  EXPECT_FALSE(StartEnabled());
  ASSERT_TRUE(AdvanceUntil([&] { return receiver->Packets().size() >= 100; }, 10));
  start();  // the button disabled
  EnableWindow(Item(IDC_BUTTON_START), TRUE);
  start();  // enabled, but the run goes on
  ASSERT_TRUE(AdvanceUntil([] { return !g_UpgradeTool.busy.load(); }, 10));
  const Texts lines = LogLines();
  EXPECT_EQ(lines.back(), "IAP upgrade Success!");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "IAP device upgrade starts..."), 1);
  EXPECT_EQ(receiver->ModeSwitches(), 1);
  EXPECT_EQ(receiver->Packets().size(), 1u + 2 * 534 + 2);  // opening, two passes, closing and final
  EXPECT_EQ(receiver->FirmwareVersion(), devsim::kShippedTestImageVersion);
}

// The tool asked to end (as by a termination signal) at each moment of a run, or idle: idle it ends at
// once; during a run it says so once, the run goes on to its end, logged and broadcast as ever, and the
// tool ends after it. The request returns once the dialog ends.
enum class EndMoment { Idle, DuringTheSwitch, DuringTheTransfer, DuringTheReturn };

struct EndCase {
  const char* name;
  EndMoment when;
  const char* result;  // the run's last log line (nullptr: no run)
  bool refused = false;  // the first pass is refused at its 300th packet
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class EndRequestTest : public DialogTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndRequestTest, EndsAtOnceOrOnceTheRunIsOver) {
  const EndCase& c = GetParam();
  const std::string held = "the session is ending: Flashlift ends once this upgrade run is over";
  devsim::UpgradableReceiverOptions options;
  options.replyDelayMs = 2;
  options.switchDelayMs = c.when == EndMoment::DuringTheSwitch ? 2000 : 0;
  options.returnDelayMs = c.when == EndMoment::DuringTheReturn ? 3000 : 0;
  auto receiver = devsim::AttachUpgradableReceiver(options);
  if (c.refused) receiver->InjectFault({devsim::BootFaultKind::Status0001, 0x80, 300});
  const auto reached = [&] {
    const auto payloads = receiver->Payloads();
    switch (c.when) {
      case EndMoment::Idle: return true;
      case EndMoment::DuringTheSwitch: return receiver->ModeSwitches() == 1;
      case EndMoment::DuringTheTransfer: return payloads.size() >= 100;
      case EndMoment::DuringTheReturn: return !payloads.empty() && payloads.back()[0] == 0x84;
    }
    return false;
  };
  if (c.when != EndMoment::Idle) {
    ASSERT_TRUE(Perform(L"1000", "click")) << last_error_;
    ASSERT_TRUE(AdvanceUntil(reached, 10));
  }
  auto first = std::async(std::launch::async, RequestToolEnd);
  if (c.when != EndMoment::Idle) {
    // Told once, however often it is asked; the run goes on.
    ASSERT_TRUE(WaitReal([&] { return !LogLines().empty() && LogLines().back() == held; }));
    auto second = std::async(std::launch::async, RequestToolEnd);
    EXPECT_TRUE(g_UpgradeTool.busy.load());
    EXPECT_TRUE(IsWindow(dialog_));
    ASSERT_TRUE(AdvanceUntil([&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(second.get());
  }
  ASSERT_EQ(first.wait_for(clocktest::kPatience), std::future_status::ready);
  EXPECT_TRUE(first.get());
  ui_.join();
  EXPECT_FALSE(IsWindow(dialog_));
  EXPECT_FALSE(g_UpgradeTool.busy.load());

  const Texts log = LogTexts(*capture_);
  if (c.result == nullptr) {
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(receiver->ModeSwitches(), 0);
    return;
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), held), 1);
  EXPECT_EQ(log.back(), c.result);
  if (std::string(c.result) == "IAP upgrade Success!") {
    EXPECT_EQ(receiver->FirmwareVersion(), devsim::kShippedTestImageVersion);
    EXPECT_TRUE(probe_->WaitFor(kUpgradeStatusDone));
  } else {
    EXPECT_TRUE(receiver->InBootLoader());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, EndRequestTest,
    ::testing::Values(EndCase{"Idle", EndMoment::Idle, nullptr},
                      EndCase{"DuringTheSwitch", EndMoment::DuringTheSwitch, "IAP upgrade Success!"},
                      EndCase{"DuringTheTransfer", EndMoment::DuringTheTransfer, "IAP upgrade Success!"},
                      EndCase{"DuringARefusedTransfer", EndMoment::DuringTheTransfer, "IAP upgrade fail![Err#15]",
                              true},
                      EndCase{"DuringTheReturn", EndMoment::DuringTheReturn, "IAP upgrade Success!"}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
