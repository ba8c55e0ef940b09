#include <gtest/gtest.h>
#include <plat/clock.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "HidDevice.h"
#include "LinkTestSupport.h"
#include "devsim/devsim.h"
#include "devsim/sim_device.h"

using namespace linktest;

namespace {

std::vector<std::wstring> EnumerateAll(CHidDevice& device) {
  std::vector<std::wstring> paths;
  EXPECT_TRUE(device.EnumeratePaths());
  while (LPCWSTR p = device.NextPath()) paths.push_back(p);
  return paths;
}

TEST(HidEnumerationTest, EmptyBusGivesEmptyList) {
  CHidDevice device;
  EXPECT_TRUE(device.EnumeratePaths());
  EXPECT_EQ(device.PathCount(), 0);
  EXPECT_EQ(device.NextPath(), nullptr);
}

TEST(HidEnumerationTest, ManyInterfacesGrowTheListAndComeOnce) {
  // Six models with two collections each: more than the first room of 8 paths.
  std::vector<std::unique_ptr<devsim::MouseModel>> models;
  for (int i = 0; i < 2; ++i) {
    models.push_back(devsim::AttachWiredMouse());
    models.push_back(devsim::AttachReceiverMouse());
    models.push_back(devsim::AttachSecondReceiver());
  }
  std::set<std::wstring> expected;
  for (const auto& m : models)
    for (const auto& p : m->Paths()) expected.insert(p);
  ASSERT_EQ(expected.size(), 12u);

  CHidDevice device;
  std::vector<std::wstring> paths = EnumerateAll(device);
  EXPECT_EQ(device.PathCount(), 12);
  EXPECT_EQ(std::set<std::wstring>(paths.begin(), paths.end()), expected);
  EXPECT_EQ(paths.size(), 12u);
  EXPECT_EQ(device.NextPath(), nullptr);
  // In the order the system lists them: the models were plugged one after the other.
  for (size_t m = 0; m < models.size(); ++m)
    for (const auto& p : models[m]->Paths()) {
      auto at = static_cast<size_t>(std::find(paths.begin(), paths.end(), p) - paths.begin());
      EXPECT_GE(at, 2 * m);
      EXPECT_LT(at, 2 * m + 2);
    }

  // A second pass starts again at the first path.
  std::vector<std::wstring> again = EnumerateAll(device);
  EXPECT_EQ(again, paths);
  device.FreePaths();
  EXPECT_EQ(device.NextPath(), nullptr);
  EXPECT_EQ(device.PathCount(), 0);
}

TEST(HidEnumerationTest, UnpluggedModelLeavesTheList) {
  auto wired = devsim::AttachWiredMouse();
  auto receiver = devsim::AttachReceiverMouse();
  receiver->Unplug();
  CHidDevice device;
  std::vector<std::wstring> paths = EnumerateAll(device);
  std::sort(paths.begin(), paths.end());
  std::vector<std::wstring> expected = wired->Paths();
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paths, expected);
}

TEST(HidDeviceOpenTest, CommandCollectionOfTheWiredMouse) {
  auto mouse = devsim::AttachWiredMouse({.firmwareVersion = 0x0112});
  CHidDevice device;
  ASSERT_EQ(device.Open(mouse->CommandPath().c_str(), TRUE, TRUE, TRUE, FALSE), 1);
  EXPECT_TRUE(device.IsOpen());
  EXPECT_EQ(device.GetAttributes().VendorID, 0x320F);
  EXPECT_EQ(device.GetAttributes().ProductID, 0x225A);
  EXPECT_EQ(device.GetAttributes().VersionNumber, 0x0112);
  EXPECT_EQ(device.GetCaps().UsagePage, 0xFF1C);
  EXPECT_EQ(device.GetCaps().Usage, 0x92);
  EXPECT_EQ(device.GetCaps().InputReportByteLength, 64);
  EXPECT_EQ(device.GetCaps().OutputReportByteLength, 64);
  EXPECT_EQ(device.GetInterfaceNumber(), 1u);
  EXPECT_EQ(device.GetCollectionNumber(), 4u);
  EXPECT_EQ(device.InputTables().reportBuffer.size(), 64u);
  EXPECT_NE(device.GetPreparsedData(), nullptr);

  device.Close();
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.GetPreparsedData(), nullptr);
  EXPECT_TRUE(device.InputTables().items.empty());
  // The path and the flags stay for a reopen.
  EXPECT_EQ(std::wstring(device.GetDevicePath()), mouse->CommandPath());
  EXPECT_EQ(device.Reopen(), 1);
  EXPECT_TRUE(device.IsOpen());
}

