// CMacroControlUI: recording actions from the hook messages that the main window forwards while its hooks
// are on. Each action row carries the time until the next action: a new row's measured delay lands in the
// row before it, and the newest row keeps a provisional delay until another action follows.
#include <string>

#include "ControlLookup.h"
#include "EditNumber.h"
#include "MacroControlUI.h"
#include "StyledJsonWriter.h"
#include "StringHelpers.h"

using namespace DuiLib;

void CMacroControlUI::ResetRepeatFilters() {
  for (uint64_t& f : m_RepeatFilter) f = 0;
}

void CMacroControlUI::StartRecording(int mode, int) {
  m_MacroRedioTime = mode;
  m_MacroLastTick = GetTickCount();
  // A recording starts afresh: its first action leaves the delay of the row before it as it was, and a
  // key held when the last recording ended is not taken for a repeat.
  m_MacroHasPrevRow = 0;
  ResetRepeatFilters();
  if (mode == MACRO_DELAY_CONSTANT) ReadFixedDelay();
  m_Recording = true;
  SetEditingEnabled(false);
}

void CMacroControlUI::StopRecording() {
  m_Recording = false;
  if (m_pManager != nullptr) m_pManager->KillTimer(this, TIMER_MACRO_SCROLL);
  SetEditingEnabled(true);
}

void CMacroControlUI::ReadFixedDelay() {
  if (CControlUI* edit = FindControlByName(this, L"macro_fixed_time_edit"))
    m_MacroFixedTime = TakeEditNumber(edit, 0, kMaxDelay);
}

// ---- Look-ups with their filters ------------------------------------------------------------------

bool CMacroControlUI::LookUpKey(RecorderSlot slot, WPARAM message, const KBDLLHOOKSTRUCT* record,
                                macro_events::RecordedAction& action) {
  if (record == nullptr) return false;
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  const bool extended = (record->flags & LLKHF_EXTENDED) != 0;
  // The key's identity, never 0 (0 is "nothing remembered").
  const uint64_t key = (static_cast<uint64_t>(record->scanCode) << 1 | (extended ? 1 : 0)) + 1;
  uint64_t& remembered = m_RepeatFilter[slot];
  if (down) {
    if (key == remembered) return false;  // the key's auto-repeat
    remembered = key;
  } else if (key == remembered) {
    remembered = 0;
  }
  return macro_events::KeyAction(record->scanCode, extended, down, action);
}

bool CMacroControlUI::LookUpMouse(RecorderSlot slot, WPARAM message, const MOUSEHOOKSTRUCTEX* record,
                                  macro_events::RecordedAction& action) {
  if (record == nullptr) return false;
  if (!macro_events::MouseAction(static_cast<UINT>(message), record->mouseData, action)) return false;
  uint64_t& remembered = m_RepeatFilter[slot];
  if (remembered == message) return false;
  remembered = message;
  // The click on the stop button ends the recording; it is no part of the macro.
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) {
    CControlUI* stop = FindControlByName(this, L"macro_btn_stopredio");
    if (stop != nullptr && m_pManager != nullptr) {
      RECT window{};
      ::GetWindowRect(m_pManager->GetPaintWindow(), &window);
      const RECT& at = stop->GetPos();
      const POINT pt = record->pt;
      if (pt.x >= at.left + window.left && pt.x < at.right + window.left && pt.y >= at.top + window.top &&
          pt.y < at.bottom + window.top)
        return false;
    }
  }
  return true;
}

// ---- Appending and inserting ------------------------------------------------------------------------

void CMacroControlUI::InsertRecordedAction(Place place, const macro_events::RecordedAction& action) {
  CListUI* list = ActionList();
  if (list == nullptr || list->GetCount() >= kMaxRecordedActions) return;
  const int s = list->GetCurSel();
  if (place != Place::Append && s == -1) return;

  int at = list->GetCount();
  if (place == Place::Before) at = s;
  if (place == Place::After) at = s + 1;
  const ActionRow row = InsertActionRow(at);
  if (place == Place::Before) list->SelectItem(s + 1, true);
  row.name->SetAttribute(L"style", action.keyboard ? L"macro_label_keyboard_style" : L"macro_label_mouse_style");
  if (action.nameKey != nullptr) row.name->SetText(action.nameKey);
  row.action->SetAttribute(L"style", action.down ? L"macro_label_down_style" : L"macro_label_up_style");

  int delay = 0;
  if (m_MacroRedioTime == MACRO_DELAY_CONSTANT) {
    delay = m_MacroFixedTime;
  } else if (m_MacroRedioTime == MACRO_DELAY_RECORD) {
    const DWORD now = GetTickCount();
    const DWORD elapsed = now - m_MacroLastTick;
    m_MacroLastTick = now;
    delay = elapsed >= static_cast<DWORD>(kMaxDelay) ? kMaxDelay : static_cast<int>(elapsed);
  }

  Json::Value event = macro_events::EventOf(action);
  const bool first = place == Place::Append ? list->GetCount() == 1 : place == Place::Before && s == 0;
  if (first) {
    row.delay->SetText(L"0");
    event["Delay"] = 0;
    row.row->SetUserData(Utf8ToDuiString(StyledJsonWriter::Write(event)));
  } else {
    const int provisional = m_MacroRedioTime == MACRO_DELAY_CONSTANT ? m_MacroFixedTime : 0;
    row.delay->SetText(std::to_wstring(provisional).c_str());
    event["Delay"] = std::to_string(provisional);
    row.row->SetUserData(Utf8ToDuiString(StyledJsonWriter::Write(event)));
    if (m_MacroHasPrevRow) {
      const int before = place == Place::Append ? list->GetCount() - 2 : place == Place::Before ? s - 1 : s;
      const ActionRow previous = PartsOf(list->GetItemAt(before));
      Json::Value earlier;
      if (previous.row != nullptr && macro_events::ParseEvent(previous.row->GetUserData(), earlier)) {
        earlier["Delay"] = std::to_string(delay);
        previous.delay->SetText(std::to_wstring(delay).c_str());
        previous.row->SetUserData(Utf8ToDuiString(StyledJsonWriter::Write(earlier)));
      }
    }
  }
  m_MacroHasPrevRow = 1;
  if (place == Place::Append) list->SelectItemActivate(list->GetCount() - 1);
  if (place == Place::After) list->SelectItemActivate(s + 1);
  if (m_pManager != nullptr) m_pManager->SetTimer(this, TIMER_MACRO_SCROLL, kScrollDelayMs);
}

