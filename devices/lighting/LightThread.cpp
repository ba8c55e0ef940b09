#include "LightThread.h"

#include <process.h>

#include "DebugLog.h"

namespace {

// True when the stop event ended the wait (or the wait failed): the thread leaves its loop.
bool StopRequested(LightEngine& engine, HANDLE stopEvent, DWORD milliseconds) {
  engine.Progress().wakeDue = GetTickCount64() + milliseconds;
  ++engine.Progress().waits;
  return WaitForSingleObject(stopEvent, milliseconds) != WAIT_TIMEOUT;
}

}  // namespace

HANDLE LightThread::Start() {
  Stop();
  if (!param_) param_ = std::make_unique<LightThreadParam>();
  stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  *param_ = {&engine_, &host_, stopEvent_};
  if (stopEvent_ != nullptr)
    thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &DeviceLightThread, param_.get(), 0, nullptr));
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
    // A late thread is never terminated. It holds no lock, does no I/O and sees its stop event within a
    // millisecond, so it ends; it must have ended before its engine and parameters may go away.
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  } else if (engine_.Kind() != LightDeviceKind::Mouse) {
    DebugLog(L"线程退出：：错误\n");  // the thread never started
  }
  CloseHandle(stopEvent_);
  stopEvent_ = nullptr;
  param_.reset();
}

unsigned WINAPI LightThread::DeviceLightThread(void* raw) {
  const LightThreadParam param = *static_cast<LightThreadParam*>(raw);
  LightEngine& engine = *param.engine;
  const bool extraWait =
      engine.Kind() == LightDeviceKind::MousePad || engine.Kind() == LightDeviceKind::Headset;
  engine.StartPacing(GetTickCount());
  for (;;) {
    if (StopRequested(engine, param.stopEvent, 1)) break;
    if (!param.host->IsLightChannelOpen()) {
      if (StopRequested(engine, param.stopEvent, kClosedChannelWaitMs)) break;
      continue;
    }
    if (param.host->IsSyncLighting()) continue;
    engine.CountTick(GetTickCount());
    if (extraWait && StopRequested(engine, param.stopEvent, 1)) break;
    engine.Dispatch(GetTickCount());
  }
  DebugLog(engine.Kind() == LightDeviceKind::Keyboard ? L"KB灯光线程设定退出" : L"MS灯光线程设定退出");
  return 0;
}
