// CMainWnd: device attach and detach as the discovery thread reports them, the creation of a device's
// page, list entry and power panel, the opening and closing of its interfaces, and the switch of a
// page's command channel between cable and receiver.
#include <memory>
#include <string>

#include "AppGlobals.h"
#include "DebugLog.h"
#include "DeviceOptionUI.h"
#include "MainWnd.h"
#include "ModelTables.h"
#include "MoraventMouseDevice.h"
#include "MoraventUSBDevice.h"
#include "MpDevicePowerUI.h"
#include "ScopedCriticalSection.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

enum class Family { None, Keyboard, Mouse, MousePad, Headset };

Family FamilyOf(int typeCode) {
  switch (typeCode) {
    case 1:
    case 9: return Family::Keyboard;
    case 2:
    case 6: return Family::Mouse;
    case 3: return Family::MousePad;
    case 7: return Family::Headset;
    default: return Family::None;
  }
}

// Same device and link: vendor id, product id and type code.
bool SameDevice(const HidInterfaceRecord& a, const HidInterfaceRecord& b) {
  return a.vendorId == b.vendorId && a.productId == b.productId && a.interfaceType == b.interfaceType;
}

}  // namespace

// ---- The messages of the discovery thread ----------------------------------------------------------

LRESULT CMainWnd::HandleDeviceChange(bool attach, WPARAM wParam, LPARAM lParam) {
  const auto* record = reinterpret_cast<const HidInterfaceRecord*>(lParam);
  if (wParam >= m_HidInterfaces.size() || record == nullptr || m_Exiting) return 0;
  const int row = static_cast<int>(wParam);
  if (!g_bSystemAwake) {
    // While the system sleeps nothing is opened: an attach is refused, so discovery offers it again
    // after the resume; a detach is kept and carried out at the resume. No device is left dead.
    if (attach) return CDeviceGrabber::kAttachRefused;
    m_HidInterfaces[row] = *record;
    m_SuspendedDetaches.push_back(row);
    return 0;
  }
  m_HidInterfaces[row] = *record;
  if (attach) {
    if (RunAttach(row)) {
      // A device back with new firmware answers the upgrade question that its old firmware raised.
      ReviewFirmwareQuestions();
      return 0;
    }
    // Refused: the row is free here as in discovery, so that its partner on the other link is not
    // taken for attached.
    m_HidInterfaces[row].attached = 0;
    m_HidInterfaces[row].devicePath = L"";
    return CDeviceGrabber::kAttachRefused;
  }
  RunDetach(row);
  return 0;
}

void CMainWnd::ReconcileSuspendedChanges() {
  std::vector<int> rows;
  rows.swap(m_SuspendedDetaches);
  for (int row : rows) RunDetach(row);
}

void CMainWnd::OnDeviceAttach(WPARAM row, LPARAM record) { HandleDeviceChange(true, row, record); }

void CMainWnd::OnDeviceDetach(WPARAM row, LPARAM record) { HandleDeviceChange(false, row, record); }

bool CMainWnd::RunAttach(int r) {
  const HidInterfaceRecord& row = m_HidInterfaces[r];
  const int t = row.interfaceType;
  const int v = FindHidInterfaceRow(row.vendorId, row.productId, t, 0);
  const bool exists = FindPartnerPage(r);
  bool taken = true;
  switch (FamilyOf(t)) {
    case Family::Mouse:
      DebugLog(L"添加一个鼠标设备");
      if (!exists && v != -1) CreateMouseDevicePage(v, 0);
      taken = ConnectMouseDevice(r);
      break;
    case Family::Keyboard:
      DebugLog(L"添加一个键盘设备");
      if (!exists && v != -1) CreateKeyboardDevicePage(v, 0);
      taken = ConnectKeyboardDevice(r);
      break;
    case Family::MousePad:
      DebugLog(L"添加一个鼠标垫设备");
      if (!exists && v != -1) CreateMousePadDevicePage(v, 0);
      taken = ConnectMousePadDevice(r);
      break;
    case Family::Headset:
      if (!exists && v != -1) CreateHeadsetDevicePage(v, 0);
      taken = ConnectHeadsetDevice(r);
      break;
    case Family::None: break;
  }
  ShowMainWindow();
  return taken;
}

