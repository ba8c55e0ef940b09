#include "MsgWnd.h"

#include <cwctype>
#include <map>
#include <mutex>

#include "DebugLog.h"

using namespace DuiLib;

DUI_BEGIN_MESSAGE_MAP(CMsgWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, CMsgWnd::OnClick)
DUI_END_MESSAGE_MAP()

bool IsAcceptedDpi(int dpi) {
  for (int accepted : {48, 72, 96, 120, 144, 168, 192})
    if (dpi == accepted) return true;
  return false;
}

namespace {

// The open boxes by window: a withdrawal reaches only a box that is there.
std::mutex g_openBoxesLock;
std::map<HWND, CMsgWnd*>& OpenBoxes() {
  static std::map<HWND, CMsgWnd*> boxes;
  return boxes;
}

}  // namespace

UINT ShowMessageBox(HWND parent, LPCWSTR title, LPCWSTR text, int dpi, int resourceText, int buttons,
                    HWND* shownBox) {
  auto* box = new CMsgWnd;
  if (box->Create(parent, L"msgwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW) == nullptr) {
    DebugLog(L"message box: the window could not be created");
    delete box;
    return 0;
  }
  box->SetTitle(title);
  box->SetText(text, resourceText);
  box->SetDPI(dpi);
  box->SetButtons(buttons);
  box->CenterWindow();
  const HWND window = box->GetHWND();
  {
    std::lock_guard<std::mutex> hold(g_openBoxesLock);
    OpenBoxes()[window] = box;
  }
  if (shownBox != nullptr) *shownBox = window;
  // The box deletes itself when its window goes.
  return box->ShowModal();
}

void WithdrawMessageBox(HWND box) {
  std::lock_guard<std::mutex> hold(g_openBoxesLock);
  const auto open = OpenBoxes().find(box);
  if (open != OpenBoxes().end()) open->second->Close(kMessageBoxWithdrawn);
}

void CMsgWnd::OnFinalMessage(HWND hWnd) {
  {
    std::lock_guard<std::mutex> hold(g_openBoxesLock);
    OpenBoxes().erase(hWnd);
  }
  WindowImplBase::OnFinalMessage(hWnd);
  delete this;
}

void CMsgWnd::InitWindow() { m_closeButton = m_pm.FindControl(L"closebtn"); }

void CMsgWnd::SetTitle(LPCWSTR text) {
  CControlUI* title = m_pm.FindControl(L"MessageTitle");
  if (text == nullptr || *text == 0 || title == nullptr) return;
  title->SetText(text);
}

void CMsgWnd::SetText(LPCWSTR text, int resourceText) {
  CControlUI* label = m_pm.FindControl(L"MessageText");
  if (text == nullptr || *text == 0 || label == nullptr) return;
  label->SetResourceText(resourceText != 0);
  label->SetText(text);
}

void CMsgWnd::SetDPI(int dpi) {
  if (dpi == m_dpi) return;
  if (IsAcceptedDpi(dpi)) {
    m_dpi = dpi;
  } else {
    DebugLog(L"MSG_WND DPI SET ERROR");
    m_dpi = kDefaultDpi;
  }
  // Only this box: the other windows keep their own scale.
  m_pm.SetDPI(m_dpi);
}

void CMsgWnd::SetButtons(int type) {
  CControlUI* confirm = m_pm.FindControl(L"confirm_btn");
  CControlUI* cancel = m_pm.FindControl(L"cancel_btn");
  if (type == 0) {
    if (confirm != nullptr) confirm->SetVisible(true);
    if (cancel != nullptr) cancel->SetVisible(false);
  } else if (type == 1) {
    if (confirm != nullptr) confirm->SetVisible(true);
    if (cancel != nullptr) cancel->SetVisible(true);
  }
}

void CMsgWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  if (msg.pSender == m_closeButton) {
    Close(0);
    return;
  }
  CDuiString name = msg.pSender->GetName();
  if (_wcsicmp(name.GetData(), L"confirm_btn") == 0) Close(1);
  else if (_wcsicmp(name.GetData(), L"cancel_btn") == 0) Close(0);
}

LRESULT CMsgWnd::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == VK_ESCAPE) {
    Close(0);
    return TRUE;
  }
  return FALSE;  // Enter does not answer the question for the user
}

LRESULT CMsgWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  if (uMsg == WM_DPICHANGED) ApplyReportedDpi(m_pm, m_hWnd, wParam, lParam);
  return 0;
}

void ApplyReportedDpi(CPaintManagerUI& manager, HWND window, WPARAM wParam, LPARAM lParam) {
  manager.SetDPI(LOWORD(wParam));
  manager.ResetDPIAssets();
  if (const RECT* suggested = reinterpret_cast<const RECT*>(lParam)) {
    ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (manager.GetRoot() != nullptr) manager.GetRoot()->NeedUpdate();
}