TEST(HidDeviceOpenTest, MissingAndTooLongPathsAreRefused) {
  auto mouse = devsim::AttachWiredMouse();
  CHidDevice device;
  ASSERT_EQ(device.Open(mouse->CommandPath().c_str(), TRUE, TRUE, TRUE, FALSE), 1);

  std::wstring tooLong = mouse->CommandPath();
  tooLong.append(CHidDevice::kMaxPath - tooLong.size(), L'x');  // exactly 260 characters
  EXPECT_EQ(device.Open(tooLong.c_str(), TRUE, TRUE, TRUE, FALSE), 0);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(std::wstring(device.GetDevicePath()), L"");

  EXPECT_EQ(device.Open(L"\\\\?\\hid#vid_320f&pid_ffff&mi_01&col04#9#{x}", TRUE, TRUE, TRUE, FALSE), 0);
  EXPECT_FALSE(device.IsOpen());

  mouse->Unplug();
  EXPECT_EQ(device.Open(mouse->CommandPath().c_str(), TRUE, TRUE, TRUE, FALSE), 0);
}

TEST(HidDeviceReadTest, EventReportGivesItsCode) {
  auto mouse = devsim::AttachWiredMouse();
  CHidDevice device;
  ASSERT_EQ(device.Open(mouse->EventPath().c_str(), TRUE, TRUE, TRUE, FALSE), 1);
  EXPECT_EQ(device.GetCaps().UsagePage, 0x0C);
  EXPECT_EQ(device.GetCaps().Usage, 1);
  EXPECT_EQ(device.GetCollectionNumber(), 3u);
  ASSERT_FALSE(device.InputTables().items.empty());
  EXPECT_TRUE(device.InputTables().items[0].isButton);

  for (uint16_t code : {devsim::event::kSyncRequest, devsim::event::StageSwitch(2, 1),
                        devsim::event::KeyPress(3)}) {
    mouse->SendEvent(code);
    auto& in = device.InputTables();
    DWORD got = 0;
    ASSERT_TRUE(device.Read(in.reportBuffer.data(), device.GetCaps().InputReportByteLength, &got, 1000));
    EXPECT_EQ(got, device.GetCaps().InputReportByteLength);
    EXPECT_TRUE(CHidDevice::DecodeReport(reinterpret_cast<PCHAR>(in.reportBuffer.data()),
                                         static_cast<USHORT>(got), HidP_Input, in.items.data(), in.itemCount,
                                         device.GetPreparsedData()));
    EXPECT_EQ(device.InputEventCode(), code);
    EXPECT_TRUE(in.items[0].dataSet);
  }
}

TEST(HidDeviceReadTest, ReportOfAnotherIdLeavesItemsUntouched) {
  auto mouse = devsim::AttachWiredMouse();
  CHidDevice device;
  ASSERT_EQ(device.Open(mouse->EventPath().c_str(), TRUE, TRUE, TRUE, FALSE), 1);
  auto& in = device.InputTables();
  char report[3] = {0x7E, 0x01, 0x04};
  EXPECT_TRUE(CHidDevice::DecodeReport(report, 3, HidP_Input, in.items.data(), in.itemCount,
                                       device.GetPreparsedData()));
  for (const auto& item : in.items) EXPECT_FALSE(item.dataSet);
  EXPECT_EQ(device.InputEventCode(), 0);
}

// A collection of our own: two button capabilities on one usage page and a value range of three usages.
class ItemTableTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> descriptor = {
        0x06, 0x00, 0xFF,  // usage page (vendor 0xFF00)
        0x09, 0x01,        // usage 1
        0xA1, 0x01,        // collection (application)
        0x85, 0x02,        //   report id 2
        0x05, 0x09,        //   usage page (button)
        0x19, 0x01, 0x29, 0x04,  // usages 1..4
        0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x04,
        0x81, 0x02,              //   input (data, variable)
        0x19, 0x05, 0x29, 0x08,  // usages 5..8
        0x81, 0x02,              //   input (data, variable)
        0x05, 0x01,              //   usage page (generic desktop)
        0x19, 0x30, 0x29, 0x32,  // usages X, Y, Z
        0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x03,
        0x81, 0x02,  //   input (data, variable)
        0xC0,
    };
    device_ = std::make_unique<devsim::SimDevice>(0x1234, 0x5678, 0x0100);
    interface_ = std::make_shared<devsim::SimInterface>(devsim::kNoInterfaceNumber, devsim::kNoCollection,
                                                        descriptor);
    device_->AddInterface(interface_);
    device_->Plug();
  }

  std::unique_ptr<devsim::SimDevice> device_;
  std::shared_ptr<devsim::SimInterface> interface_;
};

