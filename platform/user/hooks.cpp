// Hooks on the session's input source. WH_KEYBOARD_LL, WH_MOUSE_LL and WH_MOUSE procedures run on
// the thread that installed them, newest first; CallNextHookEx hands the event to the next hook
// (then to the hooks of the next process), a nonzero result swallows it.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "../include/plat/clock.h"
#include "../include/plat/desktop_settings.h"
#include "../include/plat/input_source.h"
#include "bus_client.h"
#include "bus_fields.h"
#include "user_services.h"
#include "user_state.h"

namespace plat::user {

static bool ThreadHasQueue(DWORD tid) {
  std::lock_guard<std::mutex> lk(Mutex());
  return QueueLocked(tid) != nullptr;
}

namespace {

using EndFlag = std::shared_ptr<std::atomic<bool>>;

constexpr uint32_t kHookTimeoutMs = 1000;  // a hook that does not run in time lets the event pass

struct Hook {
  HHOOK handle = nullptr;
  int type = 0;
  HOOKPROC proc = nullptr;
  DWORD tid = 0;
  uint64_t stamp = 0;
};

struct HookTable {
  std::mutex mutex;
  std::vector<Hook> hooks;  // oldest first
  uintptr_t nextHandle = 0x7D000010;
  uint64_t lastStamp = 0;
};

HookTable& Table() {
  static HookTable* t = new HookTable;
  return *t;
}

// The chain an event is travelling along on this thread (for CallNextHookEx).
struct ChainContext {
  std::shared_ptr<std::vector<Hook>> chain;
  size_t next = 0;
  EndFlag reachedEnd;
  std::shared_ptr<const void> event;  // what lParam points to
};
thread_local std::vector<ChainContext> t_chains;

std::vector<Hook> ChainOf(std::initializer_list<int> types) {
  auto& t = Table();
  std::lock_guard<std::mutex> lk(t.mutex);
  std::vector<Hook> out;
  for (auto it = t.hooks.rbegin(); it != t.hooks.rend(); ++it)
    if (std::find(types.begin(), types.end(), it->type) != types.end()) out.push_back(*it);
  return out;
}

void RemoveHook(HHOOK handle) {
  auto& t = Table();
  std::lock_guard<std::mutex> lk(t.mutex);
  t.hooks.erase(std::remove_if(t.hooks.begin(), t.hooks.end(), [&](const Hook& h) { return h.handle == handle; }),
                t.hooks.end());
}

// Runs hook `index` of the chain on its thread; it continues the chain itself through CallNextHookEx.
// The event block travels with the call: a hook that overruns its time may still read it after
// the deliverer has moved on.
LRESULT RunChain(const std::shared_ptr<std::vector<Hook>>& chain, size_t index, int code, WPARAM wParam,
                 LPARAM lParam, const EndFlag& reachedEnd, const std::shared_ptr<const void>& event) {
  while (index < chain->size()) {
    const Hook hook = (*chain)[index];
    LRESULT result = 0;
    auto fn = [=]() -> LRESULT {
      t_chains.push_back(ChainContext{chain, index + 1, reachedEnd, event});
      LRESULT r = hook.proc(code, wParam, lParam);
      t_chains.pop_back();
      return r;
    };
    if (RunOnThread(hook.tid, fn, ClockDeadline(kHookTimeoutMs), &result)) return result;
    // The hook's thread is gone or did not answer in time: skip it, as the system does.
    if (!ThreadHasQueue(hook.tid)) RemoveHook(hook.handle);
    ++index;
  }
  reachedEnd->store(true);
  return 0;
}

uint64_t Stamp() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

struct Delivery {
  pid_t pid;
  uint64_t stamp;
};

// Processes in hook order: newest hook first, processes without hooks last (they only see the event).
std::vector<Delivery> SessionOrder(bool keyboard) {
  std::vector<Delivery> order;
  order.push_back({getpid(), keyboard ? NewestKeyboardHook() : NewestMouseHook()});
  Json::Value req;
  req["op"] = "hooks";
  for (pid_t pid : BusPeers()) {
    Json::Value reply;
    if (!BusRequest(pid, req, &reply, 3000)) continue;
    BusFields f(reply);
    uint64_t stamp = f.Unsigned(keyboard ? "keyboard" : "mouse", UINT64_MAX);
    if (f.ok()) order.push_back({pid, stamp});
  }
  std::stable_sort(order.begin(), order.end(), [](const Delivery& a, const Delivery& b) { return a.stamp > b.stamp; });
  return order;
}

}  // namespace

uint64_t NewestKeyboardHook() {
  auto& t = Table();
  std::lock_guard<std::mutex> lk(t.mutex);
  uint64_t s = 0;
  for (auto& h : t.hooks)
    if (h.type == WH_KEYBOARD_LL) s = std::max(s, h.stamp);
  return s;
}

uint64_t NewestMouseHook() {
  auto& t = Table();
  std::lock_guard<std::mutex> lk(t.mutex);
  uint64_t s = 0;
  for (auto& h : t.hooks)
    if (h.type == WH_MOUSE_LL || h.type == WH_MOUSE) s = std::max(s, h.stamp);
  return s;
}

void ForgetThreadHooks(DWORD tid) {
  auto& t = Table();
  std::lock_guard<std::mutex> lk(t.mutex);
  t.hooks.erase(std::remove_if(t.hooks.begin(), t.hooks.end(), [&](const Hook& h) { return h.tid == tid; }),
                t.hooks.end());
}

// Runs this process's chain; *passed is true when the event went past the last hook.
static bool RunLocalChain(std::initializer_list<int> types, int code, WPARAM wParam,
                          const std::shared_ptr<const void>& event, bool* passed) {
  auto chain = std::make_shared<std::vector<Hook>>(ChainOf(types));
  auto reachedEnd = std::make_shared<std::atomic<bool>>(false);
  LRESULT r = RunChain(chain, 0, code, wParam, reinterpret_cast<LPARAM>(event.get()), reachedEnd, event);
  *passed = reachedEnd->load() && r == 0;
  return r != 0;
}

// Local delivery with its pass-through result, for the session order.
bool DeliverKey(const KeyEvent& e, bool* passed) {
  SHORT alt = KeyStateOf(VK_MENU);
  bool isAlt = e.vk == VK_MENU || e.vk == VK_LMENU || e.vk == VK_RMENU;
  bool sys = (alt < 0 || isAlt) && !(isAlt && e.up);
  auto info = std::make_shared<KBDLLHOOKSTRUCT>();
  info->vkCode = e.vk;
  info->scanCode = e.scanCode;
  info->flags = (e.flags & ~LLKHF_UP) | (e.up ? LLKHF_UP : 0) | ((alt < 0 || (isAlt && !e.up)) ? LLKHF_ALTDOWN : 0);
  info->time = static_cast<DWORD>(ClockNowMs());
  info->dwExtraInfo = 0;
  WPARAM wParam = e.up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
  bool swallowed = RunLocalChain({WH_KEYBOARD_LL}, HC_ACTION, wParam, info, passed);
  if (!swallowed) ApplyKeyEvent(e.vk, e.up);
  return swallowed;
}

bool DeliverMouse(const MouseEvent& e, bool* passed) {
  SetCursorPosition(e.pt);
  auto ll = std::make_shared<MSLLHOOKSTRUCT>();
  ll->pt = e.pt;
  ll->mouseData = e.mouseData;
  ll->flags = 0;
  ll->time = static_cast<DWORD>(ClockNowMs());
  ll->dwExtraInfo = 0;
  bool llPassed = false;
  if (RunLocalChain({WH_MOUSE_LL}, HC_ACTION, e.message, ll, &llPassed)) {
    *passed = false;
    return true;
  }
  auto mh = std::make_shared<MOUSEHOOKSTRUCTEX>();
  mh->pt = e.pt;
  mh->hwnd = e.hwnd;
  mh->wHitTestCode = HTCLIENT;
  mh->dwExtraInfo = 0;
  mh->mouseData = e.mouseData;
  bool mousePassed = false;
  bool swallowed = RunLocalChain({WH_MOUSE}, HC_ACTION, e.message, mh, &mousePassed);
  *passed = llPassed && mousePassed;
  return swallowed;
}

}  // namespace plat::user

