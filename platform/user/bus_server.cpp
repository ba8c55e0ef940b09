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
#include <thread>

#include "../include/plat/desktop_settings.h"
#include "../include/plat/input_source.h"
#include "../include/plat/local_messages.h"
#include "bus_client.h"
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

Json::Value Handle(const Json::Value& req) {
  std::string op = req["op"].asString();
  HWND hwnd = JsonHwnd(req["hwnd"]);
  auto msg = static_cast<UINT>(req["msg"].asUInt());
  auto wp = static_cast<WPARAM>(req["wp"].asUInt64());
  auto lp = static_cast<LPARAM>(req["lp"].asInt64());
  if (op == "list") {
    Json::Value r = Ok();
    r["windows"] = Json::Value(Json::arrayValue);
    for (auto& rec : LocalWindowRecords()) r["windows"].append(RecordToJson(rec));
    return r;
  }
  if (op == "info") {
    auto rec = LocalWindowRecord(hwnd);
    if (!rec) return Fail("no such window");
    Json::Value r = Ok();
    r["window"] = RecordToJson(*rec);
    return r;
  }
  if (op == "post") {
    if (IsForeignHwnd(hwnd)) return Fail("not a window of this process");
    if (CarriesPeerPointer(msg, lp)) return RefusePointer(ERROR_MESSAGE_SYNC_ONLY);
    return PostMessageW(hwnd, msg, wp, lp) ? Ok() : Fail("no such window");
  }
  if (op == "send") {
    if (IsForeignHwnd(hwnd) || !WindowPtr(hwnd)) return Fail("no such window");
    UINT flags = req["flags"].asUInt();
    int timeout = req["timeout"].asInt();
    COPYDATASTRUCT cds{};
    std::vector<uint8_t> bytes;
    if (msg == WM_COPYDATA && req.isMember("copydata")) {
      if (!HexDecode(req["copydata"]["bytes"].asString(), &bytes)) return Fail("bad copy data");
      cds.dwData = static_cast<ULONG_PTR>(req["copydata"]["data"].asUInt64());
      cds.cbData = static_cast<DWORD>(bytes.size());
      cds.lpData = bytes.empty() ? nullptr : bytes.data();
      lp = reinterpret_cast<LPARAM>(&cds);
    } else if (CarriesPeerPointer(msg, lp)) {
      return RefusePointer(ERROR_INVALID_PARAMETER);
    }
    DWORD_PTR result = 0;
    SetLastError(0);
    if (!SendMessageTimeoutW(hwnd, msg, wp, lp, flags, timeout < 0 ? INFINITE : static_cast<UINT>(timeout),
                             &result)) {
      Json::Value r = Fail(GetLastError() == ERROR_TIMEOUT ? "timeout" : "no such window");
      r["code"] = static_cast<Json::UInt>(GetLastError());
      return r;
    }
    Json::Value r = Ok();
    r["result"] = static_cast<Json::Int64>(result);
    return r;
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
    UINT flags = req["flags"].asUInt();
    int timeout = req["timeout"].asInt();
    for (HWND h : TopLevelWindows())
      SendMessageTimeoutW(h, msg, wp, lp, flags, timeout < 0 ? INFINITE : static_cast<UINT>(timeout), nullptr);
    return Ok();
  }
  if (op == "hooks") {
    Json::Value r = Ok();
    r["keyboard"] = static_cast<Json::UInt64>(NewestKeyboardHook());
    r["mouse"] = static_cast<Json::UInt64>(NewestMouseHook());
    return r;
  }
  if (op == "key") {
    KeyEvent e;
    e.vk = req["vk"].asUInt();
    e.scanCode = req["scan"].asUInt();
    e.flags = req["flags"].asUInt();
    e.up = req["up"].asBool();
    Json::Value r = Ok();
    bool passed = false;
    r["swallowed"] = DeliverKey(e, &passed);
    r["passed"] = passed;
    return r;
  }
  if (op == "mouse") {
    MouseEvent e;
    e.message = msg;
    e.pt = POINT{req["x"].asInt(), req["y"].asInt()};
    e.hwnd = hwnd;
    e.mouseData = req["data"].asUInt();
    Json::Value r = Ok();
    bool passed = false;
    r["swallowed"] = DeliverMouse(e, &passed);
    r["passed"] = passed;
    return r;
  }
  if (op == "power") {
    LocalPowerEvent(static_cast<WPARAM>(req["event"].asUInt()));
    return Ok();
  }
  if (op == "display") {
    LocalDisplayChange(req["width"].asInt(), req["height"].asInt());
    return Ok();
  }
  if (op == "dpi") {
    LocalDpiChange(req["dpi"].asInt());
    return Ok();
  }
  if (op == "tree") {
    AutomationNode node;
    std::string error;
    if (!LocalAutomationTree(hwnd, &node, &error)) return Fail(error);
    Json::Value r = Ok();
    r["tree"] = NodeToJson(node);
    return r;
  }
  if (op == "perform") {
    std::string error;
    if (!LocalAutomationPerform(hwnd, FromUtf8(req["control"].asString()), req["action"].asString(),
                                FromUtf8(req["argument"].asString()), &error))
      return Fail(error);
    return Ok();
  }
  if (op == "tray") {
    Json::Value r = Ok();
    r["icons"] = Json::Value(Json::arrayValue);
    for (auto& icon : LocalTrayIcons()) r["icons"].append(TrayToJson(icon));
    return r;
  }
  if (op == "trayclick") {
    return LocalClickTrayIcon(hwnd, req["id"].asUInt(), req["mouse"].asUInt()) ? Ok() : Fail("no such tray icon");
  }
  return Fail("unknown request");
}

void Serve(int fd) {
  std::string body;
  Json::Value req, reply;
  if (ReadFrame(fd, &body, 5000) && FromJson(body, &req)) {
    ++g_answering;
    reply = Handle(req);
    WriteFrame(fd, ToJson(reply), 5000);
    close(fd);
    --g_answering;
    return;
  }
  close(fd);
}

void AcceptLoop(int listener) {
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    // The directory is the user's own; a peer of another user is refused all the same.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
      close(fd);
      continue;
    }
    std::thread(Serve, fd).detach();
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
    RECT suggested{r.left, r.top, r.left + (r.right - r.left) * dpi / 96, r.top + (r.bottom - r.top) * dpi / 96};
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

WindowRecord RecordFromJson(const Json::Value& v) {
  WindowRecord r;
  r.hwnd = JsonHwnd(v["hwnd"]);
  r.pid = v["pid"].asUInt();
  r.tid = v["tid"].asUInt();
  r.cls = FromUtf8(v["class"].asString());
  r.title = FromUtf8(v["title"].asString());
  r.shown = v["shown"].asBool();
  r.enabled = v["enabled"].asBool();
  r.modal = v["modal"].asBool();
  r.owner = JsonHwnd(v["owner"]);
  const Json::Value& rect = v["rect"];
  if (rect.isArray() && rect.size() == 4)
    r.rect = RECT{rect[0].asInt(), rect[1].asInt(), rect[2].asInt(), rect[3].asInt()};
  r.style = v["style"].asUInt();
  return r;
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

TrayIconRecord TrayFromJson(const Json::Value& v) {
  TrayIconRecord r;
  r.hwnd = JsonHwnd(v["hwnd"]);
  r.id = v["id"].asUInt();
  r.flags = v["flags"].asUInt();
  r.callbackMessage = v["callback"].asUInt();
  r.tip = FromUtf8(v["tip"].asString());
  r.hasIcon = v["icon"].asBool();
  return r;
}

}  // namespace plat::user
