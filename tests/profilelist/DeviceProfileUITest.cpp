// The profile list control on the skin's own layout, over a real device folder under a local
// application-data folder of the test's own.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <stdlib.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <UIlib.h>
#include <plat/clock.h>
#include <plat/debug.h>

#include "DeviceProfileUI.h"
#include "JsonFile.h"
#include "ProfileListFile.h"
#include "StringHelpers.h"
#include "../common/WriteFailures.h"

using namespace DuiLib;
namespace fs = std::filesystem;

namespace {

// What the main window's layout callback does for the profile control's tag.
class ProfileCallback : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(LPCTSTR pstrClass) override {
    return _wcsicmp(pstrClass, L"DeviceProfile") == 0 ? new CDeviceProfileUI() : nullptr;
  }
};

// Selection notifications only: selecting a profile also moves the focus to the combo, as it should.
class NotifyRecorder : public INotifyUI {
 public:
  void Notify(TNotifyUI& msg) override {
    if (msg.sType == L"setfocus" || msg.sType == L"killfocus") return;
    if (msg.pSender != nullptr) events.push_back(std::wstring(msg.sType) + L":" + std::wstring(msg.pSender->GetName()));
  }
  std::vector<std::wstring> events;
};

Json::Value Parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(Json::Reader().parse(text, v)) << text;
  return v;
}

const char kTemplate[] = R"({
  "profilename": "Default", "profileUUID": "template",
  "Device": [ { "StageDPIs": [400, 800], "CustomEQNameInfo": ["factory"], "CustomEQHzValueInfo": [0] } ]
})";

const LPCTSTR kTabs[] = {L"deng_Op_tab",   L"key_Op_tab",        L"macro_Op_tab",
                         L"system_Op_tab", L"cursor_Op_tab",     L"7241_voice_Op_tab",
                         L"magic_Op_tab",  L"About_Op_tab",      L"Virtual7.1_Op_tab"};

}  // namespace

class DeviceProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "profilelist_control_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    const char* old = getenv("XDG_DATA_HOME");
    hadDataHome_ = old != nullptr;
    if (old != nullptr) oldDataHome_ = old;
    fs::create_directories(root_ / "data");
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    fs::create_directories(root_ / "DefaultData");
    WriteFile(root_ / "DefaultData" / "mouse.Json", kTemplate);
    templatePath_ = Wide(root_ / "DefaultData") + L"\\mouse.Json";
    CPaintManagerUI::SetResourcePath(CDuiString(Wide(fs::path(PERICONF_SKIN_DIR)).GetData()));
    manager_.AddNotifier(&notifications_);
  }

  void TearDown() override {
    CResourceManager::GetInstance()->SetDefaultResourceText(false);
    CResourceManager::GetInstance()->ResetTextMap();
    if (hadDataHome_)
      setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    fs::remove_all(root_);
  }

  static CDuiString Wide(const fs::path& p) { return CDuiString(p.wstring().c_str()); }

  static void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // The device folder as a page computes it: local application data, product folder, device folder.
  CDuiString DeviceFolder() {
    wchar_t buf[520] = {};
    EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_LOCAL_APPDATA, TRUE));
    CDuiString path = CDuiString(buf) + L"\\KORVA-R512Zedar";
    CreateDirectoryW(path, nullptr);
    path += L"\\mouse";
    CreateDirectoryW(path, nullptr);
    return path + L"\\";
  }
  fs::path Folder() const { return root_ / "data" / "KORVA-R512Zedar" / "mouse"; }
  fs::path ListFile() const { return Folder() / "ProfileList.ini"; }
  fs::path ProfileFile(const std::string& uuid) const { return Folder() / (uuid + ".Json"); }

  Json::Value List() const { return CJsonFile::ReadJsonFile(Wide(ListFile())); }
  Json::Value Profile(const std::string& uuid) const { return CJsonFile::ReadJsonFile(Wide(ProfileFile(uuid))); }

  // A list of the given names with UUIDs "u0", "u1", ... and a profile file for each.
  void WriteList(const std::vector<std::string>& names, const Json::Value& select) {
    fs::create_directories(Folder());
    Json::Value doc(Json::objectValue);
    for (size_t i = 0; i < names.size(); ++i) {
      std::string uuid = "u" + std::to_string(i);
      Json::Value entry;
      entry["profilename"] = names[i];
      entry["profileUUID"] = uuid;
      entry["profileislink"] = 0;
      entry["profilelinkmame"] = "";
      doc["profilelist"].append(entry);
      Json::Value profile = Parse(kTemplate);
      profile["profilename"] = names[i];
      profile["profileUUID"] = uuid;
      profile["Device"][0]["StageDPIs"][0] = static_cast<int>(1000 + i);
      CJsonFile::WriteJsonFile(Wide(ProfileFile(uuid)), profile);
    }
    if (!select.isNull()) doc["profileselect"] = select;
    CJsonFile::WriteJsonFile(Wide(ListFile()), doc);
  }

  // Builds the control from the skin's layout, as a device page of the type would, and loads it.
  CDeviceProfileUI* Build(int deviceType = 2, bool load = true) { return BuildOn(manager_, deviceType, load); }
  CDeviceProfileUI* BuildOn(CPaintManagerUI& manager, int deviceType = 2, bool load = true) {
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"XML\\CustomControlXML\\DeviceProfile.xml", nullptr, &callback_, &manager);
    EXPECT_NE(root, nullptr) << builder.GetLastErrorMessage();
    manager.AttachDialog(root);
    // The layout's root is the control itself, so that a page finds it as "DeviceProfileItem".
    auto* control = dynamic_cast<CDeviceProfileUI*>(root);
    EXPECT_NE(control, nullptr);
    EXPECT_EQ(manager.FindControl(L"DeviceProfileItem"), root);
    control->SetDeviceType(deviceType);
    control->SetProfilePaths(DeviceFolder(), templatePath_);
    if (load) control->LoadProfileList();
    return control;
  }

  CComboUI* Combo(CPaintManagerUI* manager = nullptr) {
    return static_cast<CComboUI*>((manager != nullptr ? *manager : manager_).FindControl(L"device_profile_combo"));
  }
  COptionUI* Option(LPCTSTR name) { return static_cast<COptionUI*>(manager_.FindControl(name)); }
  std::vector<std::string> Items(CPaintManagerUI* manager = nullptr) {
    std::vector<std::string> out;
    CComboUI* combo = Combo(manager);
    for (int i = 0; i < combo->GetCount(); ++i) out.push_back(WideToUtf8(combo->GetItemAt(i)->GetText()));
    return out;
  }
  std::vector<std::string> ListNames() {
    std::vector<std::string> out;
    Json::Value list = List();
    for (const Json::Value& e : list["profilelist"]) out.push_back(e["profilename"].asString());
    return out;
  }
  std::string Uuid(int index) { return List()["profilelist"][index]["profileUUID"].asString(); }
  std::string Narrow(const CDuiString& s) { return WideToUtf8(s); }

  fs::path root_;
  bool hadDataHome_ = false;
  std::string oldDataHome_;
  CDuiString templatePath_;
  ProfileCallback callback_;
  NotifyRecorder notifications_;
  CPaintManagerUI manager_;
};

