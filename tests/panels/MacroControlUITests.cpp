// The macro panel's list and files on real folders: names of new and imported macros, rename, delete,
// how an event is shown, save and reload, import and export.
#include <functional>
#include <set>

#include "../common/WriteFailures.h"
#include "MacroPanelTestSupport.h"

namespace {

using namespace macrotest;

using Texts = std::vector<std::wstring>;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST_F(MacroPanelTest, NewMacrosTakeTheSmallestFreeNumberAndGetTheirOwnFiles) {
  ASSERT_NE(OpenWith({"macro_1", "MACRO_3"}), nullptr);
  EXPECT_EQ(Str(panel_->AddNewMacro()), L"macro_2");
  // The clock does not move: the second macro of this millisecond still gets a Guid of its own.
  EXPECT_EQ(Str(panel_->AddNewMacro()), L"macro_4");
  EXPECT_EQ(Names(), (Texts{L"macro_1", L"MACRO_3", L"macro_2", L"macro_4"}));
  EXPECT_EQ(panel_->GetSelectedMacroIndex(), 3);

  const Json::Value list = ListFile();
  ASSERT_EQ(list["MacroInfo"].size(), 4u);
  EXPECT_EQ(list["MacroInfo"][2]["MacroName"].asString(), "macro_2");
  const std::string g2 = list["MacroInfo"][2]["Guid"].asString();
  const std::string g3 = list["MacroInfo"][3]["Guid"].asString();
  EXPECT_NE(g2, g3);
  EXPECT_EQ(Str(panel_->GetMacroGuid(2)), std::wstring(g2.begin(), g2.end()));
  EXPECT_FALSE(folder_.Exists(g2 + ".mac"));  // a new macro has no actions until it is saved
  EXPECT_TRUE(NoTemporaryFiles());
}

TEST_F(MacroPanelTest, FiftyMacrosAreTheLimit) {
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) names.push_back("m" + std::to_string(i));
  ASSERT_NE(OpenWith(names), nullptr);
  const std::string before = folder_.Read("macro.config");
  outside_.Write("Fire.mac", MacroFileText("Fire", "x", {}));
  EXPECT_TRUE(panel_->AddNewMacro().IsEmpty());
  EXPECT_TRUE(panel_->ImportMacro(outside_.WidePath("Fire.mac")).IsEmpty());
  EXPECT_EQ(panel_->GetMacroCount(), 50);
  EXPECT_EQ(folder_.Read("macro.config"), before);
}

TEST_F(MacroPanelTest, ImportWritesTheFilesEventsUnderTheListsNameAndSuffixesTakenNames) {
  ASSERT_NE(OpenWith({"fire", "Fire_1"}), nullptr);
  const std::string text = MacroFileText("Elsewhere", "other-guid", {Event(10, "down", 4, "20"), Event(10, "up", 4, "0")});
  outside_.Write("Fire.mac", text);
  CMacroControlUI::MacroChange result = CMacroControlUI::MacroChange::Skipped;
  EXPECT_EQ(Str(panel_->ImportMacro(outside_.WidePath("Fire.mac"), &result)), L"Fire_1_2");
  EXPECT_EQ(result, CMacroControlUI::MacroChange::Done);
  const std::string guid = ListFile()["MacroInfo"][2]["Guid"].asString();
  EXPECT_NE(guid, "other-guid");
  // The events as they were, under the name the list shows and the macro's own Guid.
  EXPECT_EQ(folder_.Read(guid + ".mac"),
            MacroFileText("Fire_1_2", guid, {Event(10, "down", 4, "20"), Event(10, "up", 4, "0")}));
  EXPECT_EQ(outside_.Read("Fire.mac"), text);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"10 down 4 20", "10 up 4 0"}));
  EXPECT_EQ(Str(C(L"macro_edit_macroname")->GetText()), L"Fire_1_2");

  // A source that is not there adds nothing.
  EXPECT_TRUE(panel_->ImportMacro(outside_.WidePath("Missing.mac"), &result).IsEmpty());
  EXPECT_EQ(result, CMacroControlUI::MacroChange::Unreadable);
  EXPECT_TRUE(panel_->ImportMacro(L"").IsEmpty());
  EXPECT_EQ(panel_->GetMacroCount(), 3);
  EXPECT_EQ(ListFile()["MacroInfo"].size(), 3u);
  EXPECT_TRUE(NoTemporaryFiles());
}

