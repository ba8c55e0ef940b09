// This process's end of the desktop bus: a socket in the desktop directory and one thread that reads the
// requests of every connection. A peer's send to a window of this process is handed by that thread to the
// window's thread and answered by whoever completes it (the window's thread, right after its handler), so
// that a copy-data block every 30 ms wakes two threads, not four; the other requests are answered on
// threads kept for them. Neither a busy or stuck window thread nor a peer that holds connections open
// keeps another process from listing, posting or broadcasting.
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "../include/plat/clock.h"
#include "../include/plat/desktop_settings.h"
#include "../include/plat/input_source.h"
#include "../include/plat/local_messages.h"
#include "bus_client.h"
#include "bus_fields.h"
#include "user_services.h"
#include "user_state.h"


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

// Refused requests are logged, but a peer that sends a flood of them does not flood the log: at most
// this many lines a minute, and the next line after a quiet spell tells how many went unlogged.
constexpr int kMaxRefusalsLogged = 20;

void LogRefusal(const std::string& why, pid_t peer = 0) {
  using Clock = std::chrono::steady_clock;
  static std::mutex lock;
  static Clock::time_point window;
  static int logged = 0, unlogged = 0;
  std::string line;
  {
    std::lock_guard<std::mutex> g(lock);
    const auto now = Clock::now();
    if (logged == 0 || now - window >= std::chrono::minutes(1)) {
      window = now;
      logged = 0;
    }
    if (logged >= kMaxRefusalsLogged) {
      ++unlogged;
      return;
    }
    ++logged;
    line = "desktop bus: request refused: " + why;
    if (peer > 0) line += " (process " + std::to_string(peer) + ")";
    if (unlogged > 0) line += "; " + std::to_string(unlogged) + " more were refused unlogged before it";
    unlogged = 0;
  }
  OutputDebugStringA(line.c_str());
}

// A message of the process's table never comes from another process, whatever its parameters hold:
// a pointer or handle from a peer means nothing here, and the window's life is its own.
Json::Value RefuseMessage(UINT msg, pid_t peer, const char* logged, const char* answer) {
  char number[16];
  std::snprintf(number, sizeof number, "0x%04X", msg);
  LogRefusal(std::string("message ") + number + logged, peer);
  Json::Value r = Fail(answer);
  r["code"] = static_cast<Json::UInt>(ERROR_ACCESS_DENIED);
  return r;
}

Json::Value RefuseLocalMessage(UINT msg, pid_t peer) {
  return RefuseMessage(msg, peer, " never crosses processes", "the message never crosses processes");
}

// A message-only window is the process's own plumbing (a queue between its threads): it takes nothing
// from another process, whatever the message.
bool IsMessageOnlyWindow(HWND hwnd) {
  auto w = WindowPtr(hwnd);
  return w && w->messageOnly;
}

Json::Value RefuseMessageOnlyWindow(UINT msg, pid_t peer) {
  return RefuseMessage(msg, peer, " to a message-only window never crosses processes",
                       "a message-only window takes no message from another process");
}

// A control inside a window is the program's: a peer's close, system command, sizing or a control's
// own message would destroy, move or steer it where no user acts (one sends such to a top-level window).
bool IsChildWindow(HWND hwnd) {
  const auto record = LocalWindowRecord(hwnd);
  return record && (record->style & WS_CHILD) != 0;
}

Json::Value RefuseChildWindowMessage(UINT msg, pid_t peer) {
  return RefuseMessage(msg, peer, " to a child window never crosses processes",
                       "a child window takes no such message from another process");
}

// A peer's minimise, maximise or restore sizes a window the user sees; a window kept hidden (in the
// tray) stays hidden, as only the program itself shows it. Whether it is shown is decided on the
// window's thread as the command runs there: it may be hidden or shown while the command waits.
bool IsSizingCommand(UINT msg, WPARAM wParam) {
  const WPARAM command = wParam & 0xFFF0;
  return msg == WM_SYSCOMMAND && (command == SC_MINIMIZE || command == SC_MAXIMIZE || command == SC_RESTORE);
}

std::function<LRESULT()> SizeIfShown(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  return [hwnd, wParam, lParam]() -> LRESULT {
    if (!IsWindowVisible(hwnd)) return 0;
    return CallProc(hwnd, WM_SYSCOMMAND, wParam, lParam);
  };
}

