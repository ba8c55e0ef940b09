// A macro recorded end to end: Periconf in its own process with the simulated wired mouse, this test as
// the user clicking through the desktop bus and typing and clicking with desktopctl while the record
// button's hooks are on; and desktopctl's click on the window, which moves the focus as a user's does.
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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

}  // namespace
