// CProgressUI and CSliderUI: a value between a minimum and a maximum.
#pragma once
#include "UILabel.h"

namespace DuiLib {

class CProgressUI : public CLabelUI {
 public:
  CProgressUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  bool IsHorizontal();
  void SetHorizontal(bool bHorizontal = true);
  int GetMinValue() const;
  void SetMinValue(int nMin);
  int GetMaxValue() const;
  void SetMaxValue(int nMax);
  int GetValue() const;
  // Programmatic: clamps to the range, sends nothing.
  void SetValue(int nValue);
  bool IsStretchForeImage();
  void SetStretchForeImage(bool bStretchForeImage = true);

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  bool m_bHorizontal = true;
  bool m_bStretchForeImage = true;
  int m_nMax = 100;
  int m_nMin = 0;
  int m_nValue = 0;
};

class CSliderUI : public CProgressUI {
 public:
  CSliderUI();
  LPCTSTR GetClass() const override;
  UINT GetControlFlags() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  void SetEnabled(bool bEnable = true) override;
  int GetChangeStep();
  void SetChangeStep(int step);
  void SetThumbSize(SIZE szXY);
  RECT GetThumbRect() const;
  LPCTSTR GetThumbImage() const;
  void SetThumbImage(LPCTSTR pStrImage);
  LPCTSTR GetThumbHotImage() const;
  void SetThumbHotImage(LPCTSTR pStrImage);
  LPCTSTR GetThumbPushedImage() const;
  void SetThumbPushedImage(LPCTSTR pStrImage);
  void SetCanSendMove(bool bCanSend);
  bool GetCanSendMove() const;

  // What a user's move does: "movevaluechanged" while dragging (bFinal false), "valuechanged" at the end.
  void UserSetValue(int nValue, bool bFinal = true);

  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  int ValueAt(POINT pt) const;

  SIZE m_szThumb = {10, 10};
  UINT m_uButtonState = 0;
  int m_nStep = 1;
  bool m_bSendMove = true;
  CDuiString m_sThumbImage;
  CDuiString m_sThumbHotImage;
  CDuiString m_sThumbPushedImage;
};

}  // namespace DuiLib
