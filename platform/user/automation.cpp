// Automation: providers per window, and what the bus asks of a window of this process (its control
// tree, an action on a named control, or a window-level action).
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "../include/plat/automation.h"
#include "../include/plat/clock.h"
#include "../include/plat/desktop_bus.h"
#include "../include/plat/input_source.h"
#include "bus_fields.h"
#include "user_services.h"
#include "user_state.h"

namespace plat::user {
namespace {

constexpr uint32_t kTreeTimeoutMs = 5000;
constexpr auto kPerformWait = std::chrono::milliseconds(2000);

struct Registry {
  std::mutex mutex;
  std::map<HWND, AutomationProvider*> providers;
};

Registry& Reg() {
  static Registry* r = new Registry;
  return *r;
}

AutomationProvider* ProviderOf(HWND hwnd) {
  auto& r = Reg();
  std::lock_guard<std::mutex> lk(r.mutex);
  auto it = r.providers.find(hwnd);
  return it == r.providers.end() ? nullptr : it->second;
}

// Without a provider: the window and its child windows (named by control id), as a dialog of
// child-window controls shows itself.
AutomationNode ChildWindowTreeLocked(const Window& w, int depth) {
  AutomationNode n;
  n.name = w.id ? std::to_wstring(w.id) : L"";
  n.cls = w.cls->name;
  n.text = w.title;
  n.visible = (w.style & WS_VISIBLE) != 0;
  n.enabled = !(w.style & WS_DISABLED);
  if (depth > 16) return n;
  std::vector<std::pair<uint64_t, std::shared_ptr<Window>>> kids;
  for (auto& [h, c] : S().windows)
    if ((c->style & WS_CHILD) && c->parent == w.hwnd && !c->destroying) kids.emplace_back(c->seq, c);
  std::sort(kids.begin(), kids.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& k : kids) n.children.push_back(ChildWindowTreeLocked(*k.second, depth + 1));
  return n;
}

HWND FindChildControlLocked(HWND parent, const std::wstring& name, int depth) {
  if (depth > 16) return nullptr;
  for (auto& [h, c] : S().windows) {
    if (!(c->style & WS_CHILD) || c->parent != parent || c->destroying) continue;
    if ((c->id && std::to_wstring(c->id) == name) || (!name.empty() && EqualNoCase(c->title, name))) return h;
    if (HWND deeper = FindChildControlLocked(h, name, depth + 1)) return deeper;
  }
  return nullptr;
}

bool Failed(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// A user's input cannot reach a disabled window: while a modal window owns it, only that window
// takes clicks and keys. Empty when the window takes input.
std::string RefusalOfWindowLocked(const Window& w) {
  if (!(w.style & WS_DISABLED)) return {};
  std::string name = "window " + ToUtf8(w.title.empty() ? w.cls->name : w.title) + " is disabled";
  for (auto& [h, other] : S().windows) {
    if (other->owner != w.hwnd || other->destroying || (other->style & WS_CHILD)) continue;
    if (other->modal || ((other->style & WS_VISIBLE) && !(other->style & WS_DISABLED)))
      return name + ": a modal window is open (" + ToUtf8(other->title.empty() ? other->cls->name : other->title) + ")";
  }
  return name;
}

// A child-window control takes input only when it and every parent up to the top-level window are
// shown and enabled.
std::string RefusalOfChildLocked(const Window& control, const std::wstring& name) {
  const Window* w = &control;
  for (int depth = 0; w && (w->style & WS_CHILD) && depth < 64; ++depth) {
    const bool self = w == &control;
    std::string who = self ? "control " + ToUtf8(name) : "control " + ToUtf8(name) + ": its parent " +
                                                             (w->id ? std::to_string(w->id) : ToUtf8(w->title));
    if (!(w->style & WS_VISIBLE)) return who + " is hidden";
    if (w->style & WS_DISABLED) return who + " is disabled";
    auto parent = WindowLocked(w->parent);
    w = parent && (parent->style & WS_CHILD) ? parent.get() : nullptr;
  }
  return {};
}

bool PressKey(HWND hwnd, DWORD tid, const std::wstring& argument, std::string* error) {
  DWORD vk = 0;
  if (!VirtualKeyFromName(ToUtf8(argument), &vk)) return Failed(error, "unknown key: " + ToUtf8(argument));
  HWND target = hwnd;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    if (auto q = QueueLocked(tid)) {
      // The focus window of the window's thread takes the key when it lies inside this window.
      HWND f = q->focus;
      for (int depth = 0; f && depth < 64; ++depth) {
        if (f == hwnd) {
          target = q->focus;
          break;
        }
        auto fw = WindowLocked(f);
        f = fw && (fw->style & WS_CHILD) ? fw->parent : nullptr;
      }
    }
  }
  for (bool up : {false, true}) {
    KeyEvent e = KeyEventFor(vk, up);
    if (FeedKeyEvent(e)) continue;  // a hook swallowed it: no window sees the key
    LPARAM lp = 1 | (static_cast<LPARAM>(e.scanCode & 0xFF) << 16) | ((e.flags & LLKHF_EXTENDED) ? (1 << 24) : 0);
    if (up) lp |= (static_cast<LPARAM>(3) << 30);
    bool alt = GetKeyState(VK_MENU) < 0 && vk != VK_MENU && vk != VK_LMENU && vk != VK_RMENU;
    UINT msg = up ? (alt ? WM_SYSKEYUP : WM_KEYUP) : (alt ? WM_SYSKEYDOWN : WM_KEYDOWN);
    PostMessageW(target, msg, vk, lp);
  }
  return true;
}

bool WindowAction(HWND hwnd, DWORD tid, const std::string& action, const std::wstring& argument, std::string* error) {
  if (action == "close") return PostMessageW(hwnd, WM_CLOSE, 0, 0) ? true : Failed(error, "no such window");
  if (action == "syscommand") {
    std::wstring a = Lower(argument);
    WPARAM sc = a == L"close" ? SC_CLOSE : a == L"minimize" ? SC_MINIMIZE : a == L"maximize" ? SC_MAXIMIZE
              : a == L"restore" ? SC_RESTORE : 0;
    if (!sc) return Failed(error, "unknown system command: " + ToUtf8(argument));
    return PostMessageW(hwnd, WM_SYSCOMMAND, sc, 0) ? true : Failed(error, "no such window");
  }
  if (action == "key") return PressKey(hwnd, tid, argument, error);
  return Failed(error, "unknown window action: " + action);
}

}  // namespace

void ForgetWindowAutomation(HWND hwnd) {
  auto& r = Reg();
  std::lock_guard<std::mutex> lk(r.mutex);
  r.providers.erase(hwnd);
}

bool LocalAutomationTree(HWND hwnd, AutomationNode* tree, std::string* error) {
  DWORD tid;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    auto w = WindowLocked(hwnd);
    if (!w || w->tid == 0 || w->destroying) return Failed(error, "no such window");
    tid = w->tid;
    if (!ProviderOf(hwnd)) {
      *tree = ChildWindowTreeLocked(*w, 0);
      return true;
    }
  }
  auto out = std::make_shared<AutomationNode>();
  auto fn = [hwnd, out]() -> LRESULT {
    AutomationProvider* p = ProviderOf(hwnd);
    if (!p) return 0;
    *out = p->Tree();
    return 1;
  };
  LRESULT r = 0;
  if (!RunOnThread(tid, fn, ClockDeadline(kTreeTimeoutMs), &r)) return Failed(error, "the window's thread does not answer");
  if (!r) return Failed(error, "the window has no controls to show");
  *tree = std::move(*out);
  return true;
}

