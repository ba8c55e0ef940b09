// CMainWnd: construction, the two start-up steps, showing the window, the stop of the workers and the
// one orderly way out, the data folders and destruction.
#include "MainWnd.h"

#include <process.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <atomic>
#include <string>

#include "AppFolders.h"
#include "AppGlobals.h"
#include "ControlClasses.h"
#include "DebugLog.h"
#include "DeviceOptionUI.h"
#include "JsonFile.h"
#include "ModelTables.h"
#include "MsgWnd.h"
#include "MoraventUSBDevice.h"
#include "PumpedThreadWait.h"
#include "SkinFrame.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

constexpr UINT kMainIcon = 107;

}  // namespace

DUI_BEGIN_MESSAGE_MAP(CMainPage, CNotifyPump)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, CMainPage::OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, CMainPage::OnSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMCLICK, CMainPage::OnItemClick)
DUI_END_MESSAGE_MAP()

DUI_BEGIN_MESSAGE_MAP(CMainWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMACTIVATE, CMainWnd::OnItemActivate)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SETFOCUS, CMainWnd::OnEditSetFocus)
DUI_END_MESSAGE_MAP()

namespace {

// The window that tells the user of a failed save; null while there is none.
std::atomic<HWND> g_saveFailureWindow{nullptr};

// Set while a notice is posted or shown: the files that fail in one go (a profile, its list, the device
// record) are told of in one notice.
std::atomic<bool> g_saveNoticePending{false};

// Called by the file writer on whichever thread failed; the window shows the notice on its own thread.
void TellOfFailedSave(const CDuiString& path) {
  DebugLog(std::wstring(L"a save failed, the old file is kept: ") + path.GetData());
  HWND window = g_saveFailureWindow.load();
  if (window == nullptr || g_saveNoticePending.exchange(true)) return;
  if (!::PostMessageW(window, WM_SAVE_FAILED, 0, 0)) g_saveNoticePending.store(false);
}

}  // namespace

CMainWnd::CMainWnd() : m_MainPage(&m_pm) {
  AddVirtualWnd(L"mainpage", &m_MainPage);
  // The program entry has done so already; a window made without it keeps its messages all the same.
  RegisterWindowMessages();
}

CMainWnd::~CMainWnd() {
  // A window deleted without the way out still leaves no worker behind that could reach it.
  if (!m_WorkersStopped) StopWorkerThreads();
  CMenuWnd::DestroyMenu();
  delete m_TrayMenu;
  delete m_ActionMenu;
  RemoveVirtualWnd(L"mainpage");
  GetSkinChangedObserver().RemoveReceiver(this);
  if (g_hMainWnd == m_hWnd) g_hMainWnd = nullptr;
  StopSaveFailureNotice();
  m_MousePages.clear();
  m_KeyboardPages.clear();
  m_MousePadPages.clear();
  m_HeadsetPages.clear();
  m_PowerPanels.clear();
}

CControlUI* CMainWnd::CreateControl(LPCTSTR pstrClass) { return CreateControlForTag(pstrClass, &m_pm); }

HRESULT CMainWnd::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return E_NOTIMPL; }

HRESULT CMainWnd::GetHostInfo(DOCHOSTUIINFO* pInfo) {
  if (pInfo == nullptr) return E_POINTER;
  pInfo->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO | DOCHOSTUIFLAG_NO3DOUTERBORDER;
  return S_OK;
}

