// The class-library stand-in: strings, files and resources, message maps, modal dialogs built from
// templates with their standard keys and closes, data exchange, the standard controls, calls from
// worker threads, and what automation sees of a dialog.
#include <afxcmn.h>
#include <afxdlgs.h>
#include <afxmt.h>
#include <afxwin.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <plat/automation.h>
#include <plat/clock.h>
#include <plat/desktop_bus.h>
#include <plat/local_messages.h>
#include <plat/dialogs.h>
#include <plat/resources.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "../../common/ClockTestSupport.h"

namespace {

bool WaitReal(const std::function<bool()>& pred,
              int timeoutMs = std::chrono::duration_cast<std::chrono::milliseconds>(clocktest::kPatience).count()) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The desktop of this test process, in a folder of its own.
class MfcEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/mfc-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    root_ = buffer.data();
    setenv("WIN32_DESKTOP_DIR", root_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  static std::string root_;
};
std::string MfcEnvironment::root_;
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new MfcEnvironment);

TEST(CString, FormatLoadAndPieces) {
  CString text;
  text.Format(L"%d-%ls-%02X", 7, L"mi_02", 0x1A);
  EXPECT_EQ(text, L"7-mi_02-1A");
  text.AppendFormat(L"+%u", 3u);
  EXPECT_EQ(text.str(), L"7-mi_02-1A+3");
  EXPECT_EQ(text.Find(L"mi"), 2);
  EXPECT_EQ(text.Mid(2, 5), L"mi_02");
  EXPECT_EQ(text.Left(1), L"7");
  EXPECT_EQ(text.Right(2), L"+3");
  EXPECT_EQ(text.ReverseFind(L'-'), 7);

  plat::RegisterStringResource(4101, L"关于 Test(&A)...");
  CString about;
  EXPECT_TRUE(about.LoadString(4101));
  EXPECT_EQ(about, L"关于 Test(&A)...");
  EXPECT_FALSE(about.LoadString(4102));
  EXPECT_TRUE(about.IsEmpty());
}

TEST(Resources, FoundByTypeNameInAnyCaseAndNumber) {
  plat::ScopedResource bin(L"BIN", 144, {1, 2, 3, 4, 5});
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(144), L"bin");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(SizeofResource(nullptr, found), 5u);
  const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[4], 5);
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(145), L"BIN"), nullptr);
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(144), RT_RCDATA), nullptr);
  {
    plat::ScopedResource data(RT_RCDATA, 144, {});
    HRSRC empty = FindResourceW(nullptr, MAKEINTRESOURCEW(144), RT_RCDATA);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, empty), 0u);
    EXPECT_NE(LockResource(LoadResource(nullptr, empty)), nullptr);
  }
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(144), RT_RCDATA), nullptr);
}

TEST(CFile, ReadsWholeFilesAndRefusesMissingOnes) {
  const std::string path = MfcEnvironment::root_ + "/DevCfg.ini";
  std::ofstream(path, std::ios::binary) << "320F 2260 mi_02";
  CFile file;
  ASSERT_TRUE(file.Open(std::wstring(path.begin(), path.end()).c_str(), CFile::modeRead | CFile::shareDenyNone));
  EXPECT_EQ(file.GetLength(), 15u);
  char buffer[32] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 15u);
  EXPECT_STREQ(buffer, "320F 2260 mi_02");
  file.Close();
  const std::string missing = MfcEnvironment::root_ + "/none.ini";
  EXPECT_FALSE(file.Open(std::wstring(missing.begin(), missing.end()).c_str(), CFile::modeRead));
}

