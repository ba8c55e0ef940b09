// CMainWnd: the device list's entries shown, hidden and selected, the current device, the 2.4 GHz
// presence reports and the operation tabs.
#include <algorithm>

#include "DebugLog.h"
#include "DeviceProfileUI.h"
#include "DeviceOptionUI.h"
#include "MainWnd.h"
#include "MoraventUSBDevice.h"
#include "ShootControlUI.h"
#include "WindowMessages.h"

using namespace DuiLib;

void CMainWnd::SelectDeviceOption(int position, bool show, bool select) {
  std::vector<CDeviceOptionUI*> entries = DeviceEntries();
  if (position >= 0 && static_cast<size_t>(position) < entries.size()) {
    CDeviceOptionUI* entry = entries[position];
    // A recording belongs to its page: no arrow, entry or plug makes another page current meanwhile.
    if (select && RecordingPage() != nullptr && entry->GetDevice() != RecordingPage()) {
      DebugLog(L"device selection: refused while a macro recording runs");
      select = false;
    }
    entry->SetVisible(show);
    if (select) {
      // An entry without its page or power layout is shown or hidden, and nothing else changes.
      LPCTSTR tabName = entry->GetBindTabLayoutName();
      const int tabIndex = entry->GetBindTabIndex();
      if (tabName == nullptr || *tabName == 0 || tabIndex < 0) return;
      auto* pages = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(tabName));
      if (pages == nullptr) return;
      pages->SelectItem(tabIndex);
      const CDuiString powerName = entry->GetPowerTabName();
      if (powerName.IsEmpty()) return;
      CControlUI* power = m_pm.FindControl(powerName);
      if (power == nullptr) return;
      if (entry->GetPowerTabIndex() < 0) {
        power->SetVisible(false);
      } else {
        power->SetVisible(true);
        if (auto* tabs = dynamic_cast<CTabLayoutUI*>(power)) tabs->SelectItem(entry->GetPowerTabIndex());
      }
    }
    entry->SetDeviceSelected(select);
    // A page shown again shows its folder's list as it now is (another page may share the folder).
    if (select && entry->GetDevice() != nullptr) {
      if (auto* profiles = dynamic_cast<CDeviceProfileUI*>(m_pm.FindSubControlByName(entry->GetDevice(), L"DeviceProfileItem")))
        profiles->FollowListFile();
      FollowMacroListOf(entry->GetDevice());
      // What another page wrote into the profile meanwhile is shown (its device got it, or gets it, as
      // a share of that change): taken now, or taken by the share without the controls.
      CMoraventUSBDevice* page = entry->GetDevice();
      const auto stale = std::find(m_StaleControls.begin(), m_StaleControls.end(), page);
      const bool wasStale = stale != m_StaleControls.end();
      if (wasStale) m_StaleControls.erase(stale);
      const bool taken = page->TakeStoredProfile() == CMoraventUSBDevice::StoredProfile::Taken;
      if (taken || wasStale) page->RefreshControls();
      // A change made on another page that this page's device missed is told now, as this device's own.
      TellPendingMiss(page);
      // The recoil editor shows its bullet as the gun file now holds it: its save writes the bullet whole.
      if (auto* shoot = dynamic_cast<CShootControlUI*>(m_pm.FindSubControlByName(entry->GetDevice(), L"ShootControlItem")))
        if (shoot->GetSelectedGun() >= 0 && shoot->GetSelectedBullet() >= 0) shoot->FollowCurrentBullet();
    }
  }
  int shown = 0, synchro = 0;
  for (CDeviceOptionUI* entry : entries) {
    if (!entry->IsShown()) continue;
    ++shown;
    if (entry->IsSynchroSelected()) ++synchro;
  }
  if (shown == 0) {
    for (LPCWSTR name : {L"device_power_switch", L"device_switch"})
      if (auto* tabs = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(name))) tabs->SelectItem(0);
  }
  ShowNoDeviceState(shown == 0);
  SetPagesMultiDevice(shown >= 2 ? 1 : 0);
  if (synchro < 2)
    for (CDeviceOptionUI* entry : entries) entry->SetSynchroSelected(false);
  ShowOperationTabOfShownPage();
}

void CMainWnd::HideDeviceOption(int position) {
  std::vector<CDeviceOptionUI*> entries = DeviceEntries();
  if (position < 0 || static_cast<size_t>(position) >= entries.size()) return;
  CDeviceOptionUI* entry = entries[position];
  int replacement = -1;
  const bool wasCurrent = entry->IsShown() && entry->IsDeviceSelected();
  if (wasCurrent) {
    CloseChildWindows();
    // A key capture or macro recording on the page that goes is ended.
    EndHookSessions();
    if (!AreDeviceControlsEnabled()) EnableDeviceControls(true, true);
    for (size_t i = 0; i < entries.size() && replacement < 0; ++i)
      if (static_cast<int>(i) != position && entries[i]->IsShown()) replacement = static_cast<int>(i);
  }
  SelectDeviceOption(position, false, false);
  if (replacement >= 0) SelectDeviceOption(replacement, true, true);
}

