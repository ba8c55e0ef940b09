// What the bus server asks of the other parts of the user half, in this process (internal).
#pragma once
#include <json/json.h>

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
AutomationNode NodeFromJson(const Json::Value& v);

// hooks.cpp: when this process's newest keyboard / mouse hook was installed (0: none).
uint64_t NewestKeyboardHook();
uint64_t NewestMouseHook();
// This process's hooks; *passed: the event went past the last hook (the next process may see it).
bool DeliverKey(const KeyEvent& e, bool* passed);
bool DeliverMouse(const MouseEvent& e, bool* passed);

// shell_tray.cpp
std::vector<TrayIconRecord> LocalTrayIcons();
bool LocalClickTrayIcon(HWND hwnd, UINT id, UINT mouseMessage);

// bus_server.cpp: the local half of the desktop-wide events.
void LocalPowerEvent(WPARAM pbtEvent);
void LocalDisplayChange(int width, int height);
void LocalDpiChange(int dpi);

Json::Value RecordToJson(const WindowRecord& r);
WindowRecord RecordFromJson(const Json::Value& v);
Json::Value TrayToJson(const TrayIconRecord& r);
TrayIconRecord TrayFromJson(const Json::Value& v);

inline Json::Value HwndJson(HWND h) { return Json::Value(static_cast<Json::UInt64>(reinterpret_cast<uintptr_t>(h))); }
inline HWND JsonHwnd(const Json::Value& v) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(v.isNumeric() ? v.asUInt64() : 0));
}

}  // namespace plat::user
