#include "MoraventUSBDevice.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cwchar>
#include <string>

#include "BasicProfiledata.h"
#include "CommandSessions.h"
#include "ControlLookup.h"
#include "DebugLog.h"
#include "DeviceKeyButtonUI.h"
#include "DeviceOptionUI.h"
#include "FrameOutput.h"
#include "JsonMerge.h"
#include "JsonValueAccess.h"
#include "KeySlotTable.h"
#include "MacroListFile.h"
#include "KeySetControlUI.h"
#include "MacroControlUI.h"
#include "LightControlUI.h"
#include "MpDevicePowerUI.h"
#include "ProductKey.h"
#include "StringHelpers.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

constexpr wchar_t kUserLightNameFile[] = L"ovrin_light.config";

// The event window's message: wParam = slot | action << 8, lParam = event code.
constexpr unsigned kSlotMask = 0xFF;
constexpr unsigned kActionShift = 8;

bool IsClass(CControlUI* control, LPCTSTR className) {
  return control != nullptr && wcscmp(control->GetClass(), className) == 0;
}

// One folder level: created when it does not exist yet; a failure is logged, not reported.
void EnsureFolder(const CDuiString& path) {
  if (PathFileExistsW(path)) return;
  if (!CreateDirectoryW(path, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    DebugLog(std::wstring(L"CreateDirectory failed: ") + path.GetData() + L"\n");
}

// The texts of one member of each object of an array.
bool ReadNames(const Json::Value& list, const char* key, std::vector<CDuiString>& names) {
  if (!list.isArray()) return false;
  names.clear();
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) names.push_back(Utf8ToDuiString(JsonText(JsonGet(list[i], key))));
  return true;
}

}  // namespace

CMoraventUSBDevice::CMoraventUSBDevice() {
  m_ledPositions.fill(255);
  // A page without lighting of its own still has a frame (of its LED count) and the effect family.
  UseLightEngine(std::make_unique<LightEngine>(LightDeviceKind::MousePad, 0), LightOutput::Buttons);
  for (int i = 0; i < 2; ++i)
    m_listeners[i] = std::make_unique<CDeviceListener>(*this, m_listenerChannel, static_cast<ListenerSlot>(i));
  m_eventWindow = std::make_unique<CPageEventWindow>([this](WPARAM w, LPARAM l) { OnPageEvent(w, l); });
  m_exchanges = std::make_unique<CExchangeWorker>(m_commandChannel);
  // The page lives on the user-interface thread, which never waits on a silent device.
  m_commandChannel.SetWaitlessThread(GetCurrentThreadId());
  // From the thread of the exchange that found the change; the page's threads end before its window.
  m_commandChannel.SetSilenceListener([this](bool silent) {
    if (!m_eventWindow->Post(kSilenceEvent, silent ? 1 : 0)) DebugLog(L"device silence not handed on\n");
  });
  // The window's own exchanges are heard on its thread, where they run.
  m_commandChannel.SetWindowMissListener([this] { NoteWindowMissedDevice(); });
}

CMoraventUSBDevice::~CMoraventUSBDevice() {
  // A device class has stopped its threads already; a base page, or a class that did not, stops here
  // so that no thread outlives the page.
  StopPageThreads();
  // Anything still queued for the page is dropped with its window.
  m_eventWindow.reset();
  m_selectPanel = nullptr;
  m_deviceOption = nullptr;
  m_powerControl = nullptr;
  m_keyButtons.clear();
  m_lightButtons.clear();
  m_keyList.clear();
  m_keyColorMap.clear();
  m_altKeyList.clear();
  m_keySlotMap.clear();
}

CControlUI* CMoraventUSBDevice::CreateControl() { return new CMoraventUSBDevice(); }

LPCTSTR CMoraventUSBDevice::GetClass() const { return L"MoraventUSBDevice"; }

LPVOID CMoraventUSBDevice::GetInterface(LPCTSTR pstrName) { return CHorizontalLayoutUI::GetInterface(pstrName); }

void CMoraventUSBDevice::Notify(TNotifyUI& msg) {
  // No page handles a timer notification; looking its sender up would search the page at every frame.
  if (msg.pSender == nullptr || m_pManager == nullptr || msg.sType == DUI_MSGTYPE_TIMER) return;
  if (m_pManager->FindSubControlByName(this, msg.pSender->GetName()) != msg.pSender) return;
  DebugLog(L"测试成功   、n");
  NotifyPump(msg);
}

// ---- Profile files --------------------------------------------------------------------------------

void CMoraventUSBDevice::PointProfileAt(CBasicProfiledata& profile, const wchar_t* device) {
  FollowProfileList();  // never a profile removed on another page of the folder
  const CDuiString folder = GetDeviceDataFolder();
  if (m_profileName.IsEmpty() || !IsBareFileName(m_profileName)) {
    DebugLog(std::wstring(device) + L" profile name refused: " + m_profileName.GetData());
  } else {
    profile.SetProfilePath(folder + m_profileName + L".Json");
  }
  if (IsBareFileName(m_lightConfigName)) profile.SetConfigPath(folder + m_lightConfigName + L".config");
}

void CMoraventUSBDevice::SaveProfileData(CBasicProfiledata& profile, const wchar_t* device) {
  // The list on disk first: a profile file is written only while its list names it.
  FollowProfileList();
  if (profile.SaveProfile() != 0) {
    DebugLog(std::wstring(device) + L" profile not saved: " + profile.GetProfilePath().GetData());
    return;
  }
  // Values another page wrote meanwhile went into the file beside this page's change: the records take
  // them too, so that the next change starts from what the file holds.
  if (profile.MergedAtLastSave()) TakeProfileRecords();
  NoteProfileFileTaken(profile);
}

// ---- Page set-up ---------------------------------------------------------------------------------