bool CMainWnd::GetVisibleDeviceOptions(int* first, int* count) {
  int shown = 0;
  for (CDeviceOptionUI* entry : DeviceEntries()) {
    if (!entry->IsShown()) continue;
    if (shown == 0 && first != nullptr) *first = EntryPosition(entry->GetDevice());
    ++shown;
  }
  if (count != nullptr) *count = shown;
  return shown > 0;
}

CMoraventUSBDevice* CMainWnd::GetCurrentDevice() {
  const std::vector<CDeviceOptionUI*> entries = DeviceEntries();
  for (CDeviceOptionUI* entry : entries)
    if (entry->IsShown() && entry->IsDeviceSelected()) return entry->GetDevice();
  // With no entry both shown and selected, the page on screen while its device is in the list. A page
  // without its device (its entry hidden) takes no change, and no other page takes one for it.
  CMoraventUSBDevice* onScreen = ShownPage();
  for (CDeviceOptionUI* entry : entries)
    if (onScreen != nullptr && entry->IsShown() && entry->GetDevice() == onScreen) return onScreen;
  return nullptr;
}

void CMainWnd::TellPendingMiss(CMoraventUSBDevice* page) {
  auto missed = m_PendingMissNotices.find(page);
  if (missed == m_PendingMissNotices.end() || page != GetCurrentDevice()) return;
  if (page->IsBehindScreen()) {
    const LPARAM cause = missed->second;
    m_PendingMissNotices.erase(missed);
    ::PostMessageW(m_hWnd, WM_DEVICE_SILENT, static_cast<WPARAM>(page->GetModelIndex()), cause);
    return;
  }
  // The share that met the silence still waits out its time-outs: it is told once they are out (the share's
  // end asks again). Without one, the device took the profile meanwhile: nothing is left to tell.
  const bool sharing = m_OwedShares.count(page) != 0 ||
                       std::find(m_SharingPages.begin(), m_SharingPages.end(), page) != m_SharingPages.end();
  if (!sharing) m_PendingMissNotices.erase(missed);
}

CMoraventUSBDevice* CMainWnd::ShownPage() {
  auto* pages = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"device_switch"));
  return pages != nullptr ? dynamic_cast<CMoraventUSBDevice*>(pages->GetItemAt(pages->GetCurSel())) : nullptr;
}

void CMainWnd::ShowNoDeviceState(bool noDevice) {
  if (CControlUI* text = m_pm.FindControl(L"No_device_Link")) text->SetVisible(noDevice);
  // The page under the text shows what its profile holds and takes no change: its controls and the
  // operation tabs are out of reach, and an edit typed into lets go of the focus (its value goes nowhere).
  for (LPCWSTR name : {L"device_switch", L"operation_tab_layout"}) {
    CControlUI* area = m_pm.FindControl(name);
    if (area == nullptr) continue;
    area->SetEnabled(!noDevice);
    if (!noDevice) continue;
    for (CControlUI* at = m_pm.GetFocus(); at != nullptr; at = at->GetParent())
      if (at == area) {
        m_pm.SetFocus(nullptr);
        break;
      }
  }
}

void CMainWnd::OnLinkState(WPARAM wParam, LPARAM state) {
  std::vector<CDeviceOptionUI*> entries = DeviceEntries();
  if (wParam >= entries.size()) return;
  const int position = static_cast<int>(wParam);
  if (state == 0) {
    HideDeviceOption(position);
    DebugLog(L"2.4gcesvdfherhue 1");
  } else if (state == 1) {
    bool anyShown = false;
    for (CDeviceOptionUI* entry : entries) anyShown = anyShown || entry->IsShown();
    if (!entries[position]->IsShown()) SelectDeviceOption(position, true, !anyShown);
  }
}

void CMainWnd::ShowOperationTab(int tab) { ShowOperationTabOf(GetCurrentDevice(), tab); }

void CMainWnd::ShowOperationTabOf(CMoraventUSBDevice* page, int tab) {
  struct TabOption {
    int number;
    COptionUI* option;
  };
  const TabOption tabs[] = {{2, m_KeyTab}, {3, m_MacroTab}, {4, m_SystemTab}, {8, m_PerformanceTab}, {9, m_AboutTab}};
  for (const TabOption& t : tabs) {
    if (t.option == nullptr) continue;
    // A tab that would open an empty panel of the page is not offered.
    t.option->SetVisible(page == nullptr || page->HasFunctionPanel(t.number));
    t.option->Selected(t.number == tab, false);
  }
}

void CMainWnd::ShowOperationTabOfShownPage() {
  if (CMoraventUSBDevice* page = ShownPage()) ShowOperationTabOf(page, page->GetFunctionMode());
}

void CMainWnd::EnableDeviceControls(bool includeList, bool enabled) {
  if (includeList) {
    if (CControlUI* list = m_pm.FindControl(L"device_select_layout")) list->SetEnabled(enabled);
  }
  if (CMoraventUSBDevice* page = GetCurrentDevice()) {
    if (includeList) {
      if (CControlUI* profiles = m_pm.FindSubControlByName(page, L"DeviceProfileItem")) profiles->SetEnabled(enabled);
    }
    const int type = page->GetDeviceType();
    if (type == 1 || type == 2) SetPageSaveButtons(page, !enabled);
  }
  m_DeviceControlsEnabled = enabled;
}
