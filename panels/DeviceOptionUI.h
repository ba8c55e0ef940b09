// CDeviceOptionUI: one entry of the main window's device list (the icon option that selects the
// device's page, the option that marks it for synchronised lighting, and its name) and the owner of
// its page's per-device timers. Every timer runs on the user-interface thread through the UI library's
// control timers, and one arming gives one call: a handler either re-arms its timer (which restarts
// it) or kills it. The periodic ones re-arm themselves by the page's command channel (open flag, link
// mode) and its power-status flag; the frame tick, besides, waits as long as the page's frame stands
// still (CMoraventUSBDevice::FramePushDelay) and may rest until the page wakes it.
//
// The power poll and the link questions (of the connect step and the link watch) are exchanges with the
// device that may wait out the link's time-out: the ticks hand them to the page's exchange thread and act
// on the answer when it comes back to the user-interface thread, so that the window never waits on a
// silent device. A tick whose last exchange is still under way, or that comes while the device is silent
// (the page's probe asks it then), asks nothing; for the link questions a silent device is not in reach.
// A link answer counts only for the channel it was asked
// on: one that comes back after the channel closed, reconnected or switched its link is dropped.
#pragma once
#include <UIlib.h>

#include <memory>

class CHidCommandChannel;
class CMoraventUSBDevice;

enum DeviceOptionTimer : UINT {
  TIMER_DEVICE_FRAME = 1000,       // LED frame push; 50 ms on the receiver link, 10 ms on the cable
  TIMER_DEVICE_CONNECT = 1001,     // 50 ms; 2000 ms while a wireless device is absent
  TIMER_DEVICE_SYNC = 1002,        // one-shot sync request of the page's listener
  TIMER_DEVICE_HOOK_1003 = 1003,   // never armed
  TIMER_DEVICE_HOOK_1004 = 1004,   // never armed
  TIMER_DEVICE_POWER = 1005,       // 50 ms after the connect, then every 3000 ms
  TIMER_DEVICE_LINK_WATCH = 1007,  // receiver link: 2000 ms after the connect, then every 3000 ms
};

class CDeviceOptionUI : public DuiLib::CHorizontalLayoutUI {
 public:
  using CDuiString = DuiLib::CDuiString;

  static constexpr UINT kConnectDelayMs = 50;
  static constexpr UINT kConnectRetryMs = 2000;
  static constexpr UINT kFramePeriodReceiverMs = 50;
  static constexpr UINT kFramePeriodCableMs = 10;
  static constexpr UINT kPowerFirstMs = 50;
  static constexpr UINT kPowerPeriodMs = 3000;
  static constexpr UINT kLinkWatchFirstMs = 2000;
  static constexpr UINT kLinkWatchPeriodMs = 3000;

  CDeviceOptionUI();
  ~CDeviceOptionUI() override;

  // Factory registered under "CDeviceOptionUI".
  static DuiLib::CControlUI* CreateControl();

  LPCTSTR GetClass() const override;  // "DeviceOption"
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool Activate() override;
  void SetVisible(bool bVisible = true) override;
  void DoEvent(DuiLib::TEventUI& event) override;

  // Set-up.
  void SetSelectGroup(LPCTSTR group);
  void BindDeviceTab(LPCTSTR layoutName, int index);
  int GetBindTabIndex();
  LPCTSTR GetBindTabLayoutName();
  void SetPowerTab(LPCTSTR layoutName, int index);
  int GetPowerTabIndex() const { return m_powerTabIndex; }
  CDuiString GetPowerTabName() const { return m_powerTabName; }
  void SetDeviceType(int type, int subType);
  int GetDeviceType() const { return m_deviceType; }
  int GetDeviceSubType() const { return m_deviceSubType; }
  void SetDeviceName(LPCTSTR text);
  void SetDevice(CMoraventUSBDevice* page);
  CMoraventUSBDevice* GetDevice() const { return m_device; }
  void SetRefreshControl(DuiLib::CControlUI* control) { m_refreshControl = control; }
  DuiLib::CControlUI* GetRefreshControl() const { return m_refreshControl; }

