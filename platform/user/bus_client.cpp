// Reaching the windows of other processes through their bus sockets, and the desktop-wide calls
// that desktopctl and tests make.
#include "bus_client.h"

#include <unistd.h>

#include <memory>
#include <thread>

#include "../include/plat/clock.h"
#include "user_services.h"
#include "user_state.h"

namespace plat::user {
namespace {

constexpr int kQuickMs = 3000;  // list, post, broadcast: answered by the peer's bus thread at once

Json::Value Request(const char* op) {
  Json::Value r;
  r["op"] = op;
  return r;
}

// The error a refusing peer reported, or `otherwise`.
DWORD PeerError(const Json::Value& reply, DWORD otherwise) {
  DWORD code = reply.isObject() ? reply["code"].asUInt() : 0;
  return code ? code : otherwise;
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

std::vector<Json::Value> AskAllPeers(const Json::Value& request, int timeoutMs) {
  std::vector<Json::Value> replies;
  for (pid_t pid : BusPeers()) {
    Json::Value reply;
    if (BusRequest(pid, request, &reply, timeoutMs)) replies.push_back(reply);
  }
  return replies;
}

bool AskOwner(HWND hwnd, const Json::Value& request, Json::Value* reply, int timeoutMs) {
  return BusRequest(static_cast<pid_t>(HwndProcess(hwnd)), request, reply, timeoutMs);
}

BOOL RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Json::Value reply;
  if (!AskOwner(hwnd, MessageRequest("post", hwnd, msg, wParam, lParam), &reply, kQuickMs) || !reply["ok"].asBool()) {
    SetLastError(PeerError(reply, ERROR_INVALID_WINDOW_HANDLE));
    return FALSE;
  }
  return TRUE;
}

BOOL RemoteSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout, LRESULT* result) {
  Json::Value req = MessageRequest("send", hwnd, msg, wParam, lParam);
  req["flags"] = flags;
  req["timeout"] = timeout == INFINITE ? -1 : static_cast<Json::Int>(std::min<UINT>(timeout, 0x7FFFFFFF));
  if (msg == WM_COPYDATA && lParam) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    req["copydata"]["data"] = static_cast<Json::UInt64>(cds->dwData);
    req["copydata"]["bytes"] =
        cds->cbData && cds->lpData ? HexEncode(static_cast<const uint8_t*>(cds->lpData), cds->cbData) : "";
    req["lp"] = 0;
  }
  auto sm = std::make_shared<SentMessage>();
  sm->senderTid = GetCurrentThreadId();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto pid = static_cast<pid_t>(HwndProcess(hwnd));
  // The round trip runs on its own thread, so that this thread keeps handling messages sent to its
  // windows while it waits (the other process may send back before it answers).
  std::thread([sm, cancel, req, pid] {
    Json::Value reply;
    if (!BusRequest(pid, req, &reply, -1, cancel.get())) {
      Complete(sm, ERROR_INVALID_WINDOW_HANDLE, true);
    } else if (!reply["ok"].asBool()) {
      Complete(sm, PeerError(reply, ERROR_INVALID_WINDOW_HANDLE), true);
    } else {
      Complete(sm, static_cast<LRESULT>(reply["result"].asInt64()));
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
  AskAllPeers(MessageRequest("broadcast", nullptr, msg, wParam, lParam), kQuickMs);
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
  for (auto& reply : AskAllPeers(Request("list"), kQuickMs))
    for (auto& w : reply["windows"]) out.push_back(RecordFromJson(w));
  return out;
}

std::optional<WindowRecord> DescribeWindow(HWND hwnd) {
  if (IsSpecialHwnd(hwnd)) return std::nullopt;
  if (!IsForeignHwnd(hwnd)) return LocalWindowRecord(hwnd);
  Json::Value req = Request("info"), reply;
  req["hwnd"] = HwndJson(hwnd);
  if (!AskOwner(hwnd, req, &reply, kQuickMs) || !reply["ok"].asBool()) return std::nullopt;
  return RecordFromJson(reply["window"]);
}

namespace {

// An automation request to the window's owner: false with *error set when it does not answer or refuses.
bool AskOwnerAutomation(HWND hwnd, const Json::Value& req, Json::Value* reply, std::string* error) {
  if (!AskOwner(hwnd, req, reply, 10000)) {
    if (error) *error = "the window's process does not answer";
    return false;
  }
  if (!(*reply)["ok"].asBool()) {
    if (error) *error = (*reply)["error"].asString();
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
  *tree = NodeFromJson(reply["tree"]);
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
  for (auto& reply : AskAllPeers(Request("tray"), kQuickMs))
    for (auto& icon : reply["icons"]) out.push_back(TrayFromJson(icon));
  return out;
}

bool ClickTrayIcon(HWND hwnd, UINT id, UINT mouseMessage) {
  if (!IsForeignHwnd(hwnd)) return LocalClickTrayIcon(hwnd, id, mouseMessage);
  Json::Value req = Request("trayclick"), reply;
  req["hwnd"] = HwndJson(hwnd);
  req["id"] = id;
  req["mouse"] = mouseMessage;
  return AskOwner(hwnd, req, &reply, kQuickMs) && reply["ok"].asBool();
}

}  // namespace plat
