// CMainWnd: the light actions of the light panel (modes, colours, palette and edits, brightness, speed,
// direction, the audio-light settings, the same mode for every device). Entry points routed by the
// notification tables; the light panel work fills them.
#include "MainWnd.h"

using namespace DuiLib;

void CMainWnd::OnLightPresetColor(int) {}

void CMainWnd::OnAudioPresetColor(int) {}

void CMainWnd::FillCustomLightColor(int) {}

void CMainWnd::ApplySameLightToAll() {}

void CMainWnd::ClearAudioBackColor() {}

void CMainWnd::OnLightModeSelect() {}

void CMainWnd::OnCustomLightGroupSelect() {}

void CMainWnd::OnZZCCModeSelect() {}

void CMainWnd::ApplyAudioLightPanel() {}

void CMainWnd::OnLightDirection(int) {}

void CMainWnd::OnSevenColorCheck() {}

void CMainWnd::OnAudioColorTarget() {}

void CMainWnd::OnBrightnessChanged() {}

void CMainWnd::OnLightSpeedChanged() {}

void CMainWnd::OnLightPaletteColor() {}

void CMainWnd::OnAudioPaletteColor() {}

void CMainWnd::OnLightRedEdit() {}

void CMainWnd::OnLightGreenEdit() {}

void CMainWnd::OnLightBlueEdit() {}

void CMainWnd::OnAudioColorEdit(int) {}
