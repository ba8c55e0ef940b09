// CControlUI: the base of every control of a window's tree.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "UIDefine.h"

namespace DuiLib {

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // Identity
  virtual CDuiString GetName() const;
  virtual void SetName(LPCTSTR pstrName);
  virtual LPCTSTR GetClass() const;
  virtual LPVOID GetInterface(LPCTSTR pstrName);
  virtual UINT GetControlFlags() const;

  virtual bool Activate();
  virtual CPaintManagerUI* GetManager() const;
  virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);
  virtual CControlUI* GetParent() const;

  // Text: with the resource-text flag on, the text is a language key resolved on every read.
  virtual CDuiString GetText() const;
  virtual void SetText(LPCTSTR pstrText);
  CDuiString GetTextKey() const { return m_sText; }
  virtual bool IsResourceText() const;
  virtual void SetResourceText(bool bResource);

  // Background and border
  DWORD GetBkColor() const;
  void SetBkColor(DWORD dwBackColor);
  DWORD GetBkColor2() const;
  void SetBkColor2(DWORD dwBackColor);
  LPCTSTR GetBkImage();
  void SetBkImage(LPCTSTR pStrImage);
  DWORD GetFocusBorderColor() const;
  void SetFocusBorderColor(DWORD dwBorderColor);
  DWORD GetBorderColor() const;
  void SetBorderColor(DWORD dwBorderColor);
  int GetBorderSize() const;
  void SetBorderSize(int nSize);
  RECT GetBorderRect() const;
  void SetBorderRect(RECT rc);
  SIZE GetBorderRound() const;
  void SetBorderRound(SIZE cxyRound);
  DWORD GetForeColor() const;
  void SetForeColor(DWORD dwForeColor);
  LPCTSTR GetForeImage() const;
  void SetForeImage(LPCTSTR pStrImage);
  bool DrawImage(HDC hDC, LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr);
  // A colour as the window's colour adjustment shows it (no hue, saturation or lightness shift here).
  DWORD GetAdjustColor(DWORD dwColor) const;

  // Position
  virtual const RECT& GetPos() const;
  virtual RECT GetRelativePos() const;
  virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
  virtual void Move(SIZE szOffset, bool bNeedInvalidate = true);
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  virtual int GetX() const;
  virtual int GetY() const;
  virtual RECT GetPadding() const;
  virtual void SetPadding(RECT rcPadding);
  virtual SIZE GetFixedXY() const;
  virtual void SetFixedXY(SIZE szXY);
  virtual int GetFixedWidth() const;
  virtual void SetFixedWidth(int cx);
  virtual int GetFixedHeight() const;
  virtual void SetFixedHeight(int cy);
  virtual int GetMinWidth() const;
  virtual void SetMinWidth(int cx);
  virtual int GetMaxWidth() const;
  virtual void SetMaxWidth(int cx);
  virtual int GetMinHeight() const;
  virtual void SetMinHeight(int cy);
  virtual int GetMaxHeight() const;
  virtual void SetMaxHeight(int cy);
  virtual bool IsFloat() const;
  virtual void SetFloat(bool bFloat = true);
  virtual SIZE EstimateSize(SIZE szAvailable);
  // Whether pt lies on the control (a control without a laid-out size answers for its origin).
  bool HitTest(POINT pt) const;

  // Tooltips, user data, cursor, menu
  virtual CDuiString GetToolTip() const;
  virtual void SetToolTip(LPCTSTR pstrText);
  virtual void SetToolTipWidth(int nWidth);
  virtual int GetToolTipWidth();
  virtual CDuiString GetUserToolTitle() const;
  virtual void SetUserToolTitle(LPCTSTR pstrText);
  virtual CDuiString GetUserToolText() const;
  virtual void SetUserToolText(LPCTSTR pstrText);
  virtual WORD GetCursor() const;
  virtual void SetCursor(WORD wCursor);
  virtual TCHAR GetShortcut() const;
  virtual void SetShortcut(TCHAR ch);
  virtual bool IsContextMenuUsed() const;
  virtual void SetContextMenuUsed(bool bMenuUsed);
  virtual const CDuiString& GetUserData();
  virtual void SetUserData(LPCTSTR pstrText);
  virtual UINT_PTR GetTag() const;
  virtual void SetTag(UINT_PTR pTag);

  // State
  virtual bool IsVisible() const;
  virtual void SetVisible(bool bVisible = true);
  virtual void SetInternVisible(bool bVisible = true);
  bool IsOwnVisible() const { return m_bVisible; }
  virtual bool IsEnabled() const;
  virtual void SetEnabled(bool bEnable = true);
  virtual bool IsMouseEnabled() const;
  virtual void SetMouseEnabled(bool bEnable = true);
  virtual bool IsKeyboardEnabled() const;
  virtual void SetKeyboardEnabled(bool bEnable = true);
  virtual bool IsFocused() const;
  virtual void SetFocus();
  virtual CDuiString GetVirtualWnd() const;
  virtual void SetVirtualWnd(LPCTSTR pstrValue);

  virtual CControlUI* FindControl(bool (*Proc)(CControlUI*, LPVOID), LPVOID pData, UINT uFlags);

  void Invalidate();
  bool IsUpdateNeeded() const;
  void NeedUpdate();
  void NeedParentUpdate();

  virtual void Init();
  virtual void DoInit();

  virtual void Event(TEventUI& event);
  virtual void DoEvent(TEventUI& event);

  // Attributes: applied in order; unknown ones are kept and readable.
  virtual void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
  CDuiString GetAttribute(LPCTSTR pstrName) const;
  CControlUI* ApplyAttributeList(LPCTSTR pstrList);

  // Painting, recorded on the window's paint record.
  virtual bool Paint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl = nullptr);
  virtual bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl);
  virtual void PaintBkColor(HDC hDC);
  virtual void PaintBkImage(HDC hDC);
  virtual void PaintStatusImage(HDC hDC);
  virtual void PaintForeColor(HDC hDC);
  virtual void PaintForeImage(HDC hDC);
  virtual void PaintText(HDC hDC);
  virtual void PaintBorder(HDC hDC);

  virtual void DoPostPaint(HDC hDC, const RECT& rcPaint);

 protected:
  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  CDuiString m_sVirtualWnd;
  CDuiString m_sName;
  bool m_bUpdateNeeded = true;
  bool m_bMenuUsed = false;
  RECT m_rcItem = {0, 0, 0, 0};
  RECT m_rcPadding = {0, 0, 0, 0};
  SIZE m_cXY = {0, 0};
  SIZE m_cxyFixed = {0, 0};
  SIZE m_cxyMin = {0, 0};
  SIZE m_cxyMax = {9999, 9999};
  bool m_bVisible = true;
  bool m_bInternVisible = true;
  bool m_bEnabled = true;
  bool m_bMouseEnabled = true;
  bool m_bKeyboardEnabled = true;
  bool m_bFocused = false;
  bool m_bFloat = false;
  bool m_bSetPos = false;
  bool m_bResourceText = false;
  RECT m_rcFloat = {0, 0, 0, 0};

  CDuiString m_sText;
  // The text that m_sText resolved to, and the text tables' generation it was resolved in.
  mutable CDuiString m_sResolvedKey;
  mutable CDuiString m_sResolvedText;
  mutable uint64_t m_resolvedGeneration = 0;
  CDuiString m_sToolTip;
  CDuiString m_sUserToolTitle;
  CDuiString m_sUserToolText;
  TCHAR m_chShortcut = 0;
  CDuiString m_sUserData;
  UINT_PTR m_pTag = 0;
  WORD m_wCursor = 0;
  int m_nTooltipWidth = 300;

  DWORD m_dwBackColor = 0;
  DWORD m_dwBackColor2 = 0;
  CDuiString m_sBkImage;
  CDuiString m_sForeImage;
  DWORD m_dwForeColor = 0;
  DWORD m_dwBorderColor = 0;
  DWORD m_dwFocusBorderColor = 0;
  int m_nBorderSize = 0;
  RECT m_rcBorderSize = {0, 0, 0, 0};
  SIZE m_cxyBorderRound = {0, 0};
  RECT m_rcPaint = {0, 0, 0, 0};

  std::vector<std::pair<CDuiString, CDuiString>> m_aUnknownAttributes;
};

}  // namespace DuiLib
