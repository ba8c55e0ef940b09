// CMainWnd: the window-message and notification dispatchers, the window's timers, the tray icon and its
// menu, the pop-up menu commands, game-event lighting and the operations that tell every page at once.
#include <cwchar>
#include <string>

#include "AboutWnd.h"
#include "AppGlobals.h"
#include "DebugLog.h"
#include "DeviceOptionUI.h"
#include "MainWnd.h"
#include "MoraventMouseDevice.h"
#include "MoraventUSBDevice.h"
#include "SkinFrame.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

bool SameName(LPCWSTR a, LPCWSTR b) { return _wcsicmp(a, b) == 0; }

}  // namespace

LRESULT CMainWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  if (uMsg == 0) return 0;  // a registration that failed matches nothing

  if (uMsg == WM_UPDATE_STATUS_MSG && wParam == 4) {
    ExitProgram();
    bHandled = TRUE;
    return 0;
  }
  if (uMsg == WM_ACTIVATE) {
    m_Activated = m_PagesActive = wParam == 0 ? 0 : 1;
    BroadcastWindowActive(m_PagesActive);
  } else if (uMsg == WM_MOUSELEAVE) {
    DebugLog(L"鼠标移出");
    if (!m_Activated) {
      m_PagesActive = 0;
      BroadcastWindowActive(0);
    }
  } else if (uMsg == WM_MOUSEHOVER) {
    DebugLog(L"鼠标移入");
    if (!m_Activated) {
      m_PagesActive = 1;
      BroadcastWindowActive(1);
    }
  }
  // A skin frame goes with its owner's place on the screen: it would float over a hidden or minimised
  // window.
  if ((uMsg == WM_SHOWWINDOW && wParam == FALSE) || (uMsg == WM_SIZE && wParam == SIZE_MINIMIZED))
    CSkinFrame::CloseFramesOf(m_hWnd);
  if (uMsg == WM_SHOW_INSTANCE_MSG) {
    if (DebugLogListening()) {
      WCHAR line[96];
      swprintf(line, 96, L"软件标示 %u，%xd%xd", uMsg, static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
      DebugLog(line);
    }
    ShowMainWindow();
  }
  if ((uMsg == WM_UPDATE_STATUS_MSG || uMsg == WM_UPGRADE_TOOL_STATUS_MSG) && m_SettingsWnd != nullptr)
    ::PostMessageW(m_SettingsWnd, WM_UPDATE_STATUS_MSG, wParam, lParam);
  // An upgrade tool tells of its success: the question goes once the devices show it.
  if (uMsg == WM_UPGRADE_TOOL_STATUS_MSG && wParam == kUpgradeToolDone) ReviewFirmwareQuestions();
  if (uMsg == WM_LIGHT_CONTROL_REQUEST_MSG && wParam == 1) {
    if (lParam == 0 || lParam == 1) {
      m_LightControl = static_cast<int>(lParam);
      ShowLightControlState();
    }
    BroadcastLightControl(m_LightControl);
  }
  if (uMsg == WM_MODEL_LIST_REQUEST_MSG) SendModelList();
  if (uMsg == WM_POWERBROADCAST) {
    if (wParam == PBT_APMRESUMEAUTOMATIC) {
      g_bSystemAwake = 1;
      BroadcastLightControl(m_LightControl);
      ReconcileSuspendedChanges();
    } else if (wParam == PBT_APMSUSPEND) {
      g_bSystemAwake = 0;
      BroadcastLightControl(0);  // the pages stop host lighting before the machine sleeps
    }
  }

  if (uMsg == WM_DEVICE_ATTACH || uMsg == WM_DEVICE_DETACH) {
    // Handled even while the system sleeps (kept for the resume) and while the program ends (nothing
    // is done then, but the discovery thread waiting in SendMessage is released).
    bHandled = TRUE;
    return HandleDeviceChange(uMsg == WM_DEVICE_ATTACH, wParam, lParam);
  }
  if (!g_bSystemAwake || m_Exiting) return 0;

  if (DispatchHookMessage(uMsg, wParam, lParam)) return 0;
  if (uMsg == Game_Start || uMsg == Game_End || uMsg == Game_Kill || uMsg == Game_Death) {
    OnGameEvent(wParam, lParam);
    return 0;
  }

  switch (uMsg) {
    case WM_UI_DPI_NOTIFY: DebugLog(L"界面 DPI 1发生变化"); break;
    case WM_TIMER: OnTimer(uMsg, wParam, lParam, bHandled); break;
    case WM_KEY_CAPTURE_HOOK: OnKeyCaptureHook(wParam); break;
    case WM_DPICHANGED: {
      m_pm.SetDPI(LOWORD(wParam));
      m_pm.ResetDPIAssets();
      if (const RECT* suggested = reinterpret_cast<const RECT*>(lParam))
        ::SetWindowPos(m_hWnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      CenterWindow();
      if (m_pm.GetRoot() != nullptr) m_pm.GetRoot()->NeedUpdate();
      DebugLog(L"界面 DPI 发生变化");
      break;
    }
    case WM_TRAY_NOTIFY: OnTrayNotify(lParam); break;
    case WM_MENU_CLICK: {
      // The record comes from our own menu only (the message never crosses processes).
      if (wParam != 0) {
        auto* record = reinterpret_cast<MenuCmd*>(wParam);
        WCHAR name[256];
        wcsncpy(name, record->szName, 255);
        name[255] = 0;
        CPaintManagerUI::DeletePtr(record);
        if (SameName(name, L"exit")) ExitProgram();
        else OnMenuCommand(name);
      }
      bHandled = TRUE;
      return 0;
    }
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (data == nullptr || data->cbData == 0 || data->lpData == nullptr) break;
      if (data->dwData == 1 && data->cbData <= sizeof(m_Spectrum)) {
        memcpy(m_Spectrum, data->lpData, data->cbData);
        OnAudioSpectrum();
      } else if (data->dwData == 2 && data->cbData <= sizeof(m_KeyboardMusicBlock)) {
        memcpy(m_KeyboardMusicBlock, data->lpData, data->cbData);
        OnAudioKeyboardBlock();
      }
      break;
    }
    case WM_DISPLAYCHANGE:
      DebugLog(L"显示器分辨率发生变化");
      m_DisplayChanged = 1;
      OnDisplayChange();
      break;
    case WM_SHOW_SETTING_PROGRESS:
      if (CControlUI* progress = m_pm.FindControl(L"setting_progress")) progress->SetVisible(true);
      break;
    case WM_LANGUAGE_CHANGED:
      ApplyLanguage(static_cast<int>(wParam));
      RefreshLanguageTexts();
      break;
    case WM_OPEN_UPDATE_WINDOW: OpenSettingsWindow(1); break;
    case WM_UPDATE_BADGE_CLEAR:
      if (m_SetButton != nullptr) m_SetButton->SetForeImage(L"");
      break;
    case WM_SAVE_FAILED: OnSaveFailed(); break;
    case WM_DEVICE_SILENT: OnDeviceSilent(wParam, lParam); break;
    case WM_DEVICE_PROFILE_TAKEN: OnDeviceProfileTaken(wParam, lParam); break;
    case WM_LINK_STATE: OnLinkState(wParam, lParam); break;
    case WM_FIRMWARE_VERSION: CheckFirmwareUpgrade(wParam, lParam); break;
    default: break;
  }
  bHandled = FALSE;
  return 0;
}

