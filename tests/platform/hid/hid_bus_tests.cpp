// SetupAPI, CreateFileW and HID.DLL over the simulated bus, with a small echo device of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../common/ClockTestSupport.h"
#include "hidsdi.h"
#include "plat/clock.h"
#include "plat_hid/SimBus.h"
#include "setupapi.h"
#include "windows.h"

namespace {

using plat::hid::InterfaceId;

// Vendor collection, report id 4, 63 bytes in and out; feature report id 5 of 8 bytes.
const std::vector<uint8_t> kVendorDescriptor = {
    0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x85, 0x04, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
    0x95, 0x3F, 0x09, 0x01, 0x81, 0x02, 0x09, 0x02, 0x91, 0x02,
    0x85, 0x05, 0x95, 0x08, 0x09, 0x03, 0xB1, 0x02, 0xC0};

// Answers each output report with the same bytes as an input report; keeps the last feature report.
class EchoEndpoint : public plat::hid::InterfaceEndpoint {
 public:
  DWORD OutputReport(const std::vector<uint8_t>& report) override {
    {
      std::lock_guard<std::mutex> g(mutex);
      outputs.push_back(report);
    }
    if (echo) plat::hid::SendInputReport(id, report);
    return 0;
  }
  DWORD SetFeature(const std::vector<uint8_t>& report) override {
    std::lock_guard<std::mutex> g(mutex);
    feature = report;
    return 0;
  }
  DWORD GetFeature(std::vector<uint8_t>& report) override {
    std::lock_guard<std::mutex> g(mutex);
    if (feature.empty()) return ERROR_GEN_FAILURE;
    report = feature;
    return 0;
  }
  InterfaceId id = 0;
  std::atomic<bool> echo{true};
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> outputs;
  std::vector<uint8_t> feature;
};

std::wstring PathFor(int n) {
  return L"\\\\?\\hid#vid_320f&pid_225a&mi_01&col0" + std::to_wstring(n) +
         L"#7&1a2b3c4d&0&0003#{4d1e55b2-f16f-11cf-88cb-001111000030}";
}

class HidBus : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hidbus-XXXXXX";
    dir_ = mkdtemp(pattern);
    setenv("WIN32_DESKTOP_DIR", dir_.c_str(), 1);
    unsetenv("HIDSIM_SOCKET");
  }
  void TearDown() override {
    for (auto id : ids_) plat::hid::RemoveInterface(id);
    std::filesystem::remove_all(dir_);
  }
  InterfaceId Add(int n, std::shared_ptr<EchoEndpoint> e, uint16_t version = 0x0113) {
    plat::hid::InterfaceDescription d;
    d.path = PathFor(n);
    d.vendorId = 0x320F;
    d.productId = 0x225A;
    d.versionNumber = version;
    d.reportDescriptor = kVendorDescriptor;
    d.product = L"Echo";
    std::string error;
    InterfaceId id = plat::hid::AddInterface(d, e, &error);
    EXPECT_NE(id, 0u) << error;
    e->id = id;
    ids_.push_back(id);
    return id;
  }
  std::string dir_;
  std::vector<InterfaceId> ids_;
};

std::vector<std::wstring> Enumerate() {
  GUID guid;
  HidD_GetHidGuid(&guid);
  HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  EXPECT_NE(set, INVALID_HANDLE_VALUE);
  std::vector<std::wstring> paths;
  for (DWORD i = 0;; ++i) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data)) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
      break;
    }
    DWORD required = 0;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<uint8_t> block(required);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(block.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required - 1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr));
    paths.push_back(detail->DevicePath);
  }
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  return paths;
}

HANDLE Open(const std::wstring& path, DWORD access, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE) {
  return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

std::vector<uint8_t> Report(uint8_t tag) {
  std::vector<uint8_t> r(64, 0);
  r[0] = 4;
  r[3] = tag;
  return r;
}

// One overlapped read as the device object does it: the cancel event first, then the read event.
struct ReadResult {
  BOOL ok = FALSE;
  DWORD error = 0;
  DWORD bytes = 0;
  DWORD wait = 0;
};
ReadResult TimedRead(HANDLE h, uint8_t* buffer, DWORD timeout, HANDLE cancel, HANDLE done) {
  OVERLAPPED ov{};
  ov.hEvent = done;
  ReadResult r;
  if (!ReadFile(h, buffer, 64, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING) {
    r.error = GetLastError();
    return r;
  }
  HANDLE list[2] = {cancel, done};
  r.wait = WaitForMultipleObjects(2, list, FALSE, timeout);
  if (r.wait == WAIT_OBJECT_0 + 1) {
    r.ok = GetOverlappedResult(h, &ov, &r.bytes, TRUE);
    if (!r.ok) r.error = GetLastError();
    return r;
  }
  CancelIo(h);
  DWORD n = 0;
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &n, TRUE));
  r.error = GetLastError();
  return r;
}

