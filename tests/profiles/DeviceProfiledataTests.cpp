#include <gtest/gtest.h>

#include "Hs7241Profiledata.h"
#include "KeyboardProfiledata.h"
#include "MouseProfiledata.h"
#include "ProfileTestSupport.h"
#include "StringHelpers.h"

namespace {

template <typename Profile>
class DeviceProfile : public testing::Test {
 protected:
  void SetUp() override { folder_.Prepare(profile_); }
  void LoadFrom(const std::string& entry) {
    folder_.dir.Write("p.Json", R"({"profilename":"P","Device":[)" + entry + "]}");
    profile_.LoadProfile(profile_.GetProfilePath());
  }
  std::string Doc(const char* key) const { return Compact(profile_.GetProfileDocument()[key]); }

  ProfileFolder folder_;
  Profile profile_;
};

using MouseProfile = DeviceProfile<CMouseProfiledata>;
using KeyboardProfile = DeviceProfile<CKeyboardProfiledata>;
using HeadsetProfile = DeviceProfile<CHs7241Profiledata>;

std::string Stages(int n, int firstDpi) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += (i ? "," : "") + std::string(R"({"StageActive":1,"StageDPIX":)") + std::to_string(firstDpi + i) +
         R"(,"StageDPIY":)" + std::to_string(firstDpi + i) + "}";
  }
  return R"({"DPIStages":{"StageActive":)" + std::to_string(n - 1) + R"(,"StageDPIs":[)" + s + "]}}";
}

TEST_F(MouseProfile, StageListIsMergedAndNeverShrinks) {
  LoadFrom(Stages(8, 100));
  ASSERT_EQ(profile_.GetDpiStages().size(), 8u);
  LoadFrom(Stages(5, 200));
  std::vector<DpiStageRecord> stages = profile_.GetDpiStages();
  ASSERT_EQ(stages.size(), 8u);
  EXPECT_EQ(WORD{stages[4].StageDPIX}, 204);  // packed fields are read by value
  EXPECT_EQ(WORD{stages[5].StageDPIX}, 105);
  EXPECT_EQ(profile_.GetStageActive(), 4);

  LoadFrom(R"({"DPIStages":{"StageDPIs":{"a":1}}})");
  EXPECT_EQ(profile_.GetDpiStages().size(), 8u) << "stages of the wrong type count as missing";
  LoadFrom(R"({"Other":1})");
  EXPECT_EQ(profile_.GetDpiStages().size(), 8u);
  EXPECT_EQ(profile_.GetStageActive(), 0) << "the last stage block had no StageActive";
}

TEST_F(MouseProfile, TwoHoldersKeepEachOthersStagesAndSettingsWhateverTypeTheNumbersCame) {
  // The reader gives Int, the writers UInt: the same number either way, so a stage or a setting the
  // holder did not touch is no change of its own.
  LoadFrom(Stages(3, 400) + "");
  CMouseProfiledata other;
  folder_.Prepare(other);
  other.LoadProfile(other.GetProfilePath());
  struct Change {
    CMouseProfiledata* holder;
    int stage;
    WORD dpi;
  };
  for (const Change& c : {Change{&profile_, 0, 1000}, Change{&other, 1, 2000}, Change{&profile_, 2, 3000}}) {
    std::vector<DpiStageRecord> stages = c.holder->GetDpiStages();
    stages[static_cast<size_t>(c.stage)].StageDPIX = c.dpi;
    c.holder->SetDpiStages(stages);
    MouseSystemStages system = c.holder->GetSystemStages();
    system.KeyDelay = static_cast<WORD>(c.stage + 1);
    c.holder->SetSystemStages(system);
    ASSERT_EQ(c.holder->SaveProfile(), 0);
  }
  const Json::Value entry = folder_.ReadFile()["Device"][0];
  for (Json::ArrayIndex i = 0; i < 3; ++i)
    EXPECT_EQ(entry["DPIStages"]["StageDPIs"][i]["StageDPIX"].asInt(), 1000 * static_cast<int>(i + 1)) << Compact(entry);
  EXPECT_EQ(entry["SystemStages"]["KeyDelay"].asInt(), 3);
  // The last writer's records hold what it wrote, the other page's stage among them.
  EXPECT_EQ(WORD{profile_.GetDpiStages()[1].StageDPIX}, 2000);
}

