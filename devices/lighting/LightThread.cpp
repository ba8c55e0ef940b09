#include "LightThread.h"

#include <process.h>

#include <algorithm>

#include "DebugLog.h"
#include "LightPacer.h"

namespace {

// The clock's tick in microseconds (the desktop's default when the system does not say).
uint32_t ClockTickUs() {
  DWORD adjustment = 0, increment = 0;
  BOOL disabled = FALSE;
  if (!GetSystemTimeAdjustment(&adjustment, &increment, &disabled) || increment == 0) return 15625;
  return increment / 10;
}

}  // namespace

HANDLE LightThread::Start() {
  Stop();
  if (!param_) param_ = std::make_unique<LightThreadParam>();
  stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  wakeEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  *param_ = {&engine_, &host_, stopEvent_, wakeEvent_};
  if (stopEvent_ != nullptr && wakeEvent_ != nullptr) {
    host_.SetWakeEvent(wakeEvent_);
    thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &DeviceLightThread, param_.get(), 0, nullptr));
  }
  return thread_;
}

void LightThread::Stop() {
  if (stopEvent_ == nullptr) return;
  SetEvent(stopEvent_);
  if (thread_ != nullptr) {
    const DWORD result = WaitForSingleObject(thread_, kStopWaitMs);
    switch (result) {
      case WAIT_OBJECT_0: DebugLog(L"线程退出：：对象处于激发状态\n"); break;
      case WAIT_ABANDONED: DebugLog(L"线程退出：：对象处于激发状态，但其中有未释放的Mutex 对象\n"); break;
      case WAIT_TIMEOUT: DebugLog(L"线程退出：：对象处于非激发状态，超时\n"); break;
      default: DebugLog(L"线程退出：：错误\n"); break;
    }
    // A late thread is never terminated. It holds no lock, does no I/O and sees its stop event at once,
    // so it ends; it must have ended before its engine and parameters may go away.
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  } else if (engine_.Kind() != LightDeviceKind::Mouse) {
    DebugLog(L"线程退出：：错误\n");  // the thread never started
  }
  host_.SetWakeEvent(nullptr);
  CloseHandle(stopEvent_);
  stopEvent_ = nullptr;
  if (wakeEvent_ != nullptr) CloseHandle(wakeEvent_);
  wakeEvent_ = nullptr;
  param_.reset();
}

void LightThread::Wake() {
  if (wakeEvent_ != nullptr) SetEvent(wakeEvent_);
}

unsigned WINAPI LightThread::DeviceLightThread(void* raw) {
  const LightThreadParam param = *static_cast<LightThreadParam*>(raw);
  SetThreadDescription(GetCurrentThread(), L"light");
  LightEngine& engine = *param.engine;
  ILightHost& host = *param.host;
  LightPacer pacer(engine, ClockTickUs());
  pacer.Start(GetTickCount64());
  const HANDLE events[2] = {param.stopEvent, param.wakeEvent};
  // While the channel is closed, or synchronised lighting drives the LEDs, no tick is counted.
  bool paused = false;
  uint64_t sendAt = UINT64_MAX;  // when the page's device output is to be looked at again
  for (;;) {
    uint64_t passAt;
    if (!host.IsLightChannelOpen() || host.IsSyncLighting()) {
      paused = true;
      passAt = pacer.PausedWake();
    } else {
      if (paused) pacer.Resume(GetTickCount64());
      paused = false;
      passAt = pacer.NextWake();
    }
    engine.PublishNextStepDue(passAt == LightPacer::kNoPass ? LightEngine::kNoStepDue : passAt);
    const uint64_t wakeAt = std::min(passAt, sendAt);
    const uint64_t now = GetTickCount64();
    const DWORD timeout =
        wakeAt == LightPacer::kNoPass ? INFINITE : wakeAt > now ? static_cast<DWORD>(wakeAt - now) : 0;
    engine.Progress().wakeDue = timeout == INFINITE ? UINT64_MAX : now + timeout;
    ++engine.Progress().waits;
    const DWORD result = WaitForMultipleObjects(2, events, FALSE, timeout);
    if (result != WAIT_TIMEOUT && result != WAIT_OBJECT_0 + 1) break;  // stopped, or the wait failed
    const bool byEvent = result != WAIT_TIMEOUT;
    const uint64_t woke = GetTickCount64();
    // Paused, an event only has the flags looked at again; a wake-up for the output alone leaves the
    // passes to their time.
    if (byEvent ? !paused : woke >= passAt) {
      const uint32_t before = engine.Frame().Changes();
      pacer.Wake(woke, byEvent);
      if (engine.Frame().Changes() != before && engine.EndFramePushRest()) host.RequestFramePush();
    }
    sendAt = host.SendFrameToDevice(GetTickCount64());
  }
  DebugLog(engine.Kind() == LightDeviceKind::Keyboard ? L"KB灯光线程设定退出" : L"MS灯光线程设定退出");
  return 0;
}