TEST(StandardDialogs, MessageBoxAndFileDialogsThroughTheWindowLayer) {
  const std::string picture = MfcEnvironment::root_ + "/sky.jpg";
  std::ofstream(picture, std::ios::binary) << "jpeg";
  const std::wstring picturePath(picture.begin(), picture.end());
  std::vector<plat::DialogRequest> requests;
  plat::ScopedDialogResponder responder([&](const plat::DialogRequest& request) -> std::optional<plat::DialogAnswer> {
    requests.push_back(request);
    plat::DialogAnswer answer;
    if (request.kind == plat::DialogKind::MessageBox) {
      answer.button = IDNO;
    } else if (request.fileName == L"cancel.png") {
      answer.button = IDCANCEL;
    } else {
      answer.button = IDOK;
      answer.fileName = picturePath;
    }
    return answer;
  });
  EXPECT_EQ(AfxMessageBox(L"Update failed!", MB_YESNO), IDNO);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].text, L"Update failed!");

  CFileDialog open(TRUE, L"png", nullptr, OFN_FILEMUSTEXIST, L"Pictures (*.png;*.jpg)|*.png;*.jpg|All files (*.*)|*.*||");
  ASSERT_EQ(open.DoModal(), IDOK);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].kind, plat::DialogKind::OpenFile);
  ASSERT_EQ(requests[1].filters.size(), 2u);
  EXPECT_EQ(requests[1].filters[0].first, L"Pictures (*.png;*.jpg)");
  EXPECT_EQ(requests[1].filters[1].second, L"*.*");
  EXPECT_EQ(open.GetPathName(), picturePath.c_str());
  EXPECT_EQ(open.GetFileName(), L"sky.jpg");
  EXPECT_EQ(open.GetFileExt(), L"jpg");

  CFileDialog save(FALSE, nullptr, L"cancel.png");
  EXPECT_EQ(save.DoModal(), IDCANCEL);
  EXPECT_EQ(requests.back().kind, plat::DialogKind::SaveFile);
}

TEST(LocalMessages, PointerMessagesOfTheControlsAndTheirClicksNeverComeFromAnotherProcess) {
  for (UINT msg : {static_cast<UINT>(EM_GETSEL), static_cast<UINT>(EM_REPLACESEL), static_cast<UINT>(PBM_GETRANGE),
                   static_cast<UINT>(WM_COMMAND), static_cast<UINT>(BM_CLICK)})
    EXPECT_TRUE(plat::IsProcessLocalMessage(msg)) << msg;
  EXPECT_FALSE(plat::IsProcessLocalMessage(WM_USER + 100));
}

TEST(CCriticalSection, RecursiveAndScoped) {
  CCriticalSection section;
  {
    CSingleLock outer(&section, TRUE);
    EXPECT_TRUE(outer.IsLocked());
    CSingleLock inner(&section, TRUE);  // the same thread may enter again
    EXPECT_TRUE(inner.IsLocked());
  }
  std::atomic<bool> entered{false};
  std::thread other([&] {
    CSingleLock lock(&section, TRUE);
    entered = true;
  });
  other.join();
  EXPECT_TRUE(entered.load());
}

// ---------------------------------------------------------------------------------------------------
constexpr UINT kTestDialog = 4000;
constexpr UINT kOtherDialog = 4001;
constexpr int kButton = 10;
constexpr int kEdit = 11;
constexpr int kProgress = 12;

void RegisterTestTemplates() {
  AfxRegisterDialogTemplate(AfxDialogTemplate{
      kTestDialog, L"Test dialog", L"MS Shell Dlg", 8, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 200, 100,
      {{L"Button", kButton, L"press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 10, 10, 50, 14},
       {L"Edit", kEdit, L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 10, 30, 100, 40},
       {PROGRESS_CLASSW, kProgress, L"", WS_CHILD | WS_VISIBLE, 0, 10, 80, 100, 8},
       {L"Static", -1, L"label", WS_CHILD | WS_VISIBLE, 0, 120, 10, 50, 8},
       {L"Button", 20, L"default", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 120, 30, 50, 14}}});
  AfxRegisterDialogTemplate(AfxDialogTemplate{kOtherDialog, L"Inner", L"MS Shell Dlg", 8,
                                              WS_POPUP | WS_CAPTION, 0, 0, 0, 100, 50,
                                              {{L"Button", IDOK, L"OK", WS_CHILD | WS_VISIBLE, 0, 10, 10, 40, 14}}});
}

class TestDialog : public CDialog {
 public:
  TestDialog() : CDialog(kTestDialog) {}
  CButton m_Button;
  CProgressCtrl m_Progress;
  std::atomic<int> clicks{0};
  std::atomic<int> defaultClicks{0};
  std::atomic<int> timers{0};
  std::atomic<bool> endInInit{false};
  std::atomic<bool> holdCancel{false};
  std::atomic<INT_PTR> innerResult{-2};

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kButton, m_Button);
    DDX_Control(dx, kProgress, m_Progress);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (endInInit) EndDialog(77);
    return TRUE;
  }
  void OnCancel() override {
    if (!holdCancel) CDialog::OnCancel();
  }
  afx_msg void OnPress() { ++clicks; }
  afx_msg void OnDefault() { ++defaultClicks; }
  afx_msg void OnTimer(UINT_PTR id) {
    if (id == 5) ++timers;
  }
  afx_msg void OnSysCommand(UINT id, LPARAM lParam) {
    if ((id & 0xFFF0) == 0x0010) {
      CDialog inner(kOtherDialog, this);
      innerResult = inner.DoModal();
    } else {
      CDialog::OnSysCommand(id, lParam);
    }
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestDialog, CDialog)
  ON_BN_CLICKED(kButton, &TestDialog::OnPress)
  ON_BN_CLICKED(20, &TestDialog::OnDefault)
  ON_WM_TIMER()
  ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

