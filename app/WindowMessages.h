// Every window message of Periconf in one place: the fixed numbers between threads, pages and windows,
// the copy-data codes, and the registered messages shared with other programs.
//
// Registered identifiers come from RegisterWindowMessageW by name, so every process of the session that
// registers a name gets the same number. The whole table is registered once per process, on first use
// (or by RegisterWindowMessages at start-up); a name that fails to register reads as 0 and matches no
// message.
#pragma once
#include <windows.h>

#include <vector>

// ---- Fixed message numbers -----------------------------------------------------------------------
inline constexpr UINT WM_TRAY_NOTIFY = WM_USER + 1;             // 1025, tray icon -> main window
inline constexpr UINT WM_KEY_CAPTURE_HOOK = WM_USER + 30;       // 1054, wParam 1 install, 0 remove
inline constexpr UINT WM_MENU_CLICK = WM_USER + 121;            // 1145, pop-up menu command record
inline constexpr UINT WM_UPDATE_THREAD_CALL = WM_USER + 160;    // 1184, update threads -> settings window
inline constexpr UINT WM_UI_DPI_NOTIFY = WM_USER + 200;         // 1224
inline constexpr UINT WM_SHOW_SETTING_PROGRESS = 0xC00;         // 3072
inline constexpr UINT WM_LANGUAGE_CHANGED = 0xC11;              // 3089, wParam language index
inline constexpr UINT WM_DEVICE_ATTACH = 0xC12;                 // 3090, wParam interface row
inline constexpr UINT WM_DEVICE_DETACH = 0xC13;                 // 3091, wParam interface row
inline constexpr UINT WM_UPDATE_DOWNLOADED = 0xC14;             // 3092
inline constexpr UINT WM_OPEN_UPDATE_WINDOW = 0xC15;            // 3093
inline constexpr UINT WM_UPDATE_BADGE_CLEAR = 0xC16;            // 3094
inline constexpr UINT WM_SAVE_FAILED = 0xC17;                   // 3095, a file write failed (own process)
inline constexpr UINT WM_DEVICE_SILENT = 0xC18;                 // 3096, a page's device does not answer
inline constexpr UINT WM_DEVICE_PROFILE_TAKEN = 0xC19;          // 3097, a page took its device's own change
inline constexpr UINT WM_DEVICE_PROFILE_INDEX = 0xD00;          // 3328, wParam current profile
inline constexpr UINT WM_DEVICE_POWER_STATUS = 0xD01;           // 3329, wParam power status byte 4
inline constexpr UINT WM_LINK_STATE = 0xD03;                    // 3331, wParam model index, lParam 1/0
inline constexpr UINT WM_FIRMWARE_VERSION = 0xD04;              // 3332, wParam product id, lParam version
inline constexpr UINT WM_PAGE_EVENT = WM_APP + 0x31;            // a listener's event -> its page's event window

// ---- WM_COPYDATA codes (dwData) --------------------------------------------------------------------
inline constexpr ULONG_PTR COPYDATA_AUDIO_SPECTRUM = 1;   // helper -> main window, 500 x int32
inline constexpr ULONG_PTR COPYDATA_AUDIO_KEYBOARD = 2;   // helper -> main window, 6 x int32
inline constexpr ULONG_PTR COPYDATA_MODEL_LIST = 5;       // main window -> tool window, 1024 bytes
inline constexpr ULONG_PTR COPYDATA_AUDIO_STYLE = 10;     // main window -> helper, 40 bytes

// ---- Registered messages ---------------------------------------------------------------------------
// Rows of the registration table, in its order: the hook, mouse and game messages (the mouse's right
// button-down name is registered twice, as the outside hook library expects), then the program's own.
enum class RegisteredMessageId : int {
  HookKeySingleKey,
  HookKeyHitKey,
  HookKeyKbMacro,
  HookKeyMsMacro,
  HookKeyKbMacroSingle,
  HookKeyKbMacroPrevious,
  HookKeyKbMacroLater,
  HookMouSingleKey,
  HookMouHitKey,
  HookMouKbMacro,
  HookMouMsMacro,
  HookKeyMsMacroSingle,
  HookKeyMsMacroPrevious,
  HookKeyMsMacroLater,
  MouseRButtonDown,
  MouseLButtonUp,
  MouseLButtonDown,
  MouseRButtonUp,
  MouseRButtonDownAgain,
  MouseMove,
  GameStart,
  GameEnd,
  GameKill,
  GameDeath,
  ShowInstance,
  UpgradeToolStatus,
  UpdateStatus,
  LightControlState,
  LightControlRequest,
  ModelListRequest,
  AudioHelperCommand,
  Count
};

// The number of the hook and mouse rows (the first 20), which the window-message filter admits.
inline constexpr int kFilteredHookRows = 20;

// Registers every name of the table (once per process) and returns the identifier of the row.
UINT RegisteredMessageValue(RegisteredMessageId id);
// The name the row registers.
LPCWSTR RegisteredMessageName(RegisteredMessageId id);
// Registers the whole table now, and keeps the program's messages that never come from another process
// in the process's table of such messages (the program entry does this before it creates any window).
void RegisterWindowMessages();

