// CMainWnd: the light actions of the current page's light panel (modes, colours, palette and edits,
// brightness, speed, direction, the keyboard's sub-mode and custom groups, the audio-light settings) and
// the same mode for every device. Each starts from the page's light record and ends in a light update.
// A panel control the layout lacks is logged and the action does nothing.
#include <cwchar>
#include <cwctype>
#include <string>

#include "AppGlobals.h"
#include "DebugLog.h"
#include "LightControlUI.h"
#include "MainWnd.h"
#include "MoraventHS7241Device.h"
#include "MoraventKeyboardDevice.h"
#include "MoraventMouseDevice.h"
#include "MoraventMousePadDevice.h"
#include "MoraventUSBDevice.h"

using namespace DuiLib;

namespace {

enum LightFamily { FamilyKeyboard = 0, FamilyMouse = 1, FamilyMousePad = 2, FamilyHeadset = 3, FamilyNone = -1 };

LightFamily FamilyOf(CMoraventUSBDevice* page) {
  if (dynamic_cast<CMoraventKeyboardDevice*>(page) != nullptr) return FamilyKeyboard;
  if (dynamic_cast<CMoraventMouseDevice*>(page) != nullptr) return FamilyMouse;
  if (dynamic_cast<CMoraventMousePadDevice*>(page) != nullptr) return FamilyMousePad;
  if (dynamic_cast<CMoraventHS7241Device*>(page) != nullptr) return FamilyHeadset;
  return FamilyNone;
}

// Each family's own light mode for the five synchronised modes (breathing, static, blink, spectrum, off).
constexpr BYTE kSyncModeOf[4][5] = {
    {5, 6, 23, 4, 28},  // keyboard
    {2, 3, 4, 1, 10},   // mouse
    {2, 3, 4, 1, 8},    // mouse pad
    {2, 3, 4, 1, 8},    // headset
};

int SyncModeFor(LightFamily family, BYTE mode) {
  if (family == FamilyNone) return -1;
  for (int sync = 0; sync < 5; ++sync)
    if (kSyncModeOf[family][sync] == mode) return sync;
  return -1;
}

// A colour edit's text as a component: digits read in decimal, above 255 is 255; empty (or not a number)
// is 0. The text to show instead, when it had to change, goes to `shown`.
BYTE ComponentOf(const CDuiString& text, CDuiString& shown) {
  const wchar_t* s = text.GetData();
  long value = 0;
  bool digits = false;
  for (; *s != 0 && std::iswdigit(static_cast<wint_t>(*s)); ++s) {
    digits = true;
    value = value * 10 + (*s - L'0');
    if (value > 255) value = 256;  // no overflow on long inputs
  }
  if (value > 255) {
    shown = L"255";
    return 255;
  }
  if (!digits || *s != 0) {
    shown = digits ? CDuiString(std::to_wstring(value).c_str()) : CDuiString(L"0");
    return static_cast<BYTE>(value);
  }
  return static_cast<BYTE>(value);
}

// Runs one action; the panel's text for a missing control is logged, never thrown on.
template <class Fn>
void Guarded(LPCWSTR action, Fn&& fn) {
  try {
    fn();
  } catch (const char* what) {
    std::wstring text = action;
    text += L": ";
    for (const char* c = what; c != nullptr && *c != 0; ++c) text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    DebugLog(text);
  }
}

CLightControlUI* PanelOf(CMoraventUSBDevice* page, LPCWSTR action) {
  CLightControlUI* panel = page != nullptr ? page->GetLightControl() : nullptr;
  if (page != nullptr && panel == nullptr) DebugLog(std::wstring(action) + L": the page has no light panel");
  return panel;
}

CDuiString Decimal(int value) { return CDuiString(std::to_wstring(value).c_str()); }

}  // namespace

// ---- The light update ------------------------------------------------------------------------------

void CMainWnd::UploadLightBlock(CMoraventUSBDevice* page) {
  // The device gets the settings block from its page's exchange thread: the window waits on no device.
  page->WriteChange(CMoraventUSBDevice::ShareBlock);
}