// --- loading ------------------------------------------------------------------------------------

TEST_F(DeviceProfileTest, FirstStartCreatesProfile1FromTheTemplate) {
  CDeviceProfileUI* control = Build();
  Json::Value list = List();
  ASSERT_EQ(list["profilelist"].size(), 1u);
  const Json::Value& entry = list["profilelist"][0];
  EXPECT_EQ(entry["profilename"].asString(), "Profile1");
  std::string uuid = entry["profileUUID"].asString();
  EXPECT_EQ(uuid.size(), 23u);
  EXPECT_EQ(entry["profileislink"], Json::Value(0));
  EXPECT_EQ(entry["profilelinkmame"], Json::Value(""));
  EXPECT_EQ(list["profileselect"], Json::Value(0));

  Json::Value profile = Profile(uuid);
  Json::Value expected = Parse(kTemplate);
  expected["profilename"] = "Profile1";
  expected["profileUUID"] = uuid;
  EXPECT_EQ(profile, expected);

  EXPECT_EQ(Items(), std::vector<std::string>{"Profile1"});
  EXPECT_EQ(control->GetCurSel(), 0);
  EXPECT_EQ(Narrow(control->GetNameEditText()), "Profile1");
  EXPECT_EQ(Narrow(control->GetCurrentProfileUUID()), uuid);
}

TEST_F(DeviceProfileTest, WithoutTemplateTheFirstProfileHoldsOnlyItsNameAndUuid) {
  fs::remove(root_ / "DefaultData" / "mouse.Json");
  Build();
  Json::Value expected(Json::objectValue);
  expected["profilename"] = "Profile1";
  expected["profileUUID"] = Uuid(0);
  EXPECT_EQ(Profile(Uuid(0)), expected);
}

TEST_F(DeviceProfileTest, EmptyListStartsAfreshKeepingOtherMembers) {
  fs::create_directories(Folder());
  WriteFile(ListFile(), R"({"profilelist": [], "profileselect": 3, "extra": "kept"})");
  Build();
  Json::Value list = List();
  EXPECT_EQ(ListNames(), std::vector<std::string>{"Profile1"});
  EXPECT_EQ(list["profileselect"], Json::Value(0));
  EXPECT_EQ(list["extra"], Json::Value("kept"));
  EXPECT_TRUE(fs::exists(ProfileFile(Uuid(0))));
  EXPECT_FALSE(fs::exists(Folder() / "ProfileList.ini.bad"));
}

// A list that names no profile of the folder (empty, or naming only files that are gone), found at the
// start or written while the control shows the list: made again from the profile files the folder holds,
// written and logged, so that no later start orphans them for a new profile; a list naming one profile that
// is there, and one that names none while the folder holds none either, stay as they are.
TEST_F(DeviceProfileTest, AListThatNamesNoProfileOfTheFolderIsMadeAgainFromItsProfileFiles) {
  const std::string empty = R"({"profilelist": [], "profileselect": 1, "extra": "kept"})";
  const std::string gone = R"({"profilelist": [{"profilename": "Gone", "profileUUID": "gone"}], "profileselect": 0})";
  const std::string partly =
      R"({"profilelist": [{"profilename": "Gone", "profileUUID": "gone"}, {"profilename": "Work", "profileUUID": "2024_01_01_10_00_00_001"}]})";
  struct Case {
    const char* what;
    std::string list;
    bool profiles;                    // the folder holds the two profile files
    std::vector<std::string> after;   // the list's names then
  };
  const std::vector<std::string> rebuilt = {"Work", "work(1)"};
  const Case cases[] = {
      {"empty", empty, true, rebuilt},
      {"naming only a file that is gone", gone, true, rebuilt},
      {"naming one that is there", partly, true, {"Gone", "Work"}},
      // Taken as it stands: its page makes the file again.
      {"naming only a file that is gone, none there", gone, false, {"Gone"}},
      {"empty, none there", empty, false, {}},
  };
  for (bool running : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (running ? ", written while shown" : ", found at the start"));
      fs::remove_all(Folder());
      fs::create_directories(Folder());
      std::vector<std::string> uuids;
      if (c.profiles) {
        // Two profiles of ours, named alike but for case, and what else the folder may hold.
        for (const auto& [uuid, name] : {std::pair{"2024_01_01_10_00_00_001", "Work"}, {"2024_01_01_10_00_00_002", "work"}}) {
          Json::Value profile = Parse(kTemplate);
          profile["profilename"] = name;
          profile["profileUUID"] = uuid;
          CJsonFile::WriteJsonFile(Wide(ProfileFile(uuid)), profile);
          uuids.push_back(uuid);
        }
      }
      WriteFile(Folder() / "device_record.json", R"({"form": 2, "devices": {}})");
      WriteFile(Folder() / "other.Json", R"({"a": 1})");
      WriteFile(Folder() / "broken.Json", "{{{");
      WriteFile(Folder() / "aside.Json.bad", kTemplate);
      plat::DebugCapture log;
      CDeviceProfileUI* control = nullptr;
      if (running) {
        // Shown with a list of its own; then the list is written so and the control follows it.
        WriteFile(ListFile(), R"({"profilelist": [{"profilename": "Shown", "profileUUID": "shown"}], "profileselect": 0})");
        CJsonFile::WriteJsonFile(Wide(ProfileFile("shown")), Parse(kTemplate));
        control = Build();
        fs::remove(ProfileFile("shown"));
        WriteFile(ListFile(), c.list);
        control->FollowListFile();
      } else {
        WriteFile(ListFile(), c.list);
        control = Build();
      }
      // An empty list with no profile there: as at a first start, or, followed, the list as shown written back.
      std::vector<std::string> expected = c.after;
      if (expected.empty()) expected = {running ? "Shown" : "Profile1"};
      EXPECT_EQ(ListNames(), expected) << ReadFile(ListFile());
      EXPECT_EQ(Items(), expected);
      const bool remade = c.after == rebuilt;
      if (remade) {
        EXPECT_EQ(Uuid(0), uuids[0]);
        EXPECT_EQ(Uuid(1), uuids[1]);
        EXPECT_TRUE(Profile(uuids[0]).isObject());
        if (!running) {
          EXPECT_EQ(List()["profileselect"].asInt(), c.list == empty ? 1 : 0) << "the stored selection, kept";
          EXPECT_EQ(List()["extra"].asString(), c.list == empty ? "kept" : "");
        }
      }
      size_t told = 0;
      for (const std::string& line : log.Lines()) told += line.find("it is made again from the profile files there (2)") != std::string::npos;
      EXPECT_EQ(told, remade ? 1u : 0u);
      // Nothing else of the folder was taken or touched, and no profile was made from the template but at a
      // first start.
      EXPECT_EQ(ReadFile(Folder() / "broken.Json"), "{{{");
      EXPECT_EQ(ReadFile(Folder() / "other.Json"), R"({"a": 1})");
      EXPECT_TRUE(fs::exists(Folder() / "aside.Json.bad"));
      size_t profiles = 0;
      for (const auto& entry : fs::directory_iterator(Folder())) profiles += entry.path().extension() == ".Json";
      const bool firstStart = expected == std::vector<std::string>{"Profile1"};
      EXPECT_EQ(profiles, uuids.size() + 2 + (firstStart ? 1 : 0)) << "the profiles, other.Json and broken.Json";
      // Read again, the list is taken as it stands.
      CPaintManagerUI again;
      BuildOn(again);
      EXPECT_EQ(Items(&again), expected);
      (void)control;
    }
}

