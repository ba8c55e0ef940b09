#include "BasicProfiledata.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "../common/WriteFailures.h"
#include "ProfileTestSupport.h"

namespace {

class BasicProfile : public testing::Test {
 protected:
  void SetUp() override { folder_.Prepare(profile_); }
  // Loads the profile from the given file content (written compact, so a rewrite shows).
  void LoadFrom(const std::string& json) {
    folder_.dir.Write("p.Json", json);
    profile_.LoadProfile(profile_.GetProfilePath());
  }
  // A change of the page's that no record of the base class holds, made in the document.
  void SetRepeat(int repeat) {
    Json::Value document = profile_.GetProfileDocument();
    document["SystemStages"]["Repeat"] = repeat;
    profile_.SetProfileDocument(document);
  }

  ProfileFolder folder_;
  CBasicProfiledata profile_;
};

TEST_F(BasicProfile, FreshProfileReadsItsEntryWithoutWriting) {
  const std::string file = R"({"profilename":"P1","profileUUID":"u","Device":[{"LightInfo":{"SelectItem":7}}]})";
  LoadFrom(file);
  EXPECT_EQ(profile_.GetLightInfo().LightMode, 7);
  EXPECT_EQ(folder_.dir.Read("p.Json"), file);
}

TEST_F(BasicProfile, MissingOrDamagedEntryIsRepairedFromTheTemplate) {
  const char* files[] = {
      R"({"profilename":"P1","profileUUID":"u"})",                     // no "Device"
      R"({"profilename":"P1","profileUUID":"u","Device":[]})",         // empty
      R"({"profilename":"P1","profileUUID":"u","Device":[null]})",     // null entry
      R"({"profilename":"P1","profileUUID":"u","Device":[5]})",        // entry of the wrong type
      R"({"profilename":"P1","profileUUID":"u","Device":{"a":1}})",    // "Device" of the wrong type
  };
  // What a repair replaces (a missing "Device", an entry or a "Device" of another type) is kept with the
  // file as it was.
  const bool keptAside[] = {true, false, false, true, true};
  for (size_t i = 0; i < std::size(files); ++i) {
    const char* file = files[i];
    std::filesystem::remove(folder_.dir.Path("p.Json.bad"));
    LoadFrom(file);
    EXPECT_EQ(folder_.dir.Exists("p.Json.bad") ? folder_.dir.Read("p.Json.bad") : "", keptAside[i] ? file : "");
    Json::Value written = folder_.ReadFile();
    EXPECT_EQ(written["profilename"].asString(), "P1") << file;
    EXPECT_EQ(written["profileUUID"].asString(), "u") << file;
    EXPECT_EQ(written["Device"][0]["LightInfo"]["SelectItem"].asInt(), 3) << file;
    EXPECT_EQ(profile_.GetLightInfo().LightMode, 3) << file;
  }
}

TEST_F(BasicProfile, DamagedFileIsKeptAsideAndRebuiltAndMissingTemplateGivesANullEntry) {
  // What an interrupted write or a full disk leaves: set aside whole, then rebuilt from the template,
  // beside the damage found before.
  const std::string damaged[] = {"{\"Device\":[{\"Light", "", std::string("\0\0\0\0", 4), "[1, 2]",
                                 // a member name that is not UTF-8: in "Device" itself, and in an entry
                                 "{\"Devic\xE9\":[{\"LightInfo\":{\"Light\":4}}]}",
                                 "{\"Device\":[{\"LightInfo\":{\"Light\":4,\"Fx\xFF\":1}}]}"};
  for (size_t i = 0; i < std::size(damaged); ++i) {
    SCOPED_TRACE(i);
    LoadFrom(damaged[i]);
    EXPECT_EQ(Compact(folder_.ReadFile()["Device"][0]["LightInfo"]["Light"]), "2");
    EXPECT_EQ(profile_.GetLightInfo().LightMode, 3);
    EXPECT_EQ(folder_.dir.Read(i == 0 ? "p.Json.bad" : "p.Json.bad." + std::to_string(i)), damaged[i]);
  }
  // A folder in the file's place goes aside as it is.
  std::filesystem::remove(folder_.dir.Path("p.Json"));
  std::filesystem::create_directory(folder_.dir.Path("p.Json"));
  profile_.LoadProfile(profile_.GetProfilePath());
  EXPECT_TRUE(std::filesystem::is_directory(folder_.dir.Path("p.Json.bad.6")));
  EXPECT_EQ(Compact(folder_.ReadFile()["Device"][0]["LightInfo"]["Light"]), "2");

  // Without a usable template a damaged file gives a null entry, the file still naming itself (no list
  // names it here: by its file name); a file that is gone and no list names is not made again.
  std::filesystem::remove(folder_.dir.Path("default.json"));
  folder_.dir.Write("p.Json", "{\"Device\":[{\"Light");
  EXPECT_TRUE(profile_.LoadProfile(profile_.GetProfilePath()).isNull());
  EXPECT_EQ(Compact(folder_.ReadFile()), R"({"Device":[null],"profileUUID":"p","profilename":"p"})");
  std::filesystem::remove(folder_.dir.Path("p.Json"));
  EXPECT_TRUE(profile_.LoadProfile(profile_.GetProfilePath()).isNull());
  EXPECT_FALSE(std::filesystem::exists(folder_.dir.Path("p.Json")));
  LightParams zero{};
  LightParams info = profile_.GetLightInfo();
  EXPECT_EQ(memcmp(&info, &zero, sizeof zero), 0);
  EXPECT_TRUE(profile_.GetLightList().empty());
  EXPECT_TRUE(profile_.GetKeyList().empty());

  folder_.dir.Write("default.json", R"({"Device":[7]})");  // a template entry that is no entry
  folder_.dir.Write("p.Json", "{}");
  EXPECT_TRUE(profile_.LoadProfile(profile_.GetProfilePath()).isNull());
  EXPECT_EQ(Compact(folder_.ReadFile()), R"({"Device":[null],"profileUUID":"p","profilename":"p"})");
}

TEST_F(BasicProfile, LightInfoIsBoundedToItsBytesAndWrongTypesReadAsZero) {
  LoadFrom(R"({"Device":[{"LightInfo":{"SelectItem":300,"MultiColor":5,"Fx":2,"Red":"x","Green":[1],
               "Blue":-1,"ZZCCLedMode":true,"CustomGroup":2.9,"OldLedmode":{}}}]})");
  LightParams p = profile_.GetLightInfo();
  EXPECT_EQ(p.LightMode, 255);  // the byte's last value; the page takes a mode it does not list as its first
  EXPECT_EQ(p.MultiColor, 1);
  EXPECT_EQ(p.Direction, 0);  // neither of the two directions: the first
  EXPECT_EQ(p.Red, 0);
  EXPECT_EQ(p.Green, 0);
  EXPECT_EQ(p.Blue, 0);
  EXPECT_EQ(p.SubMode, 1);
  EXPECT_EQ(p.CustomGroup, 2);
  EXPECT_EQ(p.OldLedMode, 0);

  LoadFrom(R"({"Device":[{"LightInfo":7}]})");
  EXPECT_EQ(profile_.GetLightInfo().LightMode, 3) << "a block of another kind is the template's";
}