bool CMoraventUSBDevice::ClearWithoutLayout() {
  if (!m_layoutXml.IsEmpty()) return false;
  SetKeyCount(0);
  SetLedCount(0);
  m_keyButtons.clear();
  m_lightButtons.clear();
  return true;
}

void CMoraventUSBDevice::InitPage() {
  if (ClearWithoutLayout()) return;
  m_selectPanel = nullptr;
  for (int i = 0; i < GetCount(); ++i) {
    if (IsClass(GetItemAt(i), L"SelectPanel")) {
      m_selectPanel = GetItemAt(i);
      break;
    }
  }
  auto* panel = m_selectPanel ? static_cast<IContainerUI*>(m_selectPanel->GetInterface(DUI_CTR_ICONTAINER)) : nullptr;
  if (panel == nullptr) return;
  for (int i = 0; i < panel->GetCount(); ++i) {
    CControlUI* child = panel->GetItemAt(i);
    if (!IsClass(child, L"DeviceKeyButton")) continue;
    auto* button = static_cast<CDeviceKeyButtonUI*>(child);
    CDuiString prefix;
    int number = 0;
    if (SplitIndexedName(button->GetName(), prefix, number) && _wcsicmp(prefix, L"key_") == 0 && number >= 0 &&
        number < static_cast<int>(m_keyButtons.size()))
      m_keyButtons[number] = button;
    prefix.Empty();
    number = 0;
    if (SplitIndexedName(button->GetUserData(), prefix, number) && prefix == L"light_" && number >= 0 &&
        number < static_cast<int>(m_lightButtons.size())) {
      m_lightButtons[number] = button;
      button->SetLightColor(0xFFFFFF, 255, 1);
    }
  }
}

void CMoraventUSBDevice::SetLayoutXml(LPCTSTR layout) { m_layoutXml = layout == nullptr ? L"" : layout; }

void CMoraventUSBDevice::SetKeyCount(int count) {
  if (count < 0) count = 0;
  if (count == m_keyCount) return;
  m_keyCount = count;
  m_keyButtons.assign(static_cast<size_t>(count), nullptr);
}

void CMoraventUSBDevice::SetLedCount(int count) {
  if (count < 0) count = 0;
  if (count > static_cast<int>(LightEngine::kMaxLeds)) {
    DebugLog(L"LED count " + std::to_wstring(count) + L" is more than a frame holds; the frame keeps 170");
    count = static_cast<int>(LightEngine::kMaxLeds);
  }
  if (count != m_ledCount) {
    m_lightButtons.assign(static_cast<size_t>(count), nullptr);
    if (IsLightThreadRunning()) {
      // The frame is resized only while no thread writes it; the buttons past it stay dark.
      DebugLog(L"LED count changed while the light thread runs; the frame keeps its size");
    } else {
      m_lightEngine->SetLedCount(static_cast<size_t>(count));
      m_ledCount = count;
    }
  }
  m_lightEngine->Frame().Clear();
}

void CMoraventUSBDevice::SetDeviceType(int type, int subType) {
  m_deviceType = type;
  m_deviceSubType = subType;
}

void CMoraventUSBDevice::SetDeviceSubType(int subType) {
  if (subType != m_deviceSubType) m_deviceSubType = subType;
}

void CMoraventUSBDevice::SetInterfaceRecord(const HidInterfaceRecord& record) {
  m_interfaceRecord = record;
  SetDeviceType(record.interfaceType, 0);
  SetDeviceSubType(record.subType);
}

void CMoraventUSBDevice::SetHostLightControl(int on) {
  m_hostLightControl.store(on ? 1 : 0);
  if (on && m_deviceType == DeviceTypeKeyboard) m_commandChannel.EnterHostLightMode();
  if (m_lightThread) m_lightThread->Wake();  // the keyboard's stream goes, or stops, at once
  RepaintLights();
}

void CMoraventUSBDevice::SetWindowActive(int active) {
  const int was = m_windowActive.exchange(active ? 1 : 0);
  if (active && !was) RepaintLights();
}

void CMoraventUSBDevice::SetVisible(bool visible) {
  const bool was = IsVisible();
  CHorizontalLayoutUI::SetVisible(visible);
  if (IsVisible() && !was) RepaintLights();
}

void CMoraventUSBDevice::SetInternVisible(bool visible) {
  const bool was = IsVisible();
  CHorizontalLayoutUI::SetInternVisible(visible);
  if (IsVisible() && !was) RepaintLights();
}

void CMoraventUSBDevice::SetPowerControl(CMpDevicePowerUI* panel) {
  m_powerControl = panel;
  UpdatePowerLayout();
}

void CMoraventUSBDevice::SetHasPowerStatus(int has) {
  m_hasPowerStatus.store(has ? 1 : 0);
  UpdatePowerLayout();
}

void CMoraventUSBDevice::UpdatePowerLayout() {
  // The power panel shows its layout only for a device that reports its power.
  if (m_powerControl != nullptr) m_powerControl->ShowPowerLayout(HasPowerStatus() != 0);
}

void CMoraventUSBDevice::SetPowerPollPaused(int paused) {
  if (HasPowerStatus()) m_powerPollPaused.store(paused ? 1 : 0);
}

CControlUI* CMoraventUSBDevice::FindPageControl(LPCTSTR name) { return FindControlByName(this, name); }

bool CMoraventUSBDevice::FindFunctionSwitches() {
  if (m_functionSwitch == nullptr)
    m_functionSwitch = dynamic_cast<CTabLayoutUI*>(FindPageControl(L"device_function_switch"));
  if (m_keyFunctionSwitch == nullptr)
    m_keyFunctionSwitch = dynamic_cast<CTabLayoutUI*>(FindPageControl(L"device_key_function_switch"));
  return m_functionSwitch != nullptr && m_keyFunctionSwitch != nullptr;
}