// An item a program added to a window's system menu (below the system's own commands) is the user's
// click on that menu: input, which no peer gives.
bool IsSystemMenuItem(UINT msg, WPARAM wParam) { return msg == WM_SYSCOMMAND && (wParam & 0xFFF0) < SC_SIZE; }

DWORD WindowThread(HWND hwnd) {
  auto w = WindowPtr(hwnd);
  return w && !w->destroying ? w->tid : 0;
}

bool PostSizingCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  const DWORD tid = WindowThread(hwnd);
  if (tid == 0) return false;
  auto sm = std::make_shared<SentMessage>();
  sm->call = SizeIfShown(hwnd, wParam, lParam);
  sm->senderTid = GetCurrentThreadId();
  sm->noReply = true;
  return Deliver(sm, tid);
}

bool SendSizingCommand(HWND hwnd, WPARAM wParam, LPARAM lParam, UINT timeout, LRESULT* result) {
  const DWORD tid = WindowThread(hwnd);
  return tid != 0 && RunOnThread(tid, SizeIfShown(hwnd, wParam, lParam), ClockDeadline(timeout), result);
}

// The reply to a send, from what SendMessageTimeoutW gave (its result, or its failure by the error it
// set), as the text ToJson writes for it. Written as text: a window's thread writes one for each block it
// is sent, and jsoncpp's writer costs more to set up than the rest of the reply.
std::string SendReplyText(bool sent, LRESULT result, DWORD error) {
  if (sent) return R"({"ok":true,"result":)" + std::to_string(static_cast<int64_t>(result)) + "}";
  const char* why = error == ERROR_TIMEOUT ? "timeout" : "no such window";
  return R"({"code":)" + std::to_string(error) + R"(,"error":")" + why + R"(","ok":false})";
}

// The same reply as a value, for the replies that go out through Json.
Json::Value SendReply(bool sent, LRESULT result, DWORD error) {
  Json::Value r;
  FromJson(SendReplyText(sent, result, error), &r);
  return r;
}

// A send taken by the bus thread: delivered there and answered as it completes (defined with the connections).
struct DirectSend;
std::optional<Json::Value> StartSend(const DirectSend& direct, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                     UINT flags, UINT wait);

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

// Bytes in binary after a request's JSON are a copy-data block's, of the size it says, and nothing else's.
Json::Value RefuseBlock(const char* why, pid_t peer) {
  LogRefusal(std::string("bytes after the request's JSON: ") + why, peer);
  return Fail(std::string("bad request: bytes after its JSON ") + why);
}