namespace plat {

using namespace plat::user;

bool FeedKeyEventLocal(const KeyEvent& event) {
  bool passed = false;
  return DeliverKey(event, &passed);
}

bool FeedMouseEventLocal(const MouseEvent& event) {
  bool passed = false;
  return DeliverMouse(event, &passed);
}

namespace {

// Offers the event to every process's hooks in session order: this process's own directly, the others
// by the bus request; a process that does not answer is skipped.
template <class DeliverHere>
bool FeedSessionChain(bool keyboard, const Json::Value& req, DeliverHere deliverHere) {
  for (auto& d : SessionOrder(keyboard)) {
    bool swallowed = false, passed = false;
    if (d.pid == getpid()) {
      swallowed = deliverHere(&passed);
    } else {
      Json::Value reply;
      if (!BusRequest(d.pid, req, &reply, 5000)) continue;
      BusFields f(reply);
      swallowed = f.Flag("swallowed");
      passed = f.Flag("passed");
      if (!f.ok()) continue;  // a malformed answer counts as none
    }
    if (swallowed) return true;
    if (!passed) return false;  // a hook ended the chain without swallowing: later hooks do not see it
  }
  return false;
}

}  // namespace

bool FeedKeyEvent(const KeyEvent& event) {
  Json::Value req;
  req["op"] = "key";
  req["vk"] = event.vk;
  req["scan"] = event.scanCode;
  req["flags"] = event.flags;
  req["up"] = event.up;
  return FeedSessionChain(true, req, [&](bool* passed) { return DeliverKey(event, passed); });
}

bool FeedMouseEvent(const MouseEvent& event) {
  Json::Value req;
  req["op"] = "mouse";
  req["msg"] = event.message;
  req["x"] = event.pt.x;
  req["y"] = event.pt.y;
  req["hwnd"] = HwndJson(event.hwnd);
  req["data"] = event.mouseData;
  return FeedSessionChain(false, req, [&](bool* passed) { return DeliverMouse(event, passed); });
}

}  // namespace plat

