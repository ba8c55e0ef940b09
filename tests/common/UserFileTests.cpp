// The one rule for the user's files: what cannot be read, or has the wrong shape, is set aside whole under
// a numbered ".bad" name with a log line naming both files before a default takes its place; a cut to a
// bound keeps the file as it was too; a failed save leaves the old file and is told once per file and spell.
#include <gtest/gtest.h>
#include <plat/debug.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FileCopy.h"
#include "JsonFile.h"
#include "TempFolder.h"
#include "WriteFailures.h"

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
  // A UTF-8 byte-order mark an editor put before the text is no part of it; a mark alone is no document.
  dir.Write("user.json", "\xEF\xBB\xBF{\"list\": [2]}");
  EXPECT_EQ(CJsonFile::ReadUserJsonFile(dir.WidePath("user.json"), HasListArray)["list"][0].asInt(), 2);
  EXPECT_EQ(CJsonFile::ReadJsonFile(dir.WidePath("user.json"))["list"][0].asInt(), 2);
  EXPECT_EQ(dir.FileCount(), 1u);
  dir.Write("user.json", "\xEF\xBB\xBF");
  EXPECT_TRUE(CJsonFile::ReadUserJsonFile(dir.WidePath("user.json")).isNull());
  EXPECT_EQ(dir.Read("user.json.bad"), "\xEF\xBB\xBF");
}

// The bound is one of the document's text: a file the program wrote at the bound, with or without a mark
// an editor put in front, is read as it stands; one byte more of text is set aside, mark or not.
TEST(UserFile, AByteOrderMarkDoesNotCountTowardsTheBound) {
  const size_t bound = static_cast<size_t>(CJsonFile::kMaxUserFileSize);
  Json::Value doc;
  doc["list"] = Json::Value(Json::arrayValue);
  doc["list"].append(1);
  doc["pad"] = "";
  const size_t unpadded = CJsonFile::FileText(doc).size();
  const std::string mark = "\xEF\xBB\xBF";
  for (size_t size : {bound, bound + 1})
    for (bool marked : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (marked ? " with a mark" : " without a mark"));
      TempFolder dir;
      doc["pad"] = std::string(size - unpadded, 'x');
      ASSERT_EQ(CJsonFile::WriteJsonFile(dir.WidePath("user.json"), doc, CJsonFile::FailureNotice::Caller,
                                         CJsonFile::kMaxFileSize), 0);
      const std::string text = dir.Read("user.json");
      ASSERT_EQ(text.size(), size);
      const std::string bytes = (marked ? mark : "") + text;
      dir.Write("user.json", bytes);
      const bool within = size <= bound;
      bool tooLarge = !within;
      EXPECT_EQ(CJsonFile::ReadJsonFile(dir.WidePath("user.json"), CJsonFile::kMaxUserFileSize, &tooLarge).isNull(),
                !within);
      EXPECT_EQ(tooLarge, !within);
      const Json::Value read = CJsonFile::ReadUserJsonFile(dir.WidePath("user.json"), HasListArray);
      EXPECT_EQ(read.isNull(), !within);
      if (within) {
        EXPECT_EQ(read["pad"].asString().size(), size - unpadded);
      }
      EXPECT_EQ(dir.Exists("user.json.bad"), !within);
      EXPECT_EQ(dir.Read(within ? "user.json" : "user.json.bad"), bytes);
    }
  // A file that only looks like one with a mark (other bytes in front) gets no allowance.
  TempFolder dir;
  doc["pad"] = std::string(bound - unpadded, 'x');
  dir.Write("user.json", "\xEF\xBB\x20" + CJsonFile::FileText(doc));
  EXPECT_TRUE(CJsonFile::ReadUserJsonFile(dir.WidePath("user.json"), HasListArray).isNull());
  EXPECT_TRUE(dir.Exists("user.json.bad"));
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

std::vector<std::string> g_told;
void RecordFailure(const DuiLib::CDuiString& path) { g_told.push_back(writefail::Native(path)); }

