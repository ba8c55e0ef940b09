// The control tree of a window built from the test layout: builder, callback and factory, attributes and
// styles, every notification a call sends (synchronously), languages and recorded painting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../common/TempFolder.h"
#include "duilib_test_support.h"

using namespace duitest;

namespace {

class DuiWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UsePrivateDesktop();
    UseSourceSkin();
    CControlFactory::GetInstance()->RegistControl(L"CSampleWidgetUI", &CSampleWidgetUI::CreateControl);
  }
  void SetUp() override {
    wndp = std::make_unique<TestWnd>();
    W().Create(nullptr, L"duilib test", WS_POPUP, 0, 0, 0, 400, 300);
    ASSERT_NE(W().GetHWND(), nullptr);
    W().pm().AddNotifier(&rec);
    ASSERT_TRUE(PumpUntil([&] { return W().windowInits == 1; }));
    rec.seen.clear();
  }
  void TearDown() override {
    if (IsWindow(W().GetHWND())) DestroyWindow(W().GetHWND());
    Pump();
    wndp.reset();
  }
  TestWnd& W() { return *wndp; }
  template <class T>
  T* Find(LPCTSTR name) {
    T* c = W().Find<T>(name);
    EXPECT_NE(c, nullptr) << "missing control";
    return c;
  }

  std::unique_ptr<TestWnd> wndp;
  Recorder rec;
};

TEST_F(DuiWindowTest, LayoutResolvesTagsThroughLibraryCallbackAndFactory) {
  EXPECT_TRUE(W().initWindowSawRoot);
  CControlUI* root = W().pm().GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName(), L"root");
  EXPECT_STREQ(Find<CControlUI>(L"ok_btn")->GetClass(), L"Button");
  EXPECT_STREQ(Find<CControlUI>(L"sample_panel")->GetClass(), L"SamplePanel");
  // "sampleWIDGET" reaches the factory's "CSampleWidgetUI" without regard to case.
  CSampleWidgetUI* widget = Find<CSampleWidgetUI>(L"sample_widget");
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->GetAttribute(L"custom"), L"kept");
  EXPECT_EQ(widget->GetParent(), root);

  // Depth first in child order, the start control included.
  CControlUI* options = Find<CControlUI>(L"options");
  EXPECT_EQ(W().pm().FindSubControlByName(options, L"options"), options);
  EXPECT_EQ(W().pm().FindSubControlByName(options, L"opt_b"), Find<CControlUI>(L"opt_b"));
  EXPECT_EQ(W().pm().FindSubControlByName(options, L"ok_btn"), nullptr);
  EXPECT_EQ(W().pm().FindSubControlsByClass(root, L"Option").size(), 3u);

  // The window takes the layout's size and lays the tree out in it.
  RECT rc{};
  GetClientRect(W().GetHWND(), &rc);
  EXPECT_EQ(rc.right - rc.left, 400);
  W().pm().UpdateLayout();
  EXPECT_EQ(Find<CControlUI>(L"title_bar")->GetHeight(), 30);
  EXPECT_EQ(Find<CControlUI>(L"ok_btn")->GetWidth(), 60);
}

TEST_F(DuiWindowTest, AttributesDefaultsAndStylesApplyInOrder) {
  CLabelUI* title = Find<CLabelUI>(L"title_label");
  // style="test_label_style" of res.xml: colour, font, alignment and width.
  EXPECT_EQ(title->GetTextColor(), 0xFF123456u);
  EXPECT_EQ(title->GetFont(), 2);
  EXPECT_EQ(title->GetTextStyle() & DT_RIGHT, static_cast<UINT>(DT_RIGHT));
  EXPECT_EQ(title->GetFixedWidth(), 120);
  EXPECT_EQ(title->GetAttribute(L"style"), L"test_label_style");
  // <Default name="Button"> of res.xml.
  CButtonUI* ok = Find<CButtonUI>(L"ok_btn");
  EXPECT_EQ(ok->GetHotTextColor(), 0xFFFFD200u);
  EXPECT_EQ(ok->GetFont(), 7);

  CControlUI* c = Find<CControlUI>(L"cancel_btn");
  c->ApplyAttributeList(
      L"bkcolor=\"#FF0000FF\" bordercolor=\"#FF00FF00\" bordersize=\"2\" tooltip=\"tips_text\" "
      L"userdata=\"data\" visible=\"false\" enabled=\"false\" mystery=\"42\" mystery=\"43\"");
  EXPECT_EQ(c->GetBkColor(), 0xFF0000FFu);
  EXPECT_EQ(c->GetBorderColor(), 0xFF00FF00u);
  EXPECT_EQ(c->GetBorderSize(), 2);
  EXPECT_EQ(c->GetUserData(), L"data");
  EXPECT_FALSE(c->IsVisible());
  EXPECT_FALSE(c->IsEnabled());
  EXPECT_EQ(c->GetAttribute(L"mystery"), L"43");

  // Visibility: the own flag and the one inherited from the parents.
  CControlUI* edit = Find<CControlUI>(L"edit");
  CControlUI* page1Label = Find<CControlUI>(L"page_1_label");
  EXPECT_TRUE(edit->IsVisible());
  EXPECT_FALSE(page1Label->IsVisible());
  EXPECT_TRUE(page1Label->IsOwnVisible());

  // Lengths scale with the window's DPI.
  W().pm().SetDPI(144);
  EXPECT_EQ(ok->GetFixedWidth(), 90);
  W().pm().SetDPI(96);
  EXPECT_EQ(ok->GetFixedWidth(), 60);
}

