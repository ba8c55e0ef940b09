// CMainWnd: the program's main window. It owns the control tree built from "XML_MAIN" with the device
// pages, their list entries and power panels, the runtime copy of the HID interface rows, the worker
// threads of discovery and light sync, the tray icon and the pop-up menus. Everything here runs on the
// UI thread; the workers reach it only through messages.
#pragma once
#include <UIlib.h>

#include <vector>

#include "DeviceGrabThread.h"
#include "HidInterfaceRecord.h"
#include "JsonFile.h"
#include "SkinChangeObserver.h"
#include "UpdateComponents.h"

class CMoraventUSBDevice;
class CDeviceOptionUI;
class CMpDevicePowerUI;

// The pages of one device family, in creation order. Not owning: the control tree owns the pages.
using DevicePageList = std::vector<CMoraventUSBDevice*>;

// The main window's timers (Win32 timers on the window; each one-shot).
enum MainWindowTimer : UINT {
  TIMER_DPI_LAYOUT = 1011,
  TIMER_TRAY_MENU = 1032,
  TIMER_PROFILE_APPLY = 1055,
  TIMER_GAME_LIGHT_RESTORE = 1066,
};

// Registered as the virtual window "mainpage": notifications of its controls end here.
class CMainPage : public DuiLib::CNotifyPump {
 public:
  explicit CMainPage(DuiLib::CPaintManagerUI* manager) : m_pm(manager) {}
  void OnClick(DuiLib::TNotifyUI&) {}
  void OnSelectChanged(DuiLib::TNotifyUI&) {}
  void OnItemClick(DuiLib::TNotifyUI&) {}

  DUI_DECLARE_MESSAGE_MAP()

 private:
  DuiLib::CPaintManagerUI* m_pm;
};

class CMainWnd : public DuiLib::WindowImplBase, public SkinChangedReceiver {
 public:
  static constexpr int kWorkerSlots = 20;
  static constexpr int kDiscoverySlot = 0;
  static constexpr int kLightSyncSlot = 8;
  static constexpr DWORD kWorkerStopWaitMs = 1000;     // then the time-out is logged
  static constexpr DWORD kWorkerStopLimitMs = 10000;   // a thread still running then keeps its block
  static constexpr int kLinkQueryTries = 26;
  static constexpr DWORD kLinkQueryPauseMs = 50;
  static constexpr DWORD kLinkQueryBudgetMs = 1500;    // then the entry's link-watch timer takes over

  CMainWnd();
  ~CMainWnd() override;

  // ---- Construction and start-up ----
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  int Receive(SkinChangedParam param) override;
  void OnWindowInit();
  void CreateInitialPages();
  void ShowMainWindow();
  // Hides the window and stops every worker; pumps this thread's messages meanwhile.
  void StopWorkerThreads();
  // The one way out: child windows closed, workers and page threads stopped, host lighting handed back,
  // tray icon removed, then the window is destroyed and the message loop ends.
  void ExitProgram();
  bool IsExiting() const { return m_Exiting; }
  DuiLib::CDuiString GetDefaultDataDir();
  DuiLib::CDuiString GetUserDataDir();

  // ---- Dispatch, timers, tray and menus ----
  void Notify(DuiLib::TNotifyUI& msg) override;
  virtual void OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  void ShowTrayMenu();
  static void GetTrayMenuPosition(POINT& point, DWORD& alignment);
  void OnMenuCommand(LPCWSTR item);
  void ShowMacroActionMenu(DuiLib::TNotifyUI& msg);
  void OnGameEvent(WPARAM variant, LPARAM lightMode);
  void RestoreGameLight();
  void OnDisplayChange();
  void OnTrayNotify(LPARAM mouseMessage);
  void BroadcastLightControl(int on);
  void BroadcastWindowActive(int active);
  void CloseChildWindows();
  void SetPagesMultiDevice(int flag);
  void UpdateSelectedDevice();
  void SelectPreviousDevice();
  void SelectNextDevice();
  void OpenAboutWindow();