CMoraventUSBDevice::FunctionPages CMoraventUSBDevice::FunctionPagesOf(int mode) const {
  switch (mode) {
    case 1: return {0, 0};
    case 2: return {0, 1};
    case 3: return {1, kKeyPageUnchanged};
    case 4:
      if (m_deviceType == DeviceTypeKeyboard || m_deviceType == DeviceTypeMouse) return {4, kKeyPageUnchanged};
      return {0, 2};
    case 5: return {2, kKeyPageUnchanged};
    case 6: return {0, 1};
    case 7: return {0, 2};
    case 8: return {3, kKeyPageUnchanged};
    case 9: return {5, kKeyPageUnchanged};
    case 10: return {1, kKeyPageUnchanged};
    default: return {0, 0};
  }
}

void CMoraventUSBDevice::ShowFunctionMode(int mode) {
  m_functionMode = mode;
  RepaintLights();  // the buttons of the new mode show the frame, the keyboard's without its colours
  if (!FindFunctionSwitches()) return;
  const FunctionPages pages = FunctionPagesOf(mode);
  m_functionSwitch->SelectItem(pages.function);
  if (pages.key != kKeyPageUnchanged) m_keyFunctionSwitch->SelectItem(pages.key);
}

bool CMoraventUSBDevice::HasFunctionPanel(int mode) {
  if (!FindFunctionSwitches()) return false;
  const FunctionPages pages = FunctionPagesOf(mode);
  CControlUI* shown = m_functionSwitch->GetItemAt(pages.function);
  if (shown == m_keyFunctionSwitch && pages.key != kKeyPageUnchanged) shown = m_keyFunctionSwitch->GetItemAt(pages.key);
  if (shown == nullptr) return false;
  // An empty layout is a page kept only for its number.
  auto* container = static_cast<CContainerUI*>(shown->GetInterface(DUI_CTR_CONTAINER));
  return container == nullptr || container->GetCount() > 0;
}

int CMoraventUSBDevice::GetFunctionMode() { return m_functionMode; }

// ---- LED frame and light parameters ----------------------------------------------------------------

void CMoraventUSBDevice::SetLedColor(int led, DWORD packed) { m_lightEngine->SetLedColor(led, packed); }

DWORD CMoraventUSBDevice::GetLedColor(int led) { return m_lightEngine->GetLedColor(led); }

LightParams CMoraventUSBDevice::LockedLightParams() const {
  std::lock_guard<std::mutex> lock(m_lightParamsLock);
  return m_lightParams;
}

void CMoraventUSBDevice::StoreLightParams(const LightParams& params) {
  const LightParams clamped = WithClampedLevels(params);
  std::lock_guard<std::mutex> lock(m_lightParamsLock);
  m_lightParams = clamped;
  m_lightEngine->SetLightParams(clamped);
  if (m_lightThread) m_lightThread->Wake();
}

void CMoraventUSBDevice::SetLightParams(DWORD w0, DWORD w1, DWORD w2, DWORD w3) {
  StoreLightParams(LightParams::FromWords(w0, w1, w2, w3));
}

LightParams CMoraventUSBDevice::GetLightParams() { return LockedLightParams(); }

void CMoraventUSBDevice::SetAudioLightInfo(DWORD w0, DWORD w1, BYTE colorTypeFlag) {
  m_audioLight = AudioLightParams::FromWords(w0, w1, colorTypeFlag);
  // Throws the panel's text when its layout lacks the audio-mode list or the swatch (the record stays).
  if (CLightControlUI* panel = GetLightControl()) panel->SetAudioLightInfo(w0, w1, colorTypeFlag);
}

AudioLightParams CMoraventUSBDevice::GetAudioLightInfo(bool takeSwatchColor) {
  // Throws the panel's text when its layout lacks one of the audio controls (nothing is stored then).
  if (CLightControlUI* panel = GetLightControl()) m_audioLight = panel->GetAudioLightInfo(takeSwatchColor);
  return m_audioLight;
}

BYTE CMoraventUSBDevice::WrapStep(BYTE up, BYTE limit, BYTE value, BYTE step) { return ::WrapStep(up, limit, value, step); }

// ---- Defaults of the virtual interface ---------------------------------------------------------------

int CMoraventUSBDevice::ApplyLightSettings() { return 0; }
void CMoraventUSBDevice::OnDeviceConnected() {}
void CMoraventUSBDevice::OnSyncRequest() {}
void CMoraventUSBDevice::OnTimer1003() {}
void CMoraventUSBDevice::OnTimer1004() {}
void CMoraventUSBDevice::PollPowerStatus() { ShowPowerReading(ReadPowerReading()); }
CMoraventUSBDevice::PowerReading CMoraventUSBDevice::ReadPowerReading() { return {}; }
int CMoraventUSBDevice::IsLinkOnline() { return 1; }
int CMoraventUSBDevice::ReloadProfile() { return 0; }
int CMoraventUSBDevice::ReservedQuery() { return 0; }
void CMoraventUSBDevice::RefreshControls() {}
void CMoraventUSBDevice::ReservedHookA() {}
void CMoraventUSBDevice::ReservedHookB() {}
void CMoraventUSBDevice::OnMacroListChanged() {}
void CMoraventUSBDevice::LoadDefaultProfile() {}
std::vector<int> CMoraventUSBDevice::GetMacroRefs() { return {}; }
int CMoraventUSBDevice::UploadKeyTable(int, const KeyAssignmentMap&) { return 0; }
int CMoraventUSBDevice::UploadCurrentKeyTable(int) { return 0; }
int CMoraventUSBDevice::UploadCurrentAltKeyTable(int) { return 0; }
int CMoraventUSBDevice::UploadAltKeyTable(int, const std::vector<KeyAssignment>&) { return 0; }
int CMoraventUSBDevice::UploadMacros(const std::vector<int>&) { return 0; }
int CMoraventUSBDevice::UploadProfileBlock(int, DWORD, DWORD, DWORD, DWORD) { return 0; }
void CMoraventUSBDevice::LoadNameLists() {}
void CMoraventUSBDevice::SetKeySlotMap(const std::map<int, int>& slots) { m_keySlotMap = slots; }
void CMoraventUSBDevice::SetProfilePaths() {}
CDuiString CMoraventUSBDevice::GetProfileName() { return CDuiString(); }
void CMoraventUSBDevice::SaveProfile() {}
void CMoraventUSBDevice::SetProfileIndex(int index) { m_profileIndex = index; }
int CMoraventUSBDevice::GetProfileIndex() { return m_profileIndex; }
void CMoraventUSBDevice::SelectKeyButton(int index) { m_selectedKey = index; }
void CMoraventUSBDevice::SelectLightButton(int index) { m_selectedLight = index; }
void CMoraventUSBDevice::OnMusicSpectrum(const int32_t*, int) {}
void CMoraventUSBDevice::OnMusicBands(const int32_t*, int) {}
void CMoraventUSBDevice::BuildPage() {}
void CMoraventUSBDevice::OnDeviceKeyEvent(int, int) {}
void CMoraventUSBDevice::TriggerReactiveLeds() {}
void CMoraventUSBDevice::OnDeviceEvent(USHORT) {}

