#include "JsonFile.h"

#include <gtest/gtest.h>
#include <plat/clock.h>
#include <plat/debug.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "FileCopy.h"
#include "StringHelpers.h"
#include "TempFolder.h"
#include "WriteFailures.h"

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

  // The temporary files beside the profile, of any writer.
  size_t Temporaries() const {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Root()))
      n += entry.path().extension() == ".tmp";
    return n;
  }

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

// A process that ends in the middle of a save leaves its temporary; the next read of the file as a user
// file removes it and reads the file as it was.
TEST_F(InterruptedSave, ATemporaryOfAProcessThatEndedDuringASaveGoesAtTheNextRead) {
  const pid_t child = fork();
  if (child == 0) {
    CJsonFile::SetReplaceHookForTesting(&CrashBeforeReplace);
    CJsonFile::WriteJsonFile(dir_.WidePath("p.Json"), fresh_);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
  EXPECT_EQ(Temporaries(), 1u);
  EXPECT_EQ(CJsonFile::ReadUserJsonFile(dir_.WidePath("p.Json"))["profilename"].asString(), "old");
  EXPECT_EQ(Temporaries(), 0u);
  EXPECT_EQ(dir_.Read("p.Json"), oldBytes_);
}

// A process that has ended: a child that exits at once, waited for.
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// What a save or a read of a user file finds beside it: temporaries of its own naming left by a save that
// did not end (of this process and not held by a write, or of a process that has ended) go; a temporary of a
// running process, a folder of that name, and every other file stay.
TEST_F(InterruptedSave, AtTheNextSaveOrReadTheTemporariesNoWriterHoldsAreRemovedAndNothingElse) {
  const std::string self = std::to_string(getpid());
  const std::string ended = std::to_string(EndedProcess());
  const std::string running = std::to_string(getppid());
  struct Entry {
    std::string name;
    bool folder;
    bool removed;
  };
  const Entry entries[] = {
      {"p.Json." + self + "-999999.tmp", false, true},      // this process's, held by no write
      {"p.Json." + ended + "-1.tmp", false, true},          // of a process that has ended
      {"P.JSON." + ended + "-2.tmp", false, true},          // the same name in another case
      {"p.Json." + running + "-1.tmp", false, false},       // of a running process
      {"p.Json." + self + "-999998.tmp", true, false},      // a folder of that name
      {"p.Json.x-1.tmp", false, false},                     // not of that naming
      {"p.Json.1-.tmp", false, false},
      {"p.Json.tmp", false, false},
      {"p.Json." + ended + "-1.tmp.kept", false, false},
      {"q.Json." + ended + "-1.tmp", false, false},         // another file's
      {"p.Json.bad", false, false},
  };
  for (const char* moment : {"save", "read"}) {
    SCOPED_TRACE(moment);
    for (const Entry& e : entries) {
      if (e.folder) std::filesystem::create_directory(dir_.Path(e.name));
      else dir_.Write(e.name, "left");
    }
    plat::DebugCapture log;
    if (std::string(moment) == "save") {
      ASSERT_EQ(CJsonFile::WriteJsonFile(dir_.WidePath("p.Json"), fresh_), 0);
    } else {
      EXPECT_EQ(CJsonFile::ReadUserJsonFile(dir_.WidePath("p.Json"))["profilename"].asString(), "old");
    }
    size_t removed = 0;
    for (const Entry& e : entries) {
      EXPECT_EQ(dir_.Exists(e.name), !e.removed) << e.name;
      removed += e.removed;
    }
    size_t told = 0;
    for (const std::string& line : log.Lines()) told += line.find("left by a save that did not end is removed") != std::string::npos;
    EXPECT_EQ(told, removed);
    for (const Entry& e : entries) std::filesystem::remove_all(dir_.Path(e.name));
    ASSERT_EQ(CJsonFile::WriteJsonFile(dir_.WidePath("p.Json"), old_), 0);
  }
}

// A save in flight holds its temporary: a read of the file meanwhile leaves it.
const DuiLib::CDuiString* g_readDuringSave = nullptr;
bool ReadBeforeReplace(const DuiLib::CDuiString& tempPath) {
  CJsonFile::ReadUserJsonFile(*g_readDuringSave);
  return GetFileAttributesW(tempPath) != INVALID_FILE_ATTRIBUTES;
}

TEST_F(InterruptedSave, ATemporaryAWriteHoldsIsLeftAlone) {
  const DuiLib::CDuiString path = dir_.WidePath("p.Json");
  g_readDuringSave = &path;
  CJsonFile::SetReplaceHookForTesting(&ReadBeforeReplace);
  ASSERT_EQ(CJsonFile::WriteJsonFile(path, fresh_), 0);
  EXPECT_EQ(CJsonFile::ReadJsonFile(path)["profilename"].asString(), "new");
  EXPECT_EQ(Temporaries(), 0u);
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

// A user file that is a symbolic link (in its folder or to another one, through a chain, to a file not
// there yet) stays a link through a save and a copy onto it: the file it leads to is replaced, by a
// temporary beside that file, and a save that fails leaves both as they were.
TEST(JsonFileLink, ASaveThroughASymbolicLinkReplacesTheFileItLeadsToAndKeepsTheLink) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // {link, what it leads to}, from p.Json
    std::string target;                                      // the file written, under the test's root
    bool targetThere;
  };
  const Case cases[] = {
      {"in its folder", {{"dir/p.Json", "real.Json"}}, "dir/real.Json", true},
      {"to another folder", {{"dir/p.Json", "../other/real.Json"}}, "other/real.Json", true},
      {"through a chain", {{"dir/p.Json", "mid.Json"}, {"dir/mid.Json", "@/other/real.Json"}}, "other/real.Json", true},
      {"to a file not there", {{"dir/p.Json", "../other/new.Json"}}, "other/new.Json", false},
  };
  Json::Value doc;
  doc["profilename"] = "through";
  const std::string text = CJsonFile::FileText(doc);
  for (const Case& c : cases)
    for (const char* how : {"save", "copy", "failed save"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + how);
      TempFolder root;
      fs::create_directories(root.Path("dir"));
      fs::create_directories(root.Path("other"));
      if (c.targetThere) root.Write(c.target, "before");
      for (const auto& [link, to] : c.links)
        fs::create_symlink(to[0] == '@' ? root.Path(to.substr(2)) : to, root.Path(link));
      const DuiLib::CDuiString path = root.WidePath("dir/p.Json");
      if (std::string(how) == "save") {
        EXPECT_EQ(CJsonFile::WriteJsonFile(path, doc), 0);
      } else if (std::string(how) == "copy") {
        root.Write("source.json", text);
        EXPECT_TRUE(CopyFileReplacing(root.WidePath("source.json"), path));
      } else {
        writefail::FullDisk full;
        EXPECT_EQ(CJsonFile::WriteJsonFile(path, doc), -1);
      }
      const bool failed = std::string(how) == "failed save";
      for (const auto& [link, to] : c.links) {
        EXPECT_TRUE(fs::is_symlink(root.Path(link))) << link;
        EXPECT_EQ(fs::read_symlink(root.Path(link)).string(), to[0] == '@' ? root.Path(to.substr(2)) : to);
      }
      if (failed) {
        EXPECT_EQ(root.Exists(c.target) ? root.Read(c.target) : "", c.targetThere ? "before" : "");
      } else {
        EXPECT_EQ(root.Read(c.target), text);
        EXPECT_EQ(CJsonFile::ReadUserJsonFile(path)["profilename"].asString(), "through");
      }
      for (const char* folder : {"dir", "other"})
        EXPECT_FALSE(writefail::HoldsTemporaryFiles(root.Path(folder))) << folder;
    }
}

}  // namespace
