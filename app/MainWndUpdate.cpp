// CMainWnd: the skin frame and the settings and update window: the list of updatable components with
// the versions of the devices attached now, and the modal window that asks about them.
#include <vector>

#include "DebugLog.h"
#include "DeviceOptionUI.h"
#include "MainWnd.h"
#include "MoraventUSBDevice.h"
#include "SetWnd.h"
#include "SkinFrame.h"
#include "UpdateComponents.h"

using namespace DuiLib;

void CMainWnd::OpenSkinFrame() { new CSkinFrame(m_hWnd, m_SkinButton); }  // it deletes itself

void CMainWnd::BuildUpdateComponentList() {
  std::vector<UpdateDeviceEntry> entries;
  for (CDeviceOptionUI* option : DeviceEntries()) {
    UpdateDeviceEntry entry;
    CMoraventUSBDevice* page = option->GetDevice();
    entry.hasPage = page != nullptr;
    if (page != nullptr) {
      CHidCommandChannel& channel = page->GetCommandChannel();
      entry.channelOpen = channel.IsOpen();
      entry.wireless = channel.IsReceiverLink();
      entry.shown = option->IsShown();
      entry.receiverVersion = channel.ReceiverDevice().GetAttributes().VersionNumber;
      entry.wiredVersion = channel.CableDevice().GetAttributes().VersionNumber;
    }
    entries.push_back(entry);
  }
  ::BuildUpdateComponentList(m_UpdateComponents, entries, GetInstalledVersion(), GetInstalledVersionText());
}

void CMainWnd::OpenSettingsWindow(int centre) {
  if (m_SettingsWnd != nullptr) return;
  CSetWnd settings;
  if (settings.Create(m_hWnd, L"SetWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, CSetWnd::kWidth,
                      CSetWnd::kHeight) == nullptr) {
    DebugLog(L"the settings window could not be created");
    return;
  }
  settings.SetDpi(m_Dpi);
  const SIZE size = settings.GetWindowSize();
  m_SettingsWnd = settings.GetHWND();
  RECT main = {};
  ::GetWindowRect(m_hWnd, &main);
  const int x = main.right - size.cx - 30 * m_Dpi / 96;
  const int y = main.top + 60 * m_Dpi / 96;
  settings.SetOwner(m_hWnd, m_LanguageIndex);
  BuildUpdateComponentList();
  std::vector<UpdateComponentRecord> queried;
  for (const UpdateComponentRecord& component : m_UpdateComponents)
    if (component.version != 0) queried.push_back(component);
  settings.SetUpdateComponents(queried);
  if (centre != 0) settings.CenterWindow();
  else ::SetWindowPos(m_SettingsWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  settings.ShowModal();
  m_SettingsWnd = nullptr;
}
