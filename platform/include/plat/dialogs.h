// The standard dialogs (MessageBoxW, GetOpenFileNameW, GetSaveFileNameW) are headless modal windows
// of class "#32770" that desktopctl (or any automation client) answers:
//   message box:  controls "text" (Static) and one Button per answer: "ok", "cancel", "yes", "no",
//                 "abort", "retry", "ignore"; click one to end the box with IDOK, IDCANCEL, ...
//                 Closing it (WM_CLOSE, SC_CLOSE) answers IDCANCEL, or IDOK for a box with only OK.
//   file dialog:  "filename" (Edit, the path; action "text"), "filter" (ComboBox, items are the
//                 filter names; action "select" by index or name), "ok" and "cancel" (Button).
// A test in one process may instead install a responder, which sees each dialog when it opens and
// answers at once (or returns std::nullopt to leave the dialog waiting for automation).
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../windows.h"

namespace plat {

enum class DialogKind { MessageBox, OpenFile, SaveFile };

struct DialogRequest {
  DialogKind kind = DialogKind::MessageBox;
  HWND hwnd = nullptr;   // the dialog window (already created, shown and modal)
  HWND owner = nullptr;
  std::wstring caption;
  std::wstring text;                 // message box text
  UINT type = 0;                     // MB_* flags of a message box
  std::vector<int> buttons;          // IDOK, IDCANCEL, ... in display order
  std::wstring fileName;             // initial file name of a file dialog
  std::wstring initialDir;
  std::wstring defaultExtension;
  std::vector<std::pair<std::wstring, std::wstring>> filters;  // (display name, pattern)
  DWORD filterIndex = 1;             // 1-based, as in OPENFILENAMEW
  DWORD flags = 0;                   // OFN_* flags
};

struct DialogAnswer {
  int button = IDOK;       // message box: the IDxxx result; file dialog: IDOK or IDCANCEL
  std::wstring fileName;   // file dialog: the chosen path (empty keeps the initial name)
  DWORD filterIndex = 0;   // file dialog: 1-based filter, 0 keeps the current one
};

using DialogResponder = std::function<std::optional<DialogAnswer>(const DialogRequest&)>;

// Process-wide; nullptr removes it.
void SetDialogResponder(DialogResponder responder);

class ScopedDialogResponder {
 public:
  explicit ScopedDialogResponder(DialogResponder responder) { SetDialogResponder(std::move(responder)); }
  ~ScopedDialogResponder() { SetDialogResponder(nullptr); }
  ScopedDialogResponder(const ScopedDialogResponder&) = delete;
  ScopedDialogResponder& operator=(const ScopedDialogResponder&) = delete;
};

}  // namespace plat
