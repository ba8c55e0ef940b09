// The enumeration walk when the system fails: member indices that fail with an error other than "no more
// items", a detail call that fails, a device-information set that cannot be had. The simulated bus never
// fails an index, so this executable brings its own SetupAPI: a scripted list of member indices. Only the
// HID library itself (HidD_GetHidGuid) comes from the platform layer.
#include <gtest/gtest.h>
#include <setupapi.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "HidDevice.h"

namespace {

// One member index of the scripted system: a path, or an error of SetupDiEnumDeviceInterfaces.
struct Member {
  std::wstring path;
  DWORD error = 0;
};

struct ScriptedSystem {
  std::vector<Member> members;  // past the last one: ERROR_NO_MORE_ITEMS
  bool classDevsFail = false;
  int detailFailsAt = -1;       // member index whose detail call fails
  int setsOpen = 0;             // created and not yet destroyed
  DWORD highestIndexAsked = 0;
  int set = 0;                  // the address is the handle
};
ScriptedSystem g_system;

Member Path(int n) { return {L"\\\\?\\hid#vid_320f&pid_225a&mi_01&col0" + std::to_wstring(n) + L"#1#{x}", 0}; }
Member Failing() { return {L"", ERROR_INVALID_DATA}; }

}  // namespace

HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR, HWND, DWORD flags) {
  if (classGuid == nullptr || !(flags & DIGCF_DEVICEINTERFACE) || g_system.classDevsFail) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  ++g_system.setsOpen;
  return &g_system.set;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA, const GUID*, DWORD index,
                                        PSP_DEVICE_INTERFACE_DATA data) {
  if (set != &g_system.set || data == nullptr || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (index > g_system.highestIndexAsked) g_system.highestIndexAsked = index;
  if (index >= g_system.members.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  if (g_system.members[index].error != 0) {
    SetLastError(g_system.members[index].error);
    return FALSE;
  }
  data->Reserved = index + 1;
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                             PDWORD requiredSize, PSP_DEVINFO_DATA) {
  if (set != &g_system.set || data == nullptr || data->Reserved == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const size_t index = data->Reserved - 1;
  if (static_cast<int>(index) == g_system.detailFailsAt) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const std::wstring& path = g_system.members[index].path;
  DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                    (path.size() + 1) * sizeof(WCHAR));
  if (requiredSize != nullptr) *requiredSize = needed;
  if (detail == nullptr || detailSize < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  if (set != &g_system.set) return FALSE;
  --g_system.setsOpen;
  return TRUE;
}

namespace {

class EnumerationTest : public testing::Test {
 protected:
  void SetUp() override { g_system = ScriptedSystem{}; }
  void TearDown() override { EXPECT_EQ(g_system.setsOpen, 0) << "the device-information set was not destroyed"; }

  std::vector<std::wstring> Collect(BOOL expectedResult = TRUE) {
    CHidDevice device;
    EXPECT_EQ(device.EnumeratePaths(), expectedResult);
    std::vector<std::wstring> paths;
    while (LPCWSTR p = device.NextPath()) paths.push_back(p);
    EXPECT_EQ(device.PathCount(), static_cast<int>(paths.size()));
    return paths;
  }
};

TEST_F(EnumerationTest, FailingIndicesAreSkippedAndNotCounted) {
  // Ten paths with failing indices among them: the list holds the ten (past its first room of 8), in order.
  std::vector<std::wstring> expected;
  for (int i = 0; i < 10; ++i) {
    if (i % 3 == 0) g_system.members.push_back(Failing());
    g_system.members.push_back(Path(i));
    expected.push_back(Path(i).path);
  }
  g_system.members.push_back(Failing());
  EXPECT_EQ(Collect(), expected);
}

TEST_F(EnumerationTest, SixtyFourFailingIndicesInARowEndTheWalk) {
  struct Case {
    int failingInRow;
    bool laterPathFound;
  };
  for (const Case& c : {Case{63, true}, Case{64, false}}) {
    SCOPED_TRACE(c.failingInRow);
    g_system = ScriptedSystem{};
    g_system.members.push_back(Path(1));
    for (int i = 0; i < c.failingInRow; ++i) g_system.members.push_back(Failing());
    g_system.members.push_back(Path(2));
    std::vector<std::wstring> expected = {Path(1).path};
    if (c.laterPathFound) expected.push_back(Path(2).path);
    // The walk succeeds with what it found before.
    EXPECT_EQ(Collect(), expected);
    EXPECT_EQ(g_system.highestIndexAsked, c.laterPathFound ? static_cast<DWORD>(c.failingInRow + 2)
                                                           : static_cast<DWORD>(c.failingInRow));
    EXPECT_EQ(g_system.setsOpen, 0);
  }
}

TEST_F(EnumerationTest, SystemFailuresGiveFalseAndAnEmptyList) {
  for (int i = 0; i < 5; ++i) g_system.members.push_back(Path(i));
  g_system.detailFailsAt = 3;
  EXPECT_TRUE(Collect(FALSE).empty());

  g_system.detailFailsAt = -1;
  g_system.classDevsFail = true;
  EXPECT_TRUE(Collect(FALSE).empty());

  // The caller's list is null and its count 0 after a failure.
  g_system.classDevsFail = false;
  g_system.detailFailsAt = 0;
  LPWSTR* list = reinterpret_cast<LPWSTR*>(&g_system);
  int count = 7;
  EXPECT_FALSE(CollectHidInterfacePaths(&list, &count));
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);
}

}  // namespace
