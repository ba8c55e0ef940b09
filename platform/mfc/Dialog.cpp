// Modal dialogs built from templates, and what desktopctl sees of them.
#include <afxwin.h>
#include <plat/automation.h>
#include <plat/desktop_bus.h>

#include <map>
#include <mutex>

#include "MfcInternal.h"

namespace {

std::mutex g_templateLock;
std::map<UINT, AfxDialogTemplate>& Templates() {
  static std::map<UINT, AfxDialogTemplate> templates;
  return templates;
}

std::atomic<void (*)(CDialog*, bool)> g_openObserver{nullptr};

std::wstring Decimal(long long value) { return std::to_wstring(value); }

bool IsButtonClass(const std::wstring& cls) {
  std::wstring lower(cls);
  for (auto& c : lower) c = static_cast<wchar_t>(towlower(c));
  return lower == L"button";
}

}  // namespace

void AfxRegisterDialogTemplate(const AfxDialogTemplate& dialogTemplate) {
  std::lock_guard<std::mutex> guard(g_templateLock);
  Templates()[dialogTemplate.id] = dialogTemplate;
}

const AfxDialogTemplate* AfxFindDialogTemplate(UINT id) {
  std::lock_guard<std::mutex> guard(g_templateLock);
  auto it = Templates().find(id);
  return it == Templates().end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------------------------------
// The dialog as desktopctl sees it: the dialog node (named by its template id) with one node per
// control (named by its id) and a "system_menu" node. Actions: "click" on an enabled, visible
// button; "text" on an edit; on the dialog itself "close", "key" (enter, escape) and "syscommand"
// (a number); "select" on "system_menu" with an item's id or text.
class DialogAutomation : public plat::AutomationProvider {
 public:
  struct Control {
    AfxDialogItem item;
    HWND hwnd;
  };

  DialogAutomation(CDialog* dialog, const AfxDialogTemplate& t) : dialog_(dialog), template_(t) {}

  void Add(const AfxDialogItem& item, HWND hwnd) { controls_.push_back({item, hwnd}); }
  const std::vector<Control>& Controls() const { return controls_; }
  int DefaultButtonId() const {
    for (const auto& c : controls_)
      if (IsButtonClass(c.item.windowClass) && (c.item.style & 0x0F) == BS_DEFPUSHBUTTON) return c.item.id;
    return IDOK;
  }

  plat::AutomationNode Tree() override {
    plat::AutomationNode root;
    HWND hwnd = dialog_->m_hWnd;
    root.name = Decimal(template_.id);
    root.cls = afx::DialogClassName();
    root.text = WindowText(hwnd);
    root.visible = IsWindowVisible(hwnd) != FALSE;
    root.enabled = IsWindowEnabled(hwnd) != FALSE;
    for (const auto& c : controls_) {
      plat::AutomationNode node;
      node.name = c.item.id == -1 ? std::wstring() : Decimal(c.item.id);
      node.cls = c.item.windowClass;
      node.text = afx::ControlText(c.hwnd);
      if (std::wstring(c.item.windowClass) == PROGRESS_CLASSW) node.value = Decimal(afx::ControlProgressPos(c.hwnd));
      node.visible = IsWindowVisible(c.hwnd) != FALSE;
      node.enabled = IsWindowEnabled(c.hwnd) != FALSE;
      root.children.push_back(std::move(node));
    }
    plat::AutomationNode menu;
    menu.name = L"system_menu";
    menu.cls = L"Menu";
    for (const auto& item : afx::SystemMenuItems(hwnd)) {
      plat::AutomationNode entry;
      entry.cls = (item.flags & MF_SEPARATOR) ? L"Separator" : L"MenuItem";
      entry.name = (item.flags & MF_SEPARATOR) ? std::wstring() : Decimal(static_cast<long long>(item.id));
      entry.text = item.text;
      entry.enabled = (item.flags & (MF_GRAYED | MF_DISABLED)) == 0;
      menu.children.push_back(std::move(entry));
    }
    root.children.push_back(std::move(menu));
    return root;
  }

  bool Perform(const std::wstring& control, const std::string& action, const std::wstring& argument,
               std::string* error) override {
    HWND hwnd = dialog_->m_hWnd;
    if (control.empty() || control == Decimal(template_.id)) return PerformOnDialog(hwnd, action, argument, error);
    if (control == L"system_menu") {
      if (action != "select") return Fail(error, "system_menu takes only select");
      for (const auto& item : afx::SystemMenuItems(hwnd)) {
        if (item.flags & MF_SEPARATOR) continue;
        if (Decimal(static_cast<long long>(item.id)) == argument || item.text == argument) {
          // Posted: a command may open a modal dialog, which must not run inside this call.
          PostMessageW(hwnd, WM_SYSCOMMAND, item.id, 0);
          return true;
        }
      }
      return Fail(error, "no such menu item");
    }
    const Control* target = nullptr;
    for (const auto& c : controls_) {
      if ((c.item.id != -1 && Decimal(c.item.id) == control) || afx::ControlText(c.hwnd) == control) {
        target = &c;
        break;
      }
    }
    if (target == nullptr) return Fail(error, "no such control");
    if (!IsWindowVisible(target->hwnd) && IsWindowVisible(hwnd)) return Fail(error, "control is hidden");
    if (action == "click") {
      if (!IsButtonClass(target->item.windowClass)) return Fail(error, "not a button");
      if (!IsWindowEnabled(target->hwnd)) return Fail(error, "control is disabled");
      SendMessageW(target->hwnd, BM_CLICK, 0, 0);
      return true;
    }
    if (action == "text") {
      SendMessageW(target->hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argument.c_str()));
      return true;
    }
    if (action == "value" && std::wstring(target->item.windowClass) == PROGRESS_CLASSW) {
      SendMessageW(target->hwnd, PBM_SETPOS, static_cast<WPARAM>(std::wcstol(argument.c_str(), nullptr, 10)), 0);
      return true;
    }
    return Fail(error, "unsupported action");
  }

 private:
  static bool Fail(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
  }

  static std::wstring WindowText(HWND hwnd) {
    wchar_t buffer[512] = {};
    GetWindowTextW(hwnd, buffer, 512);
    return buffer;
  }

  bool PerformOnDialog(HWND hwnd, const std::string& action, const std::wstring& argument, std::string* error) {
    if (action == "close") {
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
      return true;
    }
    if (action == "key") {
      if (argument == L"enter" || argument == L"return") {
        PostMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
        return true;
      }
      if (argument == L"escape" || argument == L"esc") {
        PostMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
        return true;
      }
      return Fail(error, "key takes enter or escape");
    }
    if (action == "syscommand") {
      PostMessageW(hwnd, WM_SYSCOMMAND, static_cast<WPARAM>(std::wcstoul(argument.c_str(), nullptr, 0)), 0);
      return true;
    }
    return Fail(error, "unsupported action on the dialog");
  }

  CDialog* dialog_;
  AfxDialogTemplate template_;
  std::vector<Control> controls_;
};