TEST_F(ItemTableTest, RangesGiveOneEntryPerUsageAndDecodeKeepsOwnRange) {
  CHidDevice hid;
  ASSERT_EQ(hid.Open(interface_->Path().c_str(), TRUE, TRUE, TRUE, FALSE), 1);
  EXPECT_EQ(hid.GetInterfaceNumber(), 0u);
  EXPECT_EQ(hid.GetCollectionNumber(), 0u);
  auto& in = hid.InputTables();
  ASSERT_EQ(in.itemCount, 5u);  // two button entries, three value entries
  EXPECT_TRUE(in.items[0].isButton);
  EXPECT_EQ(in.items[0].usageMin, 1u);
  EXPECT_EQ(in.items[0].usageMax, 4u);
  EXPECT_TRUE(in.items[1].isButton);
  EXPECT_EQ(in.items[1].usageMin, 5u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(in.items[2 + i].isButton);
    EXPECT_EQ(in.items[2 + i].usage, 0x30 + i);
    EXPECT_EQ(in.items[2 + i].reportId, 2u);
  }

  // Buttons 2, 3 and 6 pressed; the values 10, 20, 30.
  interface_->SendInput({0x02, 0x26, 10, 20, 30});
  DWORD got = 0;
  ASSERT_TRUE(hid.Read(in.reportBuffer.data(), hid.GetCaps().InputReportByteLength, &got, 1000));
  EXPECT_TRUE(CHidDevice::DecodeReport(reinterpret_cast<PCHAR>(in.reportBuffer.data()), static_cast<USHORT>(got),
                                       HidP_Input, in.items.data(), in.itemCount, hid.GetPreparsedData()));
  ASSERT_GE(in.items[0].usageCapacity, 3u);
  EXPECT_EQ(in.items[0].usages[0], 2);
  EXPECT_EQ(in.items[0].usages[1], 3);
  EXPECT_EQ(in.items[0].usages[2], 0);
  EXPECT_EQ(in.items[1].usages[0], 6);
  EXPECT_EQ(in.items[1].usages[1], 0);
  EXPECT_EQ(hid.InputEventCode(), 2);
  EXPECT_EQ(in.items[2].value, 10u);
  EXPECT_EQ(in.items[3].value, 20u);
  EXPECT_EQ(in.items[4].value, 30u);
  EXPECT_EQ(in.items[4].scaledValue, 30);
}

TEST_F(ItemTableTest, UnreadableValueStopsTheDecode) {
  CHidDevice hid;
  ASSERT_EQ(hid.Open(interface_->Path().c_str(), TRUE, TRUE, TRUE, FALSE), 1);
  auto& in = hid.InputTables();
  ASSERT_EQ(in.itemCount, 5u);
  // A value entry of a usage the report does not carry, ahead of the report's own values.
  std::vector<HidReportItem> items = in.items;
  HidReportItem missing = items[2];
  missing.usage = 0x99;
  items.insert(items.begin() + 2, missing);

  char report[5] = {0x02, 0x01, 10, 20, 30};
  EXPECT_FALSE(CHidDevice::DecodeReport(report, 5, HidP_Input, items.data(), static_cast<ULONG>(items.size()),
                                        hid.GetPreparsedData()));
  EXPECT_TRUE(items[0].dataSet);
  EXPECT_EQ(items[0].usages[0], 1);
  EXPECT_NE(items[2].status, HIDP_STATUS_SUCCESS);
  EXPECT_FALSE(items[2].dataSet);
  for (size_t i = 3; i < items.size(); ++i) {
    EXPECT_FALSE(items[i].dataSet);
    EXPECT_EQ(items[i].value, 0u);
  }
}

class HidDeviceWaitTest : public testing::Test {
 protected:
  plat::ScopedVirtualClock clock_;
  std::unique_ptr<devsim::MouseModel> mouse_ = devsim::AttachWiredMouse();
};

TEST_F(HidDeviceWaitTest, ReadTimesOutAndLeavesNothingPending) {
  CHidDevice device;
  ASSERT_EQ(device.Open(mouse_->CommandPath().c_str(), TRUE, TRUE, TRUE, FALSE), 1);
  BYTE buffer[64];
  DWORD got = 77;
  clocktest::Call read([&] { return device.Read(buffer, 64, &got, 1000); });
  ASSERT_TRUE(WaitUntil([&] { return device.IsReadPending(); }));
  ASSERT_TRUE(clocktest::WaitForWaiters(1));
  plat::AdvanceVirtualClock(999);
  EXPECT_FALSE(read.EndedByNow());
  plat::AdvanceVirtualClock(1);
  ASSERT_TRUE(read.Ends());
  EXPECT_FALSE(read.Result());
  EXPECT_EQ(got, 0u);
  EXPECT_FALSE(device.IsReadPending());

  // The abandoned read took nothing: the next request's reply arrives in the next read.
  auto request = devsim::MakeCommand(0x03, 34, 0);
  ASSERT_TRUE(device.Write(request.data(), 64, nullptr, 1000));
  ASSERT_TRUE(device.Read(buffer, 64, &got, 1000));
  EXPECT_EQ(got, 64u);
  EXPECT_EQ(buffer[3], 0x03);
}