void CMainWnd::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;  // the UI library still runs its own timers
  const UINT id = static_cast<UINT>(wParam);
  switch (id) {
    case TIMER_DPI_LAYOUT:
      ::KillTimer(m_hWnd, id);
      ApplyWindowDpi();
      ::InvalidateRect(m_hWnd, nullptr, TRUE);
      break;
    case TIMER_TRAY_MENU:
      ::KillTimer(m_hWnd, id);
      ShowTrayMenu();
      break;
    case TIMER_PROFILE_APPLY:
      ::KillTimer(m_hWnd, id);
      ApplySelectedProfile();
      break;
    case TIMER_GAME_LIGHT_RESTORE:
      ::KillTimer(m_hWnd, id);
      RestoreGameLight();
      break;
    case TIMER_PROFILE_SHARE:
      ::KillTimer(m_hWnd, id);
      WriteOwedShares();
      break;
    default: break;
  }
}

void CMainWnd::Notify(TNotifyUI& msg) {
  const CDuiString& type = msg.sType;
  if (DebugLogListening() && _wcsicmp(type.GetData(), L"timer") != 0) {
    DebugLog(type.GetData());
    DebugLog(msg.pSender != nullptr ? msg.pSender->GetName().GetData() : L"");
  }
  if (type == L"click_wpremove" || type == L"click_wpedit") return;
  if (type == L"windowinit") OnWindowInit();
  else if (type != L"click_wpadd" && type != L"click_wpselect") RouteNotification(msg);
  WindowImplBase::Notify(msg);
}

