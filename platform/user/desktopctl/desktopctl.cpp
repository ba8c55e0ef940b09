// desktopctl: lists, inspects and drives the windows of the headless desktop through its bus.
// Output is one line per record (tab-separated, or JSON with --json); failures exit non-zero with a
// message on standard error.
#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../include/plat/desktop_bus.h"
#include "../../include/plat/input_source.h"
#include "../../include/windows.h"
#include "../user_services.h"
#include "../user_state.h"

namespace {

using plat::user::FromUtf8;
using plat::user::ToUtf8;

const char* kUsage =
    "usage: desktopctl [--json] <command> ...\n"
    "  list                                  windows: handle pid class title shown enabled modal owner\n"
    "  find [class=C] [title=T]              handle of the first matching window\n"
    "  wait <window> [timeout-ms]            until the window exists (default 10000 ms)\n"
    "  tree <window>                         control tree: depth name class text value visible enabled selected\n"
    "  click <window> <control>\n"
    "  select <window> <control> <index|text>\n"
    "  value <window> <control> <number>\n"
    "  text <window> <control> <text>\n"
    "  key <window> <key>...                 key presses (through the session's hooks) to a window\n"
    "  type <key>...                         key presses into the session's hooks only\n"
    "  syscommand <window> close|minimize|maximize|restore\n"
    "  close <window>\n"
    "  send <window> <message> [wParam] [lParam] [timeout-ms]   prints the result\n"
    "  post <window> <message> [wParam] [lParam]   fails when the window's process refuses it\n"
    "  broadcast <message> [wParam] [lParam]  to every top-level window of every process\n"
    "  message <name>                        the registered identifier of a name\n"
    "  power suspend|resume\n"
    "  display <width> <height>\n"
    "  dpi <dpi>\n"
    "  mouse <move|ldown|lup|rdown|rup|mdown|mup|xdown|xup|wheel> <x> <y> [mouse-data]\n"
    "                                        mouse input into the session's hooks; mouse-data holds the\n"
    "                                        X button (0x10000 first, 0x20000 second) or the wheel delta\n"
    "                                        in its high word\n"
    "  tray                                  tray icons: handle id callback tip\n"
    "  tray-click <window> <id> <lbuttonup|rbuttonup|lbuttondown|rbuttondown|lbuttondblclk>\n"
    "<window>: a handle (0x...), title=T, class=C, or class=C|title=T\n"
    "<message>: a number, WM_CLOSE, WM_USER+n, WM_APP+n, or a registered message name\n";

bool g_json = false;

int Fail(const std::string& why) {
  std::cerr << "desktopctl: " << why << "\n";
  return 1;
}

int Usage() {
  std::cerr << kUsage;
  return 2;
}

std::string Field(const std::wstring& s) {
  std::string out;
  for (char c : ToUtf8(s)) {
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string Hex(HWND h) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)));
  return buf;
}

bool ParseNumber(const std::string& s, long long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 0);
  if (*end || errno) {
    unsigned long long u = std::strtoull(s.c_str(), &end, 0);
    if (*end) return false;
    v = static_cast<long long>(u);
  }
  *out = v;
  return true;
}

struct WindowSelector {
  std::optional<HWND> handle;
  std::optional<std::wstring> cls, title;
};