// ---- Key assignment -------------------------------------------------------------------------------

std::vector<KeyAssignment> CMoraventUSBDevice::GetKeyList() const { return {}; }
void CMoraventUSBDevice::SetKeyList(std::vector<KeyAssignment>) {}
void CMoraventUSBDevice::SetOtherProfileKeyList(std::vector<KeyAssignment>) {}
void CMoraventUSBDevice::SetSelectedKeyAssignment(const KeyAssignment&) {}
void CMoraventUSBDevice::RefreshKeyTooltips() {}
void CMoraventUSBDevice::RefreshKeyButtonStates() {}
void CMoraventUSBDevice::ClearKeyButtonStates() {}
int CMoraventUSBDevice::MacroExcess(const std::vector<int>&) { return 0; }
HidCommandResult CMoraventUSBDevice::UploadCustomLightColors() { return HID_CMD_OK; }
void CMoraventUSBDevice::PaintCustomLightKey(int) {}

CDuiString CMoraventUSBDevice::Translate(LPCTSTR key) {
  if (key == nullptr) return CDuiString();
  if (m_textProbe == nullptr) m_textProbe = FindPageControl(L"text_test");
  if (m_textProbe == nullptr) return CDuiString(key);
  m_textProbe->SetText(key);
  return m_textProbe->GetText();
}

void CMoraventUSBDevice::SetUpKeySetControl() {
  m_keySetControl = dynamic_cast<CKeySetControlUI*>(FindPageControl(L"KeySetControlItem"));
  if (m_keySetControl == nullptr) return;
  m_keySetControl->BindControls();
  m_keySetControl->SetDeviceType(GetDeviceType());
  m_keySetControl->ShowKeySetLayout(false);
  m_keySetControl->SetMainWindow(GetMainWindow());
  // The names of the device's macro list (the macro panel lists the same file).
  m_keySetControl->SetMacroNames(m_macroNames);
}

// ---- Listener interfaces ---------------------------------------------------------------------------

void CMoraventUSBDevice::ConfigureListener(ListenerSlot slot, int interfaceType, const ListenerProfile* profile) {
  int index = static_cast<int>(slot);
  m_listeners[index]->Stop();
  m_listenerTypes[index] = interfaceType;
  m_listeners[index]->SetProfile(profile);
}

bool CMoraventUSBDevice::SlotOf(int interfaceType, ListenerSlot& slot) const {
  for (int i = 0; i < 2; ++i) {
    if (m_listenerTypes[i] >= 0 && m_listenerTypes[i] == interfaceType) {
      slot = static_cast<ListenerSlot>(i);
      return true;
    }
  }
  return false;
}

bool CMoraventUSBDevice::OpenListenerInterface(LPCWSTR path, int interfaceType) {
  ListenerSlot slot;
  return SlotOf(interfaceType, slot) && Listener(slot).Open(path);
}

void CMoraventUSBDevice::CloseListenerInterface(int interfaceType) {
  ListenerSlot slot;
  if (SlotOf(interfaceType, slot)) Listener(slot).Close();
}

bool CMoraventUSBDevice::ReopenListenerInterface(LPCWSTR path, int interfaceType) {
  ListenerSlot slot;
  if (!SlotOf(interfaceType, slot)) return false;
  Listener(slot).Close();
  return Listener(slot).Open(path);
}

void CMoraventUSBDevice::StartListenerThread(int interfaceType) {
  ListenerSlot slot;
  if (SlotOf(interfaceType, slot)) Listener(slot).Start();
}

void CMoraventUSBDevice::StopListenerThread(int interfaceType) {
  ListenerSlot slot;
  if (SlotOf(interfaceType, slot)) Listener(slot).Stop();
}

bool CMoraventUSBDevice::IsListenerInterfaceOpen(int interfaceType) const {
  ListenerSlot slot;
  return SlotOf(interfaceType, slot) && m_listeners[static_cast<int>(slot)]->IsOpen();
}

bool CMoraventUSBDevice::OpenSyncInterface(LPCWSTR path) {
  CDeviceListener& listener = Listener(ListenerSlot::First);
  if (listener.IsOpen()) return true;
  return listener.Open(path);
}

void CMoraventUSBDevice::CloseSyncInterface() { Listener(ListenerSlot::First).Close(); }
void CMoraventUSBDevice::StartSyncThread() { Listener(ListenerSlot::First).Start(); }
void CMoraventUSBDevice::StopSyncThread() { Listener(ListenerSlot::First).Stop(); }

void CMoraventUSBDevice::StopPageThreads() {
  StopLightThread();
  StopListeners();
  StopPeriodicExchanges();
}

