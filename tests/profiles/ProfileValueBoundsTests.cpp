// The bounds of a profile entry's values, the same for an import and for a stored profile as it is read:
// key functions of types the key panel does not offer, numbers outside the range of the byte they fill,
// values of another kind than the template's, and what each way leaves of the entry's shape.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "../common/TemplateRows.h"
#include "JsonFile.h"
#include "JsonMerge.h"
#include "ProfileImport.h"
#include "ProfileValueBounds.h"

namespace {

// A small mouse-like template: two keys, one DPI stage, the light record, the sleep times.
Json::Value Template() {
  Json::Value t;
  for (int i = 0; i < 2; ++i) {
    t["KeyList"][i]["Assignment"] = i == 0 ? 0x100100 : 0x100200;
    t["KeyList"][i]["DefaultAssignment"] = i == 0 ? 0x100100 : 0x100200;
  }
  t["DPIStages"]["StageActive"] = 0;
  t["DPIStages"]["StageDPIs"][0u]["StageDPIX"] = 400;
  t["DPIStages"]["StageDPIs"][0u]["StageColorR"] = 255;
  t["DPIStages"]["StageDPIs"][1u]["StageDPIX"] = 800;
  t["DPIStages"]["StageDPIs"][1u]["StageColorR"] = 0;
  for (const char* m : {"Red", "Green", "Blue", "Speed", "Light", "Fx", "CustomGroup", "SelectItem"})
    t["LightInfo"][m] = 0;
  t["SystemStages"]["sleeptime"] = 10;
  t["SystemStages"]["sleeptimeH"] = 0;
  t["SystemStages"]["DoubleClickTime"] = 500;
  t["SystemStages"]["PollingRate"] = 3;  // the template's choice among five
  t["SystemStages"]["Repeat"] = 31;
  return t;
}

Json::Value Profile(const Json::Value& entry) {
  Json::Value p;
  p["profilename"] = "p";
  p["profileUUID"] = "u";
  p["Device"][0u] = entry;
  return p;
}

constexpr int64_t kLeft = 0x100100, kRight = 0x100200;

TEST(ProfileValueBoundsTest, AKeyFunctionOfNoOfferedTypeBecomesTheKeysDefault) {
  struct Case {
    const char* what;
    Json::Value assignment;
    int64_t expected;
  };
  const Case cases[] = {
      {"-1", Json::Value(-1), kRight},
      {"2^40", Json::Value(static_cast<Json::Int64>(1) << 40), kRight},
      {"2^24 + a function", Json::Value(0x1000000 + 0x300000 + 0xE9), kRight},
      {"type 0x00", Json::Value(0x000102), kRight},
      {"type 0xFF", Json::Value(0xFFFFFF), kRight},
      {"type 0x99", Json::Value(0x990102), kRight},
      {"a string", Json::Value("K"), kRight},
      {"null", Json::Value(), kRight},
      {"1e300", Json::Value(1e300), kRight},
      {"a keyboard key", Json::Value(0x20000E), 0x20000E},
      {"a macro", Json::Value(0x700301), 0x700301},
      {"disabled", Json::Value(0xA00000), 0xA00000},
      {"an M key", Json::Value(0xD0A201), 0xD0A201},
      {"the combination page", Json::Value(0xB00000), 0xB00000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json::Value entry = Template();
    entry["KeyList"][1u]["Assignment"] = c.assignment;
    // Imported.
    Json::Value imported = Profile(entry);
    ASSERT_TRUE(FitImportedProfile(imported, Profile(Template())));
    EXPECT_EQ(imported["Device"][0u]["KeyList"][1u]["Assignment"].asInt64(), c.expected);
    // Stored, with and without a template to tell the kinds.
    for (const Json::Value& pattern : {Template(), Json::Value()}) {
      Json::Value stored = entry;
      const std::string changed = FitProfileEntry(stored, pattern, ProfileFit::Stored);
      EXPECT_EQ(stored["KeyList"][1u]["Assignment"].asInt64(), c.expected);
      const bool bounded = !c.assignment.isIntegral() || c.assignment.asInt64() != c.expected;
      EXPECT_EQ(changed.find("KeyList.Assignment") != std::string::npos, bounded) << changed;
      EXPECT_EQ(stored["KeyList"][0u]["Assignment"].asInt64(), kLeft);  // the other key untouched
    }
  }
  // A default of no offered type either: the template's default for the key, and the function with it.
  Json::Value entry = Template();
  entry["KeyList"][1u]["Assignment"] = -1;
  entry["KeyList"][1u]["DefaultAssignment"] = 0x000000;
  FitProfileEntry(entry, Template(), ProfileFit::Stored);
  EXPECT_EQ(entry["KeyList"][1u]["DefaultAssignment"].asInt64(), kRight);
  EXPECT_EQ(entry["KeyList"][1u]["Assignment"].asInt64(), kRight);
}

TEST(ProfileValueBoundsTest, StoredAndImportedValuesTakeTheRangeOfTheByteTheyFill) {
  struct Case {
    std::vector<std::string> path;
    Json::Value value;
    int64_t expected;
  };
  const Case cases[] = {
      {{"DPIStages", "StageDPIs", "0", "StageDPIX"}, 99999, 26000},
      {{"DPIStages", "StageDPIs", "0", "StageDPIX"}, -100, 50},
      {{"DPIStages", "StageDPIs", "1", "StageDPIX"}, "big", 800},  // the template's value
      {{"DPIStages", "StageDPIs", "0", "StageColorR"}, 1000, 255},
      {{"LightInfo", "Red"}, 1000, 255},
      {{"LightInfo", "Green"}, -20, 0},
      {{"LightInfo", "Blue"}, true, 1},
      {{"LightInfo", "Speed"}, -5, 0},
      {{"LightInfo", "Light"}, 9, 4},
      {{"LightInfo", "Fx"}, 200, 0},           // two directions
      {{"LightInfo", "CustomGroup"}, 200, 0},  // the three groups the panel lists
      {{"LightInfo", "CustomGroup"}, 2, 2},
      {{"SystemStages", "sleeptime"}, 300, 255},
      {{"SystemStages", "sleeptimeH"}, -2, 0},
      {{"SystemStages", "DoubleClickTime"}, 70000, 0xFFFF},
      {{"SystemStages", "DoubleClickTime"}, 500, 500},
      // An option beyond the list: the template's choice, as for a value of another kind.
      {{"SystemStages", "PollingRate"}, 9, 3},
      {{"SystemStages", "PollingRate"}, -1, 3},
      {{"SystemStages", "PollingRate"}, 4, 4},
      // A real beyond every integer names no option either; a real within is the option it cuts to.
      {{"SystemStages", "PollingRate"}, 1e300, 3},
      {{"SystemStages", "PollingRate"}, -1e300, 3},
      {{"SystemStages", "PollingRate"}, 1e19, 3},
      {{"SystemStages", "PollingRate"}, Json::Value(Json::UInt64{18446744073709551615u}), 3},
      {{"SystemStages", "PollingRate"}, 2.5, 2},
      // A truth value is the option its number names, and stands as that number.
      {{"SystemStages", "PollingRate"}, true, 1},
      {{"SystemStages", "PollingRate"}, false, 0},
      // The repeat rate as its slider offers it.
      {{"SystemStages", "Repeat"}, 70000, 31},
      {{"SystemStages", "Repeat"}, 32, 31},
      {{"SystemStages", "Repeat"}, -3, 0},
      {{"SystemStages", "Repeat"}, 12, 12},
      // Reals beyond every integer: the end of the range they lie beyond.
      {{"SystemStages", "DoubleClickTime"}, 1e300, 0xFFFF},
      {{"SystemStages", "sleeptime"}, -1e300, 0},
      {{"DPIStages", "StageDPIs", "0", "StageDPIX"}, 1e300, 26000},
      // The headset's signed values, here where the template does not have them: a band as its slider
      // offers it, a custom equaliser index of -1 for none.
      {{"EQHzValueInfo", "1", "0", "value"}, -3, -3},
      {{"EQHzValueInfo", "1", "0", "value"}, -30, -24},
      {{"SystemSetStages", "CustomEqSeletIndex"}, -3, -1},
  };
  auto at = [](Json::Value& entry, const std::vector<std::string>& path) -> Json::Value& {
    Json::Value* v = &entry;
    for (const std::string& step : path)
      v = std::isdigit(static_cast<unsigned char>(step[0])) ? &(*v)[static_cast<Json::ArrayIndex>(std::stoi(step))]
                                                            : &(*v)[step];
    return *v;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.back() + " " + c.value.toStyledString());
    Json::Value entry = Template();
    at(entry, c.path) = c.value;
    Json::Value imported = Profile(entry);
    ASSERT_TRUE(FitImportedProfile(imported, Profile(Template())));
    if (Template().isMember(c.path.front())) {
      EXPECT_EQ(at(imported["Device"][0u], c.path).asInt64(), c.expected);
      EXPECT_TRUE(at(imported["Device"][0u], c.path).isIntegral());
    } else {  // a block of another device's profile
      EXPECT_FALSE(imported["Device"][0u].isMember(c.path.front()));
    }
    Json::Value stored = entry;
    const std::string changed = FitProfileEntry(stored, Template(), ProfileFit::Stored);
    EXPECT_EQ(at(stored, c.path).asInt64(), c.expected);
    EXPECT_TRUE(at(stored, c.path).isIntegral()) << "written as the number the page shows";
    EXPECT_EQ(changed.empty(), c.value.isInt64() && !c.value.isBool() && c.value.asInt64() == c.expected)
        << changed;
  }
}

// A stored profile and an import take the template's shape alike: what is missing or of another kind is
// the template's, lists hold as many elements as the template's; only an import drops what the template
// does not know.
TEST(ProfileValueBoundsTest, AStoredProfileAndAnImportTakeTheTemplatesShape) {
  struct Case {
    const char* what;
    std::function<void(Json::Value&)> change;
    bool otherDevice = false;  // a table of another kind or length: an import refuses it as another device's
  };
  const Case cases[] = {
      {"a stage missing", [](Json::Value& e) { e["DPIStages"]["StageDPIs"].resize(1); }},
      {"a stage too many", [](Json::Value& e) { e["DPIStages"]["StageDPIs"].append(e["DPIStages"]["StageDPIs"][0u]); }},
      {"a member missing", [](Json::Value& e) { e["SystemStages"].removeMember("sleeptime"); }},
      {"a key's function missing", [](Json::Value& e) { e["KeyList"][1u].removeMember("Assignment"); }},
      {"a key's default missing", [](Json::Value& e) { e["KeyList"][1u].removeMember("DefaultAssignment"); }},
      {"a key missing", [](Json::Value& e) { e["KeyList"].resize(1); }, true},
      {"a key too many", [](Json::Value& e) { e["KeyList"].append(e["KeyList"][0u]); }, true},
      {"a key that is none", [](Json::Value& e) { e["KeyList"][1u] = "junk"; }},
      {"a block that is none", [](Json::Value& e) { e["LightInfo"] = "junk"; }, true},
      {"a list that is none", [](Json::Value& e) { e["KeyList"] = 7; }, true},
      {"a block missing", [](Json::Value& e) { e.removeMember("SystemStages"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json::Value entry = Template();
    c.change(entry);
    Json::Value stored = entry;
    EXPECT_NE(FitProfileEntry(stored, Template(), ProfileFit::Stored), "");
    EXPECT_TRUE(SameJsonValue(stored, Template())) << stored.toStyledString();
    Json::Value imported = Profile(entry);
    EXPECT_EQ(FitImportedProfile(imported, Profile(Template())), !c.otherDevice);
    if (!c.otherDevice) {
      EXPECT_TRUE(SameJsonValue(imported["Device"][0u], Template()));
    }
  }

  // Members the template does not know: kept in a stored profile, dropped by an import, at any depth.
  Json::Value entry = Template();
  entry["Extra"] = 70000;
  entry["LightInfo"]["Glow"] = 1;
  entry["KeyList"][0u]["Macro"] = "m";
  entry["DPIStages"]["StageDPIs"][1u]["Tilt"] = 3;
  Json::Value stored = entry;
  EXPECT_EQ(FitProfileEntry(stored, Template(), ProfileFit::Stored), "");
  EXPECT_TRUE(SameJsonValue(stored, entry));
  Json::Value imported = Profile(entry);
  imported["Comment"] = "from elsewhere";
  imported["Device"].append(Template());  // an entry the device does not use
  ASSERT_TRUE(FitImportedProfile(imported, Profile(Template())));
  EXPECT_TRUE(SameJsonValue(imported, Profile(Template()))) << imported.toStyledString();

  // Without a template a stored profile's numbers are bounded by their names, and nothing else changes.
  Json::Value alone = entry;
  alone["Extra"] = "text";
  alone["LightInfo"]["Red"] = 300;
  FitProfileEntry(alone, Json::Value(), ProfileFit::Stored);
  EXPECT_EQ(alone["LightInfo"]["Red"].asInt(), 255);
  EXPECT_EQ(alone["Extra"].asString(), "text");
  // An entry within its bounds is not changed at all.
  Json::Value within = Template();
  EXPECT_EQ(FitProfileEntry(within, Template(), ProfileFit::Stored), "");
  EXPECT_EQ(within, Template());
}

// The key panel of the device tells which functions a key may hold: one it offers, or the key's
// default, which is the template's whatever the profile says.
TEST(ProfileValueBoundsTest, KeyFunctionsAreThoseThePanelOffersOrTheKeysDefault) {
  // A panel that offers the mouse buttons only.
  const KeyFunctionOffer buttons = [](const KeyFunction& f) { return f.Type == KeyTypeMouseButton; };
  struct Case {
    const char* what;
    Json::Value assignment, defaultAssignment;
    int64_t function, keyDefault;
  };
  const Case cases[] = {
      {"offered", 0x100400, kRight, 0x100400, kRight},
      {"not offered", 0x30E900, kRight, kRight, kRight},
      {"not offered, a default of its own", 0x30E900, 0x30E900, kRight, kRight},
      {"the default, not offered", 0x150300, 0x150300, 0x150300, 0x150300},
      {"a default of its own, offered", 0x100400, 0x100800, 0x100400, kRight},
      {"a real", 1049600.0, kRight, 0x100400, kRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json::Value pattern = Template();
    if (c.keyDefault != kRight) pattern["KeyList"][1u]["DefaultAssignment"] = static_cast<Json::Int64>(c.keyDefault);
    Json::Value entry = pattern;
    entry["KeyList"][1u]["Assignment"] = c.assignment;
    entry["KeyList"][1u]["DefaultAssignment"] = c.defaultAssignment;
    Json::Value imported = Profile(entry);
    ASSERT_TRUE(FitImportedProfile(imported, Profile(pattern), nullptr, false, buttons));
    FitProfileEntry(entry, pattern, ProfileFit::Stored, buttons);
    for (const Json::Value& fitted : {entry, imported["Device"][0u]}) {
      EXPECT_TRUE(fitted["KeyList"][1u]["Assignment"].isIntegral());
      EXPECT_EQ(fitted["KeyList"][1u]["Assignment"].asInt64(), c.function);
      EXPECT_EQ(fitted["KeyList"][1u]["DefaultAssignment"].asInt64(), c.keyDefault);
    }
  }
}

// A mouse never loses its left click: a stored profile whose keys give none has it back on the key whose
// default it is; an import of it is refused.
TEST(ProfileValueBoundsTest, AMouseProfileWithoutALeftClickHasItBackOnItsKey) {
  struct Case {
    const char* what;
    std::vector<int64_t> keys;      // the stored functions
    std::vector<int64_t> expected;  // as read
  };
  const Case cases[] = {
      {"both keys the right button", {kRight, kRight}, {kLeft, kRight}},
      {"the two keys swapped", {kRight, kLeft}, {kRight, kLeft}},
      {"the left click on its key", {kLeft, 0x100400}, {kLeft, 0x100400}},
      {"no key a button", {0x20000E, 0x20000F}, {kLeft, 0x20000F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json::Value entry = Template();
    for (Json::ArrayIndex i = 0; i < 2; ++i) entry["KeyList"][i]["Assignment"] = static_cast<Json::Int64>(c.keys[i]);
    const bool restored = c.keys != c.expected;
    Json::Value stored = entry;
    FitProfileEntry(stored, Template(), ProfileFit::Stored);
    EXPECT_EQ(KeepLeftButton(stored).empty(), !restored);
    for (Json::ArrayIndex i = 0; i < 2; ++i) EXPECT_EQ(stored["KeyList"][i]["Assignment"].asInt64(), c.expected[i]) << i;
    Json::Value imported = Profile(entry);
    ProfileImportProblem problem;
    EXPECT_EQ(FitImportedProfile(imported, Profile(Template()), &problem, true), !restored);
    EXPECT_EQ(problem.reason, restored ? ProfileImportRefusal::NoLeftButton : ProfileImportRefusal::None);
  }
}

// The lists the templates leave empty or null are bounded by the form their readers give them: the
// keyboard's key colours as colours, the headset's bands as its sliders; a null element stays the
// readers' none, and a list that is no list is the template's.
TEST(ProfileValueBoundsTest, ListsTheTemplateLeavesEmptyAreBoundedByTheirForm) {
  Json::Value pattern;
  pattern["CustomLightMode"]["CustomLightModeGroupIndex"] = 0;
  pattern["CustomLightMode"]["LightColorInfo"] = Json::Value(Json::arrayValue);
  pattern["LightList"] = Json::Value(Json::arrayValue);
  pattern["EQHzValueInfo"].resize(13);
  pattern["CustomEQHzValueInfo"] = Json::Value();
  pattern["CustomEQNameInfo"] = Json::Value();

  Json::Value entry = pattern;
  Json::Value& colours = entry["CustomLightMode"]["LightColorInfo"];
  colours[0u] = Json::Value();
  colours[1u][0u]["Red"] = 1000;
  colours[1u][0u]["Green"] = -20;
  colours[1u][0u]["Blue"] = 256;
  colours[1u][0u]["Alpha"] = 300;
  colours[1u][1u] = Json::Value();
  colours[1u][2u] = "x";
  colours[1u][3u]["Red"] = "red";
  entry["LightList"][0u]["red"] = 300;
  entry["LightList"][1u] = Json::Value();
  entry["EQHzValueInfo"][2u][0u]["value"] = 99;
  entry["EQHzValueInfo"][3u] = "junk";
  entry["CustomEQHzValueInfo"][0u][9u]["value"] = -99;
  entry["CustomEQNameInfo"][0u]["Name"] = 5;

  Json::Value expected = entry;
  Json::Value& bounded = expected["CustomLightMode"]["LightColorInfo"];
  bounded[1u][0u]["Red"] = 255;
  bounded[1u][0u]["Green"] = 0;
  bounded[1u][0u]["Blue"] = 255;
  bounded[1u][0u]["Alpha"] = 255;
  bounded[1u][2u] = Json::Value();
  bounded[1u][3u]["Red"] = 0;
  for (const char* m : {"Green", "Blue", "Alpha"}) bounded[1u][3u][m] = 0;
  expected["LightList"][0u]["red"] = 255;
  for (const char* m : {"LEDREGMode", "LEDBrightness", "LEDSpeed", "LEDDirection", "LEDMultiColor", "green", "blue"})
    expected["LightList"][0u][m] = 0;
  expected["EQHzValueInfo"][2u][0u]["value"] = 24;
  expected["EQHzValueInfo"][3u] = Json::Value();
  expected["CustomEQHzValueInfo"][0u][9u]["value"] = -24;
  expected["CustomEQNameInfo"][0u]["Name"] = "";
  Json::Value stored = entry;
  FitProfileEntry(stored, pattern, ProfileFit::Stored);
  EXPECT_TRUE(SameJsonValue(stored, expected)) << stored.toStyledString();

  Json::Value junk = pattern;
  junk["CustomLightMode"]["LightColorInfo"] = "junk";
  junk["LightList"] = 3;
  junk["CustomEQNameInfo"] = "junk";
  EXPECT_NE(FitProfileEntry(junk, pattern, ProfileFit::Stored), "");
  EXPECT_TRUE(SameJsonValue(junk, pattern)) << junk.toStyledString();
}

// Every shipped template's every member missing and of another shape: a stored read gives the template's
// entry, and an import the same unless the row makes it another device's profile.
TEST(ProfileValueBoundsTest, EveryTemplatesMembersMissingOrMisshapenAreTheTemplates) {
  for (const char* device : {"mouse", "keyboard", "MousePad", "HD"}) {
    SCOPED_TRACE(device);
    const std::string file = std::string(PERICONF_DEFAULT_DATA_DIR) + "/" + device + ".Json";
    const Json::Value templateDoc = CJsonFile::ReadJsonFile(DuiLib::CDuiString(std::wstring(file.begin(), file.end()).c_str()));
    const Json::Value& pattern = templateDoc["Device"][0u];
    ASSERT_TRUE(pattern.isObject());
    const std::vector<templaterows::Row> rows = templaterows::RowsOf(pattern, 3);
    EXPECT_GT(rows.size(), 10u);
    for (const templaterows::Row& row : rows) {
      SCOPED_TRACE(row.what);
      Json::Value entry = pattern;
      row.change(entry);
      Json::Value stored = entry;
      EXPECT_NE(FitProfileEntry(stored, pattern, ProfileFit::Stored), "");
      EXPECT_TRUE(SameJsonValue(stored, pattern)) << CJsonFile::FileText(stored);
      Json::Value imported = Profile(entry);
      EXPECT_EQ(FitImportedProfile(imported, Profile(pattern)), !row.otherDevice);
      if (!row.otherDevice) {
        EXPECT_TRUE(SameJsonValue(imported["Device"][0u], pattern));
      }
    }
  }
}

}  // namespace
