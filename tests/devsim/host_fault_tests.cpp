// The faults a device shows towards the host's driver (its listing, its open, its attributes, its reads)
// and the headset's LED reports that fail, each for the tries it is given, on one interface only.
#include <algorithm>

#include "devsim/devsim.h"
#include "devsim_test_support.h"

namespace {

using devsim::HostFault;
using devsim::HostFaultKind;
using devsim::ModelInterface;
using devsim_test::Host;
using devsim_test::TryHostOperation;

class HostFaults : public devsim_test::PrivateDesktop {};

struct Case {
  const char* name;
  HostFaultKind kind;
  ModelInterface faulted;
  DWORD error;
};

class HostFaultKinds : public HostFaults, public ::testing::WithParamInterface<Case> {};

TEST_P(HostFaultKinds, FailTheTriesTheyAreGivenOnTheirInterfaceOnly) {
  const Case& c = GetParam();
  auto mouse = devsim::AttachWiredMouse();
  const std::wstring faulted = c.faulted == ModelInterface::Command ? mouse->CommandPath() : mouse->EventPath();
  const std::wstring other = c.faulted == ModelInterface::Command ? mouse->EventPath() : mouse->CommandPath();
  auto tries = [&](int n) {
    std::vector<DWORD> results;
    for (int i = 0; i < n; ++i) results.push_back(TryHostOperation(c.kind, faulted));
    return results;
  };
  ASSERT_EQ(tries(1), std::vector<DWORD>{0u});

  // One try passes, the next two fail, then the interface is itself again.
  mouse->InjectHostFault(c.faulted, {.kind = c.kind, .skip = 1, .count = 2});
  EXPECT_EQ(tries(2), (std::vector<DWORD>{0u, c.error}));
  if (c.kind != HostFaultKind::EnumerationFails) {
    // The listing is the device's as a whole; the other operations are the interface's own.
    EXPECT_EQ(TryHostOperation(c.kind, other), 0u);
    EXPECT_TRUE(mouse->HostFaults(c.faulted == ModelInterface::Command ? ModelInterface::Events
                                                                       : ModelInterface::Command)
                    .empty());
  }
  ASSERT_EQ(mouse->HostFaults(c.faulted).size(), 1u);
  EXPECT_EQ(mouse->HostFaults(c.faulted)[0].count, 1);
  EXPECT_NE(mouse->Dump().find(std::string("host faults\n  col0") + (c.faulted == ModelInterface::Command ? "4 " : "3 ") +
                               devsim::HostFaultName(c.kind) + " skip 0 count 1\n"),
            std::string::npos)
      << mouse->Dump();
  EXPECT_EQ(tries(2), (std::vector<DWORD>{c.error, 0u}));
  EXPECT_TRUE(mouse->HostFaults(c.faulted).empty());

  // Without a count it lasts until the faults are cleared, also across an unplug.
  mouse->InjectHostFault(c.faulted, {.kind = c.kind, .count = -1});
  EXPECT_EQ(tries(2), (std::vector<DWORD>{c.error, c.error}));
  mouse->Unplug();
  mouse->Plug();
  EXPECT_EQ(tries(1), std::vector<DWORD>{c.error});
  mouse->ClearFaults();
  EXPECT_EQ(tries(1), std::vector<DWORD>{0u});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HostFaultKinds,
    ::testing::Values(Case{"Enumeration", HostFaultKind::EnumerationFails, ModelInterface::Command, ERROR_GEN_FAILURE},
                      Case{"Open", HostFaultKind::OpenRefused, ModelInterface::Command, ERROR_ACCESS_DENIED},
                      Case{"Attributes", HostFaultKind::AttributesUnreadable, ModelInterface::Events,
                           ERROR_GEN_FAILURE},
                      Case{"Read", HostFaultKind::ReadFails, ModelInterface::Events, ERROR_GEN_FAILURE}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(HostFaults, AFailedListingLeavesOutNoOtherDeviceAndARefusedOpenStillAnswersTheProbe) {
  auto mouse = devsim::AttachWiredMouse();
  auto keyboard = devsim::AttachWiredKeyboard();
  mouse->InjectHostFault(ModelInterface::Command, {.kind = HostFaultKind::EnumerationFails});
  // Only the detail of the failing path is missing from that listing.
  auto listed = devsim_test::EnumerateHidPaths();
  EXPECT_EQ(listed.size(), 3u);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), mouse->CommandPath()), 0);
  EXPECT_EQ(devsim_test::EnumerateHidPaths().size(), 4u);