void CMainWnd::RunDetach(int r) {
  switch (FamilyOf(m_HidInterfaces[r].interfaceType)) {
    case Family::Mouse:
      DebugLog(L"删除一个鼠标设备");
      OnMouseDeviceLost(r);
      break;
    case Family::Keyboard:
      DebugLog(L"删除一个键盘设备");
      OnKeyboardDeviceLost(r);
      break;
    case Family::MousePad:
      DebugLog(L"删除一个鼠标垫设备");
      OnMousePadDeviceLost(r);
      break;
    case Family::Headset: OnHeadsetDeviceLost(r); break;
    case Family::None: break;
  }
}

// ---- Lookups ---------------------------------------------------------------------------------------

std::vector<CDeviceOptionUI*> CMainWnd::DeviceEntries() const {
  std::vector<CDeviceOptionUI*> entries;
  auto* list = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"device_select_layout"));
  if (list == nullptr) return entries;
  for (int i = 0; i < list->GetCount(); ++i)
    if (auto* entry = dynamic_cast<CDeviceOptionUI*>(list->GetItemAt(i))) entries.push_back(entry);
  return entries;
}

int CMainWnd::EntryPosition(CMoraventUSBDevice* page) const {
  std::vector<CDeviceOptionUI*> entries = DeviceEntries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i]->GetDevice() == page) return static_cast<int>(i);
  return -1;
}

CMoraventUSBDevice* CMainWnd::FindPage(const DevicePageList& pages, const HidInterfaceRecord& key) const {
  for (CMoraventUSBDevice* page : pages)
    if (page->GetInterfaceRecord().IsSameInterface(key)) return page;
  return nullptr;
}

HidInterfaceRecord CMainWnd::CableSideKey(int r) const {
  const HidInterfaceRecord& row = m_HidInterfaces[r];
  const bool receiver = row.interfaceType == 6 || row.interfaceType == 9;
  if (receiver && row.paired && row.partnerRow < m_HidInterfaces.size()) return m_HidInterfaces[row.partnerRow];
  return row;
}

bool CMainWnd::IsPartnerInterfaceAttached(int r) const {
  if (r < 0 || static_cast<size_t>(r) >= m_HidInterfaces.size()) return false;
  const HidInterfaceRecord& row = m_HidInterfaces[r];
  if (!row.paired || row.partnerRow >= m_HidInterfaces.size()) return false;
  const HidInterfaceRecord& partner = m_HidInterfaces[row.partnerRow];
  return partner.partnerRow == r && partner.attached && !partner.devicePath.IsEmpty();
}

bool CMainWnd::FindPartnerPage(int r) {
  if (r < 0 || static_cast<size_t>(r) >= m_HidInterfaces.size()) return false;
  const HidInterfaceRecord& row = m_HidInterfaces[r];
  HidInterfaceRecord key = row;
  auto cableOf = [&](const HidInterfaceRecord& vendor) {
    const bool receiver = vendor.interfaceType == 6 || vendor.interfaceType == 9;
    if (receiver && vendor.paired && vendor.partnerRow < m_HidInterfaces.size()) {
      const HidInterfaceRecord& partner = m_HidInterfaces[vendor.partnerRow];
      if (&vendor != &row || partner.partnerRow == r) return partner;
    }
    return vendor;
  };
  if (row.subType == 0) {
    key = cableOf(row);
  } else if (row.subType == 0xFF) {
    // The vendor collection of the same device on the same link, then its cable side.
    for (const HidInterfaceRecord& other : m_HidInterfaces) {
      if (other.productId == row.productId && other.vendorId == row.vendorId &&
          other.interfaceType == row.interfaceType && other.subType == 0) {
        key = cableOf(other);
        break;
      }
    }
  }
  for (CDeviceOptionUI* entry : DeviceEntries())
    if (entry->GetDevice() != nullptr && entry->GetDevice()->GetInterfaceRecord().IsSameInterface(key)) return true;
  return false;
}

