// CMoraventUSBDevice: the base of the four device pages. A page is at once the settings page of one
// attached device (a horizontal layout built from the model's layout file) and the object that talks
// to it: it finds and keeps its controls, holds the command channel and the listener channel, keeps
// the interface record and the name lists, owns the listener threads and the light engine with its light
// thread, knows the device's user folders, and declares the virtual interface through which the main
// window, the device list entry's timers and the light threads drive every device alike. The base answers
// every operation without device I/O; the device classes override what they specialise.
//
// Lighting: every page holds one light engine (the LED frame, the light parameters and state, the reactive
// buffers, the effect lists) and one light thread that runs it; a device class only chooses its engine
// and the form of its frame push (UseLightEngine). The light panel is found under "LightControlItem".
//
// Threads: everything runs on the user-interface thread except the light thread (the engine), SetLedColor
// (the synchronised-lighting thread) and the listener-thread hooks OnDeviceKeyEvent and
// TriggerReactiveLeds. Values those threads share with the user-interface thread are atomic (flags,
// LED frame entries, light bytes) or behind their own lock (the light parameters, the effect lists).
//
// Destruction: a device class's destructor stops every thread of the page (StopPageThreads: the light
// thread, the listener threads, the exchange thread) before any of its own members go, since those
// threads call into the class; the base destructor stops whatever still runs.
#pragma once
#include <UIlib.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "DeviceBlocks.h"
#include "DeviceOwner.h"
#include "DeviceListener.h"
#include "DeviceType.h"
#include "ExchangeWorker.h"
#include "FileStamp.h"
#include "RetryBackoff.h"
#include "ScreenWrite.h"
#include "HidCommandChannel.h"
#include "HidInterfaceRecord.h"
#include "JsonFile.h"
#include "KeyFunction.h"
#include "KeyboardCustomColors.h"
#include "KeyboardLightStream.h"
#include "LedFrame.h"
#include "LightThread.h"
#include "PageEventWindow.h"
#include "ProfileRecords.h"

class CDeviceOptionUI;
class CMpDevicePowerUI;
class CLightControlUI;
class CDeviceProfileUI;
class CKeySetControlUI;
class CBasicProfiledata;
class MacroListFile;
struct KeyTableReads;
namespace DuiLib {
class CDeviceKeyButtonUI;
}

// Key assignments of a page by key index.
using KeyAssignmentMap = std::map<int, KeyAssignment>;

class CMoraventUSBDevice : public DuiLib::CHorizontalLayoutUI, public DuiLib::CNotifyPump, public DuiLib::INotifyUI {
 public:
  using CDuiString = DuiLib::CDuiString;

  CMoraventUSBDevice();
  ~CMoraventUSBDevice() override;

  // Factory registered under "CMoraventUSBDevice": a page without device behaviour.
  static DuiLib::CControlUI* CreateControl();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  // A page that comes on screen shows its frame at once.
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;

  // ---- The virtual interface, in declaration order ----------------------------------------------
  virtual void InitPage();                    // 1: select panel, key and light buttons
  virtual int ApplyLightSettings();           // 2
  virtual void StepBreathing();               // 3-9: light steps (light thread)
  virtual void StepBreathingPalette();
  virtual void StepStatic();
  virtual void StepSpectrum();
  virtual void StepBlink();
  virtual void StepBlinkPalette();
  virtual void StepOff();                     // every LED off
  virtual bool PushLedFrame();                // 10: TIMER_DEVICE_FRAME; true when a colour changed
  virtual void SetLedColor(int led, DWORD packed);  // 11: any thread; out-of-range indices ignored
  virtual DWORD GetLedColor(int led);         // 12: 0 out of range
  virtual void OnDeviceConnected();           // 13: TIMER_DEVICE_CONNECT
  virtual void OnSyncRequest();               // 14: TIMER_DEVICE_SYNC
  virtual void OnTimer1003();                 // 15
  virtual void OnTimer1004();                 // 16
  virtual void PollPowerStatus();             // 17: ShowPowerReading(ReadPowerReading()), at once
  virtual int IsLinkOnline();                 // 18: 1; device I/O only, any thread
  virtual int ReloadProfile();                // 19: 0
  virtual int ReservedQuery();                // 20: 0
  virtual void RefreshControls();             // 21
  virtual void ReservedHookA();               // 22
  virtual void ReservedHookB();               // 23
  virtual void OnMacroListChanged();          // 24
  virtual void LoadDefaultProfile();          // 25
  virtual std::vector<int> GetMacroRefs();    // 26: empty
  virtual int UploadKeyTable(int profile, const KeyAssignmentMap& keys);          // 27: 0
  virtual int UploadCurrentKeyTable(int profile);                                 // 28: 0
  virtual int UploadCurrentAltKeyTable(int profile);                              // 29: 0
  virtual int UploadAltKeyTable(int profile, const std::vector<KeyAssignment>& keys);  // 30: 0
  virtual int UploadMacros(const std::vector<int>& macroIndices);                 // 31: 0
  // 32: the settings block of on-board profile `profile`; the other four words have no effect.
  virtual int UploadProfileBlock(int profile, DWORD value, DWORD reserved, DWORD screenWidth,
                                 DWORD screenHeight);                             // 0
  virtual void LoadNameLists();               // 33
  virtual void SetKeySlotMap(const std::map<int, int>& slots);  // 34
  virtual void FadeReactiveLeds(int led, int mode);  // 35
  virtual void MarkPressedLeds();             // 36
  virtual void RotateColumnBuffer(int direction);  // 37
  virtual void ClearReactiveBuffers();        // 38
  virtual void ShowFunctionMode(int mode);    // 39
  virtual int GetFunctionMode();              // 40
  // Whether the page has a panel with content for function mode `mode` (an operation tab of that mode
  // shows something).
  bool HasFunctionPanel(int mode);
  virtual void SetProfilePaths();             // 41
  virtual CDuiString GetProfileName();        // 42: the profile file's path; empty
  virtual void SaveProfile();                 // 43
  virtual void SetProfileIndex(int index);    // 44
  virtual int GetProfileIndex();              // 45
  virtual void SetLightParams(DWORD w0, DWORD w1, DWORD w2, DWORD w3);  // 46
  virtual void SetAudioLightInfo(DWORD w0, DWORD w1, BYTE colorTypeFlag);  // 47
  virtual AudioLightParams GetAudioLightInfo(bool takeSwatchColor);        // 48
  virtual void SelectKeyButton(int index);    // 49
  virtual void SelectLightButton(int index);  // 50
  virtual void OnMusicSpectrum(const int32_t* values, int count);  // 51
  virtual void OnMusicBands(const int32_t* values, int count);     // 52
  // Declared here for every class (the device classes give the bodies): the page build, a copy of
  // the light parameters, and the device's own light steps.
  virtual void BuildPage();
  virtual LightParams GetLightParams();
  virtual void DeviceLightStep1();
  virtual void DeviceLightStep2();
  virtual void DeviceLightStep3();