bool LocalAutomationPerform(HWND hwnd, const std::wstring& control, const std::string& action,
                            const std::wstring& argument, std::string* error) {
  DWORD tid;
  HWND child = nullptr;
  LONG_PTR childId = 0;
  HWND childParent = nullptr;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    auto w = WindowLocked(hwnd);
    if (!w || w->tid == 0 || w->destroying) return Failed(error, "no such window");
    tid = w->tid;
    std::string refusal = RefusalOfWindowLocked(*w);
    if (!refusal.empty()) return Failed(error, refusal);
    // A close or system command is a user's on a window's frame: a control inside it has none.
    if (control.empty() && (action == "close" || action == "syscommand") && (w->style & WS_CHILD))
      return Failed(error, "a window action acts on a top-level window, not on a control inside one");
    if (!control.empty() && !ProviderOf(hwnd)) {
      child = FindChildControlLocked(hwnd, control, 0);
      if (!child) return Failed(error, "no control named " + ToUtf8(control));
      auto c = WindowLocked(child);
      childId = c->id;
      childParent = c->parent;
      refusal = RefusalOfChildLocked(*c, control);
      if (!refusal.empty()) return Failed(error, refusal);
    }
  }
  if (control.empty()) return WindowAction(hwnd, tid, action, argument, error);
  if (child) {
    if (action == "click")
      return PostMessageW(childParent, WM_COMMAND, MAKEWPARAM(childId, BN_CLICKED), reinterpret_cast<LPARAM>(child))
                 ? true : Failed(error, "no such window");
    if (action == "text") {
      auto text = std::make_shared<std::wstring>(argument);
      LRESULT r = 0;
      RunOnThread(tid, [child, text] { return SendMessageW(child, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text->c_str())); },
                  ClockDeadline(kTreeTimeoutMs), &r);
      return r ? true : Failed(error, "the control refused the text");
    }
    return Failed(error, "action " + action + " needs a control provider");
  }
  struct Outcome {
    bool ok = false;
    std::string error;
  };
  auto outcome = std::make_shared<Outcome>();
  auto sm = std::make_shared<SentMessage>();
  sm->call = [hwnd, control, action, argument, outcome]() -> LRESULT {
    std::string err;
    {
      // The window may have been disabled (a modal window opened) since the request was checked.
      std::lock_guard<std::mutex> lk(Mutex());
      auto w = WindowLocked(hwnd);
      err = w ? RefusalOfWindowLocked(*w) : "no such window";
      if (!err.empty()) {
        outcome->error = err;
        return 0;
      }
    }
    AutomationProvider* p = ProviderOf(hwnd);
    bool ok = p && p->Perform(control, action, argument, &err);
    std::lock_guard<std::mutex> lk(Mutex());
    outcome->ok = ok;
    outcome->error = p ? err : "the window has no controls";
    return ok;
  };
  sm->senderTid = GetCurrentThreadId();
  if (tid == sm->senderTid) {
    sm->call();
    std::lock_guard<std::mutex> lk(Mutex());
    return outcome->ok ? true : Failed(error, outcome->error);
  }
  if (!Deliver(sm, tid)) return Failed(error, "the window's thread has ended");
  std::unique_lock<std::mutex> lk(Mutex());
  CompletionCv().wait_for(lk, kPerformWait, [&] { return sm->done; });
  if (sm->done) return outcome->ok ? true : Failed(error, outcome->error);
  // Still running: the action opened a modal loop (a dialog) and goes on in it.
  if (sm->picked) return true;
  sm->cancelled = true;
  if (auto q = QueueLocked(tid)) {
    auto it = std::find(q->sent.begin(), q->sent.end(), sm);
    if (it != q->sent.end()) q->sent.erase(it);
  }
  return Failed(error, "the window's thread does not answer");
}