// A file to import is read as the folder's own macro files are: one that does not read adds nothing and is
// left as it is; one that reads is taken within the bounds every macro file has.
TEST_F(MacroPanelTest, AFileThatDoesNotReadAddsNothingAndOneThatReadsIsTakenWithinItsBounds) {
  ASSERT_NE(OpenWith({"a"}), nullptr);
  const std::string tooLarge = MacroFileText("big", "big", {}) + std::string(CJsonFile::kMaxUserFileSize, ' ');
  struct Case {
    const char* what;
    std::string bytes;  // empty: a folder in its place
  };
  const Case unreadable[] = {
      {"not JSON", "{\"Events\": [ {\"Type\": 1"},
      {"empty", " "},
      {"JSON of another form", "[1, 2]"},
      {"no events", "{\"MacroName\": \"x\"}"},
      {"events that are no list", "{\"Events\": {\"Type\": 1}}"},
      {"past the bound of a macro file", tooLarge},
      {"a folder", ""},
  };
  const std::string listBefore = folder_.Read("macro.config");
  const size_t filesBefore = folder_.FileCount();
  for (const Case& c : unreadable) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(outside_.Path("x.mac"));
    if (c.bytes.empty()) std::filesystem::create_directory(outside_.Path("x.mac"));
    else outside_.Write("x.mac", c.bytes);
    CMacroControlUI::MacroChange result = CMacroControlUI::MacroChange::Done;
    EXPECT_TRUE(panel_->ImportMacro(outside_.WidePath("x.mac"), &result).IsEmpty());
    EXPECT_EQ(result, CMacroControlUI::MacroChange::Unreadable);
    EXPECT_EQ(Names(), (Texts{L"a"}));
    EXPECT_EQ(folder_.Read("macro.config"), listBefore);
    EXPECT_EQ(folder_.FileCount(), filesBefore);
    if (!c.bytes.empty()) {
      EXPECT_EQ(outside_.Read("x.mac"), c.bytes);  // the user's file as it was
    }
  }
  // Exactly at the bound it reads; its events past what a device takes are left out, each one within its
  // bounds, and what is not a macro file's is not kept.
  std::vector<Json::Value> events(MacroListFile::kMaxEventsPerMacro + 2, Event(1, "down", 4, "10"));
  events[0] = Parse(R"({"Type":129,"Action":"down","Button":300,"Delay":-1,"Note":"x"})");
  std::string atBound = MacroFileText("y", "y", events);
  atBound.insert(atBound.size() - 3, CJsonFile::kMaxUserFileSize - atBound.size(), ' ');
  ASSERT_EQ(atBound.size(), static_cast<size_t>(CJsonFile::kMaxUserFileSize));
  std::filesystem::remove_all(outside_.Path("x.mac"));
  outside_.Write("x.mac", atBound);
  CMacroControlUI::MacroChange result = CMacroControlUI::MacroChange::Skipped;
  ASSERT_EQ(Str(panel_->ImportMacro(outside_.WidePath("x.mac"), &result)), L"x");
  EXPECT_EQ(result, CMacroControlUI::MacroChange::Done);
  EXPECT_EQ(panel_->GetActionCount(), MacroListFile::kMaxEventsPerMacro);
  EXPECT_EQ(Row(0), "127 down 255 0");
  const std::string guid = ListFile()["MacroInfo"][1]["Guid"].asString();
  const Json::Value written = Parse(folder_.Read(guid + ".mac"));
  ASSERT_EQ(written["Events"].size(), static_cast<Json::ArrayIndex>(MacroListFile::kMaxEventsPerMacro));
  EXPECT_EQ(written["Events"][0u], Parse(R"({"Type":127,"Action":"down","Button":255,"Delay":"0"})"));
  // Read again as the folder's file, it is what the import showed: nothing is set aside.
  SelectMacro(0);
  SelectMacro(1);
  EXPECT_EQ(panel_->GetActionCount(), MacroListFile::kMaxEventsPerMacro);
  EXPECT_FALSE(folder_.Exists(guid + ".mac.bad"));
}