TEST_F(HidDeviceWaitTest, CloseFromAnotherThreadEndsAnInfiniteRead) {
  CHidDevice device;
  ASSERT_EQ(device.Open(mouse_->EventPath().c_str(), TRUE, TRUE, TRUE, FALSE), 1);
  BYTE buffer[64];
  DWORD got = 5;
  clocktest::Call read([&] { return device.Read(buffer, 3, &got, INFINITE); });
  ASSERT_TRUE(WaitUntil([&] { return device.IsReadPending(); }));
  device.Close();  // returns only once the read has left
  EXPECT_FALSE(device.IsReadPending());
  ASSERT_TRUE(read.Ends());
  EXPECT_FALSE(read.Result());
  EXPECT_EQ(got, 0u);
  EXPECT_FALSE(device.IsOpen());
}

TEST_F(HidDeviceWaitTest, ReopenReleasesAReadAndTheNextReadWorks) {
  CHidDevice device;
  ASSERT_EQ(device.Open(mouse_->EventPath().c_str(), TRUE, TRUE, TRUE, FALSE), 1);
  BYTE buffer[64];
  clocktest::Call read([&] { return device.Read(buffer, 3, nullptr, INFINITE); });
  ASSERT_TRUE(WaitUntil([&] { return device.IsReadPending(); }));
  ASSERT_EQ(device.Reopen(), 1);
  ASSERT_TRUE(read.Ends());
  EXPECT_FALSE(read.Result());

  // The cancel aimed at the old read is spent; a report after the reopen is read normally.
  mouse_->SendEvent(devsim::event::kSyncRequest);
  DWORD got = 0;
  clocktest::Call next([&] { return device.Read(buffer, 3, &got, 1000); });
  ASSERT_TRUE(next.Ends());
  EXPECT_TRUE(next.Result());
  EXPECT_EQ(got, 3u);
}

TEST_F(HidDeviceWaitTest, DestructorReleasesAWaitingRead) {
  auto device = std::make_unique<CHidDevice>();
  ASSERT_EQ(device->Open(mouse_->EventPath().c_str(), TRUE, TRUE, TRUE, FALSE), 1);
  BYTE buffer[64];
  CHidDevice* raw = device.get();
  clocktest::Call read([raw, &buffer] { return raw->Read(buffer, 3, nullptr, INFINITE); });
  ASSERT_TRUE(WaitUntil([&] { return device->IsReadPending(); }));
  device.reset();
  ASSERT_TRUE(read.Ends());
  EXPECT_FALSE(read.Result());
}

TEST_F(HidDeviceWaitTest, CancelWhileIdleFailsTheNextCallAtOnce) {
  CHidDevice device;
  ASSERT_EQ(device.Open(mouse_->EventPath().c_str(), TRUE, TRUE, TRUE, FALSE), 1);
  device.SignalCancel();
  BYTE buffer[64];
  DWORD got = 9;
  // No clock is moved: a call that waited would not come back.
  clocktest::Call read([&] { return device.Read(buffer, 3, &got, 1000); });
  ASSERT_TRUE(read.Ends());
  EXPECT_FALSE(read.Result());
  EXPECT_EQ(got, 0u);
  // Spent: the next read sees the report.
  mouse_->SendEvent(devsim::event::kSyncProfile);
  clocktest::Call next([&] { return device.Read(buffer, 3, &got, 1000); });
  ASSERT_TRUE(next.Ends());
  EXPECT_TRUE(next.Result());
}

TEST_F(HidDeviceWaitTest, ReadOnUnpluggedDeviceFails) {
  CHidDevice device;
  ASSERT_EQ(device.Open(mouse_->EventPath().c_str(), TRUE, TRUE, TRUE, FALSE), 1);
  BYTE buffer[64];
  clocktest::Call read([&] { return device.Read(buffer, 3, nullptr, INFINITE); });
  ASSERT_TRUE(WaitUntil([&] { return device.IsReadPending(); }));
  mouse_->Unplug();
  ASSERT_TRUE(read.Ends());
  EXPECT_FALSE(read.Result());
}

}  // namespace
