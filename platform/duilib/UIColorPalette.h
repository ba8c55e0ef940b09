// CColorPaletteUI: picks a colour; a user's pick sends "colorchanged".
#pragma once
#include "UIControl.h"

namespace DuiLib {

class CColorPaletteUI : public CControlUI {
 public:
  CColorPaletteUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  DWORD GetSelectColor() const;
  // Programmatic: sends nothing.
  void SetSelectColor(DWORD dwColor);
  // What a user's pick does: the colour, then "colorchanged".
  void UserSelectColor(DWORD dwColor);
  void SetPalletHeight(int nHeight);
  int GetPalletHeight() const;
  void SetBarHeight(int nHeight);
  int GetBarHeight() const;
  void SetThumbImage(LPCTSTR pszImage);
  LPCTSTR GetThumbImage() const;

  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintBkColor(HDC hDC) override;

 protected:
  DWORD ColorAt(POINT pt) const;

  DWORD m_dwSelectColor = 0xFFFF0000;
  int m_nPalletHeight = 200;
  int m_nBarHeight = 10;
  CDuiString m_strThumbImage;
  bool m_bDragging = false;
};

}  // namespace DuiLib
