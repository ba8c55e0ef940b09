#include "DeviceOptionUI.h"

#include <string>

#include "ControlLookup.h"
#include "DebugLog.h"
#include "DeviceType.h"
#include "MoraventUSBDevice.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

constexpr LPCTSTR kIconFolder = L"common/device_ico/";

struct IconRow {
  LPCTSTR prefix;
  LPCTSTR tooltip;
};

// The icons and tooltip of a device type (nullptr prefix: keep what the entry has).
IconRow IconsOf(int type, int subType) {
  switch (type) {
    case DeviceTypeKeyboard:
      return {L"kb", L"kb_device_name_text"};
    case DeviceTypeMouse:
      return {L"ms", L"ms_device_name_text"};
    case DeviceTypeMousePad:
      if (subType == 0) return {L"hard_mp", L"hard_mp_device_name_text"};
      if (subType == 1) return {L"soft_mp", L"soft_mp_device_name_text"};
      return {nullptr, nullptr};
    case DeviceTypeAudio:
    case DeviceTypeHeadset:
      return {L"hd", L"hd_device_name_text"};
    case DeviceTypeHub:
      return {L"hub", L"hub_device_name_text"};
    default:
      return {L"unknow", L"unknow_device_name_text"};
  }
}

CDuiString IconPath(LPCTSTR prefix, LPCTSTR suffix) {
  CDuiString path = kIconFolder;
  path += prefix;
  path += suffix;
  return path;
}

}  // namespace

CDeviceOptionUI::CDeviceOptionUI()
    : m_synchroSelectedIcon(L"common/device_ico/unknow_device_synchro_selected.png"),
      m_synchroNormalIcon(L"common/device_ico/unknow_device_synchro_normal.png"),
      m_selectedIcon(L"common/device_ico/unknow_device_selected.png"),
      m_normalIcon(L"common/device_ico/unknow_device_normal.png") {}

CDeviceOptionUI::~CDeviceOptionUI() {
  if (m_pManager != nullptr) m_pManager->KillTimer(this);
}

CControlUI* CDeviceOptionUI::CreateControl() { return new CDeviceOptionUI(); }

LPCTSTR CDeviceOptionUI::GetClass() const { return L"DeviceOption"; }

LPVOID CDeviceOptionUI::GetInterface(LPCTSTR pstrName) { return CHorizontalLayoutUI::GetInterface(pstrName); }

COptionUI* CDeviceOptionUI::DeviceSelect() {
  if (m_deviceSelect == nullptr) m_deviceSelect = FindControlAs<COptionUI>(this, L"device_select");
  return m_deviceSelect;
}

COptionUI* CDeviceOptionUI::SynchroSelect() {
  if (m_synchroSelect == nullptr) m_synchroSelect = FindControlAs<COptionUI>(this, L"synchro_device_select");
  return m_synchroSelect;
}

CLabelUI* CDeviceOptionUI::DeviceNameLabel() {
  if (m_deviceName == nullptr) m_deviceName = FindControlAs<CLabelUI>(this, L"device_select_name");
  return m_deviceName;
}

bool CDeviceOptionUI::Activate() {
  if (!CHorizontalLayoutUI::Activate()) return false;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
  return true;
}

void CDeviceOptionUI::SetVisible(bool bVisible) {
  m_shown = bVisible;
  CHorizontalLayoutUI::SetVisible(bVisible);
}

void CDeviceOptionUI::DoEvent(TEventUI& event) {
  // The entry's timers are its own business: no "timer" notification goes out for them.
  if (event.Type == UIEVENT_TIMER) {
    OnTimer(static_cast<UINT>(event.wParam));
    return;
  }
  CHorizontalLayoutUI::DoEvent(event);
}

// ---- Set-up --------------------------------------------------------------------------------------

void CDeviceOptionUI::SetSelectGroup(LPCTSTR group) {
  if (COptionUI* option = DeviceSelect()) option->SetGroup(group);
}

void CDeviceOptionUI::BindDeviceTab(LPCTSTR layoutName, int index) {
  COptionUI* option = DeviceSelect();
  if (option == nullptr) return;
  option->BindTabLayoutName(layoutName);
  option->BindTabIndex(index);
}

int CDeviceOptionUI::GetBindTabIndex() {
  COptionUI* option = DeviceSelect();
  return option == nullptr ? -1 : option->GetBindTabLayoutIndex();
}

LPCTSTR CDeviceOptionUI::GetBindTabLayoutName() {
  COptionUI* option = DeviceSelect();
  return option == nullptr ? nullptr : option->GetBindTabLayoutName();
}

