// Both mouse models plugged, as in the default session of scripts/run-periconf.sh: their pages share one
// "mouse" folder. A change on each page, then Periconf started again: both are in the profile file, on
// both devices (hidsim's dump) and on both pages. Each device reads its settings block into the profile
// at its connect, so a change that reached only one device would be undone by the other's.
#include <json/json.h>

#include <fstream>
#include <sstream>

#include "MouseProfileFile.h"
#include "PericonfProcessFixture.h"

namespace {

class SharedFolderProcessTest : public PericonfProcessTest {
 protected:
  std::string Folder() const { return ProcessRoot() + "data/KORVA-R512Zedar/mouse/"; }
  // The current profile's entry, through the list file.
  Json::Value ProfileEntry() { return CurrentProfileEntry(Folder()); }
  // Both pages, each made current in turn, show `option` selected on their settings tab.
  void ExpectBothPagesShow(const std::wstring& option, size_t program) {
    Desktopctl({"select", "class=MainWnd", "device_function_switch", "4"});
    EXPECT_TRUE(WaitReal([&] { return SelectedShown(option); }, 10000)) << ProgramErrors(program);
    Desktopctl({"click", "class=MainWnd", "device_select_next"});
    ASSERT_TRUE(WaitForList({"10", "11", "00"}));
    Desktopctl({"select", "class=MainWnd", "device_function_switch", "4"});
    EXPECT_TRUE(WaitReal([&] { return SelectedShown(option); }, 10000)) << ProgramErrors(program);
  }
  void StartBoth() {
    StartPericonf();
    ASSERT_TRUE(WaitForList({"11", "10", "00"})) << ProgramErrors(programs_.size() - 1);
    // Both connected: each has read its device's settings (0x05 comes last in the connect).
    for (const char* id : {"1", "2"})
      ASSERT_TRUE(WaitReal([&] { return Hidsim({"capture", id}).find("col") != std::string::npos; }, 15000)) << id;
  }
};

TEST_F(SharedFolderProcessTest, AChangeOnEachPageOutlivesARestartInTheFileAndOnBothDevices) {
  std::filesystem::remove_all(Folder());
  StartSimulator({"wired", "receiver2"});
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  // The cable mouse: 500 Hz (its cable rate); the second model's receiver mouse: 250 Hz (its own rate).
  Desktopctl({"select", "class=MainWnd", "device_function_switch", "4"});
  Desktopctl({"select", "class=MainWnd", "polling_rate_option_2", "1"});
  Desktopctl({"click", "class=MainWnd", "device_select_next"});
  ASSERT_TRUE(WaitForList({"10", "11", "00"}));
  Desktopctl({"select", "class=MainWnd", "device_function_switch", "4"});
  Desktopctl({"select", "class=MainWnd", "polling_rate_option_1", "1"});
  const auto holdsBoth = [&](const char* when) {
    const Json::Value entry = ProfileEntry();
    EXPECT_EQ(entry["SystemStages"]["ReportSelectItemUSB"].asInt(), 2) << when;
    EXPECT_EQ(entry["SystemStages"]["ReportSelectItem24K"].asInt(), 1) << when;
    // The rate both pages show is the profile's one choice, the last pick on either page.
    EXPECT_EQ(entry["ReportStages"]["StageActive"].asInt(), 1) << when;
    // The other page's device gets the change once the user rests, off the window's thread.
    for (const char* id : {"1", "2"}) {
      WaitReal([&] { return ConfigByte(id, 95) == 2 && ConfigByte(id, 94) == 1 && ConfigByte(id, 11) == 1; }, 10000);
      EXPECT_EQ(ConfigByte(id, 95), 2) << when << ", device " << id << " cable rate";
      EXPECT_EQ(ConfigByte(id, 94), 1) << when << ", device " << id << " receiver rate";
      EXPECT_EQ(ConfigByte(id, 11), 1) << when << ", device " << id << " profile 0's rate";
    }
  };
  holdsBoth("before the restart");

  programs_.back()->Stop();
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  holdsBoth("after the restart");
  // Both pages show what the profile and their devices hold.
  ExpectBothPagesShow(L"polling_rate_option_1", 1);
}

// A mouse that was away is written with the profile at its replug, not read over it: the receiver's mouse
// unplugged, the rate picked on the wired page, the mouse plugged again.
TEST_F(SharedFolderProcessTest, AMouseReplugedAfterAChangeOnTheOtherPageIsWrittenWithIt) {
  std::filesystem::remove_all(Folder());
  StartSimulator({"wired", "receiver2"});
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  Hidsim({"unplug", "2"});
  ASSERT_TRUE(WaitForList({"11", "00", "00"}));
  Desktopctl({"select", "class=MainWnd", "device_function_switch", "4"});
  Desktopctl({"select", "class=MainWnd", "polling_rate_option_2", "1"});
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 11) == 2; }, 10000)) << ProgramErrors(0);
  Hidsim({"replug", "2"});
  ASSERT_TRUE(WaitForList({"11", "10", "00"}));
  // Its connect writes it the profile (its own older rate never reaches the file).
  EXPECT_TRUE(WaitReal([&] { return ConfigByte("2", 11) == 2; }, 15000)) << ProgramErrors(0);
  const Json::Value entry = ProfileEntry();
  EXPECT_EQ(entry["ReportStages"]["StageActive"].asInt(), 2);
  EXPECT_EQ(entry["SystemStages"]["ReportSelectItemUSB"].asInt(), 2);
  EXPECT_EQ(ConfigByte("1", 11), 2);
  EXPECT_EQ(ConfigByte("1", 95), 2);
}

