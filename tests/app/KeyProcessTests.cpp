// Keys assigned end to end: Periconf in its own process with the simulated wired mouse, this test as the
// user choosing functions with desktopctl, and the mouse's key table read back from hidsim's dump.
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "PericonfProcessFixture.h"

namespace {

class KeyProcessTest : public PericonfProcessTest {
 protected:
  // Key `key` gets the row `row` of the key panel's page `page` (the function list's item of that page,
  // then the page's list), and the key table is written with the save button.
  void AssignKey(int key, int page, const std::wstring& pageList, int row) {
    Desktopctl({"click", "class=MainWnd", "key_" + std::to_string(key)});
    Desktopctl({"select", "class=MainWnd", "keyset_function_combo", std::to_string(page)});
    Desktopctl({"select", "class=MainWnd", std::string(pageList.begin(), pageList.end()), std::to_string(row)});
    Desktopctl({"click", "class=MainWnd", "key_butt_prosave"});
  }
  // The three bytes of a key table slot, as hidsim's dump of the wired mouse shows them.
  std::vector<int> Slot(int slot) {
    return {AreaByte("1", "keys", 3 * slot), AreaByte("1", "keys", 3 * slot + 1), AreaByte("1", "keys", 3 * slot + 2)};
  }
  // Periconf shown with the mouse's page, connected.
  void StartConnected() {
    Hidsim({"capture", "1", "clear"});
    StartPericonf();
    ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors(programs_.size() - 1);
    ASSERT_TRUE(WaitReal([&] { return Hidsim({"capture", "1"}).find("col04 out") != std::string::npos; }, 15000));
  }
};

constexpr int kMouseButtonPage = 1, kDpiPage = 4, kMediaPage = 7, kMacroPage = 9;

// Keys remapped in one run of Periconf are the user's to change in the next: the new functions reach
// their own slots, and a key holding another key's factory function takes nothing of that key's.
TEST_F(KeyProcessTest, KeysRemappedBeforeARestartAreChangedAfterIt) {
  std::filesystem::remove_all(ProcessRoot() + "data/KORVA-R512Zedar/mouse/");
  StartSimulator({"wired"});
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  AssignKey(3, kDpiPage, L"keyset_mousedpi_combo", 1);   // DPI down: key 6's factory function
  AssignKey(4, kMediaPage, L"keyset_media_combo", 6);    // Volume+
  ASSERT_EQ(Slot(3), (std::vector<int>{0x13, 0x02, 0})) << ProgramErrors();
  ASSERT_EQ(Slot(4), (std::vector<int>{0x30, 0xE9, 0}));

  programs_.back()->Stop();
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  AssignKey(4, kMouseButtonPage, L"keyset_mousekey_combo", 3);  // forward
  AssignKey(6, kMouseButtonPage, L"keyset_mousekey_combo", 4);  // back
  EXPECT_EQ(Slot(4), (std::vector<int>{0x10, 0x10, 0})) << ProgramErrors(1);
  EXPECT_EQ(Slot(6), (std::vector<int>{0x10, 0x08, 0}));
  EXPECT_EQ(Slot(3), (std::vector<int>{0x13, 0x02, 0}));  // key 3 keeps what it was given
}

// A macro without room on the mouse, bound to a key and saved: the user is told by how much, the key keeps
// the macro in the profile and the mouse keeps its own function. The mouse stays behind the profile over a
// restart: its connect meets the macro again and the user is told that the mouse did not take the change;
// its key table stays as it was.
TEST_F(KeyProcessTest, AMacroWithoutRoomOnTheMouseStaysTheProfilesAndTheMouseBehindOverARestart) {
  const std::string folder = ProcessRoot() + "data/KORVA-R512Zedar/mouse/";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::string events;
  for (int i = 0; i < 40; ++i) events += std::string(i ? "," : "") + R"({"Type":1,"Action":"down","Button":4,"Delay":"10"})";
  std::ofstream(folder + "macro.config") << R"({"MacroInfo":[{"MacroName":"Long","Guid":"long"}]})";
  std::ofstream(folder + "long.mac") << R"({"MacroName":"Long","Guid":"long","Events":[)" + events + R"(],"Version":64})";
  StartSimulator({"wired"});
  Hidsim({"set", "1", "info", "6", "0"});  // no macro space
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  const std::vector<int> factory = Slot(5);
  auto box = [&] { return ShownWindow(programs_.back()->Pid(), L"MsgWnd"); };
  auto answerBox = [&] {
    HWND shown = nullptr;
    EXPECT_TRUE(WaitReal([&] { return (shown = box()) != nullptr; }, 30000)) << ProgramErrors(programs_.size() - 1);
    if (shown != nullptr) Perform(L"confirm_btn", "click", L"", shown);
    EXPECT_TRUE(WaitReal([&] { return box() == nullptr; }, 10000));
  };

  Desktopctl({"click", "class=MainWnd", "key_5"});
  Desktopctl({"select", "class=MainWnd", "keyset_function_combo", std::to_string(kMacroPage)});
  Desktopctl({"select", "class=MainWnd", "keyset_macro_combo", "0"});
  std::thread save([&] { Perform(L"key_butt_prosave", "click"); });  // the notice is modal
  answerBox();
  save.join();
  EXPECT_EQ(ProgramErrorCount("the macros exceed the device's macro space by 46"), 1u) << ProgramErrors();
  EXPECT_EQ(Slot(5), factory);
  // Key 5's function in the profile file the list names (the only profile): the macro type, 0x70.
  auto boundInProfile = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() != ".Json") continue;
      Json::Value profile;
      Json::Reader().parse(ReadFile(entry.path().string()), profile);
      const Json::Value& keys = profile["Device"][0u]["KeyList"];
      if (keys.isArray() && keys.size() > 5) return (keys[5u]["Assignment"].asInt() >> 16) == 0x70;
    }
    return false;
  };
  EXPECT_TRUE(boundInProfile());
  EXPECT_NE(ReadFile(folder + "device_record.json").find("\"unsent\" : true"), std::string::npos);

  programs_.back()->Stop();
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  answerBox();  // the mouse did not take the change
  EXPECT_NE(ProgramErrors(1).find("the macros exceed the device's macro space by 46"), std::string::npos)
      << ProgramErrors(1);
  EXPECT_EQ(Slot(5), factory);
  EXPECT_TRUE(boundInProfile());
  EXPECT_NE(ReadFile(folder + "device_record.json").find("\"unsent\" : true"), std::string::npos);
}