// The reply to a request (its members in f, the bytes after its JSON in `block`), or nullopt for a send
// that `direct` (when given) delivered: its reply comes as the message completes.
std::optional<Json::Value> Handle(BusFields& f, const std::optional<std::string>& block, pid_t peer,
                                  const DirectSend* direct) {
  CheckMembers(f);
  std::string op = f.Text("op");
  if (!f.ok()) return Json::Value();
  if (block && op != "send") return RefuseBlock("that carry no copy-data block", peer);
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
    if (f.ok() && block && !copyData) return RefuseBlock("that carry no copy-data block", peer);
    if (copyData) {
      BusFields c(f.Object("copydata"));
      // Its bytes in hex, or their count when they came in binary after the JSON (and never both).
      std::string hex;
      uint64_t size = 0;
      if (block) size = c.Unsigned("size", UINT32_MAX);
      else hex = c.Text("bytes");
      cds.dwData = static_cast<ULONG_PTR>(c.Unsigned("data", UINTPTR_MAX));
      if (f.ok() && !c.ok()) return Fail("bad copy data: " + c.fault());
      if (f.ok() && block && (c.Has("bytes") || size != block->size()))
        return RefuseBlock("that are not the copy-data block's size", peer);
      // No process sends a larger block; one that comes all the same is not decoded.
      if (f.ok() && (block ? block->size() > kMaxCopyDataBytes : hex.size() > 2 * size_t{kMaxCopyDataBytes})) {
        LogRefusal("a copy-data block larger than one that crosses", peer);
        Json::Value r = Fail("bad copy data: larger than a block that crosses");
        r["code"] = static_cast<Json::UInt>(ERROR_INVALID_PARAMETER);
        return r;
      }
      if (f.ok() && block) bytes.assign(block->begin(), block->end());
      if (f.ok() && !block && !HexDecode(hex, &bytes)) return Fail("bad copy data");
    }
    if (!f.ok()) return Json::Value();
    UINT wait = timeout < 0 ? INFINITE : static_cast<UINT>(timeout);
    // The copy of a WM_COPYDATA block is made here: the only form in which that message crosses.
    if (!copyData && (plat::IsProcessLocalMessage(msg) || IsSystemMenuItem(msg, wp)))
      return RefuseLocalMessage(msg, peer);
    if (op == "post") {
      if (IsForeignHwnd(hwnd)) return Fail("not a window of this process");
      if (IsMessageOnlyWindow(hwnd)) return RefuseMessageOnlyWindow(msg, peer);
      if (plat::IsChildWindowLocalMessage(msg) && IsChildWindow(hwnd)) return RefuseChildWindowMessage(msg, peer);
      if (IsSizingCommand(msg, wp)) return PostSizingCommand(hwnd, wp, lp) ? Ok() : Fail("no such window");
      return PostMessageW(hwnd, msg, wp, lp) ? Ok() : Fail("no such window");
    }
    if (op == "broadcast") {
      int count = 0;
      if (IsSizingCommand(msg, wp)) {
        for (HWND h : TopLevelWindows()) count += PostSizingCommand(h, wp, lp);
      } else {
        PostToTopLevel(msg, wp, lp, &count);
      }
      Json::Value r = Ok();
      r["count"] = count;
      return r;
    }
    if (op == "sendall") {
      for (HWND h : TopLevelWindows()) {
        if (IsSizingCommand(msg, wp))
          SendSizingCommand(h, wp, lp, wait, nullptr);
        else
          SendMessageTimeoutW(h, msg, wp, lp, flags, wait, nullptr);
      }
      return Ok();
    }
    if (IsForeignHwnd(hwnd) || !WindowPtr(hwnd)) return Fail("no such window");
    if (IsMessageOnlyWindow(hwnd)) return RefuseMessageOnlyWindow(msg, peer);
    if (!copyData && plat::IsChildWindowLocalMessage(msg) && IsChildWindow(hwnd))
      return RefuseChildWindowMessage(msg, peer);
    if (copyData) {
      cds.cbData = static_cast<DWORD>(bytes.size());
      cds.lpData = bytes.empty() ? nullptr : bytes.data();
      lp = reinterpret_cast<LPARAM>(&cds);
    }
    // The bus thread never takes a sizing command (see TakenByBusThread): it waits here, on an answerer.
    if (IsSizingCommand(msg, wp)) {
      LRESULT sized = 0;
      if (!SendSizingCommand(hwnd, wp, lp, wait, &sized)) {
        Json::Value r = Fail("timeout");
        r["code"] = static_cast<Json::UInt>(ERROR_TIMEOUT);
        return r;
      }
      Json::Value r = Ok();
      r["result"] = static_cast<Json::Int64>(sized);
      return r;
    }
    if (direct != nullptr) return StartSend(*direct, hwnd, msg, wp, lp, flags, wait);
    DWORD_PTR result = 0;
    SetLastError(0);
    const bool sent = SendMessageTimeoutW(hwnd, msg, wp, lp, flags, wait, &result) != 0;
    return SendReply(sent, static_cast<LRESULT>(result), GetLastError());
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

// The reply to a parsed request (HandleBusRequest's), or nullopt for a send that `direct` delivered.
std::optional<Json::Value> Reply(const ParsedRequest& request, pid_t peer, const DirectSend* direct) {
  BusFields fields(request.json);
  std::optional<Json::Value> reply;
  try {
    reply = Handle(fields, request.block, peer, direct);
  } catch (const std::exception& e) {
    LogRefusal(std::string("failed: ") + e.what(), peer);
    return Fail(std::string("request failed: ") + e.what());
  }
  // Nothing is delivered before every member was read: a fault comes with a reply still to write.
  if (!fields.ok()) {
    LogRefusal(fields.fault(), peer);
    return Fail("bad request: " + fields.fault());
  }
  return reply;
}

// ---- Connections ----
// One thread accepts the connections and reads their request frames with poll, each connection with a
// deadline of its own: a connection held open costs its holder a descriptor and the bytes it sent, no
// thread, and keeps no other request waiting. A complete send to a window of this process is delivered
// by that thread to the window's thread and waits there, costing a descriptor, an answer place and the
// message, no thread; its reply is written by whoever completes it, or by the bus thread at its deadline.
// Any other request is answered on a thread of its own (one kept from an earlier request, or a new one),
// so that a busy or stuck window thread holds only the requests that wait for it.

using Clock = std::chrono::steady_clock;

// Connections whose request frame is still coming in. At the cap the newest connection is refused
// (closed at once: its asker sees a failed request); those already held keep their deadlines.
constexpr size_t kMaxIncoming = 256;
// The last of them are kept for processes that hold nothing on the bus (no connection waiting, no
// request being answered): however many processes each hold their share, another one's request
// still comes in.
constexpr size_t kIncomingKept = 64;
// A request frame must be complete this long after the connection was accepted.
constexpr auto kRequestDeadline = std::chrono::milliseconds(5000);
// The bytes that the frames still coming in may hold together.
constexpr size_t kMaxIncomingBytes = 64u << 20;
// Requests answered at once; a request complete while all of them run is refused.
constexpr size_t kMaxAnswering = 64;
// The last of them, as kIncomingKept, for processes that hold nothing.
constexpr size_t kAnsweringKept = 16;
// The share of the bus that one process may hold: at most this many of the requests being answered
// (half of them: an answer whose asker does not read it holds its place for the write's 5 s), and of
// its connections still coming in and its requests being answered together. One peer alone never
// fills a cap, so the others' requests still come in and are answered while it holds all of its share;
// many peers, each within its share, fill the caps but for the places kept for those holding nothing.
constexpr size_t kPeerShare = kMaxAnswering / 2;

// The requests being answered, one entry each: the process that asked, and whether all of the answer
// but its last byte is written (the asker may then be asking again before the entry is left).
struct AnswerPlace {
  uint64_t id;
  pid_t peer;
  bool handedOver;
};
std::mutex g_askersLock;
std::vector<AnswerPlace>& Askers() {
  static auto* askers = new std::vector<AnswerPlace>;
  return *askers;
}
uint64_t g_nextPlace = 0;  // under g_askersLock

// The requests of the peer being answered: all of them, or only those whose answer is still coming
// (what the places kept for processes holding nothing look at: a process that reads its answer and asks
// again holds nothing).
size_t AnsweringLocked(pid_t peer, bool comingOnly = false) {
  const auto& askers = Askers();
  return static_cast<size_t>(std::count_if(askers.begin(), askers.end(), [&](const AnswerPlace& a) {
    return a.peer == peer && !(comingOnly && a.handedOver);
  }));
}

size_t AnsweringFor(pid_t peer, bool comingOnly = false) {
  std::lock_guard<std::mutex> g(g_askersLock);
  return AnsweringLocked(peer, comingOnly);
}

// Takes a place among the requests being answered for a peer that has `waiting` more connections
// still coming in: nullptr with the place's id in *id, or why the peer gets none.
const char* TakeAnswerPlace(pid_t peer, size_t waiting, uint64_t* id) {
  std::lock_guard<std::mutex> g(g_askersLock);
  if (Askers().size() >= kMaxAnswering) return "too many requests are being answered";
  if (AnsweringLocked(peer) + waiting >= kPeerShare)
    return "the process holds its share of the requests waiting and being answered";
  if (AnsweringLocked(peer, true) + waiting > 0 && Askers().size() >= kMaxAnswering - kAnsweringKept)
    return "the last answers are kept for processes that hold none";
  *id = ++g_nextPlace;
  Askers().push_back(AnswerPlace{*id, peer, false});
  ++g_answering;
  return nullptr;
}

void HandOverAnswerPlace(uint64_t id) {
  std::lock_guard<std::mutex> g(g_askersLock);
  for (auto& a : Askers())
    if (a.id == id) a.handedOver = true;
}

void LeaveAnswerPlace(uint64_t id) {
  std::lock_guard<std::mutex> g(g_askersLock);
  auto& askers = Askers();
  askers.erase(std::find_if(askers.begin(), askers.end(), [id](const AnswerPlace& a) { return a.id == id; }));
  --g_answering;
}

// ---- Sends answered as they complete ----

// The answer to one request, from whichever thread has it: the connection, its asker and its answer place.
// Written at most once (its writers are kept to one by SentMessage::answer); one never written is closed
// as it goes, and its asker sees a failed request.
class PeerAnswer {
 public:
  PeerAnswer(int fd, pid_t peer, uint64_t place) : fd_(fd), peer_(peer), place_(place) {}
  ~PeerAnswer() {
    if (!written_.load()) Close();
  }
  PeerAnswer(const PeerAnswer&) = delete;
  PeerAnswer& operator=(const PeerAnswer&) = delete;

  // Writes the reply whose JSON text makeText gives, closes the connection and leaves the place, without
  // ever waiting: the socket does not block, and the reply of a send (a few dozen bytes) fits the buffer
  // of a connection that has carried nothing back yet. A reply it cannot take whole closes the connection
  // half-written. Nothing thrown leaves it: it runs on the window's thread, inside its message loop.
  template <class MakeText>
  void Write(const MakeText& makeText) {
    written_.store(true);
    std::string frame;
    try {
      frame = Framed(makeText());
    } catch (const std::exception& e) {
      LogRefusal(std::string("failed: ") + e.what(), peer_);
    }
    // Handed over before the one write: the asker cannot have its answer before it, and nothing of the
    // answer is left to wait for the asker once the write returns.
    HandOverAnswerPlace(place_);
    ssize_t sent = -1;
    do {
      sent = frame.empty() ? 0 : send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    // A peer gone already (EPIPE, ECONNRESET) is no refusal: it asks nothing any more.
    if (!frame.empty() && (sent >= 0 ? static_cast<size_t>(sent) < frame.size() : errno == EAGAIN))
      LogRefusal("an answer larger than its connection takes at once", peer_);
    Close();
  }
  // For the bus thread's list of deadlines: the reply is written, or being written.
  bool Written() const { return written_.load(); }

 private:
  void Close() {
    close(fd_);
    LeaveAnswerPlace(place_);
  }

  const int fd_;
  const pid_t peer_;
  const uint64_t place_;
  std::atomic<bool> written_{false};
};

// The sends that the bus thread delivered and that wait for a deadline: it answers "timeout" at the
// deadline for each one not answered by then. A send without a time-out is not listed: its answer goes
// with the message. Only the bus thread uses this.
class TimedSends {
 public:
  void Add(std::shared_ptr<SentMessage> sm, std::shared_ptr<PeerAnswer> answer, uint64_t deadline) {
    sends_.push_back(Timed{std::move(sm), std::move(answer), deadline});
  }

  // Answers those whose deadline has come, as a sender that stops waiting does (WaitForCompletion): one
  // not picked yet leaves its queue unrun; one being run is answered now, and its completion writes
  // nothing. Forgets those answered meanwhile.
  void Expire() {
    if (sends_.empty()) return;
    const uint64_t now = ClockNowMs();
    std::erase_if(sends_, [now](Timed& t) {
      if (t.answer->Written()) return true;
      if (now < t.deadline) return false;
      std::function<void(LRESULT, bool)> answer;
      {
        std::lock_guard<std::mutex> lk(Mutex());
        if (!t.sm->done) {
          CancelLocked(t.sm);
          answer.swap(t.sm->answer);
        }
      }
      if (answer) t.answer->Write([] { return SendReplyText(false, 0, ERROR_TIMEOUT); });
      return true;
    });
  }

  // How long the bus thread's poll may sleep for the next deadline: -1 without one. The deadlines are
  // on the one clock (a test's virtual clock moves it by hand, which no poll sees: it is looked at
  // again every few milliseconds then).
  int PollMs() const {
    if (sends_.empty()) return -1;
    if (VirtualClockInstalled()) return kVirtualClockLookMs;
    uint64_t next = UINT64_MAX;
    for (const Timed& t : sends_) next = std::min(next, t.deadline);
    const uint64_t now = ClockNowMs();
    // A millisecond past it: the clock reads in ticks, and a poll that wakes just short looks again.
    return next <= now ? 0 : static_cast<int>(std::min<uint64_t>(next - now + 1, INT32_MAX));
  }

 private:
  static constexpr int kVirtualClockLookMs = 5;
  struct Timed {
    std::shared_ptr<SentMessage> sm;
    std::shared_ptr<PeerAnswer> answer;
    uint64_t deadline;  // ClockNowMs
  };
  std::vector<Timed> sends_;
};

// What a send taken by the bus thread needs to be answered without it: the answer that its completion
// writes, and the bus thread's deadlines.
struct DirectSend {
  std::shared_ptr<PeerAnswer> answer;
  TimedSends* timed;
};

// SendMessageTimeoutW's way to a window of this process, but for its wait: the reply at once when the
// message goes nowhere, or nullopt once it is queued to the window's thread, whose completion writes
// the reply. The deadline counts from here.
std::optional<Json::Value> StartSend(const DirectSend& direct, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                     UINT flags, UINT wait) {
  auto w = WindowPtr(hwnd);
  if (!w) return SendReply(false, 0, ERROR_INVALID_WINDOW_HANDLE);
  if (w->tid == 0) return SendReply(true, 0, 0);  // a pseudo window takes it, as SendMessageTimeoutW has it
  if ((flags & SMTO_ABORTIFHUNG) && ThreadHung(w->tid)) return SendReply(false, 0, ERROR_TIMEOUT);
  // The bus thread owns no window: the message always goes to another thread.
  auto sm = MakeSent(hwnd, msg, wParam, lParam);
  sm->noReply = true;
  sm->answer = [answer = direct.answer](LRESULT result, bool failed) {
    // A failure here is the window's thread ending with the message unrun (or the queue gone).
    answer->Write([&] { return SendReplyText(!failed, result, failed ? ERROR_INVALID_WINDOW_HANDLE : 0); });
  };
  // Read before the window's thread can have it: whatever the thread does meanwhile, the time counts from here.
  const uint64_t deadline = ClockDeadline(wait);
  if (!Deliver(sm, w->tid)) return SendReply(false, 0, ERROR_INVALID_WINDOW_HANDLE);
  if (deadline != UINT64_MAX) direct.timed->Add(std::move(sm), direct.answer, deadline);
  return std::nullopt;
}

struct Incoming {
  int fd = -1;
  pid_t peer = 0;
  Clock::time_point deadline;
  unsigned char head[4] = {};
  size_t headRead = 0;
  uint32_t length = 0;
  std::string body;
};

enum class ReadState { More, Complete, Failed };

// Reads what the connection has for now (it does not block). *held counts the body bytes of all
// incoming frames.
ReadState ReadAvailable(Incoming& c, size_t* held) {
  for (;;) {
    if (c.headRead < sizeof c.head) {
      ssize_t r = recv(c.fd, c.head + c.headRead, sizeof c.head - c.headRead, 0);
      if (r == 0) return ReadState::Failed;
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno == EAGAIN ? ReadState::More : ReadState::Failed;
      }
      c.headRead += static_cast<size_t>(r);
      if (c.headRead < sizeof c.head) continue;
      c.length = c.head[0] | (c.head[1] << 8) | (c.head[2] << 16) | (static_cast<uint32_t>(c.head[3]) << 24);
      if (c.length > kMaxRequestFrameBytes) {
        LogRefusal("a frame larger than any request", c.peer);
        return ReadState::Failed;
      }
    }
    if (c.body.size() == c.length) return ReadState::Complete;
    char chunk[16384];
    const size_t want = std::min<size_t>(sizeof chunk, c.length - c.body.size());
    ssize_t r = recv(c.fd, chunk, want, 0);
    if (r == 0) return ReadState::Failed;
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN ? ReadState::More : ReadState::Failed;
    }
    if (*held + static_cast<size_t>(r) > kMaxIncomingBytes) return ReadState::Failed;
    *held += static_cast<size_t>(r);
    c.body.append(chunk, static_cast<size_t>(r));
  }
}