TEST_F(MouseProfile, StageActiveIsKeptWithoutAStageBlock) {
  LoadFrom(Stages(3, 100));
  profile_.GetDpiStages();
  LoadFrom(R"({})");
  profile_.GetDpiStages();
  EXPECT_EQ(profile_.GetStageActive(), 2);
}

TEST_F(MouseProfile, StageFieldsAreBoundedToTheirRanges) {
  LoadFrom(R"({"DPIStages":{"StageDPIs":[{"StageDPIX":26000,"StageDPIY":70000,"StageColorR":257,"StageXY":"1"}]}})");
  DpiStageRecord s = profile_.GetDpiStages().at(0);
  EXPECT_EQ(WORD{s.StageDPIX}, 26000);
  EXPECT_EQ(WORD{s.StageDPIY}, 26000);  // the sliders' last value
  EXPECT_EQ(s.StageColorR, 255);
  EXPECT_EQ(s.StageXY, 0);

  s.StageDPIX = 65535;
  profile_.SetDpiStages({s});
  profile_.SetStageActive(0);
  EXPECT_EQ(Doc("DPIStages"),
            R"({"StageActive":0,"StageDPIs":[{"StageActive":0,"StageColorB":0,"StageColorG":0,"StageColorR":255,)"
            R"("StageDPIX":65535,"StageDPIY":26000,"StageXY":0}]})");
}

TEST_F(MouseProfile, SystemStages) {
  LoadFrom(R"({"SystemStages":{"DoubleClickTime":500,"SensorLif":2,"MotionSync":0,"sleeptime":70000,
               "ReportSelectItem24K":3,"KeyDelay":"8"}})");
  MouseSystemStages s = profile_.GetSystemStages();
  EXPECT_EQ(s.DoubleClickTime, 500);
  EXPECT_EQ(s.SensorLif, 1);
  EXPECT_EQ(s.sleeptime, 255);  // its byte's last value
  EXPECT_EQ(s.ReportSelectItem24K, 3);
  EXPECT_EQ(s.KeyDelay, 0);
  EXPECT_EQ(s.StageActive, 0);
  EXPECT_EQ(Doc("ReportStages"), "null");
  EXPECT_EQ(profile_.GetProfileDocument()["SystemStages"].size(), 17u) << "every key looked up is now present";

  s.StageActive = 2;
  s.Reserved = 9;
  profile_.SetSystemStages(s);
  EXPECT_EQ(Doc("ReportStages"), R"({"StageActive":2})");
  EXPECT_EQ(profile_.GetProfileDocument()["SystemStages"].size(), 17u) << "the reserved field is not stored";
  EXPECT_EQ(profile_.GetSystemStages().StageActive, 2);
}

TEST_F(MouseProfile, CorrectInfo) {
  LoadFrom(R"({"CorrectInfo":[{"CorrectPixThresh":300,"CorrectMinSq":2,"CorrectSelect":1,
               "CorrectName":"\u6821\u6b63"},{}]})");
  std::vector<CorrectInfoRecord> list = profile_.GetCorrectInfo();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].CorrectPixThresh, 255);
  EXPECT_EQ(list[0].CorrectName, L"校正");
  EXPECT_EQ(list[1].CorrectName, L"");
  LoadFrom(R"({"CorrectInfo":"x"})");
  EXPECT_TRUE(profile_.GetCorrectInfo().empty());
}