TEST_F(DeviceProfileTest, DamagedListIsKeptAsideBeforeTheDefaultReplacesIt) {
  fs::create_directories(Folder());
  const std::string damaged = "{\"profilelist\": [{\"profilename\": \"Mine\", \"profileUUID\": \"u0\"";
  WriteFile(ListFile(), damaged);
  WriteFile(Folder() / "ProfileList.ini.bad", "an older damaged list");
  WriteFile(ProfileFile("u0"), "{}");
  Build();
  EXPECT_EQ(ReadFile(Folder() / "ProfileList.ini.bad"), "an older damaged list");
  EXPECT_EQ(ReadFile(Folder() / "ProfileList.ini.bad.1"), damaged);
  EXPECT_EQ(ListNames(), std::vector<std::string>{"Profile1"});
  EXPECT_EQ(Items(), std::vector<std::string>{"Profile1"});
  EXPECT_TRUE(fs::exists(ProfileFile("u0")));

  // Lists that parse but whose entries the default would drop: kept aside whole in the same way.
  const struct {
    const char* kind;
    std::string bytes;
  } kinds[] = {
      {"no \"profilelist\"", R"({"profileList": [{"profilename": "Mine", "profileUUID": "u0"}]})"},
      {"the list's key name not UTF-8", "{\"profilelis\xE9\": [{\"profilename\": \"Mine\", \"profileUUID\": \"u0\"}]}"},
      {"an entry's key name not UTF-8", "{\"profilelist\": [{\"profilename\": \"Mine\", \"profileUUI\xC0\xAF\": \"u0\"}]}"},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    WriteFile(ListFile(), k.bytes);
    WriteFile(ProfileFile("u0"), "{}");
    plat::DebugCapture log;
    Build();
    EXPECT_EQ(ReadFile(Folder() / "ProfileList.ini.bad"), k.bytes);
    EXPECT_TRUE(log.Contains("damaged file"));
    EXPECT_EQ(ListNames(), std::vector<std::string>{"Profile1"});
    EXPECT_TRUE(fs::exists(ProfileFile("u0")));
  }
}

TEST_F(DeviceProfileTest, EntriesThatNameNoPlainFileAreDroppedAndTheListKeptAside) {
  const Json::Value bad[] = {Json::Value(), Json::Value(""), Json::Value(7), Json::Value("../u0"),
                             Json::Value("a\\b"), Json::Value("c:x")};
  for (const Json::Value& uuid : bad) {
    SCOPED_TRACE(uuid.toStyledString());
    fs::remove_all(Folder());
    WriteList({"A", "B"}, Json::Value(1));
    Json::Value doc = List();
    doc["profilelist"][1]["profileUUID"] = uuid;
    CJsonFile::WriteJsonFile(Wide(ListFile()), doc);
    const std::string before = ReadFile(ListFile());
    plat::DebugCapture log;
    Build();
    EXPECT_EQ(Items(), std::vector<std::string>{"A"});
    EXPECT_EQ(ListNames(), std::vector<std::string>{"A"});
    EXPECT_EQ(ReadFile(Folder() / "ProfileList.ini.bad"), before);
    EXPECT_TRUE(log.Contains("entry 1 names no plain profile file"));
  }
  // When no entry is left the list is made from the profile files the folder holds; with none there the
  // page gets a profile of its own, as at first start.
  for (bool fileThere : {true, false}) {
    SCOPED_TRACE(fileThere ? "its file there" : "its file gone");
    fs::remove_all(Folder());
    WriteList({"A"}, Json::Value(0));
    if (!fileThere) fs::remove(ProfileFile("u0"));
    Json::Value doc = List();
    doc["profilelist"][0]["profileUUID"] = Json::Value();
    CJsonFile::WriteJsonFile(Wide(ListFile()), doc);
    CDeviceProfileUI* control = Build();
    EXPECT_EQ(Items(), std::vector<std::string>{fileThere ? "A" : "Profile1"});
    EXPECT_EQ(Narrow(control->GetCurrentProfileUUID()), Uuid(0));
    if (fileThere) {
      EXPECT_EQ(Uuid(0), "u0");
    }
    EXPECT_TRUE(fs::exists(ProfileFile(Uuid(0))));
  }
}

TEST_F(DeviceProfileTest, AListPastItsBoundKeepsItsFirstEntriesAndTheWholeListAside) {
  std::vector<std::string> names;
  for (int i = 0; i < CProfileListFile::kMaxEntries + 10; ++i) names.push_back("P" + std::to_string(i));
  WriteList(names, Json::Value(0));
  const std::string before = ReadFile(ListFile());
  Build();
  EXPECT_EQ(static_cast<int>(Items().size()), CProfileListFile::kMaxEntries);
  EXPECT_EQ(Items().back(), names[CProfileListFile::kMaxEntries - 1]);
  EXPECT_EQ(static_cast<int>(ListNames().size()), CProfileListFile::kMaxEntries);
  EXPECT_EQ(ReadFile(Folder() / "ProfileList.ini.bad"), before);
}

