#include "JsonFile.h"

#include <gtest/gtest.h>
#include <plat/clock.h>
#include <plat/debug.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <regex>

#include "StringHelpers.h"
#include "TempFolder.h"

namespace {

TEST(JsonFile, WritesTheStyledFormWithCrLfAndABlankLastLine) {
  TempFolder dir;
  Json::Value doc;
  doc["b"] = 1;
  doc["a"].append(1);
  doc["a"].append(2);
  ASSERT_EQ(CJsonFile::WriteJsonFile(dir.WidePath("p.Json"), doc), 0);
  EXPECT_EQ(dir.Read("p.Json"), "{\r\n   \"a\" : [ 1, 2 ],\r\n   \"b\" : 1\r\n}\r\n\r\n");
  EXPECT_EQ(dir.FileCount(), 1u) << "no temporary file stays behind";
}

TEST(JsonFile, ChineseNameIsWrittenAsUtf8AndReadsBackUnchanged) {
  TempFolder dir;
  const wchar_t* name = L"我的配置 1";
  Json::Value doc;
  doc["profilename"] = WideToUtf8(name);
  ASSERT_EQ(CJsonFile::WriteJsonFile(dir.WidePath("p.Json"), doc), 0);
  EXPECT_NE(dir.Read("p.Json").find("\xE6\x88\x91\xE7\x9A\x84"), std::string::npos);
  EXPECT_EQ(dir.Read("p.Json").find("\\u"), std::string::npos);
  Json::Value back = CJsonFile::ReadJsonFile(dir.WidePath("p.Json"));
  EXPECT_EQ(Utf8ToDuiString(back["profilename"].asString()), name);
}

struct ReadCase {
  const char* name;
  std::string bytes;
  bool parses;
};

TEST(JsonFile, ReadsWhatTheProgramMayFind) {
  const ReadCase cases[] = {
      {"only white space", " \r\n\t ", false},
      {"only a comment", "// nothing here\n", false},
      {"not JSON", "{\"a\":", false},
      {"number root", "42", true},
      {"string root", "\"text\"", true},
      {"comments allowed", "/* head */ {\"a\" : 1 // tail\n}", true},
      {"escaped and raw non-ASCII", "{\"a\":\"\\u914d\xE9\x85\x8D\"}", true},
      {"nesting beyond the reader's limit", std::string(5000, '[') + std::string(5000, ']'), false},
  };
  TempFolder dir;
  for (const ReadCase& c : cases) {
    dir.Write("f.json", c.bytes);
    Json::Value v = CJsonFile::ReadJsonFile(dir.WidePath("f.json"));
    EXPECT_EQ(!v.isNull(), c.parses) << c.name;
  }
}

TEST(JsonFile, TextEndsAtTheFirstZeroByte) {
  TempFolder dir;
  dir.Write("z.json", std::string("{\"a\":1}\0{garbage", 16));
  EXPECT_EQ(CJsonFile::ReadFileText(dir.WidePath("z.json")), "{\"a\":1}");
  EXPECT_EQ(CJsonFile::ReadJsonFile(dir.WidePath("z.json"))["a"].asInt(), 1);
}

TEST(JsonFile, MissingFileLogsBothLinesAndGivesNull) {
  TempFolder dir;
  plat::DebugCapture capture;
  EXPECT_TRUE(CJsonFile::ReadJsonFile(dir.WidePath("missing.json")).isNull());
  EXPECT_TRUE(capture.Contains("readjsonFile 错误吗：："));
  EXPECT_TRUE(capture.Contains(dir.Path("missing.json")));

  capture.Clear();
  dir.Write("ok.json", "{}");
  CJsonFile::ReadJsonFile(dir.WidePath("ok.json"));
  EXPECT_TRUE(capture.Contains("readjsonFile 错误吗：：")) << "every read logs the line";
}

TEST(JsonFile, RefusesFilesAboveSixteenMebibytes) {
  TempFolder dir;
  dir.Write("big.json", "{}");
  std::filesystem::resize_file(dir.Path("big.json"), CJsonFile::kMaxFileSize);
  EXPECT_EQ(CJsonFile::ReadFileText(dir.WidePath("big.json")), "{}") << "the limit itself is accepted";
  std::filesystem::resize_file(dir.Path("big.json"), CJsonFile::kMaxFileSize + 1);
  EXPECT_EQ(CJsonFile::ReadFileText(dir.WidePath("big.json")), "");
}

TEST(JsonFile, FailedWriteIsReportedAndLeavesNothing) {
  TempFolder dir;
  Json::Value doc;
  doc["a"] = 1;
  EXPECT_EQ(CJsonFile::WriteJsonFile(dir.WidePath("no-such-folder/p.Json"), doc), -1);
  EXPECT_EQ(dir.FileCount(), 0u);
}

bool StopBeforeReplace(const DuiLib::CDuiString&) { return false; }
bool CrashBeforeReplace(const DuiLib::CDuiString&) { _exit(7); }

class InterruptedSave : public testing::Test {
 protected:
  void SetUp() override {
    old_["profilename"] = "old";
    ASSERT_EQ(CJsonFile::WriteJsonFile(dir_.WidePath("p.Json"), old_), 0);
    oldBytes_ = dir_.Read("p.Json");
    fresh_["profilename"] = "new";
  }
  void TearDown() override { CJsonFile::SetReplaceHookForTesting(nullptr); }

  TempFolder dir_;
  Json::Value old_;
  Json::Value fresh_;
  std::string oldBytes_;
};

TEST_F(InterruptedSave, StoppedBeforeTheRenameLeavesTheOldFile) {
  CJsonFile::SetReplaceHookForTesting(&StopBeforeReplace);
  EXPECT_EQ(CJsonFile::WriteJsonFile(dir_.WidePath("p.Json"), fresh_), -1);
  EXPECT_EQ(dir_.Read("p.Json"), oldBytes_);
}

TEST_F(InterruptedSave, CrashBeforeTheRenameLeavesTheOldFile) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        CJsonFile::SetReplaceHookForTesting(&CrashBeforeReplace);
        CJsonFile::WriteJsonFile(dir_.WidePath("p.Json"), fresh_);
      },
      testing::ExitedWithCode(7), "");
  EXPECT_EQ(dir_.Read("p.Json"), oldBytes_);
  EXPECT_EQ(CJsonFile::ReadJsonFile(dir_.WidePath("p.Json"))["profilename"].asString(), "old");
}

TEST(JsonFile, TimeStampIdentifier) {
  std::string id = CJsonFile::MakeTimeStampId();
  EXPECT_TRUE(std::regex_match(id, std::regex(R"(\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d_\d\d\d)"))) << id;
  plat::ScopedVirtualClock clock(1000);
  EXPECT_EQ(CJsonFile::MakeTimeStampId(), CJsonFile::MakeTimeStampId()) << "same millisecond, same identifier";
  std::string before = CJsonFile::MakeTimeStampId();
  clock.Advance(1);
  EXPECT_NE(CJsonFile::MakeTimeStampId(), before);
}

TEST(JsonFile, BaseName) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:\\Users\\me\\a.b.mac", L"a.b"}, {L"/tmp/x/profile.Json", L"profile"}, {L"name", L"name"},
      {L"dir.d\\file", L"file"},           {L"C:file.json", L"file"},           {L"folder\\", L""},
  };
  for (const auto& [path, base] : cases) EXPECT_EQ(CJsonFile::GetBaseName(path), base) << path;
}

}  // namespace
