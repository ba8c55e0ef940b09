// A macro recorded end to end: Periconf in its own process with the simulated wired mouse, this test as
// the user clicking through the desktop bus and typing and clicking with desktopctl while the record
// button's hooks are on; and desktopctl's click on the window, which moves the focus as a user's does.
// The macro files across restarts: a delete while a profile's file cannot be written, and imports of files
// that are no macro files.
#include <json/json.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "../common/WriteFailures.h"
#include "AppTestSupport.h"
#include "PericonfProcessFixture.h"

namespace {

class MacroProcessTest : public PericonfProcessTest {
 protected:
  // Records the key A and a left click with the macro list's record buttons; the click lands outside the
  // window, since a click on it would be a click of its own.
  void RecordAKeyAndAClick() {
    ASSERT_TRUE(Perform(L"macro_btn_starredio", "click"));
    Desktopctl({"type", "A"});
    Desktopctl({"mouse", "ldown", "3000", "3000"});
    Desktopctl({"mouse", "lup", "3000", "3000"});
    ASSERT_TRUE(Perform(L"macro_btn_stopredio", "click"));
  }
  static Json::Value ReadJson(const std::string& path) {
    Json::Value value;
    Json::Reader().parse(ReadFile(path), value);
    return value;
  }
};

TEST_F(MacroProcessTest, KeysAndClicksTypedWhileRecordingAreTheSavedMacro) {
  const std::string folder = ProcessRoot() + "data/KORVA-R512Zedar/mouse/";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "macro.config") << R"({"MacroInfo":[{"MacroName":"Typed","Guid":"typed"}]})";
  std::ofstream(folder + "typed.mac") << R"({"MacroName":"Typed","Guid":"typed","Events":[],"Version":64})";
  StartSimulator({"wired"});
  StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();

  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"1"));
  ASSERT_TRUE(Perform(L"macro_name_list", "select", L"0"));
  ASSERT_NO_FATAL_FAILURE(RecordAKeyAndAClick());

  const Json::Value events = ReadJson(folder + "typed.mac")["Events"];
  ASSERT_EQ(events.size(), 4u) << events.toStyledString();
  const char* expected[][2] = {{"10", "down"}, {"10", "up"}, {"1", "down"}, {"1", "up"}};  // type, action
  for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i]["Type"].asString(), expected[i][0]) << i;
    EXPECT_EQ(events[i]["Action"].asString(), expected[i][1]) << i;
  }
  EXPECT_EQ(events[0]["Button"], Json::Value(4));  // the key's usage
}

// The question before a new macro is a modal box: once it is answered the main window is in front
// again, so the keyboard hook of a recording started right after it takes the keys.
TEST_F(MacroProcessTest, ARecordingRightAfterTheAddQuestionTakesTheKeys) {
  const std::string folder = ProcessRoot() + "data/KORVA-R512Zedar/mouse/";
  std::filesystem::remove_all(folder);
  StartSimulator({"wired"});
  Child& program = StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"1"));

  std::thread click([&] { Perform(L"macro_btn_name_add", "click"); });
  HWND box = nullptr;
  WaitReal([&] {
    for (const auto& w : plat::ListDesktopWindows())
      if (static_cast<pid_t>(w.pid) == program.Pid() && w.cls == L"MsgWnd" && w.shown) box = w.hwnd;
    return box != nullptr;
  }, 15000);
  ASSERT_NE(box, nullptr) << ProgramErrors();
  Perform(L"confirm_btn", "click", L"", box);
  click.join();
  ASSERT_TRUE(WaitReal([&] { return IsWindowEnabled(window_) != FALSE; }, 10000));

  ASSERT_NO_FATAL_FAILURE(RecordAKeyAndAClick());

  const Json::Value macros = ReadJson(folder + "macro.config")["MacroInfo"];
  ASSERT_EQ(macros.size(), 1u) << macros.toStyledString();
  const Json::Value events = ReadJson(folder + macros[0]["Guid"].asString() + ".mac")["Events"];
  ASSERT_EQ(events.size(), 4u) << events.toStyledString();
  const char* types[] = {"10", "10", "1", "1"};  // the key's down and up, then the button's
  for (Json::ArrayIndex i = 0; i < events.size(); ++i) EXPECT_EQ(events[i]["Type"].asString(), types[i]) << i;
}