// Each mouse remembers which profile it last took: after a restart on another profile (made current while
// Periconf was not running), the mice are written with that profile, not read into it.
TEST_F(SharedFolderProcessTest, AfterARestartOnAnotherProfileTheMiceAreWrittenWithIt) {
  std::filesystem::remove_all(Folder());
  StartSimulator({"wired", "receiver2"});
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  Desktopctl({"click", "class=MainWnd", "device_select_next"});
  ASSERT_TRUE(WaitForList({"10", "11", "00"}));
  Desktopctl({"select", "class=MainWnd", "device_function_switch", "4"});
  Desktopctl({"select", "class=MainWnd", "polling_rate_option_1", "1"});
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("2", 94) == 1; }, 10000)) << ProgramErrors(0);
  programs_.back()->Stop();

  // A second profile, current, whose rates differ from what the mice hold.
  Json::Value list;
  {
    std::ifstream in(Folder() + "ProfileList.ini");
    Json::Reader().parse(in, list);
  }
  const std::string first = list["profilelist"][0u]["profileUUID"].asString();
  Json::Value profile;
  {
    std::ifstream in(Folder() + first + ".Json");
    Json::Reader().parse(in, profile);
  }
  profile["profileUUID"] = "second_profile";
  profile["profilename"] = "Profile2";
  profile["Device"][0u]["SystemStages"]["ReportSelectItem24K"] = 3;
  profile["Device"][0u]["SystemStages"]["ReportSelectItemUSB"] = 3;
  profile["Device"][0u]["ReportStages"]["StageActive"] = 3;
  std::ofstream(Folder() + "second_profile.Json") << Json::StyledWriter().write(profile);
  Json::Value& entry = list["profilelist"].append(Json::Value(Json::objectValue));
  entry["profilename"] = "Profile2";
  entry["profileUUID"] = "second_profile";
  entry["profileislink"] = 0;
  entry["profilelinkmame"] = "";
  list["profileselect"] = 1;
  std::ofstream(Folder() + "ProfileList.ini") << Json::StyledWriter().write(list);

  ASSERT_NO_FATAL_FAILURE(StartBoth());
  EXPECT_TRUE(WaitReal([&] { return ConfigByte("2", 94) == 3 && ConfigByte("1", 95) == 3; }, 15000))
      << ProgramErrors(1);
  const Json::Value now = ProfileEntry();
  EXPECT_EQ(now["SystemStages"]["ReportSelectItem24K"].asInt(), 3) << "the receiver's rate went nowhere";
  EXPECT_EQ(now["SystemStages"]["ReportSelectItemUSB"].asInt(), 3);
}

// What the user set on the mouse itself is the mouse's: a rate set while Periconf was not running is read
// at the next start into the profile, which the other mouse then takes, and so is a DPI stage pressed on
// the mouse while it runs; the mouse keeps both.
TEST_F(SharedFolderProcessTest, WhatIsSetOnTheMouseItselfIsKeptAndReachesTheFileAndTheOtherMouse) {
  std::filesystem::remove_all(Folder());
  StartSimulator({"wired", "receiver2"});
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  ASSERT_EQ(ConfigByte("1", 11), 3);
  programs_.back()->Stop();
  Hidsim({"set", "1", "config", "11", "1"});  // 250 Hz, on the wired mouse

  ASSERT_NO_FATAL_FAILURE(StartBoth());
  EXPECT_TRUE(WaitReal([&] { return ConfigByte("2", 11) == 1; }, 15000)) << "the other mouse takes it" << ProgramErrors(1);
  EXPECT_EQ(ConfigByte("1", 11), 1) << "the mouse keeps it";
  EXPECT_EQ(ProfileEntry()["ReportStages"]["StageActive"].asInt(), 1);
  EXPECT_EQ(ProgramErrorCount("the device is written with the profile"), 0u) << ProgramErrors(1);
  ASSERT_NO_FATAL_FAILURE(ExpectBothPagesShow(L"polling_rate_option_1", 1));

  // A DPI stage pressed on the wired mouse.
  ASSERT_NE(ConfigByte("1", 12), 3);
  Hidsim({"event", "1", "stage", "3"});
  EXPECT_TRUE(WaitReal([&] { return ConfigByte("2", 12) == 3; }, 15000)) << ProgramErrors(1);
  EXPECT_EQ(ConfigByte("1", 12), 3);
  EXPECT_TRUE(WaitReal([&] { return ProfileEntry()["DPIStages"]["StageActive"].asInt() == 3; }, 10000));
}

// The other mouse's own change, read at its connect after a restart, is shown at once by the page on
// screen (the wired mouse's, the first), not only once that page is selected again.
TEST_F(SharedFolderProcessTest, TheOtherMousesOwnChangeIsShownAtOnceByThePageOnScreen) {
  std::filesystem::remove_all(Folder());
  StartSimulator({"wired", "receiver2"});
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  ASSERT_EQ(ConfigByte("2", 11), 3);
  programs_.back()->Stop();
  Hidsim({"set", "2", "config", "11", "1"});  // 250 Hz, on the receiver's mouse while Periconf is stopped

  ASSERT_NO_FATAL_FAILURE(StartBoth());
  EXPECT_TRUE(WaitReal([&] { return ConfigByte("1", 11) == 1; }, 15000)) << "the wired mouse takes it" << ProgramErrors(1);
  EXPECT_EQ(ProfileEntry()["ReportStages"]["StageActive"].asInt(), 1);
  // The wired page stays on screen: its settings tab shows what the file holds.
  ASSERT_TRUE(WaitForList({"11", "10", "00"}));
  Desktopctl({"select", "class=MainWnd", "device_function_switch", "4"});
  EXPECT_TRUE(WaitReal([&] { return SelectedShown(L"polling_rate_option_1"); }, 10000)) << ProgramErrors(1);
  EXPECT_FALSE(SelectedShown(L"polling_rate_option_3"));
}

}  // namespace