void Serve(int fd, const std::optional<ParsedRequest>& request, pid_t peer, uint64_t place) {
  Json::Value reply = HandleBusRequest(request, peer);
  WriteFrame(fd, ToJson(reply), 5000, [place] { HandOverAnswerPlace(place); });
}

void ServeGuarded(int fd, std::optional<ParsedRequest> request, pid_t peer, uint64_t place) {
  // The last guard: whatever a request does, it never ends the process from this thread.
  try {
    Serve(fd, request, peer, place);
  } catch (const std::exception& e) {
    LogRefusal(std::string("failed: ") + e.what(), peer);
  } catch (...) {
    LogRefusal("failed", peer);
  }
  close(fd);
  LeaveAnswerPlace(place);
}

// The threads that answer requests are kept for the next ones: a thread that has answered waits for
// another request (it wakes only for one) while fewer than kAnswerersKept wait so, and ends otherwise. A
// request that finds none of them waiting gets a new thread: it never waits for another request.
constexpr size_t kAnswerersKept = 4;

struct AnswerJob {
  int fd;
  std::optional<ParsedRequest> request;
  pid_t peer;
  uint64_t place;
};

// Never destroyed: kept threads still wait on them while the process ends.
struct Answerers {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<AnswerJob> jobs;  // each one handed to a waiting thread that has not taken it yet
  size_t waiting = 0;          // threads waiting with no job handed to them yet
};
Answerers& KeptAnswerers() {
  static auto* answerers = new Answerers;
  return *answerers;
}

