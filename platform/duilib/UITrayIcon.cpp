#include "UITrayIcon.h"

#include <cwchar>

#include "UIManager.h"

namespace DuiLib {

CTrayIcon::CTrayIcon() = default;

CTrayIcon::~CTrayIcon() { DeleteTrayIcon(); }

void CTrayIcon::CreateTrayIcon(HWND hWnd, UINT uIconIDResource, LPCTSTR szToolTipText, UINT uMessage) {
  if (hWnd == nullptr) return;
  m_hWnd = hWnd;
  m_uMessage = uMessage == 0 ? UIMSG_TRAYICON : uMessage;
  m_hIcon = ::LoadIconW(CPaintManagerUI::GetInstance(), MAKEINTRESOURCEW(uIconIDResource));
  m_trayData = NOTIFYICONDATAW{};
  m_trayData.cbSize = sizeof(m_trayData);
  m_trayData.hWnd = hWnd;
  m_trayData.uID = uIconIDResource;
  m_trayData.hIcon = m_hIcon;
  m_trayData.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  m_trayData.uCallbackMessage = m_uMessage;
  if (szToolTipText != nullptr) wcsncpy(m_trayData.szTip, szToolTipText, _countof(m_trayData.szTip) - 1);
  m_bEnabled = ::Shell_NotifyIconW(NIM_ADD, &m_trayData) != FALSE;
  m_bVisible = m_bEnabled;
}

void CTrayIcon::DeleteTrayIcon() {
  if (m_bEnabled && m_bVisible) ::Shell_NotifyIconW(NIM_DELETE, &m_trayData);
  m_bEnabled = false;
  m_bVisible = false;
  m_hWnd = nullptr;
}

bool CTrayIcon::SetTooltipText(LPCTSTR szTooltipText) {
  if (!m_bEnabled || szTooltipText == nullptr) return false;
  wcsncpy(m_trayData.szTip, szTooltipText, _countof(m_trayData.szTip) - 1);
  m_trayData.uFlags = NIF_TIP;
  return ::Shell_NotifyIconW(NIM_MODIFY, &m_trayData) != FALSE;
}

bool CTrayIcon::SetTooltipText(UINT /*uIDResource*/) { return false; }

CDuiString CTrayIcon::GetTooltipText() const { return CDuiString(m_trayData.szTip); }

bool CTrayIcon::SetIcon(HICON hIcon) {
  if (!m_bEnabled) return false;
  m_hIcon = hIcon;
  m_trayData.hIcon = hIcon;
  m_trayData.uFlags = NIF_ICON;
  return ::Shell_NotifyIconW(NIM_MODIFY, &m_trayData) != FALSE;
}

bool CTrayIcon::SetIcon(LPCTSTR lpIconPath) {
  HICON icon = static_cast<HICON>(::LoadImageW(nullptr, lpIconPath, IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  return SetIcon(icon);
}

bool CTrayIcon::SetIcon(UINT uIDResource) {
  return SetIcon(::LoadIconW(CPaintManagerUI::GetInstance(), MAKEINTRESOURCEW(uIDResource)));
}

HICON CTrayIcon::GetIcon() const { return m_hIcon; }

void CTrayIcon::SetHideIcon() {
  if (!m_bEnabled || !m_bVisible) return;
  ::Shell_NotifyIconW(NIM_DELETE, &m_trayData);
  m_bVisible = false;
}

void CTrayIcon::SetShowIcon() {
  if (!m_bEnabled || m_bVisible) return;
  m_trayData.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  m_bVisible = ::Shell_NotifyIconW(NIM_ADD, &m_trayData) != FALSE;
}

void CTrayIcon::RemoveIcon() { DeleteTrayIcon(); }

}  // namespace DuiLib
