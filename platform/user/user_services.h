// What the bus server asks of the other parts of the user half, in this process (internal).
#pragma once
#include <json/json.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "../include/plat/automation.h"
#include "../include/plat/desktop_bus.h"
#include "../include/plat/input_source.h"

namespace plat::user {

// automation.cpp
bool LocalAutomationTree(HWND hwnd, AutomationNode* tree, std::string* error);
bool LocalAutomationPerform(HWND hwnd, const std::wstring& control, const std::string& action,
                            const std::wstring& argument, std::string* error);
Json::Value NodeToJson(const AutomationNode& node);
bool NodeFromJson(const Json::Value& v, AutomationNode* node);

// hooks.cpp: when this process's newest keyboard / mouse hook was installed (0: none).
uint64_t NewestKeyboardHook();
uint64_t NewestMouseHook();
// This process's hooks; *passed: the event went past the last hook (the next process may see it).
bool DeliverKey(const KeyEvent& e, bool* passed);
bool DeliverMouse(const MouseEvent& e, bool* passed);

// shell_tray.cpp
std::vector<TrayIconRecord> LocalTrayIcons();
bool LocalClickTrayIcon(HWND hwnd, UINT id, UINT mouseMessage);

// window_manager.cpp: after a display change, the maximised windows of this process fill the new work area.
void RefitMaximisedWindows();

// bus_server.cpp: the local half of the desktop-wide events.
void LocalPowerEvent(WPARAM pbtEvent);
void LocalDisplayChange(int width, int height);
void LocalDpiChange(int dpi);

// The reply to one request frame of another process (its body as read; peer: its pid, for the log):
// an error reply for a frame that is not a JSON object, nests too deep, or has a member missing, of
// another type or out of range, and for a message that never crosses processes. Never throws.
Json::Value HandleBusFrame(const std::string& body, pid_t peer = 0);
// A request as its frame carried it: the JSON object, and the bytes of its copy-data block when they
// came in binary after the JSON text (bus_wire.h).
struct ParsedRequest {
  Json::Value json;
  std::optional<std::string> block;
};
// The same in two steps, as the bus answers: the frame parsed within a request's bounds (nullopt,
// logged, for one past them or not a JSON object), then the reply to it.
std::optional<ParsedRequest> ParseRequestFrame(const std::string& body, pid_t peer);
Json::Value HandleBusRequest(const std::optional<ParsedRequest>& request, pid_t peer);

// The decoders return false for a record with a member missing or of another type.
Json::Value RecordToJson(const WindowRecord& r);
bool RecordFromJson(const Json::Value& v, WindowRecord* r);
Json::Value TrayToJson(const TrayIconRecord& r);
bool TrayFromJson(const Json::Value& v, TrayIconRecord* r);

inline Json::Value HwndJson(HWND h) { return Json::Value(static_cast<Json::UInt64>(reinterpret_cast<uintptr_t>(h))); }

}  // namespace plat::user
