// CMainWnd: lighting across devices and the audio-capture helper. Entry points of the start-up, the
// dispatch and the way out; synchronised and audio-reactive lighting fill them.
#include "MainWnd.h"

using namespace DuiLib;

// Worker slot 8. Until synchronised lighting exists it only waits for its stop event.
unsigned WINAPI CMainWnd::LightSyncThread(void* argument) {
  auto* args = static_cast<WorkerThreadArgs*>(argument);
  WaitForSingleObject(args->stopEvent, INFINITE);
  ExitThread(0);
  return 0;
}

void CMainWnd::LoadAudioStyle() {}

void CMainWnd::StopAudioHelper() {}

// Stops every page's light thread before the program ends.
void CMainWnd::StopPageLightThreads() {}

// The page's light panel shows the mode.
void CMainWnd::SelectPanelLightMode(CMoraventUSBDevice*, int) {}

// The page's light panel offers "same mode" for several devices, or not.
void CMainWnd::SetPanelSameModeEnabled(CMoraventUSBDevice*, int) {}

void CMainWnd::OnAudioSpectrum() {}

void CMainWnd::OnAudioKeyboardBlock() {}

// The reset of a profile hands the user's audio-reactive light file back to its default.
void CMainWnd::ResetAudioFile() {}
