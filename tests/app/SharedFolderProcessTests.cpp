// Both mouse models plugged, as in the default session of scripts/run-periconf.sh: their pages share one
// "mouse" folder. A change on each page, then Periconf started again: both are in the profile file, on
// both devices (hidsim's dump) and on both pages. Each device reads its settings block into the profile
// at its connect, so a change that reached only one device would be undone by the other's.
#include <json/json.h>

#include <fstream>
#include <sstream>
#include <thread>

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
  Json::Value Record() {
    Json::Value record;
    std::ifstream in(Folder() + "device_record.json");
    Json::Reader().parse(in, record);
    return record;
  }
  void WriteRecord(const Json::Value& record) {
    std::ofstream(Folder() + "device_record.json", std::ios::binary | std::ios::trunc) << record.toStyledString();
  }
  // The device record with `others` devices that are not plugged, each behind a profile of its own and
  // used before `keep`'s entries; of the record as it stands only `keep`'s entries stay.
  Json::Value RecordOfAwayDevices(unsigned others, const std::vector<std::string>& keep) {
    const Json::Value before = Record();
    Json::Value record(Json::objectValue);
    record["form"] = 2;
    record["devices"] = Json::Value(Json::objectValue);
    for (unsigned i = 1; i <= others; ++i) {
      Json::Value& device = record["devices"]["awaymouse" + std::to_string(i)];
      device["used"] = i;
      device["profiles"]["elsewhere" + std::to_string(i)]["unsent"] = true;
    }
    for (const std::string& name : keep) record["devices"][name] = before["devices"][name];
    return record;
  }
  static bool Behind(const Json::Value& record, const std::string& device) {
    for (const Json::Value& profile : record["devices"][device]["profiles"])
      if (profile["unsent"].asBool()) return true;
    return false;
  }
  // A first run on a fresh folder with both mice, which makes the profile; the names the record gives the
  // wired mouse and the receiver's.
  void FirstRun(std::string& wired, std::string& receiver) {
    std::filesystem::remove_all(Folder());
    StartSimulator({"wired", "receiver2"});
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    for (const std::string& name : Record()["devices"].getMemberNames())
      (name.find('@') != std::string::npos ? wired : receiver) = name;
    ASSERT_FALSE(wired.empty());
    ASSERT_FALSE(receiver.empty());
    programs_.back()->Stop();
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

// A record full of devices behind their profiles (16 other mice of the folder, none plugged) makes room for
// the mice in use: the mark of a rate picked while the receiver's mouse was silent is kept, and after a
// restart the rate is on both mice and in the file.
TEST_F(SharedFolderProcessTest, AFullRecordOfMarkedDevicesKeepsTheMarkOfTheMouseSilentAtAChange) {
  std::string wired, receiver;
  ASSERT_NO_FATAL_FAILURE(FirstRun(wired, receiver));
  WriteRecord(RecordOfAwayDevices(16, {}));

  ASSERT_NO_FATAL_FAILURE(StartBoth());
  ASSERT_EQ(ConfigByte("1", 11), 3);
  ASSERT_EQ(ConfigByte("2", 11), 3);
  ASSERT_EQ(Hidsim({"fault", "2", "no-reply", "count=-1"}), "");
  Desktopctl({"select", "class=MainWnd", "device_function_switch", "4"});
  Desktopctl({"select", "class=MainWnd", "polling_rate_option_2", "1"});
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 11) == 2; }, 10000)) << ProgramErrors(1);
  EXPECT_TRUE(WaitReal([&] { return Behind(Record(), receiver); }, 30000)) << ProgramErrors(1);
  EXPECT_EQ(ProgramErrorCount("is not recorded"), 0u);
  programs_.back()->Stop();
  const Json::Value record = Record();
  EXPECT_EQ(record["devices"].size(), 16u);
  EXPECT_TRUE(record["devices"].isMember(wired)) << "the wired mouse's base";

  Hidsim({"fault", "2", "clear"});
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  EXPECT_TRUE(WaitReal([&] { return ConfigByte("2", 11) == 2; }, 15000)) << ProgramErrors(2);
  EXPECT_EQ(ConfigByte("1", 11), 2);
  EXPECT_EQ(ProfileEntry()["ReportStages"]["StageActive"].asInt(), 2);
  EXPECT_TRUE(WaitReal([&] { return !Behind(Record(), receiver); }, 10000)) << ProgramErrors(2);
  ASSERT_NO_FATAL_FAILURE(ExpectBothPagesShow(L"polling_rate_option_2", 2));
}