void CMacroControlUI::ReplaceSelectedAction(const macro_events::RecordedAction& action) {
  CListUI* list = ActionList();
  if (list == nullptr) return;
  const ActionRow row = PartsOf(list->GetItemAt(list->GetCurSel()));
  if (row.row == nullptr) return;
  Json::Value event;
  if (!macro_events::ParseEvent(row.row->GetUserData(), event)) event = Json::Value(Json::objectValue);
  event["Type"] = action.type;
  event["Button"] = action.button;
  row.name->SetAttribute(L"style", action.keyboard ? L"macro_label_keyboard_style" : L"macro_label_mouse_style");
  row.name->SetText(action.nameKey != nullptr ? action.nameKey : L"");
  const bool down = event.isMember("Action") && event["Action"].isString() && event["Action"].asString() == "down";
  row.action->SetAttribute(L"style", down ? L"macro_label_down_style" : L"macro_label_up_style");
  row.row->SetUserData(Utf8ToDuiString(StyledJsonWriter::Write(event)));
}

// ---- The eight operations -----------------------------------------------------------------------------

void CMacroControlUI::RecordKeyEvent(WPARAM message, LPARAM record) {
  macro_events::RecordedAction action;
  if (LookUpKey(KeyAppend, message, reinterpret_cast<const KBDLLHOOKSTRUCT*>(record), action))
    InsertRecordedAction(Place::Append, action);
}

void CMacroControlUI::InsertKeyEventBefore(WPARAM message, LPARAM record) {
  macro_events::RecordedAction action;
  if (LookUpKey(KeyBefore, message, reinterpret_cast<const KBDLLHOOKSTRUCT*>(record), action))
    InsertRecordedAction(Place::Before, action);
}

void CMacroControlUI::InsertKeyEventAfter(WPARAM message, LPARAM record) {
  macro_events::RecordedAction action;
  if (LookUpKey(KeyAfter, message, reinterpret_cast<const KBDLLHOOKSTRUCT*>(record), action))
    InsertRecordedAction(Place::After, action);
}

void CMacroControlUI::ReplaceKeyEvent(WPARAM message, LPARAM record) {
  CListUI* list = ActionList();
  if (list == nullptr || list->GetCurSel() == -1) return;
  macro_events::RecordedAction action;
  if (LookUpKey(KeyReplace, message, reinterpret_cast<const KBDLLHOOKSTRUCT*>(record), action))
    ReplaceSelectedAction(action);
}

void CMacroControlUI::RecordMouseEvent(WPARAM message, LPARAM record) {
  macro_events::RecordedAction action;
  if (LookUpMouse(MouseAppend, message, reinterpret_cast<const MOUSEHOOKSTRUCTEX*>(record), action))
    InsertRecordedAction(Place::Append, action);
}

void CMacroControlUI::InsertMouseEventBefore(WPARAM message, LPARAM record) {
  macro_events::RecordedAction action;
  if (LookUpMouse(MouseBefore, message, reinterpret_cast<const MOUSEHOOKSTRUCTEX*>(record), action))
    InsertRecordedAction(Place::Before, action);
}

void CMacroControlUI::InsertMouseEventAfter(WPARAM message, LPARAM record) {
  macro_events::RecordedAction action;
  if (LookUpMouse(MouseAfter, message, reinterpret_cast<const MOUSEHOOKSTRUCTEX*>(record), action))
    InsertRecordedAction(Place::After, action);
}

void CMacroControlUI::ReplaceMouseEvent(WPARAM message, LPARAM record) {
  CListUI* list = ActionList();
  if (list == nullptr || list->GetCurSel() == -1) return;
  macro_events::RecordedAction action;
  if (LookUpMouse(MouseReplace, message, reinterpret_cast<const MOUSEHOOKSTRUCTEX*>(record), action))
    ReplaceSelectedAction(action);
}
