#include "DeviceListener.h"

#include <process.h>

#include <string>

#include "DebugLog.h"
#include "HidCommandChannel.h"
#include "MoraventUSBDevice.h"
#include "ScopedCriticalSection.h"

namespace {

constexpr USHORT kAnyAbove = 0xFFFF;

// Mouse pad and headset: a sync request, and 0x404 counted.
const ListenerRule kSyncOnlyRules[] = {
    {INPUT_SYNC_REQUEST, INPUT_SYNC_REQUEST, ListenerSync},
    {INPUT_COUNTED, INPUT_COUNTED, ListenerCount},
};

// The keyboard's cable interface: the key events feed its reactive lighting; a release reaches
// nothing else, every other code above 0x402 also reaches the device-event handler.
const ListenerRule kKeyboardRules[] = {
    {INPUT_SYNC_REQUEST, INPUT_SYNC_REQUEST, ListenerSync},
    {INPUT_SYNC_PROFILE, INPUT_SYNC_PROFILE, ListenerRememberProfileSync | ListenerSync},
    {INPUT_COUNTED, INPUT_COUNTED, ListenerCount | ListenerDeviceEvent},
    {INPUT_KEY_PRESS, INPUT_KEY_PRESS + 0xFF, ListenerKeyPress | ListenerDeviceEvent},
    {INPUT_KEY_RELEASE, INPUT_KEY_RELEASE + 0xFF, ListenerKeyRelease},
    {INPUT_REACTIVE_TRIGGER, kAnyAbove, ListenerDeviceEvent},
};

const ListenerRule kKeyboardReceiverRules[] = {
    {INPUT_SYNC_REQUEST, INPUT_SYNC_REQUEST, ListenerSync},
    {INPUT_SYNC_PROFILE, INPUT_SYNC_PROFILE, ListenerRememberProfileSync | ListenerSync},
    {INPUT_REACTIVE_TRIGGER, kAnyAbove, ListenerDeviceEvent},
};

const ListenerRule kMouseRules[] = {
    {INPUT_SYNC_REQUEST, INPUT_SYNC_PROFILE, ListenerSync},
    {INPUT_REACTIVE_TRIGGER, INPUT_REACTIVE_TRIGGER, ListenerReactive},
    {INPUT_COUNTED, kAnyAbove, ListenerDeviceEvent},
};

const ListenerRule kMouseReceiverRules[] = {
    {INPUT_SYNC_REQUEST, INPUT_SYNC_PROFILE, ListenerSync},
    {INPUT_REACTIVE_TRIGGER, kAnyAbove, ListenerDeviceEvent},
};

template <size_t N>
constexpr ListenerProfile MakeProfile(const ListenerRule (&rules)[N], DWORD syncDelayMs, DWORD stopTimeoutMs,
                                      LPCWSTR exitLine) {
  return ListenerProfile{rules, N, syncDelayMs, stopTimeoutMs, exitLine};
}

constexpr DWORD kSlowSyncMs = 500;
constexpr DWORD kFastSyncMs = 50;
constexpr DWORD kLongStopMs = 1000;
constexpr DWORD kShortStopMs = 500;

void LogWaitResult(DWORD result) {
  switch (result) {
    case WAIT_OBJECT_0:
      DebugLog(L"线程退出：：对象处于激发状态\n");
      break;
    case WAIT_ABANDONED:
      DebugLog(L"线程退出：：对象处于激发状态，但其中有未释放的Mutex 对象\n");
      break;
    case WAIT_TIMEOUT:
      DebugLog(L"线程退出：：对象处于非激发状态，超时\n");
      break;
    default:
      DebugLog(L"线程退出：：错误\n");
      break;
  }
}

}  // namespace

// The mouse pad's and the headset's threads end with one line, the keyboard's and the mouse's (on either
// link) with another.
constexpr LPCWSTR kPadHeadsetExitLine = L"MS设备同步线程设定退出";
constexpr LPCWSTR kKeyboardMouseExitLine = L"MS 设备同步线程设定退出";

const ListenerProfile kMousePadListener = MakeProfile(kSyncOnlyRules, kSlowSyncMs, kLongStopMs, kPadHeadsetExitLine);
const ListenerProfile kHeadsetListener = MakeProfile(kSyncOnlyRules, kSlowSyncMs, kLongStopMs, kPadHeadsetExitLine);
const ListenerProfile kKeyboardListener = MakeProfile(kKeyboardRules, kFastSyncMs, kShortStopMs, kKeyboardMouseExitLine);
const ListenerProfile kKeyboardReceiverListener =
    MakeProfile(kKeyboardReceiverRules, kFastSyncMs, kShortStopMs, kKeyboardMouseExitLine);
const ListenerProfile kMouseListener = MakeProfile(kMouseRules, kFastSyncMs, kShortStopMs, kKeyboardMouseExitLine);
const ListenerProfile kMouseReceiverListener =
    MakeProfile(kMouseReceiverRules, kFastSyncMs, kShortStopMs, kKeyboardMouseExitLine);

CDeviceListener::CDeviceListener(CMoraventUSBDevice& page, CHidCommandChannel& channel, ListenerSlot slot)
    : m_page(page), m_channel(channel), m_slot(slot) {}

CDeviceListener::~CDeviceListener() { Stop(); }

void CDeviceListener::SetProfile(const ListenerProfile* profile) {
  if (IsRunning()) Stop();
  m_profile = profile;
}

CHidDevice& CDeviceListener::Device() {
  return m_slot == ListenerSlot::First ? m_channel.CableDevice() : m_channel.ReceiverDevice();
}

CRITICAL_SECTION* CDeviceListener::Lock() {
  return m_slot == ListenerSlot::First ? m_channel.IoLock() : m_channel.AuxLock();
}