TEST_F(MacroPanelTest, RenameRefusesBlankAndTakenNames) {
  ASSERT_NE(OpenWith({"macro_1", "macro_2"}), nullptr);
  struct Case {
    const wchar_t* typed;
    int index;
    const wchar_t* result;
  };
  const Case cases[] = {
      {L"   ", -1, L"IsEmpty"},
      {L"Macro_1", 0, L""},  // its own name in another case counts as taken
      {L"MACRO_2", 0, L""},
      {L"Jump", 0, L"Jump"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + wcslen(c.typed)));
    C(L"macro_edit_macroname")->SetText(c.typed);
    int index = 7;
    EXPECT_EQ(Str(panel_->RenameMacro(index)), c.result);
    EXPECT_EQ(index, c.index);
  }
  EXPECT_EQ(Names(), (Texts{L"Jump", L"macro_2"}));
  EXPECT_EQ(ListFile()["MacroInfo"][0]["MacroName"].asString(), "Jump");
  EXPECT_EQ(ListFile()["MacroInfo"][0]["Guid"].asString(), "g0");

  NameList()->SelectItem(-1, false, false);
  int index = 7;
  EXPECT_TRUE(panel_->RenameMacro(index).IsEmpty());
  EXPECT_EQ(index, -1);
}

TEST_F(MacroPanelTest, DeleteRemovesFileEntryAndRowAndTheLastOneLocksTheEditor) {
  folder_.Write("g0.mac", MacroFileText("a", "g0", {Event(1, "down", 1, "5")}));
  folder_.Write("g1.mac", MacroFileText("b", "g1", {}));
  ASSERT_NE(OpenWith({"a", "b"}), nullptr);
  EXPECT_TRUE(C(L"macro_action_layout")->IsEnabled());
  EXPECT_EQ(panel_->DeleteMacro(), 0);
  EXPECT_FALSE(folder_.Exists("g0.mac"));
  EXPECT_EQ(Names(), (Texts{L"b"}));
  EXPECT_EQ(panel_->GetSelectedMacroIndex(), 0);
  EXPECT_EQ(Str(C(L"macro_edit_macroname")->GetText()), L"b");
  EXPECT_EQ(panel_->GetActionCount(), 0);

  EXPECT_EQ(panel_->DeleteMacro(), 0);
  EXPECT_FALSE(folder_.Exists("g1.mac"));
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(ListFile()["MacroInfo"].size(), 0u);
  for (const wchar_t* name : {L"macro_action_layout", L"mouse_move_layout", L"macro_btn_export", L"macro_btn_name_sub",
                              L"macro_btn_name_edit"})
    EXPECT_FALSE(C(name)->IsEnabled());
  EXPECT_EQ(Str(C(L"macro_edit_macroname")->GetText()), L"");
  EXPECT_EQ(panel_->DeleteMacro(), -1);

  // With no macro selected the name edit holds a single blank.
  panel_->OnMacroSelected();
  EXPECT_EQ(Str(C(L"macro_edit_macroname")->GetText()), L" ");
}

TEST_F(MacroPanelTest, AGuidThatIsNoPlainFileNameNamesNoFile) {
  outside_.Write("victim.mac", MacroFileText("v", "v", {Event(1, "down", 1, "5")}));
  const std::string escape = "../" + std::filesystem::path(outside_.Root()).filename().string() + "/victim";
  folder_.Write("macro.config", R"({"MacroInfo":[{"MacroName":"x","Guid":")" + escape + R"("}]})");
  ASSERT_NE(Open(), nullptr);
  SelectMacro(0);
  EXPECT_EQ(panel_->GetActionCount(), 0);
  panel_->AddLeftDownAction();
  EXPECT_FALSE(panel_->SaveCurrentMacro());
  EXPECT_FALSE(panel_->ExportMacro(folder_.WidePath("out.mac")));
  EXPECT_EQ(panel_->DeleteMacro(), 0);
  EXPECT_TRUE(std::filesystem::exists(outside_.Path("victim.mac")));
}