void CMoraventUSBDevice::StopListeners() {
  for (auto& listener : m_listeners)
    if (listener) listener->Stop();
}

void CMoraventUSBDevice::PostListenerEvent(ListenerSlot slot, unsigned action, USHORT code) {
  WPARAM w = static_cast<WPARAM>(static_cast<unsigned>(slot) | action << kActionShift);
  if (!m_eventWindow->Post(w, static_cast<LPARAM>(code)))
    DebugLog(L"listener event not handed on: " + std::to_wstring(code) + L"\n");
}

void CMoraventUSBDevice::OnPageEvent(WPARAM wParam, LPARAM lParam) {
  if (wParam == kLightFrameEvent) {
    if (m_deviceOption != nullptr) m_deviceOption->PushFrameWhenDue();
    return;
  }
  if (wParam == kSilenceEvent) {
    OnSilenceChanged(lParam != 0);
    return;
  }
  if (wParam == kOwnerEvent) {
    m_owner.OnPumpPosted();
    return;
  }
  unsigned slotIndex = static_cast<unsigned>(wParam) & kSlotMask;
  unsigned action = static_cast<unsigned>(wParam) >> kActionShift;
  if (slotIndex > 1) return;
  auto code = static_cast<USHORT>(lParam);
  if (action & ListenerRememberProfileSync) m_profileSyncRequested = true;
  if (action & ListenerSync) {
    const ListenerProfile* profile = m_listeners[slotIndex]->GetProfile();
    if (profile != nullptr) RequestSyncTimer(profile->syncDelayMs);
  }
  if (action & ListenerDeviceEvent) OnDeviceEvent(code);
}

CMoraventUSBDevice::PowerReading CMoraventUSBDevice::ReadDevicePowerStatus() {
  PowerReading reading;
  CHidCommandChannel& channel = m_commandChannel;
  if (!channel.IsOpen() || IsPowerPollPaused()) return reading;
  if (!channel.QueryLinkOnline()) return reading;
  reading.asked = true;
  reading.result = channel.ReadPowerStatus(reinterpret_cast<BYTE*>(&reading.status), PowerStatusBlock::kSize, 0);
  reading.status.link = channel.IsReceiverLink() ? 1 : 0;
  return reading;
}

void CMoraventUSBDevice::ShowPowerReading(const PowerReading& reading) {
  if (!reading.asked) return;
  if (reading.result != HID_CMD_OK) {
    // A device that stopped answering is logged once, by its channel.
    if (!m_commandChannel.IsSilent())
      DebugLog(L"power status could not be read (" + std::to_wstring(reading.result) + L")");
    return;
  }
  if (m_powerControl != nullptr)
    m_powerControl->UpdatePowerStatus(reinterpret_cast<const BYTE*>(&reading.status), PowerStatusBlock::kSize);
  if (HWND main = GetMainWindow()) SendMessageW(main, WM_DEVICE_POWER_STATUS, reading.status.powerValue, 0);
  // A poll the device answered is the chance to give it what it lacks (unless a failed catch-up's pause
  // still runs).
  m_owner.OnAnswered();
}

bool CMoraventUSBDevice::RunPeriodicExchange(CExchangeWorker::Kind kind, CExchangeWorker::Exchange exchange,
                                             CExchangeWorker::Outcome outcome, DWORD delayMs) {
  if (m_commandChannel.IsSilent()) return false;
  return m_exchanges->Run(kind, std::move(exchange), std::move(outcome), delayMs);
}

void CMoraventUSBDevice::OnSilenceChanged(bool silent) {
  if (!silent) {
    m_owner.OnSilenceEnded();
    return;
  }
  m_owner.NoteOutOfTouch();
  ScheduleProbe();
}

void CMoraventUSBDevice::ScheduleProbe() {
  CHidCommandChannel& channel = m_commandChannel;
  if (!m_owner.NeedsProbe() || m_exchanges->IsUnderWay(CExchangeWorker::Probe)) return;
  const unsigned connection = channel.GetConnectionCount();
  const DWORD pause = m_owner.NextProbePause(GetTickCount64());
  m_exchanges->Run(
      CExchangeWorker::Probe,
      [this, connection] {
        m_probeAnswered.store(false);
        // A device that reconnected meanwhile is asked afresh by its connect.
        if (m_commandChannel.GetConnectionCount() == connection) m_probeAnswered.store(ProbeDevice());
      },
      [this](bool gaveWay) {
        // A probe the device answered brings it up to date (an answer after a silence has done so already);
        // one that gave way, found no answer, or left work undone is followed by the next, after a longer
        // pause.
        if (!gaveWay && m_probeAnswered.load() && !m_commandChannel.IsSilent()) m_owner.OnAnswered();
        if (gaveWay || m_owner.NeedsProbe())
          ScheduleProbe();
        else
          m_owner.ProbesDone();
      },
      pause);
}

bool CMoraventUSBDevice::ProbeDevice() {
  CHidCommandChannel& channel = m_commandChannel;
  if (!channel.IsOpen()) return false;
  if (channel.IsReceiverLink()) return channel.QueryLinkOnline();
  BYTE info[DeviceInfoBlock::kSize];
  return channel.ReadDeviceInfo(info) == HID_CMD_OK;
}

// ---- A device behind the screen ------------------------------------------------------------------

std::wstring CMoraventUSBDevice::ModelKey() const {
  std::wstring layout = m_layoutXml.GetData();
  const size_t slash = layout.find_last_of(L"\\/");
  if (slash != std::wstring::npos) layout.erase(0, slash + 1);
  const size_t dot = layout.rfind(L'.');
  if (dot != std::wstring::npos) layout.erase(dot);
  return layout.empty() ? L"model" + std::to_wstring(m_modelIndex) : layout;
}

