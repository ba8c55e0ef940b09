// A macro recorded end to end: Periconf in its own process with the simulated wired mouse, this test as
// the user clicking through the desktop bus and typing and clicking with desktopctl while the record
// button's hooks are on.
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AppTestSupport.h"
#include "PericonfProcessFixture.h"

namespace {

class MacroProcessTest : public PericonfProcessTest {
 protected:
  void Desktopctl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {DESKTOPCTL_EXECUTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    Child command(argv, root_ + "desktopctl.out");
    EXPECT_TRUE(command.WaitExit(10000)) << ReadFile(root_ + "desktopctl.out.err");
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
  ASSERT_TRUE(Perform(L"macro_btn_starredio", "click"));
  Desktopctl({"type", "A"});
  // Clicked outside the window: a click on it would be a click of its own.
  Desktopctl({"mouse", "ldown", "3000", "3000"});
  Desktopctl({"mouse", "lup", "3000", "3000"});
  ASSERT_TRUE(Perform(L"macro_btn_stopredio", "click"));

  const Json::Value events = ReadJson(folder + "typed.mac")["Events"];
  ASSERT_EQ(events.size(), 4u) << events.toStyledString();
  const char* expected[][2] = {{"10", "down"}, {"10", "up"}, {"1", "down"}, {"1", "up"}};  // type, action
  for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i]["Type"].asString(), expected[i][0]) << i;
    EXPECT_EQ(events[i]["Action"].asString(), expected[i][1]) << i;
  }
  EXPECT_EQ(events[0]["Button"], Json::Value(4));  // the key's usage
}

}  // namespace
