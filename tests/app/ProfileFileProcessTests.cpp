// The user's files across runs of Periconf in its own process, the simulated mice in hidsim's: files an
// editor saved with a byte-order mark, a profile file removed while its list still names it, a disk that
// is full at the first start and has room later, and one click whose save fails with both mice on its profile. What
// the window shows after each is what the device and the files hold, after a restart too.
#include <json/json.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "../common/WriteFailures.h"
#include "PericonfProcessFixture.h"

namespace {

namespace fs = std::filesystem;

class ProfileFileProcessTest : public PericonfProcessTest {
 protected:
  void SetUp() override {
    PericonfProcessTest::SetUp();
    // A child started from here keeps it: on a full disk its writes fail instead of ending it.
    signal(SIGXFSZ, SIG_IGN);
    fs::remove_all(UserFolder());
  }

  static std::string UserFolder() { return ProcessRoot() + "data/KORVA-R512Zedar/"; }
  static std::string MouseFolder() { return UserFolder() + "mouse/"; }
  static Json::Value ReadJson(const std::string& path) {
    Json::Value value;
    Json::Reader().parse(ReadFile(path), value);
    return value;
  }
  // The selected entry of the mouse folder's list.
  static Json::Value ListedProfile() {
    const Json::Value list = ReadJson(MouseFolder() + "ProfileList.ini");
    return list["profilelist"][list["profileselect"].asUInt()];
  }
  static std::string ProfilePath(const Json::Value& entry) {
    return MouseFolder() + entry["profileUUID"].asString() + ".Json";
  }

  // The disk the program writes to full, or with room again: no byte more goes into its files meanwhile.
  static void SetDiskFull(pid_t pid, bool full) {
    rlimit limit{};
    prlimit(pid, RLIMIT_FSIZE, nullptr, &limit);
    limit.rlim_cur = full ? 0 : limit.rlim_max;
    ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &limit, nullptr), 0);
  }
  // Periconf started on a full disk: its first writes already fail.
  Child& StartPericonfOnAFullDisk() {
    rlimit own{};
    getrlimit(RLIMIT_FSIZE, &own);
    rlimit none = own;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
    const std::string out = root_ + "periconf" + std::to_string(programs_.size()) + ".out";
    programs_.push_back(std::make_unique<Child>(std::vector<std::string>{PERICONF_EXECUTABLE}, out));
    setrlimit(RLIMIT_FSIZE, &own);
    Child& program = *programs_.back();
    EXPECT_TRUE(WaitReal([&] { return (window_ = ShownWindow(program.Pid())) != nullptr && Entries().size() == 3; },
                         20000));
    return program;
  }

  // The program's message boxes on screen.
  std::vector<HWND> Boxes(const Child& program) {
    std::vector<HWND> boxes;
    for (const auto& w : plat::ListDesktopWindows())
      if (static_cast<pid_t>(w.pid) == program.Pid() && w.cls == L"MsgWnd" && w.shown) boxes.push_back(w.hwnd);
    return boxes;
  }
  // The window's thread has handled what was posted to it before: a request it answers comes after.
  void RoundTrip() { Tree(); }
  // The one box the program shows once it shows one; none (a failure) when no box or more than one come.
  HWND OneBox(const Child& program) {
    if (!WaitReal([&] { return !Boxes(program).empty(); }, 10000)) {
      ADD_FAILURE() << "no box is shown";
      return nullptr;
    }
    RoundTrip();
    const std::vector<HWND> boxes = Boxes(program);
    EXPECT_EQ(boxes.size(), 1u);
    return boxes.size() == 1 ? boxes[0] : nullptr;
  }
  // Periconf started again (its run-th start) with the wired mouse: the page shows the rate's option and the
  // mouse has it.
  void ExpectRateAfterRestart(int option, int run) {
    Hidsim({"capture", "1", "clear"});
    StartPericonf();
    ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors(run);
    ASSERT_TRUE(MouseConnected());
    EXPECT_TRUE(ShowsRate(option)) << ProgramErrors(run);
    EXPECT_EQ(ConfigByte("1", 95), option);
  }
  // The box answered by its button: none is shown then.
  bool Confirm(const Child& program, HWND box) {
    Perform(L"confirm_btn", "click", L"", box);
    return WaitReal([&] { return Boxes(program).empty(); }, 10000);
  }

  void PickRate(int option) {
    Desktopctl({"select", "class=MainWnd", "device_function_switch", "4"});
    Desktopctl({"select", "class=MainWnd", "polling_rate_option_" + std::to_string(option), "1"});
  }
  bool ShowsRate(int option) {
    Desktopctl({"select", "class=MainWnd", "device_function_switch", "4"});
    return WaitReal([&] { return SelectedShown(L"polling_rate_option_" + std::to_wstring(option)); }, 10000);
  }
  // The wired mouse connected: its connect has read its settings (0x05 comes last in it).
  bool MouseConnected(const char* id = "1") {
    return WaitReal([&] { return Hidsim({"capture", id}).find("col") != std::string::npos; }, 15000);
  }
};

