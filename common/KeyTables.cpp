#include "KeyTables.h"

namespace {

constexpr BYTE kKey = KeyTypeKeyboard;
constexpr BYTE kConsumer = KeyTypeConsumer;

constexpr KeyFunction Consumer(WORD code, WORD usage) {
  return KeyFunction{code, kConsumer, static_cast<BYTE>(usage & 0xFF), static_cast<BYTE>(usage >> 8), 0};
}

constexpr KeyFunction Usage(WORD virtualKey, BYTE usage) { return KeyFunction{virtualKey, kKey, 0, usage, 0}; }

const KeyFunction kComboRows[] = {
    {0, kKey, 0x10, 0x12, 0}, {1, kKey, 0x10, 0x11, 0}, {2, kKey, 0x10, 0x1D, 0}, {3, kKey, 0x10, 0x16, 0},
    {4, kKey, 0x10, 0x06, 0}, {5, kKey, 0x10, 0x1B, 0}, {6, kKey, 0x10, 0x19, 0}, {7, kKey, 0x10, 0x09, 0},
    {8, kKey, 0x10, 0x04, 0}, {9, kKey, 0x10, 0x2D, 0}, {10, kKey, 0x10, 0x2E, 0},
};

const KeyFunction kShortcutRows[] = {
    {0x21, KeyTypeShortcut, 0, 0, 0}, {0x22, KeyTypeShortcut, 0, 1, 0}, {0x23, KeyTypeShortcut, 0, 2, 0},
    {0x24, KeyTypeShortcut, 0, 3, 0}, {0x25, KeyTypeShortcut, 0, 4, 0}, {0x26, KeyTypeShortcut, 0, 5, 0},
    {0x27, KeyTypeShortcut, 0, 6, 0}, {0x28, KeyTypeShortcut, 0, 7, 0}, {0x29, KeyTypeShortcut, 0, 8, 0},
};

// Rows 1 and 2 carry the middle and right button bits in the HID order, as MouseButtonTable does.
const KeyFunction kMouseKeyRows[] = {
    {0, KeyTypeMouseButton, 0x01, 0, 0},  // left
    {1, KeyTypeMouseButton, 0x04, 0, 0},  // middle
    {2, KeyTypeMouseButton, 0x02, 0, 0},  // right
    {3, KeyTypeMouseButton, 0x10, 0, 0},  // forward
    {4, KeyTypeMouseButton, 0x08, 0, 0},  // back
    {5, KeyTypeFire, 0x50, 0x02, 0},      // fire key
    {6, kKey, 0x00, 0, 0},                // shortcut key
    {7, kKey, 0x80, 0, 0},                // Win key
    {8, KeyTypeSpecial, 0x02, 0, 0},      // smart key
    {9, KeyTypeSpecial, 0x00, 0, 0},      // off
    {10, KeyTypeDpi, 3, 0, 0},            // DPI cycle
    {11, KeyTypeDpi, 1, 0, 0},            // DPI up
    {12, KeyTypeDpi, 2, 0, 0},            // DPI down
    {13, KeyTypeDpiShift, 0, 0, 0},       // DPI shift
    {14, KeyTypeShowWindow, 0, 0, 0},     // show window
};

const KeyFunction kSystemRows[] = {
    {0, KeyTypeSystem, 0x01, 0, 0}, {1, KeyTypeSystem, 0x02, 0, 0}, {2, KeyTypeSystem, 0x04, 0, 0}};

const KeyFunction kReportRateRows[] = {{0, KeyTypeReportRate, 3, 0, 0}};

const KeyFunction kMediaRows[] = {
    Consumer(0, 0x183),  Consumer(1, 0xCD),   Consumer(2, 0xB7),   Consumer(3, 0xB6),   Consumer(4, 0xB5),
    Consumer(5, 0xEA),   Consumer(6, 0xE9),   Consumer(7, 0xE2),   Consumer(8, 0x223),  Consumer(9, 0x227),
    Consumer(10, 0x226), Consumer(11, 0x224), Consumer(12, 0x225), Consumer(13, 0x22A), Consumer(14, 0x221),
    Consumer(15, 0x194), Consumer(16, 0x192), Consumer(17, 0x18A),
};

const KeyFunction kDpiRows[] = {{0, KeyTypeDpi, 1, 0, 0}, {1, KeyTypeDpi, 2, 0, 0}, {2, KeyTypeDpi, 3, 0, 0}};

const KeyFunction kKeyboardRows[] = {
    // 0-7 modifiers: left Ctrl, Shift, Alt, Win, right Ctrl, Shift, Alt, Win
    {0xA2, kKey, 0x01, 0, 0}, {0xA0, kKey, 0x02, 0, 0}, {0xA4, kKey, 0x04, 0, 0}, {0x5B, kKey, 0x08, 0, 0},
    {0xA3, kKey, 0x10, 0, 0}, {0xA1, kKey, 0x20, 0, 0}, {0xA5, kKey, 0x40, 0, 0}, {0x5C, kKey, 0x80, 0, 0},
    // 8-33 A to Z
    Usage(0x41, 0x04), Usage(0x42, 0x05), Usage(0x43, 0x06), Usage(0x44, 0x07), Usage(0x45, 0x08),
    Usage(0x46, 0x09), Usage(0x47, 0x0A), Usage(0x48, 0x0B), Usage(0x49, 0x0C), Usage(0x4A, 0x0D),
    Usage(0x4B, 0x0E), Usage(0x4C, 0x0F), Usage(0x4D, 0x10), Usage(0x4E, 0x11), Usage(0x4F, 0x12),
    Usage(0x50, 0x13), Usage(0x51, 0x14), Usage(0x52, 0x15), Usage(0x53, 0x16), Usage(0x54, 0x17),
    Usage(0x55, 0x18), Usage(0x56, 0x19), Usage(0x57, 0x1A), Usage(0x58, 0x1B), Usage(0x59, 0x1C),
    Usage(0x5A, 0x1D),
    // 34-43 1 to 9, 0
    Usage(0x31, 0x1E), Usage(0x32, 0x1F), Usage(0x33, 0x20), Usage(0x34, 0x21), Usage(0x35, 0x22),
    Usage(0x36, 0x23), Usage(0x37, 0x24), Usage(0x38, 0x25), Usage(0x39, 0x26), Usage(0x30, 0x27),
    // 44-59 Enter, Esc, BackSpace, Tab, Space, - = [ ] \ ; ' ` , . /
    Usage(0x0D, 0x28), Usage(0x1B, 0x29), Usage(0x08, 0x2A), Usage(0x09, 0x2B), Usage(0x20, 0x2C),
    Usage(0xBD, 0x2D), Usage(0xBB, 0x2E), Usage(0xDB, 0x2F), Usage(0xDD, 0x30), Usage(0xDC, 0x31),
    Usage(0xBA, 0x33), Usage(0xDE, 0x34), Usage(0xC0, 0x35), Usage(0xBC, 0x36), Usage(0xBE, 0x37),
    Usage(0xBF, 0x38),
    // 60-72 Caps Lock, F1 to F12
    Usage(0x14, 0x39), Usage(0x70, 0x3A), Usage(0x71, 0x3B), Usage(0x72, 0x3C), Usage(0x73, 0x3D),
    Usage(0x74, 0x3E), Usage(0x75, 0x3F), Usage(0x76, 0x40), Usage(0x77, 0x41), Usage(0x78, 0x42),
    Usage(0x79, 0x43), Usage(0x7A, 0x44), Usage(0x7B, 0x45),
    // 73-85 Print Screen, Scroll Lock, Pause, Insert, Home, Page Up, Delete, End, Page Down, arrows
    Usage(0x2C, 0x46), Usage(0x91, 0x47), Usage(0x13, 0x48), Usage(0x2D, 0x49), Usage(0x24, 0x4A),
    Usage(0x21, 0x4B), Usage(0x2E, 0x4C), Usage(0x23, 0x4D), Usage(0x22, 0x4E), Usage(0x27, 0x4F),
    Usage(0x25, 0x50), Usage(0x28, 0x51), Usage(0x26, 0x52),
    // 86-102 Num Lock, keypad / * - + Enter 1-9 0 .; the keypad Enter is Enter with the extended flag
    Usage(0x90, 0x53), Usage(0x6F, 0x54), Usage(0x6A, 0x55), Usage(0x6D, 0x56), Usage(0x6B, 0x57),
    Usage(0x101, 0x58), Usage(0x61, 0x59), Usage(0x62, 0x5A), Usage(0x63, 0x5B), Usage(0x64, 0x5C),
    Usage(0x65, 0x5D), Usage(0x66, 0x5E), Usage(0x67, 0x5F), Usage(0x68, 0x60), Usage(0x69, 0x61),
    Usage(0x60, 0x62), Usage(0x6E, 0x63),
    // 103 application key
    Usage(0x5D, 0x65),
    // 104-112 international keys K45, K56, K14, K107, K131, K132, K133, K150, K151
    Usage(0xE2, 0x64), Usage(0xC1, 0x87), Usage(VirtualKeyNone, 0x89), Usage(0xC2, 0x85), Usage(0xEB, 0x8B),
    Usage(VirtualKeyNone, 0x8A), Usage(VirtualKeyNone, 0x88), Usage(0xE9, 0x91), Usage(VirtualKeyNone, 0x90),
    // 113 K42 (shares its virtual key with '/')
    Usage(0xBF, 0x32),
    // 114-131 consumer keys
    Consumer(0xB7, 0x192), Consumer(0xAC, 0x223), Consumer(0xB3, 0xCD), Consumer(0xAA, 0x221),
    Consumer(0xB4, 0x18A), Consumer(0xAF, 0xE9), Consumer(0xAD, 0xE2), Consumer(0xB2, 0xB7),
    Consumer(0xAE, 0xEA), Consumer(0xAB, 0x22A), Consumer(0xA7, 0x225), Consumer(0xA6, 0x224),
    Consumer(0xB1, 0xB6), Consumer(0xB0, 0xB5), Consumer(0xB6, 0x194), Consumer(0xA8, 0x227),
    Consumer(0xA9, 0x226), Consumer(0xB5, 0x183),
    // 132-134 power, sleep, wake-up (codes of this table, not Windows keys)
    {0x103, KeyTypeSystem, 0x01, 0, 0}, {0x104, KeyTypeSystem, 0x02, 0, 0}, {0x105, KeyTypeSystem, 0x04, 0, 0},
    // 135-139 M1 to M5
    {0, KeyTypeMKey, 0xA2, 1, 0}, {0, KeyTypeMKey, 0xA2, 2, 0}, {0, KeyTypeMKey, 0xA2, 3, 0},
    {0, KeyTypeMKey, 0xA2, 4, 0}, {0, KeyTypeMKey, 0xA2, 5, 0},
    // 140-141 FN, GM
    {0, KeyTypeSpecial, 0x01, 0, 0}, {0, KeyTypeSpecial, 0x1B, 0, 0},
};
static_assert(sizeof(kKeyboardRows) / sizeof(kKeyboardRows[0]) == 142);

const KeyFunction kMouseButtonRows[] = {
    {0, KeyTypeMouseButton, 0x01, 0, 0}, {1, KeyTypeMouseButton, 0x04, 0, 0}, {2, KeyTypeMouseButton, 0x02, 0, 0},
    {3, KeyTypeMouseButton, 0x10, 0, 0}, {4, KeyTypeMouseButton, 0x08, 0, 0},
};

const KeyFunction kMouseEventRows[] = {
    {0x201, 0x10, 0x01, 0x81, 0}, {0x202, 0x10, 0x01, 0x01, 0},  // left down, up
    {0x204, 0x10, 0x02, 0x81, 0}, {0x205, 0x10, 0x02, 0x01, 0},  // right
    {0x207, 0x10, 0x04, 0x81, 0}, {0x208, 0x10, 0x04, 0x01, 0},  // middle
    {0x20B, 0x10, 0x10, 0x81, 0}, {0x20C, 0x10, 0x10, 0x01, 0},  // X button: forward
    {0x20B, 0x10, 0x08, 0x81, 0}, {0x20C, 0x10, 0x08, 0x01, 0},  // X button: back
    {4, 0x15, 0, 0x84, 0},        {4, 0x15, 0, 0x04, 0},         // horizontal movement: left, right
    {5, 0x15, 0, 0x85, 0},        {5, 0x15, 0, 0x05, 0},         // vertical movement: up, down
    {0x20A, 0x12, 0, 0, 0},                                      // wheel
};

const ScanCodeRow kScanCodeRows[] = {
    // 0-7 modifiers
    {0xA2, 0x1D, 0}, {0xA0, 0x2A, 0}, {0xA4, 0x38, 0}, {0x5B, 0x5B, 1},
    {0xA3, 0x1D, 1}, {0xA1, 0x36, 1}, {0xA5, 0x38, 1}, {0x5C, 0x5C, 1},
    // 8-33 A to Z
    {0x41, 0x1E, 0}, {0x42, 0x30, 0}, {0x43, 0x2E, 0}, {0x44, 0x20, 0}, {0x45, 0x12, 0}, {0x46, 0x21, 0},
    {0x47, 0x22, 0}, {0x48, 0x23, 0}, {0x49, 0x17, 0}, {0x4A, 0x24, 0}, {0x4B, 0x25, 0}, {0x4C, 0x26, 0},
    {0x4D, 0x32, 0}, {0x4E, 0x31, 0}, {0x4F, 0x18, 0}, {0x50, 0x19, 0}, {0x51, 0x10, 0}, {0x52, 0x13, 0},
    {0x53, 0x1F, 0}, {0x54, 0x14, 0}, {0x55, 0x16, 0}, {0x56, 0x2F, 0}, {0x57, 0x11, 0}, {0x58, 0x2D, 0},
    {0x59, 0x15, 0}, {0x5A, 0x2C, 0},
    // 34-43 1 to 9, 0
    {0x31, 0x02, 0}, {0x32, 0x03, 0}, {0x33, 0x04, 0}, {0x34, 0x05, 0}, {0x35, 0x06, 0},
    {0x36, 0x07, 0}, {0x37, 0x08, 0}, {0x38, 0x09, 0}, {0x39, 0x0A, 0}, {0x30, 0x0B, 0},
    // 44-59
    {0x0D, 0x1C, 0}, {0x1B, 0x01, 0}, {0x08, 0x0E, 0}, {0x09, 0x0F, 0}, {0x20, 0x39, 0}, {0xBD, 0x0C, 0},
    {0xBB, 0x0D, 0}, {0xDB, 0x1A, 0}, {0xDD, 0x1B, 0}, {0xDC, 0x2B, 0}, {0xBA, 0x27, 0}, {0xDE, 0x28, 0},
    {0xC0, 0x29, 0}, {0xBC, 0x33, 0}, {0xBE, 0x34, 0}, {0xBF, 0x35, 0},
    // 60-72 Caps Lock, F1 to F12
    {0x14, 0x3A, 0}, {0x70, 0x3B, 0}, {0x71, 0x3C, 0}, {0x72, 0x3D, 0}, {0x73, 0x3E, 0}, {0x74, 0x3F, 0},
    {0x75, 0x40, 0}, {0x76, 0x41, 0}, {0x77, 0x42, 0}, {0x78, 0x43, 0}, {0x79, 0x44, 0}, {0x7A, 0x57, 0},
    {0x7B, 0x58, 0},
    // 73-85 Print Screen, Scroll Lock, Pause, editing and arrow keys
    {0x2C, 0x37, 1}, {0x91, 0x46, 0}, {0x13, 0x45, 0}, {0x2D, 0x52, 1}, {0x24, 0x47, 1}, {0x21, 0x49, 1},
    {0x2E, 0x53, 1}, {0x23, 0x4F, 1}, {0x22, 0x51, 1}, {0x27, 0x4D, 1}, {0x25, 0x4B, 1}, {0x28, 0x50, 1},
    {0x26, 0x48, 1},
    // 86-102 keypad; Num Lock and Pause share 0x45 and differ by the extended flag
    {0x90, 0x45, 1}, {0x6F, 0x35, 1}, {0x6A, 0x37, 0}, {0x6D, 0x4A, 0}, {0x6B, 0x4E, 0}, {0x101, 0x1C, 1},
    {0x61, 0x4F, 0}, {0x62, 0x50, 0}, {0x63, 0x51, 0}, {0x64, 0x4B, 0}, {0x65, 0x4C, 0}, {0x66, 0x4D, 0},
    {0x67, 0x47, 0}, {0x68, 0x48, 0}, {0x69, 0x49, 0}, {0x60, 0x52, 0}, {0x6E, 0x53, 0},
    // 103 application key, 104-112 international keys
    {0x5D, 0x5D, 1}, {0xE2, 0x56, 0}, {0xC1, 0x73, 0}, {VirtualKeyNone, 0x7D, 0}, {0xC2, 0x7E, 0},
    {0xEB, 0x7B, 0}, {VirtualKeyNone, 0x79, 0}, {VirtualKeyNone, 0x70, 0}, {0xE9, 0x71, 0},
    {VirtualKeyNone, 0x72, 0},
};
static_assert(sizeof(kScanCodeRows) / sizeof(kScanCodeRows[0]) == 113);

template <size_t N>
constexpr DWORD CountOf(const KeyFunction (&)[N]) {
  return static_cast<DWORD>(N);
}

}  // namespace