// Two pages holding one profile file: each save keeps what the other wrote since, and a file that went
// with its list entry is not made again.
TEST_F(BasicProfile, TwoHoldersOfOneFileKeepEachOthersChangesAndAGoneFileStaysGone) {
  LoadFrom(R"({"profilename":"P","profileUUID":"u","Device":[{"LightInfo":{"SelectItem":1,"Light":1}}]})");
  CBasicProfiledata other;
  folder_.Prepare(other);
  other.LoadProfile(other.GetProfilePath());
  LightParams light = profile_.GetLightInfo();
  light.LightMode = 5;
  profile_.SetLightInfo(light);
  ASSERT_EQ(profile_.SaveProfile(), 0);
  // The other holder changes another value, its keys, and saves: the light mode stays 5.
  std::vector<KeyAssignment> keys(1);
  keys[0].Current = KeyFunction{0, KeyTypeMouseButton, 2, 0, 0};
  keys[0].Default = keys[0].Current;
  other.SetKeyList(keys);
  ASSERT_EQ(other.SaveProfile(), 0);
  Json::Value entry = folder_.ReadFile()["Device"][0];
  EXPECT_EQ(entry["LightInfo"]["SelectItem"].asInt(), 5) << Compact(entry);
  EXPECT_EQ(entry["KeyList"].size(), 1u) << Compact(entry);
  // Both changed the same value: the later save wins, and the other change stays.
  light.LightMode = 6;
  profile_.SetLightInfo(light);
  ASSERT_EQ(profile_.SaveProfile(), 0);
  entry = folder_.ReadFile()["Device"][0];
  EXPECT_EQ(entry["LightInfo"]["SelectItem"].asInt(), 6);
  EXPECT_EQ(entry["KeyList"].size(), 1u);
  // The file removed with its entry: no save makes it again.
  std::filesystem::remove(folder_.dir.Path("p.Json"));
  EXPECT_EQ(other.SaveProfile(), -1);
  EXPECT_EQ(profile_.SaveProfile(), -1);
  EXPECT_FALSE(std::filesystem::exists(folder_.dir.Path("p.Json")));
  // Nor does a read (a page reconnecting to its device): it shows the template's values and writes nothing.
  EXPECT_EQ(other.FollowProfileFile(), CBasicProfiledata::FileChange::Gone);
  other.LoadProfile(other.GetProfilePath());
  EXPECT_EQ(other.GetLightInfo().LightMode, 3);
  EXPECT_FALSE(std::filesystem::exists(folder_.dir.Path("p.Json")));
}

