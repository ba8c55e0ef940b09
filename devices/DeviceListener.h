// The listener of one consumer-collection interface of a device page: a thread that blocks on the
// interface's next input report, turns it into an event code and acts on it by the page's table.
// Every page uses this one listener; the pages differ only in their tables (which code does what),
// the delay of the sync timer and the stop time-out.
//
// What runs where: the key events and the reactive trigger touch only the page's light state and run on
// the listener thread; the sync request and the device events are handed to the user-interface thread
// through the page's event window (the thread never arms a timer or touches a control itself), and so
// is the note of a profile-list sync request, which belongs to the page that heard it.
//
// Stopping is cooperative: the stop event is set, the pending read is cancelled and the thread is
// joined. The thread never resets its own stop event, so a stop that comes before the thread has
// started is not lost. The page stops a listener before it closes or reopens the HID object it reads.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstddef>

class CHidCommandChannel;
class CHidDevice;
class CMoraventUSBDevice;

// Event codes: the first usage of the first input item of a report.
inline constexpr USHORT INPUT_SYNC_REQUEST = 0x401;
inline constexpr USHORT INPUT_SYNC_PROFILE = 0x402;
inline constexpr USHORT INPUT_REACTIVE_TRIGGER = 0x403;
inline constexpr USHORT INPUT_COUNTED = 0x404;
inline constexpr USHORT INPUT_KEY_PRESS = 0x500;            // + hardware key code
inline constexpr USHORT INPUT_KEY_RELEASE = 0x600;          // + hardware key code
inline constexpr USHORT INPUT_PROFILE_SWITCH = 0x1000;      // + profile
inline constexpr USHORT INPUT_PROFILE_STAGE_SWITCH = 0x1100;  // + stage * 16 + profile

// What a code does (bits; a rule may combine them).
enum ListenerAction : unsigned {
  ListenerSync = 1u << 0,                 // the page's sync timer, on the user-interface thread
  ListenerRememberProfileSync = 1u << 1,  // noted by the page that heard it, for its next sync
  ListenerCount = 1u << 2,                // counted modulo 4, nothing else
  ListenerKeyPress = 1u << 3,             // OnDeviceKeyEvent(code - 0x500, 1) on the listener thread
  ListenerKeyRelease = 1u << 4,           // OnDeviceKeyEvent(code - 0x600, 2) on the listener thread
  ListenerReactive = 1u << 5,             // TriggerReactiveLeds on the listener thread
  ListenerDeviceEvent = 1u << 6,          // OnDeviceEvent(code) on the user-interface thread
};

// One row of a page's table: codes first..last (inclusive). The first row that holds a code decides;
// a code that no row holds is ignored.
struct ListenerRule {
  USHORT first;
  USHORT last;
  unsigned actions;
};

struct ListenerProfile {
  const ListenerRule* rules;
  size_t ruleCount;
  DWORD syncDelayMs;     // delay of TIMER_DEVICE_SYNC
  DWORD stopTimeoutMs;   // how long a stop waits before it says the thread is late
  LPCWSTR exitLine;      // debug line when the thread ends
};

// The tables of the pages.
extern const ListenerProfile kMousePadListener;          // interface type 3
extern const ListenerProfile kHeadsetListener;           // interface type 7
extern const ListenerProfile kKeyboardListener;          // interface type 1 (cable)
extern const ListenerProfile kKeyboardReceiverListener;  // interface type 9 (receiver)
extern const ListenerProfile kMouseListener;             // interface type 2 (cable)
extern const ListenerProfile kMouseReceiverListener;     // interface type 6 (receiver)

// The two listener interfaces of a page: the first is read through the listener channel's cable
// object (open flag: the channel's open flag; lock: its I/O lock), the second through its receiver
// object (open flag: the channel's link-mode word, which the listener channel uses for nothing else;
// lock: its auxiliary lock).
enum class ListenerSlot : int { First = 0, Second = 1 };

class CDeviceListener {
 public:
  CDeviceListener(CMoraventUSBDevice& page, CHidCommandChannel& channel, ListenerSlot slot);
  ~CDeviceListener();
  CDeviceListener(const CDeviceListener&) = delete;
  CDeviceListener& operator=(const CDeviceListener&) = delete;

  // The page's table; changed only while the thread is stopped. Without one every code is ignored.
  void SetProfile(const ListenerProfile* profile);
  const ListenerProfile* GetProfile() const { return m_profile; }

  // Stops the thread, closes the object and opens it with the path (read, write, overlapped, shared)
  // under the slot's lock, sets the open flag on success, then starts the thread (also after a failed
  // open: the thread then idles until the interface is open). True when the open succeeded.
  bool Open(LPCWSTR path);
  // When open: stops the thread, then clears the flag and closes the object under the slot's lock.
  void Close();
  bool IsOpen() const;

  // Start stops a thread that still runs, then starts a new one with a new stop event.
  void Start();
  void Stop();
  bool IsRunning() const { return m_thread != nullptr; }

  CHidDevice& Device();

 private:
  struct ThreadArgs {
    CDeviceListener* listener;
    HANDLE stopEvent;
  };
  static unsigned WINAPI ThreadProc(void* argument);
  void Run(HANDLE stopEvent);
  void Dispatch(USHORT code, int& counter);
  void SetOpenFlag(bool open);
  CRITICAL_SECTION* Lock();

  CMoraventUSBDevice& m_page;
  CHidCommandChannel& m_channel;
  ListenerSlot m_slot;
  const ListenerProfile* m_profile = nullptr;
  HANDLE m_thread = nullptr;
  HANDLE m_stopEvent = nullptr;
  ThreadArgs* m_args = nullptr;
};