// The dialogs that have opened (initialised, shown and answering automation).
std::mutex g_openedLock;
std::vector<CDialog*> g_opened;
void NoteOpened(CDialog* dialog, bool opened) {
  std::lock_guard<std::mutex> guard(g_openedLock);
  if (opened) g_opened.push_back(dialog);
}
bool HasOpened(CDialog* dialog) {
  std::lock_guard<std::mutex> guard(g_openedLock);
  return std::find(g_opened.begin(), g_opened.end(), dialog) != g_opened.end();
}

// Runs a dialog modally on a thread of its own (the dialog's user-interface thread).
class ModalRun {
 public:
  explicit ModalRun(CDialog& dialog) : dialog_(dialog) {
    {
      std::lock_guard<std::mutex> guard(g_openedLock);
      g_opened.clear();
    }
    CDialog::SetOpenObserver(&NoteOpened);
    thread_ = std::thread([this] { result_ = dialog_.DoModal(); });
    EXPECT_TRUE(WaitReal([this] { return HasOpened(&dialog_); }));
    hwnd_ = dialog_.m_hWnd;
  }
  ~ModalRun() {
    if (thread_.joinable()) {
      if (IsWindow(hwnd_)) PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      thread_.join();
    }
  }
  INT_PTR Wait() {
    thread_.join();
    return result_;
  }
  HWND Window() const { return hwnd_; }

 private:
  CDialog& dialog_;
  std::thread thread_;
  INT_PTR result_ = -2;
  HWND hwnd_ = nullptr;
};

class DialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterTestTemplates(); }
};

