// Reaching the windows of other processes through their bus sockets, and the desktop-wide calls
// that desktopctl and tests make.
#include "bus_client.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "../include/plat/clock.h"
#include "bus_fields.h"
#include "bus_post_office.h"
#include "user_services.h"
#include "user_state.h"

namespace plat::user {
namespace {

constexpr int kQuickMs = 3000;  // list, post, broadcast: answered by the peer's bus thread at once

using Clock = std::chrono::steady_clock;

Json::Value Request(const char* op) {
  Json::Value r;
  r["op"] = op;
  return r;
}

void LogBadReply(const std::string& what) {
  OutputDebugStringA(("desktop bus: a peer's reply was refused: " + what).c_str());
}

// A reply that says "ok"; one whose members have other types counts as a refusal.
bool ReplyOk(const Json::Value& reply) {
  BusFields f(reply);
  bool ok = f.Flag("ok");
  if (!f.ok()) LogBadReply(f.fault());
  return f.ok() && ok;
}

// The error a refusing peer reported, or `otherwise`.
DWORD PeerError(const Json::Value& reply, DWORD otherwise) {
  BusFields f(reply);
  DWORD code = f.Has("code") ? f.Uint("code") : 0;
  return f.ok() && code ? code : otherwise;
}

// The records of one array member of a reply, at most `most` of them; malformed ones are left out,
// and a reply that had any is logged once.
template <class Record, class Decode>
void AppendRecords(const Json::Value& reply, const char* key, Decode decode, std::vector<Record>* out,
                   size_t most = kMaxListedWindows) {
  BusFields f(reply);
  const Json::Value& items = f.Array(key);
  if (!f.ok()) LogBadReply(f.fault());
  size_t malformed = 0, taken = 0;
  for (const auto& item : items) {
    Record r;
    if (taken == most) break;
    if (!decode(item, &r)) {
      ++malformed;
      continue;
    }
    out->push_back(std::move(r));
    ++taken;
  }
  if (malformed > 0) LogBadReply(std::to_string(malformed) + " malformed elements of \"" + key + "\"");
  if (taken == most && items.size() > taken + malformed) LogBadReply(std::string("more \"") + key + "\" than a process has");
}

Json::Value MessageRequest(const char* op, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Json::Value r = Request(op);
  r["hwnd"] = HwndJson(hwnd);
  r["msg"] = msg;
  r["wp"] = static_cast<Json::UInt64>(wParam);
  r["lp"] = static_cast<Json::Int64>(lParam);
  return r;
}

}  // namespace

std::vector<Json::Value> AskAllPeers(const Json::Value& request, int timeoutMs, const ReplyBounds& bounds) {
  // Side by side on one thread: peers that do not answer cost the others nothing, however many they
  // are, and all of them together get the time-out.
  std::vector<Json::Value> replies;
  for (auto& reply : BusRequestAll(BusPeers(), request, timeoutMs, bounds))
    if (reply) replies.push_back(std::move(*reply));
  return replies;
}

bool AskOwner(HWND hwnd, const Json::Value& request, Json::Value* reply, int timeoutMs) {
  const auto pid = static_cast<pid_t>(HwndProcess(hwnd));
  // After what this process posted to it; within the one time-out.
  const auto start = Clock::now();
  if (timeoutMs < 0) {
    WaitForPostsTo(pid, Clock::time_point::max());
    return BusRequest(pid, request, reply, timeoutMs);
  }
  WaitForPostsTo(pid, start + std::chrono::milliseconds(timeoutMs));
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return BusRequest(pid, request, reply, static_cast<int>(std::max<long long>(timeoutMs - spent, 0)));
}

BOOL RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The bus's thread delivers it; a process that is gone fails it here.
  const auto pid = static_cast<pid_t>(HwndProcess(hwnd));
  if (pid <= 0 || access(BusSocketPath(pid).c_str(), F_OK) != 0 || (kill(pid, 0) != 0 && errno != EPERM)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  QueuePosts({pid}, MessageRequest("post", hwnd, msg, wParam, lParam));
  return TRUE;
}

BOOL RemoteSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout, LRESULT* result) {
  Json::Value req = MessageRequest("send", hwnd, msg, wParam, lParam);
  std::string block;
  req["flags"] = flags;
  req["timeout"] = timeout == INFINITE ? -1 : static_cast<Json::Int>(std::min<UINT>(timeout, 0x7FFFFFFF));
  if (msg == WM_COPYDATA && lParam) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // No process takes a larger block: it would be refused at its header.
    if (cds->cbData > kMaxCopyDataBytes) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    req["copydata"]["data"] = static_cast<Json::UInt64>(cds->dwData);
    // In binary after the JSON: neither end writes, reads nor decodes it as text.
    if (cds->cbData && cds->lpData) {
      block.assign(static_cast<const char*>(cds->lpData), cds->cbData);
      req["copydata"]["size"] = static_cast<Json::UInt>(cds->cbData);
    } else {
      req["copydata"]["bytes"] = "";
    }
    req["lp"] = 0;
  }
  auto sm = std::make_shared<SentMessage>();
  sm->senderTid = GetCurrentThreadId();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto pid = static_cast<pid_t>(HwndProcess(hwnd));
  // The round trip runs on its own thread, so that this thread keeps handling messages sent to its
  // windows while it waits (the other process may send back before it answers).
  // The time-out holds from here, the connect included: a full backlog is not waited out past it.
  const auto connectBy =
      timeout == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeout);
  std::thread([sm, cancel, req, block, pid, connectBy] {
    // After what this process posted to it.
    WaitForPostsTo(pid, Clock::time_point::max(), cancel.get());
    Json::Value reply;
    if (!BusRequest(pid, req, &reply, -1, cancel.get(), {}, block, connectBy)) {
      // Not in by its time-out: the send timed out (a peer that refuses connections is told apart by
      // the connect's own patience, within a longer time-out).
      Complete(sm, Clock::now() >= connectBy ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE, true);
    } else if (!ReplyOk(reply)) {
      Complete(sm, PeerError(reply, ERROR_INVALID_WINDOW_HANDLE), true);
    } else {
      BusFields f(reply);
      auto result = static_cast<LRESULT>(f.Signed("result", INT64_MIN, INT64_MAX));
      if (f.ok()) {
        Complete(sm, result);
      } else {
        LogBadReply(f.fault());
        Complete(sm, ERROR_INVALID_WINDOW_HANDLE, true);
      }
    }
  }).detach();
  bool finished = WaitForCompletion(sm, ClockDeadline(timeout), (flags & SMTO_BLOCK) != 0);
  if (!finished) {
    cancel->store(true);
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  LRESULT r;
  bool failed;
  {
    std::lock_guard<std::mutex> lk(Mutex());
    r = sm->result;
    failed = sm->failed;
  }
  if (failed) {
    SetLastError(static_cast<DWORD>(r));
    return FALSE;
  }
  if (result) *result = r;
  return TRUE;
}

