// The message box, the About window and the audio style dialog driven as a user would, from another thread through the desktop
// bus while the dialog runs modally on this one.
#include <gtest/gtest.h>
#include <plat/debug.h>
#include <plat/desktop_bus.h>

#include <atomic>
#include <thread>

#include "AboutWnd.h"
#include "AppTestSupport.h"
#include "MsgWnd.h"
#include "MusicWnd.h"
#include "UIlib.h"

namespace {

using namespace DuiLib;

class MessageAndAboutTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    apptest::UsePrivateFolders();
    CPaintManagerUI::SetResourceType(UILIB_FILE);
    CPaintManagerUI::SetResourcePath(PERICONF_SKIN_DIR);
    CResourceManager::GetInstance()->LoadResource(L"res.xml", nullptr);
    CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
  }
};

bool Visible(HWND hwnd, const std::wstring& control) {
  plat::AutomationNode tree;
  std::string error;
  if (!plat::AutomationTree(hwnd, &tree, &error)) return false;
  std::function<bool(const plat::AutomationNode&)> find = [&](const plat::AutomationNode& n) {
    if (n.name == control) return n.visible;
    for (const auto& c : n.children)
      if (find(c)) return true;
    return false;
  };
  return find(tree);
}

TEST_F(MessageAndAboutTest, EveryWayOutOfTheMessageBoxButConfirmAnswersZero) {
  struct Case {
    const char* how;
    std::function<void(HWND)> act;
    UINT expected;
  };
  auto click = [](const wchar_t* name) {
    return [name](HWND box) {
      std::string error;
      EXPECT_TRUE(plat::AutomationPerform(box, name, "click", L"", &error)) << error;
    };
  };
  auto key = [](const wchar_t* vk) {
    return [vk](HWND box) {
      std::string error;
      EXPECT_TRUE(plat::AutomationPerform(box, L"", "key", vk, &error)) << error;
    };
  };
  const Case cases[] = {
      {"confirm", click(L"confirm_btn"), 1},
      {"cancel", click(L"cancel_btn"), 0},
      {"close button", click(L"closebtn"), 0},
      {"escape", key(L"ESCAPE"), 0},
      {"alt+f4", [](HWND box) { PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0); }, 0},
      {"close request", [](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); }, 0},
      // Enter does not answer for the user: the box stays until it is cancelled.
      {"enter, then cancel",
       [&](HWND box) {
         key(L"RETURN")(box);
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         EXPECT_TRUE(IsWindow(box));
         click(L"cancel_btn")(box);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    bool cancelShown = false;
    std::thread user([&] {
      HWND box = apptest::WaitForWindow(L"MsgWnd");
      ASSERT_NE(box, nullptr);
      cancelShown = Visible(box, L"cancel_btn");
      c.act(box);
    });
    UINT result = ShowMessageBox(nullptr, L"", L"message_text_7", 96, 1, 1);
    user.join();
    EXPECT_EQ(result, c.expected);
    EXPECT_TRUE(cancelShown);
  }
}

TEST_F(MessageAndAboutTest, MessageTextTitleAndButtonsAreShownAsAsked) {
  std::wstring title, text;
  bool cancelShown = true;
  std::thread user([&] {
    HWND box = apptest::WaitForWindow(L"MsgWnd");
    ASSERT_NE(box, nullptr);
    plat::AutomationNode tree;
    std::string error;
    ASSERT_TRUE(plat::AutomationTree(box, &tree, &error)) << error;
    std::function<void(const plat::AutomationNode&)> walk = [&](const plat::AutomationNode& n) {
      if (n.name == L"MessageTitle") title = n.text;
      if (n.name == L"MessageText") text = n.text;
      for (const auto& child : n.children) walk(child);
    };
    walk(tree);
    cancelShown = Visible(box, L"cancel_btn");
    plat::AutomationPerform(box, L"confirm_btn", "click", L"", &error);
  });
  // A plain text that happens to be a language key is shown as it stands.
  EXPECT_EQ(ShowMessageBox(nullptr, L"Firmware", L"confirm_text", 96, 0, 0), 1u);
  user.join();
  EXPECT_EQ(title, L"Firmware");
  EXPECT_EQ(text, L"confirm_text");
  EXPECT_FALSE(cancelShown);
}