// A click on the main window activates it first, so the skin frame, which holds the focus, goes.
TEST_F(MacroProcessTest, AClickOnTheWindowClosesTheSkinFrame) {
  StartSimulator({"wired"});
  Child& program = StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();
  auto frameShown = [&] {
    for (const auto& w : plat::ListDesktopWindows())
      if (static_cast<pid_t>(w.pid) == program.Pid() && w.cls == L"UISkinFrame" && w.shown) return true;
    return false;
  };
  Desktopctl({"click", "class=MainWnd", "skinbtn"});
  ASSERT_TRUE(WaitReal(frameShown, 10000)) << ProgramErrors();
  Desktopctl({"click", "class=MainWnd", "profile_fun_spread_btn"});
  EXPECT_TRUE(WaitReal([&] { return !frameShown(); }, 10000));
}

// ---- The macro files across a restart ----------------------------------------------------------------------

class MacroFilesProcessTest : public MacroProcessTest {
 protected:
  void SetUp() override {
    MacroProcessTest::SetUp();
    std::filesystem::remove_all(MouseFolder());
  }
  static std::string MouseFolder() { return ProcessRoot() + "data/KORVA-R512Zedar/mouse/"; }
  static void WriteJson(const std::string& path, const Json::Value& value) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << value.toStyledString();
  }
  // The macro page of the wired mouse, once Periconf shows its device connected.
  void StartOnTheMacroPage() {
    StartPericonf();
    ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors(programs_.size() - 1);
    ASSERT_TRUE(Perform(L"device_function_switch", "select", L"1"));
  }
  void Restart() {
    programs_.back()->Stop();
    ASSERT_NO_FATAL_FAILURE(StartOnTheMacroPage());
  }
  HWND ShownBox(const char* cls = "MsgWnd") {
    HWND box = nullptr;
    const std::wstring wanted(cls, cls + strlen(cls));
    WaitReal([&] { return (box = ShownWindow(programs_.back()->Pid(), wanted.c_str())) != nullptr; }, 15000);
    return box;
  }
  // Clicks the control as the user does, and answers the message boxes it shows with their confirm button;
  // returns their texts. After the click's work nothing more is shown.
  std::vector<std::wstring> ClickAnswering(const std::wstring& control, size_t boxes,
                                           const std::function<void()>& beforeBoxes = {}) {
    std::thread click([&] { Perform(control, "click"); });
    if (beforeBoxes) beforeBoxes();
    std::vector<std::wstring> texts;
    for (size_t i = 0; i < boxes; ++i) {
      HWND box = ShownBox();
      if (box == nullptr) break;
      texts.push_back(ShownTextIn(box, L"MessageText"));
      Perform(L"confirm_btn", "click", L"", box);
      WaitReal([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10000);
    }
    click.join();
    Tree();  // what the click posted is handled: a notice it posted would be on screen now
    EXPECT_EQ(ShownWindow(programs_.back()->Pid(), L"MsgWnd"), nullptr) << "a notice more than the action's";
    return texts;
  }
  std::string LanguageText(const char* key) {
    const std::string lan = ReadFile(SKIN_DIR "lan_cn.xml");
    const std::string marker = std::string("key=\"") + key + "\" value=\"";
    const size_t at = lan.find(marker);
    if (at == std::string::npos) return "";
    const size_t from = at + marker.size();
    return lan.substr(from, lan.find('"', from) - from);
  }
  static std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
      // UTF-8 of the box's text, to compare with the language file's
      if (c < 0x80) out += static_cast<char>(c);
      else if (c < 0x800) out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      else out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                   static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
  }
};

