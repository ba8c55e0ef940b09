#include "FlashliftResources.h"

#include <afxwin.h>
#include <commctrl.h>
#include <plat/resources.h>

#include <vector>

#include "Resource.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

using Bytes = std::vector<BYTE>;

void PutWord(Bytes& out, size_t at, size_t value) {
  out[at] = static_cast<BYTE>(value & 0xFF);
  out[at + 1] = static_cast<BYTE>((value >> 8) & 0xFF);
}

void AppendDword(Bytes& out, DWORD value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>((value >> shift) & 0xFF));
}

// UTF-16, little endian, with its terminating zero (the texts here are ASCII).
Bytes Utf16(const wchar_t* text) {
  Bytes out;
  for (const wchar_t* c = text;; ++c) {
    out.push_back(static_cast<BYTE>(*c & 0xFF));
    out.push_back(static_cast<BYTE>((*c >> 8) & 0xFF));
    if (*c == L'\0') break;
  }
  return out;
}

// One block of the version resource: its length, its value's length (characters for text, bytes
// otherwise), its type (1 text, 0 binary), its key, the value and the child blocks, each of these
// starting on a 32-bit boundary. The length leaves out padding after the last part.
Bytes VersionBlock(const wchar_t* key, const Bytes& value, size_t valueLength, WORD type,
                   const std::vector<Bytes>& children = {}) {
  Bytes block(6, 0);
  const Bytes name = Utf16(key);
  block.insert(block.end(), name.begin(), name.end());
  auto align = [&block] {
    while (block.size() % 4 != 0) block.push_back(0);
  };
  if (!value.empty()) {
    align();
    block.insert(block.end(), value.begin(), value.end());
  }
  for (const Bytes& child : children) {
    align();
    block.insert(block.end(), child.begin(), child.end());
  }
  PutWord(block, 0, block.size());
  PutWord(block, 2, valueLength);
  PutWord(block, 4, type);
  return block;
}

Bytes TextBlock(const wchar_t* key, const wchar_t* text) {
  const Bytes value = Utf16(text);
  return VersionBlock(key, value, value.size() / 2, 1);
}

Bytes VersionResource() {
  constexpr DWORD kVersionMs = (1u << 16) | 1u;  // 1.1
  constexpr DWORD kVersionLs = 0;                 // .0.0
  Bytes fixed;
  for (DWORD field : {0xFEEF04BDu, 0x00010000u, kVersionMs, kVersionLs, kVersionMs, kVersionLs,
                      0x3Fu,         // flags mask
                      0u,            // flags
                      0x00040004u,   // Windows NT, 32-bit Windows
                      1u,            // an application
                      0u, 0u, 0u})   // subtype, date
    AppendDword(fixed, field);
  Bytes translation;
  for (WORD part : {WORD{0x0804}, WORD{1200}}) {  // Chinese (simplified), Unicode
    translation.push_back(static_cast<BYTE>(part & 0xFF));
    translation.push_back(static_cast<BYTE>(part >> 8));
  }
  const Bytes strings = VersionBlock(L"080404b0", {}, 0, 1,
                                     {TextBlock(L"FileVersion", L"1.1.0.0"), TextBlock(L"ProductName", L"Brelvo"),
                                      TextBlock(L"ProductVersion", L"1.1.0.0")});
  return VersionBlock(L"VS_VERSION_INFO", fixed, fixed.size(), 0,
                      {VersionBlock(L"StringFileInfo", {}, 0, 1, {strings}),
                       VersionBlock(L"VarFileInfo", {}, 0, 1,
                                    {VersionBlock(L"Translation", translation, translation.size(), 0)})});
}

}  // namespace

// Built here rather than as globals: the application object registers them during static start-up.
void RegisterFlashliftResources() {
  const AfxDialogTemplate kMainDialog = {
    IDD_FLASHLIFT_DIALOG,
    L"Brelvo",
    L"MS Shell Dlg",
    9,
    DS_SETFONT | DS_FIXEDSYS | DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
    WS_EX_APPWINDOW,
    0, 0, 207, 110,
    {
        {L"Button", -1, L"", kChild | BS_GROUPBOX, 0, 3, 0, 200, 105},
        {L"Static", -1, L"upgrade progress:", kChild | SS_LEFT, 0, 12, 10, 58, 8},
        {PROGRESS_CLASSW, IDC_PROGRESS_UPGRADE, L"", kChild | PBS_SMOOTH | WS_BORDER, 0, 75, 11, 122, 7},
        {L"Edit", IDC_EDIT_LOG, L"",
         kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL, 0, 9, 21, 189,
         56},
        {L"Button", IDC_BUTTON_START, L"start upgrade", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 10, 85, 104, 14},
        {L"Button", IDC_BUTTON_CLEAR, L"clear", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 151, 85, 48, 14},
    },
};

  const AfxDialogTemplate kAboutDialog = {
    IDD_ABOUTBOX,
    L"关于 Flashlift",
    L"MS Shell Dlg",
    8,
    DS_SETFONT | DS_FIXEDSYS | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    0,
    0, 0, 170, 62,
    {
        {L"Static", IDR_MAINFRAME, L"", kChild | SS_ICON, 0, 14, 14, 21, 20},
        {L"Static", -1, L"Flashlift，1.1.0.0 版", kChild | SS_LEFT, 0, 42, 14, 114, 8},
        {L"Static", -1, L"Brelvo", kChild | SS_LEFT, 0, 42, 26, 114, 8},
        {L"Button", IDOK, L"确定", kChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 113, 41, 50, 14},
    },
};

  AfxRegisterDialogTemplate(kMainDialog);
  AfxRegisterDialogTemplate(kAboutDialog);
  plat::RegisterStringResource(IDS_ABOUTBOX, L"关于 Flashlift(&A)...");
  plat::RegisterResource(MAKEINTRESOURCEW(IDR_VERSION_TYPE), IDR_VERSION, VersionResource());
}