void BroadcastPost(UINT msg, WPARAM wParam, LPARAM lParam, bool skipOwnProcess) {
  if (!skipOwnProcess)
    for (HWND h : TopLevelWindows()) PostMessageW(h, msg, wParam, lParam);
  QueueBroadcast(MessageRequest("broadcast", nullptr, msg, wParam, lParam));
}

std::vector<WindowRecord> PeerWindowRecords(int timeoutMs) {
  std::vector<WindowRecord> out;
  for (auto& reply : AskAllPeers(Request("list"), timeoutMs, kWindowListBounds))
    AppendRecords(reply, "windows", RecordFromJson, &out);
  return out;
}

void BroadcastSend(UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout, bool skipOwnProcess) {
  if (!skipOwnProcess)
    for (HWND h : TopLevelWindows()) SendMessageTimeoutW(h, msg, wParam, lParam, flags, timeout, nullptr);
  Json::Value req = MessageRequest("sendall", nullptr, msg, wParam, lParam);
  req["flags"] = flags;
  req["timeout"] = timeout == INFINITE ? -1 : static_cast<Json::Int>(std::min<UINT>(timeout, 0x7FFFFFFF));
  // Each peer bounds every window by the time-out itself; a peer that stopped altogether is given up on.
  AskAllPeers(req, timeout == INFINITE ? -1 : 60000);
}

}  // namespace plat::user

