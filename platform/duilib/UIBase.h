// CWindowWnd: a window of the platform's user half driven by a virtual HandleMessage; CNotifyPump:
// notification maps and virtual windows.
#pragma once
#include <map>

#include "UIDefine.h"

namespace DuiLib {

class CNotifyPump;
typedef void (CNotifyPump::*DUI_PMSG)(TNotifyUI& msg);

struct DUI_MSGMAP_ENTRY {
  LPCTSTR sMsgType;
  LPCTSTR sCtrlName;
  UINT nSig;
  DUI_PMSG pfn;
};

struct DUI_MSGMAP {
  const DUI_MSGMAP* (*pfnGetBaseMap)();
  const DUI_MSGMAP_ENTRY* lpEntries;
};

enum DuiSig { DuiSig_end = 0, DuiSig_lwl, DuiSig_vn };

#define DUI_DECLARE_MESSAGE_MAP()                                   \
 private:                                                           \
  static const DuiLib::DUI_MSGMAP_ENTRY _messageEntries[];          \
                                                                    \
 protected:                                                         \
  static const DuiLib::DUI_MSGMAP messageMap;                       \
  static const DuiLib::DUI_MSGMAP* _GetBaseMessageMap();            \
  const DuiLib::DUI_MSGMAP* GetMessageMap() const override;         \
                                                                    \
 private:

#define DUI_BASE_BEGIN_MESSAGE_MAP(theClass)                                                      \
  const DuiLib::DUI_MSGMAP* theClass::_GetBaseMessageMap() { return nullptr; }                    \
  const DuiLib::DUI_MSGMAP* theClass::GetMessageMap() const { return &theClass::messageMap; }     \
  const DuiLib::DUI_MSGMAP theClass::messageMap = {&theClass::_GetBaseMessageMap,                 \
                                                   &theClass::_messageEntries[0]};                \
  const DuiLib::DUI_MSGMAP_ENTRY theClass::_messageEntries[] = {

#define DUI_BEGIN_MESSAGE_MAP(theClass, baseClass)                                                \
  const DuiLib::DUI_MSGMAP* theClass::_GetBaseMessageMap() { return &baseClass::messageMap; }     \
  const DuiLib::DUI_MSGMAP* theClass::GetMessageMap() const { return &theClass::messageMap; }     \
  const DuiLib::DUI_MSGMAP theClass::messageMap = {&theClass::_GetBaseMessageMap,                 \
                                                   &theClass::_messageEntries[0]};                \
  const DuiLib::DUI_MSGMAP_ENTRY theClass::_messageEntries[] = {

#define DUI_END_MESSAGE_MAP()                                  \
  { L"", L"", DuiLib::DuiSig_end, (DuiLib::DUI_PMSG) nullptr } \
  }                                                            \
  ;

#define DUI_ON_MSGTYPE(msgtype, memberFxn) \
  {msgtype, L"", DuiLib::DuiSig_vn, static_cast<DuiLib::DUI_PMSG>(&memberFxn)},
#define DUI_ON_MSGTYPE_CTRNAME(msgtype, ctrname, memberFxn) \
  {msgtype, ctrname, DuiLib::DuiSig_vn, static_cast<DuiLib::DUI_PMSG>(&memberFxn)},
#define DUI_ON_CLICK_CTRNAME(ctrname, memberFxn) DUI_ON_MSGTYPE_CTRNAME(DUI_MSGTYPE_CLICK, ctrname, memberFxn)
#define DUI_ON_SELECTCHANGED_CTRNAME(ctrname, memberFxn) \
  DUI_ON_MSGTYPE_CTRNAME(DUI_MSGTYPE_SELECTCHANGED, ctrname, memberFxn)
#define DUI_ON_KILLFOCUS_CTRNAME(ctrname, memberFxn) DUI_ON_MSGTYPE_CTRNAME(DUI_MSGTYPE_KILLFOCUS, ctrname, memberFxn)
#define DUI_ON_TIMER() DUI_ON_MSGTYPE(DUI_MSGTYPE_TIMER, OnTimer)

class CNotifyPump {
 public:
  virtual ~CNotifyPump() = default;
  bool AddVirtualWnd(CDuiString strName, CNotifyPump* pObject);
  bool RemoveVirtualWnd(CDuiString strName);
  // A notification of a control whose virtual window is registered goes to that pump's map first;
  // when that has no entry for it, and for all others, the first entry of this message map (own
  // entries first, then the bases') matching type and name runs.
  void NotifyPump(TNotifyUI& msg);
  bool LoopDispatch(TNotifyUI& msg);

 protected:
  static const DUI_MSGMAP messageMap;
  static const DUI_MSGMAP* _GetBaseMessageMap();
  virtual const DUI_MSGMAP* GetMessageMap() const;

 private:
  static const DUI_MSGMAP_ENTRY _messageEntries[];
  std::map<CDuiString, CNotifyPump*> m_VirtualWndMap;
};

class CWindowWnd {
 public:
  CWindowWnd();
  virtual ~CWindowWnd();

  HWND GetHWND() const;
  operator HWND() const;

  bool RegisterWindowClass();
  bool RegisterSuperclass();

  HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
              HMENU hMenu = nullptr);
  HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU hMenu = nullptr);
  HWND CreateDuiWindow(HWND hwndParent, LPCTSTR pstrWindowName, DWORD dwStyle = 0, DWORD dwExStyle = 0);
  HWND Subclass(HWND hWnd);
  void Unsubclass();
  void ShowWindow(bool bShow = true, bool bTakeFocus = true);
  // Runs a nested message loop until the window is gone; the result is the value given to Close.
  UINT ShowModal();
  bool IsModal() const { return m_bModal; }
  void Close(UINT nRet = IDOK);
  void CenterWindow();
  void SetIcon(UINT nRes);

  LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0L);
  LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0L);
  void ResizeClient(int cx = -1, int cy = -1);

 protected:
  virtual LPCTSTR GetWindowClassName() const = 0;
  virtual LPCTSTR GetSuperClassName() const;
  virtual UINT GetClassStyle() const;

  virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual void OnFinalMessage(HWND hWnd);

  static LRESULT CALLBACK __WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  HWND m_hWnd = nullptr;
  WNDPROC m_OldWndProc = nullptr;
  bool m_bSubclassed = false;
  bool m_bModal = false;
  UINT m_nModalResult = 0;
};

}  // namespace DuiLib
