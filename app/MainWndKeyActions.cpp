// CMainWnd: the key-assignment actions of the keyboard and mouse pages (choosing a key on the picture,
// editing its function in the key panel, storing it, showing the default or the stored function, writing
// the key table and its macros into the device) and the key and light selection over the device picture.
#include <json/json.h>

#include <string>
#include <vector>

#include "AppGlobals.h"
#include "BasicProfiledata.h"
#include "DebugLog.h"
#include "DeviceKeyButtonUI.h"
#include "JsonFile.h"
#include "KeySetControlUI.h"
#include "MainWnd.h"
#include "MoraventUSBDevice.h"
#include "MsgWnd.h"
#include "StringHelpers.h"

using namespace DuiLib;

namespace {

constexpr int kKeyEditingMode = 2;
constexpr int kLightEditingMode = 1;

bool IsKeyPage(const CMoraventUSBDevice* page) {
  return page != nullptr && (page->GetDeviceType() == DeviceTypeKeyboard || page->GetDeviceType() == DeviceTypeMouse);
}

// The current page's key panel; null on a page without keys or without the panel.
CKeySetControlUI* KeyPanelOf(CMoraventUSBDevice* page) { return IsKeyPage(page) ? page->GetKeySetControl() : nullptr; }

// The key buttons among the panel's direct children.
std::vector<CDeviceKeyButtonUI*> KeyButtonsOf(CControlUI* sender) {
  std::vector<CDeviceKeyButtonUI*> buttons;
  auto* panel = sender != nullptr ? static_cast<CContainerUI*>(sender->GetInterface(DUI_CTR_CONTAINER)) : nullptr;
  for (int i = 0; panel != nullptr && i < panel->GetCount(); ++i) {
    CControlUI* child = panel->GetItemAt(i);
    if (child == nullptr || wcscmp(child->GetClass(), L"DeviceKeyButton") != 0) continue;
    if (auto* button = dynamic_cast<CDeviceKeyButtonUI*>(child)) buttons.push_back(button);
  }
  return buttons;
}

// Marked by the rubber band, or not shown at all.
bool CountsAsSelected(const CDeviceKeyButtonUI* button) { return button->IsBandSelected() || !button->IsShown(); }

}  // namespace

void CMainWnd::SetPageSaveButtons(CMoraventUSBDevice* page, bool enabled) {
  if (CKeySetControlUI* panel = KeyPanelOf(page)) panel->EnableSaveButtons(enabled);
}

void CMainWnd::OnKeyButtonClick(int key) {
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (!IsKeyPage(page)) return;
  const int mode = page->GetFunctionMode();
  if (mode == kKeyEditingMode) {
    if (CBasicProfiledata::ReadProfileFile(page->GetProfileName()).isNull()) {
      DebugLog(std::wstring(L"key not selected: the profile file cannot be read: ") + page->GetProfileName().GetData());
      return;
    }
    if (page->GetDeviceType() == DeviceTypeMouse) {
      const std::vector<KeyAssignment> keys = page->GetKeyList();
      if (key >= 0 && static_cast<size_t>(key) < keys.size() && keys[static_cast<size_t>(key)].Current.IsLeftButton()) {
        bool another = false;
        for (size_t i = 0; i < keys.size() && !another; ++i)
          another = i != static_cast<size_t>(key) && keys[i].Current.IsLeftButton();
        if (!another) {
          // The mouse keeps one left button.
          ShowMessageBox(m_hWnd, L"", L"message_text_6", m_Dpi, 1, 0);
          return;
        }
      }
    }
    page->SelectKeyButton(key);
  } else if (mode == kLightEditingMode && page->GetDeviceType() == DeviceTypeKeyboard) {
    page->PaintCustomLightKey(key);
  }
}

void CMainWnd::AssignPanelFunctionToKey() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (CKeySetControlUI* panel = KeyPanelOf(page)) {
    page->SetSelectedKeyAssignment(panel->BuildKeyFunction());
    page->RefreshKeyTooltips();
  }
  EnableDeviceControls(false, false);
}

void CMainWnd::OnKeyFunctionSelect() {
  CKeySetControlUI* panel = KeyPanelOf(GetCurrentDevice());
  if (panel == nullptr) return;
  const int functionPage = panel->GetFunctionItemPage(panel->GetFunctionIndex());
  panel->SelectFunctionPage(functionPage);
  if (functionPage == CKeySetControlUI::PageKeyboard) {
    panel->SetKeyboardKeyText(L"");
    panel->SelectModifierOption(-1);
  }
}

void CMainWnd::OnMacroRepeatSelect() {
  if (CKeySetControlUI* panel = KeyPanelOf(GetCurrentDevice()))
    panel->ShowMacroCycleLayout(panel->GetMacroRepeatIndex() == CKeySetControlUI::kRepeatCountItem);
}

void CMainWnd::OnModifierCheck(int modifier) {
  if (CKeySetControlUI* panel = KeyPanelOf(GetCurrentDevice())) panel->SelectModifierOption(modifier);
  AssignPanelFunctionToKey();
}

