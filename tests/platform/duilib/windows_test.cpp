// Window bases on the user half: "windowinit", control timers on the virtual clock, modal loops with
// their results while another window's timer keeps firing, the pop-up menu and the tray icon.
#include <gtest/gtest.h>
#include <plat/clock.h>

#include <atomic>
#include <thread>

#include "duilib_test_support.h"

using namespace duitest;

namespace {

class DuiWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UsePrivateDesktop();
    UseSourceSkin();
    CControlFactory::GetInstance()->RegistControl(L"CSampleWidgetUI", &CSampleWidgetUI::CreateControl);
  }
};

TEST_F(DuiWindowsTest, WindowInitIsSentOnceWhenTheLoopFirstRuns) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"init", WS_POPUP, 0, 0, 0, 400, 300), nullptr);
  EXPECT_TRUE(wnd.initWindowSawRoot);
  EXPECT_EQ(wnd.windowInits, 0);  // not inside Create
  wnd.Find<CControlUI>(L"title_label")->SetText(L"set_before_the_loop");
  ASSERT_TRUE(PumpUntil([&] { return wnd.windowInits > 0; }));
  EXPECT_EQ(wnd.titleAtInit, L"set_before_the_loop");
  Pump();
  EXPECT_EQ(wnd.windowInits, 1);
  DestroyWindow(wnd.GetHWND());
}

TEST_F(DuiWindowsTest, ControlTimersRepeatRestartAndStopOnTheVirtualClock) {
  plat::ScopedVirtualClock clock(1000);
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"timers", WS_POPUP, 0, 0, 0, 400, 300), nullptr);
  Pump();
  CSampleWidgetUI* widget = wnd.Find<CSampleWidgetUI>(L"sample_widget");
  ASSERT_NE(widget, nullptr);
  auto advance = [&](int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      clock.Advance(10);
      Pump();
    }
  };

  ASSERT_TRUE(wnd.pm().SetTimer(widget, 1001, 100));
  advance(90);
  EXPECT_EQ(widget->timerFires, 0);
  advance(10);
  EXPECT_EQ(widget->timerFires, 1);
  advance(200);
  EXPECT_EQ(widget->timerFires, 3);  // repeats until killed

  // Re-arming an armed id restarts its period.
  advance(50);
  ASSERT_TRUE(wnd.pm().SetTimer(widget, 1001, 100));
  advance(90);
  EXPECT_EQ(widget->timerFires, 3);
  advance(10);
  EXPECT_EQ(widget->timerFires, 4);

  // Two ids on one control fire on their own; a killed one no longer does.
  ASSERT_TRUE(wnd.pm().SetTimer(widget, 1005, 30));
  advance(30);
  EXPECT_EQ(widget->timerIds.back(), 1005u);
  EXPECT_TRUE(wnd.pm().KillTimer(widget, 1001));
  int before1001 = static_cast<int>(std::count(widget->timerIds.begin(), widget->timerIds.end(), 1001u));
  advance(300);
  EXPECT_EQ(std::count(widget->timerIds.begin(), widget->timerIds.end(), 1001u), before1001);
  wnd.pm().KillTimer(widget);
  int fires = widget->timerFires;
  advance(100);
  EXPECT_EQ(widget->timerFires, fires);
  EXPECT_FALSE(wnd.pm().HasTimer(widget, 1005));
  DestroyWindow(wnd.GetHWND());
  Pump();
}