// ---- Page creation ---------------------------------------------------------------------------------

int CMainWnd::CreateDevicePage(int v, int s, DevicePageList& pages, bool mouseFamily) {
  if (v < 0 || static_cast<size_t>(v) >= m_HidInterfaces.size()) return 0;
  const HidInterfaceRecord& row = m_HidInterfaces[v];
  int lookupType = row.interfaceType;
  int idRow = v;
  if (mouseFamily && row.interfaceType == 6) {
    lookupType = 2;
    if (row.paired && row.partnerRow < m_HidInterfaces.size()) idRow = row.partnerRow;
  }
  const int m = FindDeviceOptionRow(m_HidInterfaces[idRow].vendorId, m_HidInterfaces[idRow].productId, lookupType, s);
  if (m < 0) return 0;
  const DeviceOptionRecord& option = DeviceOptionTable[m];
  const DeviceLayoutRecord& layout = DeviceLayoutTable[m];

  auto* powerSwitch = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"device_power_switch"));
  auto* pageSwitch = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"device_switch"));
  auto* entryList = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"device_select_layout"));
  if (powerSwitch == nullptr || pageSwitch == nullptr || entryList == nullptr) return 0;

  auto build = [&](LPCWSTR file) -> CControlUI* {
    CDialogBuilder builder;
    return builder.Create(file, nullptr, this, &m_pm, nullptr);
  };
  CControlUI* panelControl = build(L"XML\\CustomControlXML\\MpDevicePower.xml");
  CControlUI* entryControl = build(option.entryLayout.GetData());
  CControlUI* pageControl = build(layout.pageLayout.GetData());
  auto* panel = dynamic_cast<CMpDevicePowerUI*>(panelControl);
  auto* entry = dynamic_cast<CDeviceOptionUI*>(entryControl);
  auto* page = dynamic_cast<CMoraventUSBDevice*>(pageControl);
  if (panel == nullptr || entry == nullptr || page == nullptr) {
    DebugLog(L"a device page could not be built: " + std::wstring(layout.pageLayout.GetData()));
    delete panelControl;
    delete entryControl;
    delete pageControl;
    return 0;
  }

  powerSwitch->Add(panel);
  panel->SetDeviceKind(lookupType, s);
  m_PowerPanels.push_back(panel);

  page->SetManager(&m_pm, nullptr, false);
  page->SetLayoutXml(layout.pageLayout.GetData());
  page->SetMainWindow(m_hWnd);
  page->SetKeyCount(layout.keyCount);
  page->SetLedCount(layout.ledCount);
  page->SetModelIndex(m);
  page->SetHasPowerStatus(layout.powerStatus);
  if (auto* mouse = dynamic_cast<CMoraventMouseDevice*>(page)) mouse->SetLogoLedIndex(layout.logoLed);
  page->SetProfileName(L"");
  page->SetDeviceFolder(option.deviceName);
  page->SetPowerControl(panel);
  page->SetInterfaceRecord(m_HidInterfaces[v]);
  page->SetProfileIndex(option.lightNameSet);
  page->SetLightConfigName(layout.lightConfigName);
  // A write or read that finds the interface gone ends the page's connection: discovery looks at once,
  // frees the row whose interface has left (the detach hides the entry) and attaches what is there now.
  page->GetCommandChannel().SetGoneListener([] { WakeDeviceDiscovery(); });
  page->InitPage();
  pageSwitch->Add(page);
  {
    std::lock_guard<std::mutex> lock(m_PageListsLock);  // the light-sync worker walks the lists
    pages.push_back(page);
  }

  entryList->Add(entry);
  entry->ShowSynchroOption(false);
  entry->SetSelectGroup(option.optionGroup.GetData());
  entry->BindDeviceTab(L"device_switch", pageSwitch->GetCount() - 1);
  entry->SetPowerTab(option.powerSwitch.GetData(), powerSwitch->GetCount() - 1);
  entry->SetDeviceType(option.deviceType, option.deviceSubType);
  entry->SetVisible(false);
  entry->SetDeviceName(option.deviceName.GetData());
  entry->SetDevice(page);
  entry->SetRefreshControl(page->GetSelectPanel());
  return 1;
}