  // ---- Periodic exchanges, off the user-interface thread ------------------------------------------
  // The list entry's power poll and link questions run on the page's exchange thread, so that a device
  // that stops answering never holds the window: the exchange there, what it found on the UI thread.
  // One power poll: whether it asked the device (the channel open, polling not paused, the device in
  // reach), the read's result and the block.
  struct PowerReading {
    bool asked = false;
    HidCommandResult result = HID_CMD_NO_REPLY;
    PowerStatusBlock status{};
  };
  // The power poll's exchange: device I/O and atomic flags only, any thread. The base asks nothing.
  virtual PowerReading ReadPowerReading();
  // What the user-interface thread makes of a reading: the power panel and WM_DEVICE_POWER_STATUS.
  void ShowPowerReading(const PowerReading& reading);
  // Hands a periodic exchange to the page's exchange thread; its outcome runs on the user-interface
  // thread (gaveWay: cancelled because the window needed the channel; ask again at the next tick). False
  // (nothing runs) while one of the kind is under way, or while the device is silent: then only the
  // page's probe asks it.
  bool RunPeriodicExchange(CExchangeWorker::Kind kind, CExchangeWorker::Exchange exchange,
                           CExchangeWorker::Outcome outcome, DWORD delayMs = 0);
  // Nothing under way (tests wait for it).
  bool ArePeriodicExchangesIdle() const { return m_exchanges->IsIdle(); }
  // Stops the exchange thread, cancelling an exchange that waits on the device (the program's end).
  void StopPeriodicExchanges() { m_exchanges->Stop(); }
  // Every thread of the page, in this order: the light thread, the listener threads, the exchange thread.
  // The device classes' destructors call it first.
  void StopPageThreads();

  // ---- A device that stops answering -------------------------------------------------------------
  // On the user-interface thread, once for each change that the command channel finds: silent, when an
  // exchange got no reply (logged once by the channel); not silent, when the device answers again. While
  // it is silent (or behind the screen, or its connect is unfinished) the page probes it on its exchange
  // thread, with a pause that doubles after each probe that leaves work undone (1, 2, 4, 8 s, then 8 s),
  // whatever timers the page has.
  void OnSilenceChanged(bool silent);
  // The probe's exchange: the receiver's link question on the receiver link, the device information on
  // the cable; true when the device answered it (in reach). Device I/O only, any thread.
  bool ProbeDevice();

  // ---- What the device holds and lacks (CDeviceOwner) ---------------------------------------------
  // One owner decides, for every connection of the page's device, what is read, merged and written; the
  // page hands it every event and every exchange's outcome, and takes what it decides.
  using MissCause = CDeviceOwner::MissCause;
  static MissCause CauseOf(HidCommandResult result) { return CDeviceOwner::CauseOf(result); }
  // What a change of a profile owes a device on it, as bits: the settings block, the macros with the key
  // table, the recoil data, the keyboard's custom colour groups.
  enum SharePart : unsigned {
    ShareBlock = CDeviceOwner::Block,
    ShareKeys = CDeviceOwner::Keys,
    ShareShootData = CDeviceOwner::Recoil,
    ShareColors = CDeviceOwner::Colors
  };
  // A change the user made on this page, shown and saved: the device is written with `parts` of the
  // profile on screen on the page's exchange thread, so that the window never waits on the device; what
  // it does not take is told once per cause and caught up when it answers. User-interface thread.
  void WriteChange(unsigned parts) { m_owner.OnOwnChange(parts); }
  // The outcome of an exchange of a write (the owner's, or one of the page's own uploads). A failure
  // leaves the device behind the screen: the user is told once per cause, the device folder's mark keeps
  // it over a replug or a restart, and the page probes the device; the next exchange that succeeds (the
  // probe, a poll) brings the device to the profile on screen once. The connect's own exchanges do not
  // count. User-interface thread.
  void NoteUploadResult(HidCommandResult result) { m_owner.NoteUploadResult(result); }
  // The device did not take a change of the profile on screen (a part skipped): the page tells the user
  // once per cause and catches it up when it answers. `tell` false: the caller told the user already.
  // User-interface thread.
  void NoteChangeNotTaken(MissCause cause, bool tell = true) { m_owner.NoteNotTaken(cause, tell); }
  // The device was out of touch (out of the receiver's reach, silent): the next answer reads it before
  // anything is written into it; OnDeviceBack: it answers now (back in reach), and is read, merged and
  // written at once; OnDeviceChanged: it changed what it holds by itself (its sync request), read and
  // merged as when it comes back. User-interface thread.
  void NoteDeviceOutOfTouch() { m_owner.NoteOutOfTouch(); }
  void OnDeviceBack() { m_owner.OnDeviceBack(); }
  void OnDeviceChanged() { m_owner.OnDeviceChanged(); }
  // Whether the device lacks changes of the profile on screen (user-interface thread).
  bool IsBehindScreen() const { return m_owner.IsBehindScreen(); }
  // Whether the reads of the present connection's connect are all done (user-interface thread). False
  // from the channel's opening until the keyboard's or the mouse's connect has read the device.
  bool IsConnectFinished() const { return m_owner.IsConnectFinished(); }
  // Whether the connect's reads are out on the exchange thread; the connect logs its end when they are back.
  bool IsConnectReading() const { return m_owner.IsConnectReading(); }
  // The device's command channel is open and its connect is to come (the list entry's connect timer): the
  // page shows its profile now and keeps a change made meanwhile in it, which the connect writes once it
  // read the device. Nothing on a page whose connect does not read the device. User-interface thread.
  void TakeProfileBeforeConnect();
  // How long a catch-up the device did not take whole holds the next one back (0: none).
  DWORD CatchUpPauseLeft() const { return m_owner.CatchUpPauseLeft(GetTickCount64()); }
  // Whether the owner has a job (reads, a write) out on the exchange thread or its next decision handed
  // on, and whether the device holds all the profile on screen as far as the owner knows (tests wait for
  // them).
  bool IsCatchingUp() const { return m_owner.HasWorkPending(); }
  bool IsDeviceSettled() const { return m_owner.IsSettled(); }
  // What the device held when it and the profile last agreed, into the device folder's record when it
  // changed since: the main window calls it once the changes rest, and at the program's end; the connect
  // and the device's own reads call it at their end.
  void PersistDeviceRecord() { m_owner.Persist(); }
  // The page's owner (tests).
  const CDeviceOwner& Owner() const { return m_owner; }
  // The model's name: the page's layout file, without folder and extension.
  std::wstring ModelKey() const;
  // The device's name in the device folder's records: the model's name with the vendor and product id of
  // the device's cable side, the same on both of its links.
  std::wstring DeviceKey() const;