TEST_F(BasicProfile, AHolderFollowsTheFileAndKeepsWhatItHasNotWrittenYet) {
  LoadFrom(R"({"profilename":"P","profileUUID":"u","Device":[{"LightInfo":{"SelectItem":1,"Light":1}}]})");
  EXPECT_EQ(profile_.FollowProfileFile(), CBasicProfiledata::FileChange::None);
  CBasicProfiledata other;
  folder_.Prepare(other);
  other.LoadProfile(other.GetProfilePath());
  // A key edit not saved yet here, the light mode changed and saved there.
  std::vector<KeyAssignment> keys(1);
  keys[0].Current = KeyFunction{0, KeyTypeMouseButton, 2, 0, 0};
  keys[0].Default = keys[0].Current;
  profile_.SetKeyList(keys);
  LightParams light = other.GetLightInfo();
  light.LightMode = 5;
  other.SetLightInfo(light);
  ASSERT_EQ(other.SaveProfile(), 0);
  EXPECT_EQ(profile_.FollowProfileFile(), CBasicProfiledata::FileChange::Taken);
  EXPECT_EQ(profile_.GetLightInfo().LightMode, 5);
  EXPECT_EQ(profile_.GetKeyList().size(), 1u);
  EXPECT_EQ(profile_.FollowProfileFile(), CBasicProfiledata::FileChange::None);
  ASSERT_EQ(profile_.SaveProfile(), 0);
  EXPECT_FALSE(profile_.MergedAtLastSave());
  const Json::Value entry = folder_.ReadFile()["Device"][0];
  EXPECT_EQ(entry["LightInfo"]["SelectItem"].asInt(), 5) << Compact(entry);
  EXPECT_EQ(entry["KeyList"].size(), 1u) << Compact(entry);
}

// What another writer put into the file is taken within the same bounds as a read takes it: its members
// missing or of another shape are the template's, its numbers within their ranges; and a profile whose
// file is gone shows the template's entry within them too.
TEST_F(BasicProfile, AFollowedFileAndAGoneOneAreTakenWithinTheBoundsOfARead) {
  LoadFrom(R"({"profilename":"P","profileUUID":"u","Device":[{"LightInfo":{"SelectItem":1,"Light":1}}]})");
  folder_.dir.Write("p.Json", R"({"profilename":"P","profileUUID":"u","Device":[{"LightInfo":{"SelectItem":1e300},)"
                              R"("KeyList":[{"DefaultAssignment":1048832}]}]})");
  ASSERT_EQ(profile_.FollowProfileFile(), CBasicProfiledata::FileChange::Taken);
  EXPECT_EQ(profile_.GetLightInfo().LightMode, 255);  // the top of its range, not 0
  EXPECT_EQ(profile_.GetLightInfo().Brightness, 2);   // missing: the template's
  ASSERT_EQ(profile_.GetKeyList().size(), 1u);
  EXPECT_EQ(profile_.GetKeyList()[0].Current.Packed(), 0x100100u);
  ASSERT_EQ(profile_.SaveProfile(), 0);
  EXPECT_EQ(Compact(folder_.ReadFile()["Device"][0]["LightInfo"]), R"({"Light":2,"SelectItem":255})");

  folder_.dir.Write("default.json", R"({"Device":[{"LightInfo":{"SelectItem":3,"Light":2},"KeyList":[{"Assignment":-1,)"
                                    R"("DefaultAssignment":1048832}]}]})");
  std::filesystem::remove(folder_.dir.Path("p.Json"));
  EXPECT_EQ(profile_.FollowProfileFile(), CBasicProfiledata::FileChange::Gone);
  profile_.LoadProfile(profile_.GetProfilePath());
  EXPECT_EQ(profile_.GetKeyList()[0].Current.Packed(), 0x100100u);
}

// A save of named members: the file takes only those; the document keeps its other change unwritten, and
// what another holder wrote meanwhile stays in the file and joins the document.
TEST_F(BasicProfile, ASaveOfMembersWritesOnlyThoseAndKeepsTheRestWhereItIs) {
  LoadFrom(R"({"profilename":"P","profileUUID":"u","Device":[{"LightInfo":{"SelectItem":1},"SystemStages":{"Repeat":3}}]})");
  // Here: a key kept unwritten and a light change; another writer: the repeat rate, in the file first.
  std::vector<KeyAssignment> keys(1);
  keys[0].Current = KeyFunction{0, KeyTypeMouseButton, 2, 0, 0};
  keys[0].Default = keys[0].Current;
  profile_.SetKeyList(keys);
  LightParams light = profile_.GetLightInfo();
  light.LightMode = 5;
  profile_.SetLightInfo(light);
  Json::Value file = folder_.ReadFile();
  file["Device"][0]["SystemStages"]["Repeat"] = 9;
  folder_.dir.Write("p.Json", Compact(file));

  ASSERT_EQ(profile_.SaveProfileMembers({"LightInfo", "NotThere"}), 0);
  Json::Value entry = folder_.ReadFile()["Device"][0];
  EXPECT_EQ(entry["LightInfo"]["SelectItem"].asInt(), 5) << Compact(entry);
  // The rest as the read took it (the template's keys, which the file lacked), not the unwritten key.
  EXPECT_EQ(entry["KeyList"][0]["Assignment"].asInt(), 0x100100) << Compact(entry);
  EXPECT_FALSE(entry.isMember("NotThere"));
  EXPECT_EQ(entry["SystemStages"]["Repeat"].asInt(), 9) << "another holder's value stays";
  EXPECT_EQ(profile_.GetProfileDocument()["SystemStages"]["Repeat"].asInt(), 9) << "and joins the document";
  EXPECT_EQ(profile_.GetKeyList().size(), 1u) << "the unwritten key stays in the document";
  // The whole save afterwards writes the key too, with everything else as it stands.
  ASSERT_EQ(profile_.SaveProfile(), 0);
  entry = folder_.ReadFile()["Device"][0];
  EXPECT_EQ(entry["KeyList"].size(), 1u);
  EXPECT_EQ(entry["LightInfo"]["SelectItem"].asInt(), 5);
  EXPECT_EQ(entry["SystemStages"]["Repeat"].asInt(), 9);
}

