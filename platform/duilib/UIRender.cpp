#include "UIRender.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <fstream>
#include <mutex>
#include <set>
#include <utility>

#include "UIControl.h"
#include "UIManager.h"
#include "UIUtil.h"

namespace DuiLib {

namespace {

std::mutex& RecordsLock() {
  static std::mutex m;
  return m;
}
std::set<CPaintRecord*>& Records() {
  static std::set<CPaintRecord*> s;
  return s;
}

void Record(HDC hDC, PaintOp op) { CRenderEngine::AddPaintOp(hDC, std::move(op)); }

// Lines and rectangle outlines record the same pen; only the kind of figure differs.
void RecordPen(HDC hDC, PaintOpKind kind, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle) {
  PaintOp op;
  op.kind = kind;
  op.rc = rc;
  op.nSize = nSize;
  op.dwColor = dwPenColor;
  op.uStyle = static_cast<UINT>(nStyle);
  Record(hDC, op);
}

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

void RegisterPaintRecord(CPaintRecord* record, bool add) {
  std::lock_guard<std::mutex> lock(RecordsLock());
  if (add)
    Records().insert(record);
  else
    Records().erase(record);
}

std::vector<PaintOp> CPaintRecord::OpsOf(LPCTSTR pstrControl) const {
  std::vector<PaintOp> out;
  for (const PaintOp& op : m_ops)
    if (op.sControl == pstrControl) out.push_back(op);
  return out;
}

void CRenderEngine::AddPaintOp(HDC hDC, PaintOp op) {
  CPaintRecord* record = RecordOf(hDC);
  if (record == nullptr) return;
  CPaintManagerUI* pm = record->Manager();
  if (pm != nullptr && pm->GetPaintingControl() != nullptr) op.sControl = pm->GetPaintingControl()->GetName();
  record->Add(op);
}

CPaintRecord* CRenderEngine::RecordOf(HDC hDC) {
  CPaintRecord* record = reinterpret_cast<CPaintRecord*>(hDC);
  std::lock_guard<std::mutex> lock(RecordsLock());
  return Records().count(record) != 0 ? record : nullptr;
}

DWORD CRenderEngine::AdjustColor(DWORD dwColor, short /*H*/, short /*S*/, short /*L*/) { return dwColor; }

bool CRenderEngine::ReadImageSize(const std::string& path, int& cx, int& cy, bool& bAlpha) {
  if (!util::IsReadableFile(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  unsigned char h[32] = {};
  in.read(reinterpret_cast<char*>(h), sizeof(h));
  std::streamsize got = in.gcount();
  bAlpha = false;
  if (got >= 26 && h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G') {
    cx = static_cast<int>(BigEndian32(h + 16));
    cy = static_cast<int>(BigEndian32(h + 20));
    bAlpha = h[25] == 4 || h[25] == 6;
    return true;
  }
  if (got >= 26 && h[0] == 'B' && h[1] == 'M') {
    cx = static_cast<int>(h[18] | (h[19] << 8) | (h[20] << 16) | (h[21] << 24));
    int32_t y = static_cast<int32_t>(h[22] | (h[23] << 8) | (h[24] << 16) | (uint32_t(h[25]) << 24));
    cy = y < 0 ? -y : y;
    return true;
  }
  if (got >= 10 && h[0] == 'G' && h[1] == 'I' && h[2] == 'F') {
    cx = h[6] | (h[7] << 8);
    cy = h[8] | (h[9] << 8);
    return true;
  }
  if (got >= 4 && h[0] == 0xFF && h[1] == 0xD8) {
    in.clear();
    in.seekg(2);
    for (;;) {
      unsigned char m[4];
      if (!in.read(reinterpret_cast<char*>(m), 4)) return false;
      if (m[0] != 0xFF) return false;
      int len = (m[2] << 8) | m[3];
      if (m[1] >= 0xC0 && m[1] <= 0xCF && m[1] != 0xC4 && m[1] != 0xC8 && m[1] != 0xCC) {
        unsigned char s[5];
        if (!in.read(reinterpret_cast<char*>(s), 5)) return false;
        cy = (s[1] << 8) | s[2];
        cx = (s[3] << 8) | s[4];
        return true;
      }
      in.seekg(len - 2, std::ios::cur);
    }
  }
  // Any other readable file counts as a picture of unknown size.
  cx = cy = 0;
  return true;
}

const TImageInfo* CRenderEngine::LoadImage(STRINGorID bitmap, LPCTSTR type, DWORD mask) {
  if (IS_INTRESOURCE(bitmap.m_lpstr) || bitmap.m_lpstr == nullptr || *bitmap.m_lpstr == 0) return nullptr;
  std::string path = CPaintManagerUI::ResolveSkinPath(bitmap.m_lpstr);
  int cx = 0, cy = 0;
  bool alpha = false;
  if (!ReadImageSize(path, cx, cy, alpha)) return nullptr;
  TImageInfo* info = new TImageInfo;
  static std::atomic<uintptr_t> next{0x20000};
  info->hBitmap = reinterpret_cast<HBITMAP>(next++);
  info->nX = cx;
  info->nY = cy;
  info->bAlpha = alpha;
  info->sResType = type == nullptr ? L"" : type;
  info->dwMask = mask;
  info->sPath = bitmap.m_lpstr;
  return info;
}

void CRenderEngine::FreeImage(TImageInfo* bitmap, bool bDelete) {
  if (bDelete) delete bitmap;
}

void CRenderEngine::DrawImage(HDC hDC, HBITMAP hBitmap, const RECT& rc, const RECT& rcPaint,
                              const RECT& rcBmpPart, const RECT& /*rcCorners*/, bool /*bAlpha*/, BYTE uFade,
                              bool /*hole*/, bool /*xtiled*/, bool /*ytiled*/) {
  if (hBitmap == nullptr) return;
  RECT visible;
  if (!IntersectRectUI(&visible, rc, rcPaint) && !IsRectEmptyUI(rcPaint)) return;
  PaintOp op;
  op.kind = PaintOpKind::Bitmap;
  op.rc = rc;
  op.rcSource = rcBmpPart;
  op.nAlpha = uFade;
  if (const TImageInfo* info = CPaintManagerUI::FindImageByBitmap(hBitmap)) op.sImage = info->sPath;
  Record(hDC, op);
}

bool CRenderEngine::DrawImage(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                              const TDrawInfo* pDrawInfo, DWORD dwOverlayColor, int nOverlayAlpha, bool bOverlay) {
  (void)rcPaint;
  if (pDrawInfo == nullptr || pDrawInfo->sImageName.IsEmpty()) return false;
  if (pManager == nullptr) {
    CPaintRecord* record = RecordOf(hDC);
    pManager = record ? record->Manager() : nullptr;
  }
  const TImageInfo* image = nullptr;
  if (pManager != nullptr)
    image = pManager->GetImageEx(pDrawInfo->sImageName, pDrawInfo->sResType, pDrawInfo->dwMask, pDrawInfo->bHSL);
  if (image == nullptr) return false;
  RECT rc = rcItem;
  const RECT& d = pDrawInfo->rcDest;
  if (d.left != 0 || d.top != 0 || d.right != 0 || d.bottom != 0) {
    rc.left = rcItem.left + d.left;
    rc.top = rcItem.top + d.top;
    rc.right = std::min(rcItem.left + d.right, rcItem.right);
    rc.bottom = std::min(rcItem.top + d.bottom, rcItem.bottom);
  }
  // An all-zero source is the whole picture; a source beyond the picture is cut at its edges.
  RECT src = pDrawInfo->rcSource;
  if (src.left == 0 && src.top == 0 && src.right == 0 && src.bottom == 0) src = RECT{0, 0, image->nX, image->nY};
  if (image->nX > 0 && src.right > image->nX) src.right = image->nX;
  if (image->nY > 0 && src.bottom > image->nY) src.bottom = image->nY;
  PaintOp op;
  op.kind = PaintOpKind::Image;
  op.rc = rc;
  op.rcSource = src;
  op.sImage = pDrawInfo->sImageName;
  op.sText = pDrawInfo->sDrawString;
  op.dwColor = dwOverlayColor;
  op.nAlpha = nOverlayAlpha;
  op.bOverlay = bOverlay;
  Record(hDC, op);
  return true;
}

bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                    LPCTSTR pStrImage, LPCTSTR pStrModify, DWORD dwColor, int nAlpha, bool bOn) {
  if (pStrImage == nullptr || *pStrImage == 0) return false;
  TDrawInfo info;
  CPaintManagerUI::ParseDrawInfo(info, pStrImage, pStrModify);
  return DrawImage(hDC, pManager, rcItem, rcPaint, &info, dwColor, nAlpha, bOn);
}

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
  PaintOp op;
  op.kind = PaintOpKind::Color;
  op.rc = rc;
  op.dwColor = color;
  Record(hDC, op);
}

void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical,
                                 int nSteps) {
  PaintOp op;
  op.kind = PaintOpKind::Gradient;
  op.rc = rc;
  op.dwColor = dwFirst;
  op.nAlpha = static_cast<int>(dwSecond);
  op.uStyle = bVertical ? 1 : 0;
  op.nSize = nSteps;
  Record(hDC, op);
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle) {
  RecordPen(hDC, PaintOpKind::Line, rc, nSize, dwPenColor, nStyle);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle) {
  RecordPen(hDC, PaintOpKind::Rect, rc, nSize, dwPenColor, nStyle);
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int /*width*/, int /*height*/, int nSize,
                                  DWORD dwPenColor, int nStyle) {
  RecordPen(hDC, PaintOpKind::RoundRect, rc, nSize, dwPenColor, nStyle);
}

void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* /*pManager*/, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                             int iFont, UINT uStyle) {
  if (pstrText == nullptr) return;
  if ((uStyle & DT_CALCRECT) != 0) {
    SIZE sz = GetTextSize(hDC, nullptr, pstrText, iFont, uStyle);
    rc.right = rc.left + sz.cx;
    rc.bottom = rc.top + sz.cy;
    return;
  }
  PaintOp op;
  op.kind = PaintOpKind::Text;
  op.rc = rc;
  op.sText = pstrText;
  op.dwColor = dwTextColor;
  op.iFont = iFont;
  op.uStyle = uStyle;
  Record(hDC, op);
}

void CRenderEngine::DrawHtmlText(HDC hDC, CPaintManagerUI* /*pManager*/, RECT& rc, LPCTSTR pstrText,
                                 DWORD dwTextColor, RECT* /*pLinks*/, CDuiString* /*sLinks*/, int& nLinkRects,
                                 int iFont, UINT uStyle) {
  nLinkRects = 0;
  if (pstrText == nullptr) return;
  PaintOp op;
  op.kind = PaintOpKind::HtmlText;
  op.rc = rc;
  op.sText = pstrText;
  op.dwColor = dwTextColor;
  op.iFont = iFont;
  op.uStyle = uStyle;
  Record(hDC, op);
}

SIZE CRenderEngine::GetTextSize(HDC /*hDC*/, CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont,
                                UINT /*uStyle*/) {
  int size = 12;
  if (pManager != nullptr) {
    TFontInfo* info = pManager->GetFontInfo(iFont);
    if (info != nullptr && info->iSize > 0) size = info->iSize;
  }
  int n = pstrText == nullptr ? 0 : static_cast<int>(wcslen(pstrText));
  SIZE sz = {static_cast<LONG>(n * (size + 1) / 2), static_cast<LONG>(size + 2)};
  return sz;
}

}  // namespace DuiLib