Json::Value NodeToJson(const AutomationNode& node) {
  // Static keys are not copied into every node; children are moved in, so no subtree is copied on its
  // way up.
  static const Json::StaticString kName("name"), kClass("class"), kText("text"), kValue("value"),
      kVisible("visible"), kEnabled("enabled"), kSelected("selected"), kChildren("children");
  Json::Value v(Json::objectValue);
  v[kName] = ToUtf8(node.name);
  v[kClass] = ToUtf8(node.cls);
  v[kText] = ToUtf8(node.text);
  v[kValue] = ToUtf8(node.value);
  v[kVisible] = node.visible;
  v[kEnabled] = node.enabled;
  v[kSelected] = node.selected;
  Json::Value& kids = v[kChildren] = Json::Value(Json::arrayValue);
  for (const auto& c : node.children) kids.append(NodeToJson(c));
  return v;
}

bool NodeFromJson(const Json::Value& v, AutomationNode* out) {
  // The frame's nesting limit bounds the recursion.
  BusFields f(v);
  AutomationNode n;
  n.name = FromUtf8(f.Text("name"));
  n.cls = FromUtf8(f.Text("class"));
  n.text = FromUtf8(f.Text("text"));
  n.value = FromUtf8(f.Text("value"));
  n.visible = f.Flag("visible");
  n.enabled = f.Flag("enabled");
  n.selected = f.Flag("selected");
  const Json::Value& children = f.Array("children");
  if (!f.ok()) return false;
  for (const auto& c : children) {
    n.children.emplace_back();
    if (!NodeFromJson(c, &n.children.back())) return false;
  }
  *out = std::move(n);
  return true;
}

}  // namespace plat::user

namespace plat {

void RegisterAutomationProvider(HWND hwnd, AutomationProvider* provider) {
  auto& r = user::Reg();
  std::lock_guard<std::mutex> lk(r.mutex);
  if (provider) r.providers[hwnd] = provider;
  else r.providers.erase(hwnd);
}

void SetWindowModal(HWND hwnd, bool modal) {
  std::lock_guard<std::mutex> lk(user::Mutex());
  if (auto w = user::WindowLocked(hwnd)) w->modal = modal;
}

}  // namespace plat
