// The GDI+ calls land on the paint record behind the device context, with their colour, figure,
// angles and smoothing mode; a figure without area and a device context of no window record nothing.
#include <gdiplus.h>
#include <gtest/gtest.h>

#include "UIlib.h"

using namespace Gdiplus;
using DuiLib::PaintOp;
using DuiLib::PaintOpKind;

TEST(Gdiplus, CallsAreRecordedOnThePaintRecord) {
  DuiLib::CPaintManagerUI manager;
  HDC dc = manager.GetPaintDC();
  manager.GetPaintRecord().Clear();
  {
    Graphics g(dc);
    SolidBrush brush(Color(0x80, 0x11, 0x22, 0x33));
    Pen pen(Color(0xFF, 1, 2, 3), 2.0f);
    EXPECT_EQ(g.FillPie(&brush, 1, 2, 30, 40, 90.0f, 45.0f), Ok);
    EXPECT_EQ(g.SetSmoothingMode(SmoothingModeAntiAlias), Ok);
    EXPECT_EQ(g.FillEllipse(&brush, 5, 5, 10, 10), Ok);
    EXPECT_EQ(g.DrawEllipse(&pen, 0, 0, 8, 8), Ok);
    EXPECT_EQ(g.FillRectangle(&brush, 0, 0, 4, 4), Ok);
    EXPECT_EQ(g.DrawLine(&pen, 0, 0, 9, 9), Ok);
    // Nothing of no area, nothing without a brush.
    EXPECT_EQ(g.FillPie(&brush, 0, 0, 0, 10, 0.0f, 360.0f), InvalidParameter);
    EXPECT_EQ(g.FillEllipse(&brush, 0, 0, 10, -5), InvalidParameter);
    EXPECT_EQ(g.FillEllipse(static_cast<Brush*>(nullptr), 0, 0, 10, 10), InvalidParameter);
    EXPECT_EQ(g.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(g.GetLastStatus(), Ok);
    EXPECT_EQ(g.SetSmoothingMode(static_cast<SmoothingMode>(9)), InvalidParameter);
    EXPECT_EQ(g.GetSmoothingMode(), SmoothingModeAntiAlias);
  }
  const std::vector<PaintOp>& ops = manager.GetPaintRecord().Ops();
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(ops[0].kind, PaintOpKind::GdiPie);
  EXPECT_TRUE(ops[0].bFill);
  EXPECT_EQ(ops[0].dwColor, 0x80112233u);
  EXPECT_EQ(ops[0].rc.left, 1);
  EXPECT_EQ(ops[0].rc.bottom, 42);
  EXPECT_FLOAT_EQ(ops[0].fStartAngle, 90.0f);
  EXPECT_FLOAT_EQ(ops[0].fSweepAngle, 45.0f);
  EXPECT_EQ(ops[0].nSmoothing, SmoothingModeDefault);
  EXPECT_EQ(ops[1].kind, PaintOpKind::GdiEllipse);
  EXPECT_EQ(ops[1].nSmoothing, SmoothingModeAntiAlias);
  EXPECT_EQ(ops[2].kind, PaintOpKind::GdiEllipse);
  EXPECT_FALSE(ops[2].bFill);
  EXPECT_EQ(ops[2].nSize, 2);
  EXPECT_EQ(ops[2].dwColor, 0xFF010203u);
  EXPECT_EQ(ops[3].kind, PaintOpKind::GdiRectangle);
  EXPECT_EQ(ops[4].kind, PaintOpKind::GdiLine);
  EXPECT_EQ(ops[4].rc.right, 9);
}

TEST(Gdiplus, ADeviceContextOfNoWindowRecordsNothing) {
  Graphics g(reinterpret_cast<HDC>(0x1234));
  SolidBrush brush(Color(255, 0, 0));
  EXPECT_EQ(g.FillEllipse(&brush, 0, 0, 10, 10), Ok);
  Color c;
  EXPECT_EQ(brush.GetColor(&c), Ok);
  EXPECT_EQ(c.GetValue(), 0xFFFF0000u);
  ULONG_PTR token = 0;
  GdiplusStartupInput input;
  EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
  EXPECT_NE(token, 0u);
  GdiplusShutdown(token);
}