bool CDeviceListener::IsOpen() const {
  return m_slot == ListenerSlot::First ? m_channel.IsOpen() : m_channel.GetLinkMode() != 0;
}

void CDeviceListener::SetOpenFlag(bool open) {
  if (m_slot == ListenerSlot::First)
    m_channel.SetOpen(open);
  else
    m_channel.SetLinkModeWord(open ? 1 : 0);
}

bool CDeviceListener::Open(LPCWSTR path) {
  // The thread reads the object: it stops before the object is closed or reopened.
  Stop();
  bool opened = false;
  {
    ScopedCriticalSection lock(Lock());
    SetOpenFlag(false);
    Device().Close();
    opened = Device().Open(path, TRUE, TRUE, TRUE, FALSE) != 0;
    if (opened) SetOpenFlag(true);
  }
  if (!opened) DebugLog(std::wstring(L"listener interface not opened: ") + (path ? path : L"(null)") + L"\n");
  Start();
  return opened;
}

void CDeviceListener::Close() {
  // Closing stops the thread whatever the open flag says (a thread idles while the interface is closed).
  Stop();
  if (!IsOpen() && !Device().IsOpen()) return;
  ScopedCriticalSection lock(Lock());
  SetOpenFlag(false);
  Device().Close();
}

void CDeviceListener::Start() {
  Stop();
  // A cancel left over from the last stop must not fail the new thread's first read.
  Device().ClearCancel();
  HANDLE stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stopEvent == nullptr) {
    DebugLog(L"listener stop event not created\n");
    return;
  }
  auto* args = new ThreadArgs{this, stopEvent};
  uintptr_t thread = _beginthreadex(nullptr, 0, &CDeviceListener::ThreadProc, args, 0, nullptr);
  if (thread == 0) {
    DebugLog(L"listener thread not started\n");
    delete args;
    CloseHandle(stopEvent);
    return;
  }
  m_stopEvent = stopEvent;
  m_args = args;
  m_thread = reinterpret_cast<HANDLE>(thread);
}

void CDeviceListener::Stop() {
  if (m_stopEvent == nullptr) return;
  SetEvent(m_stopEvent);
  Device().SignalCancel();
  if (m_thread != nullptr) {
    DWORD timeout = m_profile != nullptr ? m_profile->stopTimeoutMs : 1000;
    DWORD result = WaitForSingleObject(m_thread, timeout);
    LogWaitResult(result);
    // No thread is cut off: a late one is released again and joined. The cancel ends any read it
    // waits in, so this ends as soon as the thread next looks at its stop event.
    while (result == WAIT_TIMEOUT) {
      Device().SignalCancel();
      result = WaitForSingleObject(m_thread, timeout);
    }
    CloseHandle(m_thread);
    m_thread = nullptr;
  }
  CloseHandle(m_stopEvent);
  m_stopEvent = nullptr;
  delete m_args;
  m_args = nullptr;
}

unsigned WINAPI CDeviceListener::ThreadProc(void* argument) {
  auto* args = static_cast<ThreadArgs*>(argument);
  SetThreadDescription(GetCurrentThread(), L"listener");
  args->listener->Run(args->stopEvent);
  return 0;
}

void CDeviceListener::Run(HANDLE stopEvent) {
  int counter = 0;
  CHidDevice& device = Device();
  // Between reports the stop event is only looked at; the thread waits 1 ms on it while the interface
  // is closed or after a failed read, so that a closed or failing device does not spin.
  DWORD pause = 0;
  for (;;) {
    if (WaitForSingleObject(stopEvent, pause) != WAIT_TIMEOUT) break;
    pause = 1;
    if (!IsOpen()) continue;
    HidReportTables& input = device.InputTables();
    if (input.reportBuffer.empty()) continue;
    DWORD length = device.GetCaps().InputReportByteLength;
    if (length > input.reportBuffer.size()) length = static_cast<DWORD>(input.reportBuffer.size());
    DWORD read = 0;
    if (!device.Read(input.reportBuffer.data(), length, &read, INFINITE) || read == 0) continue;
    pause = 0;
    CHidDevice::DecodeReport(reinterpret_cast<PCHAR>(input.reportBuffer.data()), static_cast<USHORT>(read),
                             HidP_Input, input.items.data(), static_cast<ULONG>(input.items.size()),
                             device.GetPreparsedData());
    DebugLog(L"接收到自动添加设备的同步信息要求  TEST");
    Dispatch(device.InputEventCode(), counter);
  }
  if (m_profile != nullptr && m_profile->exitLine != nullptr) DebugLog(m_profile->exitLine);
}

void CDeviceListener::Dispatch(USHORT code, int& counter) {
  if (m_profile == nullptr) return;
  unsigned actions = 0;
  for (size_t i = 0; i < m_profile->ruleCount; ++i) {
    const ListenerRule& rule = m_profile->rules[i];
    if (code >= rule.first && code <= rule.last) {
      actions = rule.actions;
      break;
    }
  }
  if (actions == 0) return;
  if (actions & ListenerCount) counter = (counter + 1) % 4;
  if (actions & ListenerKeyPress) m_page.OnDeviceKeyEvent(code - INPUT_KEY_PRESS, 1);
  if (actions & ListenerKeyRelease) m_page.OnDeviceKeyEvent(code - INPUT_KEY_RELEASE, 2);
  if (actions & ListenerReactive) m_page.TriggerReactiveLeds();
  if (actions & ListenerSync) DebugLog(L"接收到自动添加设备的同步信息要求");
  unsigned handedOn = actions & (ListenerSync | ListenerRememberProfileSync | ListenerDeviceEvent);
  if (handedOn != 0) m_page.PostListenerEvent(m_slot, handedOn, code);
}