struct NotifyCase {
  const char* what;
  std::function<void(DuiWindowTest&, TestWnd&)> act;
  std::vector<std::string> expected;
};

TEST_F(DuiWindowTest, EachCallSendsExactlyItsNotificationsBeforeReturning) {
  auto option = [](TestWnd& w, LPCTSTR n) { return w.Find<COptionUI>(n); };
  const NotifyCase cases[] = {
      {"user click on a button", [](auto&, TestWnd& w) { w.pm().ClickControl(w.Find<CControlUI>(L"cancel_btn")); },
       {"click:cancel_btn"}},
      {"Selected(true, false)", [&](auto&, TestWnd& w) { option(w, L"opt_plain")->Selected(true, false); }, {}},
      {"Selected(true, true) outside a group",
       [&](auto&, TestWnd& w) { option(w, L"opt_plain")->Selected(true, true); }, {"selectchanged:opt_plain"}},
      {"Selected(false, true) outside a group",
       [&](auto&, TestWnd& w) {
         option(w, L"opt_plain")->Selected(true, false);
         option(w, L"opt_plain")->Selected(false, true);
       },
       {"selectchanged:opt_plain"}},
      {"user click on an option", [](auto&, TestWnd& w) { w.pm().ClickControl(w.Find<CControlUI>(L"opt_plain")); },
       {"click:opt_plain", "selectchanged:opt_plain"}},
      {"group: the newly selected one only",
       [&](auto&, TestWnd& w) { option(w, L"opt_b")->Selected(true, true); },
       {"selectchanged:opt_b", "tabselect:pages"}},
      {"group and bound tab without notify", [&](auto&, TestWnd& w) { option(w, L"opt_b")->Selected(true, false); },
       {}},
      {"group: clicking the selected option", [](auto&, TestWnd& w) { w.pm().ClickControl(w.Find<CControlUI>(L"opt_a")); },
       {"click:opt_a"}},
      {"user click on a check box", [](auto&, TestWnd& w) { w.pm().ClickControl(w.Find<CControlUI>(L"chk")); },
       {"click:chk", "selectchanged:chk", "checkclick:chk"}},
      {"SetCheck(true, false)", [](auto&, TestWnd& w) { w.Find<CCheckBoxUI>(L"chk")->SetCheck(true, false); }, {}},
      {"combo SelectItem without notify",
       [](auto&, TestWnd& w) { w.Find<CComboUI>(L"combo")->SelectItem(1, false, false); }, {}},
      {"combo SelectItem1 with notify",
       [](auto&, TestWnd& w) { w.Find<CComboUI>(L"combo")->SelectItem1(2, true, true); }, {"itemselect:combo"}},
      {"combo: removing the selected item",
       [](auto&, TestWnd& w) {
         CComboUI* combo = w.Find<CComboUI>(L"combo");
         combo->SelectItem(1, false, false);
         combo->RemoveAt(1);
       },
       {}},
      {"slider SetValue", [](auto&, TestWnd& w) { w.Find<CSliderUI>(L"slider")->SetValue(50); }, {}},
      {"slider moved by the user",
       [](auto&, TestWnd& w) {
         w.Find<CSliderUI>(L"slider")->UserSetValue(40, false);
         w.Find<CSliderUI>(L"slider")->UserSetValue(45, true);
       },
       {"movevaluechanged:slider", "valuechanged:slider"}},
      {"user click on a list row", [](auto&, TestWnd& w) { w.pm().ClickControl(w.Find<CControlUI>(L"row_1")); },
       {"itemselect:list", "itemclick:row_1"}},
      {"list SelectItem without notify",
       [](auto&, TestWnd& w) { w.Find<CListUI>(L"list")->SelectItem(0, false, false); }, {}},
      {"list row activated", [](auto&, TestWnd& w) { w.Find<CControlUI>(L"row_0")->Activate(); },
       {"itemactivate:row_0"}},
      {"typing into an edit", [](auto&, TestWnd& w) { w.Find<CEditUI>(L"edit")->TypeText(L"12a3"); },
       {"textchanged:edit"}},
      {"edit SetText", [](auto&, TestWnd& w) { w.Find<CEditUI>(L"edit")->SetText(L"5"); }, {}},
      {"palette picked by the user",
       [](auto&, TestWnd& w) { w.Find<CColorPaletteUI>(L"palette")->UserSelectColor(0xFF00FF00); },
       {"colorchanged:palette"}},
      {"palette SetSelectColor", [](auto&, TestWnd& w) { w.Find<CColorPaletteUI>(L"palette")->SetSelectColor(1); },
       {}},
      {"tab SelectItem out of range", [](auto&, TestWnd& w) { w.Find<CTabLayoutUI>(L"pages")->SelectItem(9); }, {}},
  };
  for (const NotifyCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh window per case, so that every case starts from the layout's state.
    TearDown();
    rec.seen.clear();
    SetUp();
    c.act(*this, W());
    EXPECT_EQ(rec.seen, c.expected);
  }
}

