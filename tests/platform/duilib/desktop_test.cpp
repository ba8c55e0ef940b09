// A window of the library driven from outside: desktopctl reads its control tree and clicks, selects
// and types by control name, and what it does reaches the window's Notify as a user's action would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <future>

#include <plat/desktop_bus.h>

#include "duilib_test_support.h"

using namespace duitest;

namespace {

std::string RunDesktopctl(const std::string& args, int* status) {
  std::string cmd = std::string("timeout 20 '") + DESKTOPCTL_PATH + "' " + args + " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) {
    *status = -1;
    return out;
  }
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int s = pclose(p);
  *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

// Runs desktopctl on another thread while this one pumps the window's messages.
std::string Drive(const std::string& args, int* status) {
  auto job = std::async(std::launch::async, [&] { return RunDesktopctl(args, status); });
  EXPECT_TRUE(PumpUntil([&] { return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 25000));
  return job.get();
}

std::string Handle(HWND h) {
  char buf[32];
  snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)));
  return buf;
}

// A plain window class for a window that another owns.
LPCWSTR OwnedClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"DuiTestOwned";
    return RegisterClassExW(&wc) != 0;
  }();
  return registered ? L"DuiTestOwned" : nullptr;
}

class DuiDesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UsePrivateDesktop();
    UseSourceSkin();
    CControlFactory::GetInstance()->RegistControl(L"CSampleWidgetUI", &CSampleWidgetUI::CreateControl);
  }
};

TEST_F(DuiDesktopTest, DesktopctlDrivesControlsByName) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"driven", WS_POPUP | WS_VISIBLE, 0, 0, 0, 400, 300), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return wnd.windowInits == 1; }));
  std::string h = Handle(wnd.GetHWND());
  int status = 0;

  std::string tree = Drive("tree " + h, &status);
  EXPECT_EQ(status, 0) << tree;
  EXPECT_NE(tree.find("ok_btn"), std::string::npos) << tree;
  EXPECT_NE(tree.find("opt_a"), std::string::npos) << tree;

  wnd.notified.clear();
  std::string out = Drive("click " + h + " chk", &status);
  EXPECT_EQ(status, 0) << out;
  const std::vector<std::string> clickChk = {"click:chk", "selectchanged:chk", "checkclick:chk"};
  EXPECT_EQ(wnd.notified, clickChk);
  EXPECT_TRUE(wnd.Find<CCheckBoxUI>(L"chk")->GetCheck());

  wnd.notified.clear();
  out = Drive("select " + h + " combo two", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(wnd.Find<CComboUI>(L"combo")->GetCurSel(), 2);
  EXPECT_EQ(wnd.notified, std::vector<std::string>{"itemselect:combo"});

  wnd.notified.clear();
  out = Drive("text " + h + " edit 77", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(wnd.Find<CEditUI>(L"edit")->GetText(), L"77");
  EXPECT_EQ(wnd.notified, std::vector<std::string>{"textchanged:edit"});

  // Of two controls of one name the shown one is clicked, wherever it lies.
  auto* root = static_cast<CContainerUI*>(wnd.pm().GetRoot());
  auto* hiddenTwin = new CCheckBoxUI();
  hiddenTwin->SetName(L"twin");
  auto* hiddenBox = new CVerticalLayoutUI();
  hiddenBox->Add(hiddenTwin);
  hiddenBox->SetVisible(false);
  auto* shownTwin = new CCheckBoxUI();
  shownTwin->SetName(L"twin");
  root->AddAt(hiddenBox, 0);
  root->Add(shownTwin);
  out = Drive("click " + h + " twin", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(shownTwin->GetCheck());
  EXPECT_FALSE(hiddenTwin->GetCheck());

  // A hidden control refuses; the window stays as it was.
  out = Drive("click " + h + " page_1_label", &status);
  EXPECT_NE(status, 0) << out;
  out = Drive("click " + h + " no_such_control", &status);
  EXPECT_NE(status, 0) << out;

  wnd.notified.clear();
  out = Drive("click " + h + " ok_btn", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(wnd.notified, std::vector<std::string>{"click:ok_btn"});
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(wnd.GetHWND()); }));
}

// Automation acts only where a user's click or key could land: the window takes input, and the control
// and every container around it are shown and enabled. The tree still answers.
TEST_F(DuiDesktopTest, ActionsAreRefusedWhereAUserCannotReach) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"reached", WS_POPUP | WS_VISIBLE, 0, 0, 0, 400, 300), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return wnd.windowInits == 1; }));
  HWND hwnd = wnd.GetHWND();
  CControlUI* options = wnd.Find<CControlUI>(L"options");
  CControlUI* chk = wnd.Find<CControlUI>(L"chk");
  CControlUI* combo = wnd.Find<CControlUI>(L"combo");
  struct Case {
    const char* what;
    std::function<void(bool)> block;  // true: block, false: undo
    const wchar_t* control;
    const char* action;
    const wchar_t* argument;
    const char* refusal;
  };
  HWND owned = nullptr;
  const Case cases[] = {
      {"control disabled", [&](bool on) { chk->SetEnabled(!on); }, L"chk", "click", L"", "control chk is disabled"},
      {"parent disabled", [&](bool on) { options->SetEnabled(!on); }, L"chk", "click", L"",
       "control chk: its parent options is disabled"},
      {"parent hidden", [&](bool on) { options->SetVisible(!on); }, L"opt_b", "select", L"",
       "control opt_b: its parent options is hidden"},
      {"window disabled", [&](bool on) { EnableWindow(hwnd, on ? FALSE : TRUE); }, L"combo", "select", L"two",
       "window reached is disabled"},
      {"window disabled, keys", [&](bool on) { EnableWindow(hwnd, on ? FALSE : TRUE); }, L"", "key", L"A",
       "window reached is disabled"},
      {"modal window open",
       [&](bool on) {
         if (on) {
           owned = CreateWindowExW(0, OwnedClass(), L"asking", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, hwnd, nullptr,
                                   nullptr, nullptr);
           EnableWindow(hwnd, FALSE);
         } else {
           EnableWindow(hwnd, TRUE);
           DestroyWindow(owned);
         }
       },
       L"combo", "select", L"one", "window reached is disabled: a modal window is open (asking)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.block(true);
    wnd.notified.clear();
    std::string error;
    EXPECT_FALSE(plat::AutomationPerform(hwnd, c.control, c.action, c.argument, &error));
    EXPECT_EQ(error, c.refusal);
    plat::AutomationNode tree;
    EXPECT_TRUE(plat::AutomationTree(hwnd, &tree, &error)) << error;
    Pump();
    EXPECT_EQ(wnd.notified, std::vector<std::string>{});
    c.block(false);
    EXPECT_TRUE(plat::AutomationPerform(hwnd, c.control, c.action, c.argument, &error)) << error;
  }
  EXPECT_EQ(static_cast<CComboUI*>(combo)->GetCurSel(), 1);
}

}  // namespace