int CMainWnd::CreateMouseDevicePage(int row, int subType) { return CreateDevicePage(row, subType, m_MousePages, true); }

int CMainWnd::CreateKeyboardDevicePage(int row, int subType) {
  return CreateDevicePage(row, subType, m_KeyboardPages, false);
}

int CMainWnd::CreateMousePadDevicePage(int row, int subType) {
  return CreateDevicePage(row, subType, m_MousePadPages, false);
}

int CMainWnd::CreateHeadsetDevicePage(int row, int subType) {
  return CreateDevicePage(row, subType, m_HeadsetPages, false);
}

// ---- Connect ---------------------------------------------------------------------------------------

void CMainWnd::ShowConnectedEntry(CMoraventUSBDevice* page, bool opened, bool select) {
  bool anyShown = false;
  for (CDeviceOptionUI* entry : DeviceEntries()) anyShown = anyShown || entry->IsShown();
  const int position = EntryPosition(page);
  if (position < 0) return;
  CDeviceOptionUI* entry = DeviceEntries()[position];
  if (!opened) {
    // Nothing to show for a device that did not open; the row is offered again by discovery.
    HideDeviceOption(position);
    return;
  }
  // What the user changes before the connect timer fires goes into the profile file, and the connect
  // writes it once it read the device.
  page->TakeProfileBeforeConnect();
  if (select) SelectDeviceOption(position, true, !anyShown);
  entry->StartConnectTimer();
}

bool CMainWnd::ConnectCommandInterface(int r, DevicePageList& pages, int cableCode, int receiverCode) {
  const HidInterfaceRecord& row = m_HidInterfaces[r];
  const int t = row.interfaceType;
  if (row.subType == 0xFF) return OpenDeviceObjects(r, t);
  if (row.subType != 0) return true;
  if (IsPartnerInterfaceAttached(r)) {
    // The cable came while the receiver is attached: the channel follows the cable. A receiver that
    // comes while the cable is attached changes nothing.
    if (t == cableCode) QueryLinkMode(r, row.subType);
    return true;
  }
  const HidInterfaceRecord key = t == receiverCode ? CableSideKey(r) : row;
  CMoraventUSBDevice* page = FindPage(pages, key);
  if (page == nullptr) return true;
  CHidCommandChannel& channel = page->GetCommandChannel();
  if (channel.IsOpen()) return true;
  const bool opened = channel.OpenDevice(row.devicePath.GetData(), static_cast<USHORT>(t));
  if (opened) page->SetInterfaceRecord(key);
  else DebugLog(L"the device did not open: " + std::wstring(row.devicePath.GetData()));
  // A receiver connection is shown once the entry's connect timer finds the device online.
  ShowConnectedEntry(page, opened, t != receiverCode);
  return opened;
}

bool CMainWnd::ConnectSingleLinkDevice(int r, DevicePageList& pages) {
  const HidInterfaceRecord& row = m_HidInterfaces[r];
  if (row.subType == 0xFF) return OpenDeviceObjects(r, row.interfaceType);
  if (row.subType != 0) return true;
  CMoraventUSBDevice* page = FindPage(pages, row);
  if (page == nullptr) return true;
  CHidCommandChannel& channel = page->GetCommandChannel();
  if (channel.IsOpen()) return true;
  const bool opened = channel.OpenDevice(row.devicePath.GetData(), static_cast<USHORT>(row.interfaceType));
  if (opened) page->SetInterfaceRecord(row);
  ShowConnectedEntry(page, opened, true);
  return opened;
}