using namespace plat::user;

HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE, DWORD) {
  if (!proc || (idHook != WH_KEYBOARD_LL && idHook != WH_MOUSE_LL && idHook != WH_MOUSE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto q = CurrentQueue();  // the hook runs on this thread, which must pump messages
  HHOOK handle;
  {
    auto& t = Table();
    std::lock_guard<std::mutex> lk(t.mutex);
    handle = reinterpret_cast<HHOOK>(t.nextHandle);
    t.nextHandle += 0x10;
    uint64_t stamp = std::max(Stamp(), t.lastStamp + 1);
    t.lastStamp = stamp;
    t.hooks.push_back(Hook{handle, idHook, proc, q->tid, stamp});
  }
  EnsureBusServer();
  return handle;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
  auto& t = Table();
  std::lock_guard<std::mutex> lk(t.mutex);
  auto it = std::find_if(t.hooks.begin(), t.hooks.end(), [&](const Hook& h) { return h.handle == hook; });
  if (it == t.hooks.end()) {
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  t.hooks.erase(it);
  return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK, int code, WPARAM wParam, LPARAM lParam) {
  if (t_chains.empty()) return 0;
  ChainContext ctx = t_chains.back();
  return RunChain(ctx.chain, ctx.next, code, wParam, lParam, ctx.reachedEnd, ctx.event);
}