namespace plat {

using namespace plat::user;

std::vector<WindowRecord> ListDesktopWindows() {
  std::vector<WindowRecord> out = LocalWindowRecords();
  for (auto& r : PeerWindowRecords(kQuickMs)) out.push_back(std::move(r));
  return out;
}

BOOL PostMessageConfirmed(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST || !IsForeignHwnd(hwnd) || msg == WM_COPYDATA)
    return PostMessageW(hwnd, msg, wParam, lParam);
  Json::Value reply;
  if (!AskOwner(hwnd, MessageRequest("post", hwnd, msg, wParam, lParam), &reply, kQuickMs) || !ReplyOk(reply)) {
    SetLastError(PeerError(reply, ERROR_INVALID_WINDOW_HANDLE));
    return FALSE;
  }
  return TRUE;
}

std::optional<WindowRecord> DescribeWindow(HWND hwnd) {
  if (IsSpecialHwnd(hwnd)) return std::nullopt;
  if (!IsForeignHwnd(hwnd)) return LocalWindowRecord(hwnd);
  Json::Value req = Request("info"), reply;
  req["hwnd"] = HwndJson(hwnd);
  if (!AskOwner(hwnd, req, &reply, kQuickMs) || !ReplyOk(reply)) return std::nullopt;
  BusFields f(reply);
  WindowRecord r;
  if (!RecordFromJson(f.Object("window"), &r)) {
    LogBadReply("a malformed window record");
    return std::nullopt;
  }
  return r;
}

namespace {

// An automation request to the window's owner: false with *error set when it does not answer or refuses.
bool AskOwnerAutomation(HWND hwnd, const Json::Value& req, Json::Value* reply, std::string* error) {
  if (!AskOwner(hwnd, req, reply, 10000)) {
    if (error) *error = "the window's process does not answer";
    return false;
  }
  if (!ReplyOk(*reply)) {
    BusFields f(*reply);
    std::string why = f.Text("error");
    if (error) *error = f.ok() ? why : "the window's process refused the request";
    return false;
  }
  return true;
}

}  // namespace

bool AutomationTree(HWND hwnd, AutomationNode* tree, std::string* error) {
  if (!IsForeignHwnd(hwnd)) return LocalAutomationTree(hwnd, tree, error);
  Json::Value req = Request("tree"), reply;
  req["hwnd"] = HwndJson(hwnd);
  if (!AskOwnerAutomation(hwnd, req, &reply, error)) return false;
  BusFields f(reply);
  if (!NodeFromJson(f.Object("tree"), tree)) {
    LogBadReply("a malformed control tree");
    if (error) *error = "the window's process sent a malformed control tree";
    return false;
  }
  return true;
}

bool AutomationPerform(HWND hwnd, const std::wstring& control, const std::string& action,
                       const std::wstring& argument, std::string* error) {
  if (!IsForeignHwnd(hwnd)) return LocalAutomationPerform(hwnd, control, action, argument, error);
  Json::Value req = Request("perform"), reply;
  req["hwnd"] = HwndJson(hwnd);
  req["control"] = ToUtf8(control);
  req["action"] = action;
  req["argument"] = ToUtf8(argument);
  if (!AskOwnerAutomation(hwnd, req, &reply, error)) return false;
  return true;
}

void SendPowerEvent(WPARAM pbtEvent) {
  LocalPowerEvent(pbtEvent);
  Json::Value req = Request("power");
  req["event"] = static_cast<Json::UInt>(pbtEvent);
  AskAllPeers(req, kQuickMs);
}

void SendDisplayChange(int width, int height) {
  LocalDisplayChange(width, height);
  Json::Value req = Request("display");
  req["width"] = width;
  req["height"] = height;
  AskAllPeers(req, kQuickMs);
}

void SendDpiChange(int dpi) {
  LocalDpiChange(dpi);
  Json::Value req = Request("dpi");
  req["dpi"] = dpi;
  AskAllPeers(req, 10000);
}

std::vector<TrayIconRecord> ListTrayIcons() {
  std::vector<TrayIconRecord> out = LocalTrayIcons();
  for (auto& reply : AskAllPeers(Request("tray"), kQuickMs, kWindowListBounds))
    AppendRecords(reply, "icons", TrayFromJson, &out);
  return out;
}

bool ClickTrayIcon(HWND hwnd, UINT id, UINT mouseMessage) {
  if (!IsForeignHwnd(hwnd)) return LocalClickTrayIcon(hwnd, id, mouseMessage);
  Json::Value req = Request("trayclick"), reply;
  req["hwnd"] = HwndJson(hwnd);
  req["id"] = id;
  req["mouse"] = mouseMessage;
  return AskOwner(hwnd, req, &reply, kQuickMs) && ReplyOk(reply);
}

}  // namespace plat