std::wstring CMoraventUSBDevice::DeviceKey() const {
  // A model without a cable side of its own has no ids to add.
  if (m_interfaceRecord.vendorId == 0 && m_interfaceRecord.productId == 0) return ModelKey();
  wchar_t ids[16] = {};
  swprintf(ids, sizeof(ids) / sizeof(ids[0]), L"%04X:%04X", m_interfaceRecord.vendorId, m_interfaceRecord.productId);
  return ModelKey() + L"@" + ids;
}

void CMoraventUSBDevice::OwnerHost::TellUser(CDeviceOwner::MissCause cause) {
  if (HWND main = m_page.GetMainWindow())
    PostMessageW(main, WM_DEVICE_SILENT, static_cast<WPARAM>(m_page.m_modelIndex), static_cast<LPARAM>(cause));
}

bool CMoraventUSBDevice::OwnerHost::PostPump() { return m_page.m_eventWindow->Post(kOwnerEvent, 0); }

bool CMoraventUSBDevice::StartConnectReads() { return false; }

void CMoraventUSBDevice::FollowListBeforeMerge() {
  if (!FollowProfileList()) return;
  ReloadProfile();
  RefreshControls();
  if (CBasicProfiledata* profile = ProfileData()) NoteProfileFileTaken(*profile);
}

bool CMoraventUSBDevice::TakeConnectReads(bool) { return true; }

bool CMoraventUSBDevice::StartOwnerReads(CExchangeWorker::Exchange read) {
  return RunPeriodicExchange(CExchangeWorker::Owner, std::move(read),
                             [this](bool gaveWay) { m_owner.OnReadsBack(gaveWay); });
}

void CMoraventUSBDevice::ForgetConnectReads() {}

void CMoraventUSBDevice::TakeProfileBeforeConnect() {
  if (!m_owner.ReadsAtConnect()) return;
  ForgetConnectReads();
  if (m_profileName.IsEmpty()) return;
  ReloadProfile();
  RefreshControls();
  m_owner.OnProfileShownBeforeConnect();
}

void CMoraventUSBDevice::OwnerHost::KeepChangeBase() {
  if (CBasicProfiledata* profile = m_page.ProfileData()) m_page.m_changeBase = profile->GetProfileDocument();
}

void CMoraventUSBDevice::OwnerHost::KeepOwnChanges() {
  if (CBasicProfiledata* profile = m_page.ProfileData()) m_page.m_ownChanges = profile->GetProfileDocument();
}

void CMoraventUSBDevice::OwnerHost::LayChangesOverDevice() {
  CBasicProfiledata* profile = m_page.ProfileData();
  if (profile == nullptr) return;
  // What the device holds stays where the user changed nothing; what the user changed goes on top.
  profile->SetProfileDocument(MergeJsonChanges(m_page.m_changeBase, m_page.m_ownChanges, profile->GetProfileDocument()));
  m_page.SaveProfile();
  m_page.TakeProfileRecords();
  m_page.RefreshControls();
}

// ---- What the device holds, by content ----------------------------------------------------------------

void CMoraventUSBDevice::TakeDeviceKeys(const std::vector<BYTE>& table, const std::vector<int>& slots) {
  if (slots.empty()) return;
  std::vector<KeyAssignment> keys = GetKeyList();
  for (int slot : slots) {
    if (slot < 0 || 3 * static_cast<size_t>(slot) + 3 > table.size()) continue;
    for (const auto& [key, tied] : m_keySlotMap)
      if (tied == slot && key >= 0 && static_cast<size_t>(key) < keys.size())
        keys[static_cast<size_t>(key)].Current = key_slots::FunctionOf(table.data() + 3 * slot, keys[static_cast<size_t>(key)]);
  }
  SetKeyList(keys);
}

void CMoraventUSBDevice::OweTakenValues(unsigned parts) {
  HWND main = GetMainWindow();
  if (parts == 0 || main == nullptr) return;
  if (!PostMessageW(main, WM_DEVICE_PROFILE_TAKEN, static_cast<WPARAM>(m_modelIndex), static_cast<LPARAM>(parts)))
    DebugLog(L"the device's own change was not handed on to the other devices on its profile");
}

ScreenWrite CMoraventUSBDevice::PlanScreenWrite(unsigned, const ScreenWrite*) { return ScreenWrite(); }

void CMoraventUSBDevice::AddBlockPart(ScreenWrite& write, const BYTE* block, size_t size) {
  CHidCommandChannel& channel = m_commandChannel;
  std::vector<BYTE> bytes(block, block + size);
  write.Add(ScreenWrite::kBlockPart, bytes, [&channel, bytes, ask = AsksReceiverFirst()] {
    return RunUploadSession(channel, ask, [&] { return channel.WriteConfig(bytes.data(), static_cast<int>(bytes.size()), 0); });
  });
}

void CMoraventUSBDevice::AddMacroPart(ScreenWrite& write, const MacroListFile& macros, const std::vector<int>& refs) {
  int excess = 0;
  std::vector<BYTE> blob = macros.Blob(refs, m_deviceInfo.MacroSpaceBytes(), &excess);
  m_lastMacroExcess = blob.empty() ? std::max(excess, 0) : 0;
  if (blob.empty()) {
    write.Skip(ScreenWrite::kMacroPart, excess > 0 ? MissCause::NoRoom : MissCause::Refused,
               excess > 0 ? L"the macros exceed the device's macro space by " + std::to_wstring(excess)
                          : std::wstring(L"the macros exceed the macro block's format"));
    return;
  }
  CHidCommandChannel& channel = m_commandChannel;
  write.Add(ScreenWrite::kMacroPart, blob, [&channel, blob, ask = AsksReceiverFirst()] {
    return RunUploadSession(channel, ask, [&] { return channel.WriteMacroData(blob.data(), static_cast<int>(blob.size())); });
  });
}