  // ---- Attach, detach and page creation ----
  void OnDeviceAttach(WPARAM row, LPARAM record);
  void OnDeviceDetach(WPARAM row, LPARAM record);
  int CreateMouseDevicePage(int row, int subType);
  int CreateKeyboardDevicePage(int row, int subType);
  int CreateMousePadDevicePage(int row, int subType);
  int CreateHeadsetDevicePage(int row, int subType);
  // The connects return false when an open failed: the discovery thread then frees the row and tries again.
  bool ConnectMouseDevice(int row);
  bool ConnectKeyboardDevice(int row);
  bool ConnectMousePadDevice(int row);
  bool ConnectHeadsetDevice(int row);
  void OnMouseDeviceLost(int row);
  void OnKeyboardDeviceLost(int row);
  void OnMousePadDeviceLost(int row);
  void OnHeadsetDeviceLost(int row);
  bool IsPartnerInterfaceAttached(int row) const;
  bool FindPartnerPage(int row);
  void QueryLinkMode(int row, int subType);
  bool OpenDeviceObjects(int row, int typeCode);
  void CloseDeviceObjects(int row, int typeCode);

  // ---- Device list selection and link state ----
  void SelectDeviceOption(int position, bool show, bool select);
  void HideDeviceOption(int position);
  bool GetVisibleDeviceOptions(int* first, int* count);
  CMoraventUSBDevice* GetCurrentDevice();
  void OnLinkState(WPARAM position, LPARAM state);
  void ShowOperationTab(int tab);
  void EnableDeviceControls(bool includeList, bool enabled);
  bool AreDeviceControlsEnabled() const { return m_DeviceControlsEnabled; }

  // ---- Entry points of later parts (each does nothing yet) ----
  // Language and window scale.
  int LoadLanguageSetting();
  void ApplyLanguage(int index);
  void ApplyWindowDpi();
  // Hook bridge: the own hook and Inputtap messages, and key capture on or off.
  bool DispatchHookMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  void OnKeyCaptureHook(WPARAM install);
  void StopMacroRecording();
  // Notification routing and the actions of the pages.
  void RouteNotification(DuiLib::TNotifyUI& msg);
  void OnItemActivate(DuiLib::TNotifyUI& msg);
  void OnEditSetFocus(DuiLib::TNotifyUI& msg);
  void RunMacroMenuCommand(LPCWSTR item);
  void OnPollingRateSelect(int option);
  // Lighting across devices and the audio-capture helper.
  static unsigned WINAPI LightSyncThread(void* args);
  void LoadAudioStyle();
  void StopAudioHelper();
  void StopPageLightThreads();
  void SelectPanelLightMode(CMoraventUSBDevice* page, int mode);
  void SetPanelSameModeEnabled(CMoraventUSBDevice* page, int flag);
  void OnAudioSpectrum();
  void OnAudioKeyboardBlock();
  // Firmware check and the model list of the tool window.
  void CheckFirmwareUpgrade(WPARAM productId, LPARAM version);
  void SendModelList();
  // Settings and update window (MainWndUpdate.cpp): centre 0 places it under the main window's top right
  // corner, else in the middle. The list holds one record per component with the versions of now.
  void OpenSettingsWindow(int centre);
  void BuildUpdateComponentList();
  const std::vector<UpdateComponentRecord>& UpdateComponents() const { return m_UpdateComponents; }
  // The skin frame under "skinbtn"; it deletes itself when it loses the focus.
  void OpenSkinFrame();
  // The user's audio-reactive light file from the default data (the audio-reactive lighting fills it).
  void ResetAudioFile();

  // ---- Profile actions (MainWndProfileActions.cpp) ----
  // Each works on the current page's profile control; a question comes first, and a cancel changes nothing.
  void RestoreDeviceDefaults();
  void NewProfile();
  void DeleteProfile();
  void ExportProfile();
  void ImportProfile();
  void CopyProfile();
  void ResetProfile();
  void RenameProfile();
  // Runs for TIMER_PROFILE_APPLY, 400 ms after the last selection in "device_profile_combo".
  void ApplySelectedProfile();
  void ToggleProfileMenu();
  void SelectOperationTab(int tab);
  // Deletes the colour dialog's user file ("color_option_info.config" in the user data folder).
  void DeleteColorOptionFile();
  // Tells the user what a macro upload outcome means: -1 "message_text_7", n > 0 "message_text_16" with n
  // in place of its number token. True for 0 (sent, or nothing to send).
  bool ReportMacroOutcome(int outcome);
  // The language text of a key through the window's hidden label "str_test" (the key when it is missing).
  DuiLib::CDuiString ResolveLanguageText(LPCTSTR key);