bool ParseSelector(const std::string& text, WindowSelector* selector) {
  long long n;
  if (ParseNumber(text, &n)) {
    selector->handle = reinterpret_cast<HWND>(static_cast<uintptr_t>(n));
    return true;
  }
  size_t start = 0;
  while (start <= text.size()) {
    size_t bar = text.find('|', start);
    std::string part = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (part.rfind("class=", 0) == 0) selector->cls = FromUtf8(part.substr(6));
    else if (part.rfind("title=", 0) == 0) selector->title = FromUtf8(part.substr(6));
    else return false;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return selector->cls || selector->title;
}

std::optional<plat::WindowRecord> Resolve(const WindowSelector& selector) {
  if (selector.handle) return plat::DescribeWindow(*selector.handle);
  for (auto& w : plat::ListDesktopWindows()) {
    if (selector.cls && !plat::user::EqualNoCase(w.cls, *selector.cls)) continue;
    if (selector.title && !plat::user::EqualNoCase(w.title, *selector.title)) continue;
    return w;
  }
  return std::nullopt;
}

bool ResolveArg(const std::string& text, HWND* hwnd, std::string* error) {
  WindowSelector selector;
  if (!ParseSelector(text, &selector)) {
    *error = "not a window: " + text;
    return false;
  }
  auto w = Resolve(selector);
  if (!w) {
    *error = "no window matches " + text;
    return false;
  }
  *hwnd = w->hwnd;
  return true;
}

bool ParseMessage(const std::string& name, UINT* msg) {
  long long n;
  if (ParseNumber(name, &n)) {
    *msg = static_cast<UINT>(n);
    return true;
  }
  struct Known {
    const char* name;
    UINT msg;
  };
  static const Known known[] = {{"WM_NULL", WM_NULL},         {"WM_CLOSE", WM_CLOSE},
                                {"WM_COMMAND", WM_COMMAND},   {"WM_SYSCOMMAND", WM_SYSCOMMAND},
                                {"WM_TIMER", WM_TIMER},       {"WM_KEYDOWN", WM_KEYDOWN},
                                {"WM_KEYUP", WM_KEYUP},       {"WM_CHAR", WM_CHAR},
                                {"WM_POWERBROADCAST", WM_POWERBROADCAST}, {"WM_DISPLAYCHANGE", WM_DISPLAYCHANGE},
                                {"WM_ACTIVATE", WM_ACTIVATE}, {"WM_SHOWWINDOW", WM_SHOWWINDOW},
                                {"WM_USER", WM_USER},         {"WM_APP", WM_APP}};
  for (auto& k : known) {
    std::string base = k.name;
    if (name == base) {
      *msg = k.msg;
      return true;
    }
    if (name.rfind(base + "+", 0) == 0 && ParseNumber(name.substr(base.size() + 1), &n)) {
      *msg = k.msg + static_cast<UINT>(n);
      return true;
    }
  }
  *msg = RegisterWindowMessageW(FromUtf8(name).c_str());
  return *msg != 0;
}

void PrintWindow(const plat::WindowRecord& w) {
  if (g_json) {
    Json::Value v;
    v["hwnd"] = Hex(w.hwnd);
    v["pid"] = w.pid;
    v["class"] = ToUtf8(w.cls);
    v["title"] = ToUtf8(w.title);
    v["shown"] = w.shown;
    v["enabled"] = w.enabled;
    v["modal"] = w.modal;
    v["owner"] = w.owner ? Hex(w.owner) : "0x0";
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    std::cout << Json::writeString(b, v) << "\n";
    return;
  }
  std::cout << Hex(w.hwnd) << "\t" << w.pid << "\t" << Field(w.cls) << "\t" << Field(w.title) << "\t" << w.shown
            << "\t" << w.enabled << "\t" << w.modal << "\t" << (w.owner ? Hex(w.owner) : "0x0") << "\n";
}

void PrintTree(const plat::AutomationNode& n, int depth) {
  std::cout << depth << "\t" << Field(n.name) << "\t" << Field(n.cls) << "\t" << Field(n.text) << "\t"
            << Field(n.value) << "\t" << n.visible << "\t" << n.enabled << "\t" << n.selected << "\n";
  for (auto& c : n.children) PrintTree(c, depth + 1);
}

int Perform(HWND hwnd, const std::string& control, const std::string& action, const std::string& argument) {
  std::string error;
  if (!plat::AutomationPerform(hwnd, FromUtf8(control), action, FromUtf8(argument), &error)) return Fail(error);
  return 0;
}

UINT MouseMessage(const std::string& name) {
  if (name == "move") return WM_MOUSEMOVE;
  if (name == "ldown") return WM_LBUTTONDOWN;
  if (name == "lup") return WM_LBUTTONUP;
  if (name == "rdown") return WM_RBUTTONDOWN;
  if (name == "rup") return WM_RBUTTONUP;
  if (name == "mdown") return WM_MBUTTONDOWN;
  if (name == "mup") return WM_MBUTTONUP;
  if (name == "xdown") return WM_XBUTTONDOWN;
  if (name == "xup") return WM_XBUTTONUP;
  if (name == "wheel") return WM_MOUSEWHEEL;
  return 0;
}

UINT TrayMouse(const std::string& name) {
  if (name == "lbuttonup") return WM_LBUTTONUP;
  if (name == "rbuttonup") return WM_RBUTTONUP;
  if (name == "lbuttondown") return WM_LBUTTONDOWN;
  if (name == "rbuttondown") return WM_RBUTTONDOWN;
  if (name == "lbuttondblclk") return WM_LBUTTONDBLCLK;
  if (name == "mousemove") return WM_MOUSEMOVE;
  return 0;
}

int Run(std::vector<std::string> args) {
  if (!args.empty() && args[0] == "--json") {
    g_json = true;
    args.erase(args.begin());
  }
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    std::cout << kUsage;
    return 0;
  }
  if (args.empty()) return Usage();
  const std::string cmd = args[0];
  auto arg = [&](size_t i) -> std::string { return i < args.size() ? args[i] : std::string(); };
  std::string error;
  HWND hwnd = nullptr;

  if (cmd == "list") {
    for (auto& w : plat::ListDesktopWindows()) PrintWindow(w);
    return 0;
  }
  if (cmd == "find") {
    WindowSelector selector;
    for (size_t i = 1; i < args.size(); ++i)
      if (!ParseSelector(args[i], &selector)) return Usage();
    auto w = Resolve(selector);
    if (!w) return Fail("no window matches");
    std::cout << Hex(w->hwnd) << "\n";
    return 0;
  }
  if (cmd == "wait") {
    WindowSelector selector;
    if (args.size() < 2 || !ParseSelector(args[1], &selector)) return Usage();
    long long timeout = 10000;
    if (args.size() > 2 && !ParseNumber(args[2], &timeout)) return Usage();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
      if (auto w = Resolve(selector)) {
        std::cout << Hex(w->hwnd) << "\n";
        return 0;
      }
      if (std::chrono::steady_clock::now() >= deadline) return Fail("no window matches " + args[1] + " in time");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  if (cmd == "message") {
    UINT msg;
    if (args.size() != 2 || !ParseMessage(args[1], &msg)) return Usage();
    std::cout << "0x" << std::hex << msg << std::dec << "\n";
    return 0;
  }
  if (cmd == "broadcast") {
    UINT msg;
    long long wp = 0, lp = 0;
    if (args.size() < 2 || !ParseMessage(args[1], &msg) || (args.size() > 2 && !ParseNumber(args[2], &wp)) ||
        (args.size() > 3 && !ParseNumber(args[3], &lp)))
      return Usage();
    PostMessageW(HWND_BROADCAST, msg, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp));
    return 0;
  }
  if (cmd == "power") {
    if (arg(1) == "suspend") plat::SendPowerEvent(PBT_APMSUSPEND);
    else if (arg(1) == "resume") plat::SendPowerEvent(PBT_APMRESUMEAUTOMATIC);
    else return Usage();
    return 0;
  }
  if (cmd == "display") {
    long long w, h;
    if (!ParseNumber(arg(1), &w) || !ParseNumber(arg(2), &h) || w <= 0 || h <= 0) return Usage();
    plat::SendDisplayChange(static_cast<int>(w), static_cast<int>(h));
    return 0;
  }
  if (cmd == "dpi") {
    long long dpi;
    if (!ParseNumber(arg(1), &dpi) || dpi <= 0) return Usage();
    plat::SendDpiChange(static_cast<int>(dpi));
    return 0;
  }
  if (cmd == "type") {
    if (args.size() < 2) return Usage();
    for (size_t i = 1; i < args.size(); ++i) {
      DWORD vk;
      if (!plat::VirtualKeyFromName(args[i], &vk)) return Fail("unknown key: " + args[i]);
      plat::FeedKeyEvent(plat::KeyEventFor(vk, false));
      plat::FeedKeyEvent(plat::KeyEventFor(vk, true));
    }
    return 0;
  }
  if (cmd == "mouse") {
    UINT msg = MouseMessage(arg(1));
    long long x, y, data = 0;
    if (!msg || !ParseNumber(arg(2), &x) || !ParseNumber(arg(3), &y) || (args.size() > 4 && !ParseNumber(arg(4), &data)))
      return Usage();
    plat::MouseEvent e;
    e.message = msg;
    e.pt = POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
    e.mouseData = static_cast<DWORD>(data);
    plat::FeedMouseEvent(e);
    return 0;
  }
  if (cmd == "tray") {
    for (auto& t : plat::ListTrayIcons()) {
      if (g_json) {
        Json::Value v;
        v["hwnd"] = Hex(t.hwnd);
        v["id"] = t.id;
        v["callback"] = t.callbackMessage;
        v["tip"] = ToUtf8(t.tip);
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        std::cout << Json::writeString(b, v) << "\n";
      } else {
        std::cout << Hex(t.hwnd) << "\t" << t.id << "\t0x" << std::hex << t.callbackMessage << std::dec << "\t"
                  << Field(t.tip) << "\n";
      }
    }
    return 0;
  }

  // The rest name a window first.
  if (args.size() < 2) return Usage();
  if (!ResolveArg(args[1], &hwnd, &error)) return Fail(error);

  if (cmd == "tree") {
    plat::AutomationNode tree;
    if (!plat::AutomationTree(hwnd, &tree, &error)) return Fail(error);
    if (g_json) {
      Json::StreamWriterBuilder b;
      b["indentation"] = "";
      std::cout << Json::writeString(b, plat::user::NodeToJson(tree)) << "\n";
    } else {
      PrintTree(tree, 0);
    }
    return 0;
  }
  if (cmd == "click") return args.size() == 3 ? Perform(hwnd, args[2], "click", "") : Usage();
  if (cmd == "select" || cmd == "value" || cmd == "text")
    return args.size() == 4 ? Perform(hwnd, args[2], cmd, args[3]) : Usage();
  if (cmd == "close") return args.size() == 2 ? Perform(hwnd, "", "close", "") : Usage();
  if (cmd == "syscommand") return args.size() == 3 ? Perform(hwnd, "", "syscommand", args[2]) : Usage();
  if (cmd == "key") {
    if (args.size() < 3) return Usage();
    for (size_t i = 2; i < args.size(); ++i)
      if (int r = Perform(hwnd, "", "key", args[i])) return r;
    return 0;
  }
  if (cmd == "send" || cmd == "post") {
    UINT msg;
    long long wp = 0, lp = 0, timeout = 5000;
    if (args.size() < 3 || !ParseMessage(args[2], &msg) || (args.size() > 3 && !ParseNumber(args[3], &wp)) ||
        (args.size() > 4 && !ParseNumber(args[4], &lp)) || (args.size() > 5 && !ParseNumber(args[5], &timeout)))
      return Usage();
    if (cmd == "post") {
      if (!plat::PostMessageConfirmed(hwnd, msg, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp)))
        return Fail("post failed");
      return 0;
    }
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(hwnd, msg, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp), SMTO_ABORTIFHUNG,
                             static_cast<UINT>(timeout), &result))
      return Fail(GetLastError() == ERROR_TIMEOUT ? "the window did not answer in time" : "send failed");
    std::cout << static_cast<long long>(result) << "\n";
    return 0;
  }
  if (cmd == "tray-click") {
    long long id;
    UINT mouse = TrayMouse(arg(3));
    if (!ParseNumber(arg(2), &id) || !mouse) return Usage();
    if (!plat::ClickTrayIcon(hwnd, static_cast<UINT>(id), mouse)) return Fail("no such tray icon");
    return 0;
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return Run(args);
}
