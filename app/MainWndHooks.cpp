// CMainWnd: the hook bridge. The hook messages of the own keyboard hook and of Inputtap reach the key
// capture or the macro recorder of the current page; key capture is switched on and off by
// WM_KEY_CAPTURE_HOOK. A hook session never outlives the window's place in front: hiding the window,
// its deactivation and the loss of the page end it.
#include <windows.h>

#include "DebugLog.h"
#include "DeviceType.h"
#include "KeySetControlUI.h"
#include "KeyTables.h"
#include "MacroControlUI.h"
#include "MainWnd.h"
#include "MoraventUSBDevice.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

// WM_KEY_CAPTURE_HOOK's wParam: 1 on, 0 off (the key edit's focus), and, posted by the capture itself,
// the captured key's assignment, which saves and uploads and so runs after the hook has returned.
constexpr WPARAM kCaptureOff = 0;
constexpr WPARAM kCaptureOn = 1;
constexpr WPARAM kAssignCapturedKey = 2;

bool IsKeyDown(WPARAM message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }

}  // namespace

CMacroControlUI* CMainWnd::CurrentMacroPanel() { return MacroPanelOf(GetCurrentDevice()); }

CMacroControlUI* CMainWnd::RecordingMacroPanel() { return m_MacroRecording ? MacroPanelOf(m_RecordingPage) : nullptr; }

CMacroControlUI* CMainWnd::MacroPanelOf(CMoraventUSBDevice* page) {
  if (page == nullptr) return nullptr;
  const int type = page->GetDeviceType();
  if (type != DeviceTypeKeyboard && type != DeviceTypeMouse) return nullptr;
  return dynamic_cast<CMacroControlUI*>(m_pm.FindSubControlByName(page, L"MacroControlItem"));
}

bool CMainWnd::DispatchHookMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // A session ends when the window leaves the front or is hidden; the message goes on to its handlers.
  if ((uMsg == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) || (uMsg == WM_SHOWWINDOW && wParam == FALSE)) {
    EndHookSessions();
    return false;
  }
  using Handler = void (*)(CMainWnd&, WPARAM, LPARAM);
  const struct {
    UINT message;
    Handler handler;
  } routes[] = {
      {WM_HOOK_KEY_SINGLEKEY_MSG, [](CMainWnd& w, WPARAM wp, LPARAM lp) { w.OnHookSingleKey(wp, lp); }},
      {WM_HOOK_KEY_KBMACRO_MSG, [](CMainWnd& w, WPARAM wp, LPARAM lp) { w.OnHookKbMacro(wp, lp); }},
      {WM_HOOK_KEY_KBMACROPREVIOUS_MSG, [](CMainWnd& w, WPARAM wp, LPARAM lp) { w.OnHookKbMacroPrevious(wp, lp); }},
      {WM_HOOK_KEY_KBMACROLATER_MSG, [](CMainWnd& w, WPARAM wp, LPARAM lp) { w.OnHookKbMacroLater(wp, lp); }},
      {WM_HOOK_KEY_KBMACROSINGLE_MSG, [](CMainWnd& w, WPARAM wp, LPARAM lp) { w.OnHookKbMacroSingle(wp, lp); }},
      {WM_HOOK_KEY_MSMACRO_MSG, [](CMainWnd& w, WPARAM wp, LPARAM lp) { w.OnHookMsMacro(wp, lp); }},
      {WM_HOOK_KEY_MSMACROPREVIOUS_MSG, [](CMainWnd& w, WPARAM wp, LPARAM lp) { w.OnHookMsMacroPrevious(wp, lp); }},
      {WM_HOOK_KEY_MSMACROLATER_MSG, [](CMainWnd& w, WPARAM wp, LPARAM lp) { w.OnHookMsMacroLater(wp, lp); }},
      {WM_HOOK_KEY_MSMACROSINGLE_MSG, [](CMainWnd& w, WPARAM wp, LPARAM lp) { w.OnHookMsMacroSingle(wp, lp); }},
  };
  for (const auto& route : routes) {
    if (route.message == 0 || route.message != uMsg) continue;
    // The record is the hook's, valid during this call; one from elsewhere is no record at all.
    if (lParam != 0) route.handler(*this, wParam, lParam);
    return true;
  }
  return false;
}