void CMainWnd::ApplyLightUpdate(CMoraventUSBDevice* page, const LightParams& params, bool upload) {
  DWORD words[4];
  params.ToWords(words);
  page->SetLightParams(words[0], words[1], words[2], words[3]);
  // Only the light settings: a key edit kept on the key panel reaches the file with its own write.
  page->SaveLightSettings();
  page->ApplyLightSettings();
  if (upload) UploadLightBlock(page);
  ShareProfileChange(page);
}

// The audio-reactive colours are stored, shown and previewed; the device does not take them.
void CMainWnd::ApplyAudioLight(CMoraventUSBDevice* page, const AudioLightParams& record) {
  DWORD words[3];
  record.ToWords(words);
  page->SetAudioLightInfo(words[0], words[1], static_cast<BYTE>(words[2]));
  page->SaveLightSettings();
  page->ApplyLightSettings();
}

// ---- Mode, brightness, speed, direction, colourful ---------------------------------------------------

void CMainWnd::OnLightModeSelect() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = PanelOf(page, L"light mode");
  if (panel == nullptr) return;
  const int mode = panel->GetLightMode();
  if (mode < 0) {
    DebugLog(L"light mode: the panel has no mode list");
    return;
  }
  LightParams params = page->GetLightParams();
  page->SetLightSync(false);
  panel->SelectLightMode(mode);
  params.LightMode = static_cast<BYTE>(mode);
  ApplyLightUpdate(page, params);
}

void CMainWnd::OnBrightnessChanged() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = PanelOf(page, L"brightness");
  if (panel == nullptr) return;
  const int value = panel->GetBrightness();
  LightParams params = page->GetLightParams();
  page->SetLightSync(false);
  panel->SetBrightness(value);
  params.Brightness = static_cast<BYTE>(value);
  ApplyLightUpdate(page, params);
}

void CMainWnd::OnLightSpeedChanged() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = PanelOf(page, L"light speed");
  if (panel == nullptr) return;
  const int value = panel->GetSpeed();
  LightParams params = page->GetLightParams();
  page->SetLightSync(false);
  panel->SetSpeed(value);
  params.Speed = static_cast<BYTE>(value);
  ApplyLightUpdate(page, params);
}

void CMainWnd::OnLightDirection(int left) {
  CMoraventUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = PanelOf(page, L"light direction");
  if (panel == nullptr) return;
  LightParams params = page->GetLightParams();
  panel->SetDirection(left != 0 ? 1 : 0);
  page->SetLightSync(false);
  params.Direction = left != 0 ? 1 : 0;
  ApplyLightUpdate(page, params);
}

void CMainWnd::OnSevenColorCheck() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = PanelOf(page, L"seven colours");
  if (panel == nullptr) return;
  const bool on = panel->IsSevenColor();
  LightParams params = page->GetLightParams();
  page->SetLightSync(false);
  panel->SetSevenColor(on);
  params.MultiColor = on ? 1 : 0;
  ApplyLightUpdate(page, params);
}

// ---- Colours -----------------------------------------------------------------------------------------

void CMainWnd::OnLightPaletteColor() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = PanelOf(page, L"palette colour");
  if (panel == nullptr) return;
  const DWORD color = panel->GetPaletteColor();
  LightParams params = page->GetLightParams();
  params.Red = static_cast<BYTE>(color >> 16);
  params.Green = static_cast<BYTE>(color >> 8);
  params.Blue = static_cast<BYTE>(color);
  params.MultiColor = 0;
  page->SetLightSync(false);
  ApplyLightUpdate(page, params, false);
  panel->SetRedText(Decimal(params.Red));
  panel->SetGreenText(Decimal(params.Green));
  panel->SetBlueText(Decimal(params.Blue));
  panel->SetSevenColor(false);
  panel->SetSwatchColor(color);
  UploadLightBlock(page);
}

