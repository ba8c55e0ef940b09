// The bounds of a profile entry's values, the same for an import and for a stored profile as it is read:
// key functions of types the key panel does not offer, numbers outside the range of the byte they fill,
// values of another kind than the template's, and what each way leaves of the entry's shape.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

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
      // The headset's signed values, here where the template does not have them: a band as its slider
      // offers it, a custom equaliser index of -1 for none.
      {{"EQHzValueInfo", "1", "value"}, -3, -3},
      {{"EQHzValueInfo", "1", "value"}, -30, -24},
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
    EXPECT_EQ(at(imported["Device"][0u], c.path).asInt64(), c.expected);
    Json::Value stored = entry;
    const std::string changed = FitProfileEntry(stored, Template(), ProfileFit::Stored);
    EXPECT_EQ(at(stored, c.path).asInt64(), c.expected);
    EXPECT_EQ(changed.empty(), c.value.isIntegral() && !c.value.isBool() && c.value.asInt64() == c.expected)
        << changed;
  }
}

TEST(ProfileValueBoundsTest, AStoredProfileKeepsItsShapeAnImportTakesTheTemplates) {
  Json::Value entry = Template();
  entry["DPIStages"]["StageDPIs"].resize(1);      // one DPI stage of the template's two
  entry["SystemStages"].removeMember("sleeptime");  // a member the template has
  entry["Extra"] = 70000;                            // one it does not know
  entry["LightInfo"]["Red"] = 300;

  Json::Value stored = entry;
  FitProfileEntry(stored, Template(), ProfileFit::Stored);
  EXPECT_EQ(stored["DPIStages"]["StageDPIs"].size(), 1u);
  EXPECT_FALSE(stored["SystemStages"].isMember("sleeptime"));
  EXPECT_EQ(stored["Extra"].asInt(), 70000);
  EXPECT_EQ(stored["LightInfo"]["Red"].asInt(), 255);

  Json::Value imported = Profile(entry);
  ASSERT_TRUE(FitImportedProfile(imported, Profile(Template())));
  const Json::Value& fitted = imported["Device"][0u];
  EXPECT_EQ(fitted["DPIStages"]["StageDPIs"].size(), 2u);
  EXPECT_EQ(fitted["SystemStages"]["sleeptime"].asInt(), 10);
  EXPECT_EQ(fitted["Extra"].asInt(), 70000);
  EXPECT_EQ(fitted["LightInfo"]["Red"].asInt(), 255);

  // Without a template a stored profile's numbers are bounded by their names, and nothing else changes.
  Json::Value alone = entry;
  alone["Extra"] = "text";
  FitProfileEntry(alone, Json::Value(), ProfileFit::Stored);
  EXPECT_EQ(alone["LightInfo"]["Red"].asInt(), 255);
  EXPECT_EQ(alone["Extra"].asString(), "text");
  EXPECT_EQ(alone["DPIStages"]["StageDPIs"].size(), 1u);
  // An entry within its bounds is not changed at all.
  Json::Value within = Template();
  EXPECT_EQ(FitProfileEntry(within, Template(), ProfileFit::Stored), "");
  EXPECT_EQ(within, Template());
}

}  // namespace