void AnswerOnThread(AnswerJob job) {
  Answerers& kept = KeptAnswerers();
  for (;;) {
    ServeGuarded(job.fd, std::move(job.request), job.peer, job.place);
    std::unique_lock<std::mutex> hold(kept.lock);
    if (kept.waiting + kept.jobs.size() >= kAnswerersKept) return;
    ++kept.waiting;
    kept.wake.wait(hold, [&] { return !kept.jobs.empty(); });
    job = std::move(kept.jobs.front());
    kept.jobs.pop_front();
  }
}

// Hands the job to a kept thread that waits; false when none does.
bool HandToKeptAnswerer(AnswerJob& job) {
  Answerers& kept = KeptAnswerers();
  {
    std::lock_guard<std::mutex> hold(kept.lock);
    if (kept.waiting == 0) return false;
    --kept.waiting;
    kept.jobs.push_back(std::move(job));
  }
  kept.wake.notify_one();
  return true;
}

// A send to a window of this process, but a sizing command (it runs its own call on the window's thread
// and stays with the answerers): nothing of it waits on the bus thread, so it is handled there, checks,
// refusals and all, and answered by whoever completes it. A request whose members are of the wrong type
// is answered here as well, with its fault.
bool TakenByBusThread(const Json::Value& request) {
  if (!request.isObject()) return false;
  const Json::Value& op = request["op"];
  if (!op.isString() || op.asString() != "send") return false;
  BusFields f(request);
  const UINT msg = f.Uint("msg");
  const auto wp = static_cast<WPARAM>(f.Unsigned("wp", UINT64_MAX));
  return !(f.ok() && IsSizingCommand(msg, wp));
}

