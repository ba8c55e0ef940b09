#include "UpdateInfoListItemUI.h"

#include <cwchar>

using namespace DuiLib;

namespace {

struct RowStateLook {
  LPCWSTR text;     // language key of "update_status_text"
  bool progress;    // "update_status_ing" and "update_progress_value" shown (from 0%)
  bool done;        // "update_status_ok" shown
  bool checkable;   // the check box enabled
  bool quiet;       // the name in the quiet colours (white, grey when disabled) instead of the blue ones
};

const RowStateLook kRowStates[] = {
    {L"LessUpdateText", false, false, false, true},     // 0 no information
    {L"NeedUpdateText", false, false, true, false},     // 1 update available
    {L"NeedUpdateText", false, false, true, false},     // 2
    {L"DownloadWaitText", false, false, false, false},  // 3 queued
    {L"DownloadIngText", true, false, false, false},    // 4 downloading
    {L"DownloadOkText", false, true, false, false},     // 5 downloaded
    {L"UpdateIngText", true, false, false, false},      // 6 installing
    {L"UpdateOkText", false, false, false, true},       // 7 up to date
    {L"UpdateFailText", false, false, true, false},     // 8 failed
};

constexpr DWORD kQuietName = 0xFFFFFFFF, kQuietDisabledName = 0xFF666666;
constexpr DWORD kActiveName = 0xFF0099FF, kActiveDisabledName = 0xFF0078C8;

// Depth first in child order, as the paint manager's own lookup, but without needing the row in a window.
CControlUI* FindByName(CControlUI* control, LPCWSTR name) {
  if (control->GetName() == name) return control;
  auto* container = dynamic_cast<CContainerUI*>(control);
  for (int i = 0; container != nullptr && i < container->GetCount(); ++i)
    if (CControlUI* found = FindByName(container->GetItemAt(i), name)) return found;
  return nullptr;
}

}  // namespace

bool IsRowAtRest(int state) {
  // A row whose query got no answer waits for nothing either: the window can be closed over it.
  return state == kRowNoInformation || state == kRowUpToDate || state == kRowUpdateAvailable ||
         state == kRowUpdateAvailableToo || state == kRowFailed;
}

CControlUI* CUpdateInfoListItemUI::CreateControl() { return new CUpdateInfoListItemUI; }

LPVOID CUpdateInfoListItemUI::GetInterface(LPCTSTR pstrName) {
  if (wcscmp(pstrName, L"UpdateInfoListItemUI") == 0) return static_cast<CUpdateInfoListItemUI*>(this);
  return CListContainerElementUI::GetInterface(pstrName);
}

bool CUpdateInfoListItemUI::Activate() {
  if (!CContainerUI::Activate()) return false;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}

void CUpdateInfoListItemUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        m_uButtonState |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      m_uButtonState &= ~UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_CONTEXTMENU:
      if (IsContextMenuUsed() && m_pManager != nullptr)
        m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, 0, MAKELPARAM(event.ptMouse.x, event.ptMouse.y));
      return;
    default: CListContainerElementUI::DoEvent(event);
  }
}

// The hot frame: drawn around an unchecked row under the mouse when the list names a hot item image,
// in the list's item line colour.
void CUpdateInfoListItemUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
  CListContainerElementUI::DrawItemBk(hDC, rcItem);
  if (m_pOwner == nullptr || IsChecked() || (m_uButtonState & UISTATE_HOT) == 0) return;
  const TListInfoUI* info = m_pOwner->GetListInfo();
  if (info->sHotImage.IsEmpty()) return;
  CRenderEngine::DrawRect(hDC, rcItem, 1, GetAdjustColor(info->dwLineColor));
}

CControlUI* CUpdateInfoListItemUI::Part(CControlUI*& cache, LPCWSTR name) {
  if (cache == nullptr) cache = FindByName(this, name);
  return cache;
}

CCheckBoxUI* CUpdateInfoListItemUI::CheckBox() {
  return dynamic_cast<CCheckBoxUI*>(Part(m_check, L"check_name_select"));
}

void CUpdateInfoListItemUI::SetItemName(LPCTSTR name) {
  if (CControlUI* c = Part(m_check, L"check_name_select")) c->SetText(name);
}