void CMoraventUSBDevice::AddKeyTablePart(ScreenWrite& write, std::vector<BYTE> table) {
  CHidCommandChannel& channel = m_commandChannel;
  write.Add(ScreenWrite::kKeyTablePart, table, [&channel, table, ask = AsksReceiverFirst()] {
    channel.SetTableSize(static_cast<USHORT>(table.size()));
    return RunUploadSession(channel, ask, [&] { return channel.WriteKeyTable(table.data(), 0); });
  });
}

bool CMoraventUSBDevice::TakeConnectInfo(const KeyTableReads& reads, const wchar_t* device) {
  if (reads.info != HID_CMD_OK) {
    DebugLog(std::wstring(device) + L" connect: the device information could not be read (" + std::to_wstring(reads.info) + L")");
    NoteConnectRead(reads.info);
    return false;
  }
  TakeDeviceInfo(reads.infoBlock);
  return true;
}

void CMoraventUSBDevice::TakeScreenWriteResults(const ScreenWrite&, const std::vector<HidCommandResult>&) {}

void CMoraventUSBDevice::AgreeOnWrittenParts(const ScreenWrite& write, const std::vector<HidCommandResult>& results) {
  const auto taken = [&](const wchar_t* part) -> const std::vector<BYTE>* {
    return write.ResultOf(part, results) == HID_CMD_OK ? write.BytesOf(part) : nullptr;
  };
  if (const std::vector<BYTE>* block = taken(ScreenWrite::kBlockPart)) m_owner.WroteBlock(block->data(), block->size());
  if (const std::vector<BYTE>* keys = taken(ScreenWrite::kKeyTablePart)) m_owner.WroteKeys(keys->data(), keys->size());
}

bool CMoraventUSBDevice::KnowsDeviceInfo() const {
  return m_infoConnection != 0 && m_infoConnection == m_commandChannel.GetConnectionCount();
}

bool CMoraventUSBDevice::StartScreenWrite(unsigned parts) {
  using Outcome = CDeviceOwner::WriteOutcome;
  // The pad and the headset measure nothing against the device's information; the settings block and the
  // colours need none beyond what this connection read; macros are measured against the space the device
  // reports now.
  const bool macros = (parts & ShareKeys) != 0 && !GetMacroRefs().empty();
  if (!m_owner.ReadsAtConnect() || (KnowsDeviceInfo() && !macros)) return HandScreenWriteOver(parts);
  // The macros and the key table are made for what the device reports: its information is read first,
  // and the write is planned once it is back.
  struct InfoRead {
    HidCommandResult result = HID_CMD_NO_REPLY;
    DeviceInfoBlock info;
  };
  auto read = std::make_shared<InfoRead>();
  CHidCommandChannel& channel = m_commandChannel;
  const bool askReceiver = AsksReceiverFirst();
  const unsigned connection = channel.GetConnectionCount();
  return RunPeriodicExchange(
      CExchangeWorker::Owner,
      [&channel, read, askReceiver] {
        read->result = askReceiver && channel.IsReceiverLink() && !channel.QueryLinkOnline()
                           ? HID_CMD_NOT_REACHABLE
                           : channel.ReadDeviceInfo(read->info.bytes);
      },
      [this, read, connection, parts](bool gaveWay) {
        if (gaveWay || !m_commandChannel.IsOpen() || m_commandChannel.GetConnectionCount() != connection) {
          m_owner.OnWritten(Outcome::Overtaken);
          return;
        }
        if (read->result != HID_CMD_OK) {
          DebugLog(L"the profile on screen is not written: no device information (" + std::to_wstring(read->result) + L")");
          NoteUploadResult(read->result);
          m_owner.OnWritten(Outcome::NotTaken);
          return;
        }
        TakeDeviceInfo(read->info);
        if (!HandScreenWriteOver(parts)) m_owner.OnWritten(Outcome::NotTaken);
      });
}

bool CMoraventUSBDevice::HandScreenWriteOver(unsigned parts) {
  auto write = std::make_shared<const ScreenWrite>(PlanScreenWrite(parts, nullptr));
  auto results = std::make_shared<std::vector<HidCommandResult>>();
  const unsigned connection = m_commandChannel.GetConnectionCount();
  return RunPeriodicExchange(
      CExchangeWorker::Owner, [write, results] { *results = write->Run(); },
      [this, write, results, connection, parts](bool gaveWay) {
        const bool gone = !m_commandChannel.IsOpen() || m_commandChannel.GetConnectionCount() != connection;
        TakeScreenWrite(*write, parts, *results, gaveWay || gone);
      });
}

void CMoraventUSBDevice::TakeScreenWrite(const ScreenWrite& write, unsigned parts,
                                         const std::vector<HidCommandResult>& results, bool stale) {
  using Outcome = CDeviceOwner::WriteOutcome;
  // What gave way, or went to a device that is gone, says nothing of what the device takes.
  if (stale) {
    m_owner.OnWritten(Outcome::Overtaken);
    return;
  }
  // Each failed exchange and each part the device cannot take keeps it behind, told once per cause.
  for (HidCommandResult result : results) NoteUploadResult(result);
  for (const ScreenWrite::Skipped& skipped : write.SkippedParts()) {
    DebugLog(skipped.why);
    NoteChangeNotTaken(skipped.cause);
  }
  if (write.WaitsForConnect()) NoteRefusedBeforeConnectFinished();
  TakeScreenWriteResults(write, results);
  // Taken whole, and still what the screen shows: a change the user made meanwhile is written again.
  const Outcome outcome = !write.TakenWhole(results)                        ? Outcome::NotTaken
                          : write.StillShown(PlanScreenWrite(parts, &write)) ? Outcome::Taken
                                                                             : Outcome::Overtaken;
  m_owner.OnWritten(outcome);
}

// ---- The device follows the screen ---------------------------------------------------------------