// A send taken by the bus thread: refused or answered at once, or delivered and answered as it completes.
void AnswerSendHere(int fd, const ParsedRequest& request, pid_t peer, uint64_t place, TimedSends* timed) {
  auto answer = std::make_shared<PeerAnswer>(fd, peer, place);
  // The last guard, as ServeGuarded's: nothing a request does ends the bus thread. An answer never
  // written closes its connection as it goes.
  try {
    const DirectSend direct{answer, timed};
    if (std::optional<Json::Value> reply = Reply(request, peer, &direct)) answer->Write([&] { return ToJson(*reply); });
  } catch (const std::exception& e) {
    LogRefusal(std::string("failed: ") + e.what(), peer);
  } catch (...) {
    LogRefusal("failed", peer);
  }
}

void Answer(Incoming& c, size_t waiting, TimedSends* timed) {
  uint64_t place = 0;
  if (const char* refusal = TakeAnswerPlace(c.peer, waiting, &place)) {
    LogRefusal(refusal, c.peer);
    close(c.fd);
    return;
  }
  // Parsed here, on the one reading thread: the frames being parsed at once are one, of a request's
  // bounds, whatever the number of peers.
  AnswerJob job{c.fd, ParseRequestFrame(c.body, c.peer), c.peer, place};
  std::string().swap(c.body);
  if (job.request && TakenByBusThread(job.request->json)) {
    AnswerSendHere(job.fd, *job.request, job.peer, job.place, timed);
    return;
  }
  if (HandToKeptAnswerer(job)) return;
  try {
    std::thread(AnswerOnThread, std::move(job)).detach();
  } catch (const std::system_error&) {  // no thread to be had: the asker sees a closed connection
    LeaveAnswerPlace(place);
    close(c.fd);
  }
}