// Macros m1, m2, m3 (keys A, B, C), profiles A (the page's) and B each with a key on m2, B's file not writable:
// deleting m1 changes no file and tells once that B was not written; the mouse keeps what it had. Once B can be
// written, the delete moves both keys down with m2, and the mouse plays m2 for that key, after a restart too.
TEST_F(MacroFilesProcessTest, ADeleteChangesNoFileWhileAnotherProfileCannotBeWrittenAndThenEveryKeyKeepsItsMacro) {
  StartSimulator({"wired"});
  ASSERT_NO_FATAL_FAILURE(StartOnTheMacroPage());
  programs_.back()->Stop();
  // The folder as the user left it: a second profile, three macros, a key of both profiles on the second.
  Json::Value list = ReadJson(MouseFolder() + "ProfileList.ini");
  ASSERT_EQ(list["profilelist"].size(), 1u) << ReadFile(MouseFolder() + "ProfileList.ini");
  const std::string profileA = MouseFolder() + list["profilelist"][0u]["profileUUID"].asString() + ".Json";
  const std::string profileB = MouseFolder() + "second.Json";
  Json::Value a = ReadJson(profileA);
  a["Device"][0u]["KeyList"][2u]["Assignment"] = 0x700101;
  WriteJson(profileA, a);
  Json::Value b = a;
  b["profilename"] = "Second";
  b["profileUUID"] = "second";
  WriteJson(profileB, b);
  Json::Value entry;
  entry["profilename"] = "Second";
  entry["profileUUID"] = "second";
  list["profilelist"].append(entry);
  list["profileselect"] = 0;
  WriteJson(MouseFolder() + "ProfileList.ini", list);
  Json::Value macros;
  for (int i = 0; i < 3; ++i) {
    const std::string guid = "m" + std::to_string(i + 1);
    macros["MacroInfo"][i]["MacroName"] = guid;
    macros["MacroInfo"][i]["Guid"] = guid;
    Json::Value mac;
    mac["MacroName"] = guid;
    mac["Guid"] = guid;
    mac["Version"] = 64;
    for (const char* action : {"down", "up"}) {
      Json::Value event;
      event["Type"] = 10;
      event["Action"] = action;
      event["Button"] = 4 + i;  // keys A, B, C
      event["Delay"] = "10";
      mac["Events"].append(event);
    }
    WriteJson(MouseFolder() + guid + ".mac", mac);
  }
  WriteJson(MouseFolder() + "macro.config", macros);

  ASSERT_NO_FATAL_FAILURE(StartOnTheMacroPage());
  const Child& program = *programs_.back();
  // The user's files (the device's record, and its write in progress, are the connect's).
  auto files = [&] {
    std::map<std::string, std::string> all;
    for (const auto& f : std::filesystem::directory_iterator(MouseFolder()))
      if (f.is_regular_file() && f.path().filename().string().rfind("device_record.json", 0) != 0)
        all[f.path().filename().string()] = ReadFile(f.path().string());
    return all;
  };
  auto changed = [](const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string names;
    for (const auto& [name, bytes] : a)
      if (!b.count(name) || b.at(name) != bytes) names += name + " ";
    for (const auto& [name, bytes] : b)
      if (!a.count(name)) names += name + " ";
    return names;
  };
  // The key of the first event of the mouse's first macro (behind the blob's header, one list offset and
  // the list's count): the connect wrote the profile's key on m2 with m2's events.
  auto playedKey = [&] { return AreaByte("1", "macro", 16 + 2 + 4 + 3); };
  ASSERT_TRUE(WaitReal([&] { return playedKey() == 5; }, 15000)) << playedKey();
  const auto before = files();
  const std::string noticeStart = LanguageText("message_text_macro_not_deleted");
  ASSERT_FALSE(noticeStart.empty());
  {
    writefail::BlockedSave blocked(profileB, program.Pid());
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(attempt);
      ASSERT_TRUE(Perform(L"macro_name_list", "select", L"0"));
      const std::vector<std::wstring> texts = ClickAnswering(L"macro_btn_name_sub", 2);
      ASSERT_EQ(texts.size(), 2u) << ProgramErrors(programs_.size() - 1);
      EXPECT_EQ(Narrow(texts[1]), noticeStart + "\nSecond");
      EXPECT_EQ(changed(files(), before), "");
      EXPECT_EQ(playedKey(), 5);
    }
  }
  ASSERT_TRUE(Perform(L"macro_name_list", "select", L"0"));
  EXPECT_EQ(ClickAnswering(L"macro_btn_name_sub", 1).size(), 1u);  // the question, and nothing told
  for (const std::string& profile : {profileA, profileB})
    EXPECT_EQ(ReadJson(profile)["Device"][0u]["KeyList"][2u]["Assignment"].asInt(), 0x700001) << profile;
  const Json::Value left = ReadJson(MouseFolder() + "macro.config")["MacroInfo"];
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0u]["Guid"].asString(), "m2");
  EXPECT_FALSE(std::filesystem::exists(MouseFolder() + "m1.mac"));
  EXPECT_TRUE(WaitReal([&] { return playedKey() == 5; }, 10000)) << playedKey();  // m2's key B
  const auto after = files();

  ASSERT_NO_FATAL_FAILURE(Restart());
  EXPECT_TRUE(WaitReal([&] { return playedKey() == 5; }, 10000)) << playedKey();
  EXPECT_EQ(changed(files(), after), "");
  EXPECT_EQ(ReadJson(profileA)["Device"][0u]["KeyList"][2u]["Assignment"].asInt(), 0x700001);
}

