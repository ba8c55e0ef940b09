// The window messages: fixed numbers, the registration table (one value per name in every process of
// the session), the window-message filter list, and what stays in the process.
#include <gtest/gtest.h>
#include <plat/desktop_bus.h>
#include <plat/local_messages.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "WindowMessages.h"

namespace {

constexpr int kRows = static_cast<int>(RegisteredMessageId::Count);

std::string Narrow(LPCWSTR text) {
  std::string out;
  for (; *text; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

RegisteredMessageId Row(int i) { return static_cast<RegisteredMessageId>(i); }

}  // namespace

TEST(WindowMessages, FixedNumbersAreTheAgreedOnes) {
  const struct {
    UINT value;
    UINT expected;
  } table[] = {
      {WM_TRAY_NOTIFY, 1025},           {WM_KEY_CAPTURE_HOOK, 1054},     {WM_MENU_CLICK, 1145},
      {WM_UI_DPI_NOTIFY, 1224},         {WM_SHOW_SETTING_PROGRESS, 3072}, {WM_LANGUAGE_CHANGED, 3089},
      {WM_DEVICE_ATTACH, 3090},         {WM_DEVICE_DETACH, 3091},        {WM_UPDATE_DOWNLOADED, 3092},
      {WM_OPEN_UPDATE_WINDOW, 3093},    {WM_UPDATE_BADGE_CLEAR, 3094},   {WM_DEVICE_PROFILE_INDEX, 3328},
      {WM_DEVICE_POWER_STATUS, 3329},   {WM_LINK_STATE, 3331},           {WM_FIRMWARE_VERSION, 3332},
  };
  for (const auto& row : table) EXPECT_EQ(row.value, row.expected);
  EXPECT_EQ(COPYDATA_AUDIO_SPECTRUM, 1u);
  EXPECT_EQ(COPYDATA_AUDIO_KEYBOARD, 2u);
  EXPECT_EQ(COPYDATA_MODEL_LIST, 5u);
  EXPECT_EQ(COPYDATA_AUDIO_STYLE, 10u);
}

TEST(WindowMessages, EveryNameRegistersAndOnlyTheRepeatedNameSharesItsValue) {
  std::map<UINT, int> seen;
  for (int i = 0; i < kRows; ++i) {
    UINT value = RegisteredMessageValue(Row(i));
    EXPECT_GE(value, 0xC000u) << Narrow(RegisteredMessageName(Row(i)));
    EXPECT_EQ(value, RegisterWindowMessageW(RegisteredMessageName(Row(i))));
    ++seen[value];
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kRows - 1));
  EXPECT_EQ(UWM_MOUSERBUTTONDOWN_USER_MSG.Value(), RegisteredMessageValue(RegisteredMessageId::MouseRButtonDownAgain));
  EXPECT_STREQ(WM_AUDIO_HELPER_COMMAND_MSG.Name(), L"{4695579F-999A-41d4-9FAF-EFFCE93EBE19}");
  EXPECT_STREQ(WM_UPGRADE_TOOL_STATUS_MSG.Name(), L"{1234567890}");
  EXPECT_STREQ(WM_SHOW_INSTANCE_MSG.Name(), L"KORVA-R512Zedar");
  EXPECT_EQ(RegisteredMessageValue(RegisteredMessageId::Count), 0u);
}

TEST(WindowMessages, IdentifiersAreEqualInAnotherProcess) {
  std::string command = std::filesystem::read_symlink("/proc/self/exe").string() + " --print-message-ids";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::map<int, UINT> theirs;
  int row = 0;
  unsigned value = 0;
  while (fscanf(child, "%d %u", &row, &value) == 2) theirs[row] = value;
  EXPECT_EQ(pclose(child), 0);
  ASSERT_EQ(theirs.size(), static_cast<size_t>(kRows));
  for (int i = 0; i < kRows; ++i) EXPECT_EQ(theirs[i], RegisteredMessageValue(Row(i))) << Narrow(RegisteredMessageName(Row(i)));
}

TEST(WindowMessages, FilterAdmitsFiveProgramMessagesThenHookRowsOneToTwenty) {
  std::vector<UINT> list = WindowMessageFilterList();
  ASSERT_EQ(list.size(), 25u);
  const UINT head[] = {WM_SHOW_INSTANCE_MSG, WM_UPGRADE_TOOL_STATUS_MSG, WM_UPDATE_STATUS_MSG,
                       WM_LIGHT_CONTROL_STATE_MSG, WM_MODEL_LIST_REQUEST_MSG};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list[i], head[i]);
  for (int i = 0; i < kFilteredHookRows; ++i) EXPECT_EQ(list[5 + i], RegisteredMessageValue(Row(i)));
  EXPECT_EQ(std::set<UINT>(list.begin(), list.end()).size(), 24u);
  const std::set<UINT> admitted(list.begin(), list.end());
  for (UINT notAdmitted : {UINT(WM_LIGHT_CONTROL_REQUEST_MSG), UINT(WM_AUDIO_HELPER_COMMAND_MSG), UINT(Game_Start),
                           UINT(Game_End), UINT(Game_Kill), UINT(Game_Death)})
    EXPECT_EQ(admitted.count(notAdmitted), 0u);