void CMainWnd::OnTrayNotify(LPARAM mouseMessage) {
  if (mouseMessage == WM_RBUTTONUP) {
    ::SetTimer(m_hWnd, TIMER_TRAY_MENU, 10, nullptr);
    return;
  }
  if (mouseMessage != WM_LBUTTONUP) return;
  int first = 0, count = 0;
  CControlUI* noDevice = m_pm.FindControl(L"No_device_Link");
  if (noDevice != nullptr) {
    if (!GetVisibleDeviceOptions(&first, &count)) noDevice->SetVisible(true);
    else if (g_bFirmwareCurrent) noDevice->SetVisible(false);
  }
  const bool wasShown = ::IsWindowVisible(m_hWnd) && !::IsIconic(m_hWnd);
  CloseChildWindows();
  ::ShowWindow(m_hWnd, wasShown ? SW_HIDE : SW_SHOW);
  const int paused = wasShown ? 1 : 0;
  if (!wasShown) {
    ApplyWindowDpi();
    ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    RaiseWindow();
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  }
  for (CMoraventUSBDevice* page : m_MousePages) page->SetPowerPollPaused(paused);
  for (CMoraventUSBDevice* page : m_KeyboardPages) page->SetPowerPollPaused(paused);
  if (!wasShown) {
    if (m_pm.GetRoot() != nullptr) m_pm.GetRoot()->NeedUpdate();
    m_pm.NeedUpdate();
  }
}

void CMainWnd::ShowTrayMenu() {
  CSkinFrame::CloseFramesOf(m_hWnd);  // it would stay over the menu
  delete m_TrayMenu;
  m_TrayMenu = new CMenuWnd;
  POINT point{0, 0};
  ::GetCursorPos(&point);
  DWORD alignment = eMenuAlignment_Left | eMenuAlignment_Top;
  GetTrayMenuPosition(point, alignment);
  m_TrayMenu->Init(nullptr, L"menu.xml", point, &m_pm, nullptr, alignment);
}

void CMainWnd::GetTrayMenuPosition(POINT& point, DWORD& alignment) {
  HWND taskbar = ::FindWindowW(L"Shell_TrayWnd", L"");
  RECT rc{0, 0, 0, 0};
  if (taskbar == nullptr || !::GetWindowRect(taskbar, &rc)) return;
  const LONG width = rc.right - rc.left;
  const LONG height = rc.bottom - rc.top;
  if (rc.left == 0 && rc.top == 0) {
    if (height < width) {  // along the top
      point.y = height + 1;
      alignment = 12;
    } else if (height > width) {  // along the left
      point.x = width + 1;
      alignment = 18;
    }
  } else if (rc.left == 0 && rc.top > 0) {  // along the bottom
    point.y = rc.top - 20;
    alignment = 24;
  } else if (rc.left > 0 && rc.top == 0) {  // along the right
    point.x = rc.left - 1;
    alignment = 24;
  }
}

void CMainWnd::OnMenuCommand(LPCWSTR item) {
  if (item == nullptr) return;
  if (SameName(item, L"about_menu")) OpenAboutWindow();
  else if (SameName(item, L"setwnd_menu")) OpenSettingsWindow(1);
  else RunMacroMenuCommand(item);
}

void CMainWnd::ShowMacroActionMenu(TNotifyUI& msg) {
  if (msg.pSender == nullptr || !SameName(msg.pSender->GetName().GetData(), L"macro_action")) return;
  // A recording selects each row it adds as the active one: that is no request for the menu.
  if (m_MacroRecording) return;
  delete m_ActionMenu;
  m_ActionMenu = new CMenuWnd;
  POINT point{0, 0};
  ::GetCursorPos(&point);
  m_ActionMenu->Init(nullptr, L"XML\\Menus\\macro_action_menu.xml", point, &m_pm, nullptr,
                     eMenuAlignment_Left | eMenuAlignment_Top);
}

namespace {

void ApplyPageLight(CMoraventUSBDevice* page, const LightParams& params) {
  DWORD words[4];
  params.ToWords(words);
  page->SetLightParams(words[0], words[1], words[2], words[3]);
  page->SaveProfile();
  page->ApplyLightSettings();
  page->WriteChange(CMoraventUSBDevice::ShareBlock);
}

}  // namespace