// Every user file an editor saved with a UTF-8 byte-order mark in front is read as it stands: nothing is set
// aside, and the profile, its list, the device record, the macros and recoil patterns and the application's
// files are what the program shows after a restart.
TEST_F(ProfileFileProcessTest, EveryUserFileWithAByteOrderMarkIsReadAsItStands) {
  fs::create_directories(MouseFolder());
  std::ofstream(MouseFolder() + "macro.config") << R"({"MacroInfo":[{"MacroName":"Marked","Guid":"marked"}]})";
  std::ofstream(MouseFolder() + "marked.mac") << R"({"MacroName":"Marked","Guid":"marked","Events":[],"Version":64})";
  StartSimulator({"wired"});
  StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();
  PickRate(2);
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 11) == 2; }, 10000)) << ProgramErrors();
  const Json::Value profile = ListedProfile();
  programs_.back()->Stop();

  const std::string mark = "\xEF\xBB\xBF";
  std::set<std::string> kinds;
  for (const auto& entry : fs::recursive_directory_iterator(UserFolder())) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    const std::string text = ReadFile(path);
    ASSERT_NE(text.substr(0, 3), mark) << path << ": the program writes none";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << mark + text;
    const std::string name = entry.path().filename().string();
    kinds.insert(name == entry.path().stem().string() + ".Json" ? "profile" : entry.path().extension().string());
  }
  for (const char* kind : {"profile", ".ini", ".json", ".config", ".mac", ".Shoot"})
    EXPECT_TRUE(kinds.count(kind)) << kind;
  EXPECT_TRUE(fs::exists(MouseFolder() + "device_record.json"));

  StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors(1);
  EXPECT_TRUE(ShowsRate(2)) << ProgramErrors(1);
  EXPECT_EQ(ListedProfile()["profileUUID"], profile["profileUUID"]);
  ASSERT_TRUE(Perform(L"device_function_switch", "select", L"1"));
  EXPECT_TRUE(Perform(L"macro_name_list", "select", L"0"));
  EXPECT_EQ(ConfigByte("1", 11), 2);
  for (const auto& entry : fs::recursive_directory_iterator(UserFolder()))
    EXPECT_EQ(entry.path().string().find(".bad"), std::string::npos) << entry.path();
  EXPECT_EQ(ProgramErrors(1).find("damaged file"), std::string::npos) << ProgramErrors(1);
}

// The current profile's file removed while its list still names it: the next change writes the profile
// anew, under its name and UUID, without a notice; after a restart it is what the page shows and what
// the mouse is given.
TEST_F(ProfileFileProcessTest, AProfileFileThatIsGoneIsWrittenAnewByTheNextChange) {
  StartSimulator({"wired"});
  Child& program = StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();
  const Json::Value listed = ListedProfile();
  ASSERT_TRUE(fs::remove(ProfilePath(listed)));
  // Pages switched and back: the page keeps what it shows.
  for (const char* page : {"1", "4", "2", "4"}) Desktopctl({"select", "class=MainWnd", "device_function_switch", page});
  PickRate(2);
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 11) == 2; }, 10000)) << ProgramErrors();
  RoundTrip();
  EXPECT_TRUE(Boxes(program).empty());
  const Json::Value written = ReadJson(ProfilePath(listed));
  EXPECT_EQ(written["profilename"], listed["profilename"]);
  EXPECT_EQ(written["profileUUID"], listed["profileUUID"]);
  EXPECT_EQ(written["Device"][0u]["ReportStages"]["StageActive"].asInt(), 2) << ReadFile(ProfilePath(listed));
  EXPECT_EQ(ProgramErrorCount("profile not written"), 0u);

  program.Stop();
  StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors(1);
  EXPECT_TRUE(ShowsRate(2)) << ProgramErrors(1);
  EXPECT_EQ(ConfigByte("1", 11), 2);
}

