// The one rule for the user's files: what cannot be read, or has the wrong shape, is set aside whole under
// a numbered ".bad" name with a log line naming both files before a default takes its place; a cut to a
// bound keeps the file as it was too; a failed save leaves the old file and is told once per run.
#include <gtest/gtest.h>
#include <plat/debug.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "FileCopy.h"
#include "JsonFile.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

bool HasListArray(const Json::Value& doc) { return doc.isObject() && doc["list"].isArray(); }

TEST(UserFile, EveryKindOfDamageIsSetAsideWholeAndReadsAsMissing) {
  const std::string huge = "{\"a\":\"" + std::string(CJsonFile::kMaxUserFileSize, 'x') + "\"}";
  struct Case {
    const char* kind;
    std::string bytes;  // what the file holds; "" with folder set: a folder stands in its place
    bool folder = false;
    CJsonFile::ShapeTest shape = CJsonFile::IsObjectDocument;
  } cases[] = {
      {"truncated", "{\"list\": [1, 2", false},
      {"empty", "", false},
      {"white space only", " \r\n\t ", false},
      {"binary", std::string("\x00\x01\xFE\xFF{}", 6), false},
      {"not JSON", "<html>busy</html>", false},
      {"a number as root", "42", false},
      {"wrong types", "{\"list\": {\"a\": 1}}", false, HasListArray},
      {"deep nesting", std::string(100000, '['), false},
      {"a member name that is not UTF-8", "{\"list\": [{\"na\xFFme\": 1}]}", false},
      {"larger than any user file", huge, false},
      {"a folder in its place", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TempFolder dir;
    if (c.folder) fs::create_directory(dir.Path("user.json"));
    else dir.Write("user.json", c.bytes);
    plat::DebugCapture log;
    EXPECT_TRUE(CJsonFile::ReadUserJsonFile(dir.WidePath("user.json"), c.shape).isNull());
    EXPECT_FALSE(fs::exists(dir.Path("user.json")));
    if (c.folder) EXPECT_TRUE(fs::is_directory(dir.Path("user.json.bad")));
    else EXPECT_EQ(dir.Read("user.json.bad"), c.bytes);
    EXPECT_TRUE(log.Contains("damaged file " + dir.Path("user.json")));
    EXPECT_TRUE(log.Contains("set aside as " + dir.Path("user.json.bad")));
  }
}

TEST(UserFile, MissingAndSoundFilesStayAsTheyAre) {
  TempFolder dir;
  EXPECT_TRUE(CJsonFile::ReadUserJsonFile(dir.WidePath("user.json")).isNull());
  // Member names in any script, and values that are not UTF-8 (a name the user typed elsewhere), are read.
  dir.Write("user.json", "{\"list\": [1], \"\xE9\xBC\xA0\xE6\xA0\x87\": \"\xFF\"}");
  EXPECT_EQ(CJsonFile::ReadUserJsonFile(dir.WidePath("user.json"), HasListArray)["list"][0].asInt(), 1);
  EXPECT_EQ(dir.FileCount(), 1u);
}

TEST(UserFile, AnEarlierDamagedFileIsKeptBesideTheNextOne) {
  TempFolder dir;
  for (const char* bytes : {"{ first", "{ second", "{ third"}) {
    dir.Write("user.json", bytes);
    CJsonFile::ReadUserJsonFile(dir.WidePath("user.json"));
  }
  EXPECT_EQ(dir.Read("user.json.bad"), "{ first");
  EXPECT_EQ(dir.Read("user.json.bad.1"), "{ second");
  EXPECT_EQ(dir.Read("user.json.bad.2"), "{ third");
}

bool KeepTwo(Json::Value& doc) {
  Json::Value& list = doc["list"];
  if (!list.isArray() || list.size() <= 2) return false;
  list.resize(2);
  return true;
}

TEST(UserFile, ACutToItsBoundKeepsTheWholeFileAside) {
  TempFolder dir;
  const std::string whole = "{\"list\": [1, 2, 3, 4]}";
  dir.Write("user.json", whole);
  Json::Value doc = CJsonFile::ReadUserJsonFile(dir.WidePath("user.json"), HasListArray, KeepTwo);
  EXPECT_EQ(doc["list"].size(), 2u);
  EXPECT_EQ(dir.Read("user.json.bad"), whole);
  EXPECT_EQ(CJsonFile::ReadJsonFile(dir.WidePath("user.json"))["list"].size(), 2u);
  // Within its bound it is read as it stands.
  CJsonFile::ReadUserJsonFile(dir.WidePath("user.json"), HasListArray, KeepTwo);
  EXPECT_FALSE(dir.Exists("user.json.bad.1"));
}

int g_failuresTold = 0;
void CountFailure(const DuiLib::CDuiString&) { ++g_failuresTold; }

// Permissions do not stop root, so the save is made to fail by a folder where its temporary file goes.
TEST(UserFile, AFailedSaveLeavesTheOldFileAndIsToldOnceARun) {
  TempFolder dir;
  const DuiLib::CDuiString path = dir.WidePath("p.Json");
  Json::Value old;
  old["profilename"] = "old";
  ASSERT_EQ(CJsonFile::WriteJsonFile(path, old), 0);
  const std::string oldBytes = dir.Read("p.Json");
  const std::string blocker = dir.Path("p.Json." + std::to_string(GetCurrentProcessId()) + "-" +
                                       std::to_string(GetCurrentThreadId()) + ".tmp");
  g_failuresTold = 0;
  CJsonFile::SetWriteFailureListener(CountFailure);
  Json::Value fresh;
  fresh["profilename"] = "new";

  fs::create_directory(blocker);
  EXPECT_EQ(CJsonFile::WriteJsonFile(path, fresh), -1);
  EXPECT_EQ(CJsonFile::WriteJsonFile(path, fresh), -1);
  EXPECT_EQ(dir.Read("p.Json"), oldBytes);
  EXPECT_EQ(g_failuresTold, 1);

  // Another file that saves fine meanwhile does not make the failing one told again.
  EXPECT_EQ(CJsonFile::WriteJsonFile(dir.WidePath("other.Json"), fresh), 0);
  EXPECT_EQ(CJsonFile::WriteJsonFile(path, fresh), -1);
  EXPECT_EQ(g_failuresTold, 1);

  fs::remove(blocker);
  EXPECT_EQ(CJsonFile::WriteJsonFile(path, fresh), 0);
  fs::create_directory(blocker);
  EXPECT_EQ(CJsonFile::WriteJsonFile(path, old), -1);
  EXPECT_EQ(g_failuresTold, 2) << "a new failure once the file saved again is told again";
  CJsonFile::SetWriteFailureListener(nullptr);
}

}  // namespace