TEST_F(HidBus, EnumerationListsExactlyThePresentInterfaces) {
  EXPECT_TRUE(Enumerate().empty());
  auto a = std::make_shared<EchoEndpoint>(), b = std::make_shared<EchoEndpoint>(), c = std::make_shared<EchoEndpoint>();
  Add(3, a);
  InterfaceId second = Add(4, b);
  Add(5, c);
  EXPECT_EQ(Enumerate(), (std::vector<std::wstring>{PathFor(3), PathFor(4), PathFor(5)}));
  plat::hid::RemoveInterface(second);
  EXPECT_EQ(Enumerate(), (std::vector<std::wstring>{PathFor(3), PathFor(5)}));

  // The same path twice is refused; a foreign class gives an empty set.
  plat::hid::InterfaceDescription d;
  d.path = PathFor(3);
  d.reportDescriptor = kVendorDescriptor;
  EXPECT_EQ(plat::hid::AddInterface(d, a), 0u);
  GUID other{};
  HDEVINFO set = SetupDiGetClassDevsW(&other, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &plat::hid::HidInterfaceGuid(), 0, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  data.cbSize = 3;
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &plat::hid::HidInterfaceGuid(), 0, &data));
  EXPECT_EQ(GetLastError(), 1784u);
  SetupDiDestroyDeviceInfoList(set);
}

