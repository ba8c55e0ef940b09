// CMainWnd: the program's main window. It owns the control tree built from "XML_MAIN" with the device
// pages, their list entries and power panels, the runtime copy of the HID interface rows, the worker
// threads of discovery and light sync, the tray icon and the pop-up menus. Everything here runs on the
// UI thread; the workers reach it only through messages.
#pragma once
#include <UIlib.h>

#include <string>
#include <utility>
#include <array>
#include <map>
#include <mutex>
#include <vector>

#include "AudioBandLevels.h"
#include "AudioHelperSender.h"
#include "AudioLightGroups.h"
#include "DeviceGrabThread.h"
#include "DeviceHook.h"
#include "HidInterfaceRecord.h"
#include "KeyFunction.h"
#include "JsonFile.h"
#include "LightSync.h"
#include "ModelListSender.h"
#include "ProfileRecords.h"
#include "SkinChangeObserver.h"
#include "UpdateComponents.h"

class CMacroControlUI;
class CMoraventUSBDevice;
class CMoraventMouseDevice;
class CMoraventKeyboardDevice;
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
  TIMER_PROFILE_SHARE = 1077,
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

class CMainWnd : public DuiLib::WindowImplBase,
                 public DuiLib::CWebBrowserEventHandler,
                 public SkinChangedReceiver,
                 public ISyncLightPages {
 public:
  static constexpr int kWorkerSlots = 20;
  static constexpr int kDiscoverySlot = 0;
  static constexpr int kLightSyncSlot = 8;
  static constexpr int kModelListSlot = 9;  // started by the first model-list request
  static constexpr int kAudioHelperSlot = 10;  // started by the first message to the audio helper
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
  // The queries of a hosted browser (no browser control is attached to this window): the browser keeps
  // its own context menu; its document gets neither 3-D borders nor scroll bars.
  HRESULT ShowContextMenu(DWORD dwID, POINT* pptPosition, IUnknown* pcmdtReserved, IDispatch* pdispReserved) override;
  HRESULT GetHostInfo(DOCHOSTUIINFO* pInfo) override;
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
  // The move to the receiver: asks it, off the window's thread, whether its device is in reach, again
  // kLinkQueryPauseMs after each no within the tries and the budget, then polls the power and connects the
  // page (ConnectOnReceiver). False when the question could not be handed over.
  bool AskReceiverThenConnect(CMoraventUSBDevice* page, int attempt, uint64_t start, unsigned connection);
  void ConnectOnReceiver(CMoraventUSBDevice* page);
  bool OpenDeviceObjects(int row, int typeCode);
  void CloseDeviceObjects(int row, int typeCode);

  // ---- Device list selection and link state ----
  void SelectDeviceOption(int position, bool show, bool select);
  void HideDeviceOption(int position);
  bool GetVisibleDeviceOptions(int* first, int* count);
  // The page of the first entry shown and selected; without one, the page "device_switch" shows when its
  // entry is shown; else none (no device on screen).
  CMoraventUSBDevice* GetCurrentDevice();
  // The page "device_switch" shows, whether or not its device is there.
  CMoraventUSBDevice* ShownPage();
  // A miss of `page`'s device told while another page was current, told now that `page` is current: at
  // once when its device is behind the profile, else once the share still under way for it ends.
  void TellPendingMiss(CMoraventUSBDevice* page);
  // "No_device_Link" shown or hidden; while it is shown the page under it takes no input.
  void ShowNoDeviceState(bool noDevice);
  void OnLinkState(WPARAM position, LPARAM state);
  // Tells the user that a file could not be saved (the writer reports the first failure of a run).
  void OnSaveFailed();
  // Tells the user that a page's device missed a change (its page tells once per cause while the device
  // is behind): cause 0, it does not answer; any other, it answered but did not take the change.
  // A device missed a change (cause: CMoraventUSBDevice::MissCause); a device other than the current
  // page's is told when its page is made current.
  void OnDeviceSilent(WPARAM model, LPARAM cause);
  // A page took its device's own change into its profile (SharePart bits): the other devices on the
  // profile are written with it, as with a change made on that page.
  void OnDeviceProfileTaken(WPARAM model, LPARAM parts);
  // This window no longer hears of failed saves.
  void StopSaveFailureNotice();
  // The window's operation tabs: `tab` selected, those the current page (or `page`) has a panel for shown.
  void ShowOperationTab(int tab);
  void ShowOperationTabOf(CMoraventUSBDevice* page, int tab);
  // The window's operation tabs after the function mode of the page "device_switch" shows.
  void ShowOperationTabOfShownPage();
  void EnableDeviceControls(bool includeList, bool enabled);
  bool AreDeviceControlsEnabled() const { return m_DeviceControlsEnabled; }

  // ---- Language, fonts and window scale (MainWndLanguage.cpp) ----
  // The language index to apply at start-up: the entry of "Language.config" whose "Language_ID" the
  // registry holds (520 when it holds none), else 0.
  int LoadLanguageSetting();
  // Writes "LANGUAGE" when the product's key exists (it is never created here).
  void SaveLanguageSetting(DWORD languageId);
  void ApplyLanguage(int index);
  // After a switch: the texts the key pages translate and format themselves (key tooltips, the
  // keyboard's repeat labels, the key panel's key name) in the new language.
  void RefreshLanguageTexts();
  void RebuildFonts(LPCWSTR face);
  // DPI 144 on a monitor wider than 1500 and taller than 960 pixels, else 96; the window laid out at
  // 1000 x 640, centred, and left shown, minimised, maximised or hidden as it was.
  void ApplyWindowDpi();
  int GetLanguageIndex() const { return m_LanguageIndex; }

  // ---- Hook bridge (MainWndHooks.cpp): the own hook and Inputtap messages, key capture on or off ----
  bool DispatchHookMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  void OnKeyCaptureHook(WPARAM install);
  void StopMacroRecording();
  // Key capture: the key-down's scan code as the key panel's keyboard function.
  void OnHookSingleKey(WPARAM wParam, LPARAM lParam);
  void ShowCapturedKey(int row, KeyFunction function, LPCWSTR languageKey);
  // The recording forwarders: the event to the current keyboard or mouse page's macro panel.
  void OnHookKbMacro(WPARAM wParam, LPARAM lParam);
  void OnHookKbMacroPrevious(WPARAM wParam, LPARAM lParam);
  void OnHookKbMacroLater(WPARAM wParam, LPARAM lParam);
  void OnHookKbMacroSingle(WPARAM wParam, LPARAM lParam);
  void OnHookMsMacro(WPARAM wParam, LPARAM lParam);
  void OnHookMsMacroPrevious(WPARAM wParam, LPARAM lParam);
  void OnHookMsMacroLater(WPARAM wParam, LPARAM lParam);
  void OnHookMsMacroSingle(WPARAM wParam, LPARAM lParam);
  // Ends a key capture or a recording (the window is hidden or loses the front, the page goes).
  void EndHookSessions();
  bool IsMacroRecording() const { return m_MacroRecording; }
  bool IsKeyCaptureOn() const { return m_KeyCapture; }
  // The last key that key capture took: its keyboard table row, its function (type, modifier bits, key)
  // and its language key; the key panel shows it and the captured-key assignment gives it to the key.
  struct CapturedKey {
    int row = -1;
    KeyFunction function{};
    LPCWSTR languageKey = nullptr;
  };
  const CapturedKey& LastCapturedKey() const { return m_CapturedKey; }
  int CapturedKeyCount() const { return m_CapturedKeyCount; }

  // ---- Notification routing (MainWndRouting.cpp) ----
  // Every notification but "windowinit" and the four "click_wp..." types reaches its type's handler;
  // each handler finds the rules of its table that the sender's name matches and runs their actions.
  void RouteNotification(DuiLib::TNotifyUI& msg);
  void OnNotifyClick(DuiLib::TNotifyUI& msg);
  void OnNotifyDbClick(DuiLib::TNotifyUI& msg);
  void OnNotifyMouseLeave(DuiLib::TNotifyUI& msg);
  void OnNotifyMouseEnter(DuiLib::TNotifyUI& msg);
  void OnNotifySelectChanged(DuiLib::TNotifyUI& msg);
  void OnNotifyValueChanged(DuiLib::TNotifyUI& msg);
  void OnNotifyMoveValueChanged(DuiLib::TNotifyUI& msg);
  void OnNotifyItemSelect(DuiLib::TNotifyUI& msg);
  void OnNotifyItemClick(DuiLib::TNotifyUI& msg);
  void OnNotifyColorChanged(DuiLib::TNotifyUI& msg);
  void OnNotifyWindowSize(DuiLib::TNotifyUI& msg);
  void OnNotifyKillFocus(DuiLib::TNotifyUI& msg);
  void OnNotifyClickSelectEnd(DuiLib::TNotifyUI& msg);
  void OnItemActivate(DuiLib::TNotifyUI& msg);
  void OnEditSetFocus(DuiLib::TNotifyUI& msg);
  // The rules a notification of this type from this sender matches, in the order they run: the name of
  // each rule's action and the number the sender's name carries (0 for exact names). A rule bound to a
  // device type is listed whatever the current page; it acts only on a page of its type.
  struct RouteMatch {
    std::wstring action;
    int number = 0;
    unsigned deviceTypes = 0;  // bit t for device type t; 0 any page
  };
  std::vector<RouteMatch> MatchRoutes(LPCWSTR type, DuiLib::CControlUI* sender);
  // The small rules of the window itself.
  void CloseToTray();
  void ToggleLightControl(DuiLib::CControlUI* sender);
  // The light-control switch's text (a language key) for the state the window is in.
  LPCWSTR LightControlStateKey() const;
  void ShowLightControlState();
  void StartDeviceSettings(int which);
  void OpenHomepage();
  // A pick in a page's "device_profile_combo" (the combo is the sender): the apply goes to that page.
  void ArmProfileApply(DuiLib::CControlUI* combo);
  // The page a control sits on; null for the window's own controls.
  CMoraventUSBDevice* PageOf(DuiLib::CControlUI* control) const;
  // True for a notification of a page that is not the current one: it is logged and not routed, and the
  // page's controls are put back to its profile.
  bool RefusedOffCurrentPage(DuiLib::TNotifyUI& msg);
  void OnOvrinDpiEditKillFocus(DuiLib::CControlUI* edit, int stage);
  void OnOvrinDpiSliderMove(DuiLib::CControlUI* slider, int stage);
  void OnHelperColorSlider(DuiLib::CControlUI* slider, int channel);

  // ---- Mouse and keyboard performance actions (MainWndPerformance.cpp) ----
  // Each reads the new value from the current page's controls, writes one field of the page's record,
  // gives the record back, saves the profile and, for what the device holds, uploads the settings block
  // of on-board profile 0. Family operations run only on a page of that family.
  void OnDpiEditClick(int stage);
  void OnDpiSliderChanged(int stage);
  void OnDpiSliderMove(int stage);
  void OnDpiEditKillFocus(int stage);
  void OnDpiEnableCheck(int stage);
  // The colour of DPI stage n from the colour dialog; the colour chosen, or 0 when nothing changed.
  DWORD OpenColorDialog(int stage);
  void ShowActiveDpiStage();
  void OnPollingRateSelect(int option);
  void OnSilentAltitudeSelect(int option);
  void OnDeepSleepSelect(int option);
  void OnLinearCalibrationSelect(int option);
  void OnMotionSyncSelect(int option);
  void OnSensorLiftSelect(int option);
  void OnDormancySelect();
  void OnKeyDelaySelect();
  void OnAntiShakeSelect();
  void OnPointerPrecisionCheck();
  void OnScrollPageCheck();
  void OnScrollSpeedChanged();
  void OnPointerSpeedChanged();
  void OnDoubleClickChanged();
  void SelectMouseSettingsTab(int tab);
  // The keyboard's polling rate, repeat rate and delay, key switches and repeat field: the current
  // keyboard page takes the notification of its control into its record, saves and uploads.
  void OnKeyboardSetting(DuiLib::TNotifyUI& msg);

  // ---- Firmware check and the model list of the tool window (MainWndFirmware.cpp) ----
  void CheckFirmwareUpgrade(WPARAM productId, LPARAM version);
  // The upgrade question for `productId` with the package to start when the user agrees.
  void AskFirmwareUpgrade(USHORT productId, LPCWSTR package);
  // An open upgrade question goes once every open device of its product reports firmware that needs no
  // upgrade (after an attach, and when an upgrade tool tells of its success).
  void ReviewFirmwareQuestions();
  void SendModelList();
  // The model list block as sent: 256 little-endian 32-bit integers.
  static void FillModelList(BYTE block[1024]);

  // ---- Macro actions (MainWndMacroActions.cpp; entry points until they are built) ----
  void OnRecordButton();
  void AddMacro();
  // A macro the user asked for (added or imported) that was not added: told at every failure.
  void TellOfMacroNotAdded(CMacroControlUI* panel, LPCWSTR failureKey);
  void DeleteMacro();
  void RenameMacro();
  void SaveCurrentMacro();
  void SaveMacroOf(CMacroControlUI* panel);
  void ReloadCurrentMacro();
  void ExportMacro();
  void ImportMacro();
  void MoveMacroActionUp();
  void MoveMacroActionDown();
  void MoveMacroActionToTop();
  void MoveMacroActionToBottom();
  void DeleteMacroAction();
  void ClearMacroActions();
  void AddMacroMoveX(int left);
  void AddMacroMoveY(int up);
  void OnMacroSelected();
  void RunMacroMenuCommand(LPCWSTR item);
  // Delay mode 1 measured, 2 fixed, 3 none; hook mode 4 append, 8 before, 0x10 after, 0x20 replace.
  void StartMacroRecording(int delayMode, int hookMode);
  void SetMacroHook(int hookMode, bool on, int lowLevel, int library);
  void AddMacroLeftDown();
  void AddMacroLeftUp();
  void AddMacroRightDown();
  void AddMacroRightUp();
  void AddMacroMiddleDown();
  void AddMacroMiddleUp();
  void AddMacroForwardDown();
  void AddMacroForwardUp();
  void AddMacroBackDown();
  void AddMacroBackUp();
  // The current keyboard or mouse page's macro panel; nullptr for other pages and without a page.
  CMacroControlUI* CurrentMacroPanel();
  // The macro panel of a keyboard or mouse page; null for other pages and none.
  CMacroControlUI* MacroPanelOf(CMoraventUSBDevice* page);
  // The page's macro panel follows "macro.config" as it now is (another page may share the folder); the
  // key panel's macro names and the page's name list follow with it.
  void FollowMacroListOf(CMoraventUSBDevice* page);
  // The panel a running recording belongs to; null while none runs.
  CMacroControlUI* RecordingMacroPanel();
  CMoraventUSBDevice* RecordingPage() const { return m_MacroRecording ? m_RecordingPage : nullptr; }
  // Whether some page's device is still owed a change made on another page of its profile (armed or
  // under way).
  bool IsProfileShareOwed() const { return !m_OwedShares.empty() || !m_SharingPages.empty(); }
  // Whether some page's device still has an exchange of the user's changes (or a share) out or to come on
  // its exchange thread.
  bool AreDeviceExchangesUnderWay() const;
  // Whether a pick in a profile combo still waits for TIMER_PROFILE_APPLY.
  bool IsProfileApplyArmed() const { return m_ProfileApplyArmed; }

  // ---- Light actions (MainWndLightActions.cpp) ----
  // The light panel of the current page: each reads the new value from the panel, writes it into the
  // page's light record, saves the profile, lets the page's engine take it and uploads the settings block.
  void OnLightPresetColor(int preset);
  void OnAudioPresetColor(int preset);
  void FillCustomLightColor(int on);
  void ApplySameLightToAll();
  void ClearAudioBackColor();
  void OnLightModeSelect();
  void OnCustomLightGroupSelect();
  void OnZZCCModeSelect();
  void ApplyAudioLightPanel();
  void OnLightDirection(int left);
  void OnSevenColorCheck();
  void OnAudioColorTarget();
  void OnBrightnessChanged();
  void OnLightSpeedChanged();
  void OnLightPaletteColor();
  void OnAudioPaletteColor();
  void OnLightRedEdit();
  void OnLightGreenEdit();
  void OnLightBlueEdit();
  void OnAudioColorEdit(int component);

  // ---- Lighting across devices and the audio-capture helper (MainWndLighting.cpp) ----
  // Worker slot 8: synchronised lighting, polling every 1 ms while a page takes part, else every second.
  static unsigned WINAPI LightSyncThread(void* args);
  bool AnyPageTakesPart() override;
  void SendSyncColorToPages(const SyncColor& color) override;
  void SendSyncColorToPages(BYTE red, BYTE green, BYTE blue, BYTE alpha) {
    SendSyncColorToPages(SyncColor{red, green, blue, alpha});
  }
  CLightSync& LightSync() { return m_LightSyncer; }
  // The audio style: AudioFile.json's "Device" object at start-up (the default file copied over a missing
  // or unreadable user file), its record, and the helper that takes the selected colour.
  void LoadAudioStyle();
  AudioLightGroups LoadAudioLightInfo();
  void SaveAudioLightInfo(const AudioLightGroups& groups);
  void SaveAudioFile();
  void WriteAudioFileDevice(const Json::Value& device, const DuiLib::CDuiString& path);
  void SetAudioFilePath(const DuiLib::CDuiString& path);
  void ResetAudioFile();
  // The helper is looked up on the window's thread; what goes to it is sent off it, in order
  // (CAudioHelperSender).
  HWND FindAudioHelper();
  void SendAudioStyleToHelper(const AudioLightGroups& groups);
  // A command to the helper (the slider values 6, 7, 8; 4 when no page takes its blocks); nothing
  // without a helper.
  void SendAudioHelperCommand(WPARAM command, LPARAM value);
  // The way out's commands 2, 4 and 5: the last ones the helper gets, sent before the worker is joined.
  void StopAudioHelper();
  // Messages to the helper that wait for its sending thread.
  size_t AudioHelperMessagesWaiting() { return m_AudioHelperSender.Waiting(); }
  // The audio style dialog, modal; its OK sends the style to the helper and saves it.
  void OpenAudioStyleWindow();
  void SelectPanelLightMode(CMoraventUSBDevice* page, int mode);
  void SetPanelSameModeEnabled(CMoraventUSBDevice* page, int flag);
  void OnAudioSpectrum();
  void OnAudioKeyboardBlock();
  // Whether the first keyboard page shows the helper's blocks (its keyboard connected, in its music or
  // external-colour light, not synchronised). The helper feeds the window only then: a block that no
  // page takes has the helper let the window go (command 4), and the style block names the window
  // again once a page takes them (the pages tell every light mode they publish).
  bool AudioInputWanted();
  void SetUpAudioInputFollowing();
  void ReleaseUnwantedAudioHelper();
  // Told of every light mode a page publishes: a keyboard page in its music or external-colour light
  // leaves synchronised lighting, and the helper is named when a page now takes its blocks.
  void FollowAudioInputDemand();
  void LeaveSyncInStreamedModes();

  // ---- Skin frame, settings and update window (MainWndUpdate.cpp) ----
  // Settings and update window: centre 0 places it under the main window's top right corner, else in
  // the middle. The list holds one record per component with the versions of now.
  void OpenSettingsWindow(int centre);
  void BuildUpdateComponentList();
  const std::vector<UpdateComponentRecord>& UpdateComponents() const { return m_UpdateComponents; }
  // The skin frame under "skinbtn"; it deletes itself when it loses the focus.
  void OpenSkinFrame();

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
  // Tells the user of a profile the bound of a profile file kept from being written: the language text of
  // the key with the bound (in MB) in place of its number token.
  void TellOfProfileBound(LPCWSTR key);
  // Runs for TIMER_PROFILE_APPLY, 400 ms after the last selection in "device_profile_combo": applies the
  // pick to the page whose combo it was, whatever page is current by then (the current page when no
  // pick is armed; nothing when that page went meanwhile).
  void ApplySelectedProfile();
  void ApplySelectedProfileTo(CMoraventUSBDevice* page);
  void ToggleProfileMenu();
  void SelectOperationTab(int tab);
  // Deletes the colour dialog's user file ("color_option_info.config" in the user data folder).
  void DeleteColorOptionFile();
  // Tells the user what a macro outcome means: -1 "message_text_7", n > 0 (macros n over the device's
  // space) "message_text_16" with n in place of its number token; a -1 of a device that is silent is not
  // shown (the device's silence is told once per spell). True for 0 (they fit, or there are none).
  bool ReportMacroOutcome(int outcome);
  // Tells the user that a key page's key table goes to its device without keys the device has no slot
  // for: "message_text_key_upload_failed". What the device does not take is told by its page, once per
  // cause. True when every changed key has its slot or the page has no keys.
  bool ReportKeyTableOutcome(CMoraventUSBDevice* page);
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
  const DevicePageList& MousePadPages() const { return m_MousePadPages; }
  const DevicePageList& HeadsetPages() const { return m_HeadsetPages; }
  DuiLib::CPaintManagerUI& PaintManager() { return m_pm; }
  int GetDpi() const { return m_Dpi; }
  int GetLightControl() const { return m_LightControl; }
  HWND GetColorWnd() const { return m_ColorWnd; }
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
  // Routing: one rule of a handler's table, and the groups of rules of a notification type (each group
  // runs its first matching rule).
  struct RouteRule;
  using RouteGroup = std::vector<RouteRule>;
  static const std::vector<RouteGroup>* RouteGroupsOf(LPCWSTR type);
  // The rule each group of the type's table matches for the sender, with the number its name carries.
  std::vector<std::pair<const RouteRule*, int>> FindRoutes(LPCWSTR type, DuiLib::CControlUI* sender);
  void RunRoutes(DuiLib::TNotifyUI& msg);
  // The current page when it is a mouse (keyboard) page, else nullptr.
  CMoraventMouseDevice* CurrentMouse();
  CMoraventKeyboardDevice* CurrentKeyboard();
  void SaveAndUpload(CMoraventUSBDevice* page);
  // The other pages that show the same profile file as `page` (both mouse models share their folder) owe
  // their devices the change: the settings block, or with `wholeProfile` the block, the macros and the key
  // table. A change so reaches every device the profile is on, but not on the window's time: the writes
  // wait until the changes rest for kShareDelayMs (a drag writes the other device once, at its end), and
  // then run on each device's exchange thread (WriteOwedShares). A device away is written at its connect.
  void ShareProfileChange(CMoraventUSBDevice* page, bool wholeProfile = false);
  // The same with the parts as CMoraventMouseDevice::SharePart bits. After a save that failed nothing is
  // shared (the others would get the file's old values; the user is told of the failed save): the parts
  // go with the page's next change of that file that is saved.
  void ShareProfileParts(CMoraventUSBDevice* page, unsigned parts);
  // The same for every page but `except` whose profile is the file (a change written into a profile
  // file that is not the current page's).
  void ShareProfileFile(const DuiLib::CDuiString& file, unsigned parts, CMoraventUSBDevice* except);
  // The recoil files of `page`'s folder, saved there: every other mouse of the folder is owed them.
  void ShareShootData(CMoraventUSBDevice* page);
  // One page's device owes `parts`: armed (or, for a device away, kept for its next connect).
  void OweShare(CMoraventUSBDevice* other, unsigned parts);
  static constexpr UINT kShareDelayMs = 300;
  // TIMER_PROFILE_SHARE: every page that is owed a share takes its profile file and hands the writes to
  // its device's exchange thread.
  void WriteOwedShares();
  // `page` took its profile file as another page wrote it: its controls show it, at once when it is on
  // screen, else when it is made current.
  void ShowTakenProfile(CMoraventUSBDevice* page);
  // At the program's end: what is still owed is written at the devices' next connect.
  void KeepOwedShares();
  // Every page's record of what its device holds (DeviceProfileRecord) brought up to date.
  void PersistProfileRecords();
  // Sets one field of the mouse's system record, gives it back, saves and (when upload) uploads.
  template <class Change>
  void ChangeMouseSystem(bool upload, Change change);
  // Grows the stage list to stage + 1 records, changes record stage, gives the list back, saves, uploads.
  template <class Change>
  void ChangeDpiStage(CMoraventMouseDevice* mouse, int stage, Change change);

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
  // Light actions: the record into the page, the profile saved, the engine updated, then (unless asked
  // not to) the settings block of slot 0 uploaded.
  void ApplyLightUpdate(CMoraventUSBDevice* page, const LightParams& params, bool upload = true);
  void UploadLightBlock(CMoraventUSBDevice* page);
  void ApplyAudioLight(CMoraventUSBDevice* page, const AudioLightParams& record);
  // One colour component from an edit of the light panel: the number, within 0..255.
  void OnLightColorEdit(int component);
  // The four page lists under their lock, for the light-sync worker.
  std::array<DevicePageList, 4> PageListsInOrder(bool keyboardLast);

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
  CModelListSender m_ModelListSender;
  // The upgrade questions open, by product id, with their boxes.
  std::map<USHORT, HWND> m_FirmwareQuestions;
  CAudioHelperSender m_AudioHelperSender;

  DevicePageList m_MousePages;
  DevicePageList m_KeyboardPages;
  DevicePageList m_MousePadPages;
  DevicePageList m_HeadsetPages;
  // Held around changes of the four page lists on the UI thread and the light-sync worker's walks.
  std::mutex m_PageListsLock;
  CLightSync m_LightSyncer;
  std::vector<CMpDevicePowerUI*> m_PowerPanels;
  std::vector<HidInterfaceRecord> m_HidInterfaces;
  std::vector<int> m_SuspendedDetaches;  // rows lost while the system slept, handled at the resume
  int32_t m_Spectrum[500] = {};
  int32_t m_KeyboardMusicBlock[6] = {};
  AudioBandLevels m_AudioBands;
  Json::Value m_AudioDevice;
  DuiLib::CDuiString m_AudioFilePath;
  HWND m_AudioHelperWnd = nullptr;
  bool m_AudioHelperReleased = false;  // told to let the window go, not named again since
  HWND m_AudioHelperNamed = nullptr;   // the helper window the last style block went to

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

  // The hook bridge and what it serves.
  CDeviceHook m_Hook;
  bool m_MacroRecording = false;
  // The page whose panel records: its events, its stop and its save stay with it.
  CMoraventUSBDevice* m_RecordingPage = nullptr;
  // The pages whose devices are owed a change of their profile made on another page (SharePart bits),
  // how many of those writes run now, the pages whose records took such a change without their controls
  // (shown when the page is made current), and the first miss of a device not current, told when its
  // page is.
  std::map<CMoraventUSBDevice*, unsigned> m_OwedShares;
  // The parts of a page's changes whose save failed, with the profile file they were not saved in.
  std::map<CMoraventUSBDevice*, std::pair<DuiLib::CDuiString, unsigned>> m_UnsavedShares;
  std::vector<CMoraventUSBDevice*> m_SharingPages;
  std::vector<CMoraventUSBDevice*> m_StaleControls;
  std::map<CMoraventUSBDevice*, LPARAM> m_PendingMissNotices;
  // The page whose profile combo armed TIMER_PROFILE_APPLY.
  CMoraventUSBDevice* m_ProfileApplyPage = nullptr;
  bool m_ProfileApplyArmed = false;
  // Set while a page refused a notification puts its controls back.
  bool m_PuttingPageBack = false;
  bool m_KeyCapture = false;
  CapturedKey m_CapturedKey;
  int m_CapturedKeyCount = 0;
};

// Runs the Control Panel's mouse (argument 0) or keyboard (1) applet; started by a "windowdeviceset_" click.
unsigned WINAPI DeviceSettingsThread(void* argument);