TEST_F(DeviceProfileTest, StoredSelectionIsShownAndWrittenBack) {
  struct Case {
    Json::Value stored;
    int selected;
  };
  const Case cases[] = {{Json::Value(2), 2}, {Json::Value(), 0},     {Json::Value(-1), 0},
                        {Json::Value(3), 0}, {Json::Value("2"), 0}, {Json::Value(1.5), 0}};
  for (const Case& c : cases) {
    WriteList({"A", "B", "C"}, c.stored);
    CDeviceProfileUI* control = Build();
    EXPECT_EQ(Items(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(control->GetCurSel(), c.selected) << c.stored.toStyledString();
    EXPECT_EQ(List()["profileselect"], Json::Value(c.selected));
    EXPECT_EQ(Narrow(control->GetCurrentProfileUUID()), "u" + std::to_string(c.selected));
    EXPECT_EQ(Narrow(control->GetNameEditText()), std::string(1, static_cast<char>('A' + c.selected)));
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"A", "B", "C"}));
  }
}

TEST_F(DeviceProfileTest, SelectingRewritesTheListAndLoadingAgainReplacesTheItems) {
  WriteList({"A", "B"}, Json::Value(0));
  CDeviceProfileUI* control = Build();
  fs::remove(ListFile());
  control->SelectProfile(0, false);
  EXPECT_EQ(List()["profileselect"], Json::Value(0));  // written again for the same index
  control->SelectProfile(1, false);
  EXPECT_EQ(List()["profileselect"], Json::Value(1));
  EXPECT_EQ(Narrow(control->GetCurrentProfileUUID()), "u1");
  EXPECT_TRUE(notifications_.events.empty());

  control->LoadProfileList();
  EXPECT_EQ(Items(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(control->GetCurSel(), 1);
}

TEST_F(DeviceProfileTest, OtherProfilesAreReachedThroughTheReloadedList) {
  WriteList({"A", "B", "C"}, Json::Value(0));
  CDeviceProfileUI* control = Build();
  ASSERT_EQ(control->ReloadProfileList(), 3);
  EXPECT_EQ(control->GetProfileFilePath(2), DeviceFolder() + L"u2.Json");
}

TEST_F(DeviceProfileTest, ProfileNamesStandAsTheyAreEvenWhereTheyMatchALanguageKey) {
  // As the skin's resource list has it: the texts of controls are language keys.
  CResourceManager::GetInstance()->SetDefaultResourceText(true);
  CResourceManager::GetInstance()->AddText(L"Game", L"Spiel");
  WriteList({"Game", "B"}, Json::Value(0));
  CDeviceProfileUI* control = Build();
  EXPECT_EQ(Items(), (std::vector<std::string>{"Game", "B"}));
  EXPECT_EQ(Narrow(control->GetNameEditText()), "Game");
  control->CopyProfile();
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"Game", "B", "Game copy"}));
  control->SelectProfile(1, false);
  EXPECT_EQ(control->RenameProfile(L"Spiel"), 1);  // no profile is named Spiel
  EXPECT_EQ(control->RenameProfile(L"game"), 0);
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"Game", "Spiel", "Game copy"}));
}

// --- operation tabs ----------------------------------------------------------------------------

TEST_F(DeviceProfileTest, DeviceTypeChoosesTheShownTabs) {
  struct Case {
    int type;
    std::vector<bool> visible;  // in the order of kTabs
  };
  // Layout: the three headset tabs start hidden, the other six shown.
  const Case cases[] = {
      {1, {true, true, true, true, false, false, false, true, false}},
      {2, {true, true, true, true, true, false, false, true, false}},
      {3, {true, false, false, false, false, false, false, true, false}},
      {4, {true, false, false, true, false, false, false, true, false}},
      {5, {true, false, false, false, false, false, false, true, false}},
      {6, {true, true, true, true, true, false, false, true, false}},
      {7, {true, false, false, false, false, true, true, true, true}},
  };
  for (const Case& c : cases) {
    Build(c.type);
    for (size_t i = 0; i < std::size(kTabs); ++i)
      EXPECT_EQ(Option(kTabs[i])->IsVisible(), c.visible[i]) << "type " << c.type << " " << Narrow(kTabs[i]);
  }
}

TEST_F(DeviceProfileTest, SelectOperationTabSelectsOneAndClearsTheOthers) {
  CDeviceProfileUI* control = Build();
  const int numbers[] = {1, 2, 3, 4, 5, 6, 7, 9, 10};
  for (size_t t = 0; t < std::size(numbers); ++t) {
    control->SelectOperationTab(numbers[t]);
    for (size_t i = 0; i < std::size(kTabs); ++i)
      EXPECT_EQ(Option(kTabs[i])->IsSelected(), i == t) << numbers[t] << " " << Narrow(kTabs[i]);
  }
  for (int other : {8, 11, 0}) {
    for (LPCTSTR name : kTabs) Option(name)->Selected(true, false);
    control->SelectOperationTab(other);
    for (LPCTSTR name : kTabs)
      EXPECT_EQ(Option(name)->IsSelected(), std::wstring(name) == L"Virtual7.1_Op_tab") << other;
  }
  EXPECT_TRUE(notifications_.events.empty());
}

TEST_F(DeviceProfileTest, SelectOperationTabNeedsAllNineTabs) {
  CDeviceProfileUI* control = Build();
  CControlUI* about = manager_.FindControl(L"About_Op_tab");
  static_cast<CContainerUI*>(about->GetParent())->Remove(about);
  Option(L"key_Op_tab")->Selected(true, false);
  control->SelectOperationTab(1);
  EXPECT_FALSE(Option(L"deng_Op_tab")->IsSelected());
  EXPECT_TRUE(Option(L"key_Op_tab")->IsSelected());
}