// A rename of the profile on the page while its file is gone, damaged or of another form than a profile's
// (set aside): the page's profile is written under the new name, with nothing told; after a restart the
// page, the file and the mouse hold it.
TEST_F(ProfileFileProcessTest, ARenameWhileTheProfileFileIsGoneOrDamagedKeepsThePagesSettings) {
  StartSimulator({"wired"});
  enum class State { Gone, Damaged, OtherForm };
  for (const State state : {State::Gone, State::Damaged, State::OtherForm}) {
    const bool damaged = state != State::Gone;
    const std::string name = state == State::Gone ? "Gone" : state == State::Damaged ? "Damaged" : "OtherForm";
    SCOPED_TRACE(name);
    const int rate = state == State::Gone ? 2 : state == State::Damaged ? 3 : 1;
    const size_t run = programs_.size();
    Child& program = StartPericonf();
    ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors(run);
    PickRate(rate);
    ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 11) == rate; }, 10000)) << ProgramErrors(run);
    RoundTrip();
    const Json::Value listed = ListedProfile();
    const std::string file = ProfilePath(listed);
    ASSERT_EQ(ReadJson(file)["Device"][0u]["ReportStages"]["StageActive"].asInt(), rate);
    if (state == State::Damaged) std::ofstream(file, std::ios::trunc) << "{\"profilename\": ";
    if (state == State::OtherForm) std::ofstream(file, std::ios::trunc) << R"({"profilename": "x", "Device": "x"})";
    if (state == State::Gone) {
      ASSERT_TRUE(fs::remove(file));
    }

    ASSERT_TRUE(Perform(L"device_profile_name_edit", "text", std::wstring(name.begin(), name.end())));
    ASSERT_TRUE(Perform(L"device_profile_edit_save_btn", "click"));
    RoundTrip();
    EXPECT_TRUE(Boxes(program).empty());
    EXPECT_EQ(ListedProfile()["profilename"].asString(), name);
    const Json::Value written = ReadJson(file);
    EXPECT_EQ(written["profilename"].asString(), name) << ReadFile(file);
    EXPECT_EQ(written["profileUUID"], listed["profileUUID"]);
    EXPECT_EQ(written["Device"][0u]["ReportStages"]["StageActive"].asInt(), rate);
    EXPECT_EQ(fs::exists(file + ".bad"), damaged);

    program.Stop();
    Child& again = StartPericonf();
    ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors(run + 1);
    EXPECT_TRUE(ShowsRate(rate)) << ProgramErrors(run + 1);
    EXPECT_EQ(ListedProfile()["profileUUID"], listed["profileUUID"]);
    EXPECT_EQ(ListedProfile()["profilename"].asString(), name);
    EXPECT_EQ(ConfigByte("1", 11), rate);
    again.Stop();
  }
}

// A first start on a full disk tells of it once; once there is room, the next change saves the list and the
// profile it shows, which a restart then takes.
TEST_F(ProfileFileProcessTest, AFirstStartOnAFullDiskIsToldOnceAndTheNextChangeOnceThereIsRoomIsSaved) {
  StartSimulator({"wired"});
  Child& program = StartPericonfOnAFullDisk();
  ASSERT_TRUE(WaitReal([&] { return ListState() == std::vector<std::string>{"11", "00", "00"}; }, 15000));
  ASSERT_TRUE(MouseConnected());
  const HWND box = OneBox(program);
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(fs::exists(MouseFolder() + "ProfileList.ini"));
  SetDiskFull(program.Pid(), false);
  ASSERT_TRUE(Confirm(program, box));

  PickRate(2);
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 11) == 2; }, 10000)) << ProgramErrors();
  RoundTrip();
  EXPECT_TRUE(Boxes(program).empty());
  ASSERT_TRUE(fs::exists(MouseFolder() + "ProfileList.ini")) << ProgramErrors();
  const Json::Value listed = ListedProfile();
  const Json::Value written = ReadJson(ProfilePath(listed));
  EXPECT_EQ(written["profileUUID"], listed["profileUUID"]) << ProgramErrors();
  EXPECT_EQ(written["Device"][0u]["ReportStages"]["StageActive"].asInt(), 2);

  program.Stop();
  StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors(1);
  EXPECT_TRUE(ShowsRate(2)) << ProgramErrors(1);
  EXPECT_EQ(ListedProfile()["profileUUID"], listed["profileUUID"]);
  EXPECT_EQ(ConfigByte("1", 11), 2);
}