  // Selection and the synchro option.
  void SetDeviceSelected(bool selected);
  bool IsDeviceSelected();
  void ShowSynchroOption(bool show);
  void SetSynchroSelected(bool selected);
  bool IsSynchroSelected();
  // The last SetVisible, which the link watch compares against.
  bool IsShown() const { return m_shown; }

  // Icons as the entry keeps them for the synchro switch.
  CDuiString GetNormalIcon() const { return m_normalIcon; }
  CDuiString GetSelectedIcon() const { return m_selectedIcon; }
  CDuiString GetSynchroNormalIcon() const { return m_synchroNormalIcon; }
  CDuiString GetSynchroSelectedIcon() const { return m_synchroSelectedIcon; }

  // Timers.
  void StartConnectTimer();
  // Arms the link watch only while a page is attached and its command channel is open.
  void StartPresenceTimer(UINT ms);
  // One power poll, its read off the user-interface thread.
  void StartPowerPoll();
  // The listener's sync request, on the user-interface thread. A request while the timer is armed
  // restarts it, so a burst of requests gives one sync.
  void StartSyncTimer(UINT ms);
  // The page has a new frame, or asks for a repaint, while the frame tick may rest: it comes soon.
  // Nothing before the connect step started the ticks, or after a closed channel ended them.
  void WakeFramePush();
  // The light thread has a new frame while the push rested: it is pushed at once when the last push is a
  // period old, else at the period's end.
  void PushFrameWhenDue();
  void OnTimer(UINT id);
  // The frame tick's period on the channel's link, which the keyboard's light stream keeps too.
  static UINT FramePeriod(const CHidCommandChannel& channel);

 private:
  DuiLib::COptionUI* DeviceSelect();
  DuiLib::COptionUI* SynchroSelect();
  DuiLib::CLabelUI* DeviceNameLabel();
  void ApplyIconPair(bool synchro);
  bool Arm(UINT id, UINT ms);
  void Kill(UINT id);
  // Sends WM_LINK_STATE to the page's main window (nothing while it has none).
  void SendLinkState(int present);

  void OnFrameTick();
  void OnConnectTick();
  void OnPowerTick();
  void OnLinkWatchTick();
  // What a link question found: the device is reachable or not (the receiver said so), the device did
  // not answer (it is silent), or the question gave way to the window (nothing is known).
  enum class LinkAnswer { Offline, Online, Unanswered, GaveWay };
  // Asks the page whether its wireless device is reachable, off the user-interface thread; the answer
  // comes to `answer` on it, unless the channel was closed or changed since. False when nothing was asked
  // (see CMoraventUSBDevice::RunPeriodicExchange).
  bool AskLinkOnline(void (CDeviceOptionUI::*answer)(LinkAnswer));
  void OnConnectLinkAnswer(LinkAnswer answer);
  void OnLinkWatchAnswer(LinkAnswer answer);
  // The rest of the connect step once the device is known to be there.
  void ConnectPage();

  CMoraventUSBDevice* m_device = nullptr;
  DuiLib::CControlUI* m_refreshControl = nullptr;
  int m_deviceType = 0;
  int m_deviceSubType = 0;
  CDuiString m_synchroSelectedIcon;
  CDuiString m_synchroNormalIcon;
  CDuiString m_selectedIcon;
  CDuiString m_normalIcon;
  CDuiString m_powerTabName;
  int m_powerTabIndex = -1;
  bool m_shown = true;
  bool m_frameTicking = false;   // from the connect step until a closed channel ends the ticks
  bool m_frameOnScreen = false;  // the page was on screen at the last frame tick
  uint64_t m_lastFrameTickAt = 0;
  DuiLib::COptionUI* m_deviceSelect = nullptr;
  DuiLib::COptionUI* m_synchroSelect = nullptr;
  DuiLib::CLabelUI* m_deviceName = nullptr;
  // Lives as long as the entry: an answer that comes back after the entry went is dropped.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