  // ---- Key assignment and picture selection (MainWndKeyActions.cpp) ----
  void OnKeyButtonClick(int key);
  void AssignPanelFunctionToKey();
  void ShowKeyDefault();
  void CancelKeyEdit();
  void UploadKeyAssignments();
  void OnKeyFunctionSelect();
  void OnMacroRepeatSelect();
  void OnModifierCheck(int modifier);
  void ApplyKeySelection(DuiLib::CControlUI* sender);
  void ApplyLightKeySelection(DuiLib::CControlUI* sender);
  // The save buttons of a keyboard or mouse page's key-assignment panel.
  void SetPageSaveButtons(CMoraventUSBDevice* page, bool enabled);

  // ---- Recoil and headset actions (MainWndRecoilHeadset.cpp) ----
  // Each takes the current page and acts only on a mouse page (recoil) or a headset page (headset).
  void OnGunSelect(int gun);
  void OnBulletSelect(int bullet);
  void StepBullet(int next);
  void SaveBulletEdit();
  void OnBulletXCheck();
  void OnBulletYCheck();
  void UploadShootData();
  void ResetShootGun();
  void ImportShootData();
  void ExportShootData();
  void ToggleMagicVoice();
  void OnMagicVoiceSelect(int voice);
  void ToggleMicInMute();
  void OnMicInVolume();
  void ToggleMicMonitorMute();
  void OnMicMonitorVolume();
  void OnEqBandChanged(int band);
  void OnEqPresetSelect(int preset);
  void OnCustomEqSelect();
  void SaveCustomEq();
  void DeleteCustomEq();
  // The common file dialogs of the import and export actions: the filter as display text and pattern
  // ("Shoot Files(*.shoot)", "*.shoot;"). True when a path was chosen; the save dialog asks before an
  // existing file is replaced.
  bool ShowOpenFileDialog(LPCWSTR filterText, LPCWSTR filterPattern, HWND owner, DuiLib::CDuiString& path);
  bool ShowSaveFileDialog(LPCWSTR filterText, LPCWSTR filterPattern, HWND owner, DuiLib::CDuiString& path);
  // A run-time row for a device the static table does not list (the mouse pad, the headset): its page is
  // then made and connected as at an attach of that row. Returns the row's index.
  int AddInterfaceRow(const HidInterfaceRecord& row);

  // ---- State read by tests and handlers ----
  const std::vector<HidInterfaceRecord>& HidInterfaces() const { return m_HidInterfaces; }
  const DevicePageList& MousePages() const { return m_MousePages; }
  const DevicePageList& KeyboardPages() const { return m_KeyboardPages; }
  DuiLib::CPaintManagerUI& PaintManager() { return m_pm; }
  int GetDpi() const { return m_Dpi; }
  int GetLightControl() const { return m_LightControl; }
  HANDLE WorkerThread(int slot) const { return slot >= 0 && slot < kWorkerSlots ? m_WorkerThreads[slot] : nullptr; }

  DUI_DECLARE_MESSAGE_MAP()

