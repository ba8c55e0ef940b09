// This process's end of the desktop bus: a socket in the desktop directory, one short-lived thread
// per request, so that a busy or stuck window thread never keeps another process from listing,
// posting or broadcasting.
#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "../include/plat/desktop_settings.h"
#include "../include/plat/input_source.h"
#include "../include/plat/local_messages.h"
#include "bus_client.h"
#include "bus_fields.h"
#include "user_services.h"
#include "user_state.h"

#ifndef ERROR_MESSAGE_SYNC_ONLY
#define ERROR_MESSAGE_SYNC_ONLY 1159L
#endif

namespace plat::user {
namespace {

std::string& ServerPath() {
  static std::string* p = new std::string;
  return *p;
}

// Requests read but not yet answered. A request may end the process (a close, a posted quit): the
// process then waits a moment at exit so that the asker still gets its reply.
std::atomic<int> g_answering{0};

void RemoveSocketAtExit() {
  if (!ServerPath().empty()) unlink(ServerPath().c_str());
  for (int i = 0; i < 200 && g_answering.load() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

Json::Value Fail(const std::string& why) {
  Json::Value r;
  r["ok"] = false;
  r["error"] = why;
  return r;
}

Json::Value Ok() {
  Json::Value r;
  r["ok"] = true;
  return r;
}

// System messages whose lParam points into the sender's memory. Such a pointer means nothing in
// this process (reading it would crash the window), so they do not cross processes; WM_COPYDATA
// crosses with its bytes.
constexpr UINT kPointerMessages[] = {WM_CREATE,     WM_SETTEXT,  WM_GETTEXT,           WM_GETMINMAXINFO,
                                     WM_NOTIFY,     WM_NCCREATE, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED,
                                     WM_NCCALCSIZE, WM_DEVICECHANGE, WM_DPICHANGED,    WM_COPYDATA};

bool CarriesPeerPointer(UINT msg, LPARAM lParam) {
  if (IsProcessLocalMessage(msg)) return true;
  return lParam != 0 && std::find(std::begin(kPointerMessages), std::end(kPointerMessages), msg) !=
                            std::end(kPointerMessages);
}

Json::Value RefusePointer(DWORD code) {
  Json::Value r = Fail("the message carries a pointer into another process");
  r["code"] = static_cast<Json::UInt>(code);
  return r;
}

void PostToTopLevel(UINT msg, WPARAM wParam, LPARAM lParam, int* count) {
  for (HWND h : TopLevelWindows())
    if (PostMessageW(h, msg, wParam, lParam) && count) ++*count;
}

enum class Kind { Text, Flag, Window, U32, U64, I32, I64, Timeout, Screen, Object };

// Every member a request may carry, with its type: a member present is checked whatever the
// request, so that no request takes a value of the wrong type silently.
constexpr struct {
  const char* name;
  Kind kind;
} kMembers[] = {
    {"op", Kind::Text},       {"hwnd", Kind::Window},     {"msg", Kind::U32},      {"wp", Kind::U64},
    {"lp", Kind::I64},        {"flags", Kind::U32},       {"timeout", Kind::Timeout}, {"copydata", Kind::Object},
    {"vk", Kind::U32},        {"scan", Kind::U32},        {"up", Kind::Flag},      {"x", Kind::I32},
    {"y", Kind::I32},         {"data", Kind::U32},        {"event", Kind::U32},    {"width", Kind::Screen},
    {"height", Kind::Screen}, {"dpi", Kind::Screen},      {"control", Kind::Text}, {"action", Kind::Text},
    {"argument", Kind::Text}, {"id", Kind::U32},          {"mouse", Kind::U32},
};

// The screen and DPI values a peer may set: what a window's 16-bit WPARAM / LPARAM halves carry.
constexpr int64_t kMaxScreenValue = 0xFFFF;

void CheckMembers(BusFields& f) {
  for (const auto& m : kMembers) {
    if (!f.Has(m.name)) continue;
    switch (m.kind) {
      case Kind::Text: f.Text(m.name); break;
      case Kind::Flag: f.Flag(m.name); break;
      case Kind::Window: f.Window(m.name); break;
      case Kind::U32: f.Uint(m.name); break;
      case Kind::U64: f.Unsigned(m.name, UINT64_MAX); break;
      case Kind::I32: f.Int(m.name); break;
      case Kind::I64: f.Signed(m.name, INT64_MIN, INT64_MAX); break;
      case Kind::Timeout: f.Signed(m.name, -1, INT32_MAX); break;
      case Kind::Screen: f.Signed(m.name, 1, kMaxScreenValue); break;
      case Kind::Object: f.Object(m.name); break;
    }
  }
}

Json::Value Handle(BusFields& f) {
  CheckMembers(f);
  std::string op = f.Text("op");
  if (!f.ok()) return Json::Value();
  if (op == "list") {
    Json::Value r = Ok();
    r["windows"] = Json::Value(Json::arrayValue);
    for (auto& rec : LocalWindowRecords()) r["windows"].append(RecordToJson(rec));
    return r;
  }
  if (op == "hooks") {
    Json::Value r = Ok();
    r["keyboard"] = static_cast<Json::UInt64>(NewestKeyboardHook());
    r["mouse"] = static_cast<Json::UInt64>(NewestMouseHook());
    return r;
  }
  if (op == "tray") {
    Json::Value r = Ok();
    r["icons"] = Json::Value(Json::arrayValue);
    for (auto& icon : LocalTrayIcons()) r["icons"].append(TrayToJson(icon));
    return r;
  }
  if (op == "info") {
    HWND hwnd = f.Window("hwnd");
    if (!f.ok()) return Json::Value();
    auto rec = LocalWindowRecord(hwnd);
    if (!rec) return Fail("no such window");
    Json::Value r = Ok();
    r["window"] = RecordToJson(*rec);
    return r;
  }
  if (op == "post" || op == "send" || op == "broadcast" || op == "sendall") {
    HWND hwnd = f.Window("hwnd");
    UINT msg = f.Uint("msg");
    auto wp = static_cast<WPARAM>(f.Unsigned("wp", UINT64_MAX));
    auto lp = static_cast<LPARAM>(f.Signed("lp", INT64_MIN, INT64_MAX));
    UINT flags = 0;
    int64_t timeout = 0;
    if (op == "send" || op == "sendall") {
      flags = f.Uint("flags");
      timeout = f.Signed("timeout", -1, INT32_MAX);
    }
    COPYDATASTRUCT cds{};
    std::vector<uint8_t> bytes;
    bool copyData = op == "send" && msg == WM_COPYDATA && f.Has("copydata");
    if (copyData) {
      BusFields c(f.Object("copydata"));
      std::string hex = c.Text("bytes");
      cds.dwData = static_cast<ULONG_PTR>(c.Unsigned("data", UINTPTR_MAX));
      if (f.ok() && !c.ok()) return Fail("bad copy data: " + c.fault());
      if (f.ok() && !HexDecode(hex, &bytes)) return Fail("bad copy data");
    }
    if (!f.ok()) return Json::Value();
    UINT wait = timeout < 0 ? INFINITE : static_cast<UINT>(timeout);
    if (op == "post") {
      if (IsForeignHwnd(hwnd)) return Fail("not a window of this process");
      if (CarriesPeerPointer(msg, lp)) return RefusePointer(ERROR_MESSAGE_SYNC_ONLY);
      return PostMessageW(hwnd, msg, wp, lp) ? Ok() : Fail("no such window");
    }
    if (op == "broadcast") {
      if (CarriesPeerPointer(msg, lp)) return RefusePointer(ERROR_MESSAGE_SYNC_ONLY);
      int count = 0;
      PostToTopLevel(msg, wp, lp, &count);
      Json::Value r = Ok();
      r["count"] = count;
      return r;
    }
    if (op == "sendall") {
      if (CarriesPeerPointer(msg, lp)) return RefusePointer(ERROR_INVALID_PARAMETER);
      for (HWND h : TopLevelWindows()) SendMessageTimeoutW(h, msg, wp, lp, flags, wait, nullptr);
      return Ok();
    }
    if (IsForeignHwnd(hwnd) || !WindowPtr(hwnd)) return Fail("no such window");
    if (copyData) {
      cds.cbData = static_cast<DWORD>(bytes.size());
      cds.lpData = bytes.empty() ? nullptr : bytes.data();
      lp = reinterpret_cast<LPARAM>(&cds);
    } else if (CarriesPeerPointer(msg, lp)) {
      return RefusePointer(ERROR_INVALID_PARAMETER);
    }
    DWORD_PTR result = 0;
    SetLastError(0);
    if (!SendMessageTimeoutW(hwnd, msg, wp, lp, flags, wait, &result)) {
      Json::Value r = Fail(GetLastError() == ERROR_TIMEOUT ? "timeout" : "no such window");
      r["code"] = static_cast<Json::UInt>(GetLastError());
      return r;
    }
    Json::Value r = Ok();
    r["result"] = static_cast<Json::Int64>(result);
    return r;
  }
  if (op == "key") {
    KeyEvent e;
    e.vk = f.Uint("vk");
    e.scanCode = f.Uint("scan");
    e.flags = f.Uint("flags");
    e.up = f.Flag("up");
    if (!f.ok()) return Json::Value();
    Json::Value r = Ok();
    bool passed = false;
    r["swallowed"] = DeliverKey(e, &passed);
    r["passed"] = passed;
    return r;
  }
  if (op == "mouse") {
    MouseEvent e;
    e.message = f.Uint("msg");
    e.pt = POINT{f.Int("x"), f.Int("y")};
    e.hwnd = f.Window("hwnd");
    e.mouseData = f.Uint("data");
    if (!f.ok()) return Json::Value();
    Json::Value r = Ok();
    bool passed = false;
    r["swallowed"] = DeliverMouse(e, &passed);
    r["passed"] = passed;
    return r;
  }
  if (op == "power") {
    UINT event = f.Uint("event");
    if (!f.ok()) return Json::Value();
    LocalPowerEvent(event);
    return Ok();
  }
  if (op == "display") {
    auto width = static_cast<int>(f.Signed("width", 1, kMaxScreenValue));
    auto height = static_cast<int>(f.Signed("height", 1, kMaxScreenValue));
    if (!f.ok()) return Json::Value();
    LocalDisplayChange(width, height);
    return Ok();
  }
  if (op == "dpi") {
    auto dpi = static_cast<int>(f.Signed("dpi", 1, kMaxScreenValue));
    if (!f.ok()) return Json::Value();
    LocalDpiChange(dpi);
    return Ok();
  }
  if (op == "tree") {
    HWND hwnd = f.Window("hwnd");
    if (!f.ok()) return Json::Value();
    AutomationNode node;
    std::string error;
    if (!LocalAutomationTree(hwnd, &node, &error)) return Fail(error);
    Json::Value r = Ok();
    r["tree"] = NodeToJson(node);
    return r;
  }
  if (op == "perform") {
    HWND hwnd = f.Window("hwnd");
    std::string control = f.Text("control"), action = f.Text("action"), argument = f.Text("argument");
    if (!f.ok()) return Json::Value();
    std::string error;
    if (!LocalAutomationPerform(hwnd, FromUtf8(control), action, FromUtf8(argument), &error)) return Fail(error);
    return Ok();
  }
  if (op == "trayclick") {
    HWND hwnd = f.Window("hwnd");
    UINT id = f.Uint("id"), mouse = f.Uint("mouse");
    if (!f.ok()) return Json::Value();
    return LocalClickTrayIcon(hwnd, id, mouse) ? Ok() : Fail("no such tray icon");
  }
  return Fail("unknown request");
}

// At most this many connections are served at once; more are closed at once (the asker sees a
// failed request). Each holds a thread and its frame, so a flood cannot exhaust the process.
constexpr int kMaxConnections = 64;
// A request frame must be complete this long after the connection was accepted.
constexpr int kRequestDeadlineMs = 5000;
std::atomic<int> g_connections{0};

// Refused requests are logged, but a peer that sends a flood of them does not flood the log.
std::atomic<int> g_refusalsLogged{0};
constexpr int kMaxRefusalsLogged = 20;

void LogRefusal(const std::string& why) {
  int n = ++g_refusalsLogged;
  if (n <= kMaxRefusalsLogged)
    OutputDebugStringA(("desktop bus: request refused: " + why).c_str());
  if (n == kMaxRefusalsLogged) OutputDebugStringA("desktop bus: further refused requests are not logged");
}

void Serve(int fd) {
  std::string body;
  if (!ReadFrame(fd, &body, kRequestDeadlineMs)) {
    close(fd);
    return;
  }
  ++g_answering;
  Json::Value reply = HandleBusFrame(body);
  WriteFrame(fd, ToJson(reply), 5000);
  close(fd);
  --g_answering;
}

void ServeGuarded(int fd) {
  // The last guard: whatever a request does, it never ends the process from this thread.
  try {
    Serve(fd);
  } catch (const std::exception& e) {
    LogRefusal(std::string("failed: ") + e.what());
  } catch (...) {
    LogRefusal("failed");
  }
  --g_connections;
}

void AcceptLoop(int listener) {
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // The directory is the user's own; a peer of another user is refused all the same.
    if (!PeerIsThisUser(fd) || g_connections.load() >= kMaxConnections) {
      close(fd);
      continue;
    }
    ++g_connections;
    try {
      std::thread(ServeGuarded, fd).detach();
    } catch (const std::system_error&) {  // no thread to be had: the asker sees a closed connection
      --g_connections;
      close(fd);
    }
  }
}

void StartServer() {
  std::string path = BusSocketPath(getpid());
  std::string temp = path + ".new";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (temp.size() >= sizeof addr.sun_path) {
    OutputDebugStringA(("desktop bus: socket path too long: " + path).c_str());
    return;
  }
  std::memcpy(addr.sun_path, temp.c_str(), temp.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  unlink(temp.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(temp.c_str(), 0600) != 0 ||
      listen(fd, 64) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
    OutputDebugStringA(("desktop bus: cannot listen on " + path).c_str());
    close(fd);
    unlink(temp.c_str());
    return;
  }
  ServerPath() = path;
  std::atexit(RemoveSocketAtExit);
  std::thread(AcceptLoop, fd).detach();
}

}  // namespace

Json::Value HandleBusFrame(const std::string& body) {
  Json::Value req;
  if (!FromJson(body, &req)) {
    LogRefusal("not a JSON object within the nesting limit");
    return Fail("bad request: not a JSON object within the nesting limit");
  }
  BusFields fields(req);
  Json::Value reply;
  try {
    reply = Handle(fields);
  } catch (const std::exception& e) {
    LogRefusal(std::string("failed: ") + e.what());
    return Fail(std::string("request failed: ") + e.what());
  }
  if (!fields.ok()) {
    LogRefusal(fields.fault());
    return Fail("bad request: " + fields.fault());
  }
  return reply;
}

void EnsureBusServer() {
  static std::once_flag once;
  std::call_once(once, StartServer);
}

static bool ModalLocked(const Window& w) {
  if (w.modal) return true;
  if (!w.owner || (w.style & WS_DISABLED) || !(w.style & WS_VISIBLE)) return false;
  auto owner = WindowLocked(w.owner);
  return owner && (owner->style & WS_DISABLED);
}

static WindowRecord RecordLocked(const Window& w) {
  WindowRecord r;
  r.hwnd = w.hwnd;
  r.pid = HwndProcess(w.hwnd);
  r.tid = w.tid;
  r.cls = w.cls->name;
  r.title = w.title;
  r.shown = (w.style & WS_VISIBLE) != 0;
  r.enabled = !(w.style & WS_DISABLED);
  r.modal = ModalLocked(w);
  r.owner = w.owner;
  r.rect = w.rect;
  r.style = w.style;
  return r;
}

std::vector<WindowRecord> LocalWindowRecords() {
  std::vector<WindowRecord> out;
  for (HWND h : TopLevelWindows()) {
    std::lock_guard<std::mutex> lk(Mutex());
    if (auto w = WindowLocked(h)) out.push_back(RecordLocked(*w));
  }
  return out;
}

std::optional<WindowRecord> LocalWindowRecord(HWND hwnd) {
  std::lock_guard<std::mutex> lk(Mutex());
  auto w = WindowLocked(hwnd);
  if (!w || w->destroying) return std::nullopt;
  return RecordLocked(*w);
}

void LocalPowerEvent(WPARAM pbtEvent) { PostToTopLevel(WM_POWERBROADCAST, pbtEvent, 0, nullptr); }

void LocalDisplayChange(int width, int height) {
  if (width <= 0 || height <= 0) return;
  SetScreenSize(width, height);
  PostToTopLevel(WM_DISPLAYCHANGE, 32, MAKELPARAM(width, height), nullptr);
}

void LocalDpiChange(int dpi) {
  if (dpi <= 0) return;
  for (HWND h : TopLevelWindows()) {
    RECT r{};
    GetWindowRect(h, &r);
    // In 64 bits: a window's size times a large DPI does not fit an int.
    auto scaled = [dpi](LONG from, LONG to) {
      int64_t v = static_cast<int64_t>(from) + (static_cast<int64_t>(to) - from) * dpi / 96;
      return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    RECT suggested{r.left, r.top, scaled(r.left, r.right), scaled(r.top, r.bottom)};
    SendMessageTimeoutW(h, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
  }
}

Json::Value RecordToJson(const WindowRecord& r) {
  Json::Value v;
  v["hwnd"] = HwndJson(r.hwnd);
  v["pid"] = r.pid;
  v["tid"] = r.tid;
  v["class"] = ToUtf8(r.cls);
  v["title"] = ToUtf8(r.title);
  v["shown"] = r.shown;
  v["enabled"] = r.enabled;
  v["modal"] = r.modal;
  v["owner"] = HwndJson(r.owner);
  Json::Value rect(Json::arrayValue);
  rect.append(r.rect.left);
  rect.append(r.rect.top);
  rect.append(r.rect.right);
  rect.append(r.rect.bottom);
  v["rect"] = rect;
  v["style"] = r.style;
  return v;
}

bool RecordFromJson(const Json::Value& v, WindowRecord* out) {
  BusFields f(v);
  WindowRecord r;
  r.hwnd = f.Window("hwnd");
  r.pid = f.Uint("pid");
  r.tid = f.Uint("tid");
  r.cls = FromUtf8(f.Text("class"));
  r.title = FromUtf8(f.Text("title"));
  r.shown = f.Flag("shown");
  r.enabled = f.Flag("enabled");
  r.modal = f.Flag("modal");
  r.owner = f.Window("owner");
  const Json::Value& rect = f.Array("rect");
  r.style = f.Uint("style");
  if (!f.ok() || rect.size() != 4) return false;
  LONG edges[4];
  for (Json::ArrayIndex i = 0; i < 4; ++i) {
    if (!rect[i].isInt()) return false;
    edges[i] = rect[i].asInt();
  }
  r.rect = RECT{edges[0], edges[1], edges[2], edges[3]};
  *out = r;
  return true;
}

Json::Value TrayToJson(const TrayIconRecord& r) {
  Json::Value v;
  v["hwnd"] = HwndJson(r.hwnd);
  v["id"] = r.id;
  v["flags"] = r.flags;
  v["callback"] = r.callbackMessage;
  v["tip"] = ToUtf8(r.tip);
  v["icon"] = r.hasIcon;
  return v;
}

bool TrayFromJson(const Json::Value& v, TrayIconRecord* out) {
  BusFields f(v);
  TrayIconRecord r;
  r.hwnd = f.Window("hwnd");
  r.id = f.Uint("id");
  r.flags = f.Uint("flags");
  r.callbackMessage = f.Uint("callback");
  r.tip = FromUtf8(f.Text("tip"));
  r.hasIcon = f.Flag("icon");
  if (!f.ok()) return false;
  *out = r;
  return true;
}

}  // namespace plat::user