// Each member of a file's event is shown within the bounds of its device bytes, as the device is sent it,
// and the row keeps it so: a save writes back what the row shows.
TEST_F(MacroPanelTest, EventsAreShownByTheirTablesAndEveryMemberWithinItsBounds) {
  struct Case {
    Json::Value event;
    std::vector<std::wstring> texts;  // name key, action label key or text, delay
    const wchar_t* nameStyle;
    const wchar_t* actionStyle;
    const char* kept;  // the row's event: type, action, button, delay
  };
  auto parsed = [](const char* text) { return Parse(text); };
  const Case cases[] = {
      {Event(10, "down", 0x04, "120"), {L"keyboard_key_A", L"macro_action_down_text", L"120"},
       L"macro_label_keyboard_style", L"macro_label_down_style", "10 down 4 120"},
      {Event(10, "up", 0x28, 7), {L"keyboard_key_Enter", L"macro_action_up_text", L"7"},  // an integer delay
       L"macro_label_keyboard_style", L"macro_label_up_style", "10 up 40 7"},
      {Event(9, "down", 0x10, "70000"), {L"keyboard_key_RCtrl", L"macro_action_down_text", L"65535"},
       L"macro_label_keyboard_style", L"macro_label_down_style", "9 down 16 65535"},
      // A negative delay is none, not the longest.
      {Event(1, "down", 16, "-5"), {L"mouse_key_forward", L"macro_action_down_text", L"0"},
       L"macro_label_mouse_style", L"macro_label_down_style", "1 down 16 0"},
      {Event(1, "down", 16, -1), {L"mouse_key_forward", L"macro_action_down_text", L"0"},
       L"macro_label_mouse_style", L"macro_label_down_style", "1 down 16 0"},
      // A real beyond every integer is the longest, not its leading digit.
      {Event(1, "up", 8, 1e300), {L"mouse_key_back", L"macro_action_up_text", L"65535"},
       L"macro_label_mouse_style", L"macro_label_up_style", "1 up 8 65535"},
      {Event(1, "up", 8, "12ms"), {L"mouse_key_back", L"macro_action_up_text", L"12"},
       L"macro_label_mouse_style", L"macro_label_up_style", "1 up 8 12"},
      {Event(4, "down", 30, "x"), {L"mouse_move_to_left_text", L"30", L"0"}, L"macro_label_mouse_style",
       L"macro_label_text_style", "4 down 30 0"},
      // A distance past the device's byte is its largest.
      {Event(4, "up", 300, "1"), {L"mouse_move_to_right_text", L"255", L"1"}, L"macro_label_mouse_style",
       L"macro_label_text_style", "4 up 255 1"},
      {parsed(R"({"Type":5,"Action":"up","Button":-7,"Delay":"1"})"), {L"mouse_move_to_down_text", L"0", L"1"},
       L"macro_label_mouse_style", L"macro_label_text_style", "5 up 0 1"},
      {Event(3, "down", 2, "1"), {L"", L"", L"1"}, L"macro_label_mouse_style", L"macro_label_text_style",
       "3 down 2 1"},
      {Event(10, "down", 0xEE, "1"), {L"", L"macro_action_down_text", L"1"}, L"macro_label_keyboard_style",
       L"macro_label_down_style", "10 down 238 1"},  // a usage no key has
      // A type with the press bit set is no type of the device's: it is not sent as a press of type 1.
      {parsed(R"({"Type":129,"Action":"up","Button":1,"Delay":"1"})"), {L"", L"macro_action_up_text", L"1"},
       L"", L"macro_label_up_style", "127 up 1 1"},
      {parsed(R"({"Type":"x","Action":["down"],"Button":null,"Delay":true})"), {L"", L"macro_action_up_text", L"0"},
       L"", L"macro_label_up_style", "0 up 0 0"},
      {Json::Value("no event"), {L"", L"macro_action_up_text", L"0"}, L"", L"macro_label_up_style", "0 up 0 0"},
  };
  std::vector<Json::Value> events;
  for (const Case& c : cases) events.push_back(c.event);
  folder_.Write("g0.mac", MacroFileText("m", "g0", events));
  ASSERT_NE(OpenWith({"m"}), nullptr);
  ASSERT_EQ(panel_->GetActionCount(), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const int row = static_cast<int>(i);
    EXPECT_EQ(RowTexts(row), cases[i].texts);
    EXPECT_EQ(StyleOf(row, 0), cases[i].nameStyle);
    EXPECT_EQ(StyleOf(row, 1), cases[i].actionStyle);
    const Json::Value e = panel_->GetActionEvent(row);
    EXPECT_EQ(e["Type"].asString() + " " + e["Action"].asString() + " " + e["Button"].asString() + " " +
                  e["Delay"].asString(),
              cases[i].kept);
  }

  // Saved, the file holds what the rows show, and the device is sent it: the two read the file alike.
  ASSERT_TRUE(panel_->SaveCurrentMacro());
  const Json::Value saved = Parse(folder_.Read("g0.mac"))["Events"];
  const EventListBlob::EventList sent = MacroListFile::Read(folder_.WidePath("")).Events(0);
  ASSERT_EQ(saved.size(), std::size(cases));
  ASSERT_EQ(sent.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Json::Value& e = saved[static_cast<Json::ArrayIndex>(i)];
    EXPECT_EQ(e["Type"].asString() + " " + e["Action"].asString() + " " + e["Button"].asString() + " " +
                  e["Delay"].asString(),
              cases[i].kept);
    const std::wstring delay = RowTexts(static_cast<int>(i))[2];
    const int down = e["Action"].asString() == "down" ? 0x80 : 0;
    EXPECT_EQ(sent[i].DelayLow | sent[i].DelayHigh << 8, std::stoi(delay));
    EXPECT_EQ(sent[i].Type, e["Type"].asInt() | down);
    EXPECT_EQ(sent[i].Button, e["Button"].asInt());
  }
}

