// CRenderEngine: the drawing calls of the controls. Nothing reaches a screen: every call is recorded on
// the paint record of the window it draws into, so that a test can ask what a control painted.
#pragma once
#include <vector>

#include "UIDefine.h"

namespace DuiLib {

class CPaintManagerUI;

// Gdi* kinds come from the GDI+ calls (colours as ARGB, angles in degrees clockwise from the x axis).
enum class PaintOpKind { Image, Color, Gradient, Line, Rect, RoundRect, Text, HtmlText, Bitmap, GdiPie, GdiEllipse,
                         GdiRectangle, GdiLine };

struct PaintOp {
  PaintOpKind kind = PaintOpKind::Color;
  CDuiString sControl;      // name of the control being painted (empty outside a control)
  RECT rc = {0, 0, 0, 0};   // destination
  RECT rcSource = {0, 0, 0, 0};  // part of the picture drawn, clipped to the picture's size
  CDuiString sImage;        // image string or image name
  CDuiString sText;
  DWORD dwColor = 0;        // fill, line or text colour; the overlay colour of an image
  int nAlpha = 255;         // overlay alpha
  bool bOverlay = false;    // image drawn with a colour overlay
  int nSize = 0;            // line or border width
  int iFont = -1;
  UINT uStyle = 0;
  bool bFill = false;       // GDI+: a filled figure (brush) rather than an outline (pen)
  float fStartAngle = 0;    // GDI+ pie
  float fSweepAngle = 0;
  int nSmoothing = 0;       // GDI+ smoothing mode in effect
};

class CPaintRecord {
 public:
  void Clear() { m_ops.clear(); }
  void Add(const PaintOp& op) { m_ops.push_back(op); }
  const std::vector<PaintOp>& Ops() const { return m_ops; }
  // The operations painted for one control, in order.
  std::vector<PaintOp> OpsOf(LPCTSTR pstrControl) const;
  CPaintManagerUI* Manager() const { return m_pManager; }
  void SetManager(CPaintManagerUI* pManager) { m_pManager = pManager; }

 private:
  std::vector<PaintOp> m_ops;
  CPaintManagerUI* m_pManager = nullptr;
};

// Paint records of live paint managers; only those are drawn into.
void RegisterPaintRecord(CPaintRecord* record, bool add);

class CRenderEngine {
 public:
  static DWORD AdjustColor(DWORD dwColor, short H, short S, short L);
  static const TImageInfo* LoadImage(STRINGorID bitmap, LPCTSTR type = nullptr, DWORD mask = 0);
  static void FreeImage(TImageInfo* bitmap, bool bDelete = true);
  // Reads a picture's width and height from its file (PNG, BMP, GIF, JPEG); false when unreadable.
  static bool ReadImageSize(const std::string& path, int& cx, int& cy, bool& bAlpha);

  static void DrawImage(HDC hDC, HBITMAP hBitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                        const RECT& rcCorners, bool bAlpha, BYTE uFade = 255, bool hole = false,
                        bool xtiled = false, bool ytiled = false);
  static bool DrawImage(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                        const TDrawInfo* pDrawInfo, DWORD dwOverlayColor = 0, int nOverlayAlpha = 255,
                        bool bOverlay = false);
  // Draws an image string into rcItem; dwColor, nAlpha and bOn lay a colour over the picture.
  static bool DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                              LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr, DWORD dwColor = 0,
                              int nAlpha = 255, bool bOn = false);
  static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
  static void DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical, int nSteps);
  static void DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle = 0);
  static void DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle = 0);
  static void DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int nSize, DWORD dwPenColor,
                            int nStyle = 0);
  static void DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                       int iFont, UINT uStyle);
  static void DrawHtmlText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                           RECT* pLinks, CDuiString* sLinks, int& nLinkRects, int iFont, UINT uStyle);
  static SIZE GetTextSize(HDC hDC, CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle);

  // Adds an operation to the record behind the DC (nothing for any other DC), naming the control
  // being painted.
  static void AddPaintOp(HDC hDC, PaintOp op);
  // The record behind a paint DC of ours (nullptr for any other DC).
  static CPaintRecord* RecordOf(HDC hDC);
};

}  // namespace DuiLib