  // A zero-access open is a presence probe: it opens while an open for access is refused, and takes no try.
  mouse->InjectHostFault(ModelInterface::Command, {.kind = HostFaultKind::OpenRefused});
  HANDLE probe = CreateFileW(mouse->CommandPath().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(probe, INVALID_HANDLE_VALUE);
  CloseHandle(probe);
  EXPECT_EQ(mouse->HostFaults(ModelInterface::Command).size(), 1u);
  EXPECT_EQ(TryHostOperation(HostFaultKind::OpenRefused, mouse->CommandPath()), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(HostFaults, AReadAlreadyWaitingGoesOnAndEventsWaitForTheNextReadThatIsTaken) {
  auto mouse = devsim::AttachWiredMouse();
  Host events(mouse->EventPath());
  std::vector<uint8_t> buffer(3);
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_FALSE(ReadFile(events.Handle(), buffer.data(), 3, nullptr, &ov));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  mouse->InjectHostFault(ModelInterface::Events, {.kind = HostFaultKind::ReadFails, .count = 2});
  mouse->SendEvent(devsim::event::kCounted);
  DWORD n = 0;
  ASSERT_EQ(WaitForSingleObject(ov.hEvent, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetOverlappedResult(events.Handle(), &ov, &n, FALSE));
  EXPECT_EQ(buffer, (std::vector<uint8_t>{0x03, 0x04, 0x04}));
  CloseHandle(ov.hEvent);

  // The events that come while the reads fail stay queued on the handle.
  mouse->SendEvent(devsim::event::kSyncRequest);
  EXPECT_FALSE(events.Read(0, 3));
  EXPECT_EQ(events.LastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_FALSE(events.Read(0, 3));
  auto report = events.Read(0, 3);
  ASSERT_TRUE(report) << events.LastError();
  EXPECT_EQ(*report, (std::vector<uint8_t>{0x03, 0x01, 0x04}));
}

TEST_F(HostFaults, TheHeadsetsLedReportsFailForTheirTriesAndCommandsGoOn) {
  auto headset = devsim::AttachHeadset();
  Host host(headset->CommandPath());
  ASSERT_TRUE(host.IsOpen());
  headset->InjectFault({.kind = devsim::FaultKind::LedReportFails, .skip = 1, .count = 2});
  std::vector<uint8_t> led(devsim::kLedReportLength, 0);
  led[0] = devsim::kLedReportId;
  led[1] = 0x22;
  led[2] = 0xAA;
  // A command between them is not taken by the fault.
  EXPECT_TRUE(host.Exchange(devsim::MakeCommand(0x05, 1, 0)));
  std::vector<bool> taken;
  std::vector<DWORD> errors;
  for (uint8_t red : {0x10, 0x20, 0x30, 0x40}) {
    led[4] = red;
    taken.push_back(HidD_SetOutputReport(host.Handle(), led.data(), static_cast<ULONG>(led.size())) != 0);
    errors.push_back(taken.back() ? 0 : GetLastError());
  }
  EXPECT_EQ(taken, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(errors[1], static_cast<DWORD>(ERROR_GEN_FAILURE));
  // A failed report changes nothing: the last one taken shows.
  EXPECT_EQ(headset->State().Leds(0x22)[0][0], 0x40);
  EXPECT_EQ(headset->State().RefusedLedReports(), 0);
}

}  // namespace