TEST_F(MacroPanelTest, SaveWritesTheRowsWithTheirEditedDelaysAndSkipsRowsWithoutAnEvent) {
  folder_.Write("g0.mac",
                MacroFileText("old name", "g0", {Event(10, "down", 4, "10"), Event(10, "up", 4, "20"), Event(1, "down", 1, "30")}));
  ASSERT_NE(OpenWith({"m"}), nullptr);
  auto delayEdit = [&](int row) { return static_cast<CContainerUI*>(ActionList()->GetItemAt(row))->GetItemAt(2); };
  delayEdit(0)->SetText(L"");      // an emptied delay is saved as 0
  delayEdit(2)->SetText(L"999");
  ActionList()->GetItemAt(1)->SetUserData(L"");  // a row without its event: left out, the rest kept
  ASSERT_TRUE(panel_->SaveCurrentMacro());
  EXPECT_EQ(Str(delayEdit(0)->GetText()), L"0");

  Json::Value expected(Json::objectValue);
  expected["MacroName"] = "m";
  expected["Guid"] = "g0";
  expected["Events"] = Json::Value(Json::arrayValue);
  expected["Events"].append(Event(10, "down", 4, "0"));
  expected["Events"].append(Event(1, "down", 1, "999"));
  expected["Version"] = 64;
  EXPECT_EQ(folder_.Read("g0.mac"), CJsonFile::FileText(expected));

  // Reload drops what was not saved.
  delayEdit(0)->SetText(L"444");
  panel_->ReloadCurrentMacro();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"10 down 4 0", "1 down 1 999"}));
}

TEST_F(MacroPanelTest, ExportCopiesTheSavedFileAndNeverOverwritesWithNothing) {
  ASSERT_NE(OpenWith({"m"}), nullptr);
  outside_.Write("kept.mac", "what the user had");
  // Added but never saved: there is no file to export, and the destination stays as it was.
  EXPECT_FALSE(panel_->ExportMacro(outside_.WidePath("kept.mac")));
  EXPECT_EQ(outside_.Read("kept.mac"), "what the user had");
  EXPECT_FALSE(panel_->ExportMacro(L""));

  panel_->AddLeftDownAction();
  ASSERT_TRUE(panel_->SaveCurrentMacro());
  ASSERT_TRUE(panel_->ExportMacro(outside_.WidePath("kept.mac")));
  EXPECT_EQ(outside_.Read("kept.mac"), folder_.Read("g0.mac"));
  EXPECT_EQ(outside_.FileCount(), 1u);  // no temporary file left beside it
}

