// A window of the library driven from outside: desktopctl reads its control tree and clicks, selects
// and types by control name, and what it does reaches the window's Notify as a user's action would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <future>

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

}  // namespace
