// CMainWnd: lighting across devices and the audio-capture helper. Entry points of the start-up, the
// dispatch and the way out; synchronised and audio-reactive lighting fill them.
#include "DebugLog.h"
#include "MainWnd.h"
#include "LightControlUI.h"
#include "MoraventUSBDevice.h"

using namespace DuiLib;

// Worker slot 8. It waits on its stop event between passes (1 ms while a page takes part, a second
// otherwise), so that it ends within a pass of the event; the event is the main window's and is not reset.
unsigned WINAPI CMainWnd::LightSyncThread(void* argument) {
  auto* args = static_cast<WorkerThreadArgs*>(argument);
  CMainWnd* window = args->window;
  window->m_LightSyncer.Start(GetTickCount());
  DWORD wait = 1;
  while (WaitForSingleObject(args->stopEvent, wait) == WAIT_TIMEOUT)
    wait = window->m_LightSyncer.Pass(*window, GetTickCount()) ? 1 : 1000;
  DebugLog(L"同步灯光线程设定退出");
  ExitThread(0);
  return 0;
}

std::array<DevicePageList, 4> CMainWnd::PageListsInOrder(bool keyboardLast) {
  std::lock_guard<std::mutex> lock(m_PageListsLock);
  if (keyboardLast) return {m_MousePages, m_MousePadPages, m_HeadsetPages, m_KeyboardPages};
  return {m_MousePages, m_KeyboardPages, m_MousePadPages, m_HeadsetPages};
}

bool CMainWnd::AnyPageTakesPart() {
  for (const DevicePageList& pages : PageListsInOrder(false))
    for (CMoraventUSBDevice* page : pages)
      if (page->GetCommandChannel().IsOpen() && page->IsLightSync()) return true;
  return false;
}

// Every taking-part page, open or not: a page that follows the others keeps its preview in step.
void CMainWnd::SendSyncColorToPages(const SyncColor& color) {
  const DWORD packed = color.Packed();
  for (const DevicePageList& pages : PageListsInOrder(true))
    for (CMoraventUSBDevice* page : pages) {
      if (!page->IsLightSync()) continue;
      for (int led = 0, count = page->GetLedCount(); led < count; ++led) page->SetLedColor(led, packed);
    }
}

void CMainWnd::LoadAudioStyle() {}

void CMainWnd::StopAudioHelper() {}

// Stops every page's light thread before the program ends.
void CMainWnd::StopPageLightThreads() {
  for (CMoraventUSBDevice* page : AllPages()) page->StopLightThread();
}

// The page's light panel shows the mode.
void CMainWnd::SelectPanelLightMode(CMoraventUSBDevice* page, int mode) {
  if (CLightControlUI* panel = page != nullptr ? page->GetLightControl() : nullptr) panel->SelectLightMode(mode);
}

// The page's light panel offers "same mode" for several devices, or not.
void CMainWnd::SetPanelSameModeEnabled(CMoraventUSBDevice* page, int flag) {
  if (CLightControlUI* panel = page != nullptr ? page->GetLightControl() : nullptr) panel->SetSameModeEnabled(flag != 0);
}

void CMainWnd::OnAudioSpectrum() {}

void CMainWnd::OnAudioKeyboardBlock() {}