TEST_F(DuiWindowTest, TheCloseButtonIsLeftToTheWindow) {
  // The main window only hides on its close button: the base handling must not close a window.
  CButtonUI* close = new CButtonUI;
  close->SetName(L"closebtn");
  close->SetFixedHeight(10);
  static_cast<CContainerUI*>(W().pm().GetRoot())->Add(close);
  W().pm().ClickControl(close);
  Pump();
  EXPECT_TRUE(IsWindow(W().GetHWND()));
  EXPECT_EQ(rec.seen, std::vector<std::string>{"click:closebtn"});
}

TEST_F(DuiWindowTest, StatesAfterTheCalls) {
  COptionUI* a = Find<COptionUI>(L"opt_a");
  COptionUI* b = Find<COptionUI>(L"opt_b");
  CTabLayoutUI* pages = Find<CTabLayoutUI>(L"pages");
  EXPECT_TRUE(a->IsSelected());
  EXPECT_EQ(pages->GetCurSel(), 0);

  // A group keeps one option selected; the bound tab follows the selected option.
  W().pm().ClickControl(b);
  EXPECT_TRUE(b->IsSelected());
  EXPECT_FALSE(a->IsSelected());
  EXPECT_EQ(pages->GetCurSel(), 1);
  EXPECT_TRUE(Find<CControlUI>(L"page_1_label")->IsVisible());
  EXPECT_FALSE(Find<CControlUI>(L"edit")->IsVisible());
  a->Selected(true, false);
  EXPECT_EQ(pages->GetCurSel(), 0);
  EXPECT_FALSE(b->IsSelected());
  pages->SelectItem(5);
  EXPECT_EQ(pages->GetCurSel(), 0);

  // Combo: after the selected item is removed nothing is selected; removing before it shifts it.
  CComboUI* combo = Find<CComboUI>(L"combo");
  combo->SelectItem(2, false, false);
  EXPECT_EQ(combo->GetText(), L"two");
  combo->RemoveAt(0);
  EXPECT_EQ(combo->GetCurSel(), 1);
  combo->Remove(combo->GetItemAt(1));
  EXPECT_EQ(combo->GetCurSel(), -1);
  EXPECT_EQ(combo->GetCount(), 1);
  EXPECT_EQ(combo->GetText(), L"");

  // Edit: number only, at most maxchar characters, range applied when it loses focus.
  CEditUI* edit = Find<CEditUI>(L"edit");
  W().pm().SetFocus(edit);
  edit->TypeText(L"9x99999");
  EXPECT_EQ(edit->GetText(), L"999999");
  W().pm().SetFocus(nullptr);
  EXPECT_EQ(edit->GetText(), L"65535");

  // Slider: the value stays inside its range.
  CSliderUI* slider = Find<CSliderUI>(L"slider");
  slider->SetValue(500);
  EXPECT_EQ(slider->GetValue(), 100);

  // List: multi-selection.
  CListUI* list = Find<CListUI>(L"list");
  list->SetMultiSelect(true);
  list->SelectItem(0);
  list->SelectMultiItem(1);
  EXPECT_EQ(list->GetSelectItemCount(), 2);
  list->UnSelectItem(0);
  EXPECT_EQ(list->GetSelectedItems(), std::vector<int>{1});
  // Moving the selected row up: the selection moves with it.
  ASSERT_TRUE(list->SetItemIndex(list->GetItemAt(1), 0));
  EXPECT_EQ(list->GetCurSel(), 0);
  EXPECT_EQ(list->GetSelectedItems(), std::vector<int>{0});
  EXPECT_EQ(list->GetItemAt(0)->GetName(), L"row_1");
  list->EnsureVisible(1);
}