// The mouse whose marked entry gave way in a full record, back on the profile, is read or written as at its
// first connect: with another mouse behind the profile, the profile is newer than what it holds and is
// written into it. The receiver's mouse is behind and away; the wired mouse, in use, takes its entry, and a
// rate it misses (silent) is marked for it; the receiver's mouse is then plugged.
TEST_F(SharedFolderProcessTest, AMouseWhoseMarkedEntryGaveWayIsWrittenWithTheProfileAnotherMouseIsBehind) {
  std::string wired, receiver;
  ASSERT_NO_FATAL_FAILURE(FirstRun(wired, receiver));
  // The receiver's mouse behind the profile and absent longest; 15 others behind theirs; no wired mouse.
  Json::Value record = RecordOfAwayDevices(15, {receiver});
  const std::string profile = record["devices"][receiver]["held"]["profile"].asString();
  ASSERT_FALSE(profile.empty());
  record["devices"][receiver]["used"] = 0;
  record["devices"][receiver]["profiles"][profile]["unsent"] = true;
  WriteRecord(record);
  Hidsim({"unplug", "2"});

  Child& program = StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors(1);
  ASSERT_TRUE(WaitReal([&] { return !Record()["devices"].isMember(receiver); }, 10000)) << ProgramErrors(1);
  EXPECT_TRUE(Record()["devices"].isMember(wired));
  const std::string errors = ProgramErrors(1);
  EXPECT_NE(errors.find("the entry of " + receiver + ", absent longest, gives way to " + wired +
                        ": it loses the changes of " + profile + " it never took, what it last agreed on with " + profile),
            std::string::npos)
      << errors;
  ASSERT_EQ(Hidsim({"fault", "1", "no-reply", "count=-1"}), "");
  Desktopctl({"select", "class=MainWnd", "device_function_switch", "4"});
  std::thread pick([&] { Desktopctl({"select", "class=MainWnd", "polling_rate_option_1", "1"}); });
  HWND box = nullptr;
  ASSERT_TRUE(WaitReal([&] { return (box = ShownWindow(program.Pid(), L"MsgWnd")) != nullptr; }, 30000))
      << ProgramErrors(1);
  Perform(L"confirm_btn", "click", L"", box);
  pick.join();
  ASSERT_TRUE(WaitReal([&] { return Behind(Record(), wired); }, 10000)) << ProgramErrors(1);

  Hidsim({"replug", "2"});
  ASSERT_TRUE(WaitForList({"11", "10", "00"})) << ProgramErrors(1);
  EXPECT_TRUE(WaitReal([&] { return ConfigByte("2", 11) == 1; }, 15000)) << ProgramErrors(1);
  EXPECT_NE(ProgramErrors(1).find("the profile holds changes another device never took"), std::string::npos);
  EXPECT_EQ(ProfileEntry()["ReportStages"]["StageActive"].asInt(), 1) << "its own rate never reaches the file";
  Hidsim({"fault", "1", "clear"});
  EXPECT_TRUE(WaitReal([&] { return ConfigByte("1", 11) == 1; }, 30000)) << ProgramErrors(1);
  EXPECT_TRUE(WaitReal([&] { return !Behind(Record(), wired) && !Behind(Record(), receiver); }, 10000));
  EXPECT_EQ(ProfileEntry()["ReportStages"]["StageActive"].asInt(), 1);
}

}  // namespace