void CDeviceOptionUI::SetPowerTab(LPCTSTR layoutName, int index) {
  if (layoutName == nullptr) return;
  m_powerTabName = layoutName;
  if (index >= 0) m_powerTabIndex = index;
}

void CDeviceOptionUI::SetDeviceType(int type, int subType) {
  m_deviceType = type;
  m_deviceSubType = subType;
  IconRow row = IconsOf(type, subType);
  if (row.prefix == nullptr) return;
  m_normalIcon = IconPath(row.prefix, L"_device_normal.png");
  m_selectedIcon = IconPath(row.prefix, L"_device_selected.png");
  m_synchroNormalIcon = IconPath(row.prefix, L"_device_synchro_normal.png");
  m_synchroSelectedIcon = IconPath(row.prefix, L"_device_synchro_selected.png");
  COptionUI* option = DeviceSelect();
  if (option == nullptr) return;
  option->SetNormalImage(m_normalIcon);
  option->SetSelectedImage(m_selectedIcon);
  option->SetDisabledImage(m_normalIcon);
  option->SetToolTip(row.tooltip);
}

void CDeviceOptionUI::SetDeviceName(LPCTSTR text) {
  if (CLabelUI* label = DeviceNameLabel()) label->SetText(text);
}

void CDeviceOptionUI::SetDevice(CMoraventUSBDevice* page) {
  m_device = page;
  if (page != nullptr) page->SetDeviceOption(this);
}

// ---- Selection and the synchro option ------------------------------------------------------------

void CDeviceOptionUI::SetDeviceSelected(bool selected) {
  if (COptionUI* option = DeviceSelect()) option->Selected(selected, true);
}

bool CDeviceOptionUI::IsDeviceSelected() {
  COptionUI* option = DeviceSelect();
  return option != nullptr && option->IsSelected();
}

void CDeviceOptionUI::ApplyIconPair(bool synchro) {
  COptionUI* option = DeviceSelect();
  if (option == nullptr) return;
  option->SetNormalImage(synchro ? m_synchroNormalIcon : m_normalIcon);
  option->SetSelectedImage(synchro ? m_synchroSelectedIcon : m_selectedIcon);
}

void CDeviceOptionUI::ShowSynchroOption(bool show) {
  if (COptionUI* synchro = SynchroSelect()) synchro->SetVisible(show);
  ApplyIconPair(IsSynchroSelected());
}

void CDeviceOptionUI::SetSynchroSelected(bool selected) {
  if (COptionUI* synchro = SynchroSelect()) synchro->Selected(selected, true);
  ApplyIconPair(selected);
}

bool CDeviceOptionUI::IsSynchroSelected() {
  COptionUI* synchro = SynchroSelect();
  return synchro != nullptr && synchro->IsSelected();
}

// ---- Timers ----------------------------------------------------------------------------------------

bool CDeviceOptionUI::Arm(UINT id, UINT ms) {
  if (m_pManager == nullptr || !m_pManager->SetTimer(this, id, ms)) {
    DebugLog(L"device list entry timer not armed: " + std::to_wstring(id) + L"\n");
    return false;
  }
  return true;
}

void CDeviceOptionUI::Kill(UINT id) {
  if (m_pManager != nullptr) m_pManager->KillTimer(this, id);
}

void CDeviceOptionUI::StartConnectTimer() { Arm(TIMER_DEVICE_CONNECT, kConnectDelayMs); }

void CDeviceOptionUI::StartPresenceTimer(UINT ms) {
  if (m_device != nullptr && m_device->GetCommandChannel().IsOpen()) Arm(TIMER_DEVICE_LINK_WATCH, ms);
}

void CDeviceOptionUI::StartSyncTimer(UINT ms) { Arm(TIMER_DEVICE_SYNC, ms); }

void CDeviceOptionUI::SendLinkState(int present) {
  HWND target = m_device->GetMainWindow();
  if (target == nullptr) return;
  SendMessageW(target, WM_LINK_STATE, static_cast<WPARAM>(m_device->GetModelIndex()), present);
}

void CDeviceOptionUI::WakeFramePush() {
  if (m_device == nullptr || !m_frameTicking) return;
  const CHidCommandChannel& channel = m_device->GetCommandChannel();
  if (channel.IsOpen()) Arm(TIMER_DEVICE_FRAME, FramePeriod(channel));
}

void CDeviceOptionUI::PushFrameWhenDue() {
  if (m_device == nullptr || !m_frameTicking) return;
  const CHidCommandChannel& channel = m_device->GetCommandChannel();
  if (!channel.IsOpen()) return;
  const uint64_t since = GetTickCount64() - m_lastFrameTickAt;
  const UINT period = FramePeriod(channel);
  // Pushed here rather than by a timer armed now: the new frame costs the window one wake-up.
  if (since >= period)
    OnFrameTick();
  else
    Arm(TIMER_DEVICE_FRAME, static_cast<UINT>(period - since));
}