TEST_F(DuiWindowTest, KeysAndFocusReachTheFocusedEdit) {
  rec.withFocus = true;
  CEditUI* edit = Find<CEditUI>(L"edit");
  W().pm().ClickControl(edit);
  SendMessageW(W().GetHWND(), WM_CHAR, L'4', 0);
  SendMessageW(W().GetHWND(), WM_CHAR, L'2', 0);
  SendMessageW(W().GetHWND(), WM_KEYDOWN, VK_RETURN, 0);
  W().pm().ClickControl(Find<CControlUI>(L"cancel_btn"));
  EXPECT_EQ(edit->GetText(), L"42");
  const std::vector<std::string> expected = {"setfocus:edit",   "textchanged:edit", "textchanged:edit",
                                             "return:edit",     "killfocus:edit",   "setfocus:cancel_btn",
                                             "click:cancel_btn"};
  EXPECT_EQ(rec.seen, expected);
}

// An edit used as a clickable field: focus and a single click do not open its editor, a double click
// does (as the program's DPI fields behave).
class ClickFieldEdit : public CEditUI {
 public:
  void DoEvent(TEventUI& event) override {
    if (event.Type == UIEVENT_SETFOCUS && IsEnabled()) return CControlUI::DoEvent(event);
    if (event.Type == UIEVENT_BUTTONDOWN) {
      if (CControlUI::Activate() && m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
      return;
    }
    CEditUI::DoEvent(event);
  }
};

TEST_F(DuiWindowTest, TypedKeysReachAnEditOnlyWhileItsEditorIsOpen) {
  CEditUI* edit = Find<CEditUI>(L"edit");
  EXPECT_FALSE(edit->IsEditing());
  W().pm().ClickControl(edit);
  EXPECT_TRUE(edit->IsEditing());
  W().pm().ClickControl(Find<CControlUI>(L"cancel_btn"));
  EXPECT_FALSE(edit->IsEditing());

  ClickFieldEdit* field = new ClickFieldEdit;
  field->SetName(L"field");
  field->SetFixedHeight(20);
  static_cast<CContainerUI*>(W().pm().GetRoot())->Add(field);
  W().pm().UpdateLayout();
  rec.seen.clear();
  W().pm().ClickControl(field);
  SendMessageW(W().GetHWND(), WM_CHAR, L'7', 0);
  EXPECT_FALSE(field->IsEditing());
  EXPECT_EQ(field->GetText(), L"");
  const RECT& rc = field->GetPos();
  SendMessageW(W().GetHWND(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
  EXPECT_TRUE(field->IsEditing());
  SendMessageW(W().GetHWND(), WM_CHAR, L'7', 0);
  EXPECT_EQ(field->GetText(), L"7");
  EXPECT_EQ(rec.seen, (std::vector<std::string>{"click:field", "textchanged:field"}));
  field->SetEnabled(false);
  EXPECT_FALSE(field->IsEditing());
}

TEST_F(DuiWindowTest, MouseMessagesReachTheControlUnderThePointer) {
  W().pm().UpdateLayout();
  auto middle = [](CControlUI* c) {
    const RECT& rc = c->GetPos();
    return MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  };
  HWND h = W().GetHWND();
  CControlUI* cancel = Find<CControlUI>(L"cancel_btn");
  SendMessageW(h, WM_MOUSEMOVE, 0, middle(cancel));
  EXPECT_NE(static_cast<CButtonUI*>(cancel)->GetButtonState() & UISTATE_HOT, 0u);
  // Leaving the window leaves the control under the pointer.
  SendMessageW(h, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(static_cast<CButtonUI*>(cancel)->GetButtonState() & UISTATE_HOT, 0u);
  SendMessageW(h, WM_MOUSEMOVE, 0, middle(cancel));
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, middle(cancel));
  SendMessageW(h, WM_LBUTTONUP, 0, middle(cancel));
  // Pressed on one button and released over another: no click.
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, middle(cancel));
  SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, middle(Find<CControlUI>(L"ok_btn")));
  SendMessageW(h, WM_LBUTTONUP, 0, middle(Find<CControlUI>(L"ok_btn")));
  EXPECT_EQ(static_cast<CButtonUI*>(cancel)->GetButtonState() & UISTATE_HOT, 0u);
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, middle(Find<CControlUI>(L"row_0")));
  SendMessageW(h, WM_LBUTTONUP, 0, middle(Find<CControlUI>(L"row_0")));
  SendMessageW(h, WM_LBUTTONDBLCLK, MK_LBUTTON, middle(Find<CControlUI>(L"row_0")));
  std::vector<std::string> expected = {"click:cancel_btn", "itemselect:list", "itemclick:row_0",
                                       "itemactivate:row_0"};
  EXPECT_EQ(rec.seen, expected);
  // A disabled window (the one behind a modal window) takes no mouse input, and a press begun before
  // it was disabled ends without a click, also when the release comes after it is enabled again.
  EnableWindow(h, FALSE);
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, middle(cancel));
  SendMessageW(h, WM_LBUTTONUP, 0, middle(cancel));
  SendMessageW(h, WM_LBUTTONDBLCLK, MK_LBUTTON, middle(Find<CControlUI>(L"row_0")));
  EnableWindow(h, TRUE);
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, middle(cancel));
  EnableWindow(h, FALSE);
  SendMessageW(h, WM_LBUTTONUP, 0, middle(cancel));
  EnableWindow(h, TRUE);
  SendMessageW(h, WM_LBUTTONUP, 0, middle(cancel));
  EXPECT_EQ(rec.seen, expected);
  // Enabled, it takes the next click.
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, middle(cancel));
  SendMessageW(h, WM_LBUTTONUP, 0, middle(cancel));
  expected.push_back("click:cancel_btn");
  EXPECT_EQ(rec.seen, expected);
}