  size_t before = plat::RecordedMessageFilter().size();
  EXPECT_EQ(AdmitFilteredWindowMessages(), 25);
  std::vector<plat::MessageFilterRecord> recorded = plat::RecordedMessageFilter();
  ASSERT_EQ(recorded.size(), before + 25);
  for (size_t i = 0; i < 25; ++i) {
    EXPECT_EQ(recorded[before + i].hwnd, nullptr);
    EXPECT_EQ(recorded[before + i].message, list[i]);
    EXPECT_EQ(recorded[before + i].action, static_cast<DWORD>(MSGFLT_ADD));
  }
}

TEST(WindowMessages, OtherProgramsReachOnlyWhatTheySendAndTheSystemsNoticesStayWithTheSystem) {
  RegisterWindowMessages();
  // Kept to the process: the program's own numbers, the hook rows, the system's notices that change
  // what the program does, and the user's input (only the desktop's own requests deliver those, inside
  // the process: `desktopctl key` brings Escape, `desktopctl click` a click).
  for (UINT kept : {UINT(WM_TRAY_NOTIFY), UINT(WM_MENU_CLICK), UINT(WM_DEVICE_ATTACH), UINT(WM_LINK_STATE),
                    UINT(WM_FIRMWARE_VERSION), UINT(WM_HOOK_KEY_SINGLEKEY_MSG), UINT(UWM_MOUSEMOVE_USER_MSG),
                    UINT(WM_POWERBROADCAST), UINT(WM_DISPLAYCHANGE), UINT(WM_DPICHANGED), UINT(WM_DEVICECHANGE),
                    UINT(WM_ACTIVATE), UINT(WM_SHOWWINDOW), UINT(WM_MOUSEHOVER), UINT(WM_MOUSELEAVE),
                    UINT(WM_KEYDOWN), UINT(WM_KEYUP), UINT(WM_CHAR), UINT(WM_SYSKEYDOWN), UINT(WM_MOUSEMOVE),
                    UINT(WM_LBUTTONDOWN), UINT(WM_LBUTTONUP), UINT(WM_RBUTTONUP), UINT(WM_MOUSEWHEEL),
                    UINT(WM_MOUSEHWHEEL), UINT(WM_NCLBUTTONDOWN)})
    EXPECT_TRUE(plat::IsProcessLocalMessage(kept)) << kept;
  // Open: what other programs send, and the ways a user's tools close the window (close, system close).
  for (UINT open : {UINT(WM_SHOW_INSTANCE_MSG), UINT(WM_UPGRADE_TOOL_STATUS_MSG), UINT(WM_UPDATE_STATUS_MSG),
                    UINT(WM_LIGHT_CONTROL_REQUEST_MSG), UINT(WM_MODEL_LIST_REQUEST_MSG), UINT(Game_Start),
                    UINT(Game_Death), UINT(WM_CLOSE), UINT(WM_SYSCOMMAND), UINT(WM_NULL)})
    EXPECT_FALSE(plat::IsProcessLocalMessage(open)) << open;
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--print-message-ids") == 0) {
    for (int i = 0; i < kRows; ++i) printf("%d %u\n", i, RegisteredMessageValue(Row(i)));
    return 0;
  }
  // A desktop of this test's own; the child started above inherits it.
  static char dir[] = "/tmp/msgdesk-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 2;
  setenv("WIN32_DESKTOP_DIR", dir, 1);
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return result;
}
