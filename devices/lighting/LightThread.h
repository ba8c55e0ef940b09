// The light thread of a device page: runs the page's light engine on the pace of the light pacer, which
// keeps the design's schedule of one pass per clock tick but lets the thread sleep until the next pass
// that may change the frame; after each pass it hands the page what its device takes of the frame. It
// waits on its stop event and on a wake-up event of its own, which a new mode or setting, the
// synchronised-lighting flag and the channel's opening and closing set, so it never sleeps past them. It
// stops cooperatively: Stop sets the stop event and joins it; the thread is never terminated.
#pragma once
#include <windows.h>

#include <memory>

#include "LightEngine.h"

// What the light thread asks of its page.
class ILightHost {
 public:
  virtual ~ILightHost() = default;
  // The page's command channel is open (the device is connected).
  virtual bool IsLightChannelOpen() = 0;
  // The command channel's synchronised-lighting flag: the main window drives the LEDs meanwhile.
  virtual bool IsSyncLighting() = 0;
  // The event to set when either flag changes (nullptr: none any more).
  virtual void SetWakeEvent(HANDLE event) { (void)event; }
  // The frame push rests and the frame has changed: the page is to push it (from the light thread).
  virtual void RequestFramePush() {}
  // After every wake-up of the thread, on it: what the device itself takes of the frame goes to it (the
  // keyboard's light stream). Returns the tick count at which the host is to be asked again although no
  // pass comes (UINT64_MAX: only at the next pass or wake-up).
  virtual uint64_t SendFrameToDevice(uint64_t now) {
    (void)now;
    return UINT64_MAX;
  }
};

class LightThread {
 public:
  // How long Stop waits before it reports that the thread is late.
  static constexpr DWORD kStopWaitMs = 1000;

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
  // The light settings changed (mode, speed, parameters, lists): the thread looks at them at once
  // (user-interface thread).
  void Wake();

 private:
  // Lives from Start to Stop: what the thread routine reaches.
  struct LightThreadParam {
    LightEngine* engine;
    ILightHost* host;
    HANDLE stopEvent;
    HANDLE wakeEvent;
  };
  static unsigned WINAPI DeviceLightThread(void* param);

  LightEngine& engine_;
  ILightHost& host_;
  std::unique_ptr<LightThreadParam> param_;
  HANDLE stopEvent_ = nullptr;
  HANDLE wakeEvent_ = nullptr;
  HANDLE thread_ = nullptr;
};