TEST_F(DuiWindowTest, LanguageSwitchReResolvesResourceTexts) {
  CResourceManager* rm = CResourceManager::GetInstance();
  CControlUI* title = Find<CControlUI>(L"title_label");
  ASSERT_TRUE(title->IsResourceText());
  rm->SetLanguage(L"English");
  ASSERT_TRUE(rm->LoadLanguage(L"lan_en.xml"));
  rm->ReloadText();
  EXPECT_EQ(title->GetText(), L"Test window");
  EXPECT_EQ(title->GetTextKey(), L"test_title_text");

  ASSERT_TRUE(rm->LoadLanguage(L"lan_cn.xml"));
  rm->ReloadText();
  EXPECT_EQ(title->GetText(), L"测试窗口");
  EXPECT_EQ(Find<CControlUI>(L"ok_btn")->GetText(), L"确定");

  // A key the language lacks shows as itself; a text set with the lookup off is shown as set.
  title->SetText(L"no_such_key");
  EXPECT_EQ(title->GetText(), L"no_such_key");
  title->SetResourceText(false);
  title->SetText(L"tips_text");
  EXPECT_EQ(title->GetText(), L"tips_text");
  title->SetResourceText(true);
  EXPECT_EQ(title->GetText(), L"提示");

  // The text query interface answers keys the language lacks.
  struct Query : IQueryControlText {
    LPCTSTR QueryControlText(LPCTSTR id, LPCTSTR) override { return wcscmp(id, L"asked_key") == 0 ? L"answer" : nullptr; }
  } query;
  rm->SetTextQueryInterface(&query);
  title->SetText(L"asked_key");
  EXPECT_EQ(title->GetText(), L"answer");
  rm->SetTextQueryInterface(nullptr);

  // What is painted is the resolved text.
  title->SetText(L"test_hello_text");
  W().pm().Paint();
  bool painted = false;
  for (const PaintOp& op : W().pm().GetPaintRecord().OpsOf(L"title_label"))
    if (op.kind == PaintOpKind::Text && op.sText == L"你好") painted = true;
  EXPECT_TRUE(painted);

  // A missing language file leaves no texts: keys show as themselves.
  EXPECT_FALSE(rm->LoadLanguage(L"lan_missing.xml"));
  EXPECT_EQ(title->GetText(), L"test_hello_text");
}

// A control that paints its picture with a colour overlay, as the key buttons of the device pictures do.
class OverlayButton : public CButtonUI {
 public:
  std::wstring image;
  void PaintStatusImage(HDC hDC) override {
    CButtonUI::PaintStatusImage(hDC);
    CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, image.c_str(), nullptr, 0x00FF8000, 200, true);
  }
};