// A registered message as a value: reads as its identifier (registering the table on first use), so
// that `uMsg == WM_SHOW_INSTANCE_MSG` reads as it would with a variable.
class RegisteredMessage {
 public:
  constexpr explicit RegisteredMessage(RegisteredMessageId id) : m_id(id) {}
  operator UINT() const { return RegisteredMessageValue(m_id); }
  UINT Value() const { return RegisteredMessageValue(m_id); }
  LPCWSTR Name() const { return RegisteredMessageName(m_id); }

 private:
  RegisteredMessageId m_id;
};

inline constexpr RegisteredMessage WM_HOOK_KEY_SINGLEKEY_MSG{RegisteredMessageId::HookKeySingleKey};
inline constexpr RegisteredMessage WM_HOOK_KEY_HITKEY_MSG{RegisteredMessageId::HookKeyHitKey};
inline constexpr RegisteredMessage WM_HOOK_KEY_KBMACRO_MSG{RegisteredMessageId::HookKeyKbMacro};
inline constexpr RegisteredMessage WM_HOOK_KEY_MSMACRO_MSG{RegisteredMessageId::HookKeyMsMacro};
inline constexpr RegisteredMessage WM_HOOK_KEY_KBMACROSINGLE_MSG{RegisteredMessageId::HookKeyKbMacroSingle};
inline constexpr RegisteredMessage WM_HOOK_KEY_KBMACROPREVIOUS_MSG{RegisteredMessageId::HookKeyKbMacroPrevious};
inline constexpr RegisteredMessage WM_HOOK_KEY_KBMACROLATER_MSG{RegisteredMessageId::HookKeyKbMacroLater};
inline constexpr RegisteredMessage WM_HOOK_MOU_SINGLEKEY_MSG{RegisteredMessageId::HookMouSingleKey};
inline constexpr RegisteredMessage WM_HOOK_MOU_HITKEY_MSG{RegisteredMessageId::HookMouHitKey};
inline constexpr RegisteredMessage WM_HOOK_MOU_KBMACRO_MSG{RegisteredMessageId::HookMouKbMacro};
inline constexpr RegisteredMessage WM_HOOK_MOU_MSMACRO_MSG{RegisteredMessageId::HookMouMsMacro};
inline constexpr RegisteredMessage WM_HOOK_KEY_MSMACROSINGLE_MSG{RegisteredMessageId::HookKeyMsMacroSingle};
inline constexpr RegisteredMessage WM_HOOK_KEY_MSMACROPREVIOUS_MSG{RegisteredMessageId::HookKeyMsMacroPrevious};
inline constexpr RegisteredMessage WM_HOOK_KEY_MSMACROLATER_MSG{RegisteredMessageId::HookKeyMsMacroLater};
inline constexpr RegisteredMessage UWM_MOUSERBUTTONDOWN_USER_MSG{RegisteredMessageId::MouseRButtonDown};
inline constexpr RegisteredMessage UWM_MOUSELBUTTONUP_USER_MSG{RegisteredMessageId::MouseLButtonUp};
inline constexpr RegisteredMessage UWM_MOUSELBUTTONDOWN_USER_MSG{RegisteredMessageId::MouseLButtonDown};
inline constexpr RegisteredMessage UWM_MOUSERBUTTONUP_USER_MSG{RegisteredMessageId::MouseRButtonUp};
inline constexpr RegisteredMessage UWM_MOUSEMOVE_USER_MSG{RegisteredMessageId::MouseMove};
inline constexpr RegisteredMessage Game_Start{RegisteredMessageId::GameStart};
inline constexpr RegisteredMessage Game_End{RegisteredMessageId::GameEnd};
inline constexpr RegisteredMessage Game_Kill{RegisteredMessageId::GameKill};
inline constexpr RegisteredMessage Game_Death{RegisteredMessageId::GameDeath};
inline constexpr RegisteredMessage WM_SHOW_INSTANCE_MSG{RegisteredMessageId::ShowInstance};
inline constexpr RegisteredMessage WM_UPGRADE_TOOL_STATUS_MSG{RegisteredMessageId::UpgradeToolStatus};
// Its wParam when the upgrade tool's run succeeded (3: it failed before the transfer, 4: progress).
inline constexpr WPARAM kUpgradeToolDone = 1;
inline constexpr RegisteredMessage WM_UPDATE_STATUS_MSG{RegisteredMessageId::UpdateStatus};
inline constexpr RegisteredMessage WM_LIGHT_CONTROL_STATE_MSG{RegisteredMessageId::LightControlState};
inline constexpr RegisteredMessage WM_LIGHT_CONTROL_REQUEST_MSG{RegisteredMessageId::LightControlRequest};
inline constexpr RegisteredMessage WM_MODEL_LIST_REQUEST_MSG{RegisteredMessageId::ModelListRequest};
inline constexpr RegisteredMessage WM_AUDIO_HELPER_COMMAND_MSG{RegisteredMessageId::AudioHelperCommand};

// The messages the window-message filter admits, in the order of the calls: the show-instance,
// upgrade-tool, update-status, light-control-state and model-list messages, then hook rows 1 to 20
// (25 calls; the second right-button-down row repeats the first identifier).
std::vector<UINT> WindowMessageFilterList();
// Admits the list with ChangeWindowMessageFilter (MSGFLT_ADD); a refused call is logged. Returns the
// number of calls that succeeded.
int AdmitFilteredWindowMessages();