// Keys 3 and 4 swapped on the device, met by a fresh profile folder that knows nothing of it: each stays
// in its own slot, so a key remapped then is written into its own slot, and the key table written with it
// gives key 4's slot what the screen shows for key 4.
TEST_F(KeyProcessTest, ASwapTheProfileDoesNotKnowStaysInTheKeysOwnSlots) {
  std::filesystem::remove_all(ProcessRoot() + "data/KORVA-R512Zedar/mouse/");
  StartSimulator({"wired"});
  Hidsim({"set", "1", "keys", "9", "16", "8", "0", "16", "2", "0"});  // slot 3 = back, slot 4 = right
  ASSERT_EQ(Slot(3), (std::vector<int>{0x10, 0x08, 0}));
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  AssignKey(3, kMediaPage, L"keyset_media_combo", 6);  // Volume+
  EXPECT_EQ(Slot(3), (std::vector<int>{0x30, 0xE9, 0})) << ProgramErrors();
  EXPECT_EQ(Slot(4), (std::vector<int>{0x10, 0x08, 0}));  // key 4's own function, back

  // And after a restart the same: key 4 remapped lands in slot 4.
  programs_.back()->Stop();
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  AssignKey(4, kMouseButtonPage, L"keyset_mousekey_combo", 3);  // forward
  EXPECT_EQ(Slot(4), (std::vector<int>{0x10, 0x10, 0})) << ProgramErrors(1);
  EXPECT_EQ(Slot(3), (std::vector<int>{0x30, 0xE9, 0}));
}

}  // namespace