TEST_F(DialogTest, KeysAndClosesEndTheDialogWithTheirResults) {
  struct Case {
    const char* name;
    std::function<void(HWND)> act;
    INT_PTR result;
  } cases[] = {
      {"escape", [](HWND h) { PostMessageW(h, WM_KEYDOWN, VK_ESCAPE, 0); }, IDCANCEL},
      {"close", [](HWND h) { PostMessageW(h, WM_CLOSE, 0, 0); }, IDCANCEL},
      {"system close", [](HWND h) { PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
      {"ok", [](HWND h) { PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }, IDOK},
      {"automation close", [](HWND h) { plat::AutomationPerform(h, L"", "close", L"", nullptr); }, IDCANCEL},
  };
  for (const auto& c : cases) {
    TestDialog dialog;
    ModalRun run(dialog);
    c.act(run.Window());
    EXPECT_EQ(run.Wait(), c.result) << c.name;
    EXPECT_FALSE(IsWindow(run.Window())) << c.name;
  }
  {
    // Enter presses the default push button.
    TestDialog dialog;
    ModalRun run(dialog);
    PostMessageW(run.Window(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(WaitReal([&] { return dialog.defaultClicks.load() == 1; }));
    EXPECT_TRUE(IsWindow(run.Window()));
  }
  {
    TestDialog dialog;
    dialog.endInInit = true;
    EXPECT_EQ(dialog.DoModal(), 77);
  }
  {
    // A dialog that holds its Cancel back stays open.
    TestDialog dialog;
    dialog.holdCancel = true;
    ModalRun run(dialog);
    PostMessageW(run.Window(), WM_CLOSE, 0, 0);
    PostMessageW(run.Window(), WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(clocktest::Settle());
    EXPECT_TRUE(IsWindow(run.Window()));
  }
}

TEST_F(DialogTest, ControlsByIdAndTheirMessages) {
  TestDialog dialog;
  ModalRun run(dialog);
  ASSERT_EQ(dialog.m_Button.m_hWnd, dialog.GetDlgItem(kButton)->m_hWnd);
  EXPECT_EQ(dialog.GetDlgItem(kButton), &dialog.m_Button);  // bound by data exchange
  EXPECT_EQ(dialog.GetDlgItem(999), nullptr);

  // A click reaches the dialog only while the button is enabled.
  dialog.m_Button.SendMessage(BM_CLICK);
  EXPECT_EQ(dialog.clicks.load(), 1);
  dialog.m_Button.EnableWindow(FALSE);  // from this thread: carried out on the dialog's
  EXPECT_FALSE(dialog.m_Button.IsWindowEnabled());
  dialog.m_Button.SendMessage(BM_CLICK);
  EXPECT_EQ(dialog.clicks.load(), 1);
  dialog.m_Button.EnableWindow(TRUE);

  // The edit control: the caret at the end, insert, and the limit.
  CWnd* edit = dialog.GetDlgItem(kEdit);
  edit->SetWindowText(L"one\r\n");
  const LRESULT end = edit->SendMessage(WM_GETTEXTLENGTH);
  edit->SendMessage(EM_SETSEL, static_cast<WPARAM>(end), end);
  edit->SendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"two\r\n"));
  CString text;
  edit->GetWindowText(text);
  EXPECT_EQ(text, L"one\r\ntwo\r\n");
  edit->SendMessage(EM_SETSEL, 0, 3);
  edit->SendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"1"));
  edit->GetWindowText(text);
  EXPECT_EQ(text, L"1\r\ntwo\r\n");
  edit->SendMessage(EM_SETLIMITTEXT, 12);
  edit->SendMessage(EM_SETSEL, static_cast<WPARAM>(-1), -1);
  edit->SendMessage(EM_SETSEL, 8, 8);
  edit->SendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"three\r\n"));
  edit->GetWindowText(text);
  EXPECT_EQ(text, L"1\r\ntwo\r\nthre");  // what does not fit under the limit is not inserted
  edit->SetWindowText(L"");
  EXPECT_EQ(edit->GetWindowTextLength(), 0);

  // The progress bar: range, clamped positions, the previous position returned.
  dialog.m_Progress.SetRange(0, 100);
  EXPECT_EQ(dialog.m_Progress.SetPos(40), 0);
  EXPECT_EQ(dialog.m_Progress.SetPos(140), 40);
  EXPECT_EQ(dialog.m_Progress.GetPos(), 100);
  dialog.m_Progress.SetPos(-5);
  EXPECT_EQ(dialog.m_Progress.GetPos(), 0);
  int low = -1, high = -1;
  dialog.m_Progress.GetRange(low, high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 100);
  dialog.m_Progress.ModifyStyleEx(0, WS_EX_STATICEDGE);
  EXPECT_TRUE(dialog.m_Progress.GetExStyle() & WS_EX_STATICEDGE);
  dialog.m_Progress.ModifyStyleEx(WS_EX_STATICEDGE, 0);
  EXPECT_FALSE(dialog.m_Progress.GetExStyle() & WS_EX_STATICEDGE);
}

TEST_F(DialogTest, TimersArmedByAWorkerFireOnTheDialogsThread) {
  plat::ScopedVirtualClock clock(0);
  TestDialog dialog;
  ModalRun run(dialog);
  std::thread worker([&] { dialog.SetTimer(5, 200, nullptr); });
  worker.join();
  ASSERT_TRUE(WaitReal([] { return plat::VirtualClockWaiters() > 0; }));
  clock.Advance(199);
  ASSERT_TRUE(clocktest::Settle());
  EXPECT_EQ(dialog.timers.load(), 0);
  clock.Advance(1);
  EXPECT_TRUE(WaitReal([&] { return dialog.timers.load() == 1; }));
  clock.Advance(400);
  EXPECT_TRUE(WaitReal([&] { return dialog.timers.load() == 3; }));
  std::thread killer([&] { dialog.KillTimer(5); });
  killer.join();
  clock.Advance(1000);
  ASSERT_TRUE(clocktest::Settle());
  EXPECT_EQ(dialog.timers.load(), 3);
}

