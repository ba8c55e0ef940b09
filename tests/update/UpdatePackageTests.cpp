// Packages: fetched with their signature, refused unless the signature verifies, started and waited for.
#include <gtest/gtest.h>
#include <shlwapi.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "../common/ClockTestSupport.h"
#include "UpdatePackage.h"
#include "UpdateTestSupport.h"
#include "plat/debug.h"
#include "plat/desktop_dir.h"

namespace {

using update_test::UpdateFixture;
namespace fs = std::filesystem;

struct LastProgress {
  double total = -1, done = -1;
  static void Callback(double total, double done, void* context) {
    auto* self = static_cast<LastProgress*>(context);
    self->total = total;
    self->done = done;
  }
};

class UpdatePackages : public UpdateFixture {
 protected:
  void SetUp() override {
    UpdateFixture::SetUp();
    log_ = (root_ / "packages.log").string();
    setenv("PERICONF_TEST_PACKAGE_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("PERICONF_TEST_PACKAGE_LOG");
    UpdateFixture::TearDown();
  }
  // Fetches a package of the server into the package folder under the name given.
  DuiLib::CDuiString Fetch(const std::string& package, const wchar_t* name, LastProgress& progress) {
    DuiLib::CDuiString path = MakePackagePath(name);
    EXPECT_FALSE(path.IsEmpty());
    DownloadPackage(PackageUrl(package).c_str(), path, LastProgress::Callback, &progress);
    return path;
  }
  std::string PackageLog() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string log_;
};

TEST_F(UpdatePackages, OnlyAPackageSignedByThePublisherIsStarted) {
  struct Case {
    const char* package;
    bool fetched;
    PackageCheck check;
    PackageRun run;
    const char* log;
  } cases[] = {
      {"firmware.exe", true, PackageCheck::Verified, PackageRun::Succeeded, nullptr},
      {"failing.exe", true, PackageCheck::Verified, PackageRun::Failed, "ended with code 3"},
      {"unsigned.exe", false, PackageCheck::NoSignature, PackageRun::Refused, "has no usable signature and is not fetched"},
      {"wrongkey.exe", true, PackageCheck::BadSignature, PackageRun::Refused, "does not match"},
      {"othersig.exe", true, PackageCheck::BadSignature, PackageRun::Refused, "does not match"},
      {"truncated.exe", true, PackageCheck::BadSignature, PackageRun::Refused, "does not match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    fs::remove(log_);
    plat::DebugCapture capture;
    LastProgress progress;
    DuiLib::CDuiString path = Fetch(c.package, L"KORVA-R512Zedar", progress);
    EXPECT_EQ(progress.total > 0, c.fetched);
    EXPECT_EQ(VerifyPackage(path), c.check);
    DWORD code = 99;
    EXPECT_EQ(RunVerifiedPackage(path, false, nullptr, &code), c.run);
    if (c.run == PackageRun::Succeeded) {
      EXPECT_EQ(code, 0u);
    }
    if (c.run == PackageRun::Failed) {
      EXPECT_EQ(code, 3u);
    }
    // A refused package never ran, and is gone with its signature.
    EXPECT_EQ(PackageLog().empty(), c.run == PackageRun::Refused);
    if (c.run == PackageRun::Refused) {
      EXPECT_FALSE(PathFileExistsW(path));
      EXPECT_FALSE(PathFileExistsW(path + L".sig"));
    }
    if (c.log) {
      EXPECT_TRUE(capture.Contains(c.log));
    }
  }
}

TEST_F(UpdatePackages, ADownloadThatDidNotArriveTellsItsReasonOnceAndNoSignatureVerdict) {
  struct Case {
    const char* how;
    const char* package;
    const char* faulted;  // the name given the fault
    devsim::PackageFault fault;
    PackageDownload outcome;
    const char* reason;  // of the one line of DownloadFile
  } cases[] = {
      {"the package's status", "firmware.exe", "firmware.exe", devsim::PackageFault::ErrorStatus, PackageDownload::Failed,
       "the server answered with status 404"},
      {"the package cut", "firmware.exe", "firmware.exe", devsim::PackageFault::Truncated, PackageDownload::Failed,
       "the transfer broke off after 4096 bytes"},
      {"the signature cut", "firmware.exe", "firmware.exe.sig", devsim::PackageFault::Truncated, PackageDownload::Failed,
       "the transfer broke off after"},
      // A signature the server does not have: the package is unsigned.
      {"no signature", "unsigned.exe", "", devsim::PackageFault::None, PackageDownload::Refused,
       "the server answered with status 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    server_->SetPackageFault(c.faulted, c.fault);
    plat::DebugCapture capture;
    const DuiLib::CDuiString path = MakePackagePath(L"Driver");
    LastProgress progress;
    EXPECT_EQ(DownloadPackage(PackageUrl(c.package).c_str(), path, LastProgress::Callback, &progress), c.outcome);
    EXPECT_EQ(progress.total, 0.0);
    EXPECT_FALSE(PathFileExistsW(path));
    EXPECT_FALSE(PathFileExistsW(path + L".sig"));
    std::vector<std::string> lines;
    for (const std::string& line : capture.Lines())
      if (line.find("DownloadFile") != std::string::npos) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_EQ(capture.Contains("no usable signature"), c.outcome == PackageDownload::Refused);
    server_->SetPackageFault(c.faulted, devsim::PackageFault::None);
  }
}

TEST_F(UpdatePackages, NoTrustedKeyMeansNotVerified) {
  LastProgress progress;
  DuiLib::CDuiString path = Fetch("firmware.exe", L"Driver", progress);
  update_test::DeleteUserValue(L"Software\\Win32Layer\\WinTrust", L"PublisherKey");
  EXPECT_EQ(VerifyPackage(path), PackageCheck::NotTrusted);
  update_test::TrustPublisherKey(update_test::kTestData + "/stranger.pem");
  EXPECT_EQ(RunVerifiedPackage(path, false, nullptr), PackageRun::Refused);
  EXPECT_TRUE(PackageLog().empty());
  // A package swapped after its download fails the check made right before the start.
  update_test::TrustPublisherKey(update_test::kTestData + "/publisher.pem");
  std::ofstream(plat::ToNativePath(path), std::ios::app) << "\nrm -rf /\n";
  EXPECT_EQ(RunVerifiedPackage(path, false, nullptr), PackageRun::Refused);
  EXPECT_EQ(VerifyPackage(L"/no/such/file.exe"), PackageCheck::NoSignature);
}

TEST_F(UpdatePackages, AnInstallerRunsOnItsOwnAndAStopEndsTheWaitForAFirmwarePackage) {
  LastProgress progress;
  DuiLib::CDuiString installer = Fetch("installer.exe", L"Driver", progress);
  ASSERT_EQ(progress.total, 3000.0);
  ASSERT_EQ(RunVerifiedPackage(installer, true, nullptr), PackageRun::Started);
  // Not waited for: its line comes when it has run (seconds allowed).
  clocktest::WaitUntil([&] { return PackageLog().find("installer.exe") != std::string::npos; });
  EXPECT_NE(PackageLog().find("installer.exe"), std::string::npos);

  // A stop that is already set ends the wait for a firmware package at once.
  DuiLib::CDuiString firmware = Fetch("firmware.exe", L"KORVA-R512Zedar", progress);
  HANDLE stop = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(RunVerifiedPackage(firmware, false, stop), PackageRun::Stopped);
  CloseHandle(stop);
}

}  // namespace