// A preset leaves a page that follows the synchronised lighting following it.
void CMainWnd::OnLightPresetColor(int preset) {
  CMoraventUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = PanelOf(page, L"preset colour");
  if (panel == nullptr) return;
  const DWORD color = panel->GetPresetColor(preset);
  LightParams params = page->GetLightParams();
  params.Red = static_cast<BYTE>(color >> 16);
  params.Green = static_cast<BYTE>(color >> 8);
  params.Blue = static_cast<BYTE>(color);
  params.MultiColor = 0;
  ApplyLightUpdate(page, params, false);
  panel->SetRedText(Decimal(params.Red));
  panel->SetGreenText(Decimal(params.Green));
  panel->SetBlueText(Decimal(params.Blue));
  panel->SetSevenColor(false);
  panel->SetPaletteColor(color);
  UploadLightBlock(page);
}

void CMainWnd::OnLightColorEdit(int component) {
  CMoraventUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = PanelOf(page, L"colour edit");
  if (panel == nullptr) return;
  const CDuiString text = component == 0 ? panel->GetRedText() : component == 1 ? panel->GetGreenText() : panel->GetBlueText();
  CDuiString shown = text;
  const BYTE value = ComponentOf(text, shown);
  if (shown != text) {
    if (component == 0) panel->SetRedText(shown);
    else if (component == 1) panel->SetGreenText(shown);
    else panel->SetBlueText(shown);
  }
  LightParams params = page->GetLightParams();
  (component == 0 ? params.Red : component == 1 ? params.Green : params.Blue) = value;
  params.MultiColor = 0;
  page->SetLightSync(false);
  ApplyLightUpdate(page, params, false);
  panel->SetSevenColor(false);
  panel->SetPaletteColor(CLightControlUI::ColorOf(params.Red, params.Green, params.Blue));
  UploadLightBlock(page);
}

void CMainWnd::OnLightRedEdit() { OnLightColorEdit(0); }
void CMainWnd::OnLightGreenEdit() { OnLightColorEdit(1); }
void CMainWnd::OnLightBlueEdit() { OnLightColorEdit(2); }

// ---- The keyboard's sub-mode and custom groups ---------------------------------------------------------

void CMainWnd::OnZZCCModeSelect() {
  auto* keyboard = dynamic_cast<CMoraventKeyboardDevice*>(GetCurrentDevice());
  CLightControlUI* panel = PanelOf(keyboard, L"ZZCC mode");
  if (panel == nullptr) return;
  const int item = panel->GetZZCCMode();
  if (item < 0) return;
  panel->SelectZZCCMode(item);
  LightParams params = keyboard->GetLightParams();
  params.SubMode = static_cast<BYTE>(item);
  ApplyLightUpdate(keyboard, params);
}

void CMainWnd::OnCustomLightGroupSelect() {
  auto* keyboard = dynamic_cast<CMoraventKeyboardDevice*>(GetCurrentDevice());
  CLightControlUI* panel = PanelOf(keyboard, L"custom light group");
  if (panel == nullptr) return;
  const int group = panel->GetCustomMode();
  if (group < 0) return;
  LightParams params = keyboard->GetLightParams();
  params.CustomGroup = static_cast<BYTE>(group);
  DWORD words[4];
  params.ToWords(words);
  keyboard->SetLightParams(words[0], words[1], words[2], words[3]);
  // The group becomes the page's and the profile's, and its colours go into the frame and to the keyboard.
  keyboard->SetCustomLightGroup(group);
  keyboard->LoadCustomLightColors();
  keyboard->SaveLightSettings();
  UploadLightBlock(keyboard);
}

// Fills the keyboard's custom group with the light colour (or black); on other pages nothing.
void CMainWnd::FillCustomLightColor(int on) {
  if (auto* keyboard = dynamic_cast<CMoraventKeyboardDevice*>(GetCurrentDevice())) keyboard->FillCustomLightColor(on != 0);
}

// ---- The same mode on every device ---------------------------------------------------------------------