void CMainWnd::OnGameEvent(WPARAM variant, LPARAM lightMode) {
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (page != nullptr && variant <= 2) {
    page->SetLightSync(false);
    SelectPanelLightMode(page, static_cast<int>(lightMode));
    LightParams params = page->GetLightParams();
    if (variant == 0) {
      const BYTE current = params.LightMode;
      params.OldLedMode = current == 0 || current > 20 ? 1 : current;
    }
    params.LightMode = static_cast<BYTE>(lightMode & 0xFF);
    ApplyPageLight(page, params);
  }
  // A new event within the time moves the restore on.
  ::SetTimer(m_hWnd, TIMER_GAME_LIGHT_RESTORE, 5000, nullptr);
}

void CMainWnd::RestoreGameLight() {
  CMoraventUSBDevice* page = GetCurrentDevice();
  if (page == nullptr) return;
  page->SetLightSync(false);
  LightParams params = page->GetLightParams();
  SelectPanelLightMode(page, params.OldLedMode);
  params.LightMode = params.OldLedMode;
  ApplyPageLight(page, params);
}

void CMainWnd::OnDisplayChange() { ApplyWindowDpi(); }

void CMainWnd::BroadcastLightControl(int on) {
  for (const DevicePageList* list : {&m_MousePages, &m_MousePadPages, &m_KeyboardPages})
    for (CMoraventUSBDevice* page : *list) page->SetHostLightControl(on);
}

void CMainWnd::BroadcastWindowActive(int active) {
  for (const DevicePageList* list : {&m_MousePages, &m_MousePadPages, &m_KeyboardPages})
    for (CMoraventUSBDevice* page : *list) page->SetWindowActive(active);
}

void CMainWnd::CloseChildWindows() {
  for (HWND child : {m_SettingsWnd, m_AboutWnd, m_ColorWnd, m_AudioStyleWnd})
    if (child != nullptr) ::SendMessageW(child, WM_CLOSE, 0, 0);
}

void CMainWnd::SetPagesMultiDevice(int flag) {
  for (const DevicePageList* list : {&m_KeyboardPages, &m_MousePages, &m_MousePadPages, &m_HeadsetPages}) {
    for (CMoraventUSBDevice* page : *list) {
      SetPanelSameModeEnabled(page, flag);
      if (flag == 0) page->SetLightSync(false);
    }
  }
}

void CMainWnd::UpdateSelectedDevice() {
  std::vector<CDeviceOptionUI*> entries = DeviceEntries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]->IsDeviceSelected()) continue;
    m_SelectedEntry = static_cast<int>(i);
    // The window's tabs follow the panel the page shows (its page is shown after this report).
    if (CMoraventUSBDevice* page = entries[i]->GetDevice()) ShowOperationTab(page->GetFunctionMode());
    const CDuiString name = entries[i]->GetPowerTabName();
    CControlUI* layout = name.IsEmpty() ? nullptr : m_pm.FindControl(name);
    if (layout == nullptr) return;
    const int index = entries[i]->GetPowerTabIndex();
    if (index < 0) {
      layout->SetVisible(false);
    } else {
      layout->SetVisible(true);
      if (auto* tabs = dynamic_cast<CTabLayoutUI*>(layout)) tabs->SelectItem(index);
    }
    return;
  }
}

void CMainWnd::SelectPreviousDevice() {
  std::vector<CDeviceOptionUI*> entries = DeviceEntries();
  int lastVisible = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i]->IsDeviceSelected()) {
      if (lastVisible >= 0) SelectDeviceOption(lastVisible, true, true);
      return;
    }
    if (entries[i]->IsShown()) lastVisible = static_cast<int>(i);
  }
}

void CMainWnd::SelectNextDevice() {
  std::vector<CDeviceOptionUI*> entries = DeviceEntries();
  bool afterSelected = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (afterSelected && entries[i]->IsShown()) {
      SelectDeviceOption(static_cast<int>(i), true, true);
      return;
    }
    if (entries[i]->IsDeviceSelected()) afterSelected = true;
  }
}

void CMainWnd::OpenAboutWindow() {
  if (m_AboutWnd != nullptr) return;
  CAboutWnd about;
  if (about.Create(m_hWnd, L"  ", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 572) == nullptr) {
    DebugLog(L"the About window could not be created");
    return;
  }
  about.ShowVersion(L"");
  m_AboutWnd = about.GetHWND();
  about.CenterWindow();
  about.ShowModal();
  m_AboutWnd = nullptr;
}
