// Version comparison, the component table and list, application keys, the installed version and
// package file names.
#include <gtest/gtest.h>

#include "UpdateComponents.h"
#include "UpdatePackage.h"
#include "UpdateTestSupport.h"
#include "VersionCompare.h"
#include "plat/desktop_dir.h"

namespace {

using update_test::UpdateFixture;

TEST(CompareVersions, NumberByNumber) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int base;
    int expected;
  } cases[] = {
      {L"2.0", L"1.9.9", 10, 1},       // more parts do not make a version newer
      {L"1.10", L"1.9", 10, 1},        // numbers, not characters
      {L"1.2", L"1.2.0", 10, 0},       // missing parts count as 0
      {L"1.2.3", L"1.2.10", 10, -1},
      {L"111", L"110", 10, 1},
      {L"110", L"110", 10, 0},
      {L"0106", L"105", 16, 1},        // firmware versions in hexadecimal
      {L"0105", L"105", 16, 0},
      {L"00ff", L"100", 16, -1},
      {L"abc", L"0", 10, 0},           // no digits: 0
      {L"", L"0.0", 10, 0},
      {L"1.2beta", L"1.2", 10, 0},     // what follows the digits of a part is not read
      {L"99999999999999999999999", L"18446744073709551615", 10, 0},  // held at the largest number
      {L"1..2", L"1.0.2", 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf8(c.a) + " vs " + plat::Utf8(c.b));
    EXPECT_EQ(CompareVersions(c.a, c.b, c.base), c.expected);
    EXPECT_EQ(CompareVersions(c.b, c.a, c.base), -c.expected);
  }
}

TEST(UpdateComponents, AppKeysFromTheTableRows) {
  std::vector<UpdateComponentRecord> list(UpdateComponentTable, UpdateComponentTable + kUpdateComponentCount);
  for (auto& record : list) record.version = 0x0105;
  list[0].linkKind = kUpdateLinkReceiver;
  EXPECT_EQ(BuildAppKey(list[0]), L"OVRIN_1_619307_KORVA-R512Zedar_2");
  EXPECT_EQ(BuildAppKey(list[2]), L"OVRIN_2_PX3C_1_Q71_1");
  EXPECT_EQ(BuildAppKey(list[3]), L"OVRIN_0_ALL_KORVA-R512Zedar_1");
  list[2].version = 0;
  EXPECT_EQ(BuildAppKey(list[2]), L"NULL");
}

TEST(UpdateComponents, TheListTakesItsVersionsFromTheDeviceEntries) {
  std::vector<UpdateComponentRecord> list;
  // A wired mouse, a second entry without page, the keyboard on its receiver; more entries than rows.
  std::vector<UpdateDeviceEntry> entries = {
      {true, true, false, true, 0x0200, 0x0105},
      {false, true, false, true, 7, 7},
      {true, true, true, true, 0x0301, 0},
      {true, true, false, true, 0, 0x0999},
      {true, true, false, true, 0, 0x0888},
  };
  BuildUpdateComponentList(list, entries, 123, L"1.2.3");
  ASSERT_EQ(list.size(), static_cast<size_t>(kUpdateComponentCount));
  EXPECT_EQ(list[0].version, 0x0105);
  EXPECT_EQ(list[1].version, 0);  // never queried
  EXPECT_EQ(list[2].version, 0x0301);
  EXPECT_EQ(list[2].linkKind, kUpdateLinkReceiver);
  // The last entry met was wired: the mouse keeps its cable link.
  EXPECT_EQ(list[0].linkKind, kUpdateLinkWired);
  EXPECT_EQ(list[3].version, 123);  // the program's row is its installed version, whatever entry 3 said
  EXPECT_EQ(list[3].installedVersionText, L"1.2.3");
  EXPECT_EQ(list[3].displayName, L"Driver");
  EXPECT_EQ(list[3].versionText, L"V0110");

  // The mouse now through its receiver, its entry hidden: it keeps the version of the last opening,
  // the link kinds are the table's again, and the receiver makes the mouse's key use link 2.
  entries = {{true, true, true, false, 0x0400, 0}};
  BuildUpdateComponentList(list, entries, 0, L"");
  EXPECT_EQ(list[0].version, 0x0105);
  EXPECT_EQ(list[0].linkKind, kUpdateLinkReceiver);
  EXPECT_EQ(list[2].linkKind, kUpdateLinkWired);
  EXPECT_EQ(list[2].version, 0x0301);  // no entry: untouched
  EXPECT_EQ(list[3].version, 0);

  entries = {{true, false, false, true, 0, 0x0105}};
  BuildUpdateComponentList(list, entries, 0, L"");
  EXPECT_EQ(list[0].version, 0);  // the channel is closed
  EXPECT_EQ(BuildAppKey(list[0]), L"NULL");
}

TEST_F(UpdateFixture, TheInstalledVersionIsReadFromTheUninstallEntry) {
  EXPECT_EQ(GetInstalledVersion(), 0);
  EXPECT_EQ(GetInstalledVersionText(), L"");
  struct Case {
    const wchar_t* recorded;
    int expected;
  } cases[] = {{L"1.2.3", 123}, {L"1.1.0", 110}, {L"2.0", 20}, {L"v1.2", 0}, {L"", 0}, {L"99999999999", 2147483647}};
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf8(c.recorded));
    update_test::SetInstalledVersion(c.recorded);
    EXPECT_EQ(GetInstalledVersion(), c.expected);
    EXPECT_EQ(GetInstalledVersionText(), c.recorded);
  }
}

TEST(PackageNames, OnlyAPlainFileNameIsKept) {
  struct Case {
    const wchar_t* name;
    const wchar_t* plain;
  } cases[] = {
      {L"KORVA-R512Zedar", L"KORVA-R512Zedar"},
      {L"Driver", L"Driver"},
      {L"../../..\\evil/KORVA-R512Zedar", L"KORVA-R512Zedar"},
      {L"C:\\Windows\\System32\\x", L"x"},
      {L"..", L""},
      {L"a/", L""},
      {L"...hidden. ", L"hidden"},
      {L"we<i>rd:na*me?\"|", L"weirdname"},
      {L"line\r\nbreak\t", L"linebreak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf8(c.name));
    EXPECT_EQ(PackageFileName(c.name), c.plain);
  }
  EXPECT_EQ(PackageFileName(std::wstring(300, L'a').c_str()).GetLength(), 120);
}

TEST_F(UpdateFixture, PackagesAreStoredInAFolderOnlyTheUserMayEnter) {
  namespace fs = std::filesystem;
  const fs::path folder = root_ / "data" / "KORVA-R512Zedar" / "UpdateData";
  DuiLib::CDuiString path = MakePackagePath(L"../Driver");
  EXPECT_EQ(plat::ToNativePath(path), (folder / "Driver.exe").string());
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(MakePackagePath(L".."), L"");

  // A folder left open to others is narrowed; a link in its place is refused.
  fs::permissions(folder, fs::perms::all);
  EXPECT_FALSE(GetPackageFolder().IsEmpty());
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::remove_all(folder);
  fs::create_directories(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", folder);
  EXPECT_TRUE(GetPackageFolder().IsEmpty());
  EXPECT_EQ(MakePackagePath(L"Driver"), L"");
}

}  // namespace