TEST_F(MacroPanelTest, ADamagedListIsSetAsideBeforeItIsRewritten) {
  const std::string damaged[] = {"{ broken", "", "[1, 2]", "{\"MacroInfo\": {\"a\": 1}}", std::string("\0\x01", 2),
                                 "{\"MacroInf\xF5\": [{\"MacroName\": \"a\", \"Guid\": \"g0\"}]}"};
  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(bytes);
    std::filesystem::remove(folder_.Path("macro.config.bad"));
    folder_.Write("macro.config", bytes);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(panel_->GetMacroCount(), 0);
    EXPECT_EQ(folder_.Read("macro.config.bad"), bytes);
    EXPECT_EQ(Str(panel_->AddNewMacro()), L"macro_1");
    EXPECT_EQ(ListFile()["MacroInfo"].size(), 1u);
  }
}

TEST_F(MacroPanelTest, AListPastWhatThePanelHoldsIsCutAndKeptWholeAside) {
  std::vector<std::string> names;
  for (int i = 0; i < CMacroControlUI::kMaxMacros + 5; ++i) names.push_back("m" + std::to_string(i));
  folder_.Write("macro.config", MacroListText(names));
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(panel_->GetMacroCount(), CMacroControlUI::kMaxMacros);
  EXPECT_EQ(folder_.Read("macro.config.bad"), MacroListText(names));
  EXPECT_EQ(ListFile()["MacroInfo"].size(), static_cast<Json::ArrayIndex>(CMacroControlUI::kMaxMacros));
}

TEST_F(MacroPanelTest, ADamagedMacroFileIsSetAsideAndALongOneCutToWhatADeviceTakes) {
  ASSERT_NE(OpenWith({"a", "b"}), nullptr);
  const std::string damaged[] = {"{\"Events\": [ {\"Type\": 1",
                                 // member names that are not UTF-8: of the event list, of an event
                                 "{\"Event\xED\xA0\x80\": [{\"Type\": 1, \"Action\": \"down\", \"Button\": 4, \"Delay\": \"10\"}]}",
                                 "{\"Events\": [{\"Typ\xE5\": 1, \"Action\": \"down\", \"Button\": 4, \"Delay\": \"10\"}]}"};
  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(bytes);
    std::filesystem::remove(folder_.Path("g0.mac.bad"));
    folder_.Write("g0.mac", bytes);
    SelectMacro(1);
    SelectMacro(0);
    EXPECT_EQ(panel_->GetActionCount(), 0);
    EXPECT_EQ(folder_.Read("g0.mac.bad"), bytes);
  }

  std::vector<Json::Value> events(MacroListFile::kMaxEventsPerMacro + 3, Event(1, "down", 4, "10"));
  const std::string longMacro = MacroFileText("b", "g1", events);
  folder_.Write("g1.mac", longMacro);
  SelectMacro(1);
  EXPECT_EQ(panel_->GetActionCount(), MacroListFile::kMaxEventsPerMacro);
  EXPECT_EQ(folder_.Read("g1.mac.bad"), longMacro);
}

