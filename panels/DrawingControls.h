// The program's drawing controls: a ring progress, a level graph of bars, a pie or bar chart of named
// values (all drawn with the GDI+ calls or the UI library's drawing, recorded on the window's paint
// record), and a placeholder that keeps a hosted window on its rectangle. Degenerate input draws
// nothing: a range whose maximum equals its minimum, a pie whose values sum to 0.
#pragma once
#include <UIlib.h>

#include <vector>

namespace DuiLib {

class CCircleProgressUI : public CProgressUI {
 public:
  CCircleProgressUI();
  ~CCircleProgressUI() override;
  static CControlUI* CreateControl();  // "CCircleProgressUI"

  LPCTSTR GetClass() const override;  // "CircleProgress"
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void PaintBkColor(HDC hDC) override;
  void PaintForeColor(HDC hDC) override;
  void PaintForeImage(HDC hDC) override;

  // The ring's sweep in whole degrees: value / (maximum - minimum) of a turn, clamped to 0..360;
  // 0 for an empty range.
  int SweepDegrees() const;

  static constexpr int kRingWidth = 10;
};

class CAudioRecordUI : public CLabelUI {
 public:
  static constexpr int kSampleCount = 500;
  static constexpr int kFullScale = 8192;

  CAudioRecordUI();
  ~CAudioRecordUI() override;
  static CControlUI* CreateControl();  // "CAudioRecordUI"

  LPCTSTR GetClass() const override;  // "AudioRecord"
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void PaintBkColor(HDC hDC) override;
  void PaintForeImage(HDC hDC) override;

  int GetSample(int index) const { return index >= 0 && index < kSampleCount ? m_samples[index] : 0; }

 private:
  int m_samples[kSampleCount];
};

class CChartViewUI : public CControlUI {
 public:
  struct Item {
    CDuiString text;
    double value;
  };
  enum View { ViewPie = 0, ViewHistogram = 1 };
  static constexpr int kLegendWidth = 100;
  static constexpr int kLegendBox = 18;
  static constexpr int kTextBandHeight = 25;
  static constexpr int kPaletteSize = 18;
  static const DWORD kPalette[kPaletteSize];  // red in the low byte

  CChartViewUI();
  ~CChartViewUI() override;
  static CControlUI* CreateControl();  // "CChartViewUI"

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
  virtual void DoPaintPie(HDC hDC, const RECT& rcPaint);
  virtual void DoPaintHistogram(HDC hDC, const RECT& rcPaint);

  // Items are added by the program (no layout attribute adds them).
  void AddItem(LPCTSTR text, double value);
  void RemoveAllItems() { m_items.clear(); }
  const std::vector<Item>& GetItems() const { return m_items; }
  int GetView() const { return m_view; }
  CDuiString GetShadowImage() const { return m_shadowImage; }
  CDuiString GetPillarImage() const { return m_pillarImage; }

 private:
  void DrawItemText(HDC hDC, RECT rc, const CDuiString& text, UINT style);

  std::vector<Item> m_items;
  int m_view = ViewPie;
  CDuiString m_shadowImage;
  int m_shadowImageHeight = 0;
  CDuiString m_pillarImage;
  int m_pillarWidth = 0;
  DWORD m_textColor = 0;
  bool m_showHtml = false;
  bool m_showText = true;
  int m_font = -1;
};

class CWndUI : public CControlUI {
 public:
  CWndUI();
  ~CWndUI() override;
  static CControlUI* CreateControl();  // "CWndUI"

  LPCTSTR GetClass() const override;  // "Wnd"
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;

  // The window kept on the control's rectangle (none by default).
  void Attach(HWND hWnd);
  HWND GetHostedWindow() const { return m_hWnd; }

 private:
  void PlaceWindow();

  HWND m_hWnd = nullptr;
};

}  // namespace DuiLib