// Saves that failed (a read-only folder, a full disk), then a save of the light alone once the file can be
// written: the file takes every change the failed saves were to write with the light, and the failure ends;
// a key kept unwritten after them stays out of the file until its own write, as without a failure.
TEST_F(BasicProfile, ASaveOfMembersAfterFailedSavesWritesWhatTheyWereToWrite) {
  enum class Failed { Whole, Members, WholeThenMembers };
  struct Case {
    const char* what;
    Failed failed;
    bool keyBefore;  // a key kept before the failed saves (a whole save writes it) or after them
  };
  const Case cases[] = {
      {"a whole save failed", Failed::Whole, false},
      {"a save of the audio light failed", Failed::Members, false},
      {"a whole save, then one of the audio light failed", Failed::WholeThenMembers, false},
      {"a whole save failed over a kept key", Failed::Whole, true},
      {"a save of the audio light failed over a kept key", Failed::Members, true},
  };
  const std::string file =
      R"({"profilename":"P","profileUUID":"u","Device":[{"LightInfo":{"SelectItem":1},"SystemStages":{"Repeat":3},)"
      R"("AudioLightInfo":{"AudioMode":0},"KeyList":[{"Assignment":1048832,"DefaultAssignment":1048832}]}]})";
  for (bool fullDisk : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (fullDisk ? ", full disk" : ", read-only folder"));
      LoadFrom(file);
      auto keepKey = [&] {
        std::vector<KeyAssignment> keys = profile_.GetKeyList();
        keys[0].Current = KeyFunction{0, KeyTypeMouseButton, 2, 0, 0};
        profile_.SetKeyList(keys);
      };
      auto failing = [&](const std::function<int()>& save) {
        if (fullDisk) {
          writefail::FullDisk full;
          return save();
        }
        writefail::BlockedSave blocked(writefail::Native(profile_.GetProfilePath()));
        return save();
      };
      if (c.keyBefore) keepKey();
      if (c.failed != Failed::Members) {
        SetRepeat(9);
        EXPECT_EQ(failing([&] { return profile_.SaveProfile(); }), -1);
      }
      if (c.failed != Failed::Whole) {
        AudioLightParams audio = profile_.GetAudioLightInfo();
        audio.AudioMode = 2;
        profile_.SetAudioLightInfo(audio);
        EXPECT_EQ(failing([&] { return profile_.SaveProfileMembers({"AudioLightInfo"}); }), -1);
      }
      EXPECT_TRUE(profile_.LastSaveFailed());
      EXPECT_EQ(folder_.dir.Read("p.Json"), file);
      if (!c.keyBefore) keepKey();

      LightParams light = profile_.GetLightInfo();
      light.LightMode = 5;
      profile_.SetLightInfo(light);
      ASSERT_EQ(profile_.SaveProfileMembers({"LightInfo"}), 0);
      EXPECT_FALSE(profile_.LastSaveFailed());
      const Json::Value entry = folder_.ReadFile()["Device"][0];
      EXPECT_EQ(entry["LightInfo"]["SelectItem"].asInt(), 5);
      EXPECT_EQ(entry["SystemStages"]["Repeat"].asInt(), c.failed == Failed::Members ? 3 : 9) << Compact(entry);
      EXPECT_EQ(entry["AudioLightInfo"]["AudioMode"].asInt(), c.failed == Failed::Whole ? 0 : 2) << Compact(entry);
      // The kept key went with the whole save that failed over it; one kept after waits for its own write.
      const bool keyWritten = c.keyBefore && c.failed != Failed::Members;
      EXPECT_EQ(entry["KeyList"][0]["Assignment"].asInt(), keyWritten ? 0x100200 : 0x100100) << Compact(entry);
      EXPECT_EQ(profile_.GetKeyList()[0].Current.Packed(), 0x100200u) << "the page keeps its key";
      // Nothing more is owed: the next save of the light writes the light alone.
      light.LightMode = 6;
      profile_.SetLightInfo(light);
      folder_.dir.Write("p.Json", Compact(folder_.ReadFile()));
      ASSERT_EQ(profile_.SaveProfileMembers({"LightInfo"}), 0);
      EXPECT_EQ(folder_.ReadFile()["Device"][0]["KeyList"], entry["KeyList"]);
      EXPECT_EQ(folder_.ReadFile()["Device"][0]["LightInfo"]["SelectItem"].asInt(), 6);
    }
}

// A save that failed, then another holder's write, then a save of the light: the file keeps the other
// holder's value and takes the failed save's change beside it.
TEST_F(BasicProfile, WhatAFailedSaveOwesIsWrittenBesideAnotherHoldersChange) {
  LoadFrom(R"({"profilename":"P","profileUUID":"u","Device":[{"LightInfo":{"SelectItem":1},"SystemStages":{"Repeat":3,"WinFlag":0}}]})");
  SetRepeat(9);
  {
    writefail::BlockedSave blocked(writefail::Native(profile_.GetProfilePath()));
    ASSERT_EQ(profile_.SaveProfile(), -1);
  }
  Json::Value file = folder_.ReadFile();
  file["Device"][0]["SystemStages"]["WinFlag"] = 1;
  folder_.dir.Write("p.Json", Compact(file));
  ASSERT_EQ(profile_.FollowProfileFile(), CBasicProfiledata::FileChange::Taken);
  LightParams light = profile_.GetLightInfo();
  light.LightMode = 5;
  profile_.SetLightInfo(light);
  ASSERT_EQ(profile_.SaveProfileMembers({"LightInfo"}), 0);
  const Json::Value stages = folder_.ReadFile()["Device"][0]["SystemStages"];
  EXPECT_EQ(stages["Repeat"].asInt(), 9) << Compact(stages);
  EXPECT_EQ(stages["WinFlag"].asInt(), 1) << Compact(stages);
}