  // ---- The device follows the screen -----------------------------------------------------------
  // The current profile written whole into the device, as the main window's profile apply does: the
  // settings block of on-board profile 0, the referenced macros, then the key table. `macroOutcome` hears
  // how far the macros exceed the device's space (before anything is written) and how their upload went
  // (0, -1 or the excess, as UploadMacros gives it) and answers whether to go on. The settings block is
  // written whatever the macros do; macros that do not fit, and a key table whose macros did not arrive,
  // are not sent, and the device stays behind the screen: its page tells the user of the excess (unless
  // `excessTold`: the caller's `macroOutcome` told it) and catches it up when it can. User-interface
  // thread. The key table's upload result (HID_CMD_OK written; another code not written, or a page
  // without keys), nothing when the macros stopped it.
  std::optional<int> UploadWholeProfile(const std::function<bool(int outcome)>& macroOutcome, bool excessTold = false);
  // How far the referenced macros exceed the macro space the device reported on this connection (n > 0, as
  // UploadMacros reports it), without an exchange; 0 when they fit or cannot be measured.
  int KnownMacroExcess(const std::vector<int>& macroIndices);
  // How far the macros exceeded the device's macro space when a write last left them out for that (the
  // notice of the miss tells it); 0 when none did.
  int LastMacroExcess() const { return m_lastMacroExcess; }
  // Whether the key list holds changed keys that the device has no slot for (a key table written now goes
  // without them); false before this connection read the key table. The base has no keys.
  virtual bool HasKeysWithoutSlot() { return false; }

  // ---- Key assignment (the keyboard and the mouse pages; the base has no keys) -------------------
  // The current profile's key list and its store into the profile document (the caller saves).
  virtual std::vector<KeyAssignment> GetKeyList() const;
  virtual void SetKeyList(std::vector<KeyAssignment> keys);
  // The key list of the profile document the main window edits besides the current one.
  virtual void SetOtherProfileKeyList(std::vector<KeyAssignment> keys);
  // Replaces the selected key's record and stores the list; nothing when no key of the list is selected.
  virtual void SetSelectedKeyAssignment(const KeyAssignment& assignment);
  // The key buttons' tooltips from the key list, their marks of reassigned keys, and their marks cleared.
  virtual void RefreshKeyTooltips();
  virtual void RefreshKeyButtonStates();
  virtual void ClearKeyButtonStates();
  // How far the referenced macros exceed the device's macro space, as UploadMacros reports it (n > 0),
  // without sending anything; 0 when they fit or cannot be measured.
  virtual int MacroExcess(const std::vector<int>& macroIndices);
  // The keyboard's per-key colours of the current custom light group (command 0x0B), and its paint of one
  // key with the current light colour in the custom light mode; nothing on the other pages (the upload
  // then counts as done).
  virtual HidCommandResult UploadCustomLightColors();
  virtual void PaintCustomLightKey(int key);
  // The page's key assignment panel ("KeySetControlItem"); null before the page build or without one.
  CKeySetControlUI* GetKeySetControl() const { return m_keySetControl; }
  // The text of a language key in the current language, through the page's hidden label "text_test";
  // the key itself when the page has no such label.
  CDuiString Translate(LPCTSTR key);

  // ---- Listener hooks ----------------------------------------------------------------------------
  // On the listener thread: a key of the device went down (kind 1) or up (kind 2); the reactive
  // trigger. Only the page's light state may be touched here.
  virtual void OnDeviceKeyEvent(int key, int kind);
  virtual void TriggerReactiveLeds();
  // On the user-interface thread: an event the page's listener table hands on (profile and stage
  // switches made on the device).
  virtual void OnDeviceEvent(USHORT code);

