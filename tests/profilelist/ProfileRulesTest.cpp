// Naming rules of new, copied and imported profiles, and the list file helpers, without the UI.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "JsonFile.h"
#include "ProfileListFile.h"
#include "ProfileNameRules.h"

using DuiLib::CDuiString;
namespace fs = std::filesystem;

namespace {

std::vector<CDuiString> Names(std::initializer_list<const wchar_t*> names) {
  std::vector<CDuiString> out;
  for (const wchar_t* n : names) out.emplace_back(n);
  return out;
}

struct NameCase {
  std::vector<CDuiString> existing;
  const wchar_t* source;  // copy source or import base name; unused for new
  const wchar_t* expected;
};

}  // namespace

TEST(ProfileNameRules, NewTakesLowestFreeNumberIgnoringCase) {
  const NameCase cases[] = {
      {Names({}), nullptr, L"Profile1"},
      {Names({L"Profile1", L"Profile3"}), nullptr, L"Profile2"},
      {Names({L"PROFILE1"}), nullptr, L"Profile2"},
      {Names({L"profile2", L"Profile1", L"Game"}), nullptr, L"Profile3"},
      {Names({L"Profile2"}), nullptr, L"Profile1"},
  };
  for (const NameCase& c : cases)
    EXPECT_STREQ(ProfileNameRules::NewProfileName(c.existing).GetData(), c.expected);
}

TEST(ProfileNameRules, CopyAppendsCopyAgainOnCollision) {
  const NameCase cases[] = {
      {Names({L"Game"}), L"Game", L"Game copy"},
      {Names({L"Game", L"Game copy"}), L"Game", L"Game copy copy"},
      {Names({L"Game", L"GAME COPY", L"game copy copy"}), L"Game", L"Game copy copy copy"},
      {Names({L"Game copy"}), L"Game copy", L"Game copy copy"},
      {Names({L"%s 100%"}), L"%s 100%", L"%s 100% copy"},
  };
  for (const NameCase& c : cases)
    EXPECT_STREQ(ProfileNameRules::CopyProfileName(c.existing, c.source).GetData(), c.expected);
}

TEST(ProfileNameRules, ImportAccumulatesNumberedSuffixes) {
  const NameCase cases[] = {
      {Names({}), L"Game", L"Game"},
      {Names({L"game"}), L"Game", L"Game(1)"},
      {Names({L"Game", L"Game(1)"}), L"Game", L"Game(1)(2)"},
      {Names({L"Game", L"GAME(1)", L"game(1)(2)"}), L"Game", L"Game(1)(2)(3)"},
      {Names({L"Game(1)"}), L"Game", L"Game"},
      // A name a rename would refuse (a file named ".json", or blanks before the point) is not taken: the
      // profile gets a new profile's name.
      {Names({L"Profile1"}), L"", L"Profile2"},
      {Names({L"Profile2"}), L" \t ", L"Profile1"},
      // Blanks around a name are the rename's to keep too.
      {Names({}), L" Game ", L" Game "},
  };
  for (const NameCase& c : cases)
    EXPECT_STREQ(ProfileNameRules::ImportProfileName(c.existing, c.source).GetData(), c.expected);
}

TEST(ProfileNameRules, CollisionSkipsTheGivenIndexOnly) {
  std::vector<CDuiString> names = Names({L"Alpha", L"Beta"});
  EXPECT_TRUE(ProfileNameRules::IsNameTaken(names, L"beta"));
  EXPECT_FALSE(ProfileNameRules::IsNameTaken(names, L"beta", 1));
  EXPECT_TRUE(ProfileNameRules::IsNameTaken(names, L"ALPHA", 1));
  EXPECT_FALSE(ProfileNameRules::IsNameTaken(names, L"Alph"));
  EXPECT_FALSE(ProfileNameRules::IsNameTaken(names, L"Alpha "));
}

TEST(ProfileListFile, NextTimeStampIdCarriesThroughTheCalendar) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024_03_05_09_07_02_045", "2024_03_05_09_07_02_046"},
      {"2024_03_05_09_07_02_999", "2024_03_05_09_07_03_000"},
      {"2024_03_05_09_59_59_999", "2024_03_05_10_00_00_000"},
      {"2024_02_28_23_59_59_999", "2024_02_29_00_00_00_000"},
      {"2023_02_28_23_59_59_999", "2023_03_01_00_00_00_000"},
      {"2024_12_31_23_59_59_999", "2025_01_01_00_00_00_000"},
  };
  for (const auto& [from, to] : cases) EXPECT_EQ(CProfileListFile::NextTimeStampId(from), to) << from;
  // Whatever it is given, the next identifier differs, so a search for a free one always ends.
  EXPECT_NE(CProfileListFile::NextTimeStampId("not an id"), "not an id");
}

class ProfileListFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "profilelist_rules_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    folder_ = CDuiString(fs::path(dir_).wstring().c_str()) + L"/";
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(fs::path(dir_) / name, std::ios::binary) << text;
  }
  std::string ReadText(const std::string& name) {
    std::ifstream in(fs::path(dir_) / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_;
  CDuiString folder_;
  CJsonFile json_;
};

TEST_F(ProfileListFileTest, UnusableListIsMovedAsideBesideAnOlderOne) {
  const char* damaged[] = {"{ \"profilelist\": [", "", "42", "{\"profilelist\": {\"a\": 1}}"};
  for (const char* text : damaged) {
    fs::remove(fs::path(dir_) / "ProfileList.ini.bad.1");
    WriteText("ProfileList.ini.bad", "older");
    WriteText("ProfileList.ini", text);
    Json::Value doc(1);
    EXPECT_EQ(CProfileListFile::Read(json_, CProfileListFile::ListPath(folder_), doc),
              CProfileListFile::ReadResult::Damaged)
        << text;
    EXPECT_TRUE(doc.isNull());
    EXPECT_FALSE(fs::exists(fs::path(dir_) / "ProfileList.ini"));
    EXPECT_EQ(ReadText("ProfileList.ini.bad"), "older");
    EXPECT_EQ(ReadText("ProfileList.ini.bad.1"), text);
  }
}

TEST_F(ProfileListFileTest, MissingAndUsableListsStayWhereTheyAre) {
  Json::Value doc;
  EXPECT_EQ(CProfileListFile::Read(json_, CProfileListFile::ListPath(folder_), doc),
            CProfileListFile::ReadResult::Missing);
  WriteText("ProfileList.ini", "{\"profilelist\": [], \"profileselect\": 3}");
  EXPECT_EQ(CProfileListFile::Read(json_, CProfileListFile::ListPath(folder_), doc),
            CProfileListFile::ReadResult::Usable);
  EXPECT_EQ(CProfileListFile::EntryCount(doc), 0);
  EXPECT_EQ(CProfileListFile::StoredSelection(doc), 3);
  EXPECT_FALSE(fs::exists(fs::path(dir_) / "ProfileList.ini.bad"));
}

TEST_F(ProfileListFileTest, EntriesOfOtherTypesReadAsEmpty) {
  Json::Value doc;
  Json::Reader().parse(
      R"({"profilelist": [1, {"profilename": 5, "profileUUID": "u1"}, {"profilename": "A"}],
          "profileselect": "2"})",
      doc);
  EXPECT_EQ(CProfileListFile::EntryCount(doc), 3);
  EXPECT_TRUE(CProfileListFile::EntryName(doc, 0).IsEmpty());
  EXPECT_TRUE(CProfileListFile::EntryName(doc, 1).IsEmpty());
  EXPECT_STREQ(CProfileListFile::EntryUuid(doc, 1).GetData(), L"u1");
  EXPECT_STREQ(CProfileListFile::EntryName(doc, 2).GetData(), L"A");
  EXPECT_TRUE(CProfileListFile::EntryName(doc, 3).IsEmpty());
  EXPECT_TRUE(CProfileListFile::EntryName(doc, -1).IsEmpty());
  EXPECT_EQ(CProfileListFile::StoredSelection(doc), -1);
}

TEST_F(ProfileListFileTest, FreeUuidMovesPastEntriesAndFiles) {
  Json::Value doc(Json::objectValue);
  CProfileListFile::SetEntry(doc, 0, L"A", "2024_03_05_09_07_02_045");
  WriteText("2024_03_05_09_07_02_046.Json", "{}");
  EXPECT_EQ(CProfileListFile::FreeUuid(doc, folder_, "2024_03_05_09_07_02_045"), "2024_03_05_09_07_02_047");
  EXPECT_EQ(CProfileListFile::FreeUuid(doc, folder_, "2024_03_05_09_07_02_048"), "2024_03_05_09_07_02_048");
}