// One click whose save fails, with both mice on the profile: one notice; the mouse on the page takes the
// change, the other one keeps what the file holds (it is not written with the file's old values). Once the
// disk has room, the next pick reaches the file and both mice.
TEST_F(ProfileFileProcessTest, OneClickWhoseSaveFailsOpensOneNoticeAndLeavesTheOtherMouseAsTheFileIs) {
  StartSimulator({"wired", "receiver2"});
  Child& program = StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "10", "00"})) << ProgramErrors();
  ASSERT_TRUE(MouseConnected("1") && MouseConnected("2"));
  // The cable rate of each mouse's block: the page's pick is the cable's.
  const int otherRate = ConfigByte("2", 95);
  Hidsim({"capture", "2", "clear"});
  SetDiskFull(program.Pid(), true);
  PickRate(2);
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 95) == 2; }, 15000));
  const HWND box = OneBox(program);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(Confirm(program, box));
  EXPECT_EQ(ConfigByte("2", 95), otherRate);

  SetDiskFull(program.Pid(), false);
  PickRate(1);
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 95) == 1; }, 15000));
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("2", 95) == 1; }, 15000)) << ProgramErrors();
  // What the other mouse was written with, by content: the rate byte (95) of each write of the block's chunk
  // at 0x48 (command 0x06, 24 bytes). The failed pick's rate never came; this pick's did, in a session that
  // ended (0x02). A write the connect still owed it may come first, with the file's rate.
  std::string other;
  std::vector<int> writtenRates;
  const auto sessionEnded = [&] {
    other = Hidsim({"capture", "2"});
    writtenRates.clear();
    bool endedSince = false;  // a session end after the last write
    std::istringstream lines(other);
    for (std::string line; std::getline(lines, line);) {
      const size_t out = line.find(" out ");
      if (out == std::string::npos) continue;
      std::istringstream words(line.substr(out + 5));
      std::vector<int> bytes;
      for (std::string word; words >> word;) bytes.push_back(std::stoi(word, nullptr, 16));
      if (bytes.size() >= 8 + 24 && bytes[3] == 0x06 && bytes[4] == 0x18 && bytes[5] == 0x48) {
        writtenRates.push_back(bytes[8 + 95 - 0x48]);
        endedSince = false;
      } else if (bytes.size() >= 4 && bytes[1] == 0x02 && bytes[3] == 0x02) {
        endedSince = true;
      }
    }
    return !writtenRates.empty() && writtenRates.back() == 1 && endedSince;
  };
  ASSERT_TRUE(WaitReal(sessionEnded, 15000)) << other;
  for (int rate : writtenRates) EXPECT_NE(rate, 2) << other;
  EXPECT_EQ(ReadJson(ProfilePath(ListedProfile()))["Device"][0u]["SystemStages"]["ReportSelectItemUSB"].asInt(), 1);
  EXPECT_TRUE(Boxes(program).empty());
}