TEST_F(KeyboardProfile, MissingColourGroupIsCreatedWithZeros) {
  LoadFrom(R"({})");
  std::vector<KeyColor> colors = profile_.GetLightColorInfo(2, 170);
  ASSERT_EQ(colors.size(), 170u);
  for (const KeyColor& c : colors) EXPECT_EQ(c.Red | c.Green | c.Blue | c.Alpha, 0);
  const Json::Value& info = profile_.GetProfileDocument()["CustomLightMode"]["LightColorInfo"];
  ASSERT_EQ(info.size(), 3u);
  EXPECT_TRUE(info[0].isNull());
  EXPECT_TRUE(info[1].isNull());
  ASSERT_EQ(info[2].size(), 170u);
  EXPECT_EQ(Compact(info[2][169]), R"({"Alpha":0,"Blue":0,"Green":0,"Red":0})");
}

TEST_F(KeyboardProfile, ShortGroupIsFilledUp) {
  Json::Value group(Json::arrayValue);
  for (int k = 0; k < 100; ++k) {
    Json::Value c;
    c["Red"] = k;
    c["Green"] = 1;
    c["Blue"] = 2;
    c["Alpha"] = 255;
    group.append(c);
  }
  group[7] = Json::Value("not a colour");
  LoadFrom(R"({"CustomLightMode":{"CustomLightModeGroupIndex":0,"LightColorInfo":[)" + Compact(group) + "]}}");
  std::vector<KeyColor> colors = profile_.GetLightColorInfo(0, 170);
  ASSERT_EQ(colors.size(), 170u);
  EXPECT_EQ(colors[99].Red, 99);
  EXPECT_EQ(colors[99].Alpha, 255);
  EXPECT_EQ(colors[7].Alpha, 0);
  EXPECT_EQ(colors[100].Alpha, 0);
  EXPECT_EQ(profile_.GetProfileDocument()["CustomLightMode"]["LightColorInfo"][0].size(), 170u);

  colors[0] = KeyColor{9, 8, 7, 6};
  profile_.SetLightColorInfo({colors[0]}, 0);
  EXPECT_EQ(profile_.GetLightColorInfo(0, 2)[0].Blue, 7);
  EXPECT_EQ(profile_.GetLightColorInfo(0, 2)[1].Red, 1) << "colours beyond the list stay";
}

TEST_F(KeyboardProfile, GroupIndexFromTheFileIsBounded) {
  const std::pair<const char*, int> cases[] = {
      {R"({})", 0},
      {R"({"CustomLightMode":{"CustomLightModeGroupIndex":3}})", 3},
      {R"({"CustomLightMode":{"CustomLightModeGroupIndex":4000000000}})", 0},
      {R"({"CustomLightMode":{"CustomLightModeGroupIndex":4294967299}})", 0},
      {R"({"CustomLightMode":{"CustomLightModeGroupIndex":255}})", 255},
      {R"({"CustomLightMode":{"CustomLightModeGroupIndex":256}})", 0},
      {R"({"CustomLightMode":{"CustomLightModeGroupIndex":null}})", 0},
      {R"({"CustomLightMode":{"CustomLightModeGroupIndex":-1}})", 0},
      {R"({"CustomLightMode":{"CustomLightModeGroupIndex":"2"}})", 0},
      {R"({"CustomLightMode":[1,2]})", 0},
  };
  for (const auto& [entry, group] : cases) {
    LoadFrom(entry);
    EXPECT_EQ(profile_.GetCustomLightModeGroupIndex(), group) << entry;
  }
  LoadFrom(R"({})");
  EXPECT_EQ(profile_.GetLightColorInfo(100000, 4).size(), 4u);
  EXPECT_EQ(profile_.GetLightColorInfo(-1, 4).size(), 4u);
  profile_.SetLightColorInfo({KeyColor{1, 2, 3, 4}}, 256);
  profile_.SetLightColorInfo({}, 1);
  EXPECT_EQ(Doc("CustomLightMode"), "null") << "a group outside the range or no colours touch nothing";
  profile_.SetCustomLightModeGroupIndex(5);
  EXPECT_EQ(profile_.GetCustomLightModeGroupIndex(), 5);
}

TEST_F(KeyboardProfile, GroupIndexOnANullDocumentAddsTheBlock) {
  EXPECT_EQ(profile_.GetCustomLightModeGroupIndex(), 0);
  EXPECT_EQ(Compact(profile_.GetProfileDocument()), R"({"CustomLightMode":{"CustomLightModeGroupIndex":null}})");
}