TEST_F(DeviceProfileTest, MissingChildrenAnswerEmpty) {
  auto* bare = new CDeviceProfileUI();
  manager_.AttachDialog(bare);
  bare->SetProfilePaths(DeviceFolder(), templatePath_);
  bare->LoadProfileList();  // the list is still created, there is just nothing to show it
  EXPECT_EQ(ListNames(), std::vector<std::string>{"Profile1"});
  EXPECT_EQ(bare->GetCurSel(), -1);
  EXPECT_TRUE(bare->GetNameEditText().IsEmpty());
  EXPECT_FALSE(bare->IsProfileMenuVisible());
  bare->ShowProfileMenu(true);
  EXPECT_EQ(bare->RenameProfile(L"New"), 0);
  bare->NewProfile();
  bare->DeleteProfile();
  EXPECT_EQ(ListNames(), std::vector<std::string>{"Profile1"});
}

TEST_F(DeviceProfileTest, ProfileMenuShowsAndHides) {
  CDeviceProfileUI* control = Build();
  EXPECT_FALSE(control->IsProfileMenuVisible());
  control->ShowProfileMenu(true);
  EXPECT_TRUE(control->IsProfileMenuVisible());
  control->ShowProfileMenu(false);
  EXPECT_FALSE(control->IsProfileMenuVisible());
}

// --- new, copy, import and the limit ------------------------------------------------------------

TEST_F(DeviceProfileTest, NewTakesTheLowestFreeNameAndStoresItAsTheNextSelection) {
  WriteList({"Profile1", "PROFILE3"}, Json::Value(0));
  CDeviceProfileUI* control = Build();
  control->NewProfile();
  EXPECT_EQ(Items(), (std::vector<std::string>{"Profile1", "PROFILE3", "Profile2"}));
  EXPECT_EQ(ListNames(), Items());
  EXPECT_EQ(List()["profileselect"], Json::Value(2));
  EXPECT_EQ(control->GetCurSel(), 0);
  EXPECT_EQ(Narrow(control->GetCurrentProfileUUID()), "u0");
  std::string uuid = Uuid(2);
  Json::Value expected = Parse(kTemplate);
  expected["profilename"] = "Profile2";
  expected["profileUUID"] = uuid;
  EXPECT_EQ(Profile(uuid), expected);
  EXPECT_EQ(List()["profilelist"][2]["profileislink"], Json::Value(0));
  EXPECT_EQ(List()["profilelist"][2]["profilelinkmame"], Json::Value(""));
}

TEST_F(DeviceProfileTest, NewUuidsWithinOneMillisecondNeverShareAFile) {
  plat::ScopedVirtualClock clock(1000);  // time stands still: every identifier is made in one millisecond
  CDeviceProfileUI* control = Build();
  std::string first = Uuid(0);
  ASSERT_EQ(CJsonFile::MakeTimeStampId(), first);
  // A file under the next identifier is no one's to replace either.
  std::string stray = CProfileListFile::NextTimeStampId(first);
  WriteFile(ProfileFile(stray), "stray");
  control->NewProfile();
  control->CopyProfile();
  std::string second = CProfileListFile::NextTimeStampId(stray);
  std::string third = CProfileListFile::NextTimeStampId(second);
  EXPECT_EQ(Uuid(1), second);
  EXPECT_EQ(Uuid(2), third);
  EXPECT_EQ(ReadFile(ProfileFile(stray)), "stray");
  EXPECT_EQ(Profile(first)["profilename"], Json::Value("Profile1"));
  EXPECT_EQ(Profile(second)["profilename"], Json::Value("Profile2"));
  EXPECT_EQ(Profile(third)["profilename"], Json::Value("Profile1 copy"));
}

TEST_F(DeviceProfileTest, CopyTakesTheSourceDataUnderAFreeCopyName) {
  WriteList({"Game", "Game copy"}, Json::Value(0));
  CDeviceProfileUI* control = Build();
  control->CopyProfile();
  EXPECT_EQ(Items(), (std::vector<std::string>{"Game", "Game copy", "Game copy copy"}));
  EXPECT_EQ(ListNames(), Items());
  EXPECT_EQ(List()["profileselect"], Json::Value(0));
  EXPECT_EQ(control->GetCurSel(), 0);
  std::string uuid = Uuid(2);
  EXPECT_NE(uuid, "u0");
  Json::Value expected = Profile("u0");
  expected["profilename"] = "Game copy copy";
  expected["profileUUID"] = uuid;
  EXPECT_EQ(Profile(uuid), expected);
}

TEST_F(DeviceProfileTest, ImportNamesTheProfileAfterTheFileAndKeepsItsData) {
  WriteList({"Game", "Game(1)"}, Json::Value(1));
  CDeviceProfileUI* control = Build();
  fs::create_directories(root_ / "export");
  Json::Value imported = Parse(R"({"profilename": "Other", "profileUUID": "x", "Device": [{"StageDPIs": [3200]}]})");
  CJsonFile::WriteJsonFile(Wide(root_ / "export" / "Game.json"), imported);
  // A file named by the folder alone belongs to nobody's import.
  WriteFile(Folder() / ".Json", "keep");

  control->ImportProfile(Wide(root_ / "export") + L"\\Game.json");
  EXPECT_EQ(Items(), (std::vector<std::string>{"Game", "Game(1)", "Game(1)(2)"}));
  EXPECT_EQ(ListNames(), Items());
  EXPECT_EQ(List()["profileselect"], Json::Value(1));
  std::string uuid = Uuid(2);
  EXPECT_NE(uuid, "x");
  imported["profilename"] = "Game(1)(2)";
  imported["profileUUID"] = uuid;
  EXPECT_EQ(Profile(uuid), imported);
  EXPECT_EQ(ReadFile(Folder() / ".Json"), "keep");
  EXPECT_EQ(control->GetCurSel(), 1);
}

TEST_F(DeviceProfileTest, AFileNamedByItsExtensionAloneImportsUnderANewProfilesName) {
  WriteList({"Profile1"}, Json::Value(0));
  CDeviceProfileUI* control = Build();
  fs::create_directories(root_ / "export");
  CJsonFile::WriteJsonFile(Wide(root_ / "export" / ".json"), Parse(kTemplate));
  EXPECT_EQ(control->ImportProfile(Wide(root_ / "export") + L"\\.json"), CDeviceProfileUI::FileResult::Written);
  EXPECT_EQ(Items(), (std::vector<std::string>{"Profile1", "Profile2"}));
  EXPECT_EQ(Profile(Uuid(1))["profilename"].asString(), "Profile2");
}