void CMainWnd::OnKeyCaptureHook(WPARAM install) {
  if (install == kAssignCapturedKey) {
    AssignPanelFunctionToKey();
    return;
  }
  if (install == kCaptureOn) {
    if (m_MacroRecording) return;  // a recording holds the hook
    m_KeyCapture = m_Hook.SetHook(1, m_hWnd, 1, 1) == 1;
    if (!m_KeyCapture) DebugLog(L"key capture: the keyboard hook could not be installed");
  } else if (install == kCaptureOff) {
    if (!m_KeyCapture) return;
    m_KeyCapture = false;
    m_Hook.Unhook();
  }
}

void CMainWnd::OnHookSingleKey(WPARAM wParam, LPARAM lParam) {
  // A key press is one key: its release (and the repeats the held key sends are downs) change nothing.
  if (!m_KeyCapture || !IsKeyDown(wParam)) return;
  const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  const int row = ScanCodeTable.Find(static_cast<BYTE>(key->scanCode & 0xFF), (key->flags & LLKHF_EXTENDED) != 0);
  if (row < 0 || static_cast<DWORD>(row) >= KeyboardKeyTable.Count) return;
  const KeyFunction& entry = KeyboardKeyTable[row];
  if (entry.Type != KeyTypeKeyboard) return;
  KeyFunction function{};
  function.Type = entry.Type;
  function.P1 = entry.P1;
  function.P2 = entry.P2;
  m_CapturedKey = CapturedKey{row, function, KeyboardKeyTable.NameOf(row)};
  ++m_CapturedKeyCount;
  ShowCapturedKey(row, function, m_CapturedKey.languageKey);
  // The key panel takes the function from here; giving it to the key saves and uploads, after the hook.
  ::PostMessageW(m_hWnd, WM_KEY_CAPTURE_HOOK, kAssignCapturedKey, 0);
}

// The key panel of the current keyboard or mouse page shows the captured key: an ordinary key keeps the
// panel's modifiers (none chosen yet: "none"), a modifier key of either side becomes the panel's modifier.
void CMainWnd::ShowCapturedKey(int row, KeyFunction function, LPCWSTR languageKey) {
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (page == nullptr || (page->GetDeviceType() != DeviceTypeKeyboard && page->GetDeviceType() != DeviceTypeMouse))
    return;
  CKeySetControlUI* panel = page->GetKeySetControl();
  if (panel == nullptr) return;
  constexpr int kModifierRows = 8;  // left Ctrl, Shift, Alt, Win, then the right ones
  if (row >= kModifierRows) {
    if (panel->GetModifierOption() == -1) panel->SelectModifierOption(0);
    else function.P1 = panel->BuildKeyFunction().Current.P1;
    panel->SetKeyboardKeyText(languageKey);
  } else {
    panel->SelectModifierOption((row + 1) % 5 + (row + 1) / 5);
    panel->BuildKeyFunction();
    panel->SetKeyboardKeyText(L"");
  }
  panel->SetCurrentFunction(function);
}

// The recorder takes events only while a recording runs, and only the panel that records takes them.
#define PERICONF_FORWARD(handler, operation)                                   \
  void CMainWnd::handler(WPARAM w, LPARAM l) {                                 \
    if (CMacroControlUI* panel = RecordingMacroPanel()) panel->operation(w, l); \
  }
PERICONF_FORWARD(OnHookKbMacro, RecordKeyEvent)
PERICONF_FORWARD(OnHookKbMacroPrevious, InsertKeyEventBefore)
PERICONF_FORWARD(OnHookKbMacroLater, InsertKeyEventAfter)
PERICONF_FORWARD(OnHookKbMacroSingle, ReplaceKeyEvent)
PERICONF_FORWARD(OnHookMsMacro, RecordMouseEvent)
PERICONF_FORWARD(OnHookMsMacroPrevious, InsertMouseEventBefore)
PERICONF_FORWARD(OnHookMsMacroLater, InsertMouseEventAfter)
PERICONF_FORWARD(OnHookMsMacroSingle, ReplaceMouseEvent)
#undef PERICONF_FORWARD

// Wherever the stop comes from (its button, the window leaving the front, the page going), it stops
// and saves the panel that records.
void CMainWnd::StopMacroRecording() {
  const bool wasRecording = m_MacroRecording;
  CMacroControlUI* panel = wasRecording ? RecordingMacroPanel() : CurrentMacroPanel();
  if (panel != nullptr && panel->IsRecording()) panel->StopRecording();
  SetMacroHook(4, false, 1, 1);
  if (wasRecording) SaveMacroOf(panel);
  m_RecordingPage = nullptr;
}

void CMainWnd::EndHookSessions() {
  if (m_MacroRecording) {
    StopMacroRecording();
  }
  if (m_KeyCapture) OnKeyCaptureHook(kCaptureOff);
}