TEST_F(KeyboardProfile, SystemStages) {
  for (const char* entry : {R"({})", R"({"SystemStages":null})", R"({"SystemStages":[1,2]})"}) {
    LoadFrom(entry);
    KeyboardSystemStages none = profile_.GetSystemStages();
    EXPECT_EQ(none.Repeat | none.RepeatDelay | none.Key6Flag | none.PollingRate | none.WFlag | none.WinFlag, 0)
        << entry;
  }
  // The repeat rate within its slider's range.
  LoadFrom(R"({"SystemStages":{"Repeat":70000,"RepeatDelay":3,"WinFlag":1}})");
  KeyboardSystemStages s = profile_.GetSystemStages();
  EXPECT_EQ(s.Repeat, 31);
  DWORD words[3];
  s.ToWords(words);
  EXPECT_EQ(words[0], 31u | 3u << 16);
  EXPECT_EQ(words[2], 1u << 16);
  profile_.SetSystemStages(KeyboardSystemStages::FromWords(0x00020001, 0x00040003, 0x00060005));
  EXPECT_EQ(Doc("SystemStages"), R"({"Key6Flag":3,"PollingRate":4,"Repeat":1,"RepeatDelay":2,"WFlag":5,"WinFlag":6})");
}

TEST_F(HeadsetProfile, PresetNumbersOutsideTheRangeReadPresetOne) {
  LoadFrom(R"({"EQHzValueInfo":[null,[{"value":1},{"value":2},{"value":3},{"value":4},{"value":5},
               {"value":6},{"value":7},{"value":8},{"value":9},{"value":10}]]})");
  std::vector<int> one = profile_.GetEQHzValueInfo(1);
  ASSERT_EQ(one.size(), 10u);
  EXPECT_EQ(one[9], 10);
  EXPECT_EQ(profile_.GetEQHzValueInfo(0), one);
  EXPECT_EQ(profile_.GetEQHzValueInfo(20), one);
  EXPECT_EQ(profile_.GetEQHzValueInfo(-3), one);
  std::string before = Doc("EQHzValueInfo");
  EXPECT_TRUE(profile_.GetEQHzValueInfo(13).empty());
  profile_.SetEQHzValueInfo(13, std::vector<int>(10, 77));
  EXPECT_EQ(Doc("EQHzValueInfo"), before);
}