  // ---- Listener interfaces -----------------------------------------------------------------------
  // Keyboard and mouse form: the interface type selects the first or the second interface (as set by
  // ConfigureListener); any other type does nothing (and returns false).
  bool OpenListenerInterface(LPCWSTR path, int interfaceType);
  void CloseListenerInterface(int interfaceType);
  bool ReopenListenerInterface(LPCWSTR path, int interfaceType);
  void StartListenerThread(int interfaceType);
  void StopListenerThread(int interfaceType);
  bool IsListenerInterfaceOpen(int interfaceType) const;
  // Mouse-pad and headset form (the first interface only): opening an open interface does nothing.
  bool OpenSyncInterface(LPCWSTR path);
  void CloseSyncInterface();
  void StartSyncThread();
  // ---- Pages that share a profile folder (DeviceProfileFollowing.cpp) ----------------------------
  // The page's profile object; null on a page without one.
  virtual CBasicProfiledata* ProfileData();
  // Saves only what one change touched, the named members of the profile document (SaveProfileMembers
  // of the profile object): another edit the document holds and the device has not taken yet, such as
  // a key kept on the key panel, stays out of the file until its own write. What earlier saves that
  // failed were to write (a whole save's changes too) goes into the file with it. A failure is logged.
  void SaveProfileMembers(std::initializer_list<const char*> members);
  // The light change's save: the light settings, the audio-light record and the custom colour groups.
  void SaveLightSettings() { SaveProfileMembers({"LightInfo", "AudioLightInfo", "CustomLightMode"}); }
  // The page's records (settings, DPI stages, keys, lights) taken from its profile document as it now
  // stands; ReloadProfile is the file's read followed by this.
  virtual void TakeProfileRecords();
  // Before a change the page takes what its profile file now holds (another page on the same folder
  // may have written it): Same when the file holds what the page last read or wrote; Taken when its
  // values were taken into the page's records (the controls are the caller's to refresh once the
  // change is made); Followed when the page's profile was removed elsewhere and the page now shows the
  // profile the list holds as current (the change is not made: it was meant for the removed one).
  enum class StoredProfile { Same, Taken, Followed };
  StoredProfile TakeStoredProfile();
  // The page's profile name follows the profile control when the profile it names is no longer in the
  // list (removed on another page); true when it changed.
  bool FollowProfileList();
  // The profile file as the page now holds it (read or written), so that TakeStoredProfile reads it again
  // only once it changed.
  void NoteProfileFileTaken(const CBasicProfiledata& profile);
  void StopSyncThread();
  // Stops every listener thread (StopPageThreads, after the light thread).
  void StopListeners();
  CDeviceListener& Listener(ListenerSlot slot) { return *m_listeners[static_cast<int>(slot)]; }

  // ---- Accessors ---------------------------------------------------------------------------------
  void SetLayoutXml(LPCTSTR layout);
  CDuiString GetLayoutXml() const { return m_layoutXml; }
  void SetMainWindow(HWND hWnd) { m_hMainWnd.store(hWnd); }
  HWND GetMainWindow() const { return m_hMainWnd.load(); }
  void SetProfileName(const CDuiString& name) { m_profileName = name; }
  CDuiString GetProfileBaseName() const { return m_profileName; }
  void SetLightConfigName(const CDuiString& name) { m_lightConfigName = name; }
  CDuiString GetLightConfigName() const { return m_lightConfigName; }
  void SetDeviceFolder(const CDuiString& folder) { m_deviceFolder = folder; }
  CDuiString GetDeviceFolder() const { return m_deviceFolder; }
  void SetKeyCount(int count);
  int GetKeyCount() const { return m_keyCount; }
  void SetLedCount(int count);
  int GetLedCount() const { return m_ledCount; }
  void SetModelIndex(int index) { m_modelIndex = index; }
  int GetModelIndex() const { return m_modelIndex; }
  void SetDeviceType(int type, int subType);
  int GetDeviceType() const { return m_deviceType; }
  void SetDeviceSubType(int subType);
  int GetDeviceSubType() const { return m_deviceSubType; }
  DuiLib::CControlUI* GetSelectPanel() const { return m_selectPanel; }
  void SetHostLightControl(int on);
  int IsHostLightControl() const { return m_hostLightControl.load(); }
  void SetWindowActive(int active);
  int IsWindowActive() const { return m_windowActive.load(); }
  void SetDeviceOption(CDeviceOptionUI* option) { m_deviceOption = option; }
  CDeviceOptionUI* GetDeviceOption() const { return m_deviceOption; }
  void SetPowerControl(CMpDevicePowerUI* panel);
  CMpDevicePowerUI* GetPowerControl() const { return m_powerControl; }
  void SetHasPowerStatus(int has);
  int HasPowerStatus() const { return m_hasPowerStatus.load(); }
  void SetPowerPollPaused(int paused);
  int IsPowerPollPaused() const { return m_powerPollPaused.load(); }
  void SetInterfaceRecord(const HidInterfaceRecord& record);
  HidInterfaceRecord GetInterfaceRecord() const { return m_interfaceRecord; }
  int GetSelectedKey() const { return m_selectedKey; }
  // Whether a profile-list sync request heard by this page's listener waits for the next sync.
  bool HasProfileSyncRequest() const { return m_profileSyncRequested; }
  int GetSelectedLight() const { return m_selectedLight; }
  // The synchronised-lighting flag, kept with the command channel. While it is on, the frame push keeps
  // its period: the main window writes the frame then, not the light thread.
  void SetLightSync(bool on) {
    m_commandChannel.SetSyncLighting(on);
    if (on) RequestFramePush();
  }
  bool IsLightSync() const { return m_commandChannel.GetSyncLighting(); }
  // Told on the user-interface thread whenever a page publishes its light mode, so that the main window
  // follows which pages take the audio helper's input. One for the process; an empty one for none.
  static void SetLightModeObserver(std::function<void()> observer);

