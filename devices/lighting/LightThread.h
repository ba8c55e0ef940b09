// The light thread of a device page: wakes about once a millisecond, counts ticks and runs the page's
// light engine. It waits on its stop event (never sleeps past it) and stops cooperatively: Stop sets
// the event and joins it; the thread is never terminated.
#pragma once
#include <windows.h>

#include <memory>

#include "LightEngine.h"

// What the light thread asks of its page on every pass.
class ILightHost {
 public:
  virtual ~ILightHost() = default;
  // The page's command channel is open (the device is connected).
  virtual bool IsLightChannelOpen() = 0;
  // The command channel's synchronised-lighting flag: the main window drives the LEDs meanwhile.
  virtual bool IsSyncLighting() = 0;
};

class LightThread {
 public:
  // How long Stop waits before it reports that the thread is late.
  static constexpr DWORD kStopWaitMs = 1000;
  // How long a pass waits while the command channel is closed.
  static constexpr DWORD kClosedChannelWaitMs = 100;

  LightThread(LightEngine& engine, ILightHost& host) : engine_(engine), host_(host) {}
  ~LightThread() { Stop(); }
  LightThread(const LightThread&) = delete;
  LightThread& operator=(const LightThread&) = delete;

  // Stops a running thread, then starts a new one with a new stop event. Returns the thread handle
  // (nullptr when it could not be started; nothing is reported).
  HANDLE Start();
  // Sets the stop event and waits for the thread; does nothing without a stop event.
  void Stop();
  bool IsStarted() const { return stopEvent_ != nullptr; }
  HANDLE ThreadHandle() const { return thread_; }

 private:
  // Lives from Start to Stop: what the thread routine reaches.
  struct LightThreadParam {
    LightEngine* engine;
    ILightHost* host;
    HANDLE stopEvent;
  };
  static unsigned WINAPI DeviceLightThread(void* param);

  LightEngine& engine_;
  ILightHost& host_;
  std::unique_ptr<LightThreadParam> param_;
  HANDLE stopEvent_ = nullptr;
  HANDLE thread_ = nullptr;
};