const wchar_t* const KeyNameTable[KeyNameTableSize] = {
    // 0-10 combo and shortcut functions
    L"custem_open", L"custem_new", L"custem_undo", L"custem_save", L"custem_copy", L"custem_cut",
    L"custem_paste", L"custem_find", L"custem_select_all", L"custem_narrow", L"custem_magnify",
    // 11-25 mouse-key functions
    L"mouse_key_left", L"mouse_key_middle", L"mouse_key_right", L"mouse_key_forward", L"mouse_key_back",
    L"mouse_key_fire_key", L"mouse_key_shortcut_key", L"win_key_text", L"mouse_key_smart_key", L"close_text",
    L"mouse_key_DPI_loop", L"mouse_key_DPI_add", L"mouse_key_DPI_sub", L"mouse_key_DPI_shift", L"show_window",
    // 26-28 system keys
    L"system_power", L"system_sleep", L"system_wake_up",
    // 29 report-rate key
    L"mouse_key_report_loop",
    // 30-47 media and browser keys
    L"media_text", L"media_play", L"media_stop", L"media_prev", L"media_next", L"media_vol_sub",
    L"media_vol_add", L"media_mute", L"web_text", L"web_refresh", L"wed_stop", L"wed_back", L"wed_forward",
    L"wed_favorite", L"web_search", L"media_mypc", L"media_calc", L"media_mail",
    // 48 fire key
    L"mouse_key_fire_key",
    // 49-51 DPI keys
    L"mouse_key_DPI_add", L"mouse_key_DPI_sub", L"mouse_key_DPI_loop",
    // 52-55 wheel and tilt: no table rows; the key labels use them
    L"mouse_key_up_Swing", L"mouse_key_down_Swing", L"mouse_key_left_Swing", L"mouse_key_right_Swing",
    // 56-197 keyboard keys, one per KeyboardKeyTable row
    L"keyboard_key_LCtrl", L"keyboard_key_LShift", L"keyboard_key_LAlt", L"keyboard_key_LWin",
    L"keyboard_key_RCtrl", L"keyboard_key_RShift", L"keyboard_key_RAlt", L"keyboard_key_RWin",
    L"keyboard_key_A", L"keyboard_key_B", L"keyboard_key_C", L"keyboard_key_D", L"keyboard_key_E",
    L"keyboard_key_F", L"keyboard_key_G", L"keyboard_key_H", L"keyboard_key_I", L"keyboard_key_J",
    L"keyboard_key_K", L"keyboard_key_L", L"keyboard_key_M", L"keyboard_key_N", L"keyboard_key_O",
    L"keyboard_key_P", L"keyboard_key_Q", L"keyboard_key_R", L"keyboard_key_S", L"keyboard_key_T",
    L"keyboard_key_U", L"keyboard_key_V", L"keyboard_key_W", L"keyboard_key_X", L"keyboard_key_Y",
    L"keyboard_key_Z", L"keyboard_key_1", L"keyboard_key_2", L"keyboard_key_3", L"keyboard_key_4",
    L"keyboard_key_5", L"keyboard_key_6", L"keyboard_key_7", L"keyboard_key_8", L"keyboard_key_9",
    L"keyboard_key_0", L"keyboard_key_Enter", L"keyboard_key_Esc", L"keyboard_key_BackSpace",
    L"keyboard_key_Tab", L"keyboard_key_Space", L"keyboard_key_-", L"keyboard_key_=", L"keyboard_key_[",
    L"keyboard_key_]", L"keyboard_key_xiegang", L"keyboard_key_;", L"keyboard_key_'", L"keyboard_key_`",
    L"keyboard_key_<", L"keyboard_key_.", L"keyboard_key_/", L"keyboard_key_Caplk", L"keyboard_key_F1",
    L"keyboard_key_F2", L"keyboard_key_F3", L"keyboard_key_F4", L"keyboard_key_F5", L"keyboard_key_F6",
    L"keyboard_key_F7", L"keyboard_key_F8", L"keyboard_key_F9", L"keyboard_key_F10", L"keyboard_key_F11",
    L"keyboard_key_F12", L"keyboard_key_Print Scr", L"keyboard_key_Scroll Lock", L"keyboard_key_Pause",
    L"keyboard_key_Insert", L"keyboard_key_Home", L"keyboard_key_Page Up", L"keyboard_key_Delete",
    L"keyboard_key_End", L"keyboard_key_Page Down", L"keyboard_key_Right", L"keyboard_key_Left",
    L"keyboard_key_Down", L"keyboard_key_Up", L"keyboard_key_Num Lock", L"keyboard_key_Num /",
    L"keyboard_key_Num *", L"keyboard_key_Num -", L"keyboard_key_Num +", L"keyboard_key_Num Enter",
    L"keyboard_key_Num 1", L"keyboard_key_Num 2", L"keyboard_key_Num 3", L"keyboard_key_Num 4",
    L"keyboard_key_Num 5", L"keyboard_key_Num 6", L"keyboard_key_Num 7", L"keyboard_key_Num 8",
    L"keyboard_key_Num 9", L"keyboard_key_Num 0", L"keyboard_key_Decimal", L"keyboard_key_App",
    L"keyboard_key_K45", L"keyboard_key_K56", L"keyboard_key_K14", L"keyboard_key_K107", L"keyboard_key_K131",
    L"keyboard_key_K132", L"keyboard_key_K133", L"keyboard_key_K150", L"keyboard_key_K151", L"keyboard_key_K42",
    L"keyboard_key_Launch App2", L"keyboard_key_Browaer Home", L"keyboard_key_Media Play Pause",
    L"keyboard_key_Browser Search", L"keyboard_key_Launch Mail", L"keyboard_key_Volume Up",
    L"keyboard_key_Volume Mute", L"keyboard_key_Media Stop", L"keyboard_key_Volume Down",
    L"keyboard_key_Browser Favorites", L"keyboard_key_Browser ForWard", L"keyboard_key_Browser Back",
    L"keyboard_key_Media Prev Track", L"keyboard_key_Media Next Track", L"keyboard_key_Computer",
    L"keyboard_key_Browser Refresh", L"wed_stop", L"keyboard_key_Launch Media Select", L"keyboard_key_Power",
    L"keyboard_key_Sleep", L"keyboard_key_Wakeup", L"keyboard_key_M1", L"keyboard_key_M2", L"keyboard_key_M3",
    L"keyboard_key_M4", L"keyboard_key_M5", L"keyboard_key_FN", L"keyboard_key_GM",
    // 198 names no row
    L"keyboard_key_COLOR",
    // 199-203 mouse buttons
    L"mouse_key_left", L"mouse_key_middle", L"mouse_key_right", L"mouse_key_forward", L"mouse_key_back",
    // 204-218 macro mouse events, 219 names no row
    L"mouse_key_left", L"mouse_key_left", L"mouse_key_right", L"mouse_key_right", L"mouse_key_middle",
    L"mouse_key_middle", L"mouse_key_forward", L"mouse_key_forward", L"mouse_key_back", L"mouse_key_back",
    L"mouse_move_to_left_text", L"mouse_move_to_right_text", L"mouse_move_to_up_text",
    L"mouse_move_to_down_text", L"mouse_cursor_text", L"mouse_text",
};

