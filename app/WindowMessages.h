// Provisional: the messages the main window uses, until the shared catalogue of window messages lands.
#pragma once
#include <windows.h>

constexpr UINT WM_TRAY_NOTIFY = WM_USER + 1;
constexpr UINT WM_KEY_CAPTURE_HOOK = WM_USER + 30;
constexpr UINT WM_MENU_CLICK = WM_USER + 121;
constexpr UINT WM_UI_DPI_NOTIFY = WM_USER + 200;
constexpr UINT WM_SHOW_SETTING_PROGRESS = 0xC00;
constexpr UINT WM_LANGUAGE_CHANGED = 0xC11;
constexpr UINT WM_DEVICE_ATTACH = 0xC12;
constexpr UINT WM_DEVICE_DETACH = 0xC13;
constexpr UINT WM_UPDATE_DOWNLOADED = 0xC14;
constexpr UINT WM_OPEN_UPDATE_WINDOW = 0xC15;
constexpr UINT WM_UPDATE_BADGE_CLEAR = 0xC16;
constexpr UINT WM_DEVICE_PROFILE_INDEX = 0xD00;
constexpr UINT WM_DEVICE_POWER_STATUS = 0xD01;
constexpr UINT WM_LINK_STATE = 0xD03;
constexpr UINT WM_FIRMWARE_VERSION = 0xD04;

extern UINT WM_SHOW_INSTANCE_MSG;
extern UINT WM_UPGRADE_TOOL_STATUS_MSG;
extern UINT WM_UPDATE_STATUS_MSG;
extern UINT WM_LIGHT_CONTROL_STATE_MSG;
extern UINT WM_LIGHT_CONTROL_REQUEST_MSG;
extern UINT WM_MODEL_LIST_REQUEST_MSG;
extern UINT WM_AUDIO_HELPER_COMMAND_MSG;
extern UINT Game_Start;
extern UINT Game_End;
extern UINT Game_Kill;
extern UINT Game_Death;

// Registers every message (the entry does this before the main window exists).
void RegisterWindowMessages();
// Admits the program's messages through the window-message filter; returns the number of calls.
int AdmitFilteredWindowMessages();