  // ---- Lighting ----------------------------------------------------------------------------------
  // How the frame push shows the frame and what it sends.
  enum class LightOutput {
    Buttons,         // the light buttons while host light control is on (the mouse adds its picture)
    KeyboardStream,  // the buttons in light editing; the light thread streams the modes 29 and 30
    HeadsetReports,  // the buttons, then the twelve LED reports
  };
  // Stops a running light thread, then starts it anew (the page's OnDeviceConnected, last).
  void StartLightThread();
  // How long the list entry's frame tick waits before its next push, given the tick's period: the
  // period while the device takes every frame (the headset), synchronised lighting drives the frame or it
  // changed while it was pushed; else until the light thread's next step (at least the period), or 0 when
  // the thread has none before a change of settings: the push then rests until the thread has a new frame
  // (RequestFramePush). The keyboard's buttons show no light outside light editing: its push then rests
  // until that changes (RepaintLights); in light editing it rests until the light thread's next frame.
  // User-interface thread.
  UINT FramePushDelay(UINT period);
  // Sets the thread's stop event and joins it; nothing when none runs.
  void StopLightThread();
  // The light thread's output of the frame to the device (the keyboard's stream), after each of its
  // wake-ups; tests call it in the thread's place. Returns when it is to be called again although no pass
  // comes (UINT64_MAX: none).
  uint64_t SendFrameToDevice(uint64_t now);
  bool IsLightThreadRunning() const { return m_lightThread->IsStarted(); }
  LightEngine& GetLightEngine() { return *m_lightEngine; }
  LightOutput GetLightOutput() const { return m_lightOutput; }
  // The keyboard's LED -> stream position map (255 = none) that its light stream is built with, for every
  // connection of the channel.
  void SetLedPositions(const LedPositionMap& positions) { SetLedPositionsOf(positions, true, 0); }
  // The map as a connect read it: streamed only on the channel's connection `connection`, nothing at all
  // while `read` is false (a connect that has not read this connection's positions yet).
  void SetLedPositionsOf(const LedPositionMap& positions, bool read, unsigned connection) {
    m_ledPositions = positions;
    m_ledPositionsRead = read;
    m_ledPositionsConnection = connection;
    PublishLightStreamLayout();
  }
  const LedPositionMap& GetLedPositions() const { return m_ledPositions; }
  // The page's light panel ("LightControlItem"), nullptr when the layout has none.
  CLightControlUI* GetLightControl();

  CHidCommandChannel& GetCommandChannel() { return m_commandChannel; }
  CHidCommandChannel& GetListenerChannel() { return m_listenerChannel; }
  const DeviceInfoBlock& GetDeviceInfo() const { return m_deviceInfo; }
  const std::vector<DuiLib::CDeviceKeyButtonUI*>& GetKeyButtons() const { return m_keyButtons; }
  const std::vector<DuiLib::CDeviceKeyButtonUI*>& GetLightButtons() const { return m_lightButtons; }
  LedFrame& GetLedFrame() { return m_lightEngine->Frame(); }

  // Name lists (filled by LoadNameLists).
  const std::vector<CDuiString>& GetAreaLightNames() const { return m_areaLightNames; }
  const std::vector<CDuiString>& GetDefaultLightNames() const { return m_defaultLightNames; }
  const std::vector<int>& GetDefaultLightVisible() const { return m_defaultLightVisible; }
  const std::vector<int>& GetDefaultLightValues() const { return m_defaultLightValues; }
  const std::vector<CDuiString>& GetUserLightNames() const { return m_userLightNames; }
  const std::vector<CDuiString>& GetMacroNames() const { return m_macroNames; }

  // ---- User files and folders --------------------------------------------------------------------
  // Program folder + "DefaultData\".
  CDuiString GetDefaultDataFolder() const;
  // DefaultData folder + device folder + ".Json".
  CDuiString GetDefaultProfilePath() const;
  // Local application-data folder + "\KORVA-R512Zedar\" + device folder + "\", each folder created
  // when missing (a failure is logged; the path is returned all the same).
  CDuiString GetDeviceDataFolder() const;

  // The light engine's phase rule.
  static BYTE WrapStep(BYTE up, BYTE limit, BYTE value, BYTE step);