TEST_F(DialogTest, AutomationSeesAndDrivesTheControls) {
  TestDialog dialog;
  ModalRun run(dialog);
  plat::AutomationNode tree;
  std::string error;
  ASSERT_TRUE(plat::AutomationTree(run.Window(), &tree, &error)) << error;
  EXPECT_EQ(tree.name, L"4000");
  EXPECT_EQ(tree.text, L"Test dialog");
  ASSERT_GE(tree.children.size(), 6u);
  EXPECT_EQ(tree.children[0].name, L"10");
  EXPECT_EQ(tree.children[0].cls, L"Button");
  EXPECT_EQ(tree.children[0].text, L"press");
  EXPECT_EQ(tree.children[3].name, L"");
  EXPECT_EQ(tree.children[3].text, L"label");
  EXPECT_EQ(tree.children.back().name, L"system_menu");

  EXPECT_TRUE(plat::AutomationPerform(run.Window(), L"10", "click", L"", &error)) << error;
  EXPECT_TRUE(plat::AutomationPerform(run.Window(), L"press", "click", L"", &error)) << error;
  EXPECT_EQ(dialog.clicks.load(), 2);
  EXPECT_TRUE(plat::AutomationPerform(run.Window(), L"11", "text", L"typed", &error)) << error;
  CString text;
  dialog.GetDlgItem(kEdit)->GetWindowText(text);
  EXPECT_EQ(text, L"typed");
  dialog.m_Button.EnableWindow(FALSE);
  EXPECT_FALSE(plat::AutomationPerform(run.Window(), L"10", "click", L"", &error));
  EXPECT_FALSE(plat::AutomationPerform(run.Window(), L"11", "click", L"", &error));
  EXPECT_FALSE(plat::AutomationPerform(run.Window(), L"99", "click", L"", &error));
  EXPECT_EQ(dialog.clicks.load(), 2);

  bool modal = false;
  for (const auto& w : plat::ListDesktopWindows())
    if (w.hwnd == run.Window()) modal = w.modal;
  EXPECT_TRUE(modal);
}

TEST_F(DialogTest, SystemMenuItemsAndANestedModalDialog) {
  TestDialog dialog;
  ModalRun run(dialog);
  HWND hwnd = run.Window();
  CMenu* menu = dialog.GetSystemMenu(FALSE);
  ASSERT_NE(menu, nullptr);
  const int before = menu->GetMenuItemCount();
  EXPECT_TRUE(menu->AppendMenu(MF_SEPARATOR));
  EXPECT_TRUE(menu->AppendMenu(MF_STRING, 0x0010, L"About"));
  EXPECT_EQ(menu->GetMenuItemCount(), before + 2);
  plat::AutomationNode tree;
  ASSERT_TRUE(plat::AutomationTree(hwnd, &tree, nullptr));
  EXPECT_EQ(tree.children.back().children.back().text, L"About");

  // A dialog opened over it (from its own handler) disables it until it ends.
  PostMessageW(hwnd, WM_SYSCOMMAND, 0x0010, 0);
  HWND inner = nullptr;
  ASSERT_TRUE(WaitReal([&] {
    for (const auto& w : plat::ListDesktopWindows())
      if (w.title == L"Inner" && w.shown) inner = w.hwnd;
    return inner != nullptr;
  }));
  EXPECT_FALSE(IsWindowEnabled(hwnd));
  std::string error;
  ASSERT_TRUE(plat::AutomationPerform(inner, L"1", "click", L"", &error)) << error;
  EXPECT_TRUE(WaitReal([&] { return dialog.innerResult.load() == IDOK; }));
  EXPECT_TRUE(WaitReal([&] { return IsWindowEnabled(hwnd) != FALSE; }));
  EXPECT_FALSE(IsWindow(inner));
}

}  // namespace