void CMainWnd::InitWindow() {
  DebugLog(L"InitWindow");
  CResourceManager::GetInstance()->SetTextQueryInterface(this);
  CResourceManager::GetInstance()->LoadLanguage(L"lan_cn.xml");
  GetSkinChangedObserver().Subscribe(this);

  m_CloseButton = m_pm.FindControl(L"closebtn");
  m_MaxButton = m_pm.FindControl(L"maxbtn");
  m_RestoreButton = m_pm.FindControl(L"restorebtn");
  m_MinButton = m_pm.FindControl(L"minbtn");
  m_SkinButton = m_pm.FindControl(L"skinbtn");
  m_GameModeButton = m_pm.FindControl(L"gamemodebtn");
  m_CloudButton = m_pm.FindControl(L"cloudbtn");
  m_SmartEyesButton = m_pm.FindControl(L"smarteyesbtn");
  m_SetButton = m_pm.FindControl(L"setbtn");
  m_PerformanceTab = dynamic_cast<COptionUI*>(m_pm.FindControl(L"performance_Op_tab"));
  m_KeyTab = dynamic_cast<COptionUI*>(m_pm.FindControl(L"key_Op_tab"));
  m_MacroTab = dynamic_cast<COptionUI*>(m_pm.FindControl(L"macro_Op_tab"));
  m_SystemTab = dynamic_cast<COptionUI*>(m_pm.FindControl(L"system_Op_tab"));
  m_AboutTab = dynamic_cast<COptionUI*>(m_pm.FindControl(L"About_Op_tab"));

  g_hMainWnd = m_hWnd;
  SetIcon(kMainIcon);
  m_TrayIcon.CreateTrayIcon(m_hWnd, kMainIcon, kProductKey, 0);
}

int CMainWnd::Receive(SkinChangedParam param) {
  CControlUI* root = m_pm.FindControl(L"root");
  if (root == nullptr) return 1;
  if (param.bColor) {
    root->SetBkColor(param.bkcolor);
    root->SetBkImage(L"");
  } else {
    root->SetBkColor(0);
    root->SetBkImage(param.bgimage);
  }
  return 1;
}

void CMainWnd::OnWindowInit() {
  if (m_WorkerThreads[kDiscoverySlot] != nullptr || m_Exiting) return;  // once
  AdmitFilteredWindowMessages();
  // From the first profile the pages load on, a failed save reaches the user.
  g_saveFailureWindow.store(m_hWnd);
  CJsonFile::SetWriteFailureListener(TellOfFailedSave);
  DWORD recipients = BSM_APPLICATIONS;
  BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, WM_LIGHT_CONTROL_STATE_MSG, 1, 1);
  ApplyLanguage(LoadLanguageSetting());

  m_HidInterfaces.assign(HidInterfaceTable, HidInterfaceTable + HidInterfaceTableCount);
  CreateInitialPages();
  ShowOperationTabOfShownPage();
  g_ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  g_ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  ShowWindow(false);

  for (int i = 0; i < kWorkerSlots; ++i) {
    m_StopEvents[i] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_WorkerArgs[i] = new WorkerThreadArgs{this, m_StopEvents[i]};
  }
  m_WorkerThreads[kDiscoverySlot] = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, DeviceGrabThread, m_WorkerArgs[kDiscoverySlot], 0, nullptr));
  m_WorkerThreads[kLightSyncSlot] = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, &CMainWnd::LightSyncThread, m_WorkerArgs[kLightSyncSlot], 0, nullptr));
  for (int slot : {kDiscoverySlot, kLightSyncSlot})
    if (m_WorkerThreads[slot] == nullptr) DebugLog(L"worker thread " + std::to_wstring(slot) + L" did not start");

  ::SetTimer(m_hWnd, TIMER_DPI_LAYOUT, 100, nullptr);
  LoadAudioStyle();
}

void CMainWnd::CreateInitialPages() {
  for (int model = 0; model < 3 && model < DeviceOptionTableCount; ++model) {
    const DeviceOptionRecord& option = DeviceOptionTable[model];
    const int row = FindHidInterfaceRow(option.vendorId, option.productId, option.deviceType, option.deviceSubType);
    if (row < 0) continue;
    const int subType = option.deviceSubType;
    switch (HidInterfaceTable[row].interfaceType) {
      case 1:
      case 9: CreateKeyboardDevicePage(row, subType); break;
      case 2:
      case 6: CreateMouseDevicePage(row, subType); break;
      case 3: CreateMousePadDevicePage(row, subType); break;
      case 7: CreateHeadsetDevicePage(row, subType); break;
      default: break;
    }
  }
}