// A connection whose reading has ended: answered when its frame is complete, else closed. `waiting`:
// the peer's other connections still coming in (0 for one that was among them: it had its place in
// the peer's share already).
void Settle(Incoming& c, ReadState state, size_t* held, size_t waiting, TimedSends* timed) {
  *held -= c.body.size();
  if (state == ReadState::Complete) {
    Answer(c, waiting, timed);
  } else {
    close(c.fd);
  }
}

size_t HeldBy(const std::vector<Incoming>& incoming, pid_t peer) {
  return static_cast<size_t>(
      std::count_if(incoming.begin(), incoming.end(), [peer](const Incoming& c) { return c.peer == peer; }));
}

// The connections one pass of the bus loop takes from the backlog: a flood of them (connections made and
// closed as fast as processes can) never keeps the loop from the time-outs and reads between passes.
constexpr int kAcceptsPerPass = 64;

void AcceptWaiting(int listener, std::vector<Incoming>* incoming, size_t* held, TimedSends* timed) {
  for (int taken = 0; taken < kAcceptsPerPass; ++taken) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // out of descriptors
      return;
    }
    Incoming c;
    c.fd = fd;
    if (!PeerIsThisUser(fd, &c.peer)) {
      close(fd);
      continue;
    }
    // A request that is already here waits for nothing: it takes no place among those still coming in.
    const ReadState state = ReadAvailable(c, held);
    if (state != ReadState::More) {
      Settle(c, state, held, HeldBy(*incoming, c.peer), timed);
      continue;
    }
    const char* refusal = nullptr;
    const size_t waiting = HeldBy(*incoming, c.peer);
    if (incoming->size() >= kMaxIncoming) refusal = "too many connections are held open";
    else if (waiting + AnsweringFor(c.peer) >= kPeerShare) refusal = "the process holds its share of connections open";
    else if (waiting + AnsweringFor(c.peer, true) > 0 && incoming->size() >= kMaxIncoming - kIncomingKept)
      refusal = "the last connections are kept for processes that hold none";
    if (refusal != nullptr) {
      LogRefusal(refusal, c.peer);
      Settle(c, ReadState::Failed, held, 0, timed);
      continue;
    }
    c.deadline = Clock::now() + kRequestDeadline;
    incoming->push_back(std::move(c));
  }
}