// Root is not stopped by a read-only folder: a save fails by a full disk (no file of the process grows)
// or by a folder where the list's temporary file goes.
TEST_F(DeviceProfileTest, AProfileThatCannotBeAddedLeavesTheComboTheListAndTheFolderAsTheyWere) {
  WriteList({"Game"}, Json::Value(0));
  CDeviceProfileUI* control = Build();
  fs::create_directories(root_ / "export");
  CJsonFile::WriteJsonFile(Wide(root_ / "export" / "Imported.json"), Parse(kTemplate));
  const CDuiString importPath = Wide(root_ / "export") + L"\\Imported.json";
  auto folderFiles = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(Folder()))
      files[entry.path().filename().string()] = ReadFile(entry.path());
    return files;
  };
  using Result = CDeviceProfileUI::FileResult;
  const std::pair<const char*, std::function<Result()>> operations[] = {
      {"new", [&] { return control->NewProfile(); }},
      {"copy", [&] { return control->CopyProfile(); }},
      {"import", [&] { return control->ImportProfile(importPath); }},
  };
  for (const auto& [what, run] : operations) {
    for (const bool fullDisk : {true, false}) {
      SCOPED_TRACE(std::string(what) + (fullDisk ? ", full disk" : ", list blocked"));
      // After a success, the first failure, then one after the failure before.
      ASSERT_EQ(run(), Result::Written);
      const std::vector<std::string> items = Items();
      const auto files = folderFiles();
      for (int attempt = 0; attempt < 2; ++attempt) {
        Result result;
        if (fullDisk) {
          writefail::FullDisk full;
          result = run();
        } else {
          writefail::BlockedSave blocked(ListFile().string());
          result = run();
        }
        EXPECT_EQ(result, Result::NotWritten);
        EXPECT_EQ(Items(), items);
        EXPECT_EQ(folderFiles(), files) << "no half-written profile, no entry without its file";
        EXPECT_EQ(control->GetCurSel(), 0);
        EXPECT_EQ(Narrow(control->GetCurrentProfileUUID()), "u0");
      }
    }
  }
}

TEST_F(DeviceProfileTest, AnExportThatCannotBeWrittenKeepsTheFileThereAndSaysSo) {
  WriteList({"A"}, Json::Value(0));
  CDeviceProfileUI* control = Build();
  const fs::path target = root_ / "out.json";
  WriteFile(target, "kept");
  WriteFile(root_ / "file", "no folder");
  using Result = CDeviceProfileUI::FileResult;
  for (int attempt = 0; attempt < 2; ++attempt) {
    Result result;
    {
      writefail::FullDisk full;
      result = control->ExportProfile(Wide(target));
    }
    EXPECT_EQ(result, Result::NotWritten);
    {
      writefail::BlockedSave blocked(target.string());
      result = control->ExportProfile(Wide(target));
    }
    EXPECT_EQ(result, Result::NotWritten);
    EXPECT_EQ(control->ExportProfile(Wide(root_ / "file" / "out.json")), Result::NotWritten);
    EXPECT_EQ(ReadFile(target), "kept");
    EXPECT_FALSE(writefail::HoldsTemporaryFiles(root_));
  }
  EXPECT_EQ(control->ExportProfile(Wide(target)), Result::Written);
  EXPECT_EQ(CJsonFile::ReadJsonFile(Wide(target))["profileUUID"].asString(), "u0");
}

// A profile file damaged since it was loaded is set aside when it is read: an export or a copy of it
// would be a file of nothing, and is refused instead.
TEST_F(DeviceProfileTest, ADamagedProfileIsNeitherExportedNorCopied) {
  WriteList({"A"}, Json::Value(0));
  CDeviceProfileUI* control = Build();
  using Result = CDeviceProfileUI::FileResult;
  for (const char* damage : {"{\"profilename\": ", "[1]"}) {
    SCOPED_TRACE(damage);
    WriteFile(ProfileFile("u0"), damage);
    EXPECT_EQ(control->ExportProfile(Wide(root_ / "out.json")), Result::SourceUnreadable);
    EXPECT_FALSE(fs::exists(root_ / "out.json"));
    WriteFile(ProfileFile("u0"), damage);
    EXPECT_EQ(control->CopyProfile(), Result::SourceUnreadable);
    EXPECT_EQ(Items(), std::vector<std::string>{"A"});
    EXPECT_EQ(ListNames(), Items());
    EXPECT_EQ(ReadFile(Folder() / "u0.Json.bad"), damage);
    fs::remove(Folder() / "u0.Json.bad");
  }
}

TEST_F(DeviceProfileTest, FiftyProfilesRefuseMoreButStillDelete) {
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) names.push_back("P" + std::to_string(i));
  WriteList(names, Json::Value(0));
  CDeviceProfileUI* control = Build();
  CJsonFile::WriteJsonFile(Wide(root_ / "Extra.json"), Parse(R"({"profilename": "E", "profileUUID": "e"})"));
  std::string before = ReadFile(ListFile());
  size_t files = std::distance(fs::directory_iterator(Folder()), fs::directory_iterator());
  control->NewProfile();
  control->CopyProfile();
  control->ImportProfile(Wide(root_ / "Extra.json"));
  EXPECT_EQ(Combo()->GetCount(), 50);
  EXPECT_EQ(ReadFile(ListFile()), before);
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator())), files);

  control->DeleteProfile();
  EXPECT_EQ(Combo()->GetCount(), 49);
  control->NewProfile();
  EXPECT_EQ(Combo()->GetCount(), 50);
}

// --- delete ---------------------------------------------------------------------------------------

TEST_F(DeviceProfileTest, DeleteSelectsTheNeighbourAndRemovesOnlyTheDeletedFile) {
  struct Case {
    int selected;
    std::vector<std::string> left;
    int keep;  // index of the profile selected afterwards
    std::string keptUuid;
  };
  const Case cases[] = {{0, {"B", "C"}, 0, "u1"}, {1, {"A", "C"}, 0, "u0"}, {2, {"A", "B"}, 1, "u1"}};
  for (const Case& c : cases) {
    WriteList({"A", "B", "C"}, Json::Value(c.selected));
    CDeviceProfileUI* control = Build();
    notifications_.events.clear();
    control->DeleteProfile();
    EXPECT_EQ(Items(), c.left);
    EXPECT_EQ(ListNames(), c.left);
    EXPECT_EQ(List()["profileselect"], Json::Value(c.keep));
    EXPECT_EQ(control->GetCurSel(), c.keep);
    EXPECT_EQ(Narrow(control->GetCurrentProfileUUID()), c.keptUuid);
    EXPECT_EQ(Narrow(control->GetNameEditText()), c.left[c.keep]);
    // The page hears of the new selection like a user's choice and follows it.
    EXPECT_EQ(notifications_.events, std::vector<std::wstring>{L"itemselect:device_profile_combo"});
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(fs::exists(ProfileFile("u" + std::to_string(i))), i != c.selected) << c.selected << " " << i;
  }
}