TEST_F(BasicProfile, LightInfoRoundTripThroughWords) {
  LoadFrom(R"({"Device":[{}]})");
  LightParams p = LightParams::FromWords(0x01030201, 0x08070605, 0x030B0A09, 0x00000E02);
  EXPECT_EQ(p.LightMode, 1);
  EXPECT_EQ(p.OldLedMode, 0x0E);
  profile_.SetLightInfo(0x01030201, 0x08070605, 0x030B0A09, 0x00000E02);
  ASSERT_EQ(profile_.SaveProfile(), 0);
  Json::Value info = folder_.ReadFile()["Device"][0]["LightInfo"];
  EXPECT_EQ(info.size(), 11u) << "reserved bytes are not stored";
  EXPECT_EQ(info["ZZCCLedMode"].asInt(), 3);
  profile_.LoadProfile(profile_.GetProfilePath());
  LightParams back = profile_.GetLightInfo();
  DWORD words[4];
  back.ToWords(words);
  EXPECT_EQ(words[0], 0x01030201u);
  EXPECT_EQ(words[1], 0x08070601u) << "the colourful flag reads as 0 or 1";
  EXPECT_EQ(words[2], 0x03000000u) << "reserved bytes read as 0";
  EXPECT_EQ(words[3], 0x00000E02u);
}

TEST_F(BasicProfile, AudioLightInfo) {
  LoadFrom(R"({"Device":[{"AudioLightInfo":{"AudioMode":2,"BkColorB":9,"7ColorFlags":4,"ColorTypeFlags":"1"}}]})");
  AudioLightParams a = profile_.GetAudioLightInfo();
  EXPECT_EQ(a.AudioMode, 2);
  EXPECT_EQ(a.BkColorB, 9);
  EXPECT_EQ(a.SevenColorFlag, 1);
  EXPECT_EQ(a.ColorTypeFlag, 0) << "a string is not a flag";
  profile_.SetAudioLightInfo(0x33221101, 0x01665544, 1);
  EXPECT_EQ(Compact(profile_.GetProfileDocument()["AudioLightInfo"]),
            R"({"7ColorFlags":1,"AudioMode":1,"BkColorB":51,"BkColorG":34,"BkColorR":17,"ColorTypeFlags":1,)"
            R"("FgColorB":102,"FgColorG":85,"FgColorR":68})");
}

// Blocks the template has are its own; those it lacks become null as the readers ask for them.
TEST_F(BasicProfile, MissingBlocksAreTheTemplatesOrAddedAsNullAndSavedSo) {
  LoadFrom(R"({"Device":[{"Other":1}]})");
  profile_.GetLightInfo();
  profile_.GetAudioLightInfo();
  profile_.GetLightList();
  profile_.GetKeyList();
  ASSERT_EQ(profile_.SaveProfile(), 0);
  EXPECT_EQ(Compact(folder_.ReadFile()["Device"][0]),
            R"({"AudioLightInfo":null,"KeyList":[{"Assignment":1048832,"DefaultAssignment":1048832}],)"
            R"("LightInfo":{"Light":2,"SelectItem":3},"LightList":null,"Other":1})");
}

TEST_F(BasicProfile, LightList) {
  LoadFrom(R"({"Device":[{"LightList":[null,{"LEDREGMode":2,"LEDDirection":7,"LEDMultiColor":3,"red":258},5]}]})");
  std::vector<LightListRecord> list = profile_.GetLightList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Present, 0);
  EXPECT_EQ(list[0].LightMode, 0);
  EXPECT_EQ(list[1].Present, 1);
  EXPECT_EQ(list[1].LightMode, 2);
  EXPECT_EQ(list[1].Direction, 1);
  EXPECT_EQ(list[1].MultiColor, 1);
  EXPECT_EQ(list[1].Red, 255) << "a colour within its byte";
  EXPECT_EQ(list[2].Present, 0) << "an element that is no entry reads as a null one";

  LoadFrom(R"({"Device":[{"LightList":{"LEDREGMode":2}}]})");
  EXPECT_TRUE(profile_.GetLightList().empty());

  Json::Value doc;
  for (int i = 0; i < 500; ++i) doc["Device"][0]["LightList"].append(Json::Value(Json::objectValue));
  LoadFrom(Compact(doc));
  EXPECT_EQ(profile_.GetLightList().size(), static_cast<size_t>(CBasicProfiledata::kMaxLightListEntries));
}