CDuiString CUpdateInfoListItemUI::GetItemName() {
  CControlUI* c = Part(m_check, L"check_name_select");
  return c != nullptr ? c->GetTextKey() : CDuiString();
}

void CUpdateInfoListItemUI::SetNewVersion(LPCTSTR version) {
  CControlUI* c = Part(m_newVersion, L"updateRev");
  if (c == nullptr) return;
  c->SetText(version);
  c->SetVisible(version != nullptr && *version != 0);
}

CDuiString CUpdateInfoListItemUI::GetNewVersion() {
  CControlUI* c = Part(m_newVersion, L"updateRev");
  return c != nullptr ? c->GetTextKey() : CDuiString();
}

void CUpdateInfoListItemUI::SetOldVersion(LPCTSTR version) {
  if (CControlUI* c = Part(m_oldVersion, L"OldRev")) c->SetText(version);
}

CDuiString CUpdateInfoListItemUI::GetOldVersion() {
  CControlUI* c = Part(m_oldVersion, L"OldRev");
  return c != nullptr ? c->GetTextKey() : CDuiString();
}

void CUpdateInfoListItemUI::SetUpdateState(int state) {
  if (state == m_state) return;
  m_state = state;
  if (state < 0 || state >= static_cast<int>(sizeof kRowStates / sizeof kRowStates[0])) return;
  const RowStateLook& look = kRowStates[state];
  SetStatusText(look.text);
  ShowProgress(look.progress);
  if (look.progress) SetProgress(0);
  ShowDone(look.done);
  SetCheckEnabled(look.checkable);
  SetNameTextColor(look.quiet ? kQuietName : kActiveName);
  SetNameSelectedTextColor(look.quiet ? kQuietName : kActiveName);
  SetNameDisabledTextColor(look.quiet ? kQuietDisabledName : kActiveDisabledName);
}

void CUpdateInfoListItemUI::SetProgress(int percent) {
  m_progress = percent;
  CControlUI* c = Part(m_progressValue, L"update_progress_value");
  if (c == nullptr) return;
  CDuiString text;
  text.Format(L"%d%s", percent, L"%");
  c->SetText(text);
}

bool CUpdateInfoListItemUI::IsChecked() {
  CCheckBoxUI* box = CheckBox();
  return box != nullptr && box->GetCheck();
}

void CUpdateInfoListItemUI::SetChecked(bool checked) {
  if (CCheckBoxUI* box = CheckBox()) box->SetCheck(checked, true);
}

void CUpdateInfoListItemUI::SetCheckEnabled(bool enabled) {
  if (CControlUI* box = Part(m_check, L"check_name_select")) box->SetEnabled(enabled);
}

bool CUpdateInfoListItemUI::IsCheckEnabled() {
  CControlUI* box = Part(m_check, L"check_name_select");
  return box != nullptr && box->IsEnabled();
}

void CUpdateInfoListItemUI::SetNameTextColor(DWORD color) {
  if (CCheckBoxUI* box = CheckBox()) box->SetTextColor(color);
}

void CUpdateInfoListItemUI::SetNameDisabledTextColor(DWORD color) {
  if (CCheckBoxUI* box = CheckBox()) box->SetDisabledTextColor(color);
}

void CUpdateInfoListItemUI::SetNameSelectedTextColor(DWORD color) {
  if (CCheckBoxUI* box = CheckBox()) box->SetSelectedTextColor(color);
}

void CUpdateInfoListItemUI::SetStatusText(LPCTSTR key) {
  if (CControlUI* c = Part(m_statusText, L"update_status_text")) c->SetText(key);
}

void CUpdateInfoListItemUI::ShowProgress(bool show) {
  if (CControlUI* c = Part(m_progressMark, L"update_status_ing")) c->SetVisible(show);
  if (CControlUI* c = Part(m_progressValue, L"update_progress_value")) c->SetVisible(show);
}

void CUpdateInfoListItemUI::ShowDone(bool show) {
  if (CControlUI* c = Part(m_doneMark, L"update_status_ok")) c->SetVisible(show);
}