void CMainWnd::ApplySameLightToAll() {
  CMoraventUSBDevice* current = GetCurrentDevice();
  if (current == nullptr) return;
  LightParams params = current->GetLightParams();
  const int sync = SyncModeFor(FamilyOf(current), params.LightMode);
  if (sync < 0) return;
  SyncLightState& state = m_LightSyncer.Settings();
  state.mode = static_cast<BYTE>(sync);
  state.brightness = params.Brightness;
  state.speed = params.Speed;
  state.direction = params.Direction;
  state.colourful = params.MultiColor;
  state.red = params.Red;
  state.green = params.Green;
  state.blue = params.Blue;
  const std::array<const DevicePageList*, 4> lists = {&m_KeyboardPages, &m_MousePages, &m_MousePadPages, &m_HeadsetPages};
  for (int family = 0; family < 4; ++family) {
    params.LightMode = kSyncModeOf[family][sync];
    for (CMoraventUSBDevice* page : *lists[static_cast<size_t>(family)]) {
      if (!page->GetCommandChannel().IsOpen()) continue;
      page->SetLightSync(true);
      if (CLightControlUI* panel = page->GetLightControl()) panel->SetLightInfo(params);
      ApplyLightUpdate(page, params);
    }
  }
}

// ---- Audio-reactive colours ----------------------------------------------------------------------------

void CMainWnd::ApplyAudioLightPanel() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (page == nullptr) return;
  Guarded(L"audio light", [&] { ApplyAudioLight(page, page->GetAudioLightInfo(true)); });
}

void CMainWnd::OnAudioColorTarget() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (page == nullptr) return;
  Guarded(L"audio colour target", [&] { ApplyAudioLight(page, page->GetAudioLightInfo(false)); });
}

namespace {
void SetAudioTarget(AudioLightParams& record, BYTE red, BYTE green, BYTE blue) {
  if (record.ColorTypeFlag != 0) {
    record.FgColorR = red;
    record.FgColorG = green;
    record.FgColorB = blue;
  } else {
    record.BkColorR = red;
    record.BkColorG = green;
    record.BkColorB = blue;
  }
}
}  // namespace

void CMainWnd::OnAudioPaletteColor() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = PanelOf(page, L"audio palette");
  if (panel == nullptr) return;
  Guarded(L"audio palette", [&] {
    const DWORD color = panel->GetAudioPaletteColor();
    AudioLightParams record = page->GetAudioLightInfo(true);
    const BYTE before[3] = {record.FgColorR, record.FgColorG, record.FgColorB};
    SetAudioTarget(record, static_cast<BYTE>(color >> 16), static_cast<BYTE>(color >> 8), static_cast<BYTE>(color));
    if (record.FgColorR != before[0] || record.FgColorG != before[1] || record.FgColorB != before[2])
      record.SevenColorFlag = 0;
    ApplyAudioLight(page, record);
  });
}

void CMainWnd::OnAudioPresetColor(int preset) {
  CMoraventUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = PanelOf(page, L"audio preset colour");
  if (panel == nullptr) return;
  Guarded(L"audio preset colour", [&] {
    const DWORD color = panel->GetLightAudioColor(preset);
    AudioLightParams record = page->GetAudioLightInfo(true);
    SetAudioTarget(record, static_cast<BYTE>(color >> 16), static_cast<BYTE>(color >> 8), static_cast<BYTE>(color));
    if (record.ColorTypeFlag != 0) record.SevenColorFlag = 0;
    ApplyAudioLight(page, record);
  });
}

void CMainWnd::OnAudioColorEdit(int component) {
  CMoraventUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = PanelOf(page, L"audio colour edit");
  if (panel == nullptr || component < 0 || component > 2) return;
  Guarded(L"audio colour edit", [&] {
    CDuiString shown;  // the audio edits keep their text
    const BYTE value = ComponentOf(panel->GetAudioColorEditText(component), shown);
    AudioLightParams record = page->GetAudioLightInfo(false);
    if (record.ColorTypeFlag != 0) {
      (component == 0 ? record.FgColorR : component == 1 ? record.FgColorG : record.FgColorB) = value;
      record.SevenColorFlag = 0;
    } else {
      (component == 0 ? record.BkColorR : component == 1 ? record.BkColorG : record.BkColorB) = value;
    }
    ApplyAudioLight(page, record);
  });
}

void CMainWnd::ClearAudioBackColor() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (page == nullptr) return;
  Guarded(L"audio background", [&] {
    AudioLightParams record = page->GetAudioLightInfo(true);
    record.BkColorR = record.BkColorG = record.BkColorB = 0;
    ApplyAudioLight(page, record);
  });
}