TEST_F(BasicProfile, KeyListUnpacksAndPacksAssignments) {
  std::string list, defaults;
  for (int i = 0; i < 11; ++i) {
    list += (i ? "," : "") + std::string(R"({"Assignment":)") + std::to_string(0x100200 + i) +
            R"(,"DefaultAssignment":)" + std::to_string(0x200000 + i) + "}";
    defaults += (i ? "," : "") + std::string(R"({"Assignment":)") + std::to_string(0x200000 + i) +
                R"(,"DefaultAssignment":)" + std::to_string(0x200000 + i) + "}";
  }
  folder_.dir.Write("default.json", R"({"Device":[{"KeyList":[)" + defaults + "]}]}");
  LoadFrom(R"({"Device":[{"KeyList":[)" + list + "]}]}");
  std::vector<KeyAssignment> keys = profile_.GetKeyList();
  ASSERT_EQ(keys.size(), 11u);
  EXPECT_EQ(keys[0].Current.Code, 0);
  EXPECT_EQ(keys[0].Current.Type, 0x10);
  EXPECT_EQ(keys[0].Current.P1, 0x02);
  EXPECT_EQ(keys[0].Current.P2, 0x00);
  EXPECT_EQ(keys[0].Current.P3, 0x00);
  EXPECT_EQ(keys[5].Current.Code, 5);
  EXPECT_EQ(keys[5].Default.Type, 0x20);
  EXPECT_EQ(keys[5].Default.P2, 5);

  std::vector<KeyAssignment> three(keys.begin(), keys.begin() + 3);
  three[0].Current = KeyFunction{0, 0x30, 0xE9, 0x00, 7};
  three[1].Default = KeyFunction{1, 0x40, 1, 0, 0};
  profile_.SetKeyList(three);
  ASSERT_EQ(profile_.SaveProfile(), 0);
  Json::Value written = folder_.ReadFile()["Device"][0]["KeyList"];
  ASSERT_EQ(written.size(), 11u);
  EXPECT_EQ(written[0]["Assignment"].asInt(), 0x30E900);
  EXPECT_EQ(written[1]["Assignment"].asInt(), 0x100201) << "written back as it was read";
  EXPECT_EQ(written[1]["DefaultAssignment"].asInt(), 0x200001) << "defaults are never written";
  for (int i = 3; i < 11; ++i) EXPECT_EQ(written[i]["Assignment"].asInt(), 0x100200 + i);

  std::vector<KeyAssignment> longer(13, KeyAssignment{});
  profile_.SetKeyList(longer);
  EXPECT_EQ(Compact(profile_.GetProfileDocument()["KeyList"][12]), R"({"Assignment":0})");
}

// A key that lacks its functions, or is no key record, takes the template's; a key list shorter or
// longer than the template's holds as many keys as it.
TEST_F(BasicProfile, KeysWithoutTheirFunctionsTakeTheTemplatesAndTheListItsLength) {
  const std::string key = R"({"Assignment":1048832,"DefaultAssignment":1048832})";
  folder_.dir.Write("default.json", R"({"Device":[{"KeyList":[)" + key + "," + key + "," + key + "," + key + "]}]}");
  const std::string full = R"({"Assignment":1048832,"DefaultAssignment":1048832})";
  for (const char* keys : {R"([{},null,"x",{"Assignment":"12"}])", R"([{}])",
                           R"([{},{},{},{},{"Assignment":2097157}])"}) {
    SCOPED_TRACE(keys);
    LoadFrom(R"({"Device":[{"KeyList":)" + std::string(keys) + "}]}");
    std::vector<KeyAssignment> read = profile_.GetKeyList();
    ASSERT_EQ(read.size(), 4u);
    for (size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].Current.Packed(), 0x100100u) << i;
      EXPECT_EQ(Compact(profile_.GetProfileDocument()["KeyList"][static_cast<Json::ArrayIndex>(i)]), full);
    }
    // The next save writes the keys so.
    ASSERT_EQ(profile_.SaveProfile(), 0);
    EXPECT_EQ(folder_.ReadFile()["Device"][0]["KeyList"], profile_.GetProfileDocument()["KeyList"]);
  }
}

TEST_F(BasicProfile, OtherProfileLeavesTheCurrentOneAlone) {
  LoadFrom(R"({"Device":[{"LightInfo":{"SelectItem":1}}]})");
  folder_.dir.Write("other.Json", R"({"profilename":"O","Device":[{"KeyList":[{"Assignment":2097157}]}]})");
  profile_.LoadOtherProfile(folder_.dir.WidePath("other.Json"));
  std::vector<KeyAssignment> keys = profile_.GetOtherProfileKeyList();
  ASSERT_EQ(keys.size(), 1u);
  keys[0].Current.P2 = 6;
  profile_.SetOtherProfileKeyList(keys);
  ASSERT_EQ(profile_.SaveOtherProfile(folder_.dir.WidePath("other.Json")), 0);
  Json::Value other = folder_.ReadFile("other.Json");
  EXPECT_EQ(other["profilename"].asString(), "O");
  EXPECT_EQ(other["Device"][0]["KeyList"][0]["Assignment"].asInt(), 0x200006);
  EXPECT_EQ(profile_.GetLightInfo().LightMode, 1);
}

