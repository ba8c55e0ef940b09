// The recoil editor on its skin layout over real folders: the user's gun files and their defaults in a
// folder of the test each, the program's shipped defaults where a test says so.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../common/TempFolder.h"
#include "JsonFile.h"
#include "PanelControls.h"
#include "PanelTestSupport.h"
#include "ShootControlUI.h"

using namespace DuiLib;
using paneltest::Str;

namespace {

std::string GunFile(int gun) { return "ShootData_" + std::to_string(gun) + ".Shoot"; }

Json::Value Parse(const std::string& text) {
  Json::Value doc;
  Json::Reader().parse(text, doc);
  return doc;
}

Json::Value Event(int type, const char* action, int button, int delay) {
  Json::Value e(Json::objectValue);
  e["Type"] = type;
  e["Action"] = action;
  e["Button"] = button;
  e["Delay"] = delay;
  return e;
}

// The six events the editor writes for a bullet.
std::vector<Json::Value> BulletEvents(bool left, bool up, int x, int y, int delay) {
  const char* h = left ? "down" : "up";
  const char* v = up ? "down" : "up";
  return {Event(1, "down", 1, 10), Event(1, "up", 1, 0), Event(4, h, x, 5),
          Event(5, v, y, delay),   Event(4, h, 0, 0),    Event(5, v, 0, 0)};
}

// A complete pattern whose bullet b moves b right and b + 1 down after 50 + b ms.
Json::Value Pattern() {
  Json::Value doc(Json::objectValue);
  doc["Events"] = Json::Value(Json::arrayValue);
  for (int b = 0; b < 30; ++b)
    for (const Json::Value& e : BulletEvents(false, false, b, b + 1, 50 + b)) doc["Events"].append(e);
  return doc;
}

class ShootEditorTest : public testing::Test {
 protected:
  void SetUp() override {
    paneltest::UseSourceSkin();
    RegisterPanelControls();
    for (int gun = 0; gun < 4; ++gun) defaults_.Write(GunFile(gun), CJsonFile::FileText(Pattern()));
  }

  // Builds the panel and sets it up as the mouse page does (folders, init, gun 0, bullet 0).
  CShootControlUI* Open(bool select = true) {
    panel_ = paneltest::BuildPanel<CShootControlUI>(L"XML\\CustomControlXML\\ShootControl.xml", manager_);
    if (panel_ == nullptr) return nullptr;
    panel_->SetShootDataFolder(Folder(user_));
    panel_->SetDefaultShootDataFolder(Folder(defaults_));
    panel_->InitShootPanel();
    if (select) {
      panel_->SelectGun(0);
      panel_->SelectBullet(0);
    }
    return panel_;
  }
  static CDuiString Folder(const TempFolder& folder) { return folder.WidePath(""); }

  CControlUI* C(const std::wstring& name) { return manager_.FindControl(name.c_str()); }
  COptionUI* Opt(const std::wstring& name) { return static_cast<COptionUI*>(C(name)); }
  std::wstring Text(const std::wstring& name) { return Str(C(name)->GetText()); }
  void Type(const std::wstring& name, const std::wstring& text) { C(name)->SetText(text.c_str()); }
  Json::Value UserDoc(int gun) { return Parse(user_.Read(GunFile(gun))); }
  // The values the editor shows: x check, y check, x, y, delay.
  std::vector<std::wstring> Shown() {
    return {Opt(L"bullet_x_check")->IsSelected() ? L"left" : L"right",
            Opt(L"bullet_y_check")->IsSelected() ? L"up" : L"down", Text(L"bullet_x_eidt"), Text(L"bullet_y_eidt"),
            Text(L"bullet_delay_eidt")};
  }
  bool NoTemporaryFiles(const TempFolder& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".tmp") return false;
    return true;
  }

  TempFolder user_;
  TempFolder defaults_;
  TempFolder outside_;
  CPaintManagerUI manager_;
  CShootControlUI* panel_ = nullptr;
};