TEST_F(DeviceProfileTest, TheLastProfileIsKept) {
  WriteList({"Only"}, Json::Value(0));
  CDeviceProfileUI* control = Build();
  std::string before = ReadFile(ListFile());
  control->DeleteProfile();
  EXPECT_EQ(Items(), std::vector<std::string>{"Only"});
  EXPECT_EQ(ReadFile(ListFile()), before);
  EXPECT_TRUE(fs::exists(ProfileFile("u0")));
}

TEST_F(DeviceProfileTest, DeleteKeepsAFileThatAnotherEntryStillNames) {
  WriteList({"A", "B"}, Json::Value(0));
  Json::Value list = List();
  list["profilelist"][1]["profileUUID"] = "u0";  // edited by hand: both entries name u0
  CJsonFile::WriteJsonFile(Wide(ListFile()), list);
  CDeviceProfileUI* control = Build();
  control->DeleteProfile();
  EXPECT_EQ(ListNames(), std::vector<std::string>{"B"});
  EXPECT_TRUE(fs::exists(ProfileFile("u0")));
}

TEST_F(DeviceProfileTest, AListDamagedMeanwhileLosesNoEntry) {
  WriteList({"A", "B"}, Json::Value(0));
  CDeviceProfileUI* control = Build();
  WriteFile(ListFile(), "garbage");
  control->NewProfile();
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"A", "B", "Profile1"}));
  EXPECT_EQ(ReadFile(Folder() / "ProfileList.ini.bad"), "garbage");
}