TEST_F(BasicProfile, SavingKeepsTheFileAndReportsFailure) {
  LoadFrom(R"({"profilename":"P","x":[1],"Device":[{"a":1},{"b":2}]})");
  profile_.SetLightInfo(LightParams{});
  ASSERT_EQ(profile_.SaveProfile(), 0);
  Json::Value written = folder_.ReadFile();
  EXPECT_EQ(Compact(written["x"]), "[1]");
  EXPECT_EQ(Compact(written["Device"][1]), R"({"b":2})");
  EXPECT_TRUE(written["Device"][0]["LightInfo"].isObject());

  EXPECT_EQ(profile_.SaveProfileEntry(Json::Value(1), folder_.dir.WidePath("none/p.Json")), -1);
  folder_.dir.Write("damaged.Json", "{{{");
  ASSERT_EQ(profile_.SaveProfileEntry(Json::Value(1), folder_.dir.WidePath("damaged.Json")), 0);
  EXPECT_EQ(Compact(folder_.ReadFile("damaged.Json")), R"({"Device":[1],"profileUUID":"damaged","profilename":"damaged"})");
}

// A profile file that is damaged or gone, at a load and at a save: while the list of its folder names it,
// it is made again under the list's name and its own UUID (a damaged one lies aside as it was); one that no
// list names was removed with its entry and is not made again.
TEST_F(BasicProfile, AProfileFileDamagedOrGoneIsMadeAgainUnderItsListedNameWhileTheListNamesIt) {
  enum class State { Damaged, Gone };
  enum class Action { Load, Save, SaveMembers };
  struct Case {
    State state;
    Action action;
    bool listed;
  };
  const std::string sound = R"({"profilename":"Mine","profileUUID":"p","Device":[{"LightInfo":{"SelectItem":1}}]})";
  for (State state : {State::Damaged, State::Gone})
    for (Action action : {Action::Load, Action::Save, Action::SaveMembers})
      for (bool listed : {true, false}) {
        const Case c{state, action, listed};
        SCOPED_TRACE(std::string(c.state == State::Gone ? "gone" : "damaged") + " at a " +
                     (c.action == Action::Load ? "load" : c.action == Action::Save ? "save" : "save of members") +
                     (c.listed ? ", listed" : ", not listed"));
        for (const auto& entry : std::filesystem::directory_iterator(folder_.dir.Root()))
          if (entry.path().filename() != "default.json") std::filesystem::remove_all(entry.path());
        if (c.listed)
          folder_.dir.Write("ProfileList.ini",
                            R"({"profilelist":[{"profilename":"Other","profileUUID":"q"},)"
                            R"({"profilename":"Mine","profileUUID":"P"}],"profileselect":1})");
        LoadFrom(sound);
        LightParams light = profile_.GetLightInfo();
        light.LightMode = 5;  // the page's change, made before the file went
        profile_.SetLightInfo(light);
        if (c.state == State::Gone) std::filesystem::remove(folder_.dir.Path("p.Json"));
        else folder_.dir.Write("p.Json", "{\"Device\":[{\"Light");

        int result = 0;
        if (c.action == Action::Load) profile_.LoadProfile(profile_.GetProfilePath());
        else if (c.action == Action::Save) result = profile_.SaveProfile();
        else result = profile_.SaveProfileMembers({"LightInfo"});

        const bool made = c.listed || c.state == State::Damaged;
        if (c.action != Action::Load) {
          EXPECT_EQ(result, made ? 0 : -1);
        }
        EXPECT_EQ(folder_.dir.Exists("p.Json.bad"), c.state == State::Damaged);
        ASSERT_EQ(folder_.dir.Exists("p.Json"), made);
        if (!made) continue;
        const Json::Value file = folder_.ReadFile();
        EXPECT_EQ(file["profilename"].asString(), c.listed ? "Mine" : "p") << Compact(file);
        EXPECT_EQ(file["profileUUID"].asString(), "p");
        // A load takes the template's entry; a save writes the page's.
        EXPECT_EQ(file["Device"][0]["LightInfo"]["SelectItem"].asInt(), c.action == Action::Load ? 3 : 5);
        // Made as its reader takes it: read again, nothing is set aside or repaired.
        const std::string bytes = folder_.dir.Read("p.Json");
        profile_.LoadProfile(profile_.GetProfilePath());
        EXPECT_EQ(folder_.dir.Read("p.Json"), bytes);
      }
}

std::vector<std::string> g_toldFailures;
void RecordFailure(const DuiLib::CDuiString& path) { g_toldFailures.push_back(writefail::Native(path)); }