UINT CDeviceOptionUI::FramePeriod(const CHidCommandChannel& channel) {
  return channel.IsReceiverLink() ? kFramePeriodReceiverMs : kFramePeriodCableMs;
}

void CDeviceOptionUI::OnTimer(UINT id) {
  switch (id) {
    case TIMER_DEVICE_FRAME:
    case TIMER_DEVICE_CONNECT:
    case TIMER_DEVICE_SYNC:
    case TIMER_DEVICE_HOOK_1003:
    case TIMER_DEVICE_HOOK_1004:
    case TIMER_DEVICE_POWER:
    case TIMER_DEVICE_LINK_WATCH:
      break;
    default:
      return;  // not one of the entry's timers
  }
  if (m_device == nullptr) {
    Kill(id);
    return;
  }
  switch (id) {
    // The periodic ones re-arm or kill their timer when they are done.
    case TIMER_DEVICE_FRAME:
      OnFrameTick();
      break;
    case TIMER_DEVICE_POWER:
      OnPowerTick();
      break;
    case TIMER_DEVICE_LINK_WATCH:
      OnLinkWatchTick();
      break;
    // The others are one-shots: killed first, whatever their handler runs into.
    case TIMER_DEVICE_CONNECT:
      Kill(id);
      OnConnectTick();
      break;
    case TIMER_DEVICE_SYNC:
      Kill(id);
      m_device->OnSyncRequest();
      break;
    case TIMER_DEVICE_HOOK_1003:
      Kill(id);
      m_device->OnTimer1003();
      break;
    case TIMER_DEVICE_HOOK_1004:
      Kill(id);
      m_device->OnTimer1004();
      break;
    default:
      break;
  }
}

void CDeviceOptionUI::OnFrameTick() {
  m_lastFrameTickAt = GetTickCount64();
  m_refreshControl = m_device->GetSelectPanel();
  const bool changed = m_device->PushLedFrame();
  // The page on screen is repainted when a colour changed, or when it has just come on screen.
  const bool onScreen = m_refreshControl != nullptr && IsDeviceSelected() && m_device->IsWindowActive();
  if (onScreen && (changed || !m_frameOnScreen)) m_refreshControl->Invalidate();
  m_frameOnScreen = onScreen;
  const CHidCommandChannel& channel = m_device->GetCommandChannel();
  const UINT delay = channel.IsOpen() ? m_device->FramePushDelay(FramePeriod(channel)) : 0;
  m_frameTicking = channel.IsOpen();
  if (delay > 0)
    Arm(TIMER_DEVICE_FRAME, delay);
  else
    Kill(TIMER_DEVICE_FRAME);  // a closed channel ends the ticks; an open one rests until woken
}

void CDeviceOptionUI::OnConnectTick() {
  CHidCommandChannel& channel = m_device->GetCommandChannel();
  if (channel.IsReceiverLink() && channel.IsOpen()) {
    // The connect goes on when the answer comes; a question that could not be asked is a retry.
    if (!AskLinkOnline(&CDeviceOptionUI::OnConnectLinkAnswer)) Arm(TIMER_DEVICE_CONNECT, kConnectRetryMs);
    return;
  }
  ConnectPage();
}

void CDeviceOptionUI::OnConnectLinkAnswer(LinkAnswer answer) {
  if (answer == LinkAnswer::GaveWay) {
    Arm(TIMER_DEVICE_CONNECT, kConnectRetryMs);
    return;
  }
  // A device that does not answer at its connect is not taken as there: it is asked again.
  if (answer == LinkAnswer::Offline || answer == LinkAnswer::Unanswered) {
    if (m_shown) {
      SetVisible(false);
      SendLinkState(0);
    }
    Arm(TIMER_DEVICE_CONNECT, kConnectRetryMs);
    return;
  }
  SendLinkState(1);
  ConnectPage();
}

void CDeviceOptionUI::ConnectPage() {
  CHidCommandChannel& channel = m_device->GetCommandChannel();
  m_device->OnDeviceConnected();
  // Automation waits for this line before it acts on the device: the connect ran, and what the user
  // changes from now on is handled as the connect left it (read, or cut short and finished later).
  // A connect whose reads are out logs its end when they are back.
  if (!m_device->IsConnectReading())
    DebugLog((m_device->IsConnectFinished() ? L"device connect finished: " : L"device connect cut short: ") +
             m_device->DeviceKey());
  if (m_device->HasPowerStatus() && channel.IsOpen()) Arm(TIMER_DEVICE_POWER, kPowerFirstMs);
  if (channel.IsOpen()) {
    m_frameTicking = true;
    Arm(TIMER_DEVICE_FRAME, FramePeriod(channel));
  }
  if (channel.IsReceiverLink()) StartPresenceTimer(kLinkWatchFirstMs);
}