// Two pages on one folder (both mice share "mouse"): whatever one page did, the other writes from the
// list as it now is, and the folder stays whole.
TEST_F(DeviceProfileTest, TwoPagesOnOneFolderNeverWriteFromAStalePicture) {
  fs::create_directories(root_ / "export");
  CJsonFile::WriteJsonFile(Wide(root_ / "export" / "Imported.json"), Parse(R"({"profilename": "x", "profileUUID": "x"})"));
  const CDuiString importPath = Wide(root_ / "export") + L"\\Imported.json";
  using Action = std::function<void(CDeviceProfileUI&)>;
  const Action del = [](CDeviceProfileUI& c) { c.DeleteProfile(); };
  const Action rename = [](CDeviceProfileUI& c) { c.RenameProfile(L"Renamed"); };
  const Action import = [&](CDeviceProfileUI& c) { c.ImportProfile(importPath); };
  const Action add = [](CDeviceProfileUI& c) { c.NewProfile(); };
  const Action pick = [](CDeviceProfileUI& c) { c.SelectProfile(c.GetCurSel(), false); };
  struct Case {
    const char* name;
    Action first, second;
    std::vector<std::string> after;  // the list's names once both acted
  };
  // Both pages show C (selected, last); the first acts, then the second.
  const Case cases[] = {
      {"delete, then delete", del, del, {"A", "B"}},  // the second's C is gone: nothing more is deleted
      {"delete, then rename", del, rename, {"A", "B"}},
      {"delete, then import", del, import, {"A", "B", "Imported"}},
      {"delete, then new", del, add, {"A", "B", "Profile1"}},
      {"delete, then select", del, pick, {"A", "B"}},
      {"rename, then new", rename, add, {"A", "B", "Renamed", "Profile1"}},
      {"import, then delete", import, del, {"A", "B", "Imported"}},
      {"new, then import", add, import, {"A", "B", "C", "Profile1", "Imported"}},
      {"import, then rename", import, rename, {"A", "B", "Renamed", "Imported"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Folder());
    WriteList({"A", "B", "C"}, Json::Value(2));
    CPaintManagerUI other;
    CDeviceProfileUI* first = Build();
    CDeviceProfileUI* second = BuildOn(other);
    c.first(*first);
    c.second(*second);
    EXPECT_EQ(ListNames(), c.after);
    // The second page shows the list as it now is, and its profile is one of it.
    EXPECT_EQ(Items(&other), c.after);
    const Json::Value list = List();
    const int count = static_cast<int>(list["profilelist"].size());
    ASSERT_TRUE(list["profileselect"].isInt());
    EXPECT_LT(list["profileselect"].asInt(), count);
    EXPECT_GE(list["profileselect"].asInt(), 0);
    std::set<std::string> named;
    for (const Json::Value& entry : list["profilelist"]) {
      ASSERT_TRUE(entry.isObject()) << list.toStyledString();
      named.insert(entry["profileUUID"].asString() + ".Json");
      EXPECT_TRUE(Profile(entry["profileUUID"].asString()).isObject()) << entry["profileUUID"].asString();
    }
    EXPECT_EQ(named.count(Narrow(second->GetCurrentProfileUUID()) + ".Json"), 1u);
    // No profile file outside the list, and none set aside.
    for (const auto& file : fs::directory_iterator(Folder())) {
      const std::string leaf = file.path().filename().string();
      if (leaf == "ProfileList.ini") continue;
      EXPECT_EQ(named.count(leaf), 1u) << leaf;
    }
  }
}

// --- rename, reset, export ----------------------------------------------------------------------

TEST_F(DeviceProfileTest, RenameResults) {
  struct Case {
    const wchar_t* name;
    int result;
    const char* shown;  // name of profile 0 afterwards
  };
  const Case cases[] = {{L"   ", 2, "A"}, {L"", 2, "A"}, {L"b", 0, "A"}, {L"a", 1, "a"}, {L" Fast ", 1, " Fast "},
                        {L"游戏", 1, "游戏"}};
  for (const Case& c : cases) {
    WriteList({"A", "B"}, Json::Value(0));
    CDeviceProfileUI* control = Build();
    EXPECT_EQ(control->RenameProfile(c.name), c.result) << Narrow(c.name);
    EXPECT_EQ(Items()[0], c.shown);
    EXPECT_EQ(ListNames()[0], c.shown);
    EXPECT_EQ(Profile("u0")["profilename"].asString(), c.shown);
    if (c.result == 1) {
      EXPECT_EQ(Narrow(control->GetNameEditText()), c.shown);
      EXPECT_EQ(Narrow(Combo()->GetItemAt(0)->GetUserData()), c.shown);
    }
    EXPECT_EQ(Profile("u0")["Device"][0]["StageDPIs"][0], Json::Value(1000));
  }
}

// A rename of a profile whose file is of another form than a profile's (no entry list, no entry, a member
// of another kind than the template's) takes it as damaged: set aside whole, the list renamed and the file
// left for the page to write, as for a file that is gone. One whose members are only missing, beyond their
// range or unknown to the template is a profile: renamed in place.
TEST_F(DeviceProfileTest, ARenameOfAFileOfAnotherFormSetsItAsideForThePageToWrite) {
  struct Case {
    const char* what;
    std::function<void(Json::Value&)> change;
    bool damaged;
  };
  const Case cases[] = {
      {"\"Device\" a string", [](Json::Value& p) { p["Device"] = "x"; }, true},
      {"\"Device\" empty", [](Json::Value& p) { p["Device"] = Json::Value(Json::arrayValue); }, true},
      {"\"Device\" missing", [](Json::Value& p) { p.removeMember("Device"); }, true},
      {"an entry that is a number", [](Json::Value& p) { p["Device"][0] = 5; }, true},
      {"a block that is a string", [](Json::Value& p) { p["Device"][0]["StageDPIs"] = "x"; }, true},
      {"a list element of another kind", [](Json::Value& p) { p["Device"][0]["StageDPIs"][1] = "800"; }, true},
      {"sound", [](Json::Value&) {}, false},
      {"a member missing", [](Json::Value& p) { p["Device"][0].removeMember("CustomEQHzValueInfo"); }, false},
      {"a number past its range", [](Json::Value& p) { p["Device"][0]["StageDPIs"][1] = 1e300; }, false},
      {"a member the template lacks", [](Json::Value& p) { p["Device"][0]["Extra"] = "kept"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Folder());
    WriteList({"A", "B"}, Json::Value(0));
    Json::Value profile = Profile("u0");
    c.change(profile);
    const std::string text = profile.toStyledString();
    WriteFile(ProfileFile("u0"), text);
    CDeviceProfileUI* control = Build();
    EXPECT_EQ(control->RenameProfile(L"Renamed"), c.damaged ? CDeviceProfileUI::kRenamedFileUnread : 1);
    EXPECT_EQ(Items()[0], "Renamed");
    EXPECT_EQ(ListNames()[0], "Renamed");
    EXPECT_EQ(Narrow(control->GetSelectedProfilePath()), Narrow(DeviceFolder() + L"u0.Json"));
    if (c.damaged) {
      EXPECT_EQ(ReadFile(ProfileFile("u0").string() + ".bad"), text);
      EXPECT_FALSE(fs::exists(ProfileFile("u0")));
    } else {
      EXPECT_FALSE(fs::exists(ProfileFile("u0").string() + ".bad"));
      Json::Value expected = profile;
      expected["profilename"] = "Renamed";
      EXPECT_EQ(Profile("u0"), expected);
    }
  }
}

TEST_F(DeviceProfileTest, RenameWithoutSelectionChangesNothing) {
  WriteList({"A", "B"}, Json::Value(0));
  CDeviceProfileUI* control = Build();
  Combo()->SelectItem(-1, false, false);
  std::string before = ReadFile(ListFile());
  EXPECT_EQ(control->RenameProfile(L"New"), 0);
  EXPECT_EQ(ReadFile(ListFile()), before);
  control->DeleteProfile();
  control->CopyProfile();
  control->ResetProfile();
  control->ExportProfile(Wide(root_ / "out.json"));
  EXPECT_EQ(Items(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(ReadFile(ListFile()), before);
  EXPECT_FALSE(fs::exists(root_ / "out.json"));
}

TEST_F(DeviceProfileTest, ResetOfAHeadsetKeepsItsCustomEqualiser) {
  // The user's presets as they stand in the profile; a preset member the profile lacks ends as null.
  const Json::Value presets[] = {Parse(R"({"CustomEQNameInfo": ["Mine", "Bass"],
                                           "CustomEQHzValueInfo": [[1, 2], [3, 4]]})"),
                                 Parse(R"({"CustomEQNameInfo": ["Mine"]})")};
  for (const Json::Value& preset : presets) {
    WriteList({"A", "B"}, Json::Value(1));
    Json::Value user = Profile("u1");
    user["Device"][0] = preset;
    user["Device"][0]["Volume"] = 7;
    CJsonFile::WriteJsonFile(Wide(ProfileFile("u1")), user);

    CDeviceProfileUI* control = Build(7);
    control->ResetProfile();
    Json::Value expected = Parse(kTemplate);
    expected["profilename"] = "B";
    expected["profileUUID"] = "u1";
    expected["Device"][0]["CustomEQNameInfo"] = preset["CustomEQNameInfo"];
    expected["Device"][0]["CustomEQHzValueInfo"] = preset["CustomEQHzValueInfo"];
    EXPECT_EQ(Profile("u1"), expected) << preset.toStyledString();
  }
}

TEST_F(DeviceProfileTest, ResetOfAMouseTakesEverythingButNameAndUuidFromTheTemplate) {
  WriteList({"A", "B"}, Json::Value(1));
  Json::Value user = Profile("u1");
  user["Device"][0]["CustomEQNameInfo"] = Parse(R"(["Mine"])");
  user["Extra"] = 1;
  CJsonFile::WriteJsonFile(Wide(ProfileFile("u1")), user);

  CDeviceProfileUI* control = Build(2);
  std::string before = ReadFile(ListFile());
  control->ResetProfile();
  Json::Value expected = Parse(kTemplate);
  expected["profilename"] = "B";
  expected["profileUUID"] = "u1";
  EXPECT_EQ(Profile("u1"), expected);
  EXPECT_EQ(ReadFile(ListFile()), before);
}

TEST_F(DeviceProfileTest, ExportWritesTheSelectedProfileInTheStyledForm) {
  WriteList({"A", "B"}, Json::Value(1));
  // The stored profile in a compact form of its own: the export is a rewrite, not a byte copy.
  const std::string compact = R"({"profilename":"B","profileUUID":"u1","Device":[{"StageDPIs":[1600]}]})";
  WriteFile(ProfileFile("u1"), compact);
  CDeviceProfileUI* control = Build();
  control->ExportProfile(Wide(root_) + L"\\out.json");
  std::string text = ReadFile(root_ / "out.json");
  EXPECT_EQ(text, CJsonFile::FileText(Parse(compact)));
  EXPECT_NE(text.find("\r\n   \"profileUUID\" : \"u1\""), std::string::npos) << text;
}