bool CMainWnd::ConnectMouseDevice(int row) { return ConnectCommandInterface(row, m_MousePages, 2, 6); }
bool CMainWnd::ConnectKeyboardDevice(int row) { return ConnectCommandInterface(row, m_KeyboardPages, 1, 9); }
bool CMainWnd::ConnectMousePadDevice(int row) { return ConnectSingleLinkDevice(row, m_MousePadPages); }
bool CMainWnd::ConnectHeadsetDevice(int row) { return ConnectSingleLinkDevice(row, m_HeadsetPages); }

// ---- The switch between cable and receiver ---------------------------------------------------------

void CMainWnd::QueryLinkMode(int a, int /*subType*/) {
  if (a < 0 || static_cast<size_t>(a) >= m_HidInterfaces.size()) return;
  const HidInterfaceRecord& cable = m_HidInterfaces[a];
  if (!cable.paired || cable.partnerRow >= m_HidInterfaces.size()) return;
  const HidInterfaceRecord& receiver = m_HidInterfaces[cable.partnerRow];
  CMoraventUSBDevice* page = nullptr;
  for (CDeviceOptionUI* entry : DeviceEntries()) {
    CMoraventUSBDevice* candidate = entry->GetDevice();
    if (candidate == nullptr) continue;
    const HidInterfaceRecord record = candidate->GetInterfaceRecord();
    if (record.IsSameInterface(cable) || record.IsSameInterface(receiver)) {
      page = candidate;
      break;
    }
  }
  if (page == nullptr) return;

  CHidCommandChannel& channel = page->GetCommandChannel();
  const bool wasReceiver = channel.IsReceiverLink();
  const CDuiString path = wasReceiver ? cable.devicePath : receiver.devicePath;
  bool opened = false;
  {
    channel.SetOpen(false);
    // The exchange that may be running on the other object ends at once (it finds the channel closed)
    // before the lock is taken.
    CHidDevice& target = wasReceiver ? channel.CableDevice() : channel.ReceiverDevice();
    channel.ReleaseExchangeUnderWay();
    ScopedCriticalSection io(channel.IoLock());
    target.Close();
    opened = !path.IsEmpty() && target.Open(path.GetData(), TRUE, TRUE, TRUE, FALSE) != 0;
  }
  if (!opened) {
    DebugLog(L"the other link did not open: " + std::wstring(path.GetData()));
    return;
  }
  // The link is set before the channel opens again: no exchange of the new connection writes into the
  // other link's object, closed now, which would take the device for gone.
  channel.SetLinkMode(wasReceiver ? CHidCommandChannel::LINK_KIND_CABLE : CHidCommandChannel::LINK_KIND_RECEIVER);
  channel.SetOpen(true);
  CDeviceOptionUI* entry = page->GetDeviceOption();
  // A new connection: what the user changes before its connect has read the device waits for it.
  page->TakeProfileBeforeConnect();
  if (!wasReceiver) {
    // The receiver is asked on the page's exchange thread: one that answers late costs the window nothing.
    if (page->HasPowerStatus() && AskReceiverThenConnect(page, 1, GetTickCount64(), channel.GetConnectionCount()))
      return;
    ConnectOnReceiver(page);
  } else {
    if (entry != nullptr) {
      entry->StartConnectTimer();
      ::SendMessageW(m_hWnd, WM_LINK_STATE, static_cast<WPARAM>(page->GetModelIndex()), 1);
      if (m_SettingsWnd != nullptr) ::SendMessageW(m_SettingsWnd, WM_CLOSE, 0, 0);
    }
    if (page->HasPowerStatus()) page->PollPowerStatus();
  }
}