bool CDeviceOptionUI::AskLinkOnline(void (CDeviceOptionUI::*answer)(LinkAnswer)) {
  CMoraventUSBDevice* page = m_device;
  const CHidCommandChannel& channel = page->GetCommandChannel();
  // A device that does not answer is not asked (the page's probe finds out when it answers again).
  if (channel.IsSilent()) {
    (this->*answer)(LinkAnswer::Unanswered);
    return true;
  }
  // The channel the question is asked on: a close, a reconnect or a link switch makes a new one.
  const unsigned connection = channel.GetConnectionCount();
  const LONG link = channel.GetLinkMode();
  // Written on the exchange thread before its outcome is posted, read on this thread after it arrived:
  // whether the device was silent is taken right after the question, since the silence may end (the probe
  // answered) before the outcome is handled here.
  auto online = std::make_shared<int>(0);
  auto silent = std::make_shared<bool>(false);
  std::weak_ptr<int> alive = m_alive;
  return page->RunPeriodicExchange(
      CExchangeWorker::LinkQuestion,
      [page, online, silent] {
        *online = page->IsLinkOnline();
        *silent = *online == 0 && page->GetCommandChannel().IsSilent();
      },
      [this, alive, online, silent, answer, page, connection, link](bool gaveWay) {
        if (alive.expired()) return;
        const CHidCommandChannel& now = page->GetCommandChannel();
        if (!now.IsOpen() || now.GetConnectionCount() != connection || now.GetLinkMode() != link) {
          DebugLog(L"a link answer for a channel that has changed since is dropped");
          return;
        }
        // A question that found the device silent got no answer: it says nothing of the link.
        (this->*answer)(gaveWay         ? LinkAnswer::GaveWay
                        : *online != 0  ? LinkAnswer::Online
                        : *silent || now.IsSilent() ? LinkAnswer::Unanswered
                                         : LinkAnswer::Offline);
      });
}

void CDeviceOptionUI::StartPowerPoll() {
  CMoraventUSBDevice* page = m_device;
  auto reading = std::make_shared<CMoraventUSBDevice::PowerReading>();
  // The outcome touches only the page, whose exchange thread hands it back: it never outlives the page.
  // A poll that gave way shows nothing; the next tick asks again.
  page->RunPeriodicExchange(
      CExchangeWorker::PowerPoll, [page, reading] { *reading = page->ReadPowerReading(); },
      [page, reading](bool gaveWay) {
        if (!gaveWay) page->ShowPowerReading(*reading);
      });
}

void CDeviceOptionUI::OnPowerTick() {
  StartPowerPoll();
  if (m_device->HasPowerStatus())
    Arm(TIMER_DEVICE_POWER, kPowerPeriodMs);
  else
    Kill(TIMER_DEVICE_POWER);
}

void CDeviceOptionUI::OnLinkWatchTick() {
  CHidCommandChannel& channel = m_device->GetCommandChannel();
  if (!channel.IsReceiverLink()) {
    Kill(TIMER_DEVICE_LINK_WATCH);
    return;
  }
  AskLinkOnline(&CDeviceOptionUI::OnLinkWatchAnswer);
  if (channel.IsOpen())
    StartPresenceTimer(kLinkWatchPeriodMs);
  else
    Kill(TIMER_DEVICE_LINK_WATCH);
}

void CDeviceOptionUI::OnLinkWatchAnswer(LinkAnswer answer) {
  // A question that gave way is asked again at the next tick. A silent device keeps its entry as it is:
  // only the receiver's word that the device is out of its reach hides it, so that the page the user
  // works on (whose changes wait in its profile for the device) stays on screen and current.
  if (answer == LinkAnswer::GaveWay || answer == LinkAnswer::Unanswered) return;
  const bool online = answer == LinkAnswer::Online;
  if (online && !m_shown) {
    SendLinkState(1);
    if (m_device->HasPowerStatus()) StartPowerPoll();
    // Back in reach: what it holds now is read, merged with its profile, and what it lacks written, as at
    // any way a device comes back.
    m_device->OnDeviceBack();
  } else if (!online) {
    // Out of reach, it may change by itself (its own keys, another host): it is read when it comes back.
    m_device->NoteDeviceOutOfTouch();
    if (m_shown) SendLinkState(0);
  }
}
