// The settings and update window against the update server on 127.0.0.1, on the virtual clock: the
// check, the rows, the download with its progress, the check and start of the packages, the upgrade
// tool's reports, the close rules and the stop of the threads. The window runs on the test's thread.
#include <gtest/gtest.h>
#include <plat/clock.h>
#include <plat/debug.h>
#include <plat/desktop_dir.h>
#include <plat/dialogs.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "AppTestSupport.h"
#include "JsonFile.h"
#include "JsonValueAccess.h"
#include "Periconf.h"
#include "SetWnd.h"
#include "StringHelpers.h"
#include "UpdateInfoListItemUI.h"
#include "UpdateTestSupport.h"
#include "UpdateThreads.h"
#include "WindowMessages.h"

namespace {

using namespace DuiLib;
namespace fs = std::filesystem;

// The components as the main window hands them over: the mouse's firmware 1.05 (the server offers
// 1.06), the keyboard's 1.00 (offered as it is) and the program 1.0.0 (offered 1.1.1 as an installer).
UpdateComponentRecord Component(int row, int version, const wchar_t* installed = L"") {
  UpdateComponentRecord c = UpdateComponentTable[row];
  c.version = version;
  c.installedVersionText = installed;
  return c;
}
UpdateComponentRecord Mouse() { return Component(0, 0x0105); }
UpdateComponentRecord Keyboard() { return Component(2, 0x0100); }
UpdateComponentRecord Program() { return Component(3, 100, L"1.0.0"); }

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SetWndTest : public update_test::UpdateFixture {
 protected:
  static void SetUpTestSuite() {
    apptest::UsePrivateFolders();
    RegisterWindowMessages();
    SetupSkinResources();
    CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
  }

  void SetUp() override {
    UpdateFixture::SetUp();
    log_ = root_ / "packages.log";
    setenv("PERICONF_TEST_PACKAGE_LOG", log_.c_str(), 1);
    clock_ = std::make_unique<plat::ScopedVirtualClock>(1000);
    owner_ = apptest::MakeWindow(&ownerHandler_, L"owner");
  }

  void TearDown() override {
    if (window_ && IsWindow(window_->GetHWND())) DestroyWindow(window_->GetHWND());
    window_.reset();
    apptest::Pump();
    DestroyWindow(owner_);
    clock_.reset();
    unsetenv("PERICONF_TEST_PACKAGE_LOG");
    UpdateFixture::TearDown();
  }

  // Opens the window for the components; its threads start with its first messages.
  void Open(const std::vector<UpdateComponentRecord>& components, int languageIndex = 1) {
    window_ = std::make_unique<CSetWnd>();
    ASSERT_NE(window_->Create(nullptr, L"SetWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, CSetWnd::kWidth,
                              CSetWnd::kHeight),
              nullptr);
    window_->SetOwner(owner_, languageIndex);
    window_->SetUpdateComponents(components);
  }

  // Handles this thread's messages, and moves the virtual clock on whenever a thread sleeps on it,
  // until pred() holds (bounded in real time).
  bool RunUntil(const std::function<bool()>& pred) { return clocktest::RunUntil(pred, 50, clocktest::HandleMessages); }

  bool CheckDone() {
    return RunUntil([&] { return window_->GetUpdateStatus() > kStatusChecking; });
  }

  CControlUI* Find(LPCWSTR name) { return window_->GetPaintManager()->FindControl(name); }
  void Click(LPCWSTR name) {
    CControlUI* c = Find(name);
    ASSERT_NE(c, nullptr) << name;
    window_->GetPaintManager()->ClickControl(c);
  }
  int State(int row) { return window_->GetRow(row) != nullptr ? window_->GetRow(row)->GetUpdateState() : -1; }
  CDuiString StatusText() {
    CControlUI* text = Find(L"Update_Status_text");
    return text != nullptr ? text->GetText() : CDuiString();
  }
  std::string PackageLog() const { return FileText(log_); }

  // Offers `package` as the mouse's newer firmware (device id 0) or, with deviceId 1, as an installer.
  void OfferForMouse(const std::string& package, int deviceId = 0) {
    server_->AddComponent({WideToUtf8(BuildAppKey(Mouse())), "KORVA-R512Zedar", "0106", "1.06", deviceId, package});
  }

  // Checks, accepts the offered rows and lets them download.
  void AcceptOffers() {
    ASSERT_TRUE(CheckDone());
    Click(L"update_fw_and_ap");
    Click(L"update_OK_btn");
  }

  fs::path log_;
  std::unique_ptr<plat::ScopedVirtualClock> clock_;
  std::vector<UINT> ownerMessages_;
  apptest::Handler ownerHandler_ = [this](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
    if (msg == WM_LANGUAGE_CHANGED) ownerMessages_.push_back(msg + static_cast<UINT>(wParam));
    if (msg == WM_UPDATE_BADGE_CLEAR) ownerMessages_.push_back(msg);
    return false;
  };
  HWND owner_ = nullptr;
  std::unique_ptr<CSetWnd> window_;
};

TEST_F(SetWndTest, TheCheckShowsOneRowPerComponentWithWhatTheServerOffers) {
  Open({Mouse(), Keyboard(), Program()});
  ASSERT_TRUE(CheckDone());
  struct Row {
    const wchar_t* name;
    const wchar_t* current;
    const wchar_t* offered;  // "" hidden
    int state;
    bool checked;
  } expected[] = {
      {L"KORVA-R512Zedar", L"V0105", L"V0106", kRowUpdateAvailable, true},
      {L"Q71", L"V0100", L"", kRowUpToDate, false},
      // The program in decimal, offered under its version name.
      {L"Driver", L"V0100", L"1.1.1", kRowUpdateAvailable, true},
  };
  ASSERT_EQ(window_->GetRowCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    CUpdateInfoListItemUI* row = window_->GetRow(i);
    EXPECT_EQ(row->GetItemName(), expected[i].name);
    EXPECT_EQ(row->GetOldVersion(), expected[i].current);
    EXPECT_EQ(row->GetNewVersion(), expected[i].offered);
    EXPECT_EQ(window_->GetPaintManager()->FindSubControlByName(row, L"updateRev")->IsVisible(), *expected[i].offered != 0);
    EXPECT_EQ(row->GetUpdateState(), expected[i].state);
    EXPECT_EQ(row->IsChecked(), expected[i].checked);
    EXPECT_EQ(row->IsCheckEnabled(), expected[i].checked);
    EXPECT_EQ(row->GetFixedHeight(), CUpdateInfoListItemUI::kRowHeight);
  }
  EXPECT_EQ(window_->GetUpdateStatus(), kStatusUpdatesAvailable);
  EXPECT_EQ(StatusText(), L"Updates are available.");
  EXPECT_TRUE(Find(L"update_fw_and_ap")->IsVisible() && Find(L"update_fw_and_ap")->IsEnabled());
  // Unchecking every offer hides the update button again.
  window_->GetRow(0)->SetChecked(false);
  window_->GetRow(2)->SetChecked(false);
  EXPECT_FALSE(Find(L"update_fw_and_ap")->IsVisible());
  // One query per component, the firmware in hexadecimal.
  std::vector<std::string> bodies;
  for (const auto& r : server_->Requests()) bodies.push_back(r.body);
  EXPECT_EQ(bodies, (std::vector<std::string>{"app_key=OVRIN_1_619307_KORVA-R512Zedar_1&version=105",
                                              "app_key=OVRIN_2_PX3C_1_Q71_1&version=100",
                                              "app_key=OVRIN_0_ALL_KORVA-R512Zedar_1&version=100"}));
}

TEST_F(SetWndTest, EverythingUpToDateSaysSoWithTheLastCheckDateAndClearsTheBadge) {
  // A date kept from an earlier opening is the one shown; the file then holds today's.
  const fs::path dateFile = root_ / "data" / "KORVA-R512Zedar" / "updatetime.config";
  fs::create_directories(dateFile.parent_path());
  std::ofstream(dateFile) << R"({"updatelasttime": {"value": "2020-1-2"}})";
  Open({Keyboard()});
  ASSERT_TRUE(CheckDone());
  EXPECT_EQ(window_->GetUpdateStatus(), kStatusUpToDate);
  EXPECT_EQ(StatusText(), L"Up to date 2020-1-2");
  EXPECT_TRUE(Find(L"update_status_image")->IsVisible());
  EXPECT_FALSE(Find(L"update_status_ring")->IsVisible());
  EXPECT_EQ(ownerMessages_, (std::vector<UINT>{WM_UPDATE_BADGE_CLEAR}));
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  const std::string today =
      std::to_string(now.wYear) + "-" + std::to_string(now.wMonth) + "-" + std::to_string(now.wDay);
  EXPECT_EQ(JsonText(CJsonFile::ReadJsonFile(plat::Wide(dateFile.string()).c_str())["updatelasttime"]["value"]), today);
  // The text follows a change of language.
  CResourceManager::GetInstance()->LoadLanguage(L"lan_cn.xml");
  window_->SendMessage(WM_LANGUAGE_CHANGED, 0, 0);
  EXPECT_EQ(StatusText(), L"已是最新版本 2020-1-2");
  CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
}

TEST_F(SetWndTest, ADamagedDateFileIsKeptAsideBeforeTodaysDateTakesItsPlace) {
  const fs::path dateFile = root_ / "data" / "KORVA-R512Zedar" / "updatetime.config";
  fs::create_directories(dateFile.parent_path());
  const std::string damaged = R"({"updatelasttime": {"value": 20200102}})";
  std::ofstream(dateFile, std::ios::binary) << damaged;
  Open({Keyboard()});
  ASSERT_TRUE(CheckDone());
  EXPECT_EQ(FileText(dateFile.string() + ".bad"), damaged);
  EXPECT_TRUE(CJsonFile::ReadJsonFile(plat::Wide(dateFile.string()).c_str())["updatelasttime"]["value"].isString());
}

TEST_F(SetWndTest, AQueryWithoutAUsableAnswerIsNeverTakenAsUpToDate) {
  struct Case {
    const char* how;
    std::function<void()> arrange;
  } cases[] = {
      {"no server set", [] { update_test::DeleteUserValue(L"SOFTWARE\\KORVA-R512Zedar", L"UpdateServer"); }},
      {"server not running", [&] { server_->Stop(); }},
      {"error status", [&] { server_->SetQueryFault(devsim::QueryFault::ErrorStatus); }},
      {"not JSON", [&] { server_->SetQueryFault(devsim::QueryFault::NonJson); }},
      {"keys missing", [&] { server_->SetQueryFault(devsim::QueryFault::MissingKeys); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    c.arrange();
    Open({Mouse(), Program()});
    ASSERT_TRUE(CheckDone());
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(State(i), kRowNoInformation);
      EXPECT_FALSE(window_->GetRow(i)->IsCheckEnabled());
      EXPECT_EQ(window_->GetRow(i)->GetNewVersion(), L"");
    }
    // The current versions as they were before the question: the program's from the table.
    EXPECT_EQ(window_->GetRow(0)->GetOldVersion(), L"V0105");
    EXPECT_EQ(window_->GetRow(1)->GetOldVersion(), L"V0110");
    EXPECT_EQ(window_->GetUpdateStatus(), kStatusNoInformation);
    EXPECT_FALSE(Find(L"update_fw_and_ap")->IsVisible());
    EXPECT_TRUE(ownerMessages_.empty());
    DestroyWindow(window_->GetHWND());
    window_.reset();
    server_->SetQueryFault(devsim::QueryFault::None);
  }
  // Nothing to ask about: no row, no information.
  Open({});
  ASSERT_TRUE(CheckDone());
  EXPECT_EQ(window_->GetRowCount(), 0);
  EXPECT_EQ(window_->GetUpdateStatus(), kStatusNoInformation);
}

TEST_F(SetWndTest, AHostileNameFromTheServerNamesNoFile) {
  server_->SetQueryFault(devsim::QueryFault::HostileName);
  Open({Mouse()});
  ASSERT_TRUE(CheckDone());
  ASSERT_EQ(State(0), kRowUpdateAvailable);
  EXPECT_EQ(window_->GetRow(0)->GetItemName(), L"KORVA-R512Zedar");
  const CDuiString path = window_->GetResult(0)->localFilePath;
  EXPECT_EQ(path, GetPackageFolder() + L"KORVA-R512Zedar.exe");
  Click(L"update_fw_and_ap");
  Click(L"update_OK_btn");
  ASSERT_TRUE(RunUntil([&] { return State(0) == kRowFailed || PackageLog().find("firmware.exe") != std::string::npos; }));
  // Only the private folder holds anything.
  for (const auto& entry : fs::recursive_directory_iterator(root_))
    EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << entry.path();
}

TEST_F(SetWndTest, EachPackageEndsInTheRowStateItsDownloadAndSignatureGive) {
  struct Case {
    const char* package;
    devsim::PackageFault fault;
    int deviceId;
    int finalState;
    bool downloaded;  // reached state 5
    bool ran;
  } cases[] = {
      // A firmware package that ends without the upgrade tool's report of success has failed.
      {"firmware.exe", devsim::PackageFault::None, 0, kRowFailed, true, true},
      {"failing.exe", devsim::PackageFault::None, 0, kRowFailed, true, true},
      // An installer goes on by itself: its row stays installing.
      {"installer.exe", devsim::PackageFault::None, 1, kRowInstalling, true, true},
      {"firmware.exe", devsim::PackageFault::NoLength, 0, kRowFailed, true, true},
      {"unsigned.exe", devsim::PackageFault::None, 0, kRowFailed, false, false},
      {"wrongkey.exe", devsim::PackageFault::None, 0, kRowFailed, true, false},
      {"othersig.exe", devsim::PackageFault::None, 0, kRowFailed, true, false},
      {"truncated.exe", devsim::PackageFault::None, 0, kRowFailed, true, false},
      {"firmware.exe", devsim::PackageFault::Truncated, 0, kRowFailed, false, false},
      {"firmware.exe", devsim::PackageFault::ErrorStatus, 0, kRowFailed, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.package) + " fault " + std::to_string(static_cast<int>(c.fault)));
    fs::remove(log_);
    plat::DebugCapture capture;
    OfferForMouse(c.package, c.deviceId);
    server_->SetPackageFault(c.package, c.fault);
    Open({Mouse()});
    AcceptOffers();
    bool downloaded = false;
    ASSERT_TRUE(RunUntil([&] {
      downloaded = downloaded || State(0) == kRowDownloaded || State(0) == kRowInstalling;
      return State(0) == c.finalState && (!c.ran || PackageLog().find(c.package) != std::string::npos);
    }));
    if (c.finalState == kRowFailed) {
      EXPECT_TRUE(window_->GetRow(0)->IsCheckEnabled());  // checked still: the next "update" tries again
    }
    EXPECT_EQ(downloaded, c.downloaded);
    EXPECT_EQ(PackageLog().find(c.package) != std::string::npos, c.ran);
    if (c.downloaded && !c.ran) {
      EXPECT_TRUE(capture.Contains("VerifyPackage"));
    }
    server_->SetPackageFault(c.package, devsim::PackageFault::None);
    // A failed row keeps the window closable; an installing one does not.
    window_->SendMessage(WM_CLOSE, 0, 0);
    EXPECT_EQ(IsWindow(window_->GetHWND()) != FALSE, c.finalState == kRowInstalling);
    if (IsWindow(window_->GetHWND())) DestroyWindow(window_->GetHWND());
    window_.reset();
  }
}

TEST_F(SetWndTest, TheButtonsAndTheCloseRequestEndTheWindowExactlyWhenNoRowIsAtWork) {
  // The rule per row state: queued, downloading, downloaded and installing rows keep the window.
  const bool closes[] = {true, true, true, false, false, false, false, true, true};
  struct Way {
    const char* how;
    bool needsOffer;  // "laterbtn" is on the question that an offer's update button opens
    std::function<void()> close;
  };
  const Way ways[] = {
      {"closebtn", false, [&] { Click(L"closebtn"); }},
      {"laterbtn", true, [&] { Click(L"update_fw_and_ap"), Click(L"laterbtn"); }},
      {"WM_CLOSE", false, [&] { window_->SendMessage(WM_CLOSE, 0, 0); }},
  };
  for (bool serverUp : {true, false}) {
    if (!serverUp) server_->Stop();
    for (int state = kRowNoInformation; state <= kRowFailed; ++state) {
      for (const Way& way : ways) {
        if (way.needsOffer && !serverUp) continue;
        SCOPED_TRACE(std::string(serverUp ? "with" : "without") + " a server, state " + std::to_string(state) + ", " +
                     way.how);
        Open({Mouse(), Program()});
        ASSERT_TRUE(CheckDone());
        // The check leaves the mouse's row offering an update, or without information; the program's row
        // keeps the window closable either way.
        ASSERT_EQ(State(0), serverUp ? kRowUpdateAvailable : kRowNoInformation);
        window_->GetRow(0)->SetUpdateState(state);
        way.close();
        apptest::Pump();
        EXPECT_EQ(!IsWindow(window_->GetHWND()), closes[state]);
        EXPECT_EQ(window_->ThreadsRunning(), !closes[state]);
        if (IsWindow(window_->GetHWND())) DestroyWindow(window_->GetHWND());
        window_.reset();
      }
    }
  }
}

TEST_F(SetWndTest, TheStatusLineEndsWithTheUpdatesOutcomeOnceNoRowIsAtWork) {
  struct Case {
    const char* package;
    devsim::PackageFault fault;
    int rowState;
    int status;
    const wchar_t* text;
  } cases[] = {
      {"firmware.exe", devsim::PackageFault::ErrorStatus, kRowFailed, kStatusFailed, L"Update failed"},
      {"firmware.exe", devsim::PackageFault::Truncated, kRowFailed, kStatusFailed, L"Update failed"},
      // Ended without the upgrade tool's report.
      {"firmware.exe", devsim::PackageFault::None, kRowFailed, kStatusFailed, L"Update failed"},
      {"unsigned.exe", devsim::PackageFault::None, kRowFailed, kStatusRefused,
       L"Update refused: the package has no valid signature"},
      {"wrongkey.exe", devsim::PackageFault::None, kRowFailed, kStatusRefused,
       L"Update refused: the package has no valid signature"},
      // An installer goes on by itself: its row is still at work.
      {"installer.exe", devsim::PackageFault::None, kRowInstalling, kStatusUpdating, L"Updating..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.package) + " fault " + std::to_string(static_cast<int>(c.fault)));
    fs::remove(log_);
    OfferForMouse(c.package, std::string(c.package) == "installer.exe" ? 1 : 0);
    server_->SetPackageFault(c.package, c.fault);
    Open({Mouse()});
    AcceptOffers();
    ASSERT_TRUE(RunUntil([&] {
      return State(0) == c.rowState && window_->GetUpdateStatus() == c.status &&
             (c.rowState != kRowInstalling || PackageLog().find(c.package) != std::string::npos);
    }));
    EXPECT_EQ(StatusText(), c.text);
    server_->SetPackageFault(c.package, devsim::PackageFault::None);
    DestroyWindow(window_->GetHWND());
    window_.reset();
  }
}

TEST_F(SetWndTest, AFailedRowShowsInTheStatusLineOnlyWhenTheLastRowAtWorkEnds) {
  // The mouse's download fails while the program's installer is still at work; the upgrade tool's
  // success for that row then leaves the failure to show.
  OfferForMouse("firmware.exe");
  server_->SetPackageFault("firmware.exe", devsim::PackageFault::ErrorStatus);
  Open({Mouse(), Program()});
  AcceptOffers();
  ASSERT_TRUE(RunUntil([&] { return State(0) == kRowFailed && State(1) == kRowInstalling; }));
  EXPECT_EQ(window_->GetUpdateStatus(), kStatusUpdating);
  window_->OnUpdateStatus(kReportDone, 0);
  EXPECT_EQ(State(1), kRowUpToDate);
  EXPECT_EQ(window_->GetUpdateStatus(), kStatusFailed);
  EXPECT_EQ(StatusText(), L"Update failed");
  // Tried again, it starts a new update: its outcome is its own. The firmware package is held at work
  // until its report has come, as the upgrade tool reports before it ends.
  server_->SetPackageFault("firmware.exe", devsim::PackageFault::None);
  const fs::path hold = root_ / "hold";
  std::ofstream(hold).put('\n');
  setenv("PERICONF_TEST_PACKAGE_HOLD", hold.c_str(), 1);
  Click(L"update_fw_and_ap");
  Click(L"update_OK_btn");
  ASSERT_TRUE(RunUntil([&] { return State(0) == kRowInstalling && PackageLog().find("firmware.exe") != std::string::npos; }));
  EXPECT_EQ(window_->GetUpdateStatus(), kStatusUpdating);
  window_->OnUpdateStatus(kReportDone, 0);
  EXPECT_EQ(window_->GetUpdateStatus(), kStatusUpToDate);
  fs::remove(hold);
  unsetenv("PERICONF_TEST_PACKAGE_HOLD");
}

TEST_F(SetWndTest, TheUpgradeToolsReportsMoveTheInstallingRow) {
  struct Case {
    int code, value;
    int state;       // of the installing row afterwards
    int installState;
    bool stillOpen;  // the report closes the window when no row is busy
  } cases[] = {
      {kReportDone, 0, kRowUpToDate, 0, false},
      {kReportFailed, 0, kRowFailed, -1, false},
      {kReportProgress, 37, kRowInstalling, 1, true},
      {kReportOther, 0, kRowInstalling, 1, true},
      {9, 0, kRowInstalling, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Open({Mouse(), Keyboard()});
    ASSERT_TRUE(CheckDone());
    // The mouse's row as the install thread leaves it while its firmware package runs.
    CUpdateInfoListItemUI* row = window_->GetRow(0);
    row->SetUpdateState(kRowDownloaded);
    CDuiString path;
    bool installer = true;
    ASSERT_TRUE(window_->BeginInstall(0, path, installer));
    EXPECT_FALSE(installer);
    ASSERT_EQ(window_->GetInstallState(), 1);
    PostMessageW(window_->GetHWND(), WM_UPDATE_STATUS_MSG, c.code, c.value);
    apptest::Pump();
    EXPECT_EQ(IsWindow(window_->GetHWND()) != FALSE, c.stillOpen);
    EXPECT_EQ(row->GetUpdateState(), c.state);
    EXPECT_EQ(window_->GetInstallState(), c.installState);
    if (c.code == kReportDone) {
      EXPECT_EQ(row->GetOldVersion(), L"V0106");
      EXPECT_EQ(row->GetNewVersion(), L"");
      EXPECT_FALSE(row->IsChecked());
      EXPECT_EQ(window_->GetUpdateStatus(), kStatusUpToDate);
    }
    if (c.code == kReportProgress) {
      EXPECT_EQ(row->GetProgress(), 37);
      EXPECT_EQ(window_->GetPaintManager()->FindSubControlByName(row, L"update_progress_value")->GetText(), L"37%");
    }
    if (IsWindow(window_->GetHWND())) DestroyWindow(window_->GetHWND());
    window_.reset();
  }
}

TEST_F(SetWndTest, ABusyDownloadKeepsTheWindowOpenUntilTheSystemCloseStopsIt) {
  server_->SetPackageFault("firmware.exe", devsim::PackageFault::Stall);
  Open({Mouse()});
  AcceptOffers();
  // Half of the 8 KB package came: the row shows it while the rest does not come.
  ASSERT_TRUE(RunUntil([&] { return State(0) == kRowDownloading && window_->GetRow(0)->GetProgress() == 50; }));
  EXPECT_EQ(window_->GetUpdateStatus(), kStatusUpdating);
  // The buttons and the owner's close ask; while the row is busy the window stays and nothing stops.
  for (LPCWSTR button : {L"closebtn", L"laterbtn"}) {
    Click(button);
    apptest::Pump();
    EXPECT_TRUE(IsWindow(window_->GetHWND()));
  }
  window_->SendMessage(WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(window_->GetHWND()));
  EXPECT_TRUE(window_->ThreadsRunning());
  // The system close ends it whatever the rows, and the download with it.
  window_->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(window_->ThreadsRunning());
  apptest::Pump();
  EXPECT_FALSE(IsWindow(window_->GetHWND()));
  window_->StopUpdateThreads();  // a second stop does nothing
  server_->Release();
  EXPECT_EQ(State(0), kRowDownloading);
  EXPECT_FALSE(fs::exists(plat::ToNativePath(window_->GetResult(0)->localFilePath)));
}

TEST_F(SetWndTest, AFailedDownloadIsTriedAgainByTheNextUpdate) {
  server_->SetPackageFault("firmware.exe", devsim::PackageFault::ErrorStatus);
  Open({Mouse()});
  AcceptOffers();
  ASSERT_TRUE(RunUntil([&] { return State(0) == kRowFailed; }));
  server_->SetPackageFault("firmware.exe", devsim::PackageFault::None);
  // The row is still checked, and the way to the question is open again.
  EXPECT_TRUE(window_->GetRow(0)->IsChecked());
  ASSERT_TRUE(Find(L"update_fw_and_ap")->IsEnabled());
  Click(L"update_fw_and_ap");
  Click(L"update_OK_btn");
  ASSERT_TRUE(RunUntil([&] { return PackageLog().find("firmware.exe") != std::string::npos; }));
  // Started once, and not again after it ended without a report.
  ASSERT_TRUE(RunUntil([&] { return State(0) == kRowFailed; }));
  ASSERT_TRUE(clocktest::Advance(10000, 1000, clocktest::HandleMessages));
  EXPECT_EQ(PackageLog(), "firmware.exe \n");
}

TEST_F(SetWndTest, APackageThatCannotBeStartedSaysSo) {
  OfferForMouse("broken.exe");  // signed, but nothing the system can start
  std::vector<std::wstring> notices;
  plat::ScopedDialogResponder responder([&](const plat::DialogRequest& request) -> std::optional<plat::DialogAnswer> {
    notices.push_back(request.text);
    return plat::DialogAnswer{};
  });
  Open({Mouse()});
  AcceptOffers();
  ASSERT_TRUE(RunUntil([&] { return State(0) == kRowFailed && !notices.empty(); }));
  EXPECT_EQ(notices, (std::vector<std::wstring>{L"Update failed!"}));
}

TEST_F(SetWndTest, TheLanguageListSelectsTheCurrentLanguageSilentlyAndReportsAChoice) {
  Open({}, 1);
  ASSERT_TRUE(CheckDone());
  auto* combo = dynamic_cast<CComboUI*>(Find(L"Language_combox_info"));
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->GetCount(), 2);
  EXPECT_EQ(combo->GetItemAt(0)->GetText(), L"Simplified Chinese");
  EXPECT_EQ(combo->GetItemAt(1)->GetText(), L"English");
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_TRUE(ownerMessages_.empty());
  combo->SelectItem(0);
  EXPECT_EQ(ownerMessages_, (std::vector<UINT>{WM_LANGUAGE_CHANGED + 0}));
  EXPECT_EQ(window_->GetLanguageIndex(), 0);
}

TEST_F(SetWndTest, TheWindowTakesOnlyAcceptedScales) {
  struct Case {
    int dpi, expected;
    bool logged;
  } cases[] = {{96, 96, false}, {144, 144, false}, {100, 96, true}, {192, 192, false}, {0, 96, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    plat::DebugCapture capture;
    CSetWnd wnd;
    ASSERT_NE(wnd.Create(nullptr, L"SetWnd", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 630, 500), nullptr);
    wnd.SetDpi(c.dpi);
    EXPECT_EQ(wnd.GetDpi(), c.expected);
    EXPECT_EQ(wnd.GetPaintManager()->GetDPI(), c.expected);
    EXPECT_EQ(capture.Contains("SET_WND DPI SET ERROR"), c.logged);
  }
}

}  // namespace
