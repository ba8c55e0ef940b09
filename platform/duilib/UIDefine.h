// Records, constants and small interfaces shared by every part of the UI library.
#pragma once
#include <windows.h>

#include <vector>

#include "UIString.h"

#ifndef DT_TOP
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#endif

#ifndef IDC_CROSS
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZE MAKEINTRESOURCEW(32640)
#define IDC_ICON MAKEINTRESOURCEW(32641)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_NO MAKEINTRESOURCEW(32648)
#endif

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

// Resource types of the skin.
enum UILIB_RESOURCETYPE { UILIB_FILE = 1, UILIB_ZIP, UILIB_RESOURCE, UILIB_ZIPRESOURCE };

// Control events (TEventUI::Type).
enum EVENTTYPE_UI {
  UIEVENT__FIRST = 1,
  UIEVENT__KEYBEGIN,
  UIEVENT_KEYDOWN,
  UIEVENT_KEYUP,
  UIEVENT_CHAR,
  UIEVENT_SYSKEY,
  UIEVENT__KEYEND,
  UIEVENT__MOUSEBEGIN,
  UIEVENT_MOUSEMOVE,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_MOUSEHOVER,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_RBUTTONDOWN,
  UIEVENT_RBUTTONUP,
  UIEVENT_DBLCLICK,
  UIEVENT_CONTEXTMENU,
  UIEVENT_SCROLLWHEEL,
  UIEVENT__MOUSEEND,
  UIEVENT_KILLFOCUS,
  UIEVENT_SETFOCUS,
  UIEVENT_WINDOWSIZE,
  UIEVENT_SETCURSOR,
  UIEVENT_TIMER,
  UIEVENT_NOTIFY,
  UIEVENT_COMMAND,
  UIEVENT__LAST,
};

// Button states.
#define UISTATE_FOCUSED 0x00000001
#define UISTATE_SELECTED 0x00000002
#define UISTATE_DISABLED 0x00000004
#define UISTATE_HOT 0x00000008
#define UISTATE_PUSHED 0x00000010
#define UISTATE_READONLY 0x00000020
#define UISTATE_CAPTURED 0x00000040

// Control flags (GetControlFlags).
#define UIFLAG_TABSTOP 0x00000001
#define UIFLAG_SETCURSOR 0x00000002
#define UIFLAG_WANTRETURN 0x00000004

// FindControl flags.
#define UIFIND_ALL 0x00000000
#define UIFIND_VISIBLE 0x00000001
#define UIFIND_ENABLED 0x00000002
#define UIFIND_HITTEST 0x00000004
#define UIFIND_UPDATETEST 0x00000008
#define UIFIND_TOP_FIRST 0x00000010
#define UIFIND_ME_FIRST 0x80000000

// Messages of the library's own.
#define UIMSG_TRAYICON (WM_USER + 1)
#define UIMSG_SET_DPI (WM_USER + 200)
#define WM_MENUCLICK (WM_USER + 121)
#define UIMSG_WINDOWINIT (WM_USER + 0x4A1)
#define UIMSG_CLEANUP (WM_USER + 0x4A2)

// Interface names (GetInterface) and class names (GetClass).
#define DUI_CTR_CONTROL L"Control"
#define DUI_CTR_CONTAINER L"Container"
#define DUI_CTR_ICONTAINER L"IContainer"
#define DUI_CTR_ILISTITEM L"ListItem"
#define DUI_CTR_ILISTOWNER L"IListOwner"
#define DUI_CTR_ILIST L"IList"
#define DUI_CTR_HORIZONTALLAYOUT L"HorizontalLayout"
#define DUI_CTR_VERTICALLAYOUT L"VerticalLayout"
#define DUI_CTR_TABLAYOUT L"TabLayout"
#define DUI_CTR_LABEL L"Label"
#define DUI_CTR_TEXT L"Text"
#define DUI_CTR_BUTTON L"Button"
#define DUI_CTR_OPTION L"Option"
#define DUI_CTR_CHECKBOX L"CheckBox"
#define DUI_CTR_EDIT L"Edit"
#define DUI_CTR_RICHEDIT L"RichEdit"
#define DUI_CTR_COMBO L"Combo"
#define DUI_CTR_LIST L"List"
#define DUI_CTR_LISTEX L"ListEx"
#define DUI_CTR_LISTELEMENT L"ListElement"
#define DUI_CTR_LISTLABELELEMENT L"ListLabelElement"
#define DUI_CTR_LISTTEXTELEMENT L"ListTextElement"
#define DUI_CTR_LISTCONTAINERELEMENT L"ListContainerElement"
#define DUI_CTR_LISTHEADER L"ListHeader"
#define DUI_CTR_LISTHEADERITEM L"ListHeaderItem"
#define DUI_CTR_PROGRESS L"Progress"
#define DUI_CTR_SLIDER L"Slider"
#define DUI_CTR_COLORPALETTE L"ColorPalette"
#define DUI_CTR_MENU L"Menu"
#define DUI_CTR_MENUELEMENT L"MenuElement"