// Permissions do not stop root: a save is made to fail by a folder where its temporary file goes (as in a
// read-only folder) or by a file size limit of the process (as on a full disk).
class FailedSave : public testing::Test {
 protected:
  void SetUp() override {
    g_told.clear();
    CJsonFile::SetWriteFailureListener(RecordFailure);
    old_["profilename"] = "old";
    fresh_["profilename"] = "new";
    for (const char* name : {"a.Json", "b.Json"}) ASSERT_EQ(CJsonFile::WriteJsonFile(dir_.WidePath(name), old_), 0);
    oldBytes_ = dir_.Read("a.Json");
  }
  void TearDown() override { CJsonFile::SetWriteFailureListener(nullptr); }

  // Saves the name with the failure of the kind; the result of the write.
  int SaveFailing(const std::string& name, bool fullDisk,
                  CJsonFile::FailureNotice notice = CJsonFile::FailureNotice::Listener) {
    if (fullDisk) {
      writefail::FullDisk full;
      return CJsonFile::WriteJsonFile(dir_.WidePath(name), fresh_, notice);
    }
    writefail::BlockedSave blocked(dir_.Path(name));
    return CJsonFile::WriteJsonFile(dir_.WidePath(name), fresh_, notice);
  }
  int Save(const std::string& name) { return CJsonFile::WriteJsonFile(dir_.WidePath(name), fresh_); }

  TempFolder dir_;
  Json::Value old_;
  Json::Value fresh_;
  std::string oldBytes_;
};

TEST_F(FailedSave, EachFileIsToldOncePerSpellWhateverOtherFilesFailed) {
  for (bool fullDisk : {false, true}) {
    SCOPED_TRACE(fullDisk ? "full disk" : "read-only folder");
    g_told.clear();
    const std::string a = dir_.Path("a.Json"), b = dir_.Path("b.Json");
    EXPECT_EQ(SaveFailing("a.Json", fullDisk), -1);
    EXPECT_EQ(SaveFailing("a.Json", fullDisk), -1);
    EXPECT_EQ(g_told, std::vector<std::string>{a}) << "a save repeated at every edit is told once";
    EXPECT_EQ(dir_.Read("a.Json"), oldBytes_);
    EXPECT_FALSE(writefail::HoldsTemporaryFiles(dir_.Root()));

    // Another file failing after the first one is told too, though the first still fails.
    EXPECT_EQ(SaveFailing("b.Json", fullDisk), -1);
    EXPECT_EQ(g_told, (std::vector<std::string>{a, b}));
    // A file that saves fine meanwhile does not make a failing one told again.
    EXPECT_EQ(Save("other.Json"), 0);
    EXPECT_EQ(SaveFailing("a.Json", fullDisk), -1);
    EXPECT_EQ(g_told.size(), 2u);

    // Once the file saved again, its next failure is a new spell and told again.
    EXPECT_EQ(Save("a.Json"), 0);
    EXPECT_EQ(SaveFailing("a.Json", fullDisk), -1);
    EXPECT_EQ(g_told, (std::vector<std::string>{a, b, a}));
    EXPECT_EQ(CJsonFile::ReadJsonFile(dir_.WidePath("a.Json"))["profilename"].asString(), "new");
    for (const char* name : {"a.Json", "b.Json"}) ASSERT_EQ(CJsonFile::WriteJsonFile(dir_.WidePath(name), old_), 0);
  }
}