TEST_F(HidBus, OpenAttributesCapabilitiesAndAccess) {
  auto e = std::make_shared<EchoEndpoint>();
  Add(4, e, 0x0112);
  std::wstring upper = PathFor(4);
  for (auto& ch : upper) ch = static_cast<wchar_t>(towupper(ch));
  HANDLE h = Open(upper, GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  HIDD_ATTRIBUTES attr{};
  ASSERT_TRUE(HidD_GetAttributes(h, &attr));
  EXPECT_EQ(attr.VendorID, 0x320F);
  EXPECT_EQ(attr.ProductID, 0x225A);
  EXPECT_EQ(attr.VersionNumber, 0x0112);
  PHIDP_PREPARSED_DATA pp = nullptr;
  ASSERT_TRUE(HidD_GetPreparsedData(h, &pp));
  HIDP_CAPS caps{};
  ASSERT_EQ(HidP_GetCaps(pp, &caps), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(caps.UsagePage, 0xFF1C);
  EXPECT_EQ(caps.Usage, 0x92);
  EXPECT_EQ(caps.InputReportByteLength, 64);
  EXPECT_EQ(caps.OutputReportByteLength, 64);
  EXPECT_EQ(caps.FeatureReportByteLength, 9);
  EXPECT_TRUE(HidD_FreePreparsedData(pp));
  wchar_t product[32];
  ASSERT_TRUE(HidD_GetProductString(h, product, sizeof product));
  EXPECT_STREQ(product, L"Echo");

  // Shared for reading only: a second handle that writes is refused, a presence probe is not.
  HANDLE exclusive = Open(PathFor(4), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
  EXPECT_EQ(exclusive, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  HANDLE probe = CreateFileW(PathFor(4).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
  ASSERT_NE(probe, INVALID_HANDLE_VALUE);
  uint8_t buffer[64];
  DWORD n = 0;
  EXPECT_FALSE(ReadFile(probe, buffer, 64, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(HidD_GetAttributes(probe, &attr));
  CloseHandle(probe);

  HANDLE readOnly = Open(PathFor(4), GENERIC_READ);
  ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
  auto r = Report(1);
  OVERLAPPED ov{};
  EXPECT_FALSE(WriteFile(readOnly, r.data(), 64, nullptr, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(readOnly);

  EXPECT_EQ(Open(PathFor(7), GENERIC_READ), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Feature reports go to the device and back.
  uint8_t feature[9] = {5, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(HidD_SetFeature(h, feature, sizeof feature));
  uint8_t back[9] = {5};
  ASSERT_TRUE(HidD_GetFeature(h, back, sizeof back));
  EXPECT_EQ(std::memcmp(back, feature, 9), 0);
  EXPECT_FALSE(HidD_SetFeature(h, feature, 8));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(h);
}

TEST_F(HidBus, WriteIsAnsweredAndTheReplyRead) {
  auto e = std::make_shared<EchoEndpoint>();
  Add(4, e);
  HANDLE h = Open(PathFor(4), GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  HANDLE cancel = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);

  auto request = Report(0x42);
  request[10] = 0x99;
  OVERLAPPED ov{};
  ov.hEvent = done;
  BOOL wrote = WriteFile(h, request.data(), 64, nullptr, &ov);
  if (!wrote) {
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  }
  ASSERT_EQ(WaitForSingleObject(done, 1000), WAIT_OBJECT_0);
  DWORD n = 0;
  ASSERT_TRUE(GetOverlappedResult(h, &ov, &n, FALSE));
  EXPECT_EQ(n, 64u);

  uint8_t reply[64] = {};
  ReadResult r = TimedRead(h, reply, 1000, cancel, done);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.bytes, 64u);
  EXPECT_EQ(std::vector<uint8_t>(reply, reply + 64), request);

  // Whole reports only, with an output report id of the collection.
  EXPECT_FALSE(WriteFile(h, request.data(), 63, nullptr, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  request[0] = 9;
  EXPECT_FALSE(WriteFile(h, request.data(), 64, nullptr, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(ReadFile(h, reply, 10, nullptr, &ov));
  EXPECT_EQ(GetLastError(), 1784u);
  EXPECT_EQ(e->outputs.size(), 1u);

  // Each handle keeps its own 32 input buffers; older reports are dropped.
  e->echo = false;
  for (int i = 0; i < 40; ++i) plat::hid::SendInputReport(e->id, Report(static_cast<uint8_t>(i)));
  r = TimedRead(h, reply, 1000, cancel, done);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(reply[3], 8);
  CloseHandle(cancel);
  CloseHandle(done);
  CloseHandle(h);
}

TEST_F(HidBus, TimedOutReadLeavesNothingPending) {
  plat::ScopedVirtualClock clock;
  auto e = std::make_shared<EchoEndpoint>();
  InterfaceId id = Add(4, e);
  HANDLE h = Open(PathFor(4), GENERIC_READ | GENERIC_WRITE);
  HANDLE cancel = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  uint8_t buffer[64];
  std::memset(buffer, 0xEE, sizeof buffer);
  clocktest::Call reader([&] { return TimedRead(h, buffer, 1000, cancel, done); });
  ASSERT_TRUE(clocktest::WaitForWaiters(1));
  clock.Advance(999);
  EXPECT_FALSE(reader.EndedByNow());  // still waiting
  clock.Advance(1);
  ASSERT_TRUE(reader.Ends());
  ReadResult r = reader.Result();
  EXPECT_EQ(r.wait, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));

  // A report that comes now goes to no stale buffer: the next read gets it.
  plat::hid::SendInputReport(id, Report(0x33));
  EXPECT_EQ(buffer[3], 0xEE);
  r = TimedRead(h, buffer, 0, cancel, done);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(buffer[3], 0x33);

  // A reply late on the one clock arrives when the clock gets there.
  plat::hid::SendInputReport(id, Report(0x44), 1500);
  clocktest::Call late([&] { return TimedRead(h, buffer, 5000, cancel, done); });
  ASSERT_TRUE(clocktest::WaitForWaiters(2));  // the read and the bus scheduler
  clock.Advance(1499);
  EXPECT_EQ(buffer[3], 0x33);
  clock.Advance(1);
  ASSERT_TRUE(late.Ends());
  r = late.Result();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(buffer[3], 0x44);
  CloseHandle(cancel);
  CloseHandle(done);
  CloseHandle(h);
}

TEST_F(HidBus, CancelFromAnotherThreadEndsAnInfiniteRead) {
  auto e = std::make_shared<EchoEndpoint>();
  Add(4, e);
  HANDLE h = Open(PathFor(4), GENERIC_READ | GENERIC_WRITE);
  HANDLE cancel = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  uint8_t buffer[64];
  // The cancel event releases the wait; the reader cancels its own read.
  ReadResult r;
  std::thread reader([&] { r = TimedRead(h, buffer, INFINITE, cancel, done); });
  SetEvent(cancel);
  reader.join();
  EXPECT_EQ(r.wait, WAIT_OBJECT_0);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));

  // CancelIo from another thread completes the pending read itself.
  OVERLAPPED ov{};
  ov.hEvent = done;
  ASSERT_FALSE(ReadFile(h, buffer, 64, nullptr, &ov));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  std::thread([&] { CancelIo(h); }).join();
  ASSERT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
  DWORD n = 1;
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &n, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(n, 0u);
  CloseHandle(cancel);
  CloseHandle(done);
  CloseHandle(h);
}

TEST_F(HidBus, UnplugFailsReadsAndTheOpen) {
  auto e = std::make_shared<EchoEndpoint>();
  InterfaceId id = Add(4, e);
  HANDLE h = Open(PathFor(4), GENERIC_READ | GENERIC_WRITE);
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  uint8_t buffer[64];
  OVERLAPPED ov{};
  ov.hEvent = done;
  ASSERT_FALSE(ReadFile(h, buffer, 64, nullptr, &ov));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  plat::hid::RemoveInterface(id);
  ASSERT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
  DWORD n = 0;
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &n, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_FALSE(ReadFile(h, buffer, 64, nullptr, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  HIDD_ATTRIBUTES attr{};
  EXPECT_FALSE(HidD_GetAttributes(h, &attr));
  EXPECT_EQ(CreateFileW(PathFor(4).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Enumerate().empty());
  CloseHandle(done);
  CloseHandle(h);
}

TEST_F(HidBus, SynchronousReadBlocksUntilAReportComes) {
  auto e = std::make_shared<EchoEndpoint>();
  InterfaceId id = Add(4, e);
  HANDLE h = CreateFileW(PathFor(4).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  uint8_t buffer[64] = {};
  DWORD n = 0;
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    plat::hid::SendInputReport(id, Report(0x55));
  });
  EXPECT_TRUE(ReadFile(h, buffer, 64, &n, nullptr));
  sender.join();
  EXPECT_EQ(n, 64u);
  EXPECT_EQ(buffer[3], 0x55);
  CloseHandle(h);
}

}  // namespace
