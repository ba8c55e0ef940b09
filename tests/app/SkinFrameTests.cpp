// The skin frame: where it drops down, what each of its buttons publishes and writes down, and its
// end when the focus moves; the observer's order of receivers.
#include <gtest/gtest.h>
#include <plat/dialogs.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "AppFolders.h"
#include "AppTestSupport.h"
#include "SkinFrame.h"
#include "UIlib.h"
#include "plat/desktop_dir.h"
#include "plat/text.h"

namespace {

using namespace DuiLib;

// One line per publish a receiver heard: "<receiver> color <ARGB>" or "<receiver> picture <path>".
struct RecordingReceiver : SkinChangedReceiver {
  RecordingReceiver(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  int Receive(SkinChangedParam param) override {
    char color[16];
    snprintf(color, sizeof color, "%08X", static_cast<unsigned>(param.bkcolor));
    log.push_back(name + (param.bColor ? " color " + std::string(color) : " picture " + plat::Utf8(param.bgimage.GetData())));
    return 0;
  }
  std::vector<std::string>& log;
  std::string name;
};

class SkinFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    apptest::UsePrivateFolders();
    CPaintManagerUI::SetResourceType(UILIB_FILE);
    CPaintManagerUI::SetResourcePath(PERICONF_SKIN_DIR);
    CResourceManager::GetInstance()->LoadResource(L"res.xml", nullptr);
  }
  void SetUp() override {
    owner_ = apptest::MakeWindow(&ownerHandler_, L"owner");
    SetWindowPos(owner_, nullptr, 300, 100, 800, 572, SWP_NOZORDER);
    button_.SetPos(RECT{640, 10, 680, 40}, false);
    GetSkinChangedObserver().Subscribe(&first_);
    GetSkinChangedObserver().Subscribe(&second_);
    std::filesystem::remove(IniPath());
  }
  void TearDown() override {
    GetSkinChangedObserver().RemoveReceiver(&first_);
    GetSkinChangedObserver().RemoveReceiver(&second_);
    DestroyWindow(owner_);
    apptest::Pump();
  }
  static std::string IniPath() { return plat::ToNativePath(CSkinFrame::SkinRecordPath()); }
  static std::string IniText() {
    std::ifstream in(IniPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  apptest::Handler ownerHandler_ = [](HWND, UINT, WPARAM, LPARAM, LRESULT*) { return false; };
  HWND owner_ = nullptr;
  CButtonUI button_;
  std::vector<std::string> log_;
  RecordingReceiver first_{log_, "main"}, second_{log_, "other"};
};

TEST_F(SkinFrameTest, TheFrameDropsDownUnderTheButtonAndClosesWhenTheFocusMoves) {
  auto* frame = new CSkinFrame(owner_, &button_);
  HWND hwnd = frame->GetHWND();
  ASSERT_TRUE(IsWindow(hwnd));
  POINT origin = {0, 0};
  ClientToScreen(owner_, &origin);
  RECT rc = {};
  GetWindowRect(hwnd, &rc);
  const SIZE size = frame->PaintManager().GetInitSize();
  EXPECT_EQ(rc.right - rc.left, size.cx);
  EXPECT_EQ(rc.right, origin.x + 680);  // right edges in line
  EXPECT_EQ(rc.top, origin.y + 40);     // directly below
  EXPECT_TRUE((GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
  // A click elsewhere takes the focus: the frame goes (and deletes itself).
  SetFocus(owner_);
  ASSERT_TRUE(apptest::PumpUntil([&] { return !IsWindow(hwnd); }));
  EXPECT_TRUE(log_.empty());

  // Without the owner's button it stays where the system put it.
  frame = new CSkinFrame(owner_, nullptr);
  EXPECT_TRUE(IsWindow(frame->GetHWND()));
  DestroyWindow(frame->GetHWND());
}

TEST_F(SkinFrameTest, EachChoiceIsPublishedToEveryReceiverAndPicturesAreWrittenDown) {
  std::optional<std::wstring> chosen;  // the custom picture dialog's answer; none cancels
  plat::ScopedDialogResponder responder([&](const plat::DialogRequest& request) -> std::optional<plat::DialogAnswer> {
    EXPECT_EQ(request.kind, plat::DialogKind::OpenFile);
    EXPECT_EQ(request.defaultExtension, L"png");
    plat::DialogAnswer answer;
    answer.button = chosen ? IDOK : IDCANCEL;
    if (chosen) answer.fileName = *chosen;
    return answer;
  });
  auto* frame = new CSkinFrame(owner_, &button_);
  CPaintManagerUI& pm = frame->PaintManager();
  auto* tabs = dynamic_cast<CTabLayoutUI*>(pm.FindControl(L"skin_tab"));
  ASSERT_NE(tabs, nullptr);
  const std::string custom = apptest::UsePrivateFolders() + "/my picture.png";
  struct Case {
    const wchar_t* control;
    std::optional<std::wstring> dialogAnswer;
    std::vector<std::string> heard;
    const char* ini;  // nullptr: as it was
    int tab;
  } cases[] = {
      {L"skin_image_btn", {}, {"main picture common/skin_1.png", "other picture common/skin_1.png"},
       "[SKINIMAGE]\r\nFLAGS=1\r\nIMAGE=common/skin_1.png\r\n", 0},
      {L"skin_color", {}, {}, nullptr, 1},
      {L"skin_color_btn", {}, {"main color FF161616", "other color FF161616"}, nullptr, 1},
      {L"skin_reset", {}, {"main picture common/background.png", "other picture common/background.png"},
       "[SKINIMAGE]\r\nFLAGS=0\r\nIMAGE=common/background.png\r\n", 1},
      {L"skin_Custom", {}, {}, nullptr, 1},
      {L"skin_Custom", plat::Wide(custom), {"main picture " + custom, "other picture " + custom}, nullptr, 1},
      {L"skin_image", {}, {}, nullptr, 0},
  };
  std::string ini;
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf8(c.control));
    log_.clear();
    chosen = c.dialogAnswer;
    CControlUI* control = pm.FindControl(c.control);
    ASSERT_NE(control, nullptr);
    pm.ClickControl(control);
    EXPECT_EQ(log_, c.heard);
    if (c.ini) ini = c.ini;
    EXPECT_EQ(IniText(), ini);
    EXPECT_EQ(tabs->GetCurSel(), c.tab);
  }
  DestroyWindow(frame->GetHWND());
}

TEST(SkinChangedObserver, AReceiverAddedTwiceHearsTwiceAndRemovingItTakesOnlyItsFirstEntry) {
  SkinChangedObserver observer;
  std::vector<std::string> log;
  RecordingReceiver a(log, "a"), b(log, "b");
  observer.Subscribe(&a);
  observer.Subscribe(&b);
  observer.Subscribe(&a);
  observer.Subscribe(nullptr);
  observer.Publish(SkinChangedParam{true, 0xFF000001, CDuiString()});
  EXPECT_EQ(log, (std::vector<std::string>{"a color FF000001", "b color FF000001", "a color FF000001"}));
  log.clear();
  observer.RemoveReceiver(&a);
  observer.Publish(SkinChangedParam{false, 0, L"p.png"});
  EXPECT_EQ(log, (std::vector<std::string>{"b picture p.png", "a picture p.png"}));
  // A receiver leaves every observer it knows.
  log.clear();
  a.RemoveObserver();
  b.RemoveObserver();
  observer.Publish(SkinChangedParam{false, 0, L"q.png"});
  EXPECT_TRUE(log.empty());
}

}  // namespace