// What would be larger than its readers take is not written: told as a failed save, the old file kept.
TEST_F(FailedSave, AFilePastItsReadersBoundIsNotWritten) {
  Json::Value large;
  large["profilename"] = "";
  const size_t unpadded = CJsonFile::FileText(large).size();
  for (size_t size : {static_cast<size_t>(CJsonFile::kMaxUserFileSize), CJsonFile::kMaxUserFileSize + size_t{1}}) {
    SCOPED_TRACE(size);
    g_told.clear();
    large["profilename"] = std::string(size - unpadded, 'x');
    const bool fits = size <= static_cast<size_t>(CJsonFile::kMaxUserFileSize);
    EXPECT_EQ(CJsonFile::FitsUserFile(large), fits);
    EXPECT_EQ(CJsonFile::WriteJsonFile(dir_.WidePath("a.Json"), large), fits ? 0 : -1);
    EXPECT_EQ(dir_.Read("a.Json").size(), fits ? size : oldBytes_.size());
    EXPECT_EQ(g_told.size(), fits ? 0u : 1u);
    EXPECT_FALSE(writefail::HoldsTemporaryFiles(dir_.Root()));
    ASSERT_EQ(CJsonFile::WriteJsonFile(dir_.WidePath("a.Json"), old_), 0);
  }
  // A file for elsewhere passes its own bound.
  EXPECT_EQ(CJsonFile::WriteJsonFile(dir_.WidePath("export.json"), large, CJsonFile::FailureNotice::Caller,
                                     CJsonFile::kMaxFileSize), 0);
}

TEST_F(FailedSave, AFileTheCallerTellsOfNeverReachesTheListenerNorItsRecord) {
  for (bool fullDisk : {false, true}) {
    SCOPED_TRACE(fullDisk ? "full disk" : "read-only folder");
    g_told.clear();
    // Each failure comes back to the caller, which tells the user every time.
    EXPECT_EQ(SaveFailing("a.Json", fullDisk, CJsonFile::FailureNotice::Caller), -1);
    EXPECT_EQ(SaveFailing("a.Json", fullDisk, CJsonFile::FailureNotice::Caller), -1);
    EXPECT_TRUE(g_told.empty());
    EXPECT_EQ(dir_.Read("a.Json"), oldBytes_);
    EXPECT_FALSE(writefail::HoldsTemporaryFiles(dir_.Root()));
    // The program's own save of that file is still the first of its spell.
    EXPECT_EQ(SaveFailing("a.Json", fullDisk), -1);
    EXPECT_EQ(g_told, std::vector<std::string>{dir_.Path("a.Json")});
    ASSERT_EQ(Save("a.Json"), 0);
    ASSERT_EQ(CJsonFile::WriteJsonFile(dir_.WidePath("a.Json"), old_), 0);
  }
}

TEST(UserFile, AFileReadWithABoundOfItsOwnIsRefusedBeyondItAndLeftAsItIs) {
  TempFolder dir;
  // White space pads the document to the size wanted: what it holds stays the same.
  auto padded = [](size_t size) {
    std::string text = "{\"profilename\": \"x\"}";
    return text + std::string(size - text.size(), ' ');
  };
  constexpr long kBound = 4096;
  for (const auto& [size, refused] : {std::pair<size_t, bool>{kBound, false}, {kBound + 1, true}}) {
    SCOPED_TRACE(size);
    const std::string bytes = padded(size);
    dir.Write("picked.json", bytes);
    bool tooLarge = !refused;
    const Json::Value doc = CJsonFile::ReadJsonFile(dir.WidePath("picked.json"), kBound, &tooLarge);
    EXPECT_EQ(tooLarge, refused);
    EXPECT_EQ(doc.isNull(), refused);
    if (!refused) {
      EXPECT_EQ(doc["profilename"].asString(), "x");
    }
    EXPECT_EQ(dir.Read("picked.json"), bytes);
    EXPECT_EQ(dir.FileCount(), 1u);
  }
  // A damaged or missing file is no file too large.
  dir.Write("picked.json", "{ \"profilename\"");
  bool tooLarge = true;
  EXPECT_TRUE(CJsonFile::ReadJsonFile(dir.WidePath("picked.json"), kBound, &tooLarge).isNull());
  EXPECT_FALSE(tooLarge);
  tooLarge = true;
  EXPECT_TRUE(CJsonFile::ReadJsonFile(dir.WidePath("missing.json"), kBound, &tooLarge).isNull());
  EXPECT_FALSE(tooLarge);
}

}  // namespace
