// The English user interface end to end: Periconf in its own process, switched to English in its
// settings window as a user does it, then every window a user opens is read through automation for
// Chinese text left behind (what a user typed, such as a profile's name, aside).
#include <windows.h>

#include <optional>

#include "PericonfProcessFixture.h"

namespace {

// Han characters, CJK punctuation and full-width forms: what an English text never holds.
bool IsChinese(wchar_t c) {
  return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

bool HasChinese(const std::wstring& text) {
  for (wchar_t c : text)
    if (IsChinese(c)) return true;
  return false;
}

std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) {  // as UTF-8, for the failure's message
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

class LanguageProcessTest : public PericonfProcessTest {
 protected:
  // The shown window of that class of the program.
  HWND ShownOf(const wchar_t* cls) {
    for (const auto& w : plat::ListDesktopWindows())
      if (static_cast<pid_t>(w.pid) == pid_ && w.cls == cls && w.shown) return w.hwnd;
    return nullptr;
  }
  HWND WaitShown(const wchar_t* cls) {
    HWND found = nullptr;
    EXPECT_TRUE(WaitReal([&] { return (found = ShownOf(cls)) != nullptr; }, 10000))
        << Narrow(cls) << " is not shown\n"
        << ProgramErrors();
    return found;
  }
  bool Act(HWND window, const std::wstring& control, const std::string& action, const std::wstring& argument = L"") {
    std::string error;
    const bool done = plat::AutomationPerform(window, control, action, argument, &error);
    EXPECT_TRUE(done) << Narrow(control) << " " << action << ": " << error;
    return done;
  }

  // Every control of the window's tree, shown or not, whose text or value is Chinese, but for the names
  // of the user's profiles.
  std::vector<std::string> ChineseIn(HWND window) {
    plat::AutomationNode tree;
    std::string error;
    if (!plat::AutomationTree(window, &tree, &error)) return {"no tree: " + error};
    std::vector<std::string> found;
    Walk(tree, [&](const plat::AutomationNode& n) {
      if (n.name.rfind(L"device_profile_name", 0) == 0) return;  // the user's profile names
      for (const std::wstring* text : {&n.text, &n.value})
        if (HasChinese(*text)) found.push_back(Narrow(n.name) + " (" + Narrow(n.cls) + "): " + Narrow(*text));
    });
    return found;
  }

  pid_t pid_ = 0;
};

TEST_F(LanguageProcessTest, AfterTheSwitchToEnglishNoWindowShowsChineseText) {
  StartSimulator({"wired", "receiver2"});
  ASSERT_EQ(Hidsim({"plug", "keyboard"}), "3\n");
  pid_ = StartPericonf().Pid();
  ASSERT_TRUE(WaitForList({"11", "10", "10"})) << ProgramErrors();

  // English, picked in the settings window.
  ASSERT_TRUE(Perform(L"setbtn", "click"));
  HWND settings = WaitShown(L"SetWnd");
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(Act(settings, L"Language_combox_info", "select", L"1"));
  ASSERT_TRUE(WaitReal([&] { return ChineseIn(settings).empty(); }, 10000))
      << "the settings window:\n" << testing::PrintToString(ChineseIn(settings));
  Act(settings, L"", "syscommand", L"close");
  ASSERT_TRUE(WaitReal([&] { return ShownOf(L"SetWnd") == nullptr; }, 10000));

  // The main window with each device's page: the tree holds every page and panel, shown or not.
  for (int entry = 0; entry < 3; ++entry) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(ChineseIn(window_), std::vector<std::string>{});
    if (entry < 2) {
      ASSERT_TRUE(Perform(L"device_select_next", "click"));
    }
    ASSERT_TRUE(WaitReal([&] { return Entries().size() == 3 && Entries()[entry + (entry < 2)].selected; }, 10000));
  }

  // The dialogs a user opens from the window: each read, then closed as a user closes it.
  struct Dialog {
    const wchar_t* opener;  // a control of the main window, clicked (or selected, with an argument)
    const wchar_t* argument;
    const wchar_t* cls;     // the dialog it opens, if any
    const wchar_t* closer;  // a control of the dialog, or empty for the system close
  };
  const Dialog dialogs[] = {
      {L"skinbtn", L"", L"UISkinFrame", L""},
      {L"music_setting_btn", L"", L"MusicWnd", L"closebtn"},
      {L"device_select_prev", L"", nullptr, nullptr},  // back to the second mouse's page
      {L"device_function_switch", L"3", nullptr, nullptr},  // its DPI stages
      {L"DPI_color_option_0", L"", L"ColorSelectWnd", L"closebtn"},
      {L"profile_fun_spread_btn", L"", nullptr, nullptr},  // the profile buttons
      {L"device_sub_btn", L"", L"MsgWnd", L"closebtn"},  // "delete this profile?", answered no
  };
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(Narrow(d.opener));
    if (*d.argument) ASSERT_TRUE(Perform(d.opener, "select", d.argument));
    else ASSERT_TRUE(Perform(d.opener, "click"));
    if (d.cls == nullptr) continue;
    HWND dialog = WaitShown(d.cls);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ChineseIn(dialog), std::vector<std::string>{});
    if (*d.closer) Act(dialog, d.closer, "click");
    else Act(dialog, L"", "syscommand", L"close");
    ASSERT_TRUE(WaitReal([&] { return ShownOf(d.cls) == nullptr; }, 10000)) << ProgramErrors();
    // A modal dialog gives its owner back once its loop has ended, a moment after it is hidden.
    ASSERT_TRUE(WaitReal([&] {
      const std::optional<plat::WindowRecord> main = plat::DescribeWindow(window_);
      return main && main->enabled;
    }, 10000)) << ProgramErrors();
  }

  // The tray menu, and the about window it opens.
  ASSERT_TRUE(plat::ClickTrayIcon(window_, 107, WM_RBUTTONUP));
  HWND menu = WaitShown(L"DuiMenuWnd");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(ChineseIn(menu), std::vector<std::string>{});
  ASSERT_TRUE(Act(menu, L"about_menu", "click"));
  HWND about = WaitShown(L"AboutWnd");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(ChineseIn(about), std::vector<std::string>{});
  Act(about, L"closebtn", "click");
  ASSERT_TRUE(WaitReal([&] { return ShownOf(L"AboutWnd") == nullptr; }, 10000));

  // The main window once more, after all of it.
  EXPECT_EQ(ChineseIn(window_), std::vector<std::string>{});
}

}  // namespace