bool CMainWnd::AskReceiverThenConnect(CMoraventUSBDevice* page, int attempt, uint64_t start, unsigned connection) {
  auto online = std::make_shared<bool>(false);
  CHidCommandChannel* channel = &page->GetCommandChannel();
  // The outcome runs on this thread, handed back by the page's own exchange thread: never after the page.
  return page->RunPeriodicExchange(
      CExchangeWorker::LinkQuestion, [channel, online] { *online = channel->QueryLinkOnline(); },
      [this, page, online, attempt, start, connection](bool gaveWay) {
        const CHidCommandChannel& now = page->GetCommandChannel();
        // A detach, a reconnect or a switch back to the cable meanwhile has its own connect.
        if (!now.IsOpen() || now.GetConnectionCount() != connection || !now.IsReceiverLink()) return;
        // Bounded: after the budget the entry's link watch takes over.
        // A question that gave way to the window counts as a no.
        if (!*online && attempt < kLinkQueryTries && GetTickCount64() - start < kLinkQueryBudgetMs) {
          if (!gaveWay) DebugLog(L"获取2.4G模式失败");
          if (AskReceiverThenConnect(page, attempt + 1, start, connection)) return;
        }
        DebugLog(L"获取2");
        if (CDeviceOptionUI* entry = page->GetDeviceOption()) entry->StartPowerPoll();
        ConnectOnReceiver(page);
      },
      attempt == 1 ? 0 : kLinkQueryPauseMs);
}

void CMainWnd::ConnectOnReceiver(CMoraventUSBDevice* page) {
  CDeviceOptionUI* entry = page->GetDeviceOption();
  if (entry == nullptr) return;
  entry->StartPresenceTimer(2000);
  page->OnDeviceConnected();
  if (m_SettingsWnd != nullptr) ::SendMessageW(m_SettingsWnd, WM_CLOSE, 0, 0);
}

// ---- Loss ------------------------------------------------------------------------------------------

void CMainWnd::LoseCommandInterface(int r, DevicePageList& pages, int cableCode, int receiverCode) {
  const HidInterfaceRecord& row = m_HidInterfaces[r];
  const int t = row.interfaceType;
  if (row.subType == 0xFF) {
    CloseDeviceObjects(r, t);
    return;
  }
  if (row.subType != 0) return;
  DebugLog(cableCode == 2 ? L"鼠标设备丢失" : L"键盘设备丢失");
  if (IsPartnerInterfaceAttached(r)) {
    // The cable went while the receiver stays: the channel moves to the receiver.
    if (t == cableCode) QueryLinkMode(r, row.subType);
    return;
  }
  if (pages.empty()) return;
  CMoraventUSBDevice* page = FindPage(pages, t == receiverCode ? CableSideKey(r) : row);
  if (page == nullptr) return;
  CDeviceOptionUI* entry = page->GetDeviceOption();
  const int position = entry != nullptr ? entry->GetBindTabIndex() : -1;
  page->GetCommandChannel().CloseDevices();
  HideDeviceOption(position);
}

void CMainWnd::LoseSingleLinkDevice(int r, DevicePageList& pages) {
  const HidInterfaceRecord& row = m_HidInterfaces[r];
  if (row.subType == 0xFF) {
    CloseDeviceObjects(r, row.interfaceType);
    return;
  }
  if (row.subType != 0) return;
  CMoraventUSBDevice* page = FindPage(pages, row);
  if (page == nullptr) return;
  CDeviceOptionUI* entry = page->GetDeviceOption();
  const int position = entry != nullptr ? entry->GetBindTabIndex() : -1;
  page->GetCommandChannel().CloseDevices();
  HideDeviceOption(position);
}