const wchar_t* const GunNameTable[GunNameTableSize] = {L"gun_1_txt", L"gun_2_txt", L"gun_3_txt", L"gun_4_txt"};

const KeyFunctionTable ComboKeyTable = {CountOf(kComboRows), kComboRows, 0};
const KeyFunctionTable ShortcutKeyTable = {CountOf(kShortcutRows), kShortcutRows, 0};
const KeyFunctionTable MouseKeyTable = {CountOf(kMouseKeyRows), kMouseKeyRows, 11};
const KeyFunctionTable SystemKeyTable = {CountOf(kSystemRows), kSystemRows, 26};
const KeyFunctionTable ReportRateKeyTable = {CountOf(kReportRateRows), kReportRateRows, 29};
const KeyFunctionTable MediaKeyTable = {CountOf(kMediaRows), kMediaRows, 30};
const KeyFunctionTable DpiKeyTable = {CountOf(kDpiRows), kDpiRows, 49};
const KeyFunctionTable KeyboardKeyTable = {CountOf(kKeyboardRows), kKeyboardRows, 56};
const KeyFunctionTable MouseButtonTable = {CountOf(kMouseButtonRows), kMouseButtonRows, 199};
const KeyFunctionTable MouseEventTable = {CountOf(kMouseEventRows), kMouseEventRows, 204};