TEST_F(MessageAndAboutTest, TheBoxTakesOnlyAcceptedScalesAndOnlyForItself) {
  struct Case {
    int dpi;
    int expected;
    bool logged;
  };
  const Case cases[] = {{96, 96, false}, {144, 144, false}, {100, 96, true}, {192, 192, false}, {0, 96, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    plat::DebugCapture capture;
    CPaintManagerUI other;  // another window's scale stays as it is
    auto* box = new CMsgWnd;
    ASSERT_NE(box->Create(nullptr, L"msgwnd", WS_POPUP, WS_EX_TOOLWINDOW), nullptr);
    box->SetDPI(c.dpi);
    EXPECT_EQ(box->GetDPI(), c.expected);
    EXPECT_EQ(box->GetPaintManager()->GetDPI(), c.expected);
    EXPECT_EQ(other.GetDPI(), 96);
    EXPECT_EQ(capture.Contains("MSG_WND DPI SET ERROR"), c.logged);
    DestroyWindow(box->GetHWND());  // the box deletes itself
    apptest::Pump();
  }
}

TEST_F(MessageAndAboutTest, AboutWindowShowsTheVersionTextAndClosesAloneOnAltF4) {
  CAboutWnd about;
  ASSERT_NE(about.Create(nullptr, L"  ", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 572), nullptr);
  about.ShowVersion(L"9.9");
  CControlUI* version = about.GetPaintManager()->FindControl(L"software_ver_label");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->GetText(), L"Software version 1.0.0");

  bool maxBefore = false, restoreBefore = true, maxAfter = true, restoreAfter = false;
  std::thread user([&] {
    HWND wnd = apptest::WaitForWindow(L"AboutWnd");
    ASSERT_NE(wnd, nullptr);
    maxBefore = Visible(wnd, L"maxbtn");
    restoreBefore = Visible(wnd, L"restorebtn");
    std::string error;
    plat::AutomationPerform(wnd, L"maxbtn", "click", L"", &error);
    clocktest::WaitUntil([&] { return Visible(wnd, L"restorebtn"); });
    maxAfter = Visible(wnd, L"maxbtn");
    restoreAfter = Visible(wnd, L"restorebtn");
    PostMessageW(wnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  EXPECT_EQ(about.ShowModal(), 0u);
  user.join();
  EXPECT_TRUE(maxBefore);
  EXPECT_FALSE(restoreBefore);
  EXPECT_FALSE(maxAfter);
  EXPECT_TRUE(restoreAfter);
}

TEST_F(MessageAndAboutTest, TheAudioStyleDialogEditsItsGroupsAndOnlyOkGivesThemBack) {
  struct Case {
    const char* name;
    const char* closeWith;  // "okbtn", "closebtn" or "alt-f4"
    unsigned result;
  };
  const Case cases[] = {{"ok", "okbtn", 1}, {"close button", "closebtn", 0}, {"system close", "alt-f4", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MusicWnd dialog;
    ASSERT_NE(dialog.Create(nullptr, L"  ", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 369, 276), nullptr);
    AudioLightGroups groups;
    groups.selected = 7;  // an edited file: no group is selected
    groups.name[2] = L"old";
    groups.colour[2] = {4, 5, 6};
    dialog.SetGroups(groups);
    std::string error;
    std::vector<int> firstGroupSliders;
    std::thread user([&] {
      HWND wnd = apptest::WaitForWindow(L"MusicWnd");
      ASSERT_NE(wnd, nullptr);
      // Without a selection a slider changes group 1.
      plat::AutomationPerform(wnd, L"audio_r_slider", "value", L"5", &error);
      // Group 3 shows its own levels; its emptied name becomes the default.
      plat::AutomationPerform(wnd, L"audio_select_tab3", "select", L"", &error);
      plat::AutomationPerform(wnd, L"audio_b_slider", "value", L"9", &error);
      plat::AutomationPerform(wnd, L"audio_edit_name3", "text", L"", &error);
      if (std::string(c.closeWith) == "alt-f4") PostMessageW(wnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      else plat::AutomationPerform(wnd, std::wstring(c.closeWith, c.closeWith + strlen(c.closeWith)), "click", L"", &error);
    });
    EXPECT_EQ(dialog.ShowModal(), c.result);
    user.join();
    EXPECT_EQ(error, "");
    const AudioLightGroups edited = dialog.GetGroups();
    EXPECT_EQ(edited.colour[0][0], 5);
    EXPECT_EQ(edited.selected, 2);
    EXPECT_EQ(edited.colour[2], (std::array<uint8_t, 3>{4, 5, 9}));
    EXPECT_STREQ(edited.name[2].GetData(), L"\u7b2c\u4e09\u7ec4");
  }
}

}  // namespace