void CMainWnd::OnMouseDeviceLost(int row) { LoseCommandInterface(row, m_MousePages, 2, 6); }
void CMainWnd::OnKeyboardDeviceLost(int row) { LoseCommandInterface(row, m_KeyboardPages, 1, 9); }
void CMainWnd::OnMousePadDeviceLost(int row) { LoseSingleLinkDevice(row, m_MousePadPages); }
void CMainWnd::OnHeadsetDeviceLost(int row) { LoseSingleLinkDevice(row, m_HeadsetPages); }

// ---- Listener interfaces ---------------------------------------------------------------------------

bool CMainWnd::OpenDeviceObjects(int r, int t) {
  const HidInterfaceRecord& row = m_HidInterfaces[r];
  const LPCWSTR path = row.devicePath.GetData();
  const HidInterfaceRecord& partnerSide =
      row.paired && row.partnerRow < m_HidInterfaces.size() ? m_HidInterfaces[row.partnerRow] : row;
  bool ok = true;
  auto note = [&](bool opened) {
    if (!opened) {
      DebugLog(L"the listener interface did not open: " + std::wstring(path));
      ok = false;
    }
  };
  switch (t) {
    case 2:
    case 1:
      for (CMoraventUSBDevice* page : t == 2 ? m_MousePages : m_KeyboardPages) {
        const HidInterfaceRecord record = page->GetInterfaceRecord();
        if (!page->IsListenerInterfaceOpen(t)) {
          if (SameDevice(row, record)) note(page->OpenListenerInterface(path, t));
        } else if (record.paired && record.partnerRow < m_HidInterfaces.size() &&
                   SameDevice(row, m_HidInterfaces[record.partnerRow])) {
          note(page->ReopenListenerInterface(path, t));
        }
      }
      break;
    case 6:
    case 9:
      for (CMoraventUSBDevice* page : t == 6 ? m_MousePages : m_KeyboardPages)
        if (!page->IsListenerInterfaceOpen(t) && SameDevice(partnerSide, page->GetInterfaceRecord()))
          note(page->OpenListenerInterface(path, t));
      break;
    case 3:
    case 7:
      for (CMoraventUSBDevice* page : t == 3 ? m_MousePadPages : m_HeadsetPages) {
        if (page->GetListenerChannel().IsOpen() || !SameDevice(row, page->GetInterfaceRecord())) continue;
        note(page->OpenSyncInterface(path));
        break;
      }
      break;
    default: break;
  }
  return ok;
}

void CMainWnd::CloseDeviceObjects(int r, int t) {
  const HidInterfaceRecord& row = m_HidInterfaces[r];
  const HidInterfaceRecord& partnerSide =
      row.paired && row.partnerRow < m_HidInterfaces.size() ? m_HidInterfaces[row.partnerRow] : row;
  switch (t) {
    case 2:
      for (CMoraventUSBDevice* page : m_MousePages)
        if (page->IsListenerInterfaceOpen(2) && SameDevice(row, page->GetInterfaceRecord()))
          page->CloseListenerInterface(2);
      break;
    case 1:
      for (CMoraventUSBDevice* page : m_KeyboardPages) {
        if (!page->IsListenerInterfaceOpen(1) || !SameDevice(row, page->GetInterfaceRecord())) continue;
        page->CloseListenerInterface(1);
        break;
      }
      break;
    case 6:
    case 9:
      for (CMoraventUSBDevice* page : t == 6 ? m_MousePages : m_KeyboardPages)
        if (page->IsListenerInterfaceOpen(t) && SameDevice(partnerSide, page->GetInterfaceRecord()))
          page->CloseListenerInterface(t);
      break;
    case 3:
    case 7:
      for (CMoraventUSBDevice* page : t == 3 ? m_MousePadPages : m_HeadsetPages) {
        if (!page->GetListenerChannel().IsOpen() || !SameDevice(row, page->GetInterfaceRecord())) continue;
        page->CloseSyncInterface();
        break;
      }
      break;
    default: break;
  }
}
