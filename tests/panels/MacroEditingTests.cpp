// The macro panel's action rows: moves, deletes and inserted mouse actions, and recording from hook records
// with delays on the virtual clock.
#include <functional>

#include "MacroPanelTestSupport.h"

namespace {

using namespace macrotest;

using Rows_ = std::vector<std::string>;

// A macro "m" (Guid g0) whose rows are key A..(A+n-1) downs with delays 0..n-1, the first one selected.
class MacroRowsTest : public MacroPanelTest {
 protected:
  CMacroControlUI* OpenWithRows(int n) {
    std::vector<Json::Value> events;
    for (int i = 0; i < n; ++i) events.push_back(Event(10, "down", 4 + i, std::to_string(i)));
    folder_.Write("g0.mac", MacroFileText("m", "g0", events));
    return OpenWith({"m"});
  }
  // The buttons (HID usages) of the rows in order.
  std::vector<int> Order() {
    std::vector<int> out;
    for (int i = 0; i < panel_->GetActionCount(); ++i) out.push_back(panel_->GetActionEvent(i)["Button"].asInt());
    return out;
  }
  int Selected() { return ActionList()->GetCurSel(); }
  int SelectedButton() { return panel_->GetActionEvent(Selected())["Button"].asInt(); }

  static KBDLLHOOKSTRUCT Key(DWORD scanCode, bool extended = false) {
    KBDLLHOOKSTRUCT k{};
    k.scanCode = scanCode;
    k.flags = extended ? LLKHF_EXTENDED : 0;
    return k;
  }
  void KeyDown(DWORD scan, bool extended = false) {
    KBDLLHOOKSTRUCT k = Key(scan, extended);
    panel_->RecordKeyEvent(WM_KEYDOWN, reinterpret_cast<LPARAM>(&k));
  }
  void KeyUp(DWORD scan, bool extended = false) {
    KBDLLHOOKSTRUCT k = Key(scan, extended);
    panel_->RecordKeyEvent(WM_KEYUP, reinterpret_cast<LPARAM>(&k));
  }
  using MouseOp = void (*)(CMacroControlUI&, WPARAM, LPARAM);
  void Mouse(MouseOp op, UINT message, POINT pt = {-100, -100}, DWORD data = 0) {
    MOUSEHOOKSTRUCTEX m{};
    m.pt = pt;
    m.mouseData = data;
    op(*panel_, message, reinterpret_cast<LPARAM>(&m));
  }
};

// The recorder's mouse operations, callable from the helper.
constexpr auto kInsertMouseEventAfter = [](CMacroControlUI& p, WPARAM w, LPARAM l) { p.InsertMouseEventAfter(w, l); };
constexpr auto kRecordMouseEvent = [](CMacroControlUI& p, WPARAM w, LPARAM l) { p.RecordMouseEvent(w, l); };
constexpr auto kReplaceMouseEvent = [](CMacroControlUI& p, WPARAM w, LPARAM l) { p.ReplaceMouseEvent(w, l); };
constexpr DWORD kScanA = 0x1E, kScanB = 0x30, kScanEnter = 0x1C, kScanCtrl = 0x1D;

TEST_F(MacroRowsTest, MovesKeepTheEventAndGuardTheEnds) {
  struct Case {
    const char* what;
    int select;
    void (*move)(CMacroControlUI&);
    std::vector<int> order;  // usages minus 4
    int selected;
  };
  const Case cases[] = {
      {"up from the first row", 0, [](CMacroControlUI& p) { p.MoveActionUp(); }, {0, 1, 2, 3, 4}, 0},
      {"to the top from the first row", 0, [](CMacroControlUI& p) { p.MoveActionToTop(); }, {0, 1, 2, 3, 4}, 0},
      {"down from the last row", 4, [](CMacroControlUI& p) { p.MoveActionDown(); }, {0, 1, 2, 3, 4}, 4},
      {"to the bottom from the last row", 4, [](CMacroControlUI& p) { p.MoveActionToBottom(); }, {0, 1, 2, 3, 4}, 4},
      {"nothing selected", -1, [](CMacroControlUI& p) { p.MoveActionDown(); }, {0, 1, 2, 3, 4}, -1},
      {"up", 3, [](CMacroControlUI& p) { p.MoveActionUp(); }, {0, 1, 3, 2, 4}, 2},
      {"down", 1, [](CMacroControlUI& p) { p.MoveActionDown(); }, {0, 2, 1, 3, 4}, 2},
      {"to the top", 3, [](CMacroControlUI& p) { p.MoveActionToTop(); }, {3, 0, 1, 2, 4}, 0},
      {"to the bottom", 1, [](CMacroControlUI& p) { p.MoveActionToBottom(); }, {0, 2, 3, 4, 1}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(OpenWithRows(5), nullptr);
    ActionList()->SelectItem(c.select, false, false);
    c.move(*panel_);
    std::vector<int> order;
    for (int u : Order()) order.push_back(u - 4);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(Selected(), c.selected);
    // A moved row keeps its event, its delay included.
    for (int i = 0; i < panel_->GetActionCount(); ++i)
      EXPECT_EQ(Row(i), "10 down " + std::to_string(c.order[static_cast<size_t>(i)] + 4) + " " +
                            std::to_string(c.order[static_cast<size_t>(i)]));
  }
}

TEST_F(MacroRowsTest, DeleteAndClear) {
  ASSERT_NE(OpenWithRows(3), nullptr);
  panel_->DeleteSelectedAction();  // nothing selected after the load
  EXPECT_EQ(panel_->GetActionCount(), 3);
  ActionList()->SelectItem(1, false, false);
  panel_->DeleteSelectedAction();
  EXPECT_EQ(Order(), (std::vector<int>{4, 6}));
  panel_->ClearActions();
  EXPECT_EQ(panel_->GetActionCount(), 0);
  EXPECT_EQ(Selected(), -1);
}

TEST_F(MacroRowsTest, InsertedMouseActionsGoAfterTheSelectionWithTheFixedDelay) {
  ASSERT_NE(OpenWith({"m"}), nullptr);  // no file: no rows
  panel_->AddLeftDownAction();  // into an empty list: row 0
  EXPECT_EQ(Selected(), 0);
  panel_->AddLeftUpAction();
  C(L"mouse_x_left_edit")->SetText(L"300");  // more than the device's byte holds
  panel_->AddMouseMoveX(true);
  C(L"mouse_y_down_edit")->SetText(L"17");
  panel_->AddMouseMoveY(false);
  ActionList()->SelectItem(-1, false, false);
  panel_->AddRightDownAction();  // with nothing selected it goes after the first row
  EXPECT_EQ(Rows(), (Rows_{"1 down 1 50", "1 down 2 50", "1 up 1 50", "4 down 255 50", "5 up 17 50"}));
  EXPECT_EQ(RowTexts(3), (std::vector<std::wstring>{L"mouse_move_to_left_text", L"255", L"50"}));
  EXPECT_EQ(panel_->GetActionEvent(0)["Delay"], Json::Value("50"));

  struct Case {
    void (*add)(CMacroControlUI&);
    const char* row;
    const wchar_t* name;
  };
  const Case cases[] = {
      {[](CMacroControlUI& p) { p.AddMiddleDownAction(); }, "1 down 4 50", L"mouse_key_middle"},
      {[](CMacroControlUI& p) { p.AddMiddleUpAction(); }, "1 up 4 50", L"mouse_key_middle"},
      {[](CMacroControlUI& p) { p.AddRightUpAction(); }, "1 up 2 50", L"mouse_key_right"},
      {[](CMacroControlUI& p) { p.AddForwardDownAction(); }, "1 down 16 50", L"mouse_key_forward"},
      {[](CMacroControlUI& p) { p.AddForwardUpAction(); }, "1 up 16 50", L"mouse_key_forward"},
      {[](CMacroControlUI& p) { p.AddBackDownAction(); }, "1 down 8 50", L"mouse_key_back"},
      {[](CMacroControlUI& p) { p.AddBackUpAction(); }, "1 up 8 50", L"mouse_key_back"},
  };
  for (const Case& c : cases) {
    c.add(*panel_);
    const int at = Selected();
    EXPECT_EQ(Row(at), c.row);
    EXPECT_EQ(RowTexts(at)[0], c.name);
  }
}

// Every number edit of the panel writes its number within what the device's field holds, and shows the
// number written: the four move distances (one byte), the fixed delay and a row's delay (two bytes).
TEST_F(MacroRowsTest, EveryNumberEditShowsWhatItWrites) {
  struct Typed {
    const wchar_t* text;
    int distance;  // written by a move edit
    int delay;     // written by a delay edit
  };
  const Typed typed[] = {
      {L"17", 17, 17},      {L"300", 255, 300},   {L"70000", 255, 65535}, {L"99999999999", 255, 65535},
      {L"-5", 0, 0},        {L"abc", 0, 0},       {L"", 0, 0},            {L"12x", 12, 12},
      {L" 7", 7, 7},        {L"255", 255, 255},   {L"65535", 255, 65535},
  };
  struct Field {
    const wchar_t* edit;  // nullptr: the delay edit of the first row
    bool delay;
    // Uses the edit as the panel does; returns what was written.
    std::function<int()> write;
  };
  const Field fields[] = {
      {L"mouse_x_left_edit", false, [this] { panel_->AddMouseMoveX(true); return SelectedButton(); }},
      {L"mouse_x_right_edit", false, [this] { panel_->AddMouseMoveX(false); return SelectedButton(); }},
      {L"mouse_y_up_edit", false, [this] { panel_->AddMouseMoveY(true); return SelectedButton(); }},
      {L"mouse_y_down_edit", false, [this] { panel_->AddMouseMoveY(false); return SelectedButton(); }},
      {L"macro_fixed_time_edit", true,
       [this] {
         panel_->StartRecording(MACRO_DELAY_CONSTANT);
         panel_->StopRecording();
         return panel_->GetFixedDelay();
       }},
      {nullptr, true,
       [this] {
         EXPECT_TRUE(panel_->SaveCurrentMacro());
         const Json::Value saved = Parse(folder_.Read("g0.mac"));
         return std::stoi(saved["Events"][0]["Delay"].asString());
       }},
  };
  for (const Field& f : fields) {
    for (const Typed& t : typed) {
      SCOPED_TRACE(std::wstring(f.edit != nullptr ? f.edit : L"row delay") + L" <- \"" + t.text + L"\"");
      ASSERT_NE(OpenWithRows(1), nullptr);
      CControlUI* edit = f.edit != nullptr ? C(f.edit) : static_cast<CContainerUI*>(ActionList()->GetItemAt(0))->GetItemAt(2);
      ASSERT_NE(edit, nullptr);
      edit->SetText(t.text);
      const int expected = f.delay ? t.delay : t.distance;
      EXPECT_EQ(f.write(), expected);
      EXPECT_EQ(Str(edit->GetText()), std::to_wstring(expected));
      if (!f.delay) {
        EXPECT_EQ(RowTexts(Selected())[1], std::to_wstring(expected));  // the row shows it too
      }
    }
  }
}

TEST_F(MacroRowsTest, RecordingLocksTheEditorUntilItStops) {
  ASSERT_NE(OpenWith({"m"}), nullptr);
  panel_->StartRecording(MACRO_DELAY_RECORD);
  EXPECT_FALSE(C(L"macro_name_tab")->IsMouseEnabled());
  EXPECT_FALSE(C(L"macro_action_list")->IsMouseEnabled());
  EXPECT_FALSE(C(L"macro_tab_macroaction_edit")->IsEnabled());
  EXPECT_FALSE(C(L"macro_tab_macrodelay_edit")->IsEnabled());
  EXPECT_FALSE(C(L"macro_btn_starredio")->IsVisible());
  EXPECT_TRUE(C(L"macro_btn_stopredio")->IsVisible());
  panel_->StopRecording();
  EXPECT_TRUE(C(L"macro_name_tab")->IsMouseEnabled());
  EXPECT_TRUE(C(L"macro_tab_macroaction_edit")->IsEnabled());
  EXPECT_TRUE(C(L"macro_btn_starredio")->IsVisible());
  EXPECT_FALSE(C(L"macro_btn_stopredio")->IsVisible());
}

TEST_F(MacroRowsTest, KeyRepeatsAreFilteredPerKeyAndLookedUpWithTheExtendedFlag) {
  struct Case {
    const char* what;
    std::vector<std::pair<bool, KBDLLHOOKSTRUCT>> keys;  // down?, record
    Rows_ rows;
  };
  const Case cases[] = {
      {"a held key records one down and one up",
       {{true, Key(kScanA)}, {true, Key(kScanA)}, {true, Key(kScanA)}, {false, Key(kScanA)}},
       {"10 down 4 0", "10 up 4 0"}},
      {"only the last down is remembered",
       {{true, Key(kScanA)}, {true, Key(kScanB)}, {true, Key(kScanA)}},
       {"10 down 4 0", "10 down 5 0", "10 down 4 0"}},
      {"two keys pressed and released",
       {{true, Key(kScanA)}, {true, Key(kScanB)}, {false, Key(kScanA)}, {false, Key(kScanB)}},
       {"10 down 4 0", "10 down 5 0", "10 up 4 0", "10 up 5 0"}},
      {"the two Enter and the two Ctrl keys",
       {{true, Key(kScanEnter)}, {true, Key(kScanEnter, true)}, {true, Key(kScanCtrl)}, {true, Key(kScanCtrl, true)}},
       {"10 down 40 0", "10 down 88 0", "9 down 1 0", "9 down 16 0"}},
      {"keys without a row record nothing", {{true, Key(0x7F)}, {true, Key(0x1E, true)}, {true, Key(0x1234)}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(OpenWith({"m"}), nullptr);
    panel_->StartRecording(MACRO_DELAY_IGNORE);
    for (auto [down, record] : c.keys) panel_->RecordKeyEvent(down ? WM_KEYDOWN : WM_KEYUP, reinterpret_cast<LPARAM>(&record));
    EXPECT_EQ(Rows(), c.rows);
  }
}

TEST_F(MacroRowsTest, MeasuredDelaysLandInTheRowBefore) {
  ASSERT_NE(OpenWith({"m"}), nullptr);
  panel_->StartRecording(MACRO_DELAY_RECORD);
  clock_.Advance(40);
  KeyDown(kScanA);
  EXPECT_EQ(Rows(), (Rows_{"10 down 4 0"}));
  EXPECT_EQ(panel_->GetActionEvent(0)["Delay"], Json::Value(0));  // the first row holds an integer until saved
  clock_.Advance(120);
  KeyUp(kScanA);
  EXPECT_EQ(Rows(), (Rows_{"10 down 4 120", "10 up 4 0"}));
  clock_.Advance(70000);  // longer than a delay holds
  Mouse(kRecordMouseEvent, WM_RBUTTONDOWN);
  EXPECT_EQ(Rows(), (Rows_{"10 down 4 120", "10 up 4 65535", "1 down 2 0"}));
  EXPECT_EQ(Selected(), 2);
  panel_->StopRecording();
  ASSERT_TRUE(panel_->SaveCurrentMacro());
  const Json::Value saved = Parse(folder_.Read("g0.mac"))["Events"];
  EXPECT_EQ(saved[0]["Delay"], Json::Value("120"));
  EXPECT_EQ(saved[2]["Delay"], Json::Value("0"));

  // A second recording leaves the delay of the row before its first action as it was.
  panel_->StartRecording(MACRO_DELAY_RECORD);
  clock_.Advance(300);
  Mouse(kRecordMouseEvent, WM_RBUTTONUP);
  EXPECT_EQ(Rows(), (Rows_{"10 down 4 120", "10 up 4 65535", "1 down 2 0", "1 up 2 0"}));
  clock_.Advance(25);
  KeyDown(kScanB);
  EXPECT_EQ(Row(3), "1 up 2 25");
}

TEST_F(MacroRowsTest, FixedDelaysComeFromTheEditWithinTheirRange) {
  ASSERT_NE(OpenWith({"m"}), nullptr);
  C(L"macro_fixed_time_edit")->SetText(L"30");
  panel_->StartRecording(MACRO_DELAY_CONSTANT);
  KeyDown(kScanA);
  EXPECT_EQ(Rows(), (Rows_{"10 down 4 0"}));  // it starts an empty list: 0 until the next action
  KeyUp(kScanA);
  Mouse(kRecordMouseEvent, WM_LBUTTONDOWN);
  EXPECT_EQ(Rows(), (Rows_{"10 down 4 30", "10 up 4 30", "1 down 1 30"}));
  panel_->StopRecording();
  // A later insert takes the delay the recording read.
  panel_->AddMiddleDownAction();
  EXPECT_EQ(Row(Selected()), "1 down 4 30");

  C(L"macro_fixed_time_edit")->SetText(L"70000");
  panel_->StartRecording(MACRO_DELAY_CONSTANT);
  EXPECT_EQ(panel_->GetFixedDelay(), 65535);
  EXPECT_EQ(Str(C(L"macro_fixed_time_edit")->GetText()), L"65535");
}

TEST_F(MacroRowsTest, InsertsBeforeAndAfterTheSelectedRow) {
  ASSERT_NE(OpenWithRows(3), nullptr);  // delays 0, 1, 2
  ActionList()->SelectItem(0, false, false);
  panel_->StartRecording(MACRO_DELAY_RECORD);
  clock_.Advance(70);
  KBDLLHOOKSTRUCT b = Key(kScanB);
  panel_->InsertKeyEventBefore(WM_KEYDOWN, reinterpret_cast<LPARAM>(&b));
  // Before the first row: delay 0, no other row changed; the row that was selected stays selected.
  EXPECT_EQ(Rows(), (Rows_{"10 down 5 0", "10 down 4 0", "10 down 5 1", "10 down 6 2"}));
  EXPECT_EQ(Selected(), 1);
  clock_.Advance(15);
  panel_->InsertKeyEventBefore(WM_KEYUP, reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(Rows(), (Rows_{"10 down 5 15", "10 up 5 0", "10 down 4 0", "10 down 5 1", "10 down 6 2"}));
  panel_->StopRecording();

  ActionList()->SelectItem(4, false, false);
  panel_->StartRecording(MACRO_DELAY_IGNORE);
  KBDLLHOOKSTRUCT a = Key(kScanA);
  panel_->InsertKeyEventAfter(WM_KEYDOWN, reinterpret_cast<LPARAM>(&a));
  Mouse(kInsertMouseEventAfter, WM_XBUTTONDOWN, {-100, -100}, 0x20000);
  const Rows_ rows = Rows();
  EXPECT_EQ(Rows_(rows.begin() + 4, rows.end()), (Rows_{"10 down 6 2", "10 down 4 0", "1 down 16 0"}));
  EXPECT_EQ(Selected(), 6);

  // Nothing selected: inserting does nothing.
  ActionList()->SelectItem(-1, false, false);
  panel_->InsertKeyEventAfter(WM_KEYUP, reinterpret_cast<LPARAM>(&a));
  EXPECT_EQ(panel_->GetActionCount(), 7);
}

TEST_F(MacroRowsTest, ReplacingKeepsTheActionAndTheDelay) {
  ASSERT_NE(OpenWithRows(2), nullptr);
  ActionList()->SelectItem(1, false, false);
  panel_->StartRecording(MACRO_DELAY_IGNORE);
  KBDLLHOOKSTRUCT enter = Key(kScanEnter);
  panel_->ReplaceKeyEvent(WM_KEYUP, reinterpret_cast<LPARAM>(&enter));
  EXPECT_EQ(Rows(), (Rows_{"10 down 4 0", "10 down 40 1"}));
  EXPECT_EQ(RowTexts(1)[0], L"keyboard_key_Enter");
  Mouse(kReplaceMouseEvent, WM_XBUTTONUP, {-100, -100}, 0x10000);
  EXPECT_EQ(Rows(), (Rows_{"10 down 4 0", "1 down 8 1"}));
  EXPECT_EQ(RowTexts(1)[0], L"mouse_key_back");
  EXPECT_EQ(Selected(), 1);
}

TEST_F(MacroRowsTest, AFullListTakesNoMoreRowsButStillReplaces) {
  std::vector<Json::Value> events(4000, Event(10, "down", 4, "1"));
  folder_.Write("g0.mac", MacroFileText("m", "g0", events));
  ASSERT_NE(OpenWith({"m"}), nullptr);
  ActionList()->SelectItem(0, false, false);
  panel_->StartRecording(MACRO_DELAY_IGNORE);
  KeyDown(kScanB);
  EXPECT_EQ(panel_->GetActionCount(), 4000);
  KBDLLHOOKSTRUCT b = Key(kScanB);
  panel_->ReplaceKeyEvent(WM_KEYUP, reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(Row(0), "10 down 5 1");
}

TEST_F(MacroRowsTest, TheStopButtonsLeftClickIsNotRecorded) {
  ASSERT_NE(OpenWith({"m"}), nullptr);
  panel_->StartRecording(MACRO_DELAY_IGNORE);
  manager_.GetRoot()->SetPos(RECT{0, 0, 1000, 600});
  manager_.UpdateLayout();
  const RECT stop = C(L"macro_btn_stopredio")->GetPos();
  RECT window{};
  GetWindowRect(manager_.GetPaintWindow(), &window);
  const POINT on{window.left + (stop.left + stop.right) / 2, window.top + (stop.top + stop.bottom) / 2};
  ASSERT_LT(stop.left, stop.right);
  Mouse(kRecordMouseEvent, WM_LBUTTONDOWN, on);
  Mouse(kRecordMouseEvent, WM_LBUTTONUP, on);
  Mouse(kRecordMouseEvent, WM_RBUTTONDOWN, on);
  Mouse(kRecordMouseEvent, WM_MBUTTONDOWN);
  Mouse(kRecordMouseEvent, WM_MBUTTONDOWN);  // the same message again
  Mouse(kRecordMouseEvent, WM_MOUSEMOVE);
  EXPECT_EQ(Rows(), (Rows_{"1 down 2 0", "1 down 4 0"}));
}

}  // namespace
