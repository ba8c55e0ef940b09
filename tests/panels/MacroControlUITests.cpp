// The macro panel's list and files on real folders: names of new and imported macros, rename, delete,
// how an event is shown, save and reload, import and export.
#include "MacroPanelTestSupport.h"

namespace {

using namespace macrotest;

using Texts = std::vector<std::wstring>;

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

TEST_F(MacroPanelTest, ImportCopiesTheFileAndSuffixesTakenNames) {
  ASSERT_NE(OpenWith({"fire", "Fire_1"}), nullptr);
  const std::string text = MacroFileText("Elsewhere", "other-guid", {Event(10, "down", 4, "20"), Event(10, "up", 4, "0")});
  outside_.Write("Fire.mac", text);
  EXPECT_EQ(Str(panel_->ImportMacro(outside_.WidePath("Fire.mac"))), L"Fire_1_2");
  const std::string guid = ListFile()["MacroInfo"][2]["Guid"].asString();
  EXPECT_EQ(folder_.Read(guid + ".mac"), text);  // the bytes as they were, its own name and Guid included
  EXPECT_EQ(Rows(), (std::vector<std::string>{"10 down 4 20", "10 up 4 0"}));
  EXPECT_EQ(Str(C(L"macro_edit_macroname")->GetText()), L"Fire_1_2");

  // A source that is not there adds nothing.
  EXPECT_TRUE(panel_->ImportMacro(outside_.WidePath("Missing.mac")).IsEmpty());
  EXPECT_TRUE(panel_->ImportMacro(L"").IsEmpty());
  EXPECT_EQ(panel_->GetMacroCount(), 3);
  EXPECT_EQ(ListFile()["MacroInfo"].size(), 3u);
  EXPECT_TRUE(NoTemporaryFiles());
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

TEST_F(MacroPanelTest, EventsAreShownByTheirTablesAndDelaysWithinTheirRange) {
  struct Case {
    Json::Value event;
    std::vector<std::wstring> texts;  // name key, action label key or text, delay
    const wchar_t* nameStyle;
    const wchar_t* actionStyle;
  };
  const Case cases[] = {
      {Event(10, "down", 0x04, "120"), {L"keyboard_key_A", L"macro_action_down_text", L"120"},
       L"macro_label_keyboard_style", L"macro_label_down_style"},
      {Event(10, "up", 0x28, 7), {L"keyboard_key_Enter", L"macro_action_up_text", L"7"},  // an integer delay
       L"macro_label_keyboard_style", L"macro_label_up_style"},
      {Event(9, "down", 0x10, "70000"), {L"keyboard_key_RCtrl", L"macro_action_down_text", L"65535"},
       L"macro_label_keyboard_style", L"macro_label_down_style"},
      {Event(1, "down", 16, "-5"), {L"mouse_key_forward", L"macro_action_down_text", L"65535"},
       L"macro_label_mouse_style", L"macro_label_down_style"},
      {Event(1, "up", 8, "12ms"), {L"mouse_key_back", L"macro_action_up_text", L"12"},
       L"macro_label_mouse_style", L"macro_label_up_style"},
      {Event(4, "down", 30, "x"), {L"mouse_move_to_left_text", L"30", L"0"}, L"macro_label_mouse_style",
       L"macro_label_text_style"},
      {Event(5, "up", 2, "1"), {L"mouse_move_to_down_text", L"2", L"1"}, L"macro_label_mouse_style",
       L"macro_label_text_style"},
      {Event(3, "down", 2, "1"), {L"", L"", L"1"}, L"macro_label_mouse_style", L"macro_label_text_style"},
      {Event(10, "down", 0xEE, "1"), {L"", L"macro_action_down_text", L"1"}, L"macro_label_keyboard_style",
       L"macro_label_down_style"},  // a usage no key has
  };
  std::vector<Json::Value> events;
  for (const Case& c : cases) events.push_back(c.event);
  folder_.Write("g0.mac", MacroFileText("m", "g0", events));
  ASSERT_NE(OpenWith({"m"}), nullptr);
  ASSERT_EQ(panel_->GetActionCount(), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(RowTexts(static_cast<int>(i)), cases[i].texts);
    EXPECT_EQ(StyleOf(static_cast<int>(i), 0), cases[i].nameStyle);
    EXPECT_EQ(StyleOf(static_cast<int>(i), 1), cases[i].actionStyle);
    EXPECT_EQ(panel_->GetActionEvent(static_cast<int>(i)), cases[i].event);  // the event as the file has it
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

}  // namespace
