#include <gdiplus.h>

#include <cmath>

#include "UIRender.h"

namespace Gdiplus {

namespace {

LONG Round(REAL v) { return static_cast<LONG>(std::lround(v)); }

}  // namespace

Status SolidBrush::GetColor(Color* color) const {
  if (color == nullptr) return InvalidParameter;
  *color = m_color;
  return Ok;
}

Status SolidBrush::SetColor(const Color& color) {
  m_color = color;
  return Ok;
}

Status Pen::GetColor(Color* color) const {
  if (color == nullptr) return InvalidParameter;
  *color = m_color;
  return Ok;
}

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
  if (mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias) return m_lastStatus = InvalidParameter;
  m_smoothing = mode;
  return m_lastStatus = Ok;
}

Status Graphics::GetLastStatus() {
  Status last = m_lastStatus;
  m_lastStatus = Ok;
  return last;
}

Status Graphics::Record(int kind, bool fill, ARGB color, REAL penWidth, REAL x, REAL y, REAL width, REAL height,
                        REAL startAngle, REAL sweepAngle) {
  auto opKind = static_cast<DuiLib::PaintOpKind>(kind);
  // A line has no area; every other figure needs a positive size.
  if (opKind != DuiLib::PaintOpKind::GdiLine && (!(width > 0) || !(height > 0))) return m_lastStatus = InvalidParameter;
  DuiLib::PaintOp op;
  op.kind = opKind;
  if (opKind == DuiLib::PaintOpKind::GdiLine)
    op.rc = RECT{Round(x), Round(y), Round(width), Round(height)};  // from and to points
  else
    op.rc = RECT{Round(x), Round(y), Round(x + width), Round(y + height)};
  op.dwColor = color;
  op.bFill = fill;
  op.nSize = fill ? 0 : Round(penWidth);
  op.fStartAngle = startAngle;
  op.fSweepAngle = sweepAngle;
  op.nSmoothing = m_smoothing;
  DuiLib::CRenderEngine::AddPaintOp(m_hdc, op);
  return m_lastStatus = Ok;
}

Status Graphics::FillPie(const Brush* brush, INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle) {
  return FillPie(brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                 static_cast<REAL>(height), startAngle, sweepAngle);
}

Status Graphics::FillPie(const Brush* brush, REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                         REAL sweepAngle) {
  if (brush == nullptr) return m_lastStatus = InvalidParameter;
  return Record(static_cast<int>(DuiLib::PaintOpKind::GdiPie), true, brush->FillColor(), 0, x, y, width, height,
                startAngle, sweepAngle);
}

Status Graphics::DrawPie(const Pen* pen, INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle) {
  if (pen == nullptr) return m_lastStatus = InvalidParameter;
  Color c;
  pen->GetColor(&c);
  return Record(static_cast<int>(DuiLib::PaintOpKind::GdiPie), false, c.GetValue(), pen->GetWidth(),
                static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height),
                startAngle, sweepAngle);
}

Status Graphics::FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height) {
  return FillEllipse(brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                     static_cast<REAL>(height));
}

Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
  if (brush == nullptr) return m_lastStatus = InvalidParameter;
  return Record(static_cast<int>(DuiLib::PaintOpKind::GdiEllipse), true, brush->FillColor(), 0, x, y, width, height,
                0, 360);
}

Status Graphics::DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height) {
  if (pen == nullptr) return m_lastStatus = InvalidParameter;
  Color c;
  pen->GetColor(&c);
  return Record(static_cast<int>(DuiLib::PaintOpKind::GdiEllipse), false, c.GetValue(), pen->GetWidth(),
                static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height), 0,
                360);
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
  if (brush == nullptr) return m_lastStatus = InvalidParameter;
  return Record(static_cast<int>(DuiLib::PaintOpKind::GdiRectangle), true, brush->FillColor(), 0,
                static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height), 0, 0);
}

Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height) {
  if (pen == nullptr) return m_lastStatus = InvalidParameter;
  Color c;
  pen->GetColor(&c);
  return Record(static_cast<int>(DuiLib::PaintOpKind::GdiRectangle), false, c.GetValue(), pen->GetWidth(),
                static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height), 0, 0);
}

Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) {
  if (pen == nullptr) return m_lastStatus = InvalidParameter;
  Color c;
  pen->GetColor(&c);
  return Record(static_cast<int>(DuiLib::PaintOpKind::GdiLine), false, c.GetValue(), pen->GetWidth(),
                static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2), static_cast<REAL>(y2), 0, 0);
}

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void*) {
  if (token == nullptr || input == nullptr) return InvalidParameter;
  *token = 1;
  return Ok;
}

void GdiplusShutdown(ULONG_PTR) {}

}  // namespace Gdiplus