TEST_F(ShootEditorTest, InitCreatesMissingAndSetsDamagedFilesAside) {
  user_.Write(GunFile(1), "{ not json");
  user_.Write(GunFile(2), "[1, 2, 3]");  // JSON, but not a shoot file
  Json::Value own = Pattern();
  own["Events"][3]["Button"] = 77;
  const std::string ownText = CJsonFile::FileText(own);
  user_.Write(GunFile(3), ownText);

  ASSERT_NE(Open(), nullptr);
  EXPECT_TRUE(panel_->HasAllControls());
  EXPECT_EQ(user_.Read(GunFile(0)), defaults_.Read(GunFile(0)));
  EXPECT_EQ(user_.Read(GunFile(1)), defaults_.Read(GunFile(1)));
  EXPECT_EQ(user_.Read(GunFile(1) + ".bad"), "{ not json");
  EXPECT_EQ(user_.Read(GunFile(2)), defaults_.Read(GunFile(2)));
  EXPECT_EQ(user_.Read(GunFile(2) + ".bad"), "[1, 2, 3]");
  EXPECT_EQ(user_.Read(GunFile(3)), ownText);
  EXPECT_FALSE(user_.Exists(GunFile(3) + ".bad"));
  EXPECT_TRUE(NoTemporaryFiles(user_));
}