std::optional<int> CMoraventUSBDevice::UploadWholeProfile(const std::function<bool(int outcome)>& macroOutcome,
                                                          bool excessTold) {
  const std::vector<int> refs = GetMacroRefs();
  const int excess = MacroExcess(refs);
  const bool fits = macroOutcome(excess);
  // What can be written is: the settings block goes whatever the macros do. The screen's size, as the
  // window's own settings-block uploads pass it.
  UploadProfileBlock(0, 0, 1, static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN)),
                     static_cast<DWORD>(GetSystemMetrics(SM_CYSCREEN)));
  // Macros that do not fit, and a key table that would name macros the device did not take, are not
  // written: the device stays behind the screen.
  if (!fits) {
    NoteChangeNotTaken(excess > 0 ? MissCause::NoRoom : MissCause::Refused, !excessTold);
    return std::nullopt;
  }
  const int macros = UploadMacros(refs);
  if (!macroOutcome(macros)) {
    // A failed exchange was heard already; an excess found only now was not.
    if (macros > 0) NoteChangeNotTaken(MissCause::NoRoom, !excessTold);
    return std::nullopt;
  }
  return UploadCurrentKeyTable(0);
}

int CMoraventUSBDevice::KnownMacroExcess(const std::vector<int>& macroIndices) {
  const MacroListFile macros = MacroListFile::Read(GetDeviceDataFolder());
  if (!macros.IsRead() || macroIndices.empty()) return 0;
  return macros.Excess(macroIndices, m_deviceInfo.MacroSpaceBytes());
}

int CMoraventUSBDevice::QueryReceiverLinkOnline() {
  return m_commandChannel.IsOpen() && m_commandChannel.IsReceiverLink() && m_commandChannel.QueryLinkOnline() ? 1 : 0;
}

void CMoraventUSBDevice::RequestSyncTimer(DWORD delayMs) {
  if (m_deviceOption == nullptr) {
    DebugLog(L"sync request without a device list entry\n");
    return;
  }
  m_deviceOption->StartSyncTimer(delayMs);
}

bool CMoraventUSBDevice::TakeProfileSyncRequest() {
  const bool requested = m_profileSyncRequested;
  m_profileSyncRequested = false;
  return requested;
}

// ---- Key lists -----------------------------------------------------------------------------------------

std::vector<KeyAssignment> CMoraventUSBDevice::KeyListOf(const KeyAssignmentMap& keys) {
  std::vector<KeyAssignment> list;
  for (const auto& [index, key] : keys) {
    if (index != static_cast<int>(list.size())) break;
    list.push_back(key);
  }
  return list;
}

void CMoraventUSBDevice::StoreKeyList(const std::vector<KeyAssignment>& keys) {
  m_keyList.clear();
  for (size_t i = 0; i < keys.size(); ++i) m_keyList[static_cast<int>(i)] = keys[i];
}

// ---- User files and folders -------------------------------------------------------------------------

CDuiString CMoraventUSBDevice::GetDefaultDataFolder() const {
  CDuiString folder = CPaintManagerUI::GetInstancePath();
  folder += L"DefaultData\\";
  return folder;
}

CDuiString CMoraventUSBDevice::GetDefaultProfilePath() const {
  CDuiString path = GetDefaultDataFolder();
  path += m_deviceFolder;
  path += L".Json";
  return path;
}

CDuiString CMoraventUSBDevice::GetDeviceDataFolder() const {
  WCHAR appData[MAX_PATH + 1] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_LOCAL_APPDATA, TRUE))
    DebugLog(L"SHGetSpecialFolderPath(CSIDL_LOCAL_APPDATA) failed\n");
  CDuiString path = appData;
  path += L"\\";
  path += kProductKeyString;
  EnsureFolder(path);
  path += L"\\";
  path += m_deviceFolder;
  EnsureFolder(path);
  path += L"\\";
  return path;
}

void CMoraventUSBDevice::SetUpMacroPanel(CControlUI* control) {
  auto* panel = dynamic_cast<CMacroControlUI*>(control);
  if (panel == nullptr) return;
  panel->SetMacroFolder(GetDeviceDataFolder());
  panel->LoadMacroList();
}

void CMoraventUSBDevice::ReadNameListFiles(LPCTSTR macroListFile) {
  const auto index = static_cast<Json::ArrayIndex>(m_profileIndex < 0 ? 0 : m_profileIndex);

  CDuiString lightNamePath = GetDefaultDataFolder();
  lightNamePath += L"default_light.json";
  Json::Value lightNames = m_jsonFile.ReadJsonFile(lightNamePath);
  if (!lightNames.isNull()) {
    const Json::Value& defaults = JsonGet(JsonGet(lightNames, "DefaultLightName"), index);
    if (defaults.isArray()) {
      m_defaultLightNames.clear();
      m_defaultLightVisible.clear();
      m_defaultLightValues.clear();
      for (Json::ArrayIndex i = 0; i < defaults.size(); ++i) {
        m_defaultLightNames.push_back(Utf8ToDuiString(JsonText(JsonGet(defaults[i], "LightName"))));
        m_defaultLightVisible.push_back(JsonInt(JsonGet(defaults[i], "visible")));
        m_defaultLightValues.push_back(JsonInt(JsonGet(defaults[i], "value")));
      }
    }
    ReadNames(JsonGet(JsonGet(lightNames, "AreaLightName"), index), "LightName", m_areaLightNames);
  }

  CDuiString folder = GetDeviceDataFolder();
  // The user's light names come from this one file, whatever light configuration name the page was given.
  Json::Value config = m_jsonFile.ReadUserJsonFile(folder + kUserLightNameFile);
  if (!config.isNull()) ReadNames(JsonGet(JsonGet(config, "LightInfo"), index), "LightName", m_userLightNames);

  if (macroListFile != nullptr && *macroListFile != 0) {
    Json::Value macros = MacroListFile::ReadListDocument(folder + macroListFile);
    if (!macros.isNull()) ReadNames(JsonGet(macros, "MacroInfo"), "MacroName", m_macroNames);
  }
}