TEST_F(DuiWindowTest, PaintingIsRecordedPerControl) {
  std::filesystem::path png = std::filesystem::temp_directory_path() / ("duilib_test_" + std::to_string(getpid()) + ".png");
  {
    // A PNG header is all the image cache reads: 16 x 8 pixels with alpha.
    const unsigned char header[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0,    0,   0,   16,  0,    0,    0,    8,    8, 6, 0, 0,  0};
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof(header));
  }
  std::wstring path = png.wstring();
  OverlayButton* button = new OverlayButton;
  button->SetName(L"overlay_btn");
  button->SetFixedHeight(20);
  button->image = L"file='" + path + L"' dest='2,2,10,10'";
  static_cast<CContainerUI*>(W().pm().GetRoot())->Add(button);
  W().pm().Paint();

  std::vector<PaintOp> ops = W().pm().GetPaintRecord().OpsOf(L"overlay_btn");
  ASSERT_FALSE(ops.empty());
  const PaintOp& image = ops.back();
  EXPECT_EQ(image.kind, PaintOpKind::Image);
  EXPECT_EQ(image.sImage, CDuiString(path.c_str()));
  EXPECT_TRUE(image.bOverlay);
  EXPECT_EQ(image.dwColor, 0x00FF8000u);
  EXPECT_EQ(image.nAlpha, 200);
  EXPECT_EQ(image.rc.left, button->GetPos().left + 2);
  EXPECT_EQ(image.rc.right, button->GetPos().left + 10);
  // Without a source the whole picture is drawn.
  EXPECT_EQ(image.rcSource.right, 16);
  EXPECT_EQ(image.rcSource.bottom, 8);
  const TImageInfo* info = W().pm().GetImageEx(path.c_str());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->nX, 16);
  EXPECT_EQ(info->nY, 8);
  EXPECT_TRUE(info->bAlpha);

  // A source that passes the picture's edges is cut at them.
  button->image = L"file='" + path + L"' source='4,2,40,20'";
  W().pm().Paint();
  ops = W().pm().GetPaintRecord().OpsOf(L"overlay_btn");
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back().rcSource.left, 4);
  EXPECT_EQ(ops.back().rcSource.top, 2);
  EXPECT_EQ(ops.back().rcSource.right, 16);
  EXPECT_EQ(ops.back().rcSource.bottom, 8);

  // A picture that does not exist draws nothing.
  button->image = L"file='no_such_picture.png'";
  W().pm().Paint();
  ops = W().pm().GetPaintRecord().OpsOf(L"overlay_btn");
  for (const PaintOp& op : ops) EXPECT_NE(op.kind, PaintOpKind::Image);
  std::filesystem::remove(png);
}

// The window's paint shows what was invalidated, as the system's update region has it: a control that
// changed is repainted, one elsewhere in the window is not; an invalidated window is painted whole.
TEST_F(DuiWindowTest, AWindowsPaintShowsWhatWasInvalidated) {
  auto* root = static_cast<CContainerUI*>(W().pm().GetRoot());
  auto label = [&](const wchar_t* name) {
    auto* l = new CLabelUI;
    l->SetName(name);
    l->SetFixedHeight(30);
    l->SetText(L"t");
    root->Add(l);
    return l;
  };
  CLabelUI* changed = label(L"changed_label");
  label(L"other_label");
  ::ShowWindow(W().GetHWND(), SW_SHOW);
  W().pm().UpdateLayout();
  struct Case {
    const char* name;
    std::function<void()> invalidate;
    bool changedPainted, otherPainted;
  };
  const Case cases[] = {
      {"one control", [&] { changed->Invalidate(); }, true, false},
      {"the whole window", [&] { W().pm().Invalidate(); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    W().pm().Invalidate();
    duitest::Pump();
    c.invalidate();
    duitest::Pump();
    const CPaintRecord& record = W().pm().GetPaintRecord();
    EXPECT_EQ(!record.OpsOf(L"changed_label").empty(), c.changedPainted);
    EXPECT_EQ(!record.OpsOf(L"other_label").empty(), c.otherPainted);
  }
}

TEST_F(DuiWindowTest, AListPaintsTheRowsItShowsWhateverItsLength) {
  auto* list = new CListUI;
  list->SetFixedHeight(100);
  static_cast<CContainerUI*>(W().pm().GetRoot())->Add(list);
  for (int i = 0; i < 500; ++i) {
    auto* row = new CListLabelElementUI;
    row->SetName((L"long_row_" + std::to_wstring(i)).c_str());
    row->SetFixedHeight(30);
    row->SetText(L"r");
    list->Add(row);
  }
  W().pm().UpdateLayout();
  auto painted = [&](int row) { return !W().pm().GetPaintRecord().OpsOf((L"long_row_" + std::to_wstring(row)).c_str()).empty(); };
  // Each row is painted when it lies in what the window shows of the list, and only then.
  auto check = [&] {
    W().pm().Paint();
    RECT shown = list->GetPos();
    shown.bottom = std::min<LONG>(shown.bottom, W().pm().GetClientSize().cy);  // the window clips it too
    int count = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
      const RECT pos = list->GetItemAt(i)->GetPos();
      const bool seen = pos.bottom > shown.top && pos.top < shown.bottom;
      EXPECT_EQ(painted(i), seen) << i;
      count += seen;
    }
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 5);
  };
  check();
  EXPECT_TRUE(painted(0));
  list->EndDown();
  check();
  EXPECT_FALSE(painted(0));
}