TEST_F(ShootEditorTest, SelectionClampsAndShowsTheBullet) {
  for (int gun = 0; gun < 4; ++gun) user_.Write(GunFile(gun), defaults_.Read(GunFile(gun)));
  ASSERT_NE(Open(false), nullptr);
  // Right after construction no bullet is selected: the next one is bullet 0.
  EXPECT_EQ(panel_->GetSelectedBullet(), -1);
  panel_->SelectNextBullet();
  EXPECT_EQ(panel_->GetSelectedBullet(), 0);
  struct Case {
    const char* name;
    int gun, bullet;  // asked for
    int gotGun, gotBullet;
  };
  const Case cases[] = {{"in range", 2, 7, 2, 7},
                        {"gun below range", -1, 0, 0, 0},
                        {"above range", 9, 30, 3, 29},
                        {"bullet far below", 1, -100, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel_->SelectGun(c.gun);
    panel_->SelectBullet(c.bullet);
    EXPECT_EQ(panel_->GetSelectedGun(), c.gotGun);
    EXPECT_EQ(panel_->GetSelectedBullet(), c.gotBullet);
    for (int g = 0; g < 4; ++g) EXPECT_EQ(Opt(L"shoot_gun_op_" + std::to_wstring(g))->IsSelected(), g == c.gotGun);
    for (int b = 0; b < 30; ++b) EXPECT_EQ(Opt(L"bullet_op_" + std::to_wstring(b))->IsSelected(), b == c.gotBullet);
    EXPECT_EQ(static_cast<CTabLayoutUI*>(C(L"shoot_image_display_switch"))->GetCurSel(), c.gotGun);
    EXPECT_EQ(Text(L"bullet_select_index"), std::to_wstring(c.gotBullet + 1));
    const int b = c.gotBullet;
    EXPECT_EQ(Shown(), (std::vector<std::wstring>{L"right", L"down", std::to_wstring(b), std::to_wstring(b + 1),
                                                  std::to_wstring(50 + b)}));
  }
  panel_->SelectBullet(0);
  panel_->SelectPrevBullet();
  EXPECT_EQ(panel_->GetSelectedBullet(), 0);
  panel_->SelectBullet(29);
  panel_->SelectNextBullet();
  EXPECT_EQ(panel_->GetSelectedBullet(), 29);
  panel_->SelectPrevBullet();
  EXPECT_EQ(panel_->GetSelectedBullet(), 28);
}

TEST_F(ShootEditorTest, ShowReadsDirectionsAndValuesWithinBounds) {
  struct Case {
    const char* name;
    Json::Value horizontal, vertical;  // events 6b+2 and 6b+3
    std::vector<std::wstring> shown;
  };
  auto ev = [](Json::Value action, Json::Value button, Json::Value delay) {
    Json::Value e(Json::objectValue);
    e["Action"] = action;
    e["Button"] = button;
    e["Delay"] = delay;
    return e;
  };
  const std::vector<Case> cases = {
      {"down in any case", ev("DOWN", 3, 5), ev("Down", 4, 60), {L"left", L"up", L"3", L"4", L"60"}},
      {"other texts are up", ev("downward", 3, 5), ev("", 4, 60), {L"right", L"down", L"3", L"4", L"60"}},
      {"a number as action", ev(1, 3, 5), ev(true, 4, 60), {L"right", L"down", L"3", L"4", L"60"}},
      {"decimal texts", ev("down", "12", 5), ev("up", " 7", "250ms"), {L"left", L"down", L"12", L"7", L"250"}},
      {"beyond the device's bounds",
       ev("up", 300, 5),
       ev("up", -4, 70000),
       {L"right", L"down", L"255", L"0", L"65535"}},
      {"reals and huge numbers",
       ev("up", 2.9, 5),
       ev("up", 1e30, "99999999999999999999999"),  // a real beyond every integer is the end it lies towards
       {L"right", L"down", L"2", L"255", L"65535"}},
      {"events that are no objects", Json::Value(5), Json::Value("x"), {L"right", L"down", L"0", L"0", L"0"}},
  };
  ASSERT_NE(Open(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value doc = Pattern();
    doc["Events"][6 * 4 + 2] = c.horizontal;
    doc["Events"][6 * 4 + 3] = c.vertical;
    user_.Write(GunFile(1), CJsonFile::FileText(doc));
    panel_->SelectGun(1);
    panel_->SelectBullet(4);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(Str(C(L"bullet_x_check")->GetTextKey()),
              c.shown[0] == L"left" ? L"mouse_move_to_left_text" : L"mouse_move_to_right_text");
    EXPECT_EQ(Str(C(L"bullet_y_check")->GetTextKey()),
              c.shown[1] == L"up" ? L"mouse_move_to_up_text" : L"mouse_move_to_down_text");
  }
  // A file that is no shoot file, or none at all, shows zeros.
  for (const char* text : {"", "[]", "{\"Events\": {}}"}) {
    SCOPED_TRACE(text);
    user_.Write(GunFile(2), text);
    panel_->SelectGun(2);
    panel_->SelectBullet(0);
    EXPECT_EQ(Shown(), (std::vector<std::wstring>{L"right", L"down", L"0", L"0", L"0"}));
  }
}

TEST_F(ShootEditorTest, SaveWritesTheBulletAndKeepsEverythingElse) {
  ASSERT_NE(Open(), nullptr);
  Json::Value doc = Pattern();
  doc["Name"] = "my pattern";
  doc["Events"][6 * 3 + 2]["Note"] = "kept";
  user_.Write(GunFile(2), CJsonFile::FileText(doc));

  struct Case {
    const char* name;
    bool left, up;
    std::wstring x, y, delay;
    int gotX, gotY, gotDelay;
  };
  const Case cases[] = {
      {"plain numbers", true, false, L"12", L"30", L"95", 12, 30, 95},
      {"signs, blanks and units", false, true, L" +7", L"-3", L"120ms", 7, 0, 120},
      {"no number", true, true, L"abc", L"", L"x1", 0, 0, 0},
      {"beyond the device's bounds", false, false, L"300", L"256", L"99999999999999999999", 255, 255, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel_->SelectGun(2);
    panel_->SelectBullet(3);
    Opt(L"bullet_x_check")->Selected(c.left, false);
    Opt(L"bullet_y_check")->Selected(c.up, false);
    Type(L"bullet_x_eidt", c.x);
    Type(L"bullet_y_eidt", c.y);
    Type(L"bullet_delay_eidt", c.delay);
    ASSERT_TRUE(panel_->SaveCurrentBullet());

    Json::Value expected = doc;
    const std::vector<Json::Value> six = BulletEvents(c.left, c.up, c.gotX, c.gotY, c.gotDelay);
    for (int i = 0; i < 6; ++i) {
      Json::Value e = six[static_cast<size_t>(i)];
      if (i == 2) e["Note"] = "kept";
      expected["Events"][6 * 3 + i] = e;
    }
    EXPECT_EQ(UserDoc(2), expected);
    EXPECT_EQ(user_.Read(GunFile(2)), CJsonFile::FileText(expected));
    // Shown again from the file.
    panel_->SelectBullet(0);
    panel_->SelectBullet(3);
    EXPECT_EQ(Shown(),
              (std::vector<std::wstring>{c.left ? L"left" : L"right", c.up ? L"up" : L"down", std::to_wstring(c.gotX),
                                         std::to_wstring(c.gotY), std::to_wstring(c.gotDelay)}));
  }
  EXPECT_TRUE(NoTemporaryFiles(user_));
}

TEST_F(ShootEditorTest, SaveIntoAFileThatIsNoShootFile) {
  ASSERT_NE(Open(), nullptr);
  auto typeBullet = [&] {
    Opt(L"bullet_x_check")->Selected(true, false);
    Opt(L"bullet_y_check")->Selected(false, false);
    Type(L"bullet_x_eidt", L"9");
    Type(L"bullet_y_eidt", L"8");
    Type(L"bullet_delay_eidt", L"70");
  };
  const std::vector<Json::Value> typed = BulletEvents(true, false, 9, 8, 70);

  // With its default at hand the file starts from it: the other bullets keep their values.
  user_.Write(GunFile(1), "{\"Events\": 3}");
  panel_->SelectGun(1);
  panel_->SelectBullet(2);
  typeBullet();
  ASSERT_TRUE(panel_->SaveCurrentBullet());
  Json::Value expected = Pattern();
  for (int i = 0; i < 6; ++i) expected["Events"][12 + i] = typed[static_cast<size_t>(i)];
  EXPECT_EQ(UserDoc(1), expected);
  EXPECT_EQ(user_.Read(GunFile(1) + ".bad"), "{\"Events\": 3}");

  // Without a default: bullet 0 gives the six events alone, bullet 2 twelve nulls before them.
  std::filesystem::remove(defaults_.Path(GunFile(3)));
  for (int bullet : {0, 2}) {
    SCOPED_TRACE(bullet);
    std::filesystem::remove(user_.Path(GunFile(3)));
    panel_->SelectGun(3);
    panel_->SelectBullet(bullet);
    typeBullet();
    ASSERT_TRUE(panel_->SaveCurrentBullet());
    Json::Value alone(Json::objectValue);
    alone["Events"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < 6 * bullet; ++i) alone["Events"].append(Json::Value());
    for (const Json::Value& e : typed) alone["Events"].append(e);
    EXPECT_EQ(UserDoc(3), alone);
  }
}

TEST_F(ShootEditorTest, ImportTakesShootFilesOnly) {
  ASSERT_NE(Open(), nullptr);
  panel_->SelectGun(1);
  panel_->SelectBullet(5);
  const std::string before = user_.Read(GunFile(1));

  // Refused: the gun's file stays as it was.
  const std::vector<std::pair<const char*, std::string>> refused = {{"not JSON", "Events: 1"},
                                                                    {"an array", "[{\"Events\": []}]"},
                                                                    {"events not an array", "{\"Events\": {}}"},
                                                                    {"no events", "{\"Name\": \"x\"}"},
                                                                    {"empty", ""}};
  for (const auto& [name, text] : refused) {
    SCOPED_TRACE(name);
    outside_.Write("import.shoot", text);
    EXPECT_FALSE(panel_->ImportShootData(outside_.WidePath("import.shoot")));
    EXPECT_EQ(user_.Read(GunFile(1)), before);
  }
  EXPECT_FALSE(panel_->ImportShootData(outside_.WidePath("missing.shoot")));
  EXPECT_FALSE(panel_->ImportShootData(L""));
  EXPECT_EQ(user_.Read(GunFile(1)), before);
  // Larger than any file of the program may be.
  outside_.Write("huge.shoot", "{\"Events\": [" + std::string(CJsonFile::kMaxFileSize, ' ') + "]}");
  EXPECT_FALSE(panel_->ImportShootData(outside_.WidePath("huge.shoot")));
  EXPECT_EQ(user_.Read(GunFile(1)), before);

  // A shoot file within bounds is copied byte for byte and shown at once.
  Json::Value good = Pattern();
  good["Events"][6 * 5 + 2]["Action"] = "down";
  good["Events"][6 * 5 + 2]["Button"] = 42;
  const std::string goodText = "// exported\n" + CJsonFile::FileText(good);
  outside_.Write("good.shoot", goodText);
  ASSERT_TRUE(panel_->ImportShootData(outside_.WidePath("good.shoot")));
  EXPECT_EQ(user_.Read(GunFile(1)), goodText);
  EXPECT_EQ(Shown(), (std::vector<std::wstring>{L"left", L"down", L"42", L"6", L"55"}));

  // Values beyond what the device holds, texts for numbers and surplus events are brought into form.
  Json::Value rough = Pattern();
  rough["Events"][0]["Type"] = 300;
  rough["Events"][6 * 5 + 2]["Button"] = "17";
  rough["Events"][6 * 5 + 2]["Action"] = "DOWN";
  rough["Events"][6 * 5 + 3]["Button"] = 1000;
  rough["Events"][6 * 5 + 3]["Delay"] = -20;
  rough["Events"][6 * 5 + 3]["Extra"] = "kept";
  for (int i = 0; i < 40; ++i) rough["Events"].append(Event(1, "down", 1, 1));
  outside_.Write("rough.shoot", CJsonFile::FileText(rough));
  ASSERT_TRUE(panel_->ImportShootData(outside_.WidePath("rough.shoot")));
  Json::Value conformed = Pattern();
  conformed["Events"][0]["Type"] = 127;
  conformed["Events"][6 * 5 + 2]["Button"] = 17;
  conformed["Events"][6 * 5 + 2]["Action"] = "down";
  conformed["Events"][6 * 5 + 3]["Button"] = 255;
  conformed["Events"][6 * 5 + 3]["Delay"] = 0;
  conformed["Events"][6 * 5 + 3]["Extra"] = "kept";
  EXPECT_EQ(UserDoc(1), conformed);
  EXPECT_EQ(Shown(), (std::vector<std::wstring>{L"left", L"down", L"17", L"255", L"0"}));
  // The source is left as it was.
  EXPECT_EQ(Parse(outside_.Read("rough.shoot")), rough);
  EXPECT_TRUE(NoTemporaryFiles(user_));
}

TEST_F(ShootEditorTest, ExportAndResetCopyFilesOnDisk) {
  ASSERT_NE(Open(), nullptr);
  Json::Value own = Pattern();
  own["Events"][2]["Button"] = 99;
  const std::string ownText = CJsonFile::FileText(own);
  user_.Write(GunFile(2), ownText);
  panel_->SelectGun(2);
  panel_->SelectBullet(0);
  // Typed but not saved: the export takes the file, not the edits.
  Type(L"bullet_x_eidt", L"5");
  outside_.Write("out.shoot", "older export");
  ASSERT_TRUE(panel_->ExportShootData(outside_.WidePath("out.shoot")));
  EXPECT_EQ(outside_.Read("out.shoot"), ownText);
  EXPECT_FALSE(panel_->ExportShootData(L""));

  // Reset copies the default over the file and shows it.
  ASSERT_TRUE(panel_->ResetCurrentGun());
  EXPECT_EQ(user_.Read(GunFile(2)), defaults_.Read(GunFile(2)));
  EXPECT_EQ(Text(L"bullet_x_eidt"), L"0");

  // Without a source nothing is touched.
  std::filesystem::remove(defaults_.Path(GunFile(2)));
  user_.Write(GunFile(2), ownText);
  EXPECT_FALSE(panel_->ResetCurrentGun());
  EXPECT_EQ(user_.Read(GunFile(2)), ownText);
  std::filesystem::remove(user_.Path(GunFile(2)));
  EXPECT_FALSE(panel_->ExportShootData(outside_.WidePath("out.shoot")));
  EXPECT_EQ(outside_.Read("out.shoot"), ownText);
  EXPECT_FALSE(panel_->ResetShootData(4));
  EXPECT_TRUE(NoTemporaryFiles(user_));
  EXPECT_TRUE(NoTemporaryFiles(outside_));
}

TEST_F(ShootEditorTest, TheShippedDefaultsAreCompletePatterns) {
  const std::string shipped = std::string(PERICONF_DEFAULT_DATA_DIR) + "/";
  for (int gun = 0; gun < 4; ++gun) {
    SCOPED_TRACE(gun);
    Json::Value doc = CJsonFile::ReadJsonFile(CDuiString(std::wstring(shipped.begin(), shipped.end()).c_str()) +
                                              ShootFile::FileName(gun));
    ASSERT_TRUE(ShootFile::HasShape(doc));
    EXPECT_EQ(doc["Events"].size(), ShootFile::kEventCount);
    // Already in the form the device takes.
    EXPECT_FALSE(ShootFile::Conform(doc));
  }
}

TEST_F(ShootEditorTest, ALayoutWithoutTheEditsSavesNothing) {
  ASSERT_NE(Open(), nullptr);
  CControlUI* edit = C(L"bullet_delay_eidt");
  static_cast<CContainerUI*>(edit->GetParent())->Remove(edit);
  panel_->InitShootPanel();
  EXPECT_FALSE(panel_->HasAllControls());
  const std::string before = user_.Read(GunFile(0));
  EXPECT_FALSE(panel_->SaveCurrentBullet());
  EXPECT_EQ(user_.Read(GunFile(0)), before);
  panel_->SelectBullet(3);  // still shows what it can
  EXPECT_EQ(Text(L"bullet_x_eidt"), L"3");
}

}  // namespace
