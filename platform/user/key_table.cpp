// Virtual keys: names (for desktopctl), set-1 scan codes and the extended flag (for KBDLLHOOKSTRUCT).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../include/plat/input_source.h"

namespace plat {
namespace {

struct KeyRow {
  DWORD vk;
  DWORD scan;
  bool extended;
  const char* name;
};

// clang-format off
constexpr KeyRow kKeys[] = {
  {VK_BACK, 0x0E, false, "BACK"}, {VK_TAB, 0x0F, false, "TAB"}, {VK_RETURN, 0x1C, false, "RETURN"},
  {VK_SHIFT, 0x2A, false, "SHIFT"}, {VK_CONTROL, 0x1D, false, "CONTROL"}, {VK_MENU, 0x38, false, "MENU"},
  {VK_PAUSE, 0x45, false, "PAUSE"}, {VK_CAPITAL, 0x3A, false, "CAPITAL"}, {VK_ESCAPE, 0x01, false, "ESCAPE"},
  {VK_SPACE, 0x39, false, "SPACE"}, {VK_PRIOR, 0x49, true, "PRIOR"}, {VK_NEXT, 0x51, true, "NEXT"},
  {VK_END, 0x4F, true, "END"}, {VK_HOME, 0x47, true, "HOME"}, {VK_LEFT, 0x4B, true, "LEFT"},
  {VK_UP, 0x48, true, "UP"}, {VK_RIGHT, 0x4D, true, "RIGHT"}, {VK_DOWN, 0x50, true, "DOWN"},
  {VK_SNAPSHOT, 0x37, true, "SNAPSHOT"}, {VK_INSERT, 0x52, true, "INSERT"}, {VK_DELETE, 0x53, true, "DELETE"},
  {'0', 0x0B, false, "0"}, {'1', 0x02, false, "1"}, {'2', 0x03, false, "2"}, {'3', 0x04, false, "3"},
  {'4', 0x05, false, "4"}, {'5', 0x06, false, "5"}, {'6', 0x07, false, "6"}, {'7', 0x08, false, "7"},
  {'8', 0x09, false, "8"}, {'9', 0x0A, false, "9"},
  {'A', 0x1E, false, "A"}, {'B', 0x30, false, "B"}, {'C', 0x2E, false, "C"}, {'D', 0x20, false, "D"},
  {'E', 0x12, false, "E"}, {'F', 0x21, false, "F"}, {'G', 0x22, false, "G"}, {'H', 0x23, false, "H"},
  {'I', 0x17, false, "I"}, {'J', 0x24, false, "J"}, {'K', 0x25, false, "K"}, {'L', 0x26, false, "L"},
  {'M', 0x32, false, "M"}, {'N', 0x31, false, "N"}, {'O', 0x18, false, "O"}, {'P', 0x19, false, "P"},
  {'Q', 0x10, false, "Q"}, {'R', 0x13, false, "R"}, {'S', 0x1F, false, "S"}, {'T', 0x14, false, "T"},
  {'U', 0x16, false, "U"}, {'V', 0x2F, false, "V"}, {'W', 0x11, false, "W"}, {'X', 0x2D, false, "X"},
  {'Y', 0x15, false, "Y"}, {'Z', 0x2C, false, "Z"},
  {VK_LWIN, 0x5B, true, "LWIN"}, {VK_RWIN, 0x5C, true, "RWIN"}, {VK_APPS, 0x5D, true, "APPS"},
  {VK_NUMPAD0, 0x52, false, "NUMPAD0"}, {VK_NUMPAD1, 0x4F, false, "NUMPAD1"}, {VK_NUMPAD2, 0x50, false, "NUMPAD2"},
  {VK_NUMPAD3, 0x51, false, "NUMPAD3"}, {VK_NUMPAD4, 0x4B, false, "NUMPAD4"}, {VK_NUMPAD5, 0x4C, false, "NUMPAD5"},
  {VK_NUMPAD6, 0x4D, false, "NUMPAD6"}, {VK_NUMPAD7, 0x47, false, "NUMPAD7"}, {VK_NUMPAD8, 0x48, false, "NUMPAD8"},
  {VK_NUMPAD9, 0x49, false, "NUMPAD9"}, {VK_MULTIPLY, 0x37, false, "MULTIPLY"}, {VK_ADD, 0x4E, false, "ADD"},
  {VK_SUBTRACT, 0x4A, false, "SUBTRACT"}, {VK_DECIMAL, 0x53, false, "DECIMAL"}, {VK_DIVIDE, 0x35, true, "DIVIDE"},
  {VK_F1, 0x3B, false, "F1"}, {VK_F2, 0x3C, false, "F2"}, {VK_F3, 0x3D, false, "F3"}, {VK_F4, 0x3E, false, "F4"},
  {VK_F5, 0x3F, false, "F5"}, {VK_F6, 0x40, false, "F6"}, {VK_F7, 0x41, false, "F7"}, {VK_F8, 0x42, false, "F8"},
  {VK_F9, 0x43, false, "F9"}, {VK_F10, 0x44, false, "F10"}, {VK_F11, 0x57, false, "F11"}, {VK_F12, 0x58, false, "F12"},
  {VK_NUMLOCK, 0x45, true, "NUMLOCK"}, {VK_SCROLL, 0x46, false, "SCROLL"},
  {VK_LSHIFT, 0x2A, false, "LSHIFT"}, {VK_RSHIFT, 0x36, false, "RSHIFT"},
  {VK_LCONTROL, 0x1D, false, "LCONTROL"}, {VK_RCONTROL, 0x1D, true, "RCONTROL"},
  {VK_LMENU, 0x38, false, "LMENU"}, {VK_RMENU, 0x38, true, "RMENU"},
  {VK_VOLUME_MUTE, 0x20, true, "VOLUME_MUTE"}, {VK_VOLUME_DOWN, 0x2E, true, "VOLUME_DOWN"},
  {VK_VOLUME_UP, 0x30, true, "VOLUME_UP"}, {VK_MEDIA_NEXT_TRACK, 0x19, true, "MEDIA_NEXT_TRACK"},
  {VK_MEDIA_PREV_TRACK, 0x10, true, "MEDIA_PREV_TRACK"}, {VK_MEDIA_STOP, 0x24, true, "MEDIA_STOP"},
  {VK_MEDIA_PLAY_PAUSE, 0x22, true, "MEDIA_PLAY_PAUSE"},
  {VK_OEM_1, 0x27, false, "OEM_1"}, {VK_OEM_PLUS, 0x0D, false, "OEM_PLUS"}, {VK_OEM_COMMA, 0x33, false, "OEM_COMMA"},
  {VK_OEM_MINUS, 0x0C, false, "OEM_MINUS"}, {VK_OEM_PERIOD, 0x34, false, "OEM_PERIOD"}, {VK_OEM_2, 0x35, false, "OEM_2"},
  {VK_OEM_3, 0x29, false, "OEM_3"}, {VK_OEM_4, 0x1A, false, "OEM_4"}, {VK_OEM_5, 0x2B, false, "OEM_5"},
  {VK_OEM_6, 0x1B, false, "OEM_6"}, {VK_OEM_7, 0x28, false, "OEM_7"}, {VK_OEM_102, 0x56, false, "OEM_102"},
};
// clang-format on

struct Alias {
  const char* name;
  DWORD vk;
};
constexpr Alias kAliases[] = {{"ENTER", VK_RETURN}, {"ESC", VK_ESCAPE}, {"BACKSPACE", VK_BACK}, {"CTRL", VK_CONTROL},
                              {"ALT", VK_MENU}, {"CAPSLOCK", VK_CAPITAL}, {"PAGEUP", VK_PRIOR},
                              {"PAGEDOWN", VK_NEXT}, {"DEL", VK_DELETE}, {"INS", VK_INSERT}, {"WIN", VK_LWIN},
                              {"SCROLLLOCK", VK_SCROLL}, {"LCTRL", VK_LCONTROL}, {"RCTRL", VK_RCONTROL},
                              {"LALT", VK_LMENU}, {"RALT", VK_RMENU}};

const KeyRow* RowOf(DWORD vk) {
  for (auto& r : kKeys)
    if (r.vk == vk) return &r;
  return nullptr;
}

}  // namespace

KeyEvent KeyEventFor(DWORD vk, bool up) {
  KeyEvent e;
  e.vk = vk;
  e.up = up;
  if (auto* r = RowOf(vk)) {
    e.scanCode = r->scan;
    if (r->extended) e.flags |= LLKHF_EXTENDED;
  }
  return e;
}

bool VirtualKeyFromName(const std::string& name, DWORD* vk) {
  if (name.empty()) return false;
  std::string n;
  for (char c : name) n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (n.rfind("VK_", 0) == 0) n = n.substr(3);
  if (n.size() > 2 && n[0] == '0' && n[1] == 'X') {
    char* end = nullptr;
    unsigned long v = std::strtoul(n.c_str() + 2, &end, 16);
    if (*end || v == 0 || v > 0xFE) return false;
    *vk = static_cast<DWORD>(v);
    return true;
  }
  for (auto& r : kKeys)
    if (n == r.name) {
      *vk = r.vk;
      return true;
    }
  for (auto& a : kAliases)
    if (n == a.name) {
      *vk = a.vk;
      return true;
    }
  return false;
}

std::string VirtualKeyName(DWORD vk) {
  if (auto* r = RowOf(vk)) return r->name;
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(vk & 0xFF));
  return buf;
}

}  // namespace plat

UINT WINAPI MapVirtualKeyW(UINT code, UINT mapType) {
  using plat::kKeys;
  switch (mapType) {
    case MAPVK_VK_TO_VSC:
      if (auto* r = plat::RowOf(code)) return r->scan;
      return 0;
    case MAPVK_VSC_TO_VK:
      for (auto& r : kKeys)
        if (r.scan == code && !r.extended && r.vk != VK_SHIFT && r.vk != VK_CONTROL && r.vk != VK_MENU &&
            !(r.vk >= VK_NUMPAD0 && r.vk <= VK_DIVIDE))
          return r.vk;
      return 0;
    case MAPVK_VK_TO_CHAR:
      if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || code == VK_SPACE) return code;
      return 0;
    default:
      return 0;
  }
}
