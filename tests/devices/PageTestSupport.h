// What the page and panel tests share: a window of the UI library that hosts a control tree built from
// layout text, with the program's own controls and the device list entry of the skin; a device page
// that writes down every call the entry, the listeners and the main window make into it; and the
// window's record of the WM_LINK_STATE messages it received.
#pragma once
#include <plat/clock.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../common/ClockTestMessages.h"
#include "../common/ClockTestSupport.h"
#include "DeviceOptionUI.h"
#include "MoraventUSBDevice.h"
#include "PanelControls.h"
#include "WindowMessages.h"
#include "duilib_test_support.h"

namespace pagetest {

using namespace DuiLib;

// The process's desktop and the source tree's skin, with the own controls registered (once).
inline void SetUpEnvironment() {
  static bool done = false;
  if (done) return;
  done = true;
  duitest::UsePrivateDesktop();
  duitest::UseSourceSkin();
  RegisterPanelControls();
  CControlFactory::GetInstance()->RegistControl(L"CMoraventUSBDevice", &CMoraventUSBDevice::CreateControl);
}

inline std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Milliseconds on the one clock since the test's start mark.
class TimeMark {
 public:
  void Reset() { start_ = plat::ClockNowMs(); }
  uint64_t Now() const { return plat::ClockNowMs() - start_; }

 private:
  uint64_t start_ = 0;
};

class HostWnd : public WindowImplBase {
 public:
  explicit HostWnd(std::wstring xml = L"<Window size=\"800,600\"><VerticalLayout name=\"root\"/></Window>")
      : xml_(std::move(xml)) {}

  struct LinkState {
    uint64_t at;
    WPARAM modelIndex;
    LPARAM present;
  };
  std::vector<LinkState> linkStates;
  TimeMark* clock = nullptr;
  std::function<CControlUI*(LPCTSTR)> factory;
  // What the main window does on WM_LINK_STATE besides the record (e.g. show or hide the entry).
  std::function<void(WPARAM, LPARAM)> onLinkState;

  HWND Open() {
    HWND hwnd = Create(nullptr, L"page host", WS_POPUP, 0, 0, 0, 800, 600);
    duitest::Pump();
    return hwnd;
  }
  void Destroy() {
    if (IsWindow(GetHWND())) DestroyWindow(GetHWND());
    duitest::Pump();
  }
  CPaintManagerUI& pm() { return m_pm; }
  CContainerUI* Root() { return static_cast<CContainerUI*>(m_pm.GetRoot()); }
  template <class T>
  T* Find(LPCTSTR name) {
    return dynamic_cast<T*>(m_pm.FindControl(name));
  }

  // Builds the skin's list entry under the root, as the main window does at attach.
  CDeviceOptionUI* AddDeviceOption() {
    CDialogBuilder builder;
    CControlUI* built = builder.Create(L"XML\\CustomControlXML\\DeviceOption.xml", nullptr, this, &m_pm);
    auto* entry = dynamic_cast<CDeviceOptionUI*>(built);
    if (entry != nullptr) Root()->Add(entry);
    return entry;
  }
  // Adds a page under the root (so that it has the window's paint manager).
  template <class Page>
  Page* AddPage(Page* page) {
    Root()->Add(page);
    return page;
  }

 protected:
  CDuiString GetSkinFile() override { return xml_.c_str(); }
  LPCTSTR GetWindowClassName() const override { return L"PageHostWnd"; }
  CControlUI* CreateControl(LPCTSTR pstrClass) override {
    if (factory)
      if (CControlUI* made = factory(pstrClass)) return made;
    return CreatePanelControlForTag(pstrClass);
  }
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    if (uMsg == WM_LINK_STATE) {
      linkStates.push_back({clock ? clock->Now() : 0, wParam, lParam});
      if (onLinkState) onLinkState(wParam, lParam);
      bHandled = TRUE;
      return 0;
    }
    bHandled = FALSE;
    return 0;
  }

 private:
  std::wstring xml_;
};

// A page that writes down what is asked of it.
class RecordingPage : public CMoraventUSBDevice {
 public:
  using CMoraventUSBDevice::ConfigureListener;
  using CMoraventUSBDevice::ReadNameListFiles;
  using CMoraventUSBDevice::TakeProfileSyncRequest;

  RecordingPage() { SetLedCount(1); }
  ~RecordingPage() override { StopPageThreads(); }

  TimeMark* clock = nullptr;
  std::atomic<int> online{1};
  std::atomic<int> frames{0};
  DWORD uiThread = GetCurrentThreadId();