TEST(DuiDrawInfo, ImageStringsParseEveryKey) {
  TDrawInfo info;
  CPaintManagerUI::ParseDrawInfo(info, L"file='a\\b.png' restype='PNG' dest='1,2,3,4' source='5,6,7,8' "
                                       L"corner='1,1,1,1' mask='#FFFF00FF' fade='128' hole='true' xtiled='true' "
                                       L"ytiled='false' hsl='true'");
  EXPECT_EQ(info.sImageName, L"a\\b.png");
  EXPECT_EQ(info.sResType, L"PNG");
  EXPECT_EQ(info.rcDest.right, 3);
  EXPECT_EQ(info.rcSource.bottom, 8);
  EXPECT_EQ(info.rcCorner.left, 1);
  EXPECT_EQ(info.dwMask, 0xFFFF00FFu);
  EXPECT_EQ(info.uFade, 128);
  EXPECT_TRUE(info.bHole);
  EXPECT_TRUE(info.bTiledX);
  EXPECT_FALSE(info.bTiledY);
  EXPECT_TRUE(info.bHSL);
  CPaintManagerUI::ParseDrawInfo(info, L"common/plain.png");
  EXPECT_EQ(info.sImageName, L"common/plain.png");
  CPaintManagerUI::ParseDrawInfo(info, L"res='pulse' ", L"fade='80'");
  EXPECT_EQ(info.sImageName, L"pulse");
  EXPECT_EQ(info.uFade, 80);
}

TEST(DuiBuilder, BuildsWithoutWindowAndRejectsBrokenLayouts) {
  CDialogBuilder builder;
  CControlUI* root = builder.Create(
      L"<HorizontalLayout name=\"h\"><Label name=\"l\" text=\"x\"/><NoSuchTag name=\"n\"/></HorizontalLayout>");
  ASSERT_NE(root, nullptr);
  CContainerUI* h = static_cast<CContainerUI*>(root->GetInterface(L"Container"));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetCount(), 1);
  EXPECT_EQ(h->GetItemAt(0)->GetName(), L"l");
  delete root;
  CDialogBuilder broken;
  EXPECT_EQ(broken.Create(L"<HorizontalLayout><Label></HorizontalLayout>"), nullptr);
  CDialogBuilder missing;
  EXPECT_EQ(missing.Create(L"XML\\no_such_layout.xml"), nullptr);
}

// The loaders on a name where a folder, a dangling link or an empty file stands: nothing is built or loaded
// from it and nothing throws. An empty file is a skin file, though neither a layout nor a resource list.
TEST(DuiSkinFiles, AFolderADanglingLinkAndAnEmptyFileLoadNothing) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Path("folder.xml"));
  std::filesystem::create_symlink(folder.Path("gone.xml"), folder.Path("dangling.xml"));
  folder.Write("empty.xml", "");
  const struct {
    const char* name;
    bool isFile;
  } things[] = {{"folder.xml", false}, {"dangling.xml", false}, {"empty.xml", true}};
  for (const auto& thing : things) {
    SCOPED_TRACE(thing.name);
    const CDuiString path = folder.WidePath(thing.name);
    EXPECT_NO_THROW({
      CDialogBuilder builder;
      EXPECT_EQ(builder.Create(path.GetData()), nullptr);
      EXPECT_FALSE(CResourceManager::GetInstance()->LoadResource(path.GetData(), nullptr));
      EXPECT_FALSE(CResourceManager::GetInstance()->LoadLanguage(path));
      EXPECT_EQ(CPaintManagerUI::SkinFileExists(path), thing.isFile);
      // A readable file whose kind the library does not know counts as a picture of unknown size.
      const TImageInfo* image = CRenderEngine::LoadImage(path.GetData());
      EXPECT_EQ(image != nullptr, thing.isFile);
      if (image != nullptr) CRenderEngine::FreeImage(const_cast<TImageInfo*>(image));
    });
  }
}

}  // namespace