// A save stays within what the profile's reader takes: a file that would grow past the bound is not
// written and is told as a failed save, the file as it was kept and read again as before.
TEST_F(BasicProfile, ASaveIsWrittenOnlyWithinTheBoundOfItsReader) {
  CJsonFile::SetWriteFailureListener(RecordFailure);
  const size_t bound = static_cast<size_t>(CJsonFile::kMaxUserFileSize);
  for (size_t target : {bound - 1, bound, bound + 1}) {
    SCOPED_TRACE(target);
    g_toldFailures.clear();
    // A stored profile padded by a member the template does not know (a read keeps it), then a change
    // that makes the written file `target` bytes.
    Json::Value file = ParseJson(R"({"profilename":"P","profileUUID":"p","Device":[{"LightInfo":{"SelectItem":3,"Light":2},
        "KeyList":[{"Assignment":1048832,"DefaultAssignment":1048832}],"Pad":""}]})");
    Json::Value changed = file;
    changed["Device"][0]["Extra"] = 7;
    const size_t unpadded = CJsonFile::FileText(changed).size();
    ASSERT_LT(unpadded, target);
    file["Device"][0]["Pad"] = std::string(target - unpadded, 'x');
    ASSERT_EQ(CJsonFile::WriteJsonFile(profile_.GetProfilePath(), file), 0);
    const std::string before = folder_.dir.Read("p.Json");
    profile_.LoadProfile(profile_.GetProfilePath());
    Json::Value document = profile_.GetProfileDocument();
    document["Extra"] = 7;
    profile_.SetProfileDocument(document);

    const bool fits = target <= bound;
    EXPECT_EQ(profile_.SaveProfile(), fits ? 0 : -1);
    const std::string after = folder_.dir.Read("p.Json");
    if (fits) {
      EXPECT_EQ(after.size(), target);
      EXPECT_TRUE(g_toldFailures.empty());
    } else {
      EXPECT_EQ(after, before);
      EXPECT_EQ(g_toldFailures, std::vector<std::string>{folder_.dir.Path("p.Json")});
    }
    // What is on disk reads as it stands.
    profile_.LoadProfile(profile_.GetProfilePath());
    EXPECT_FALSE(folder_.dir.Exists("p.Json.bad"));
    EXPECT_EQ(folder_.dir.Read("p.Json"), after);
  }
  CJsonFile::SetWriteFailureListener(nullptr);
}

// The effect lists lie beside the program; each test names its own.
class LightEffects : public BasicProfile {
 protected:
  void SetUp() override {
    BasicProfile::SetUp();
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program(path);
    for (wchar_t& c : program) {
      if (c == L'\\') c = L'/';  // the program's paths use backslashes
    }
    programFolder_ = std::filesystem::path(program).parent_path();
    std::random_device rd;
    guid_ = "test_" + std::to_string(getpid()) + "_" + std::to_string(rd());
  }
  void TearDown() override {
    std::error_code ignored;
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) std::filesystem::remove_all(*it, ignored);
  }
  std::string WriteBeside(const std::string& fileName, const std::string& content) {
    std::string path = (programFolder_ / fileName).string();
    std::ofstream(path, std::ios::binary) << content;
    created_.push_back(path);
    return path;
  }
  void UseConfig(const std::string& guid, int mode = 1) {
    folder_.dir.Write("ovrin_light.config",
                      R"({"LightInfo":[[{"Guid":"unused"},{"Guid":")" + guid + R"("}]]})");
    profile_.SetConfigPath(folder_.dir.WidePath("ovrin_light.config"));
    profile_.LoadConfig(profile_.GetConfigPath());
    LoadFrom(R"({"Device":[{"LightInfo":{"SelectItem":)" + std::to_string(mode) + "}}]}");
    profile_.GetLightInfo();
  }

  std::filesystem::path programFolder_;
  std::string guid_;
  std::vector<std::string> created_;
};

TEST_F(LightEffects, ReadsTheListNamedForTheLightMode) {
  WriteBeside(guid_ + ".light", R"({"LEDEffectList":[{"LEDREGMode":3,"LEDDirection":5,"LEDMultiColor":2,
      "red":300,"Time":100000,"Cyle":-2},null]})");
  UseConfig(guid_);
  std::vector<LightEffectRecord> list = profile_.GetLightEffectList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Light.LightMode, 3);
  EXPECT_EQ(list[0].Light.Direction, 5) << "not narrowed to a flag";
  EXPECT_EQ(list[0].Light.MultiColor, 2);
  EXPECT_EQ(list[0].Light.Red, 44);
  EXPECT_EQ(list[0].Time, 100000);
  EXPECT_EQ(list[0].Cyle, -2);
  EXPECT_EQ(list[1].Time, 0);
}

TEST_F(LightEffects, MissingConfigurationOrFileGivesAnEmptyList) {
  LoadFrom(R"({"Device":[{"LightInfo":{"SelectItem":1}}]})");
  profile_.GetLightInfo();
  EXPECT_TRUE(profile_.GetLightEffectList().empty());
  UseConfig(guid_ + "_missing");
  EXPECT_TRUE(profile_.GetLightEffectList().empty());
  UseConfig(guid_, 9);
  EXPECT_TRUE(profile_.GetLightEffectList().empty()) << "no entry for the mode";
}

TEST_F(LightEffects, NamesWithAPathAreRefused) {
  // a list that a path in the name could reach
  std::filesystem::create_directories(programFolder_ / guid_);
  created_.push_back((programFolder_ / guid_).string());
  WriteBeside(guid_ + "/x.light", R"({"LEDEffectList":[{"Time":1}]})");
  WriteBeside(guid_ + ".light", R"({"LEDEffectList":[{"Time":1}]})");
  std::string upThenBack = "../" + programFolder_.filename().string() + "/" + guid_;
  for (const std::string& name : {guid_ + "/x", guid_ + "\\\\x", upThenBack, std::string("C:") + guid_}) {
    UseConfig(name);
    EXPECT_TRUE(profile_.GetLightEffectList().empty()) << name;
  }
  UseConfig(guid_);
  EXPECT_EQ(profile_.GetLightEffectList().size(), 1u);
}

}  // namespace