// A file that is no macro file (past the 4 MB of a macro file, not JSON, JSON of another form) imports
// nothing: it is told at every try, and after a restart the list is as it was. A macro file imports with its
// events, which a restart shows again.
TEST_F(MacroFilesProcessTest, AFileThatIsNoMacroFileImportsNothingAndIsToldAndAMacroFileOutlivesARestart) {
  std::filesystem::create_directories(MouseFolder());
  const std::string outside = root_ + "picked/";
  std::filesystem::create_directories(outside);
  std::string large = R"({"Events":[{"Type":10,"Action":"down","Button":4,"Delay":"10"}],"Pad":")";
  large += std::string(5 * 1024 * 1024, 'x') + "\"}";
  const std::pair<const char*, std::string> unreadable[] = {
      {"Large.mac", large}, {"Broken.mac", "{\"Events\": [ {\"Type\": 10"}, {"Other.mac", "{\"profilelist\": []}"}};
  for (const auto& [name, bytes] : unreadable) std::ofstream(outside + name, std::ios::binary) << bytes;
  std::ofstream(outside + "Good.mac", std::ios::binary)
      << R"({"MacroName":"x","Guid":"x","Events":[{"Type":10,"Action":"down","Button":4,"Delay":-1},)"
         R"({"Type":10,"Action":"up","Button":4,"Delay":"70000"}],"Version":64})";
  StartSimulator({"wired"});
  ASSERT_NO_FATAL_FAILURE(StartOnTheMacroPage());
  const std::string told = LanguageText("message_text_macro_file_unreadable");
  ASSERT_FALSE(told.empty());
  auto pick = [&](const std::string& path) {
    return [this, path] {
      HWND dialog = ShownBox("#32770");
      ASSERT_NE(dialog, nullptr);
      Perform(L"filename", "text", std::wstring(path.begin(), path.end()), dialog);
      Perform(L"ok", "click", L"", dialog);
    };
  };
  auto folderFiles = [&] {
    std::set<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(MouseFolder())) names.insert(f.path().filename().string());
    return names;
  };
  const std::set<std::string> before = folderFiles();
  for (const auto& [name, bytes] : unreadable) {
    SCOPED_TRACE(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const std::vector<std::wstring> texts = ClickAnswering(L"macro_btn_import", 1, pick(outside + name));
      ASSERT_EQ(texts.size(), 1u) << ProgramErrors(programs_.size() - 1);
      EXPECT_EQ(Narrow(texts[0]), told);
    }
    EXPECT_EQ(folderFiles(), before);
    EXPECT_EQ(ReadFile(outside + name), bytes);
  }
  ASSERT_NO_FATAL_FAILURE(Restart());
  EXPECT_EQ(folderFiles(), before);

  EXPECT_TRUE(ClickAnswering(L"macro_btn_import", 0, pick(outside + "Good.mac")).empty());
  const Json::Value macros = ReadJson(MouseFolder() + "macro.config")["MacroInfo"];
  ASSERT_EQ(macros.size(), 1u);
  EXPECT_EQ(macros[0u]["MacroName"].asString(), "Good");
  const std::string file = MouseFolder() + macros[0u]["Guid"].asString() + ".mac";
  const Json::Value events = ReadJson(file)["Events"];
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0u]["Delay"].asString(), "0");  // within its bounds, as the page shows it
  EXPECT_EQ(events[1u]["Delay"].asString(), "65535");
  const std::string written = ReadFile(file);
  ASSERT_NO_FATAL_FAILURE(Restart());
  EXPECT_EQ(ReadFile(file), written);
  for (const auto& f : std::filesystem::directory_iterator(MouseFolder()))
    EXPECT_NE(f.path().extension().string(), ".bad") << f.path();
  ASSERT_TRUE(Perform(L"macro_name_list", "select", L"0"));
  bool shown = false;
  Walk(Tree(), [&](const plat::AutomationNode& n) { shown = shown || (n.name == L"macro_delay" && n.text == L"65535"); });
  EXPECT_TRUE(shown);
}

}  // namespace