// Runs a modal window while a helper thread moves the clock and finally asks the window (through a
// posted message) to do what a user would; the other window's timer must keep firing meanwhile.
UINT RunModal(const std::function<void(TestWnd&)>& userAction, int* otherFires) {
  plat::ScopedVirtualClock clock(5000);
  TestWnd other;
  other.Create(nullptr, L"other", WS_POPUP | WS_VISIBLE, 0, 0, 0, 400, 300);
  Pump();
  CSampleWidgetUI* ticker = other.Find<CSampleWidgetUI>(L"sample_widget");
  other.pm().SetTimer(ticker, 7, 50);

  TestWnd* modal = new TestWnd;
  HWND hModal = modal->Create(other.GetHWND(), L"modal", WS_POPUP, 0, 0, 0, 400, 300);
  modal->onCustom = [&](TestWnd& w, UINT, WPARAM, LPARAM) { userAction(w); };
  std::atomic<bool> done{false};
  // Each step waits for the modal loop to have run what the last one made due.
  std::thread helper([&] {
    for (int i = 0; i < 100 && !done; ++i) {
      clocktest::Settle();
      plat::AdvanceVirtualClock(10);
    }
    clocktest::Settle();
    PostMessageW(hModal, WM_APP + 1, 0, 0);
  });
  UINT result = modal->ShowModal();
  done = true;
  helper.join();
  *otherFires = ticker->timerFires;
  EXPECT_FALSE(IsWindow(hModal));
  EXPECT_TRUE(IsWindowEnabled(other.GetHWND()));
  EXPECT_EQ(GetActiveWindow(), other.GetHWND());  // the owner is in front again, as on Windows
  delete modal;
  DestroyWindow(other.GetHWND());
  Pump();
  return result;
}

TEST_F(DuiWindowsTest, ModalResultIsTheButtonsAndEscapeGivesZero) {
  int fires = 0;
  EXPECT_EQ(RunModal([](TestWnd& w) { w.pm().ClickControl(w.Find<CControlUI>(L"ok_btn")); }, &fires), 7u);
  EXPECT_GE(fires, 10);
  EXPECT_EQ(RunModal([](TestWnd& w) { PostMessageW(w.GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0); }, &fires), 0u);
  EXPECT_GE(fires, 10);
  EXPECT_EQ(RunModal([](TestWnd& w) { PostMessageW(w.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0); }, &fires), 0u);
  EXPECT_EQ(RunModal([](TestWnd& w) { PostMessageW(w.GetHWND(), WM_CLOSE, 3, 0); }, &fires), 0u);

  // Close called between Create and ShowModal: the loop ends at once with that value.
  TestWnd early;
  early.Create(nullptr, L"early", WS_POPUP, 0, 0, 0, 400, 300);
  early.Close(5);
  EXPECT_EQ(early.ShowModal(), 5u);
}

// The owner of a menu: notes the WM_MENUCLICK items it receives.
class MenuOwner : public TestWnd {
 public:
  std::vector<std::wstring> clicked;

 protected:
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    if (uMsg == WM_MENUCLICK && wParam != 0) {
      MenuCmd* cmd = reinterpret_cast<MenuCmd*>(wParam);
      clicked.push_back(cmd->szName);
      CPaintManagerUI::DeletePtr(cmd);
      bHandled = TRUE;
      return 0;
    }
    return TestWnd::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  }
};

TEST_F(DuiWindowsTest, MenuPostsTheChosenItemToItsOwner) {
  MenuOwner owner;
  owner.Create(nullptr, L"owner", WS_POPUP, 0, 0, 0, 400, 300);
  Pump();
  CMenuWnd* menu = new CMenuWnd;
  menu->Init(nullptr,
             L"<Menu name=\"menu\" width=\"120\"><MenuElement name=\"about_menu\" text=\"about\" height=\"24\"/>"
             L"<MenuElement name=\"exit\" text=\"exit\" height=\"24\"/></Menu>",
             POINT{500, 400}, &owner.pm(), nullptr, eMenuAlignment_Right | eMenuAlignment_Bottom);
  HWND hMenu = menu->GetHWND();
  ASSERT_TRUE(IsWindow(hMenu));
  RECT rc{};
  GetWindowRect(hMenu, &rc);
  EXPECT_EQ(rc.right, 500);
  EXPECT_EQ(rc.bottom, 400);
  EXPECT_EQ(rc.bottom - rc.top, 48);

  menu->GetPaintManager()->ClickControl(menu->GetPaintManager()->FindControl(L"exit"));
  ASSERT_TRUE(PumpUntil([&] { return !owner.clicked.empty() && !IsWindow(hMenu); }));
  EXPECT_EQ(owner.clicked, std::vector<std::wstring>{L"exit"});
  delete menu;

  // Another menu closed by DestroyMenu posts nothing.
  CMenuWnd second;
  second.Init(nullptr, L"<Menu><MenuElement name=\"a\"/></Menu>", POINT{10, 10}, &owner.pm());
  ASSERT_TRUE(IsWindow(second.GetHWND()));
  CMenuWnd::DestroyMenu();
  EXPECT_FALSE(IsWindow(second.GetHWND()));
  Pump();
  EXPECT_EQ(owner.clicked.size(), 1u);
  DestroyWindow(owner.GetHWND());
  Pump();
}