void CMainWnd::ShowKeyDefault() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (CKeySetControlUI* panel = KeyPanelOf(page)) {
    panel->ShowDefaultFunction();
    // The keyboard writes its default at once; the mouse only shows it until the user saves.
    if (page->GetDeviceType() == DeviceTypeKeyboard) {
      AssignPanelFunctionToKey();
      UploadKeyAssignments();
    }
  }
  EnableDeviceControls(false, false);
}

void CMainWnd::CancelKeyEdit() {
  if (CKeySetControlUI* panel = KeyPanelOf(GetCurrentDevice())) panel->ShowCurrentFunction();
  EnableDeviceControls(false, true);
}

bool CMainWnd::ReportKeyTableOutcome(CMoraventUSBDevice* page) {
  // A device that does not take the keys (silent, not in reach, refusing) is told of once by its page and
  // takes them from the saved profile when it answers. A page without its device, and keys this device has
  // no slot for, are known now.
  if (!IsKeyPage(page)) return true;
  if (!page->GetCommandChannel().IsOpen()) {
    DebugLog(L"the key table was not written: the page's device is not connected");
  } else if (page->HasKeysWithoutSlot()) {
    DebugLog(L"the key table goes to the device without keys it has no slot for");
  } else {
    return true;
  }
  ShowMessageBox(m_hWnd, L"", L"message_text_key_upload_failed", m_Dpi, 1, 0);
  return false;
}

void CMainWnd::UploadKeyAssignments() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (IsKeyPage(page)) {
    // The key edit is in the page's profile document; what another page wrote meanwhile joins it, so
    // that the device and the file get both.
    const CMoraventUSBDevice::StoredProfile stored = page->TakeStoredProfile();
    if (stored == CMoraventUSBDevice::StoredProfile::Followed) return;
    if (stored == CMoraventUSBDevice::StoredProfile::Taken) page->RefreshKeyTooltips();
    // Measured against the macro space the device reported on this connection: no exchange.
    const int macros = page->KnownMacroExcess(page->GetMacroRefs());
    if (macros > 0) {
      // Macros without room on the device: nothing was written and the user is told by how much. The
      // keys stay as the user chose them, saved in the profile, and the device stays behind the screen
      // for that cause (told now): its mark keeps it over a restart, and it gets the keys and their
      // macros once they fit. The editor stays changed, so that the keys can be written again.
      ReportMacroOutcome(macros);
      page->SaveProfile();
      ShareProfileChange(page, true);
      page->NoteChangeNotTaken(CMoraventUSBDevice::MissCause::NoRoom, false);
      return;
    }
    // Saved and shown now; the macros and the key table go to the device from its page's exchange thread
    // (a silent device takes them from the saved profile when it answers again, told once by its page).
    page->SaveProfile();
    page->WriteChange(CMoraventUSBDevice::ShareKeys);
    ShareProfileChange(page, true);
    if (!ReportKeyTableOutcome(page)) return;
    page->RefreshKeyButtonStates();
  }
  EnableDeviceControls(false, true);
}

// ---- Key and light selection over the device picture ---------------------------------------------------

void CMainWnd::ApplyKeySelection(CControlUI* sender) {
  bool banded = false;
  std::vector<bool> selected;
  for (CDeviceKeyButtonUI* button : KeyButtonsOf(sender)) {
    selected.push_back(CountsAsSelected(button));
    banded = banded || button->IsBandSelected();
  }
  if (!banded) return;
  // The selection is gathered and nothing keeps it: the file is only looked at, and the page, its profile
  // and the device stay as they are.
  const bool stored = !CJsonFile::ReadJsonFile(GetUserDataDir() + L".Json").isNull();
  (void)stored;
  (void)selected;
}

void CMainWnd::ApplyLightKeySelection(CControlUI* sender) {
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (page == nullptr) return;
  const int leds = page->GetLedCount();
  std::vector<int> flags(static_cast<size_t>(leds > 0 ? leds : 0), 0);
  bool banded = false;
  for (CDeviceKeyButtonUI* button : KeyButtonsOf(sender)) {
    for (const CDuiString& text : {button->GetName(), button->GetUserData()}) {
      CDuiString prefix;
      int led = -1;
      if (!SplitIndexedName(text, prefix, led) || prefix.CompareNoCase(L"light_") != 0) continue;
      banded = banded || button->IsBandSelected();
      if (led >= 0 && led < leds) flags[static_cast<size_t>(led)] = CountsAsSelected(button) ? 1 : 0;
    }
  }
  if (!banded) return;
  for (int flag : flags)
    if (flag != 1) return;
  if (CJsonFile::ReadJsonFile(GetUserDataDir() + L".json").isNull()) return;
  page->ReloadProfile();
  page->RefreshControls();
  page->WriteChange(CMoraventUSBDevice::ShareBlock);
  page->ApplyLightSettings();
}