// ---------------------------------------------------------------------------------------------------
CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDHelp(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
  if (m_hWnd != nullptr) DestroyWindow();
}

const AFX_MSGMAP* CDialog::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {&CWnd::GetThisMessageMap, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CDialog::GetMessageMap() const { return GetThisMessageMap(); }

plat::AutomationProvider* CDialog::GetAutomationProvider() const { return automation_.get(); }

void CDialog::SetOpenObserver(void (*observer)(CDialog*, bool)) { g_openObserver = observer; }

BOOL CDialog::CreateFromTemplate(const AfxDialogTemplate& t, HWND owner) {
  // Dialog units to pixels with the base units of the template's font (MS Shell Dlg 8 or 9 points).
  const int baseX = t.pointSize > 8 ? 7 : 6;
  const int baseY = t.pointSize > 8 ? 15 : 13;
  auto px = [baseX](int du) { return du * baseX / 4; };
  auto py = [baseY](int du) { return du * baseY / 8; };
  const int width = px(t.cx);
  const int height = py(t.cy);
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;

  automation_ = std::make_unique<DialogAutomation>(this, t);
  afx::t_creating = this;
  HWND hwnd = CreateWindowExW(static_cast<DWORD>(t.exStyle), afx::DialogClassName(), t.caption,
                              static_cast<DWORD>(t.style) & ~static_cast<DWORD>(WS_VISIBLE), x, y, width, height, owner,
                              nullptr, AfxGetInstanceHandle(), this);
  afx::t_creating = nullptr;
  if (hwnd == nullptr) {
    automation_.reset();
    return FALSE;
  }
  if (m_hWnd == nullptr) {  // no message reached the window during its creation
    m_hWnd = hwnd;
    afx::AttachPermanent(hwnd, this);
  }
  for (const AfxDialogItem& item : t.items) {
    HWND child = CreateWindowExW(item.exStyle, afx::ControlClassName(item.windowClass), item.text,
                                 item.style | static_cast<DWORD>(WS_CHILD), px(item.x), py(item.y), px(item.cx),
                                 py(item.cy), hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)),
                                 AfxGetInstanceHandle(), nullptr);
    if (child == nullptr) continue;
    afx::NoteControl(child, item.windowClass, item.id, hwnd, item.text);
    automation_->Add(item, child);
    if (item.id != -1) {
      auto wrapper = std::make_unique<CWnd>();
      wrapper->m_hWnd = child;
      wrapper->attachedOnly_ = true;
      children_[item.id] = std::move(wrapper);
    }
  }
  return TRUE;
}