// Two macros sharing a "Guid" would share a file: each after the first gets one of its own when the list is
// read, by the panel or by a device's upload alike, with a copy of the file, so that a delete of one leaves the
// other its actions. The files are a table: a Guid in another case names the same file.
TEST_F(MacroPanelTest, MacrosSharingAGuidEachGetTheirOwnWithACopyOfTheFile) {
  const std::string actions = MacroFileText("a", "g0", {Event(10, "down", 4, "20"), Event(10, "up", 4, "5")});
  for (bool deviceReadsFirst : {false, true}) {
    SCOPED_TRACE(deviceReadsFirst ? "the device's upload reads the list first" : "the panel reads it first");
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Root())) std::filesystem::remove_all(entry);
    folder_.Write("macro.config", R"({"MacroInfo":[{"MacroName":"a","Guid":"g0"},{"MacroName":"b","Guid":"g0"},)"
                                  R"({"MacroName":"c","Guid":"G0"},{"MacroName":"d","Guid":"none"},)"
                                  R"({"MacroName":"e","Guid":"none"}]})");
    folder_.Write("g0.mac", actions);
    if (deviceReadsFirst) {
      const MacroListFile list = MacroListFile::Read(folder_.WidePath(""));
      ASSERT_EQ(list.Count(), 5);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Events(i).size(), 2u) << i;
    }
    ASSERT_NE(Open(), nullptr);
    const Json::Value macros = ListFile()["MacroInfo"];
    ASSERT_EQ(macros.size(), 5u);
    std::set<std::string> guids;
    for (const Json::Value& m : macros) guids.insert(m["Guid"].asString());
    EXPECT_EQ(guids.size(), 5u);
    EXPECT_EQ(macros[0u]["Guid"].asString(), "g0");  // the first keeps its own
    EXPECT_EQ(macros[3u]["Guid"].asString(), "none");
    for (Json::ArrayIndex i = 0; i < 5; ++i) {
      EXPECT_EQ(Str(panel_->GetMacroGuid(static_cast<int>(i))), Wide(macros[i]["Guid"].asString()));
      EXPECT_EQ(macros[i]["MacroName"].asString(), std::string(1, static_cast<char>('a' + i)));
    }
    EXPECT_EQ(folder_.Read(macros[1u]["Guid"].asString() + ".mac"), actions);
    EXPECT_EQ(folder_.Read(macros[2u]["Guid"].asString() + ".mac"), actions);
    EXPECT_FALSE(folder_.Exists(macros[4u]["Guid"].asString() + ".mac"));  // a Guid without a file gets none
    EXPECT_FALSE(folder_.Exists("macro.config.bad"));                     // nothing was lost to set aside

    // A delete of the first leaves the others their actions.
    SelectMacro(0);
    EXPECT_EQ(panel_->DeleteMacro(), 0);
    EXPECT_FALSE(folder_.Exists("g0.mac"));
    for (int i = 0; i < 2; ++i) {
      SelectMacro(i);
      EXPECT_EQ(Rows(), (std::vector<std::string>{"10 down 4 20", "10 up 4 5"})) << i;
    }
    EXPECT_TRUE(NoTemporaryFiles());
  }
}

// While the list cannot be written, it stays as it is and no copy is left behind; a delete is then refused
// as the list's, and the next read once it can be written gives each its own.
TEST_F(MacroPanelTest, AListWithASharedGuidThatCannotBeWrittenStaysAsItIs) {
  const std::string list = R"({"MacroInfo":[{"MacroName":"a","Guid":"g0"},{"MacroName":"b","Guid":"g0"}]})";
  folder_.Write("macro.config", list);
  folder_.Write("g0.mac", MacroFileText("a", "g0", {Event(10, "down", 4, "20")}));
  for (bool fullDisk : {false, true}) {
    SCOPED_TRACE(fullDisk ? "full disk" : "read-only folder");
    auto failing = [&](const std::function<void()>& action) {
      if (fullDisk) {
        writefail::FullDisk full;
        action();
      } else {
        writefail::BlockedSave blocked(folder_.Path("macro.config"));
        action();
      }
    };
    failing([&] {
      ASSERT_NE(Open(), nullptr);
      ASSERT_EQ(panel_->GetMacroCount(), 2);
      SelectMacro(1);
      CMacroControlUI::MacroChange result = CMacroControlUI::MacroChange::Done;
      EXPECT_EQ(panel_->DeleteMacro(&result), -1);
      EXPECT_EQ(result, CMacroControlUI::MacroChange::NotWritten);
    });
    EXPECT_EQ(folder_.Read("macro.config"), list);
    EXPECT_EQ(folder_.FileCount(), 2u);  // the list and the one file
    EXPECT_EQ(Names(), (Texts{L"a", L"b"}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"10 down 4 20"}));
  }
  ASSERT_NE(Open(), nullptr);
  EXPECT_NE(ListFile()["MacroInfo"][1u]["Guid"].asString(), "g0");
}