 protected:
  // A page without a layout has no keys, LEDs or buttons: true (and all of them cleared) when so.
  bool ClearWithoutLayout();
  // The page's profile object on the profile file and the light configuration of the device's folder; a
  // name that is not a plain file name is refused and logged. `device` names the page in the log.
  void PointProfileAt(CBasicProfiledata& profile, const wchar_t* device);
  // Saves the page's profile object; a failure is logged.
  void SaveProfileData(CBasicProfiledata& profile, const wchar_t* device);
  // Which interface types the two listener interfaces answer to, and their tables (device classes'
  // constructors). A slot without a type answers to none.
  void ConfigureListener(ListenerSlot slot, int interfaceType, const ListenerProfile* profile);
  // Reads the name-list files into the page's lists: "default_light.json" of the DefaultData folder
  // (element [profile index] of "DefaultLightName" and "AreaLightName"), "ovrin_light.config" of the
  // device's folder (its "LightInfo"[profile index] names; this fixed name on every page, not the light
  // configuration name) and the macro list file of the device's folder
  // (macroListFile: "macro.config" or "ovrin_macro.config"). A missing or damaged file leaves the lists
  // it would fill as they were. The device classes' LoadNameLists call it.
  void ReadNameListFiles(LPCTSTR macroListFile);
  // The keyboard's and the mouse's macro panel (when the layout has one) on the device's folder, with its
  // macro list read once.
  void SetUpMacroPanel(DuiLib::CControlUI* panel);
  // The device classes' OnDeviceConnected, around the connect: BeginConnect before its first exchange,
  // NoteConnectRead for each read that failed, HandConnectReadsOver once the profile is shown as its files
  // hold it: the reads run on the exchange thread (StartConnectReads) and the connect ends when they are
  // back (TakeConnectReads), in one place. A connect cut short is finished when the device answers; a
  // device behind the screen is then brought to it.
  void BeginConnect() { m_owner.BeginConnect(); }
  void NoteConnectRead(HidCommandResult result) { m_owner.NoteConnectRead(result); }
  void HandConnectReadsOver() { m_owner.HandConnectReadsOver(); }
  // The keyboard's and the mouse's constructors: their connect reads the device, and a change made before
  // it waits for it.
  void ReadsDeviceAtConnect() { m_owner.SetReadsAtConnect(true); }
  // A write refused because the connect that would have read its base has not read the device: the
  // change waits in the profile, as for a silence, until the connect is finished.
  void NoteRefusedBeforeConnectFinished() { m_owner.NoteRefusedBeforeConnectFinished(); }
  // Whether this connection's connect is still to come: it reads the device and brings it what waits.
  bool IsConnectToCome() const { return m_owner.IsConnectToCome(); }
  // The reads of a connect, run again when a connect was cut short, and the reads of a device that comes
  // back or changed by itself: the settings block, what this connection does not know yet (the device's
  // information and tables) and what its lighting mode holds besides. StartConnectReads hands them to the
  // exchange thread (through StartOwnerReads; false when they could not be), TakeConnectReads takes what
  // they found and merges it (keepProfile as the owner decides once they are back): true when every read
  // of the connect is done now. The base page has none.
  virtual bool StartConnectReads();
  virtual bool TakeConnectReads(bool keepProfile);
  // Before what a read found is taken: a profile removed on another page meanwhile gives way to the list's
  // current one, shown, and the merge then finds the device lacking it.
  void FollowListBeforeMerge();
  // `read` (device I/O only) on the exchange thread, then the owner takes what it read.
  bool StartOwnerReads(CExchangeWorker::Exchange read);
  // The parts `parts` (SharePart bits) of the profile on screen as the owner writes them into the device,
  // made from the page's records and files (no exchange): the settings block, the referenced macros and
  // the key table, the recoil data, the keyboard's colour banks (the group shown and those it lacks). With
  // `sameParts`, the parts of that write as the screen now has them, so that the owner sees whether the
  // device holds the screen. The base page writes nothing.
  virtual ScreenWrite PlanScreenWrite(unsigned parts, const ScreenWrite* sameParts);
  // What the write's results tell the page of the parts its device lacks (the parts not reached count as
  // not taken).
  virtual void TakeScreenWriteResults(const ScreenWrite& write, const std::vector<HidCommandResult>& results);
  // The settings block of profile 0 and the key table that such a write's parts put into the device, for
  // the merge with the profile: what the device took is what it holds.
  void AgreeOnWrittenParts(const ScreenWrite& write, const std::vector<HidCommandResult>& results);
  // Whether the page's uploads ask the receiver, on the 2.4 GHz link, whether the device is in reach
  // before each step (the mouse does).
  virtual bool AsksReceiverFirst() const { return false; }
  // Parts of such a write, each in a 0x01 / 0x02 session as the page's uploads make it: the settings block
  // of on-board profile 0; the macros `refs` of the list, skipped when they do not fit the device's macro
  // space (a key table that calls them is then not sent); the key table.
  void AddBlockPart(ScreenWrite& write, const BYTE* block, size_t size);
  void AddMacroPart(ScreenWrite& write, const MacroListFile& macros, const std::vector<int>& refs);
  void AddKeyTablePart(ScreenWrite& write, std::vector<BYTE> table);
  // The device information a connect read (`device` names the page in the log): taken, or, when its read
  // failed, logged and heard as the connect's.
  bool TakeConnectInfo(const KeyTableReads& reads, const wchar_t* device);
  // Whether the device information was read on the present connection (a write measured against it
  // needs no read of its own).
  bool KnowsDeviceInfo() const;
  // A new connection is to be connected: what the last one read of its device (block, tables) no longer
  // counts, so that no upload before the connect gives another device's bytes back. The base has none.
  virtual void ForgetConnectReads();

  // The merge of what the device holds with the profile on screen, after the connect's reads
  // (CDeviceOwner::Reconcile, `keepProfile` as the owner answered): what the device alone changed is taken
  // into the profile; a device that lacks what the profile holds is brought to the screen.
  void ReconcileWithDevice(bool keepProfile) { m_owner.Reconcile(keepProfile); }
  // What the pages with a settings block give the merge: the settings their profiles fill, the profile on
  // screen over the device's bytes, the settings and keys the device alone changed taken into the
  // profile (saved; the controls are the caller's to refresh), and the device read into the profile as
  // every connect reads it when no base is known (true: the profile changed). The base page has none.
  virtual std::span<const BlockMember> BlockMembers() const { return {}; }
  virtual DeviceValues ProfileOver(const DeviceValues& device) { return device; }
  virtual void TakeDeviceValues(const DeviceValues&, const ValueMerge&) {}
  virtual bool ReadDeviceIntoProfile() { return false; }
  // The merge of what the device holds beyond its block and keys (the keyboard's colour bank), right
  // after theirs.
  virtual void MergeBeyondValues() {}
  // The keys of the device's table in `slots` into the key list and the profile document.
  void TakeDeviceKeys(const std::vector<BYTE>& table, const std::vector<int>& slots);
  // The other devices on the page's profile are owed what its device gave it (SharePart bits): the main
  // window hears of it.
  void OweTakenValues(unsigned parts);
  // Arms the list entry's sync timer (user-interface thread).
  void RequestSyncTimer(DWORD delayMs);
  // True once since the page's listener last heard a profile-list sync request (code 0x402); reading it
  // consumes it, so one request reloads the profile once (user-interface thread).
  bool TakeProfileSyncRequest();
  // The key assignments of keys 0..n-1 in order; a gap ends the list, as a profile's array has none.
  static std::vector<KeyAssignment> KeyListOf(const KeyAssignmentMap& keys);
  void StoreKeyList(const std::vector<KeyAssignment>& keys);
  // The device pages' power poll (one body for all): the 6-byte power status (0x1A), unless the channel
  // is closed, the poll paused or the device out of reach (0xAA on the receiver link); and the receiver's
  // 0xAA answer (0 on the cable). Device I/O only: any thread.
  PowerReading ReadDevicePowerStatus();
  int QueryReceiverLinkOnline();
  DuiLib::CControlUI* FindPageControl(LPCTSTR name);
  // The key assignment panel's set-up at the page build: its controls, the page's device type, hidden,
  // the main window, and the page's macro names.
  void SetUpKeySetControl();