void CMainWnd::RaiseWindow() {
  // To the front without staying on top.
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CMainWnd::ShowMainWindow() {
  if (m_Exiting) return;
  int first = 0, count = 0;
  ShowNoDeviceState(!GetVisibleDeviceOptions(&first, &count));
  for (CMoraventUSBDevice* page : m_MousePages) page->SetPowerPollPaused(0);
  for (CMoraventUSBDevice* page : m_KeyboardPages) page->SetPowerPollPaused(0);
  ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  RaiseWindow();
}

bool CMainWnd::WaitForWorker(int slot) {
  const PumpedWaitEnd end = WaitForThreadPumping(m_WorkerThreads[slot], kWorkerStopWaitMs, kWorkerStopLimitMs,
                                                 [] { DebugLog(L"所有对象处于非激发状态，超时\n"); });
  if (end == PumpedWaitEnd::Failed) {
    DebugLog(L"错误\n");
    DebugLog(std::to_wstring(slot));
  }
  if (end == PumpedWaitEnd::Ended) DebugLog(L"所有对象处于激发状态\n");
  return end == PumpedWaitEnd::Ended;
}

void CMainWnd::StopWorkerThreads() {
  if (m_WorkersStopped) return;
  m_WorkersStopped = true;
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::ShowWindow(m_hWnd, SW_HIDE);
  // The helper's last commands are handed to its sender first: it sends them before it ends, each
  // within its time-out, while this thread pumps in the join.
  StopAudioHelper();
  for (HANDLE event : m_StopEvents)
    if (event != nullptr) SetEvent(event);
  for (int slot = 0; slot < kWorkerSlots; ++slot) {
    bool ended = true;
    if (m_WorkerThreads[slot] != nullptr) {
      ended = WaitForWorker(slot);
      if (!ended) {
        // It is not terminated: it keeps its block, its event and its handle until the process ends.
        DebugLog(L"worker thread " + std::to_wstring(slot) + L" did not end; left to end by itself");
        continue;
      }
      CloseHandle(m_WorkerThreads[slot]);
      m_WorkerThreads[slot] = nullptr;
    }
    if (m_StopEvents[slot] != nullptr) CloseHandle(m_StopEvents[slot]);
    m_StopEvents[slot] = nullptr;
    delete m_WorkerArgs[slot];
    m_WorkerArgs[slot] = nullptr;
  }
}

void CMainWnd::ExitProgram() {
  if (m_Exiting) return;
  m_Exiting = true;
  DebugLog(L"退出测试");
  EndHookSessions();  // no key stays held by a hook of a program that goes
  // No new device work starts: the window's timers and the entries' timers end here.
  for (UINT timer : {TIMER_DPI_LAYOUT, TIMER_TRAY_MENU, TIMER_PROFILE_APPLY, TIMER_GAME_LIGHT_RESTORE, TIMER_PROFILE_SHARE})
    ::KillTimer(m_hWnd, timer);
  KeepOwedShares();
  m_pm.RemoveAllTimers();
  CloseChildWindows();
  CSkinFrame::CloseFramesOf(m_hWnd);
  StopWorkerThreads();
  // An exchange waiting on a silent device is cancelled.
  for (CMoraventUSBDevice* page : AllPages()) page->StopPageThreads();
  // The devices run their own lighting again.
  BroadcastLightControl(0);
  m_TrayIcon.DeleteTrayIcon();
  if (!m_Destroying && m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  PostQuitMessage(0);
}

LRESULT CMainWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // Every way the window goes takes the one way out.
  m_Destroying = true;
  StopSaveFailureNotice();
  ExitProgram();
  m_TrayIcon.DeleteTrayIcon();
  bHandled = FALSE;
  return 0;
}

LRESULT CMainWnd::OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT CMainWnd::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT CMainWnd::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT CMainWnd::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

// Every click is routed by Notify (the close button only hides the window, the program stays in the
// tray); the window base's handling of the caption buttons would send their commands a second time.
void CMainWnd::OnClick(TNotifyUI&) {}

void CMainWnd::StopSaveFailureNotice() {
  HWND self = m_hWnd;
  if (g_saveFailureWindow.compare_exchange_strong(self, nullptr)) {
    CJsonFile::SetWriteFailureListener(nullptr);
    g_saveNoticePending.store(false);  // a notice still posted goes with the window
  }
}

void CMainWnd::OnSaveFailed() {
  // The writer tells of each file once per spell of failures, so the notice comes once, not at every
  // edit. The files of one action share it: what fails while it is up (the device record written when
  // the device took the change, which arrives during the notice) is told by the notice on screen.
  ShowMessageBox(m_hWnd, L"", L"message_text_save_failed", m_Dpi, 1, 0);
  g_saveNoticePending.store(false);
}

void CMainWnd::OnDeviceSilent(WPARAM model, LPARAM cause) {
  // Another page's device (a change of a profile both pages show): the user hears of it on that page.
  CMoraventUSBDevice* current = GetCurrentDevice();
  for (CMoraventUSBDevice* page : AllPages())
    if (page != current && page->GetModelIndex() == static_cast<int>(model)) {
      m_PendingMissNotices.emplace(page, cause);
      DebugLog(L"the device of another page missed a change; it is told when its page is shown");
      return;
    }
  // Macros the device has no room for: by how much, as the window's own measure tells it.
  if (cause == static_cast<LPARAM>(CMoraventUSBDevice::MissCause::NoRoom) && current != nullptr &&
      current->GetModelIndex() == static_cast<int>(model) && current->LastMacroExcess() > 0) {
    ReportMacroOutcome(current->LastMacroExcess());
    return;
  }
  // A silent device, or one that answered but did not take the change (not in reach, refused, a failed
  // write).
  ShowMessageBox(m_hWnd, L"", cause == 0 ? L"message_text_device_silent" : L"message_text_device_not_taken", m_Dpi, 1, 0);
}

void CMainWnd::OnDeviceProfileTaken(WPARAM model, LPARAM parts) {
  const unsigned shared = static_cast<unsigned>(parts) & (CMoraventUSBDevice::ShareBlock | CMoraventUSBDevice::ShareKeys);
  for (CMoraventUSBDevice* page : AllPages())
    if (page->GetModelIndex() == static_cast<int>(model)) {
      ShareProfileParts(page, shared);
      return;
    }
}

CDuiString CMainWnd::GetDefaultDataDir() { return GetDefaultDataFolder(); }

CDuiString CMainWnd::GetUserDataDir() { return GetUserDataFolder(); }

std::vector<CMoraventUSBDevice*> CMainWnd::AllPages() const {
  std::vector<CMoraventUSBDevice*> pages;
  for (const DevicePageList* list : {&m_KeyboardPages, &m_MousePages, &m_MousePadPages, &m_HeadsetPages})
    pages.insert(pages.end(), list->begin(), list->end());
  return pages;
}

bool CMainWnd::AreDeviceExchangesUnderWay() const {
  if (IsProfileShareOwed()) return true;
  for (CMoraventUSBDevice* page : AllPages())
    if (page->IsCatchingUp()) return true;
  return false;
}

// The Control Panel's mouse (0) or keyboard (1) applet; the platform does not run applets and says so.
unsigned WINAPI DeviceSettingsThread(void* argument) {
  const auto which = reinterpret_cast<uintptr_t>(argument);
  if (which == 0)
    ShellExecuteW(nullptr, L"open", L"rundll32.exe", L"shell32.dll,Control_RunDLL main.cpl @1", nullptr, SW_SHOW);
  else if (which == 1)
    ShellExecuteW(nullptr, L"open", L"rundll32.exe", L"shell32.dll,Control_RunDLL main.cpl @0", nullptr, SW_SHOW);
  ExitThread(0);
  return 0;
}