// The list file in each state another writer or a damage may leave it in while the panel shows macros a and
// b, then each change the user makes, or a restart: the page, the device's reading of the folder and the
// files agree afterwards, a damaged list lies aside once, and no two macros share a Guid.
TEST_F(MacroPanelTest, WhateverTheListFileBecameThePageTheDeviceAndTheFilesAgreeAfterEachChange) {
  std::vector<std::string> fifty;
  for (int i = 0; i < 51; ++i) fifty.push_back("m" + std::to_string(i));
  struct State {
    const char* what;
    const char* bytes;  // nullptr: the file is gone
    bool setAside;
  };
  const std::string pastBound = MacroListText(fifty);
  const State states[] = {
      {"sound", nullptr, false},  // written below as the panel opened it
      {"gone", nullptr, false},
      {"empty", "", true},
      {"not JSON", "{\"MacroInfo\": [", true},
      {"of another form", "{\"MacroInfo\": {\"a\": 1}}", true},
      {"a shared Guid", R"({"MacroInfo":[{"MacroName":"a","Guid":"g0"},{"MacroName":"b","Guid":"g0"}]})", false},
      {"past the bound of 50", pastBound.c_str(), true},
  };
  enum Action { Add, Delete, Import, Restart };
  const char* actionNames[] = {"add", "delete", "import", "restart"};
  outside_.Write("Fire.mac", MacroFileText("Fire", "f", {Event(10, "down", 4, "20"), Event(10, "up", 4, "0")}));
  for (const State& state : states) {
    for (Action action : {Add, Delete, Import, Restart}) {
      SCOPED_TRACE(std::string(state.what) + ", " + actionNames[action]);
      for (const auto& entry : std::filesystem::directory_iterator(folder_.Root())) std::filesystem::remove_all(entry);
      folder_.Write("g0.mac", MacroFileText("a", "g0", {Event(1, "down", 1, "5")}));
      folder_.Write("g1.mac", MacroFileText("b", "g1", {Event(1, "down", 2, "5"), Event(1, "up", 2, "5")}));
      ASSERT_NE(OpenWith({"a", "b"}), nullptr);
      if (std::string(state.what) == "gone") std::filesystem::remove(folder_.Path("macro.config"));
      else if (state.bytes != nullptr) folder_.Write("macro.config", state.bytes);
      switch (action) {
        case Add: panel_->AddNewMacro(); break;
        case Delete: panel_->DeleteMacro(); break;
        case Import: panel_->ImportMacro(outside_.WidePath("Fire.mac")); break;
        case Restart: ASSERT_NE(Open(), nullptr); break;
      }
      EXPECT_EQ(folder_.Exists("macro.config.bad"), state.setAside);
      EXPECT_FALSE(folder_.Exists("macro.config.bad.1"));
      // The rows are the list file's entries, the device reads the same list, and every macro shows the
      // actions the device is sent.
      const Json::Value listed = ListFile()["MacroInfo"];
      const MacroListFile device = MacroListFile::Read(folder_.WidePath(""));
      ASSERT_EQ(panel_->GetMacroCount(), static_cast<int>(listed.size()));
      ASSERT_EQ(device.Count(), panel_->GetMacroCount());
      std::set<std::string> guids;
      for (int i = 0; i < panel_->GetMacroCount(); ++i) {
        const Json::Value& entry = listed[static_cast<Json::ArrayIndex>(i)];
        EXPECT_EQ(Names()[static_cast<size_t>(i)], Wide(entry["MacroName"].asString())) << i;
        EXPECT_EQ(Str(panel_->GetMacroGuid(i)), Wide(entry["Guid"].asString())) << i;
        guids.insert(entry["Guid"].asString());
        SelectMacro(i);
        EXPECT_EQ(static_cast<size_t>(panel_->GetActionCount()), device.Events(i).size()) << i;
      }
      EXPECT_EQ(guids.size(), listed.size());
      EXPECT_TRUE(NoTemporaryFiles());
    }
  }
}

}  // namespace