const ScanCodeTableData ScanCodeTable = {static_cast<DWORD>(sizeof(kScanCodeRows) / sizeof(kScanCodeRows[0])),
                                         kScanCodeRows};

int KeyFunctionTable::FindFunction(const KeyFunction& function) const {
  for (DWORD row = 0; row < Count; ++row) {
    if (Rows[row].IsSameFunction(function)) return static_cast<int>(row);
  }
  return -1;
}

int KeyFunctionTable::FindFunction(BYTE type, BYTE p1, BYTE p2) const {
  return FindFunction(KeyFunction{0, type, p1, p2, 0});
}

int KeyFunctionTable::FindCode(WORD code, int from) const {
  for (DWORD row = from < 0 ? 0 : static_cast<DWORD>(from); row < Count; ++row) {
    if (Rows[row].Code == code) return static_cast<int>(row);
  }
  return -1;
}

const wchar_t* KeyFunctionTable::NameOf(int row) const {
  if (row < 0 || static_cast<DWORD>(row) >= Count) return nullptr;
  int index = NameBase + row;
  return index < KeyNameTableSize ? KeyNameTable[index] : nullptr;
}

int ScanCodeTableData::Find(BYTE scanCode, bool extended) const {
  BYTE flag = extended ? 1 : 0;
  for (DWORD row = 0; row < Count; ++row) {
    if (Rows[row].ScanCode == scanCode && Rows[row].Extended == flag) return static_cast<int>(row);
  }
  return -1;
}
