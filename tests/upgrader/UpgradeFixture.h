// What the tests of a whole press of the start button share: the tool's state pointed at a fresh
// folder, the firmware image resource, the virtual clock, the captured log, and a run that drives the
// clock while the worker threads wait on it.
#pragma once
#include <gtest/gtest.h>
#include <plat/clock.h>
#include <plat/debug.h>
#include <plat/resources.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devsim/ReceiverBootloader.h"

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return path_; }
  std::wstring WidePath() const { return std::wstring(path_.begin(), path_.end()); }
  void Write(const std::string& name, const std::string& bytes) const;
  void Remove(const std::string& name) const;

 private:
  std::string path_;
};

// The texts of the tool's log lines (time stamp and line end removed), in order.
std::vector<std::string> LogTexts(const plat::DebugCapture& capture);
// The texts from the first one equal to `from` on.
std::vector<std::string> From(const std::vector<std::string>& texts, const std::string& from);

class UpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts an image of `length` bytes (a test image the simulated boot loader accepts) in resource BIN 144,
  // and the version it installs beside it.
  void SetImage(size_t length, uint16_t version = devsim::kShippedTestImageVersion);
  void SetImageBytes(std::vector<BYTE> bytes);
  // The version the tool takes the image to install (0: none beside the image).
  void SetImageVersion(uint16_t version);
  // One press of the start button without the dialog: the preparation, then the transfer, to the end.
  std::vector<std::string> Press();
  // The same, with `meanwhile` called each time the clock is about to move (on the test's thread).
  std::vector<std::string> Press(const std::function<void()>& meanwhile);
  // Moves the clock until pred() holds (bounded in real time); true when it did.
  bool AdvanceUntil(const std::function<bool()>& pred, uint64_t stepMs = 50);

  TempFolder folder_;
  std::unique_ptr<plat::ScopedVirtualClock> clock_;
  std::unique_ptr<plat::DebugCapture> capture_;
  std::unique_ptr<plat::ScopedResource> image_;
  std::unique_ptr<plat::ScopedResource> imageVersion_;
};
