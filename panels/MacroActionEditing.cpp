// CMacroControlUI: editing the action rows of the shown macro (moves, deletes, inserted mouse actions) and
// locking the editing controls while a recording runs. The rows change only here; the main window saves
// the macro after each edit.
#include <string>

#include "ControlLookup.h"
#include "EditNumber.h"
#include "KeyTables.h"
#include "MacroControlUI.h"
#include "StyledJsonWriter.h"
#include "StringHelpers.h"

using namespace DuiLib;

namespace {

constexpr int kMoveMessage = 512;
constexpr int kForwardButtonRow = 3;  // MouseButtonTable
constexpr int kBackButtonRow = 4;

struct MoveVariant {
  int type;
  bool down;
  LPCWSTR edit;
};
const MoveVariant kMoves[] = {
    {4, true, L"mouse_x_left_edit"},
    {4, false, L"mouse_x_right_edit"},
    {5, true, L"mouse_y_up_edit"},
    {5, false, L"mouse_y_down_edit"},
};

}  // namespace

void CMacroControlUI::MoveSelectedAction(int target) {
  CListUI* list = ActionList();
  if (list == nullptr) return;
  const int s = list->GetCurSel();
  const int n = list->GetCount();
  if (s < 0 || s >= n) return;
  const bool towardsTop = target == -1 || target == -2;
  if (towardsTop && s == 0) return;
  if (!towardsTop && s == n - 1) return;

  const CDuiString kept = list->GetItemAt(s)->GetUserData();
  list->RemoveAt(s);
  Json::Value event;
  macro_events::ParseEvent(kept, event);
  // -1 top, -2 up, -3 down, -4 bottom
  const int t = target == -1 ? 0 : target == -2 ? s - 1 : target == -3 ? s + 1 : n - 1;
  const ActionRow row = InsertActionRow(t);
  ShowEvent(row, event);
  row.row->SetUserData(kept);  // the delay typed into the old row's edit reaches the file only by a save
  list->SelectItem(t, false);
  switch (target) {
    case -1: list->HomeUp(); break;
    case -4: list->EndDown(); break;
    case -2:
      if (s + 5 < n) list->EnsureVisible(s + 5);
      else list->EndDown();
      break;
    default:
      if (s + 7 < n) list->EnsureVisible(s + 7);
      else list->EndDown();
      break;
  }
}

void CMacroControlUI::MoveActionToTop() { MoveSelectedAction(-1); }
void CMacroControlUI::MoveActionUp() { MoveSelectedAction(-2); }
void CMacroControlUI::MoveActionDown() { MoveSelectedAction(-3); }
void CMacroControlUI::MoveActionToBottom() { MoveSelectedAction(-4); }

void CMacroControlUI::DeleteSelectedAction() {
  CListUI* list = ActionList();
  if (list != nullptr && list->GetCurSel() >= 0) list->RemoveAt(list->GetCurSel());
}

void CMacroControlUI::ClearActions() {
  CListUI* list = ActionList();
  if (list == nullptr) return;
  list->RemoveAll();
  list->SelectItem(-1, false);
}

void CMacroControlUI::InsertMouseAction(int message, int variant) {
  CListUI* list = ActionList();
  if (list == nullptr) return;
  macro_events::RecordedAction action;
  bool move = false;
  if (message == kMoveMessage) {
    if (variant < 0 || variant > 3) return;
    const MoveVariant& m = kMoves[variant];
    action.type = m.type;
    action.down = m.down;
    // The device holds one byte: a larger distance is the largest it can move, not its low 8 bits; the
    // edit shows the distance written.
    action.button = TakeEditNumber(FindControlByName(this, m.edit), 0, kMaxButton);
    action.nameKey = macro_events::EventNameKey(m.type, 0, m.down);
    move = true;
  } else if (message == WM_XBUTTONDOWN || message == WM_XBUTTONUP) {
    if (variant != 0 && variant != 1) return;
    const int row = variant == 0 ? kForwardButtonRow : kBackButtonRow;
    action.type = 1;
    action.button = MouseButtonTable[row].P1;
    action.down = message == WM_XBUTTONDOWN;
    action.nameKey = MouseButtonTable.NameOf(row);
  } else if (!macro_events::MouseAction(static_cast<UINT>(message), 0, action)) {
    return;
  }

  const int n = list->GetCount();
  int s = list->GetCurSel();
  if (s < 0) s = 0;
  list->SelectItem(-1, false);
  const int at = n == 0 ? 0 : s + 1;
  const ActionRow row = InsertActionRow(at);
  list->SelectItem(at, true);
  list->LineDown();
  row.name->SetAttribute(L"style", L"macro_label_mouse_style");
  if (action.nameKey != nullptr) row.name->SetText(action.nameKey);
  if (move) {
    row.action->SetAttribute(L"style", L"macro_label_text_style");
    row.action->SetText(std::to_wstring(action.button).c_str());
  } else {
    row.action->SetAttribute(L"style", action.down ? L"macro_label_down_style" : L"macro_label_up_style");
  }
  const std::string delay = std::to_string(m_MacroFixedTime);
  row.delay->SetText(std::to_wstring(m_MacroFixedTime).c_str());
  Json::Value event = macro_events::EventOf(action);
  event["Delay"] = delay;
  row.row->SetUserData(Utf8ToDuiString(StyledJsonWriter::Write(event)));
}

void CMacroControlUI::SetEditingEnabled(bool enable) {
  for (LPCTSTR name : {L"macro_name_tab", L"macro_action_list"}) {
    CControlUI* c = FindControlByName(this, name);
    if (c == nullptr) continue;
    c->SetMouseEnabled(enable);
    if (auto* container = static_cast<CContainerUI*>(c->GetInterface(DUI_CTR_CONTAINER)))
      container->SetMouseChildEnabled(enable);
  }
  for (LPCTSTR name : {L"macro_tab_macroaction_edit", L"macro_tab_macrodelay_edit"})
    if (CControlUI* c = FindControlByName(this, name)) c->SetEnabled(enable);
  if (CControlUI* start = FindControlByName(this, L"macro_btn_starredio")) start->SetVisible(enable);
  if (CControlUI* stop = FindControlByName(this, L"macro_btn_stopredio")) stop->SetVisible(!enable);
}

bool CMacroControlUI::IsFixedDelayMode() {
  CControlUI* c = FindControlByName(this, L"macro_check_time");
  auto* option = c != nullptr ? static_cast<COptionUI*>(c->GetInterface(DUI_CTR_OPTION)) : nullptr;
  return option != nullptr && option->IsSelected();
}
