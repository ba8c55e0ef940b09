// Two buttons that draw a picture of their own over the status image:
// - CHandImgButtonUI draws its hand image (clipped to the button) and reports mouse enter and leave;
// - CHandImgSelectButtonUI shows a picture larger than itself and lets the user drag it to pan.
// Both parse their image strings with the UI library's syntax and draw through its image cache.
#pragma once
#include <UIlib.h>

namespace DuiLib {

// Shared by both buttons: how an image string is drawn into a button's rectangle.
class CHandImageDrawing {
 public:
  // The image string parsed as key='value' pairs ("file"/"res", "restype", "dest", "source", "corner",
  // "mask", "fade", "hole", "xtiled", "ytiled", "hsl"); a bare string is the image name.
  static void ParseImageString(LPCTSTR image, TDrawInfo& info);
  // True when the name has no ':' and names a file under the skin's resource folder.
  static bool IsSkinFile(LPCTSTR name);
  // Draws a parsed description into rcButton (its "dest" taken inside it, clipped to it); nothing for
  // an empty name, a missing picture or a destination outside the button or the paint rectangle.
  static bool DrawParsedImage(HDC hDC, CPaintManagerUI* manager, const RECT& rcButton, const RECT& rcPaint,
                              const TDrawInfo& info);
  // The whole rule: the manager's parsed description when its image is a skin file, else the control's
  // own parse of the string; fallbackName, when given, replaces an image name that is not a skin file.
  static bool DrawImageClipped(HDC hDC, CPaintManagerUI* manager, LPCTSTR image, const RECT& rcButton,
                               const RECT& rcPaint, LPCTSTR fallbackName = nullptr);
};

class CHandImgButtonUI : public CButtonUI {
 public:
  CHandImgButtonUI();
  ~CHandImgButtonUI() override;
  static CControlUI* CreateControl();  // "CHandImgButtonUI"

  LPCTSTR GetClass() const override;  // "HandImgButton"
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC hDC) override;

  void SetHandImage(LPCTSTR image);
  CDuiString GetHandImage() const { return m_handImage; }
  void SetDeleteNormalImage(LPCTSTR image) { m_deleteNormalImage = image; }
  void SetDeleteHotImage(LPCTSTR image) { m_deleteHotImage = image; }
  void SetBadgeImage(LPCTSTR image) { m_badgeImage = image; }
  CDuiString GetBadgeImage() const { return m_badgeImage; }
  bool IsBadgeHidden() const { return m_badgeHidden; }
  // The delete badge: 20 x 20 (scaled), 30 left of the right edge, 29 above the bottom edge.
  RECT BadgeRect() const;

 private:
  CDuiString m_handImage;
  CDuiString m_deleteNormalImage;
  CDuiString m_deleteHotImage;
  CDuiString m_badgeImage;
  bool m_badgeHidden = true;
};

class CHandImgSelectButtonUI : public CButtonUI {
 public:
  CHandImgSelectButtonUI();
  ~CHandImgSelectButtonUI() override;
  static CControlUI* CreateControl();  // "CHandImgSelectButtonUI"

  LPCTSTR GetClass() const override;  // "HandImgSelectButton"
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC hDC) override;

  void SetHandImage(LPCTSTR path);
  CDuiString GetHandImage() const { return m_imagePath; }
  CDuiString GetDrawString() const { return m_drawString; }
  RECT GetSourceWindow() const { return m_source; }
  SIZE GetImageSize() const { return SIZE{m_imageWidth, m_imageHeight}; }
  bool IsDragging() const { return m_dragging; }

 private:
  void LoadHandImage();
  void PanImage(POINT pt);
  void UpdateDrawString();

  CDuiString m_imagePath;
  CDuiString m_drawString;
  int m_imageWidth = 0;
  int m_imageHeight = 0;
  RECT m_source = {0, 0, 0, 0};
  bool m_dragging = false;
  POINT m_lastPoint = {0, 0};
};

}  // namespace DuiLib
