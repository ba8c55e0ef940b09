// MessageBoxW, GetOpenFileNameW and GetSaveFileNameW: headless modal windows of class "#32770" that
// automation (desktopctl) or an in-process responder answers. The owner is disabled while one runs.
#include <sys/stat.h>

#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "../include/commdlg.h"
#include "../include/plat/automation.h"
#include "../include/plat/caught_error.h"
#include "../include/plat/desktop_bus.h"
#include "../include/plat/desktop_dir.h"
#include "../include/plat/dialogs.h"
#include "user_state.h"

#ifndef FNERR_BUFFERTOOSMALL
#define FNERR_BUFFERTOOSMALL 0x3003
#endif
#ifndef CDERR_INITIALIZATION
#define CDERR_INITIALIZATION 0x0002
#endif

namespace plat::user {
namespace {

struct ButtonInfo {
  int id;
  const wchar_t* name;
  const wchar_t* text;
};
constexpr ButtonInfo kButtons[] = {{IDOK, L"ok", L"OK"},          {IDCANCEL, L"cancel", L"Cancel"},
                                   {IDABORT, L"abort", L"Abort"}, {IDRETRY, L"retry", L"Retry"},
                                   {IDIGNORE, L"ignore", L"Ignore"}, {IDYES, L"yes", L"Yes"},
                                   {IDNO, L"no", L"No"}};

const ButtonInfo* ButtonById(int id) {
  for (auto& b : kButtons)
    if (b.id == id) return &b;
  return nullptr;
}

std::vector<int> ButtonsFor(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

std::mutex& ResponderMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
DialogResponder& Responder() {
  static DialogResponder* r = new DialogResponder;
  return *r;
}

thread_local DWORD t_commDlgError = 0;

class StandardDialog : public AutomationProvider {
 public:
  DialogRequest request;
  HWND hwnd = nullptr;
  bool ended = false;
  int result = 0;
  std::wstring fileName;
  OPENFILENAMEW* ofn = nullptr;
  DWORD extendedError = 0;

  bool IsFileDialog() const { return request.kind != DialogKind::MessageBox; }

  // What closing the window answers; 0 when the box cannot be closed (Yes/No without Cancel).
  int CloseResult() const {
    if (IsFileDialog()) return IDCANCEL;
    for (int b : request.buttons)
      if (b == IDCANCEL) return IDCANCEL;
    if (request.buttons.size() == 1 && request.buttons[0] == IDOK) return IDOK;
    return 0;
  }

  void End(int r) {
    ended = true;
    result = r;
    PostMessageW(hwnd, WM_NULL, 0, 0);  // wakes the modal loop
  }

  // The save dialog's question before an existing file is replaced (OFN_OVERWRITEPROMPT) is asked from
  // the dialog's own queue, after the answer that chose the name has returned.
  static constexpr UINT kConfirmReplace = WM_APP + 0x732;
  std::wstring pendingName;
  bool pendingFromResponder = false;

  // The chosen name checked as the dialog would: false (and *error) when the dialog stays open on it.
  bool Accept(std::string* error, bool fromResponder = false) try {
    std::wstring name = fileName;
    if (name.empty()) {
      if (error) *error = "no file name";
      return false;
    }
    bool absolute = name[0] == L'/' || name[0] == L'\\' || (name.size() > 1 && name[1] == L':');
    if (!absolute && !request.initialDir.empty()) {
      std::wstring dir = request.initialDir;
      if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
      name = dir + name;
    }
    size_t slash = name.find_last_of(L"\\/");
    size_t base = slash == std::wstring::npos ? 0 : slash + 1;
    if (!request.defaultExtension.empty() && name.find(L'.', base) == std::wstring::npos)
      name += L"." + request.defaultExtension;
    struct stat st;
    const bool there = stat(ToNativePath(name.c_str()).c_str(), &st) == 0;
    // The name of a folder opens that folder in the dialog: it is never the dialog's answer.
    if (there && S_ISDIR(st.st_mode)) {
      if (error) *error = "a folder, not a file: " + ToUtf8(name);
      return false;
    }
    if (request.kind == DialogKind::OpenFile && (request.flags & OFN_FILEMUSTEXIST) && !there) {
      if (error) *error = "file does not exist: " + ToUtf8(name);
      return false;
    }
    if (request.kind == DialogKind::SaveFile && (request.flags & OFN_OVERWRITEPROMPT) && there) {
      pendingName = name;
      pendingFromResponder = fromResponder;
      PostMessageW(hwnd, kConfirmReplace, 0, 0);
      return true;
    }
    return Finish(name);
  } catch (const std::exception&) {
    CaughtError("file dialog");
    if (error) *error = "the name could not be checked";
    return false;
  }

  // Yes replaces the file; No goes back to the dialog, or cancels it when a responder chose the name.
  void ConfirmReplace() {
    const std::wstring name = std::move(pendingName);
    pendingName.clear();
    const size_t slash = name.find_last_of(L"\\/");
    const std::wstring base = slash == std::wstring::npos ? name : name.substr(slash + 1);
    const int answer = MessageBoxW(hwnd, (base + L" already exists.\nDo you want to replace it?").c_str(),
                                   L"Confirm Save As", MB_YESNO | MB_ICONWARNING);
    if (answer == IDYES)
      Finish(name);
    else if (pendingFromResponder)
      End(IDCANCEL);
  }

  bool Finish(const std::wstring& name) {
    const size_t slash = name.find_last_of(L"\\/");
    const size_t base = slash == std::wstring::npos ? 0 : slash + 1;
    if (name.size() + 1 > ofn->nMaxFile) {
      extendedError = FNERR_BUFFERTOOSMALL;
      if (ofn->nMaxFile >= 1) ofn->lpstrFile[0] = static_cast<wchar_t>(std::min<size_t>(name.size() + 1, 0xFFFF));
      End(IDCANCEL);
      return true;
    }
    std::wmemcpy(ofn->lpstrFile, name.c_str(), name.size() + 1);
    ofn->nFileOffset = static_cast<WORD>(base);
    size_t dot = name.find_last_of(L'.');
    ofn->nFileExtension = static_cast<WORD>(dot != std::wstring::npos && dot >= base ? dot + 1 : 0);
    ofn->nFilterIndex = request.filterIndex;
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
      std::wstring title = name.substr(base);
      size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
      std::wmemcpy(ofn->lpstrFileTitle, title.c_str(), n);
      ofn->lpstrFileTitle[n] = 0;
    }
    End(IDOK);
    return true;
  }

  AutomationNode Tree() override {
    AutomationNode root;
    root.cls = L"#32770";
    root.text = request.caption;
    if (IsFileDialog()) {
      AutomationNode edit;
      edit.name = L"filename";
      edit.cls = L"Edit";
      edit.text = edit.value = fileName;
      root.children.push_back(edit);
      AutomationNode combo;
      combo.name = L"filter";
      combo.cls = L"ComboBox";
      combo.value = std::to_wstring(request.filterIndex > 0 ? request.filterIndex - 1 : 0);
      for (size_t i = 0; i < request.filters.size(); ++i) {
        AutomationNode item;
        item.name = std::to_wstring(i);
        item.cls = L"ListItem";
        item.text = request.filters[i].first;
        item.value = request.filters[i].second;
        item.selected = i + 1 == request.filterIndex;
        if (item.selected) combo.text = item.text;
        combo.children.push_back(item);
      }
      root.children.push_back(combo);
      AutomationNode ok;
      ok.name = L"ok";
      ok.cls = L"Button";
      ok.text = request.kind == DialogKind::OpenFile ? L"Open" : L"Save";
      root.children.push_back(ok);
      AutomationNode cancel;
      cancel.name = L"cancel";
      cancel.cls = L"Button";
      cancel.text = L"Cancel";
      root.children.push_back(cancel);
    } else {
      AutomationNode text;
      text.name = L"text";
      text.cls = L"Static";
      text.text = request.text;
      root.children.push_back(text);
      for (int b : request.buttons) {
        AutomationNode n;
        n.name = ButtonById(b)->name;
        n.cls = L"Button";
        n.text = ButtonById(b)->text;
        root.children.push_back(n);
      }
    }
    return root;
  }

  bool Perform(const std::wstring& control, const std::string& action, const std::wstring& argument,
               std::string* error) override {
    std::wstring c = Lower(control);
    if (ended) {
      if (error) *error = "the dialog has ended";
      return false;
    }
    if (IsFileDialog()) {
      if (c == L"filename" && (action == "text" || action == "value")) {
        fileName = argument;
        return true;
      }
      if (c == L"filter" && (action == "select" || action == "value")) {
        for (size_t i = 0; i < request.filters.size(); ++i)
          if (argument == std::to_wstring(i) || EqualNoCase(argument, request.filters[i].first)) {
            request.filterIndex = static_cast<DWORD>(i + 1);
            return true;
          }
        if (error) *error = "no filter " + ToUtf8(argument);
        return false;
      }
      if (c == L"ok" && action == "click") return Accept(error);
      if (c == L"cancel" && action == "click") {
        End(IDCANCEL);
        return true;
      }
    } else if (action == "click") {
      for (int b : request.buttons)
        if (c == ButtonById(b)->name) {
          End(b);
          return true;
        }
    }
    if (error) *error = "no control " + ToUtf8(control) + " for " + action;
    return false;
  }
};

LRESULT CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* box = reinterpret_cast<StandardDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return TRUE;
  }
  if (box) {
    bool closing = msg == WM_CLOSE || (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) ||
                   (msg == WM_KEYDOWN && wParam == VK_ESCAPE);
    if (closing) {
      if (int r = box->CloseResult()) box->End(r);
      return 0;
    }
    if (msg == StandardDialog::kConfirmReplace) {
      if (!box->ended && !box->pendingName.empty()) box->ConfirmReplace();
      return 0;
    }
    if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
      if (box->IsFileDialog()) box->Accept(nullptr);
      else box->End(box->request.buttons.front());
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

const wchar_t* DialogClass() {
  static const wchar_t* name = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DialogProc;
    wc.lpszClassName = L"#32770";
    if (RegisterClassExW(&wc)) return L"#32770";
    // Someone else took the dialog class name: ours still answers under a name of its own.
    wc.lpszClassName = L"#32770.user";
    RegisterClassExW(&wc);
    return L"#32770.user";
  }();
  return name;
}

// Creates, shows, answers (responder or automation) and destroys the dialog.
void RunDialog(StandardDialog& box, HWND owner) {
  HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  if (owner && !root) root = owner;  // a window of another process
  box.hwnd = CreateWindowExW(WS_EX_DLGMODALFRAME, DialogClass(), box.request.caption.c_str(),
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0, 360, 160, root, nullptr, nullptr,
                             &box);
  if (!box.hwnd) {
    box.result = 0;
    return;
  }
  box.request.hwnd = box.hwnd;
  box.request.owner = root;
  RegisterAutomationProvider(box.hwnd, &box);
  SetWindowModal(box.hwnd, true);
  bool disabledOwner = root && !IsForeignHwnd(root) && IsWindowEnabled(root);
  if (disabledOwner) EnableWindow(root, FALSE);

  DialogResponder responder;
  {
    std::lock_guard<std::mutex> lk(ResponderMutex());
    responder = Responder();
  }
  if (responder) {
    if (auto answer = responder(box.request)) {
      if (box.IsFileDialog()) {
        if (!answer->fileName.empty()) box.fileName = answer->fileName;
        if (answer->filterIndex) box.request.filterIndex = answer->filterIndex;
        if (answer->button == IDOK) {
          std::string error;
          if (!box.Accept(&error, true)) {
            OutputDebugStringA(("file dialog: answer refused: " + error).c_str());
            box.End(IDCANCEL);
          }
        } else {
          box.End(IDCANCEL);
        }
      } else {
        box.End(answer->button);
      }
    }
  }
  while (!box.ended) {
    MSG m;
    BOOL r = GetMessageW(&m, nullptr, 0, 0);
    if (r == 0) {  // the program is quitting: the dialog ends and the quit goes on to the outer loop
      PostQuitMessage(static_cast<int>(m.wParam));
      box.result = box.IsFileDialog() ? IDCANCEL : box.CloseResult();
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  if (disabledOwner) EnableWindow(root, TRUE);
  RegisterAutomationProvider(box.hwnd, nullptr);
  DestroyWindow(box.hwnd);
}

std::wstring DebugText(const std::wstring& s) { return s.size() > 200 ? s.substr(0, 200) + L"..." : s; }

BOOL FileDialog(LPOPENFILENAMEW ofn, DialogKind kind) {
  t_commDlgError = 0;
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) {
    t_commDlgError = CDERR_INITIALIZATION;
    return FALSE;
  }
  StandardDialog box;
  box.ofn = ofn;
  box.request.kind = kind;
  box.request.caption = ofn->lpstrTitle ? ofn->lpstrTitle : (kind == DialogKind::OpenFile ? L"Open" : L"Save As");
  box.request.fileName = box.fileName = ofn->lpstrFile;
  if (ofn->lpstrInitialDir) box.request.initialDir = ofn->lpstrInitialDir;
  if (ofn->lpstrDefExt) box.request.defaultExtension = ofn->lpstrDefExt;
  box.request.flags = ofn->Flags;
  for (const wchar_t* p = ofn->lpstrFilter; p && *p;) {
    std::wstring name = p;
    p += name.size() + 1;
    std::wstring pattern = p;
    p += pattern.size() + 1;
    box.request.filters.emplace_back(name, pattern);
    if (pattern.empty()) break;
  }
  box.request.filterIndex = ofn->nFilterIndex ? ofn->nFilterIndex : 1;
  if (box.request.filterIndex > box.request.filters.size()) box.request.filterIndex = box.request.filters.empty() ? 0 : 1;
  OutputDebugStringW((std::wstring(kind == DialogKind::OpenFile ? L"GetOpenFileName \"" : L"GetSaveFileName \"") +
                      box.request.caption + L"\"")
                         .c_str());
  RunDialog(box, ofn->hwndOwner);
  t_commDlgError = box.extendedError;
  return box.result == IDOK && !box.extendedError ? TRUE : FALSE;
}

}  // namespace
}  // namespace plat::user

namespace plat {

void SetDialogResponder(DialogResponder responder) {
  std::lock_guard<std::mutex> lk(user::ResponderMutex());
  user::Responder() = std::move(responder);
}

}  // namespace plat

using namespace plat::user;

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  StandardDialog box;
  box.request.kind = plat::DialogKind::MessageBox;
  box.request.caption = caption ? caption : L"Error";
  box.request.text = text ? text : L"";
  box.request.type = type;
  box.request.buttons = ButtonsFor(type);
  // One line for whoever watches a headless run.
  OutputDebugStringW((L"MessageBox \"" + box.request.caption + L"\": " + DebugText(box.request.text)).c_str());
  RunDialog(box, owner);
  return box.result;
}

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW ofn) { return FileDialog(ofn, plat::DialogKind::OpenFile); }
BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW ofn) { return FileDialog(ofn, plat::DialogKind::SaveFile); }
DWORD WINAPI CommDlgExtendedError() { return t_commDlgError; }