  // User-interface thread calls, and the exchanges of the list entry's ticks: "<ms> <what>".
  std::vector<std::string> Logged() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }
  // Exchanges that ran on the user-interface thread, where they may wait on a silent device.
  std::atomic<int> uiThreadExchanges{0};
  // Listener-thread calls: "key 3 1", "reactive"; and whether any UI-thread call came from elsewhere.
  std::vector<std::string> ListenerCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return listenerCalls_;
  }
  std::atomic<int> offThreadUiCalls{0};
  // Counts device events where the page's own record would be gone with the page.
  std::shared_ptr<std::atomic<int>> deviceEvents = std::make_shared<std::atomic<int>>(0);
  std::atomic<int> onUiThreadListenerCalls{0};

  void OnDeviceConnected() override { Log("connect"); }
  void OnSyncRequest() override { Log("sync"); }
  void OnTimer1003() override { Log("1003"); }
  void OnTimer1004() override { Log("1004"); }
  void PollPowerStatus() override { Log("power"); }
  PowerReading ReadPowerReading() override {
    LogExchange("power");
    return {};
  }
  int IsLinkOnline() override {
    LogExchange(online ? "online?yes" : "online?no");
    return online.load();
  }
  // Its frame changes at every push, as the frame of a running effect does.
  bool PushLedFrame() override {
    CheckUiThread();
    ++frames;
    SetLedColor(0, static_cast<DWORD>(frames.load()));
    return true;
  }
  void OnDeviceEvent(USHORT code) override {
    ++*deviceEvents;
    char text[32];
    snprintf(text, sizeof(text), "event 0x%X", code);
    Log(text);
  }
  void OnDeviceKeyEvent(int key, int kind) override { ListenerCall("key " + std::to_string(key) + " " + std::to_string(kind)); }
  void TriggerReactiveLeds() override { ListenerCall("reactive"); }

  // The calls of the log without their times.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (const std::string& line : Logged()) out.push_back(line.substr(line.find(' ') + 1));
    return out;
  }
  int Count(const std::string& what) const {
    auto calls = Calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), what));
  }

 private:
  void CheckUiThread() {
    if (GetCurrentThreadId() != uiThread) ++offThreadUiCalls;
  }
  void Log(const std::string& what) {
    CheckUiThread();
    Write(what);
  }
  void LogExchange(const std::string& what) {
    if (GetCurrentThreadId() == uiThread) ++uiThreadExchanges;
    Write(what);
  }
  void Write(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(std::to_string(clock ? clock->Now() : 0) + " " + what);
  }
  void ListenerCall(const std::string& what) {
    if (GetCurrentThreadId() == uiThread) ++onUiThreadListenerCalls;
    std::lock_guard<std::mutex> lock(mutex_);
    listenerCalls_.push_back(what);
  }
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  std::vector<std::string> listenerCalls_;
};

// Moves the virtual clock in 10 ms steps, running the window's messages after each (and what the other
// threads hand back to the window before they come to rest) before the next.
inline void Advance(plat::ScopedVirtualClock& clock, uint64_t ms) {
  for (uint64_t done = 0; done < ms; done += 10) {
    clock.Advance(10);
    duitest::Pump();
    EXPECT_TRUE(clocktest::Settle(clocktest::HandleMessages));
  }
}

// After a frame push that failed, walks the hold-back on the clock: pushes every 100 ms reach the device
// again only after a pause of 1, 2, 4, 8 and then 8 s, and each of those tries fails again. pushHeld runs
// one push that must not reach the device, pushTry one that does and fails; tries counts the pushes that
// reached the device.
inline void WalkFramePushHoldBack(const std::function<void()>& pushHeld, const std::function<void()>& pushTry,
                                  const std::function<size_t()>& tries) {
  for (uint64_t pause : {1000, 2000, 4000, 8000, 8000}) {
    SCOPED_TRACE("pause " + std::to_string(pause));
    const size_t before = tries();
    for (uint64_t waited = 100; waited < pause; waited += 100) {
      ASSERT_TRUE(clocktest::Advance(100, 100));
      pushHeld();
    }
    ASSERT_EQ(tries(), before) << "held back";
    ASSERT_TRUE(clocktest::Advance(100, 100));
    pushTry();
    ASSERT_EQ(tries(), before + 1);
  }
}

// Threads of this process now.
inline size_t ThreadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

}  // namespace pagetest
