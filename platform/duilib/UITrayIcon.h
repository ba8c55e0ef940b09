// CTrayIcon: the window's icon in the notification area (kept by the platform's shell state).
#pragma once
#include <shellapi.h>

#include "UIDefine.h"

namespace DuiLib {

class CTrayIcon {
 public:
  CTrayIcon();
  ~CTrayIcon();

  // uMessage 0 selects the library's default, UIMSG_TRAYICON (WM_USER + 1).
  void CreateTrayIcon(HWND hWnd, UINT uIconIDResource, LPCTSTR szToolTipText = nullptr, UINT uMessage = 0);
  void DeleteTrayIcon();
  bool SetTooltipText(LPCTSTR szTooltipText);
  bool SetTooltipText(UINT uIDResource);
  CDuiString GetTooltipText() const;
  bool SetIcon(HICON hIcon);
  bool SetIcon(LPCTSTR lpIconPath);
  bool SetIcon(UINT uIDResource);
  HICON GetIcon() const;
  void SetHideIcon();
  void SetShowIcon();
  void RemoveIcon();
  bool Enabled() { return m_bEnabled; }
  bool IsVisible() { return m_bVisible; }
  UINT GetMessage() const { return m_uMessage; }

 private:
  bool m_bEnabled = false;
  bool m_bVisible = false;
  HWND m_hWnd = nullptr;
  UINT m_uMessage = UIMSG_TRAYICON;
  HICON m_hIcon = nullptr;
  NOTIFYICONDATAW m_trayData{};
};

}  // namespace DuiLib
