#include "UpgradeFixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../common/ClockTestSupport.h"
#include "StatusBroadcast.h"
#include "UpgradePreparation.h"
#include "UpgradeToolState.h"

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/flashlift-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void TempFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void TempFolder::Remove(const std::string& name) const { std::remove((path_ + "/" + name).c_str()); }

std::vector<std::string> LogTexts(const plat::DebugCapture& capture) {
  std::vector<std::string> texts;
  for (std::string line : capture.Lines()) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const size_t stamp = line.find(">> ");
    if (stamp == std::string::npos || stamp != 12) continue;  // not a line of the tool's log
    texts.push_back(line.substr(stamp + 3));
  }
  return texts;
}

std::vector<std::string> From(const std::vector<std::string>& texts, const std::string& from) {
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i] == from) return std::vector<std::string>(texts.begin() + static_cast<long>(i), texts.end());
  return {};
}

namespace {

// The desktop of this test process, one for all its tests: the window layer keeps the first it used.
void UseOwnDesktop() {
  static TempFolder desktop;
  static const bool set = [] {
    setenv("WIN32_DESKTOP_DIR", desktop.Path().c_str(), 1);
    return true;
  }();
  static_cast<void>(set);
}

}  // namespace

void UpgradeTest::SetUp() {
  ASSERT_FALSE(folder_.Path().empty());
  UseOwnDesktop();
  clock_ = std::make_unique<plat::ScopedVirtualClock>(1000);
  capture_ = std::make_unique<plat::DebugCapture>();
  g_UpgradeTool.Reset();
  g_UpgradeTool.configFolder = folder_.WidePath();
  RegisterUpgradeStatusMessage();
  SetImage(devsim::kShippedTestImageLength);
}

void UpgradeTest::TearDown() {
  // A worker that is still running (a failed test) must not outlive the clock it waits on unseen.
  AdvanceUntil([] { return !g_UpgradeTool.busy.load(); });
  image_.reset();
  imageVersion_.reset();
  capture_.reset();
  clock_.reset();
}

void UpgradeTest::SetImage(size_t length, uint16_t version) {
  const auto image = devsim::MakeTestFirmwareImage(length, version);
  SetImageBytes(std::vector<BYTE>(image.begin(), image.end()));
  SetImageVersion(version);
}

void UpgradeTest::SetImageVersion(uint16_t version) {
  imageVersion_.reset();
  if (version != 0)
    imageVersion_ = std::make_unique<plat::ScopedResource>(
        L"BINVER", 144, std::vector<BYTE>{static_cast<BYTE>(version & 0xFF), static_cast<BYTE>(version >> 8)});
}

void UpgradeTest::SetImageBytes(std::vector<BYTE> bytes) {
  image_.reset();
  image_ = std::make_unique<plat::ScopedResource>(L"BIN", 144, std::move(bytes));
}

bool UpgradeTest::AdvanceUntil(const std::function<bool()>& pred, uint64_t stepMs) {
  // Time moves only while some thread waits on the clock, and only once every thread has done its part.
  return clocktest::RunUntil(pred, stepMs);
}

std::vector<std::string> UpgradeTest::Press() {
  return Press([] {});
}

std::vector<std::string> UpgradeTest::Press(const std::function<void()>& meanwhile) {
  capture_->Clear();
  g_UpgradeTool.busy = true;
  std::thread preparation([] { UpgradePreparationThread(nullptr); });
  const bool ended = AdvanceUntil([&] {
    meanwhile();
    return !g_UpgradeTool.busy.load();
  });
  preparation.join();
  EXPECT_TRUE(ended) << "the run did not end";
  return LogTexts(*capture_);
}