 protected:
  LPCTSTR GetWindowClassName() const override { return L"MainWnd"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  void InitWindow() override;
  DuiLib::CDuiString GetSkinFile() override { return L"XML_MAIN"; }
  LPCTSTR QueryControlText(LPCTSTR, LPCTSTR) override { return nullptr; }
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  // Attach and detach as handled; while the system sleeps attaches wait and detaches are kept.
  // Returns the answer to the discovery thread: 0 taken, 1 refused (the row is freed and tried again).
  LRESULT HandleDeviceChange(bool attach, WPARAM row, LPARAM record);
  void ReconcileSuspendedChanges();
  bool RunAttach(int row);
  void RunDetach(int row);
  // The page of the family list whose interface record is the key.
  CMoraventUSBDevice* FindPage(const DevicePageList& pages, const HidInterfaceRecord& key) const;
  // The cable-side key of a row: its partner when it is a paired receiver row, else the row.
  HidInterfaceRecord CableSideKey(int row) const;
  int CreateDevicePage(int row, int subType, DevicePageList& pages, bool mouseFamily);
  bool ConnectCommandInterface(int row, DevicePageList& pages, int cableCode, int receiverCode);
  void LoseCommandInterface(int row, DevicePageList& pages, int cableCode, int receiverCode);
  bool ConnectSingleLinkDevice(int row, DevicePageList& pages);
  // Shows the entry of a page whose command interface was opened (or hides it when the open failed).
  void ShowConnectedEntry(CMoraventUSBDevice* page, bool opened, bool select);
  void LoseSingleLinkDevice(int row, DevicePageList& pages);
  bool WaitForWorker(int slot);
  void RaiseWindow();
  std::vector<CDeviceOptionUI*> DeviceEntries() const;
  int EntryPosition(CMoraventUSBDevice* page) const;
  std::vector<CMoraventUSBDevice*> AllPages() const;

  DuiLib::CControlUI* m_CloseButton = nullptr;
  DuiLib::CControlUI* m_MaxButton = nullptr;
  DuiLib::CControlUI* m_RestoreButton = nullptr;
  DuiLib::CControlUI* m_MinButton = nullptr;
  DuiLib::CControlUI* m_SkinButton = nullptr;
  DuiLib::CControlUI* m_GameModeButton = nullptr;
  DuiLib::CControlUI* m_CloudButton = nullptr;
  DuiLib::CControlUI* m_SmartEyesButton = nullptr;
  DuiLib::CControlUI* m_SetButton = nullptr;
  DuiLib::COptionUI* m_PerformanceTab = nullptr;
  DuiLib::COptionUI* m_KeyTab = nullptr;
  DuiLib::COptionUI* m_MacroTab = nullptr;
  DuiLib::COptionUI* m_SystemTab = nullptr;
  DuiLib::COptionUI* m_AboutTab = nullptr;

  HANDLE m_StopEvents[kWorkerSlots] = {};
  HANDLE m_WorkerThreads[kWorkerSlots] = {};
  WorkerThreadArgs* m_WorkerArgs[kWorkerSlots] = {};

  DevicePageList m_MousePages;
  DevicePageList m_KeyboardPages;
  DevicePageList m_MousePadPages;
  DevicePageList m_HeadsetPages;
  std::vector<CMpDevicePowerUI*> m_PowerPanels;
  std::vector<HidInterfaceRecord> m_HidInterfaces;
  std::vector<int> m_SuspendedDetaches;  // rows lost while the system slept, handled at the resume
  int32_t m_Spectrum[500] = {};
  int32_t m_KeyboardMusicBlock[6] = {};

  CJsonFile m_JsonFile;
  DuiLib::CTrayIcon m_TrayIcon;
  DuiLib::CMenuWnd* m_TrayMenu = nullptr;
  DuiLib::CMenuWnd* m_ActionMenu = nullptr;

  HWND m_SettingsWnd = nullptr;
  std::vector<UpdateComponentRecord> m_UpdateComponents;
  HWND m_AboutWnd = nullptr;
  HWND m_ColorWnd = nullptr;
  HWND m_AudioStyleWnd = nullptr;

  int m_LanguageIndex = -1;
  int m_Dpi = 96;
  int m_LightControl = 1;
  int m_Activated = 0;
  int m_PagesActive = 0;
  int m_DisplayChanged = 0;
  int m_SelectedEntry = 0;
  bool m_DeviceControlsEnabled = true;
  bool m_Exiting = false;
  bool m_Destroying = false;
  bool m_WorkersStopped = false;

  CMainPage m_MainPage;
};

// Runs the Control Panel's mouse (argument 0) or keyboard (1) applet; started by a "windowdeviceset_" click.
unsigned WINAPI DeviceSettingsThread(void* argument);