// Notification types.
#define DUI_MSGTYPE_MENU L"menu"
#define DUI_MSGTYPE_LINK L"link"
#define DUI_MSGTYPE_TIMER L"timer"
#define DUI_MSGTYPE_CLICK L"click"
#define DUI_MSGTYPE_DBCLICK L"dbclick"
#define DUI_MSGTYPE_RETURN L"return"
#define DUI_MSGTYPE_SCROLL L"scroll"
#define DUI_MSGTYPE_DROPDOWN L"dropdown"
#define DUI_MSGTYPE_SETFOCUS L"setfocus"
#define DUI_MSGTYPE_KILLFOCUS L"killfocus"
#define DUI_MSGTYPE_ITEMCLICK L"itemclick"
#define DUI_MSGTYPE_ITEMRCLICK L"itemrclick"
#define DUI_MSGTYPE_TABSELECT L"tabselect"
#define DUI_MSGTYPE_ITEMSELECT L"itemselect"
#define DUI_MSGTYPE_ITEMEXPAND L"itemexpand"
#define DUI_MSGTYPE_WINDOWINIT L"windowinit"
#define DUI_MSGTYPE_WINDOWSIZE L"windowsize"
#define DUI_MSGTYPE_BUTTONDOWN L"buttondown"
#define DUI_MSGTYPE_MOUSEENTER L"mouseenter"
#define DUI_MSGTYPE_MOUSELEAVE L"mouseleave"
#define DUI_MSGTYPE_TEXTCHANGED L"textchanged"
#define DUI_MSGTYPE_HEADERCLICK L"headerclick"
#define DUI_MSGTYPE_ITEMDBCLICK L"itemdbclick"
#define DUI_MSGTYPE_ITEMACTIVATE L"itemactivate"
#define DUI_MSGTYPE_VALUECHANGED L"valuechanged"
#define DUI_MSGTYPE_MOVEVALUECHANGED L"movevaluechanged"
#define DUI_MSGTYPE_SELECTCHANGED L"selectchanged"
#define DUI_MSGTYPE_CHECKCLICK L"checkclick"
#define DUI_MSGTYPE_COLORCHANGED L"colorchanged"

// A resource given by name or by number (MAKEINTRESOURCE).
class STRINGorID {
 public:
  STRINGorID(LPCTSTR lpString) : m_lpstr(lpString) {}
  STRINGorID(UINT nID) : m_lpstr(MAKEINTRESOURCE(nID)) {}
  LPCTSTR m_lpstr;
};

struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse = {0, 0};
  TCHAR chKey = 0;
  WORD wKeyState = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