TEST_F(HeadsetProfile, MissingPresetIsCreatedBandByBand) {
  LoadFrom(R"({})");
  EXPECT_EQ(profile_.GetEQHzValueInfo(5), std::vector<int>(10, 0));
  EXPECT_EQ(Doc("EQHzValueInfo"),
            R"([null,null,null,null,null,[{"value":0},{"value":null},{"value":null},{"value":null},)"
            R"({"value":null},{"value":null},{"value":null},{"value":null},{"value":null},{"value":null}]])");
  profile_.SetEQHzValueInfo(5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ(profile_.GetEQHzValueInfo(5)[9], 10);
}

TEST_F(HeadsetProfile, CustomEqualisers) {
  LoadFrom(R"({"SystemSetStages":{"EqType":13,"CustomEqSeletIndex":1000000,"MicInValue":-70000}})");
  HeadsetSystemSetStages s = profile_.GetSystemSetStages();
  EXPECT_EQ(s.EqType, 13);
  EXPECT_EQ(s.MicInValue, -70000) << "full 32 bits";
  EXPECT_EQ(profile_.GetCustomEQHzValueInfo(s.CustomEqSeletIndex), std::vector<int>(10, 0));
  profile_.SetCustomEQHzValueInfo(s.CustomEqSeletIndex, std::vector<int>(10, 1));
  EXPECT_EQ(Doc("CustomEQHzValueInfo"), "null") << "an index beyond the custom equalisers indexes nothing";

  profile_.SetCustomEQHzValueInfo(1, {-1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ(profile_.GetCustomEQHzValueInfo(1)[0], -1);
  EXPECT_EQ(profile_.GetCustomEQHzValueInfo(0), std::vector<int>(10, 0));

  profile_.SetSystemSetStages(1, 2, 13, 1, 0, 5, 1, 6);
  EXPECT_EQ(Doc("SystemSetStages"),
            R"({"CustomEqSeletIndex":1,"EqType":13,"MagicEnable":1,"MagicType":2,"MicInSelect":0,)"
            R"("MicInValue":5,"MicMoniterSelect":1,"MicMoniterValue":6})");
}

// A stored value outside the options the page lists reads as the option the page shows for it: the first
// one, or on for a switch, which the page shows on for any value but 0.
TEST_F(KeyboardProfile, ValuesOutsideTheirOptionsReadAsThePageShowsThem) {
  LoadFrom(R"({"SystemStages":{"PollingRate":5,"RepeatDelay":4,"WinFlag":7,"WFlag":0,"Key6Flag":-2,"Repeat":31},
               "AudioLightInfo":{"AudioMode":4,"7ColorFlags":3},"LightInfo":{"ZZCCLedMode":9,"SelectItem":30}})");
  const KeyboardSystemStages s = profile_.GetSystemStages();
  EXPECT_EQ(s.PollingRate, 0);
  EXPECT_EQ(s.RepeatDelay, 0);
  EXPECT_EQ(s.WinFlag, 1);
  EXPECT_EQ(s.WFlag, 0);
  EXPECT_EQ(s.Key6Flag, 1);
  EXPECT_EQ(s.Repeat, 31);
  EXPECT_EQ(profile_.GetAudioLightInfo().AudioMode, 0);
  EXPECT_EQ(profile_.GetLightInfo().SubMode, 0);
  EXPECT_EQ(profile_.GetLightInfo().LightMode, 30) << "the light modes go on with the user's own";
  LoadFrom(R"({"SystemStages":{"PollingRate":4,"RepeatDelay":3}})");
  EXPECT_EQ(profile_.GetSystemStages().PollingRate, 4);
  EXPECT_EQ(profile_.GetSystemStages().RepeatDelay, 3);
}

TEST_F(HeadsetProfile, ValuesOutsideTheirOptionsReadAsThePageShowsThem) {
  LoadFrom(R"({"SystemSetStages":{"MagicType":5,"EqType":14,"MagicEnable":3,"MicInSelect":1,
                                  "MicMoniterSelect":-1,"MicInValue":75}})");
  const HeadsetSystemSetStages s = profile_.GetSystemSetStages();
  EXPECT_EQ(s.MagicType, 0);
  EXPECT_EQ(s.EqType, 0);
  EXPECT_EQ(s.MagicEnable, 1);
  EXPECT_EQ(s.MicInSelect, 1);
  EXPECT_EQ(s.MicMoniterSelect, 1);
  EXPECT_EQ(s.MicInValue, 75);
  LoadFrom(R"({"SystemSetStages":{"MagicType":4,"EqType":13}})");
  EXPECT_EQ(profile_.GetSystemSetStages().MagicType, 4);
  EXPECT_EQ(profile_.GetSystemSetStages().EqType, 13);
}

TEST_F(HeadsetProfile, CustomNames) {
  LoadFrom(R"({})");
  EXPECT_TRUE(profile_.GetCustomEQNameInfo().empty());
  profile_.SetCustomEQNameInfo({L"Rock", L"Süß 低音"});
  ASSERT_EQ(profile_.SaveProfile(), 0);
  EXPECT_NE(folder_.dir.Read("p.Json").find("S\xC3\xBC\xC3\x9F \xE4\xBD\x8E\xE9\x9F\xB3"), std::string::npos);
  profile_.LoadProfile(profile_.GetProfilePath());
  std::vector<DuiLib::CDuiString> names = profile_.GetCustomEQNameInfo();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], L"Süß 低音");
  profile_.SetCustomEQNameInfo({});
  EXPECT_EQ(Doc("CustomEQNameInfo"), "null");
  EXPECT_TRUE(profile_.GetCustomEQNameInfo().empty());
}

}  // namespace