namespace {

// A window with a notification map (an entry for one control name, one for every sender) and a
// virtual window that takes the notifications of the controls marked with it.
class PumpWnd : public TestWnd {
 public:
  std::vector<std::string> routed;
  void OnOkClick(TNotifyUI&) { routed.push_back("map:ok_btn"); }
  void OnAnySelect(TNotifyUI& msg) { routed.push_back("map:selectchanged:" + Narrow(msg.pSender->GetName())); }
  static std::string Narrow(const CDuiString& s) {
    std::wstring w = s.GetData();
    return std::string(w.begin(), w.end());
  }
  DUI_DECLARE_MESSAGE_MAP()
};

DUI_BEGIN_MESSAGE_MAP(PumpWnd, WindowImplBase)
DUI_ON_CLICK_CTRNAME(L"ok_btn", PumpWnd::OnOkClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, PumpWnd::OnAnySelect)
DUI_END_MESSAGE_MAP()

class PagePump : public CNotifyPump {
 public:
  std::vector<std::string> routed;
  void OnClick(TNotifyUI& msg) { routed.push_back("page:" + PumpWnd::Narrow(msg.pSender->GetName())); }
  DUI_DECLARE_MESSAGE_MAP()
};

DUI_BEGIN_MESSAGE_MAP(PagePump, CNotifyPump)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, PagePump::OnClick)
DUI_END_MESSAGE_MAP()

TEST(DuiNotifyPump, MessageMapsAndVirtualWindowsRouteNotifications) {
  UsePrivateDesktop();
  UseSourceSkin();
  PumpWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"pump", WS_POPUP, 0, 0, 0, 400, 300), nullptr);
  PagePump page;
  ASSERT_TRUE(wnd.AddVirtualWnd(L"mainpage", &page));
  EXPECT_FALSE(wnd.AddVirtualWnd(L"mainpage", &page));
  wnd.pm().FindControl(L"options")->SetVirtualWnd(L"mainpage");

  wnd.pm().ClickControl(wnd.pm().FindControl(L"ok_btn"));
  wnd.pm().ClickControl(wnd.pm().FindControl(L"opt_plain"));  // under the virtual window "mainpage"
  static_cast<COptionUI*>(wnd.pm().FindControl(L"opt_b"))->Selected(true);
  // The virtual window takes the click; its map has no "selectchanged", which goes on to the window's.
  const std::vector<std::string> routed = {"map:ok_btn", "map:selectchanged:opt_plain", "map:selectchanged:opt_b"};
  EXPECT_EQ(wnd.routed, routed);
  EXPECT_EQ(page.routed, std::vector<std::string>{"page:opt_plain"});

  ASSERT_TRUE(wnd.RemoveVirtualWnd(L"mainpage"));
  wnd.pm().ClickControl(wnd.pm().FindControl(L"chk"));
  EXPECT_EQ(page.routed, std::vector<std::string>{"page:opt_plain"});
  EXPECT_EQ(wnd.routed.back(), "map:selectchanged:chk");
  DestroyWindow(wnd.GetHWND());
  Pump();
}

TEST(DuiDpi, SetAllDpiScalesEveryWindowAndTellsIt) {
  UsePrivateDesktop();
  UseSourceSkin();
  TestWnd a, b;
  a.Create(nullptr, L"a", WS_POPUP, 0, 0, 0, 400, 300);
  b.Create(nullptr, L"b", WS_POPUP, 0, 0, 0, 400, 300);
  CPaintManagerUI::SetAllDPI(120);
  EXPECT_EQ(a.pm().GetDPI(), 120);
  EXPECT_EQ(b.pm().GetDPI(), 120);
  EXPECT_EQ(b.pm().ScaleValue(60), 75);
  b.pm().SetDPI(96);
  EXPECT_EQ(a.pm().GetDPI(), 120);
  EXPECT_EQ(b.Find<CControlUI>(L"ok_btn")->GetFixedWidth(), 60);
  MSG m;
  EXPECT_TRUE(PeekMessageW(&m, a.GetHWND(), UIMSG_SET_DPI, UIMSG_SET_DPI, PM_NOREMOVE));
  // Each window keeps its design size in its new scale: 400 x 300 at 96 is 500 x 375 at 120.
  RECT rc;
  GetWindowRect(a.GetHWND(), &rc);
  EXPECT_EQ(rc.right - rc.left, 500);
  EXPECT_EQ(rc.bottom - rc.top, 375);
  GetWindowRect(b.GetHWND(), &rc);
  EXPECT_EQ(rc.right - rc.left, 400);
  // Laid out at 96 and then scaled, as the main window chooses its scale.
  CPaintManagerUI::SetAllDPI(96);
  SetWindowPos(a.GetHWND(), nullptr, 0, 0, 1000, 640, SWP_NOZORDER | SWP_NOACTIVATE);
  CPaintManagerUI::SetAllDPI(144);
  GetWindowRect(a.GetHWND(), &rc);
  EXPECT_EQ(rc.right - rc.left, 1500);
  EXPECT_EQ(rc.bottom - rc.top, 960);
  EXPECT_EQ(a.pm().GetRoot()->GetWidth(), 1500);
  CPaintManagerUI::SetAllDPI(96);
  DestroyWindow(a.GetHWND());
  DestroyWindow(b.GetHWND());
  Pump();
}

}  // namespace