TEST_F(DuiWindowsTest, TrayIconUsesTheLibrarysDefaultMessage) {
  TestWnd wnd;
  wnd.Create(nullptr, L"tray", WS_POPUP, 0, 0, 0, 400, 300);
  CTrayIcon tray;
  tray.CreateTrayIcon(wnd.GetHWND(), 107, L"KORVA-R512Zedar", 0);
  EXPECT_TRUE(tray.Enabled());
  EXPECT_EQ(tray.GetMessage(), static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(tray.GetTooltipText(), L"KORVA-R512Zedar");
  EXPECT_TRUE(tray.SetTooltipText(L"changed"));
  tray.DeleteTrayIcon();
  EXPECT_FALSE(tray.Enabled());
  DestroyWindow(wnd.GetHWND());
  Pump();
}

}  // namespace

namespace {

// A window that deletes itself when its window goes, as a message box does.
class SelfDeletingWnd : public TestWnd {
 public:
  static int deleted;
  ~SelfDeletingWnd() override { ++deleted; }

 protected:
  void OnFinalMessage(HWND hWnd) override {
    TestWnd::OnFinalMessage(hWnd);
    delete this;
  }
};
int SelfDeletingWnd::deleted = 0;

TEST_F(DuiWindowsTest, ModalWindowThatDeletesItselfGivesItsResult) {
  SelfDeletingWnd* box = new SelfDeletingWnd;
  HWND h = box->Create(nullptr, L"box", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                       CW_USEDEFAULT, CW_USEDEFAULT);
  ASSERT_NE(h, nullptr);
  RECT rc{};
  GetWindowRect(h, &rc);
  EXPECT_EQ(rc.right - rc.left, 400);  // the layout sizes it
  box->CenterWindow();
  box->onCustom = [](TestWnd& w, UINT, WPARAM, LPARAM) { w.pm().ClickControl(w.Find<CControlUI>(L"ok_btn")); };
  PostMessageW(h, WM_APP + 2, 0, 0);
  EXPECT_EQ(box->ShowModal(), 7u);
  EXPECT_EQ(SelfDeletingWnd::deleted, 1);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(DuiWindowsTest, WindowObjectGoingAwayTakesItsWindow) {
  HWND h = nullptr;
  {
    TestWnd wnd;
    h = wnd.Create(nullptr, L"short-lived", WS_POPUP, 0, 0, 0, 400, 300);
    ASSERT_TRUE(IsWindow(h));
  }
  EXPECT_FALSE(IsWindow(h));
  PostMessageW(h, WM_APP + 3, 0, 0);
  Pump();
}

TEST(DuiRichEdit, TipShowsWhileEmpty) {
  CPaintManagerUI pm;
  CRichEditUI* edit = new CRichEditUI;
  edit->SetName(L"rich");
  edit->SetTipValue(L"Repeat_input_text");
  pm.AttachDialog(edit);
  edit->SetPos(RECT{0, 0, 100, 20});
  pm.Paint();
  ASSERT_FALSE(pm.GetPaintRecord().OpsOf(L"rich").empty());
  EXPECT_EQ(pm.GetPaintRecord().OpsOf(L"rich").back().sText, L"Repeat_input_text");
  edit->SetText(L"typed");
  pm.Paint();
  EXPECT_EQ(pm.GetPaintRecord().OpsOf(L"rich").back().sText, L"typed");
  EXPECT_STREQ(edit->GetTipValue(), L"Repeat_input_text");
}

}  // namespace
