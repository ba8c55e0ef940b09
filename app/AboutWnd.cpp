#include "AboutWnd.h"

#include "WindowMessages.h"

using namespace DuiLib;

DUI_BEGIN_MESSAGE_MAP(CAboutWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, CAboutWnd::OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, CAboutWnd::OnSelection)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, CAboutWnd::OnSelection)
DUI_END_MESSAGE_MAP()

void CAboutWnd::InitWindow() {
  m_closeButton = m_pm.FindControl(L"closebtn");
  m_maxButton = m_pm.FindControl(L"maxbtn");
  m_restoreButton = m_pm.FindControl(L"restorebtn");
  m_minButton = m_pm.FindControl(L"minbtn");
  m_menuButton = m_pm.FindControl(L"menubtn");
}

void CAboutWnd::ShowVersion(LPCWSTR /*version*/) {
  CControlUI* probe = m_pm.FindControl(L"text_test");
  CControlUI* label = m_pm.FindControl(L"software_ver_label");
  if (probe == nullptr || label == nullptr) return;
  probe->SetText(L"software_rev_text");
  label->SetText(probe->GetText());
}

void CAboutWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  if (msg.pSender == m_closeButton) Close(0);
  else if (msg.pSender == m_minButton) SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  else if (msg.pSender == m_maxButton) SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  else if (msg.pSender == m_restoreButton) SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
}

void CAboutWnd::OnSelection(TNotifyUI& msg) {
  CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
  (void)name;
}

LRESULT CAboutWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    // Like its close button: only this window ends.
    bHandled = TRUE;
    Close(0);
    return 0;
  }
  return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT CAboutWnd::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  if (uMsg == WM_LANGUAGE_CHANGED) {
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    if (m_pm.GetRoot() != nullptr) m_pm.GetRoot()->NeedUpdate();
    m_pm.NeedUpdate();
  }
  return 0;
}