struct TNotifyUI {
  CDuiString sType;
  CDuiString sVirtualWnd;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse = {0, 0};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

struct TFontInfo {
  HFONT hFont = nullptr;
  CDuiString sFontName;
  int iSize = 0;
  bool bBold = false;
  bool bUnderline = false;
  bool bItalic = false;
};

struct TImageInfo {
  HBITMAP hBitmap = nullptr;
  LPBYTE pBits = nullptr;
  LPBYTE pSrcBits = nullptr;
  int nX = 0;
  int nY = 0;
  bool bAlpha = false;
  bool bUseHSL = false;
  CDuiString sResType;
  DWORD dwMask = 0;
  CDuiString sPath;  // the file the image came from
};

// One parsed image string: "file='a.png' dest='0,0,10,10' ..." or a bare file name.
struct TDrawInfo {
  CDuiString sDrawString;
  CDuiString sDrawModify;
  CDuiString sImageName;
  CDuiString sResType;
  RECT rcDest = {0, 0, 0, 0};
  RECT rcSource = {0, 0, 0, 0};
  RECT rcCorner = {0, 0, 0, 0};
  DWORD dwMask = 0;
  BYTE uFade = 255;
  bool bHole = false;
  bool bTiledX = false;
  bool bTiledY = false;
  bool bHSL = false;
  const TImageInfo* pImageInfo = nullptr;
  void Clear() { *this = TDrawInfo(); }
};

struct TPercentInfo {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// Column and item settings a list hands to its elements.
struct TListInfoUI {
  int nColumns = 0;
  RECT rcColumn[32] = {};
  UINT uFixedHeight = 0;
  int nFont = -1;
  UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
  RECT rcTextPadding = {0, 0, 0, 0};
  DWORD dwTextColor = 0xFF000000;
  DWORD dwBkColor = 0;
  CDuiString sBkImage;
  bool bAlternateBk = false;
  DWORD dwSelectedTextColor = 0xFF000000;
  DWORD dwSelectedBkColor = 0xFFC1E3FF;
  CDuiString sSelectedImage;
  DWORD dwHotTextColor = 0xFF000000;
  DWORD dwHotBkColor = 0xFFE9F5FF;
  CDuiString sHotImage;
  DWORD dwDisabledTextColor = 0xFFCCCCCC;
  DWORD dwDisabledBkColor = 0xFFFFFFFF;
  CDuiString sDisabledImage;
  DWORD dwLineColor = 0;
  bool bShowHtml = false;
  bool bMultiExpandable = false;
  bool bShowRowLine = false;
  bool bShowColumnLine = false;
};

// Receivers of notifications.
class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(TNotifyUI& msg) = 0;
};

// Sees window messages before the controls do.
class IMessageFilterUI {
 public:
  virtual ~IMessageFilterUI() = default;
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

// Answers a text for a language key that the language file lacks.
class IQueryControlText {
 public:
  virtual ~IQueryControlText() = default;
  virtual LPCTSTR QueryControlText(LPCTSTR lpstrId, LPCTSTR lpstrType) = 0;
};

class IToolTipCallBack {
 public:
  virtual ~IToolTipCallBack() = default;
  virtual CDuiString OnToolTip(CControlUI* /*pControl*/) { return CDuiString(); }
};

// Creates the program's own controls for layout tags the library does not know.
class IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
};

// Small value helpers used by the controls and the builder.
class CDuiRect : public RECT {
 public:
  CDuiRect() { left = top = right = bottom = 0; }
  CDuiRect(const RECT& src) { left = src.left; top = src.top; right = src.right; bottom = src.bottom; }
  CDuiRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  int GetWidth() const { return right - left; }
  int GetHeight() const { return bottom - top; }
  bool IsNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
  void Empty() { left = top = right = bottom = 0; }
};

class CDuiSize : public SIZE {
 public:
  CDuiSize() { cx = cy = 0; }
  CDuiSize(int x, int y) { cx = x; cy = y; }
};

class CDuiPoint : public POINT {
 public:
  CDuiPoint() { x = y = 0; }
  CDuiPoint(int _x, int _y) { x = _x; y = _y; }
};

// The attribute parsers the layouts need, shared by controls and the builder.
namespace attr {
DWORD ParseColor(LPCTSTR value);
RECT ParseRect(LPCTSTR value);
SIZE ParseSize(LPCTSTR value);
bool ParseBool(LPCTSTR value);
int ParseInt(LPCTSTR value);
}  // namespace attr

bool PtInRectUI(const RECT& rc, POINT pt);
bool IsRectEmptyUI(const RECT& rc);
bool IntersectRectUI(RECT* out, const RECT& a, const RECT& b);

}  // namespace DuiLib