  // The device class's constructor chooses its engine and its frame push; the engine's frame takes the
  // page's LED count. Only while no light thread runs.
  void UseLightEngine(std::unique_ptr<LightEngine> engine, LightOutput output);
  // The two light-state bytes the light thread reads (mode index and speed 0..4), whenever they change;
  // then the light-mode observer is told.
  void PublishLightState(BYTE mode, BYTE speed);
  // The profile's per-key list (restarted and painted once) and timed effect list (from its first entry).
  void TakeLightLists(std::vector<LightListRecord> perKey, std::vector<LightEffectRecord> effects);
  // The page build's light step: the light panel takes the page's device type, the page reads its name
  // lists (LoadNameLists, with or without a panel), and the panel takes the light-mode names with their
  // visible flags; its brightness and speed sliders run over the levels 0..4.
  void SetUpLightPanel();
  // The light panel shows the page's light parameters.
  void ShowLightSettings();
  // The light panel's audio page shows the page's audio-light record, so that the first audio change,
  // which reads the record back from the panel, keeps what it does not change. A panel without the
  // audio controls is logged and left as it is.
  void ShowAudioLightSettings();
  // The pieces of the frame push: one light button from one frame entry (visible buttons only); every
  // light button while host light control is on (false when it is off); the keyboard's buttons and light
  // stream; the headset's LED reports on the command channel's cable device.
  static void PaintLightButton(DuiLib::CDeviceKeyButtonUI* button, uint32_t entry);
  bool PaintLightButtons();
  // Whether a frame entry differs from the one the last push showed (or a repaint was asked for); the
  // frame as now becomes the one shown. The first piece of every push.
  bool TakeFrameChange();
  // The rest of the push: buttons, and what the device takes, by the page's output.
  void ShowLedFrame();
  // The light buttons are to be painted anew at the next push, which comes at once (the page came on
  // screen, the window became active, the function mode or the host light control changed).
  void RepaintLights();
  // Has the entry push the frame soon (user-interface thread).
  void RequestFramePush();
  void PushKeyboardFrame();
  void SendHeadsetLedReports();
  // The keyboard's light stream takes the LED positions and the key count of the device information as
  // they are now, and the light thread looks at it at once.
  void PublishLightStreamLayout();
  // The device information block into m_deviceInfo (every page's reads of it), then the stream's layout;
  // TakeDeviceInfo for a block read on another thread.
  HidCommandResult ReadDeviceInfo();
  void TakeDeviceInfo(const DeviceInfoBlock& info);
  // Whether the device takes a frame now (not while a failed push holds them back), and the outcome of
  // one push: a failure, logged as "<failure> (<detail>)", holds the next ones back.
  bool FramePushDue() const;
  void NoteFramePush(bool taken, LPCWSTR failure, int detail);

  CHidCommandChannel m_commandChannel;
  CHidCommandChannel m_listenerChannel;
  DeviceInfoBlock m_deviceInfo;
  CLightControlUI* m_lightControl = nullptr;
  CDeviceProfileUI* m_profileControl = nullptr;
  CKeySetControlUI* m_keySetControl = nullptr;
  DuiLib::CControlUI* m_textProbe = nullptr;
  DuiLib::CControlUI* m_selectPanel = nullptr;
  CDeviceOptionUI* m_deviceOption = nullptr;
  CMpDevicePowerUI* m_powerControl = nullptr;
  // The pages of "device_function_switch" and "device_key_function_switch" a function mode shows.
  struct FunctionPages {
    int function;
    int key;  // kKeyPageUnchanged: the key function page stays
  };
  static constexpr int kKeyPageUnchanged = -1;
  FunctionPages FunctionPagesOf(int mode) const;
  bool FindFunctionSwitches();
  DuiLib::CTabLayoutUI* m_functionSwitch = nullptr;
  DuiLib::CTabLayoutUI* m_keyFunctionSwitch = nullptr;
  CDuiString m_layoutXml;
  std::atomic<HWND> m_hMainWnd{nullptr};
  CDuiString m_profileName;
  CDuiString m_lightConfigName;
  CDuiString m_deviceFolder;
  int m_deviceType = 0;
  int m_deviceSubType = 0;
  int m_keyCount = 0;
  std::atomic<int> m_ledCount{0};  // read by the synchronised-lighting thread
  int m_modelIndex = -1;
  int m_selectedKey = -1;
  int m_selectedLight = -1;
  int m_functionMode = 1;
  std::vector<DuiLib::CDeviceKeyButtonUI*> m_keyButtons;
  std::vector<DuiLib::CDeviceKeyButtonUI*> m_lightButtons;
  KeyAssignmentMap m_keyList;
  std::map<int, DWORD> m_keyColorMap;
  std::vector<KeyAssignment> m_altKeyList;
  std::map<int, int> m_keySlotMap;
  CJsonFile m_jsonFile;
  std::atomic<int> m_hostLightControl{1};
  std::atomic<int> m_windowActive{1};
  std::vector<CDuiString> m_areaLightNames;
  std::vector<CDuiString> m_defaultLightNames;
  std::vector<int> m_defaultLightVisible;
  std::vector<CDuiString> m_userLightNames;
  std::vector<CDuiString> m_macroNames;
  std::vector<int> m_defaultLightValues;
  std::atomic<int> m_hasPowerStatus{0};
  std::atomic<int> m_powerPollPaused{0};
  HidInterfaceRecord m_interfaceRecord;
  int m_profileIndex = 0;
  AudioLightParams m_audioLight{};
  // The profile file as the page last took it, and its path (DeviceProfileFollowing.cpp).
  FileStamp m_profileStamp;
  CDuiString m_profileStampPath;

  // The page's copy of the light parameters, and the engine's: stored together, brightness and speed
  // clamped to their tables (0..4) as they come in.
  LightParams LockedLightParams() const;
  void StoreLightParams(const LightParams& params);