void BusLoop(int listener) {
  std::vector<Incoming> incoming;  // in the order of their arrival
  std::vector<pollfd> polled;
  size_t held = 0;
  TimedSends timed;
  for (;;) {
    timed.Expire();
    polled.assign(1, pollfd{listener, POLLIN, 0});
    int wait = timed.PollMs();
    const auto now = Clock::now();
    for (const Incoming& c : incoming) {
      polled.push_back(pollfd{c.fd, POLLIN, 0});
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count() + 1;
      const int ms = static_cast<int>(std::clamp<long long>(left, 0, INT32_MAX));
      wait = wait < 0 ? ms : std::min(wait, ms);
    }
    if (poll(polled.data(), polled.size(), wait) < 0 && errno != EINTR) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    const auto after = Clock::now();
    size_t kept = 0;
    for (size_t i = 0; i < incoming.size(); ++i) {
      Incoming& c = incoming[i];
      ReadState state = polled[i + 1].revents != 0 ? ReadAvailable(c, &held) : ReadState::More;
      if (state == ReadState::More && after >= c.deadline) state = ReadState::Failed;
      if (state == ReadState::More) {
        if (kept != i) incoming[kept] = std::move(c);
        ++kept;
        continue;
      }
      Settle(c, state, &held, 0, &timed);
    }
    incoming.resize(kept);
    if (polled[0].revents != 0) AcceptWaiting(listener, &incoming, &held, &timed);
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
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
  std::thread(BusLoop, fd).detach();
}

}  // namespace

std::optional<ParsedRequest> ParseRequestFrame(const std::string& body, pid_t peer) {
  // Only the JSON text is counted and parsed: a copy-data block in binary after it is taken as it stands.
  // A frame without one is read where it lies, never copied: the largest frames are of that kind.
  ParsedRequest req;
  const size_t end = RequestJsonEnd(body);
  std::string head;
  if (end < body.size()) {
    head.assign(body, 0, end);
    req.block.emplace(body, end + 1);
  }
  const std::string& text = end < body.size() ? head : body;
  // Counted before parsing: a frame of many small elements costs many times its bytes to parse. A frame
  // with anything but JSON outside its strings (a comment) is never counted nor parsed.
  if (JsonItems(text, kMaxRequestItems) > kMaxRequestItems) {
    LogRefusal("more elements than a request holds, or not strict JSON", peer);
    return std::nullopt;
  }
  if (!FromJson(text, &req.json, kMaxRequestItems)) {
    LogRefusal("not a strict JSON object within the nesting limit", peer);
    return std::nullopt;
  }
  return req;
}

Json::Value HandleBusFrame(const std::string& body, pid_t peer) {
  if (body.size() > kMaxRequestFrameBytes) {
    LogRefusal("a frame larger than any request", peer);
    return Fail("bad request: larger than any request");
  }
  return HandleBusRequest(ParseRequestFrame(body, peer), peer);
}

Json::Value HandleBusRequest(const std::optional<ParsedRequest>& request, pid_t peer) {
  if (!request) return Fail("bad request: not a JSON object within the bounds of a request");
  return *Reply(*request, peer, nullptr);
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
  RefitMaximisedWindows();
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