// A profile list that names no profile, written while Periconf runs and found at the next start: it is made
// again from the profile file the folder holds, which stays the page's; no profile is made from the
// template, and after the restart page and mouse keep the user's rate.
TEST_F(ProfileFileProcessTest, AListThatNamesNoProfileIsMadeAgainFromTheProfileFile) {
  StartSimulator({"wired"});
  Child& program = StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();
  ASSERT_TRUE(MouseConnected());
  PickRate(2);
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 95) == 2; }, 15000)) << ProgramErrors();
  const Json::Value listed = ListedProfile();
  const std::string emptyList = R"({"profilelist":[],"profileselect":0})";
  auto profileFiles = [&] {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(MouseFolder())) n += entry.path().extension() == ".Json";
    return n;
  };

  std::ofstream(MouseFolder() + "ProfileList.ini", std::ios::trunc) << emptyList;
  PickRate(1);
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 95) == 1; }, 15000)) << ProgramErrors();
  RoundTrip();
  EXPECT_TRUE(Boxes(program).empty());
  EXPECT_EQ(ListedProfile()["profileUUID"], listed["profileUUID"]) << ReadFile(MouseFolder() + "ProfileList.ini");
  EXPECT_EQ(ListedProfile()["profilename"], listed["profilename"]);
  EXPECT_EQ(ReadJson(ProfilePath(listed))["Device"][0u]["SystemStages"]["ReportSelectItemUSB"].asInt(), 1);
  EXPECT_EQ(ProgramErrorCount("it is made again from the profile files there (1)"), 1u);

  program.Stop();
  std::ofstream(MouseFolder() + "ProfileList.ini", std::ios::trunc) << emptyList;
  ASSERT_NO_FATAL_FAILURE(ExpectRateAfterRestart(1, 1));
  const Json::Value list = ReadJson(MouseFolder() + "ProfileList.ini");
  ASSERT_EQ(list["profilelist"].size(), 1u) << ReadFile(MouseFolder() + "ProfileList.ini");
  EXPECT_EQ(list["profilelist"][0u]["profileUUID"], listed["profileUUID"]);
  EXPECT_EQ(profileFiles(), 1u);
}

// Changes whose saves fail, the profile file not writable (the light moved, 250 Hz picked: one notice, the
// mouse takes both), then, once it is, the light moved once more: the file takes the light and the rate the
// page shows, and after a restart page and mouse keep 250 Hz.
TEST_F(ProfileFileProcessTest, ALightChangeAfterFailedSavesKeepsWhatTheyFailedToWrite) {
  StartSimulator({"wired"});
  Child& program = StartPericonf();
  ASSERT_TRUE(WaitForList({"11", "00", "00"})) << ProgramErrors();
  ASSERT_TRUE(MouseConnected());
  const std::string file = ProfilePath(ListedProfile());
  ASSERT_EQ(ReadJson(file)["Device"][0u]["SystemStages"]["ReportSelectItemUSB"].asInt(), 3);
  auto pickLight = [&](int mode) {
    ASSERT_TRUE(Perform(L"deng_Op_tab", "click"));
    ASSERT_TRUE(Perform(L"light_combo_modeSelect", "select", std::to_wstring(mode)));
  };

  // The profile file cannot be written (its folder refuses the save's temporary file, as a read-only file
  // does); every other file can: the one notice is this file's, whenever the user answers it.
  auto blocked = std::make_unique<writefail::BlockedSave>(file, program.Pid());
  pickLight(2);
  const HWND box = OneBox(program);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(Confirm(program, box));
  // The same spell of failures: not told again.
  PickRate(1);
  ASSERT_TRUE(WaitReal([&] { return ConfigByte("1", 95) == 1; }, 15000)) << ProgramErrors();
  RoundTrip();
  EXPECT_TRUE(Boxes(program).empty());
  EXPECT_EQ(ReadJson(file)["Device"][0u]["SystemStages"]["ReportSelectItemUSB"].asInt(), 3);

  blocked.reset();
  pickLight(4);
  RoundTrip();
  EXPECT_TRUE(Boxes(program).empty());
  const Json::Value entry = ReadJson(file)["Device"][0u];
  EXPECT_EQ(entry["LightInfo"]["SelectItem"].asInt(), 4) << ReadFile(file);
  EXPECT_EQ(entry["SystemStages"]["ReportSelectItemUSB"].asInt(), 1) << ReadFile(file);
  EXPECT_EQ(entry["ReportStages"]["StageActive"].asInt(), 1) << ReadFile(file);

  program.Stop();
  ASSERT_NO_FATAL_FAILURE(ExpectRateAfterRestart(1, 1));
  EXPECT_EQ(ProgramErrorCount("damaged file"), 0u);
}

}  // namespace