INT_PTR CDialog::DoModal() {
  const AfxDialogTemplate* found = AfxFindDialogTemplate(m_nIDHelp);
  if (found == nullptr) return -1;
  const AfxDialogTemplate t = *found;

  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (owner == nullptr) {
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd && app->m_pMainWnd != this) owner = app->m_pMainWnd->m_hWnd;
  }
  const bool disableOwner = owner != nullptr && ::IsWindowEnabled(owner);
  if (disableOwner) ::EnableWindow(owner, FALSE);

  modalResult_ = -1;
  if (!CreateFromTemplate(t, owner)) {
    if (disableOwner) ::EnableWindow(owner, TRUE);
    return -1;
  }
  modalRunning_ = true;
  SendMessage(WM_INITDIALOG, 0, 0);
  HWND hwnd = m_hWnd;
  plat::RegisterAutomationProvider(hwnd, automation_.get());
  plat::SetWindowModal(hwnd, true);
  if (modalRunning_) ::ShowWindow(hwnd, SW_SHOW);
  if (auto observer = g_openObserver.load()) observer(this, true);

  while (modalRunning_) {
    MSG msg{};
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // The quit message ends the dialog and is left for the loop outside it.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      modalResult_ = -1;
      break;
    }
    if (!PreTranslateMessage(&msg)) ::DispatchMessageW(&msg);
  }
  modalRunning_ = false;

  plat::SetWindowModal(hwnd, false);
  plat::RegisterAutomationProvider(hwnd, nullptr);
  if (disableOwner) ::EnableWindow(owner, TRUE);
  if (auto observer = g_openObserver.load()) observer(this, false);
  DestroyWindow();
  automation_.reset();
  return modalResult_;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::EndDialog(int result) {
  modalResult_ = result;
  modalRunning_ = false;
  if (m_hWnd != nullptr) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);  // wakes the loop
}

void CDialog::OnOK() {
  UpdateData(TRUE);
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || m_hWnd == nullptr) return FALSE;
  bool ours = msg->hwnd == m_hWnd;
  for (const auto& [id, child] : children_) ours = ours || child->m_hWnd == msg->hwnd;
  if (!ours) return FALSE;
  // The dialog manager's keys: Enter presses the default button, Escape cancels.
  if (msg->wParam == VK_RETURN) {
    const int id = automation_ ? automation_->DefaultButtonId() : IDOK;
    SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    return TRUE;
  }
  if (msg->wParam == VK_ESCAPE) {
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return TRUE;
  }
  return FALSE;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInitDialog();
  if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
    // Keys sent to the dialog itself rather than through its loop get the same answer.
    MSG msg{m_hWnd, message, wParam, lParam, 0, {0, 0}};
    PreTranslateMessage(&msg);
    return 0;
  }
  LRESULT result = 0;
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  if (message == WM_CLOSE) {
    // A dialog's close is its Cancel.
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return 0;
  }
  return DefWindowProc(message, wParam, lParam);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    OnOK();
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}