 private:
  friend class CDeviceListener;
  // From a listener thread: hand (action, code) of a slot to the user-interface thread.
  void PostListenerEvent(ListenerSlot slot, unsigned action, USHORT code);
  void OnPageEvent(WPARAM wParam, LPARAM lParam);
  // The page event of the light thread's new frame (no listener slot has this number).
  static constexpr WPARAM kLightFrameEvent = 0xFF;
  // The page event of a change of the command channel's silence (lParam 1: silent).
  static constexpr WPARAM kSilenceEvent = 0xFE;
  // The page event of the owner's next decision, handed on (CDeviceOwner::Host::PostPump).
  static constexpr WPARAM kOwnerEvent = 0xFD;
  // Hands the next probe to the exchange thread, after the probes' pause, when the owner has work for it.
  void ScheduleProbe();
  // The window's exchange that missed the device (other than the connect's own).
  void NoteWindowMissedDevice() { m_owner.NoteWindowMissed(); }
  // The owner's write of `parts` of the profile on screen, on the exchange thread: the device's
  // information first where the write is measured against it (macros, or a connection that has not read
  // it), then
  // the parts of PlanScreenWrite (HandScreenWriteOver); and what came back (stale: it gave way to the
  // window, or the device went or reconnected meanwhile).
  bool StartScreenWrite(unsigned parts);
  bool HandScreenWriteOver(unsigned parts);
  void TakeScreenWrite(const ScreenWrite& write, unsigned parts, const std::vector<HidCommandResult>& results,
                       bool stale);
  bool SlotOf(int interfaceType, ListenerSlot& slot) const;
  // Shows or hides the power panel's layout by the power-status flag.
  void UpdatePowerLayout();

  // What the light thread asks of the page: the command channel's open and synchronised-lighting flags.
  class LightHost : public ILightHost {
   public:
    explicit LightHost(CMoraventUSBDevice& page) : m_page(page) {}
    bool IsLightChannelOpen() override { return m_page.m_commandChannel.IsOpen(); }
    bool IsSyncLighting() override { return m_page.m_commandChannel.GetSyncLighting(); }
    void SetWakeEvent(HANDLE event) override { m_page.m_commandChannel.SetStateEvent(event); }
    // From the light thread: handed to the user-interface thread.
    void RequestFramePush() override;
    uint64_t SendFrameToDevice(uint64_t now) override { return m_page.SendFrameToDevice(now); }

   private:
    CMoraventUSBDevice& m_page;
  };

  mutable std::mutex m_lightParamsLock;
  LightParams m_lightParams{};
  LightHost m_lightHost{*this};
  std::unique_ptr<LightEngine> m_lightEngine;
  std::unique_ptr<LightThread> m_lightThread;
  LightOutput m_lightOutput = LightOutput::Buttons;
  RetryBackoff m_framePushBackoff;
  LedPositionMap m_ledPositions{};
  bool m_ledPositionsRead = true;
  unsigned m_ledPositionsConnection = 0;  // 0: any
  // The frame as the last push showed it, the frame's change count it read, and a repaint asked for.
  std::vector<uint32_t> m_shownFrame;
  uint32_t m_pushedChanges = 0;
  bool m_repaintLights = true;
  // The keyboard's light stream (its output only), sent by the light thread.
  std::unique_ptr<CKeyboardLightStream> m_lightStream;
  bool m_profileSyncRequested = false;
  std::array<int, 2> m_listenerTypes{{-1, -1}};
  std::array<std::unique_ptr<CDeviceListener>, 2> m_listeners;
  std::unique_ptr<CPageEventWindow> m_eventWindow;
  std::unique_ptr<CExchangeWorker> m_exchanges;
  // Whether the last probe found the device answering (written on the exchange thread before its outcome
  // is posted).
  std::atomic<bool> m_probeAnswered{false};

  // What the owner asks of the page.
  class OwnerHost : public CDeviceOwner::Host {
   public:
    explicit OwnerHost(CMoraventUSBDevice& page) : m_page(page) {}
    const CHidCommandChannel& Channel() const override { return m_page.m_commandChannel; }
    DuiLib::CDuiString ShownProfile() const override { return m_page.m_profileName; }
    DuiLib::CDuiString RecordFolder() const override { return m_page.GetDeviceDataFolder(); }
    std::wstring DeviceKey() const override { return m_page.DeviceKey(); }
    void TellUser(CDeviceOwner::MissCause cause) override;
    bool PostPump() override;
    void ScheduleProbe() override { m_page.ScheduleProbe(); }
    bool StartReads() override { return m_page.StartConnectReads(); }
    bool TakeReads(bool keepProfile) override {
      m_page.FollowListBeforeMerge();
      return m_page.TakeConnectReads(keepProfile);
    }
    bool StartWrite(unsigned parts) override { return m_page.StartScreenWrite(parts); }
    void KeepChangeBase() override;
    void KeepOwnChanges() override;
    void LayChangesOverDevice() override;
    std::span<const BlockMember> BlockMembers() const override { return m_page.BlockMembers(); }
    DeviceValues ProfileOver(const DeviceValues& device) override { return m_page.ProfileOver(device); }
    void TakeIntoProfile(const DeviceValues& device, const ValueMerge& merge) override {
      m_page.TakeDeviceValues(device, merge);
    }
    // What the device gave the profile is owed to the other devices on it, as every value taken from it.
    void ReadIntoProfile() override {
      if (m_page.ReadDeviceIntoProfile()) m_page.OweTakenValues(ShareBlock);
    }
    void MergeBeyondValues() override { m_page.MergeBeyondValues(); }

   private:
    CMoraventUSBDevice& m_page;
  };
  // The profile document as it was before the user's changes that wait for the device to be read, and as
  // the user left it before the connect read the device over it.
  Json::Value m_changeBase;
  Json::Value m_ownChanges;
  // The connection whose device information the page holds (0: none).
  unsigned m_infoConnection = 0;
  OwnerHost m_ownerHost{*this};

 protected:
  // The one owner of what the device holds and lacks.
  CDeviceOwner m_owner{m_ownerHost};
  int m_lastMacroExcess = 0;
};
